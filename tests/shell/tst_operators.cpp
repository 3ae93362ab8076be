// Operator administration: the list with create and delete, the create dialog, the password
// change and the grant dialog, with their exact messages.

#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Operator.h"
#include "shell/OperatorAdd.h"
#include "shell/OperatorPwd.h"
#include "shell/OperatorRole.h"
#include "store/Operators.h"
#include "store/Password.h"
#include "store/Sql.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Sets the text directly with setText instead of simulated keystrokes, so the dialogs see the
// final value without per-key events.
void type(QWidget *parent, const char *edit, const QString &text)
{
    child<QLineEdit>(parent, edit)->setText(text);
}

// Rows changed on the connection so far: "writes nothing" means this does not move.
qint64 totalChanges(TestDb &t)
{
    // SQLite's total_changes() counts every row inserted, updated or deleted on this connection
    // since it opened, so only the difference between two readings means anything.
    return t.scalar(QStringLiteral("select total_changes()")).toLongLong();
}

// The comparisons below depend on the order Roles::granted returns. For example, 张三's grants
// compare equal to {1001, 1303, 9999} in that order.
QList<int> grantsOf(TestDb &t, const QString &name)
{
    return Roles::granted(t.db(), name);
}

// Row i of the list is taken to be the role at dialog.ids()[i], so the list and ids() must stay
// the same length and order. The result keeps list order, not the order the boxes were ticked.
QStringList checkedIds(TfrmOperatorRole &dialog)
{
    auto *list = child<QListWidget>(&dialog, "list");
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ids << dialog.ids()[i];
    return ids;
}

