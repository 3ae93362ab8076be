/*
 * Drives the sign-in dialog TfrmLogin on a fresh TestDb per test: the operator list and its order,
 * the exact password check, moving around with Enter, Space and Escape, operator names that hold
 * ']', and how error messages are worded and captioned. Form shows the dialog, waits for it to be
 * active and finds its widgets by object name, so operators must be created before a Form is
 * built. A Msg::Script is made before each action, and the test then reads the messages it
 * collected.
 */
#include "shell/Login.h"
#include "shell/Application.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/Operators.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void listsOperatorsInNumberOrder();
    void passwordCheck_data();
    void passwordCheck();
    void escapeCancels();
    void enterMovesOnAndPressesFocusedButton();
    void enterEnterSpaceSignsIn();
    void nameContainingBracket();
    void defaultErrorBox_data();
    void defaultErrorBox();
    void conversionErrorIsARefusal();
};

namespace {
struct Form {
    explicit Form(TestDb &t) : dlg(t.db())
    {
        dlg.show();
        // The dialog must be active so that key clicks land on the focused widget. A failed
        // QVERIFY returns from this constructor only, and the failure is still recorded for the
        // running test.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        cbo = dlg.findChild<QComboBox *>("cboName");
        pwd = dlg.findChild<QLineEdit *>("edtPwd");
        dt = dlg.findChild<QDateEdit *>("edtDt");
        yes = dlg.findChild<QPushButton *>("btnYes");
        cancel = dlg.findChild<QPushButton *>("btnCancel");
        QVERIFY(cbo && pwd && dt && yes && cancel);
    }
    TfrmLogin dlg;
    QComboBox *cbo = nullptr;
    QLineEdit *pwd = nullptr;
    QDateEdit *dt = nullptr;
    QPushButton *yes = nullptr;
    QPushButton *cancel = nullptr;
};
} // namespace

void TestLogin::listsOperatorsInNumberOrder()
{
    TestDb t;
    Operators::create(t.db(), "003", "王会计", "a");
    Operators::create(t.db(), "002", "李出纳", "b");
    Form f(t);
    QStringList items;
    for (int i = 0; i < f.cbo->count(); ++i)
        items << f.cbo->itemText(i);
    // TestDb brings [001]admin. The two operators added out of number order come back sorted by
    // number, each shown as [number]name.
    QCOMPARE(items, (QStringList{"[001]admin", "[002]李出纳", "[003]王会计"}));
    QCOMPARE(f.cbo->currentIndex(), 0);
    QCOMPARE(f.dt->date(), QDate::currentDate());
    // Neither button is the default, so Enter is not taken by a default button and is left to the
    // focus moves tested below.
    QVERIFY(!f.yes->isDefault() && !f.cancel->isDefault());
    QCOMPARE(f.dlg.windowTitle(), QString("系统登陆"));
}

void TestLogin::passwordCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The comparison is exact: letter case and a trailing blank make a mismatch, and an empty
    // stored password accepts an empty entry.
    QTest::newRow("right") << "Abc 1" << "Abc 1" << true;
    QTest::newRow("letter case counts") << "Abc 1" << "abc 1" << false;
    QTest::newRow("blanks count") << "Abc 1" << "Abc 1 " << false;
    QTest::newRow("empty password") << "" << "" << true;
    QTest::newRow("empty typed for a set password") << "x" << "" << false;
}

void TestLogin::passwordCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    TestDb t;
    Operators::create(t.db(), "002", "王会计", stored);
    Form f(t);
    // Index 0 is admin, so the operator just created sits at 1.
    f.cbo->setCurrentIndex(1);
    f.pwd->setText(typed);
    Msg::Script s;
    QTest::mouseClick(f.yes, Qt::LeftButton);
    if (accepted) {
        QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
        QVERIFY(s.messages.isEmpty());
    } else {
        // A refusal is one error box captioned 提示, and the dialog stays open.
        QCOMPARE(s.texts(), QStringList{"密码不正确"});
        QCOMPARE(s.messages[0].caption, QString("提示"));
        QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
        QVERIFY(f.dlg.isVisible());
        QCOMPARE(f.pwd->text(), typed); // left in place
    }
}

void TestLogin::escapeCancels()
{
    TestDb t;
    Form f(t);
    QTest::keyClick(f.pwd, Qt::Key_Escape);
    QVERIFY(!f.dlg.isVisible());
    QCOMPARE(f.dlg.result(), int(QDialog::Rejected));
}

