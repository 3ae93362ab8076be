#include "app/MainDM.h"
#include "app/Startup.h"
#include "shell/Login.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/Operators.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// jjgz looks for its database beside itself, so a run of the real program gets a folder of its
// own with the program linked (or copied) into it.
struct ProgramFolder {
    explicit ProgramFolder(const QString &folder = QString()) : path(folder.isEmpty() ? dir.path() : folder)
    {
        exe = QDir(path).filePath("jjgz");
        const QString built = qEnvironmentVariable("JJGZ_GUI");
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(exe).constData()) != 0)
            QFile::copy(built, exe);
    }
    // jjgz --check: the exit code, the last line of standard error in err; -1 when it did not
    // end by itself.
    int check(QString *err)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(exe, {"--check"});
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        // The last line: Qt may warn about the environment before it.
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).trimmed().split('\n');
        *err = lines.last();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QTemporaryDir dir;
    QString path;
    QString exe;
};

// Root may write any file. For the read-only case the test gives up that power for a while.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        syscall(SYS_capget, header(), m_saved);
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        syscall(SYS_capset, header(), reduced);
    }
    ~WithoutFileOverride() { syscall(SYS_capset, header(), m_saved); }

private:
    __user_cap_header_struct *header()
    {
        m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
        return &m_header;
    }
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
};
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void connectionFailureEndsBeforeSignIn_data();
    void connectionFailureEndsBeforeSignIn();
    void cancelledSignInEndsSilently();
    void signInSetsTheSession();
    void checkOptionEndsBeforeSignIn();
    void olderFileThatCannotBeStamped_data();
    void olderFileThatCannotBeStamped();
};

void TestStartup::connectionFailureEndsBeforeSignIn_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("foreign") << QByteArray("PK\x03\x04 not a database at all").repeated(100);
}

void TestStartup::connectionFailureEndsBeforeSignIn()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    AppPaths::setExeDir(dir.path());
    if (!content.isEmpty()) {
        QDir(dir.path()).mkpath("data");
        QFile f(AppPaths::databaseFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Msg::Script s;
    ModalScript m;
    TdmMain dm;
    int code = -1;
    QVERIFY(!ConnectAndSignIn(dm, &code));
    QCOMPARE(code, 1);
    QCOMPARE(s.messages.size(), 1);
    QVERIFY2(s.last().startsWith("连接数据库库失败(") && s.last().endsWith(")"), qPrintable(s.last()));
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QVERIFY(m.shown.isEmpty()); // no sign-in dialog
    QCOMPARE(QFile::exists(AppPaths::databaseFile()), !content.isEmpty()); // never created
}

void TestStartup::cancelledSignInEndsSilently()
{
    TestDb t;
    Msg::Script s;
    ModalScript m;
    m.on("TfrmLogin", [](QDialog *d) {
        d->show();
        QTest::mouseClick(d->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        return d->result();
    });
    TdmMain dm;
    int code = -1;
    QVERIFY(!ConnectAndSignIn(dm, &code));
    QCOMPARE(code, 0);
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(m.shown, QStringList{"TfrmLogin"});
    QVERIFY(dm.session().CurrentOperatorName().isEmpty());
}

void TestStartup::signInSetsTheSession()
{
    TestDb t;
    Operators::create(t.db(), "002", "王]会计", "pw");
    ModalScript m;
    m.on("TfrmLogin", [](QDialog *d) {
        d->show();
        d->findChild<QComboBox *>("cboName")->setCurrentIndex(1);
        d->findChild<QLineEdit *>("edtPwd")->setText("pw");
        d->findChild<QDateEdit *>("edtDt")->setDate(QDate(2015, 1, 3));
        QTest::mouseClick(d->findChild<QPushButton *>("btnYes"), Qt::LeftButton);
        return d->result();
    });
    TdmMain dm;
    int code = -1;
    QVERIFY(ConnectAndSignIn(dm, &code));
    QCOMPARE(dm.session().CurrentOperatorName(), QString("王]会计"));
    QCOMPARE(dm.session().BusinessDate(), QDate(2015, 1, 3)); // the chosen date, not today
}

void TestStartup::checkOptionEndsBeforeSignIn()
{
    ProgramFolder folder;
    QVERIFY(QFileInfo(folder.exe).isExecutable());
    QString err;
    QCOMPARE(folder.check(&err), 1); // no database yet: the message, and no box waits for a click
    const QString missing = QDir::toNativeSeparators(AppPaths::databaseFileIn(folder.dir.path()));
    QCOMPARE(err.trimmed(), QString("连接数据库库失败(找不到数据库文件 %1)").arg(missing));

    QProcess init;
    init.start(qEnvironmentVariable("JJGZ_CLI"), {"init-db", "--dir", folder.dir.path()});
    init.closeWriteChannel();
    QVERIFY(init.waitForFinished(60000));
    QCOMPARE(init.exitCode(), 0);
    QCOMPARE(folder.check(&err), 0); // opens, then ends where the sign-in dialog would come
    QVERIFY2(!err.contains("连接数据库库失败"), qPrintable(err));
}

void TestStartup::olderFileThatCannotBeStamped_data()
{
    QTest::addColumn<QString>("hold"); // how the file is kept from being written
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only") << "read-only" << "数据库文件是只读的，不能写入(attempt to write a readonly database)";
    QTest::newRow("exclusive transaction") << "begin exclusive" << "数据库正被其他程序占用，请稍后再试(database is locked)";
    QTest::newRow("pending write") << "begin immediate" << "数据库正被其他程序占用，请稍后再试(database is locked)";
}

void TestStartup::olderFileThatCannotBeStamped()
{
    QFETCH(QString, hold);
    QFETCH(QString, reason);
    TestDb t;
    t.exec("pragma user_version = 0"); // made before versions were kept
    std::unique_ptr<WithoutFileOverride> noOverride;
    if (hold == "read-only") {
        QVERIFY(QFile::setPermissions(AppPaths::databaseFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        noOverride = std::make_unique<WithoutFileOverride>();
    } else {
        t.exec(hold); // another connection holds the file
    }

    Msg::Script s;
    ModalScript m;
    TdmMain dm;
    int code = -1;
    QVERIFY(!ConnectAndSignIn(dm, &code));
    QCOMPARE(code, 1);
    QCOMPARE(s.texts(), QStringList{"连接数据库库失败(" + reason + ")"});
    QVERIFY(m.shown.isEmpty());
    QVERIFY(!dm.isConnected());

    if (hold != "read-only") {
        // The program itself ends with the message and exit code 1.
        ProgramFolder program(t.dir());
        QString err;
        QCOMPARE(program.check(&err), 1);
        QCOMPARE(err.trimmed(), QString("连接数据库库失败(" + reason + ")"));
        t.exec("rollback");
    }
    noOverride.reset();
    QCOMPARE(t.scalar("pragma user_version").toInt(), 0); // nothing written
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
