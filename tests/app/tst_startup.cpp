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
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void connectionFailureEndsBeforeSignIn_data();
    void connectionFailureEndsBeforeSignIn();
    void cancelledSignInEndsSilently();
    void signInSetsTheSession();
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
    QVERIFY(dm.CurrentOperatorName.isEmpty());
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
    QCOMPARE(dm.CurrentOperatorName, QString("王]会计"));
    QCOMPARE(dm.BusinessDate, QDate(2015, 1, 3)); // the chosen date, not today
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
