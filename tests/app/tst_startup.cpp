/*
 * Tests start-up through ConnectAndSignIn in process and, for some cases, through the built
 * program run as a child. Each in-process test points AppPaths at a fresh temporary folder or a
 * TestDb, then creates a Msg::Script to collect message boxes and a ModalScript whose handlers act
 * for the user at each named dialog, before TdmMain and ConnectAndSignIn run. The checks cover the
 * returned flag, the exit code (0 for a cancel, 1 for a failure with a message), the dialogs shown
 * in order and the messages given. ProgramFolder puts the program beside its data folder, and
 * WithoutFileOverride takes away root's power to write a read-only file.
 */
#include "app/MainDM.h"
#include "app/Startup.h"
#include "shell/Login.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/BuildInfo.h"
#include "store/Operators.h"
#include "tests/support/GridDriver.h"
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
    // With no folder given, the program goes into the owned temporary dir; this works only because
    // dir is declared before path, so it is constructed first.
    explicit ProgramFolder(const QString &folder = QString()) : path(folder.isEmpty() ? dir.path() : folder)
    {
        exe = QDir(path).filePath("jjgz");
        const QString built = qEnvironmentVariable("JJGZ_GUI");
        // A hard link fails across file systems (EXDEV), and then a copy is made instead.
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(exe).constData()) != 0)
            QFile::copy(built, exe);
    }
    // jjgz --check: the exit code, the last line of standard error in err; -1 when it did not
    // end by itself. It runs as from a service or a shell over ssh: with no display at all.
    int check(QString *err)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With none of these set, Qt finds no display, as under a service or ssh, so --check must
        // end without opening any window.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(exe, {"--check"});
        // Closing standard input means a program that reads it gets end of file instead of waiting
        // until the timeout.
        p.closeWriteChannel();
        // After the 60 s limit the process is killed and waited for, so it has ended before
        // QProcess goes away; -1 marks a run that did not end by itself.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        // The last line: Qt may warn about the environment before it.
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).trimmed().split('\n');
        *err = lines.last();
        // A crash also gives -1, so a crashed run is never read as exit code 0 or 1.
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
        // Fills m_saved with both words of the version 3 sets, so the destructor can restore
        // exactly these.
        syscall(SYS_capget, header(), m_saved);
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        // Only the first word is changed because all three capabilities are numbered below 32;
        // only effective bits are cleared, and the permitted set still holds them, so the later
        // capset can raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        syscall(SYS_capset, header(), reduced);
    }
    // Restores the saved sets; the test resets its pointer before it reads the file again.
    ~WithoutFileOverride() { syscall(SYS_capset, header(), m_saved); }

private:
    __user_cap_header_struct *header()
    {
        // Rewritten on each call; pid 0 means the calling thread.
        m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
        return &m_header;
    }
    __user_cap_header_struct m_header{};
    // Two entries because version 3 splits each 64-bit set into two 32-bit words.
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
    void firstStartCreatesTheDatabase();
    void firstStartCancelled();
    void versionWithoutADisplay();
    void applicationFolder_data();
    void applicationFolder();
    void installedProgramKeepsDataInTheUsersFolder();
};

// No database yet: the window asks for the administrator's password twice, makes the database,
// and the sign-in dialog follows with admin and that password.
void TestStartup::firstStartCreatesTheDatabase()
{
    // An empty folder means no database file, so start-up takes the first-start path.
    QTemporaryDir dir;
    AppPaths::setExeDir(dir.path());
    Msg::Script s;
    ModalScript m;
    bool createdBeforeSignIn = false;
    QString operatorShown;
    m.on("TfrmNewDb", [&](QDialog *d) {
        d->show();
        auto *pwd = d->findChild<QLineEdit *>("edtPwd");
        auto *pwd1 = d->findChild<QLineEdit *>("edtPwd1");
        pwd->setFocus();
        typeText(pwd, "s3cret");
        pwd1->setFocus();
        typeText(pwd1, "s3creT");
        QTest::mouseClick(d->findChild<QPushButton *>("btnYes"), Qt::LeftButton);
        // If a mismatch were accepted or made the file, returning Rejected turns the run into a
        // cancel, and the QVERIFY on ConnectAndSignIn fails.
        if (d->result() == QDialog::Accepted || QFile::exists(AppPaths::databaseFile()))
            return int(QDialog::Rejected); // a mismatch must not create anything
        // Turns "s3creT" into "s3cret", so the second attempt matches the first box.
        QTest::keyClick(pwd1, Qt::Key_Backspace);
        typeText(pwd1, "t");
        QTest::mouseClick(d->findChild<QPushButton *>("btnYes"), Qt::LeftButton);
        return d->result();
    });
    m.on("TfrmLogin", [&](QDialog *d) {
        // Read before the dialog shows, to prove the file exists by the time sign-in is asked.
        createdBeforeSignIn = QFile::exists(AppPaths::databaseFile());
        d->show();
        operatorShown = d->findChild<QComboBox *>("cboName")->currentText();
        d->findChild<QLineEdit *>("edtPwd")->setFocus();
        typeText(d->findChild<QLineEdit *>("edtPwd"), "s3cret");
        QTest::mouseClick(d->findChild<QPushButton *>("btnYes"), Qt::LeftButton);
        return d->result();
    });
    TdmMain dm;
    int code = -1;
    QVERIFY(ConnectAndSignIn(dm, &code));
    QCOMPARE(m.shown, (QStringList{"TfrmNewDb", "TfrmLogin"}));
    // The only message is the mismatch from the first attempt; the accepted second attempt adds
    // none.
    QCOMPARE(s.texts(), QStringList{"两次输入的密码不一致"});
    QVERIFY(createdBeforeSignIn);
    QCOMPARE(operatorShown, QString("[001]admin"));
    QCOMPARE(dm.session().CurrentOperatorName(), QString("admin"));
    QVERIFY(Operators::checkPassword(dm.conZt(), "001", "s3cret"));
}