// The id must be one the dialog lists. Roles hidden by flag=1 have no row to tick.
void tick(TfrmOperatorRole &dialog, const QString &id, bool on)
{
    auto *list = child<QListWidget>(&dialog, "list");
    list->item(dialog.ids().indexOf(id))->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Registers Msg::Icon with the meta-type system so the data tables can use it as a column type and
// QFETCH can read it back.
Q_DECLARE_METATYPE(Msg::Icon)

class TestOperators : public QObject {
    Q_OBJECT
private slots:
    // The fresh TestDb already holds operator 001 named admin. The cases show the refusal matches
    // that exact spelling, while "Admin" (002) can be deleted. failDelete adds a trigger that
    // aborts any delete on operator, so the database itself refuses.
    void deleteOperator_data()
    {
        QTest::addColumn<QString>("operno");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("failDelete");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<Msg::Icon>("lastIcon");

        const QString ask = QStringLiteral("确认要删除该操作员吗？");
        QTest::newRow("admin is refused") << "001" << true << false << QStringList{"此操作员不能被删除！"}
                                          << false << Msg::Icon::Information;
        QTest::newRow("Admin in other capitals can go")
            << "002" << true << false << QStringList{ask} << true << Msg::Icon::Question;
        QTest::newRow("No keeps the operator")
            << "003" << false << false << QStringList{ask} << false << Msg::Icon::Question;
        QTest::newRow("refused by the database")
            << "003" << true << true << QStringList{ask, "操作员正在使用！"} << false << Msg::Icon::Error;
    }
    // Three operators exist (001 from TestDb, plus 002 and 003), so the list shrinks from 3 to 2
    // rows only when a delete goes through.
    void deleteOperator()
    {
        QFETCH(QString, operno);
        QFETCH(bool, answer);
        QFETCH(bool, failDelete);
        QFETCH(QStringList, messages);
        QFETCH(bool, deleted);
        QFETCH(Msg::Icon, lastIcon);

        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("Admin"), QString());
        Operators::create(t.db(), QStringLiteral("003"), QStringLiteral("张三"), QString());
        t.insert(QStringLiteral("rolelist"), {{"opername", "admin"}, {"roleid", 1001}});
        t.insert(QStringLiteral("rolelist"), {{"opername", "Admin"}, {"roleid", 1003}});
        t.insert(QStringLiteral("rolelist"), {{"opername", "张三"}, {"roleid", 1005}});
        if (failDelete)
            t.exec(QStringLiteral("create trigger keep before delete on operator"
                                  " begin select raise(abort, 'in use'); end"));

        TfrmOperator dialog(t.session());
        const auto rows = dialog.rows();
        // The grid row is chosen by its position in rows(), which assumes the grid shows rows in
        // the same order as rows().
        const auto at =
            std::find_if(rows.begin(), rows.end(), [&](const OperatorRow &r) { return r.operno == operno; });
        auto *grid = child<QTableView>(&dialog, "grid");
        grid->setCurrentIndex(grid->model()->index(int(at - rows.begin()), 0));

        // Created before the click so that every message box raised by btnDel is recorded instead
        // of shown. answer() supplies the Yes/No reply to the confirmation question.
        Msg::Script msg;
        msg.answer(answer);
        click(&dialog, "btnDel");
        QCOMPARE(msg.texts(), messages);
        QCOMPARE(msg.messages.last().icon, lastIcon);
        // Confirmation questions carry the caption 询问, and every other box here carries 提示.
        for (const Msg::Record &r : msg.messages)
            QCOMPARE(r.caption,
                     r.icon == Msg::Icon::Question ? QStringLiteral("询问") : QStringLiteral("提示"));

        const bool present = Operators::numberExists(t.db(), operno);
        QCOMPARE(present, !deleted);
        QCOMPARE(dialog.rows().size(), deleted ? 2 : 3);
        // Admin's grants stay with the name admin, which another account still has (letter case
        // aside); 张三 was never deleted.
        QCOMPARE(t.count(QStringLiteral("rolelist")), 3);
    }

    // An empty message means the save should succeed silently. "number exists" uses 001, which the
    // fresh database already holds.
    void create_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("pwd1");
        QTest::addColumn<QString>("message");

        QTest::newRow("saved") << "002"
                               << "张三"
                               << "secret"
                               << "secret"
                               << "";
        QTest::newRow("number may be empty") << ""
                                             << "李四"
                                             << ""
                                             << ""
                                             << "";
        QTest::newRow("name missing") << "002"
                                      << ""
                                      << "a"
                                      << "a"
                                      << "请输入操作员名称";
        QTest::newRow("passwords differ") << "002"
                                          << "张三"
                                          << "a"
                                          << "b"
                                          << "两次输入的密码不一致";
        QTest::newRow("number exists") << "001"
                                       << "张三"
                                       << "a"
                                       << "a"
                                       << "编码已存在！";
    }
    // The dialog is shown and waited on until active because the focus check after a save only
    // holds for an active window.
    void create()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, pwd);
        QFETCH(QString, pwd1);
        QFETCH(QString, message);

        TestDb t;
        TfrmOperatorAdd dialog(t.db());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        type(&dialog, "edtNo", number);
        type(&dialog, "edtName", name);
        type(&dialog, "edtPwd", pwd);
        type(&dialog, "edtPwd1", pwd1);
        Msg::Script msg;
        click(&dialog, "btnYes");

        if (message.isEmpty()) {
            QVERIFY(msg.messages.isEmpty());
            // The seeded admin plus the new operator give 2 rows. A failed save leaves the count
            // at 1.
            QCOMPARE(t.count(QStringLiteral("operator")), 2);
            SqlQuery q(t.db(), QStringLiteral("select opername, pwd from operator where operno=:no"));
            q.bind(QStringLiteral(":no"), number).exec();
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), name);
            // The stored value never equals the typed password yet still verifies. Even the empty
            // password of "number may be empty" is stored as something other than an empty string.
            QVERIFY(q.value(1).toString() != pwd);
            QVERIFY(Password::verify(q.value(1).toString(), pwd));
            // Ready for the next operator.
            for (const char *edit : {"edtNo", "edtName", "edtPwd", "edtPwd1"})
                QVERIFY(child<QLineEdit>(&dialog, edit)->text().isEmpty());
            QVERIFY(child<QLineEdit>(&dialog, "edtName")->hasFocus());
            QVERIFY(dialog.isVisible());
        } else {
            QCOMPARE(msg.texts(), QStringList{message});
            QCOMPARE(msg.messages[0].caption, QStringLiteral("提示"));
            QCOMPARE(msg.messages[0].icon, Msg::Icon::Error);
            // After an error the typed name and password stay in the fields so the user can
            // correct them, and nothing is written.
            QCOMPARE(t.count(QStringLiteral("operator")), 1);
            QCOMPARE(child<QLineEdit>(&dialog, "edtName")->text(), name);
            QCOMPARE(child<QLineEdit>(&dialog, "edtPwd")->text(), pwd);
        }
    }

    // Pressing Return in the name field only moves focus on to the password field. It does not
    // trigger btnYes, so the operator count stays at 1.
    void enterNeverSaves()
    {
        TestDb t;
        TfrmOperatorAdd dialog(t.db());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        type(&dialog, "edtNo", "002");
        type(&dialog, "edtName", "张三");
        auto *name = child<QLineEdit>(&dialog, "edtName");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(child<QLineEdit>(&dialog, "edtPwd")->hasFocus());
        QCOMPARE(t.count(QStringLiteral("operator")), 1);
        QVERIFY(dialog.isVisible());
    }

    // ModalScript intercepts the modal TfrmOperatorAdd by class name, fills and saves it, then
    // closes it as Rejected. The list still shows the new operator, so the reload does not depend
    // on the dialog's result.
    void listReloadsAfterCreate()
    {
        TestDb t;
        TfrmOperator dialog(t.session());
        ModalScript modal;
        modal.on(QStringLiteral("TfrmOperatorAdd"), [](QDialog *d) {
            type(d, "edtNo", "002");
            type(d, "edtName", "张三");
            click(d, "btnYes");
            return int(QDialog::Rejected);
        });
        click(&dialog, "btnAppend");
        QCOMPARE(modal.shown, QStringList{"TfrmOperatorAdd"});
        QCOMPARE(dialog.rows().size(), 2);
        QCOMPARE(dialog.rows().last().opername, QStringLiteral("张三"));
    }

    // Passwords are compared case-sensitively: "New" differs from "new", and "OLD" does not match
    // "old".
    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("pwd1");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");

        QTest::newRow("changed") << "old"
                                 << "new"
                                 << "new"
                                 << "密码修改成功" << true;
        QTest::newRow("new passwords differ") << "old"
                                              << "new"
                                              << "New"
                                              << "两次输入的密码不一致" << false;
        QTest::newRow("old password wrong") << "OLD"
                                            << "new"
                                            << "new"
                                            << "输入的旧密码不正确" << false;
    }
    // The signed-in name is shown read-only, so a password can only be changed for the session's
    // own operator.
    void changePassword()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, pwd);
        QFETCH(QString, pwd1);
        QFETCH(QString, message);
        QFETCH(bool, changed);

        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("张三"), QStringLiteral("old"));
        t.session().signIn(QStringLiteral("张三"), QDate(2015, 1, 3));
        TfrmOperatorPwd dialog(t.session());
        auto *name = child<QLineEdit>(&dialog, "edtName");
        QCOMPARE(name->text(), QStringLiteral("张三"));
        QVERIFY(name->isReadOnly());
        type(&dialog, "edtOldPwd", oldPwd);
        type(&dialog, "edtPwd", pwd);
        type(&dialog, "edtPwd1", pwd1);
        Msg::Script msg;
        click(&dialog, "btnYes");

        QCOMPARE(msg.texts(), QStringList{message});
        QCOMPARE(msg.messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(msg.messages[0].icon, changed ? Msg::Icon::Information : Msg::Icon::Error);
        // Only a successful change accepts the dialog. Every error leaves it Rejected.
        QCOMPARE(dialog.result(), changed ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Exactly one of the two passwords verifies afterwards: the new one on success, the old
        // one otherwise.
        QCOMPARE(Operators::checkPassword(t.db(), QStringLiteral("002"), QStringLiteral("new")), changed);
        QCOMPARE(Operators::checkPassword(t.db(), QStringLiteral("002"), QStringLiteral("old")), !changed);
    }

    void grantDialogLists()
    {
        TestDb t;
        Operators::create(t.db(), QStringLiteral("004"), QStringLiteral("李四"), QString());
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("ADMIN"), QString());
        Operators::create(t.db(), QStringLiteral("003"), QStringLiteral("张三"), QString());
        // Role 1005 is hidden by flag=1, and role 1001 is given surrounding spaces to show that
        // displayed role names are trimmed.
        t.exec(QStringLiteral("update roles set flag=1 where roleid=1005"));
        t.exec(QStringLiteral("update roles set rolename='  计件数据录入 ' where roleid=1001"));

        TfrmOperatorRole dialog(t.session());
        auto *names = child<QComboBox>(&dialog, "cboName");
        QStringList listed;
        for (int i = 0; i < names->count(); ++i)
            listed << names->itemText(i);
        // Neither the seeded admin nor ADMIN (002) is offered. 李四 was created before 张三 but is
        // listed after it, so the combo box is not in creation order.
        QCOMPARE(listed, (QStringList{"张三", "李四"}));
        QCOMPARE(names->currentIndex(), 0);

        QVERIFY(!dialog.ids().contains("1005"));
        QCOMPARE(dialog.ids().size(), t.scalar("select count(*) from roles where flag=0").toInt());
        QCOMPARE(dialog.names().at(dialog.ids().indexOf("1001")), QStringLiteral("计件数据录入"));
        auto *list = child<QListWidget>(&dialog, "list");
        QCOMPARE(list->count(), dialog.ids().size());
        QCOMPARE(list->item(dialog.ids().indexOf("1001"))->text(), QStringLiteral("计件数据录入"));
    }

    // 张三 also holds 9999, which the dialog does not list. Ticks can therefore only show 1001 and
    // 1303.
    void grantsLoadAndSave()
    {
        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("张三"), QString());
        Operators::create(t.db(), QStringLiteral("003"), QStringLiteral("李四"), QString());
        for (int id : {1001, 1303, 9999})
            t.insert(QStringLiteral("rolelist"), {{"opername", "张三"}, {"roleid", id}});
        t.insert(QStringLiteral("rolelist"), {{"opername", "李四"}, {"roleid", 1907}});

        TfrmOperatorRole dialog(t.session());
        QCOMPARE(checkedIds(dialog), (QStringList{"1001", "1303"}));
        // states() holds "1" for each ticked role, which gives 2 here.
        QCOMPARE(dialog.states().count("1"), 2);

        // Unsaved ticks go when another operator is chosen.
        tick(dialog, "1505", true);
        auto *names = child<QComboBox>(&dialog, "cboName");
        // Changing the selected operator reloads ticks from the database, so the unsaved tick on
        // 1505 is lost. Switching back shows only the stored 1001 and 1303.
        names->setCurrentIndex(1);
        QCOMPARE(checkedIds(dialog), QStringList{"1907"});
        names->setCurrentIndex(0);
        QCOMPARE(checkedIds(dialog), (QStringList{"1001", "1303"}));

        // 全选 and 全清 only tick.
        click(&dialog, "btnSelect");
        QCOMPARE(checkedIds(dialog), dialog.ids());
        click(&dialog, "btnEmpty");
        QVERIFY(checkedIds(dialog).isEmpty());
        // 全选 (select all) and 全清 (clear all) change only the ticks. 张三's stored grants are still
        // {1001, 1303, 9999}.
        QCOMPARE(grantsOf(t, "张三"), (QList<int>{1001, 1303, 9999}));

        tick(dialog, "1001", true);
        tick(dialog, "1505", true);
        Msg::Script msg;
        click(&dialog, "btnSave");
        QCOMPARE(msg.texts(), QStringList{"权限保存成功"});
        QCOMPARE(msg.messages[0].icon, Msg::Icon::Information);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Unticked 1303 is removed, ticked 1505 is added, and unlisted 9999 survives the save. The
        // other operator, 李四, is untouched.
        QCOMPARE(grantsOf(t, "张三"), (QList<int>{1001, 1505, 9999}));
        QCOMPARE(grantsOf(t, "李四"), QList<int>{1907});
    }

    // Two routes to a save with nothing to write: ticks left exactly as loaded, or a catalogue
    // where every role is hidden so the list is empty.
    void savingNothingWritesNothing_data()
    {
        QTest::addColumn<bool>("emptyCatalogue");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("empty catalogue") << true;
    }
    void savingNothingWritesNothing()
    {
        QFETCH(bool, emptyCatalogue);
        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("张三"), QString());
        t.insert(QStringLiteral("rolelist"), {{"opername", "张三"}, {"roleid", 1001}});
        if (emptyCatalogue)
            t.exec(QStringLiteral("update roles set flag=1"));

        TfrmOperatorRole dialog(t.session());
        QCOMPARE(child<QListWidget>(&dialog, "list")->count() == 0, emptyCatalogue);
        const qint64 before = totalChanges(t);
        Msg::Script msg;
        click(&dialog, "btnSave");
        QCOMPARE(msg.texts(), QStringList{"权限保存成功"});
        // The success message is still shown, but the connection's change counter does not move.
        // With an empty catalogue the stored grant 1001 is kept rather than cleared.
        QCOMPARE(totalChanges(t), before);
        QCOMPARE(grantsOf(t, "张三"), QList<int>{1001});
    }

    // Grants belong to a name: they go with the last account of that name, a new account never
    // starts with the rights of an old one of the same name, and a grant made in the dialog for
    // an account deleted meanwhile (another program) is refused.
    void grantsGoWithTheLastAccountOfTheirName()
    {
        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("张三"), QString());
        Operators::create(t.db(), QStringLiteral("003"), QStringLiteral("王五"), QString());
        Operators::create(t.db(), QStringLiteral("004"), QStringLiteral("王五"), QString());
        for (const char *name : {"张三", "王五"})
            t.insert(QStringLiteral("rolelist"), {{"opername", name}, {"roleid", 1003}});
        t.insert(QStringLiteral("rolelist"), {{"opername", "李四"}, {"roleid", 1305}}); // of an account gone long ago

        // 张三 has no other account, so deleting 002 drops that name's grants. Deleting 003 keeps
        // 王五's, because 004 still carries the name.
        Operators::remove(t.db(), QStringLiteral("002"));
        QVERIFY(grantsOf(t, "张三").isEmpty());
        Operators::remove(t.db(), QStringLiteral("003"));
        QCOMPARE(grantsOf(t, "王五"), QList<int>{1003}); // 004 is still 王五
        // Creating an account named 李四 clears the grant 1305 left over from the earlier one, so
        // the new 李四 starts with no rights.
        Operators::create(t.db(), QStringLiteral("005"), QStringLiteral("李四"), QString());
        QVERIFY(grantsOf(t, "李四").isEmpty());
        Operators::create(t.db(), QStringLiteral("006"), QStringLiteral("张三"), QString());
        QVERIFY(grantsOf(t, "张三").isEmpty());

        // Granted meanwhile by someone else: saved again without a failure.
        Roles::saveGrants(t.db(), QStringLiteral("王五"), {1003, 1005}, {});
        QCOMPARE(grantsOf(t, "王五"), (QList<int>{1003, 1005}));

        // The dialog is loaded while 李四 (005) exists, and the account is removed only after the
        // tick. The save must detect this and refuse, writing no grant.
        TfrmOperatorRole dialog(t.session());
        child<QComboBox>(&dialog, "cboName")->setCurrentText(QStringLiteral("李四"));
        tick(dialog, "1305", true);
        Operators::remove(t.db(), QStringLiteral("005"));
        Msg::Script msg;
        click(&dialog, "btnSave");
        QCOMPARE(msg.texts(), QStringList{"记录已被其他操作员修改，请刷新"});
        QVERIFY(grantsOf(t, "李四").isEmpty());
    }

    // A fresh database holds only admin, which the dialog does not offer, so the combo box is
    // empty. 全选 and 保存 then do nothing: no message and no rolelist rows.
    void noOperatorToGrant()
    {
        TestDb t;
        TfrmOperatorRole dialog(t.session());
        QCOMPARE(child<QComboBox>(&dialog, "cboName")->count(), 0);
        click(&dialog, "btnSelect");
        Msg::Script msg;
        click(&dialog, "btnSave");
        QVERIFY(msg.messages.isEmpty());
        QCOMPARE(t.count(QStringLiteral("rolelist")), 0);
    }
};

// Generates main(), which creates the application object the widget tests need and runs every
// private slot in order.
QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
