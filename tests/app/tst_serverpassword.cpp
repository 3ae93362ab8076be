// Start-up on a server that wants a password libpq has none for: the test cluster's role jjgz_pw
// signs in only with its password (scram-sha-256), and no ~/.pgpass holds it.
#include "app/MainDM.h"
#include "app/Startup.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/Operators.h"
#include "store/ServerRoles.h"
#include "store/Sql.h"
#include "store/DatabaseConfig.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kRole = "jjgz_pw";
const QString kPassword = "厂长 pw-1";

QStringList g_logged;

void keepMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_logged << text;
}

// The test's folder, made by TestDb on the server, switched to the role with a password.
void useRoleWithPassword()
{
    DatabaseConfig config = DatabaseConfig::readFrom(AppPaths::configFile());
    config.connection.replace(QRegularExpression("\\buser=\\S+"), "user=" + kRole);
    config.writeTo(AppPaths::configFile());
}

// Answers the password question by typing into the real dialog (the Chinese as an input method
// commits it) and pressing 确定.
ModalScript::Handler typePassword(const QString &password)
{
    return [password](QDialog *d) {
        d->show();
        auto *edit = d->findChild<QLineEdit *>("Edit1");
        edit->setFocus();
        typeText(edit, password);
        QTest::mouseClick(d->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
        return d->result();
    };
}

// Nothing the program wrote holds the password: its folder's files (config.ini among them) and
// what it said on the way.
void verifyNotWritten(const QString &folder)
{
    const QByteArray secret = kPassword.toUtf8();
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(!f.readAll().contains(secret), qPrintable(f.fileName()));
    }
    for (const QString &line : std::as_const(g_logged))
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
}

} // namespace

class TestServerPassword : public QObject {
    Q_OBJECT
private slots:
    void init();
    void askedOnceAndSignedIn();
    void wrongPasswordSaysWhy();
    void theSignInIsTheOperatorsOwnRole();
};

void TestServerPassword::init()
{
    if (!TestDb::onServer())
        QSKIP("needs the test server (JJGZ_TEST_PG)");
    // libpq must not find the password anywhere else.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    g_logged.clear();
}

void TestServerPassword::askedOnceAndSignedIn()
{
    TestDb t;
    useRoleWithPassword();
    Msg::Script s;
    ModalScript m;
    m.on("TfrmInput", typePassword(kPassword));
    m.on("TfrmLogin", [](QDialog *d) {
        d->show();
        QTest::mouseClick(d->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        return d->result();
    });
    const QtMessageHandler previous = qInstallMessageHandler(keepMessages);
    TdmMain dm;
    int code = -1;
    const bool signedIn = ConnectAndSignIn(dm, &code);
    qInstallMessageHandler(previous);
    QVERIFY(!signedIn); // the sign-in was cancelled
    QCOMPARE(code, 0);
    QCOMPARE(m.shown, (QStringList{"TfrmInput", "TfrmLogin"})); // asked once, then connected
    QVERIFY2(s.messages.isEmpty(), qPrintable(s.messages.isEmpty() ? QString() : s.last()));
    // Connected as the role with the password; the operation log holds no trace of it.
    QCOMPARE(SqlQuery(dm.conZt(), "select current_user").scalar().toString(), kRole);
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from oplog o where cast(o as text) like :p")
                 .bind(":p", "%" + kPassword + "%")
                 .scalar()
                 .toInt(),
             0);
    verifyNotWritten(t.dir());
}

void TestServerPassword::wrongPasswordSaysWhy()
{
    TestDb t;
    useRoleWithPassword();
    Msg::Script s;
    ModalScript m;
    m.on("TfrmInput", typePassword("不对 pw-2"));
    const QtMessageHandler previous = qInstallMessageHandler(keepMessages);
    TdmMain dm;
    int code = -1;
    const bool signedIn = ConnectAndSignIn(dm, &code);
    qInstallMessageHandler(previous);
    QVERIFY(!signedIn);
    QCOMPARE(code, 1);
    QCOMPARE(m.shown, QStringList{"TfrmInput"}); // not asked again
    QCOMPARE(s.messages.size(), 1);
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    const QString text = s.last();
    QVERIFY2(text.startsWith("连接数据库库失败(" + DatabaseConfig::passwordRefusedText() + "("), qPrintable(text));
    QVERIFY2(text.contains("password authentication failed for user \"" + kRole + "\""), qPrintable(text));
    QVERIFY(!text.contains("不对"));
    verifyNotWritten(t.dir());
}

// A clerk's PC reaches the server as the sign-in role; the sign-in dialog's password is the
// server's to check (a wrong one is refused there), and the program then works as the
// operator's own login role, which may not read wages.
void TestServerPassword::theSignInIsTheOperatorsOwnRole()
{
    TestDb t;
    Operators::create(t.db(), "002", "张三", "计件 pw");
    Roles::saveGrants(t.db(), "张三", {1001}, {});
    ServerRoles::setSigninPassword(t.db(), "pc pw");
    DatabaseConfig config = DatabaseConfig::readFrom(AppPaths::configFile());
    config.connection += " user=" + ServerRoles::signinRole(t.db());
    config.writeTo(AppPaths::configFile());

    Msg::Script s;
    ModalScript m;
    m.on("TfrmInput", typePassword("pc pw"));
    m.on("TfrmLogin", [](QDialog *d) {
        d->show();
        d->findChild<QComboBox *>("cboName")->setCurrentIndex(1);
        auto *pwd = d->findChild<QLineEdit *>("edtPwd");
        for (const QString &typed : {QString("不对"), QString("计件 pw")}) {
            pwd->clear();
            pwd->setFocus();
            typeText(pwd, typed);
            QTest::mouseClick(d->findChild<QPushButton *>("btnYes"), Qt::LeftButton);
        }
        return d->result();
    });
    TdmMain dm;
    int code = -1;
    QVERIFY(ConnectAndSignIn(dm, &code));
    QCOMPARE(s.messages.size(), 1);
    QCOMPARE(s.last(), QString("密码不正确"));
    QCOMPARE(dm.session().CurrentOperatorName(), QString("张三"));
    QCOMPARE(SqlQuery(dm.conZt(), "select current_user").scalar().toString(), ServerRoles::loginRole(t.db(), "002"));
    QVERIFY_THROWS_EXCEPTION(DbError, SqlQuery(dm.conZt(), "select count(*) from gzdata").scalar());
    verifyNotWritten(t.dir());
}

QTEST_MAIN(TestServerPassword)
#include "tst_serverpassword.moc"