void TestStartup::firstStartCancelled()
{
    QTemporaryDir dir;
    AppPaths::setExeDir(dir.path());
    Msg::Script s;
    ModalScript m;
    m.on("TfrmNewDb", [](QDialog *d) {
        d->show();
        // Escape rejects the dialog, which must count as the user's cancel: code 0 and no message.
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
    });
    TdmMain dm;
    int code = -1;
    QVERIFY(!ConnectAndSignIn(dm, &code));
    QCOMPARE(code, 0);
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(m.shown, QStringList{"TfrmNewDb"});
    QVERIFY(!QFile::exists(AppPaths::databaseFile()));
}

// --version is answered before any window: it works without a display.
void TestStartup::versionWithoutADisplay()
{
    // Both the GUI and the command-line program must answer --version with no display.
    for (const QString &program : {qEnvironmentVariable("JJGZ_GUI"), qEnvironmentVariable("JJGZ_CLI")}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(program, {"--version"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        QCOMPARE(lines.first(), QFileInfo(program).fileName() + " " + BuildInfo::version());
        QVERIFY2(lines.value(1).contains(BuildInfo::buildDate()), qPrintable(lines.value(1)));
    }
}

void TestStartup::applicationFolder_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("systemWide");
    QTest::addColumn<QString>("expected");
    // The rows give the precedence: a set JJGZ_HOME wins even when installed; otherwise the
    // program's own folder is used only when it is writable and not system-wide; in all other
    // cases "/home/wang/.local/share" becomes "/home/wang/.local/share/jjgz".
    QTest::newRow("beside the program") << "" << true << false << "/opt/jjgz";
    QTest::newRow("JJGZ_HOME wins") << "/srv/factory" << true << false << "/srv/factory";
    QTest::newRow("JJGZ_HOME, installed") << "/srv/factory" << false << true << "/srv/factory";
    QTest::newRow("program folder not writable") << "" << false << false << "/home/wang/.local/share/jjgz";
    // Root may write /usr/bin; its data still goes to its own folder.
    QTest::newRow("installed, writable") << "" << true << true << "/home/wang/.local/share/jjgz";
}

void TestStartup::applicationFolder()
{
    QFETCH(QString, home);
    QFETCH(bool, writable);
    QFETCH(bool, systemWide);
    QFETCH(QString, expected);
    AppPaths::Places places{home, "/opt/jjgz", writable, systemWide, "/home/wang/.local/share"};
    QCOMPARE(AppPaths::chooseAppDir(places), expected);
}

// The installed layout (bin/ beside share/jjgz): the real program looks for its database in
// $XDG_DATA_HOME/jjgz, or in JJGZ_HOME when that is set.
void TestStartup::installedProgramKeepsDataInTheUsersFolder()
{
    QTemporaryDir root;
    // A share/jjgz next to bin is what makes the linked program count as installed.
    QVERIFY(QDir(root.path()).mkpath("usr/bin") && QDir(root.path()).mkpath("usr/share/jjgz"));
    ProgramFolder folder(QDir(root.path()).filePath("usr/bin"));
    const QString dataHome = QDir(root.path()).filePath("home/.local/share");
    // XDG_DATA_HOME points inside the temporary root, so the user's real data folder is never
    // touched; JJGZ_HOME is removed when empty so an inherited value cannot steer the run.
    const auto check = [&](const QString &jjgzHome) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome);
        if (jjgzHome.isEmpty())
            env.remove("JJGZ_HOME");
        else
            env.insert("JJGZ_HOME", jjgzHome);
        p.setProcessEnvironment(env);
        p.start(folder.exe, {"--check"});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardError()).trimmed().split('\n').last();
    };
    // No database is there, so the message names the expected file, data/zt000.mdb under the
    // chosen folder.
    QCOMPARE(check(QString()), QString("连接数据库库失败(找不到数据库文件 %1)")
                                   .arg(QDir(dataHome).filePath("jjgz/data/zt000.mdb")));
    // The data folder is made even though the database is missing.
    QVERIFY(QFileInfo(QDir(dataHome).filePath("jjgz")).isDir()); // made for the user
    const QString home = QDir(root.path()).filePath("factory");
    QCOMPARE(check(home), QString("连接数据库库失败(找不到数据库文件 %1)").arg(QDir(home).filePath("data/zt000.mdb")));
}