// Enter moves on from the fields and presses the focused button: password, Enter, Enter (the
// date is one stop), Enter on 登陆 signs in; a wrong password leaves the focus on 登陆 (a third
// Enter once went on to 取消). Enter on 取消 cancels.
void TestLogin::enterMovesOnAndPressesFocusedButton()
{
    TestDb t; // admin with an empty password
    {
        Form f(t);
        Msg::Script s;
        QTest::keyClicks(f.pwd, "wrong");
        QTest::keyClick(f.pwd, Qt::Key_Return);
        // Enter in the password field moves on to the date, and one more Enter moves on to 登陆.
        QVERIFY(f.dt->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(f.yes->hasFocus());
        QTest::keyClick(f.yes, Qt::Key_Return);
        QCOMPARE(s.texts(), QStringList{"密码不正确"});
        QVERIFY(f.dlg.isVisible());
        // After the refusal the focus stays on 登陆, so clearing the password (admin's is empty) and
        // pressing keypad Enter signs in.
        QVERIFY(f.yes->hasFocus());
        f.pwd->clear();
        QTest::keyClick(f.yes, Qt::Key_Enter);
        QVERIFY(!f.dlg.isVisible());
        QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
    }
    // A second dialog on the same database, built after the first has left its scope.
    Form f(t);
    f.cancel->setFocus();
    QTest::keyClick(f.cancel, Qt::Key_Return);
    QVERIFY(!f.dlg.isVisible());
    QCOMPARE(f.dlg.result(), int(QDialog::Rejected));
}

void TestLogin::enterEnterSpaceSignsIn()
{
    TestDb t; // admin with an empty password
    Form f(t);
    QVERIFY(f.pwd->hasFocus()); // the dialog opens in the password field
    Msg::Script s;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the date field is one stop
    QVERIFY(f.yes->hasFocus());
    // Space presses the focused push button, as Qt buttons do.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
    QVERIFY(s.messages.isEmpty());
}

void TestLogin::nameContainingBracket()
{
    TestDb t;
    Operators::create(t.db(), "0]2", "王]会计", "pw");
    Form f(t);
    f.cbo->setCurrentIndex(1);
    // Both the number and the name hold ']', and the entry is still [number]name.
    QCOMPARE(f.cbo->currentText(), QString("[0]2]王]会计"));
    f.pwd->setText("pw");
    Msg::Script s;
    QTest::mouseClick(f.yes, Qt::LeftButton);
    QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
    // The session name is what follows the first "]".
    QCOMPARE(TfrmLogin::OperatorNameOf(f.dlg.operatorText()), QString("2]王]会计"));
    // When the number has no ']', the name keeps its own bracket.
    QCOMPARE(TfrmLogin::OperatorNameOf("[003]王]会计"), QString("王]会计"));
}

void TestLogin::defaultErrorBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The rows expect a full stop to be added after a letter or a Chinese character, and none
    // after '.', '。' or ')'. ')' (U+0029) sorts before '.' (U+002E).
    QTest::newRow("letter") << "no such table: x" << "no such table: x.";
    QTest::newRow("chinese") << "数据库错误" << "数据库错误.";
    QTest::newRow("full stop") << "done." << "done.";
    QTest::newRow("chinese full stop") << "数据库错误。" << "数据库错误。";
    QTest::newRow("bracket sorts before the point") << "失败(x)" << "失败(x)";
}

void TestLogin::defaultErrorBox()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Msg::Script s;
    Msg::appError(text);
    QCOMPARE(s.last(), shown);
    // The default error box is captioned with the program's name.
    QCOMPARE(s.messages[0].caption, QString("工资管理系统"));
}

// Text that is no number, typed into a number cell: refused like any other input.
void TestLogin::conversionErrorIsARefusal()
{
    Msg::Script s;
    try {
        // A text that is not a number makes VariantToFloat throw, and ShowUnhandledError turns
        // that into a 提示 error box that quotes the text.
        VariantToFloat(QString("-"));
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
    }
    QCOMPARE(s.texts(), QStringList{"“-”不是有效的数值。"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    // An AppError gets the program's name as its caption instead. It is messages[1] because the
    // script keeps collecting.
    ShowUnhandledError(AppError("database is locked"));
    QCOMPARE(s.messages[1].caption, QString("工资管理系统"));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