void TestStartup::connectionFailureEndsBeforeSignIn_data()
{
    QTest::addColumn<QByteArray>("content");
    // Text of 100 repeats that is no database, so opening fails on the content instead of on a
    // missing file.
    QTest::newRow("foreign") << QByteArray("PK\x03\x04 not a database at all").repeated(100);
}

void TestStartup::connectionFailureEndsBeforeSignIn()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    AppPaths::setExeDir(dir.path());
    // An empty content would write nothing and test a missing file instead.
    if (!content.isEmpty()) {
        QDir(dir.path()).mkpath("data");
        QFile f(AppPaths::databaseFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // f is closed at the end of this block, so the bytes are on disk before start-up opens the
        // file.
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
    // A failed open must not delete or replace the file.
    QVERIFY(QFile::exists(AppPaths::databaseFile())); // left as it was
}

void TestStartup::cancelledSignInEndsSilently()
{
    // A working database, so start-up gets as far as the sign-in dialog.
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
    // The ']' in the name checks that it comes through intact beside the "[code]name" form the
    // list shows.
    Operators::create(t.db(), "002", "王]会计", "pw");
    ModalScript m;
    m.on("TfrmLogin", [](QDialog *d) {
        d->show();
        // Index 1 picks the operator just created; index 0 holds admin.
        d->findChild<QComboBox *>("cboName")->setCurrentIndex(1);
        d->findChild<QLineEdit *>("edtPwd")->setText("pw");
        // A date other than today, so the session is shown to take the chosen one.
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
    // With no display, the failure is printed and the program ends with 1; no message box is left
    // waiting.
    QCOMPARE(folder.check(&err), 1); // no database yet: the message, and no box waits for a click
    // The message shows the path with the platform's own separators.
    const QString missing = QDir::toNativeSeparators(AppPaths::databaseFileIn(folder.dir.path()));
    QCOMPARE(err.trimmed(), QString("连接数据库库失败(找不到数据库文件 %1)").arg(missing));

    QProcess init;
    init.start(qEnvironmentVariable("JJGZ_CLI"), {"init-db", "--dir", folder.dir.path()});
    init.closeWriteChannel();
    QVERIFY(init.waitForFinished(60000));
    QCOMPARE(init.exitCode(), 0);
    // 0 means the database opened and the run stopped where sign-in would begin.
    QCOMPARE(folder.check(&err), 0); // opens, then ends where the sign-in dialog would come
    QVERIFY2(!err.contains("连接数据库库失败"), qPrintable(err));
}

void TestStartup::olderFileThatCannotBeStamped_data()
{
    // Each reason ends with the database library's own English text in brackets after the
    // program's message.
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
    // A version of 0 marks the file as older, so start-up tries to stamp it, and that needs a
    // write.
    t.exec("pragma user_version = 0"); // made before versions were kept
    std::unique_ptr<WithoutFileOverride> noOverride;
    if (hold == "read-only") {
        // Running as root would ignore these mode bits without the capability drop that follows.
        QVERIFY(QFile::setPermissions(AppPaths::databaseFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        noOverride = std::make_unique<WithoutFileOverride>();
    } else {
        // The test's own connection opens a transaction and keeps it until the rollback below.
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

    // Only the lock cases also run the real program.
    if (hold != "read-only") {
        // The program itself ends with the message and exit code 1.
        ProgramFolder program(t.dir());
        QString err;
        QCOMPARE(program.check(&err), 1);
        QCOMPARE(err.trimmed(), QString("连接数据库库失败(" + reason + ")"));
        // Releases the lock, so the version can be read below.
        t.exec("rollback");
    }
    // Capabilities come back before the file is read again.
    noOverride.reset();
    // Still 0 proves that no failed start-up wrote a stamp.
    QCOMPARE(t.scalar("pragma user_version").toInt(), 0); // nothing written
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
