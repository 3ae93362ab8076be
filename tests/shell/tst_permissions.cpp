// Which commands of the main window an operator gets: the tidying rule on its own, then
// the whole window for the operators and installations that matter.

#include "app/Forms.h"
#include "shell/MainFrm.h"
#include "shell/Permissions.h"
#include "store/DBFun.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QToolButton>
#include <QtTest>

namespace {

// "A" a visible command, "a" a hidden one, "-" a separator; result: "1" visible, "0" hidden.
QList<CommandState> menuOf(const QString &items)
{
    // Builds one entry per space-separated token. For "A - b" the entries are "A" visible, "-"
    // visible and "B" hidden, and all of them are enabled.
    QList<CommandState> list;
    // SkipEmptyParts drops the empty tokens that doubled spaces would make, so token[0] below
    // always exists.
    for (const QString &token : items.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool separator = token == QStringLiteral("-");
        // A separator gets 0 and keeps "-" as its text, and a command gets 1001 and its
        // upper-cased letter. A separator always starts visible, and a command starts visible only
        // when its letter is a capital.
        list.append({separator ? 0 : 1001, separator ? token : token.toUpper(), separator || token[0].isUpper(), true});
    }
    return list;
}

// Gives one character per entry in list order, so the result lines up with the tokens passed to
// menuOf.
QString visibility(const QList<CommandState> &list)
{
    QString s;
    for (const CommandState &c : list)
        s += c.visible ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The two flags read from a widget: whether it is enabled, and whether it is visible.
struct State {
    bool enabled;
    bool visible;
};

// Names beginning with "btn" are looked up as tool buttons and all other names as actions. qFatal
// stops the whole run when a name is not found, so a renamed widget cannot let a row pass
// unnoticed.
State commandState(TfrmMain &main, const QString &name)
{
    if (name.startsWith(QStringLiteral("btn"))) {
        auto *button = main.findChild<QToolButton *>(name);
        if (!button)
            qFatal("no button %s", qPrintable(name));
        // isHidden reflects only the button's own flag, so the answer does not depend on whether
        // its tool bar or window is on screen.
        return {button->isEnabled(), !button->isHidden()};
    }
    auto *action = main.findChild<QAction *>(name);
    if (!action)
        qFatal("no menu item %s", qPrintable(name));
    return {action->isEnabled(), action->isVisible()};
}

// Commands that an operator without grants finds disabled and the administrator finds enabled.
const QStringList kAllTagged = {
    "m3",        "mnuJjData", "mnuJjImport", "mnuGzData", "mnuNextMonth", "N3",    "N4",      "mnuGzBar", "mnuGzSum",
    "mnuGz",     "mnuGx",     "N1",        "N5",           "N18",   "mnuUser", "N15",      "N16",
    "N17",       "N19",       "N20",       "N21",          "mnuOpLog", "N7",    "N8",      "N10",      "btnJjData",
    "btnGzData", "btnGzBar",  "btnGzRep",  "btnGzSum",     "btnGz", "btnGx",   "btnUser"};
// Commands that stay enabled for every operator in these rows, including one without grants.
const QStringList kNeverGoverned = {"m1", "m2", "m4", "m5", "m6", "btnLogin", "btnClose"};

} // namespace

class TestPermissions : public QObject {
    Q_OBJECT
private slots:
    // The "after" column is the visibility of each entry once tidied. For "A - b - C" the result
    // is "11001": b is hidden, so the second separator would follow the first with nothing visible
    // between them and is hidden. With menu Tag 1 nothing changes: "- a - -" stays "1011", and the
    // menu still counts as visible.
    void tidyMenu_data()
    {
        QTest::addColumn<int>("menuTag");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("menuVisible");

        QTest::newRow("nothing to tidy") << 0 << "A - B"
                                         << "111" << true;
        QTest::newRow("separator at the top") << 0 << "- A"
                                              << "01" << true;
        QTest::newRow("separator after separator") << 0 << "A - - B"
                                                   << "1101" << true;
        QTest::newRow("separator at the end") << 0 << "A -"
                                              << "10" << true;
        QTest::newRow("separator before hidden commands") << 0 << "A - b c"
                                                          << "1000" << true;
        QTest::newRow("two separators at the end") << 0 << "A - -"
                                                   << "100" << true;
        QTest::newRow("hidden command between separators") << 0 << "A - b - C"
                                                           << "11001" << true;
        QTest::newRow("no visible command hides the menu") << 0 << "a - b"
                                                           << "000" << false;
        QTest::newRow("menu with Tag 1 is left alone") << 1 << "- a - -"
                                                       << "1011" << true;
    }
    // tidyMenu changes the visibility flags in place and returns whether the menu itself should
    // show. Every row passes true as its second argument.
    void tidyMenu()
    {
        QFETCH(int, menuTag);
        QFETCH(QString, items);
        QFETCH(QString, after);
        QFETCH(bool, menuVisible);
        QList<CommandState> menu = menuOf(items);
        QCOMPARE(Permissions::tidyMenu(menuTag, true, menu), menuVisible);
        QCOMPARE(visibility(menu), after);
    }

    // A command that is visible but disabled keeps its menu showing, because tidyMenu goes by
    // visibility and not by the enabled state.
    void disabledCommandsStillCount()
    {
        QList<CommandState> menu = menuOf(QStringLiteral("A"));
        menu[0].enabled = false;
        QVERIFY(Permissions::tidyMenu(0, true, menu));
    }

    // "aDMIN" is allowed 1303 even though the rolelist table is dropped, so the administrator's
    // answer does not come from the grants. "TOM" matches the stored "tom". "李四" has no rows at
    // all.
    void hasPermission_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("dropGrants"); // the administrator needs no query at all
        QTest::addColumn<bool>("expected");
        QTest::newRow("administrator") << "aDMIN" << 1303 << true << true;
        QTest::newRow("granted") << "张三" << 1301 << false << true;
        QTest::newRow("name compared without case") << "TOM" << 1301 << false << true;
        QTest::newRow("not granted") << "张三" << 1303 << false << false;
        QTest::newRow("granted to someone else") << "李四" << 1301 << false << false;
    }
    void hasPermission()
    {
        QFETCH(QString, operatorName);
        QFETCH(int, id);
        QFETCH(bool, dropGrants);
        QFETCH(bool, expected);
        TestDb t;
        // Two operators are granted 1301, and no one is granted 1303.
        t.insert(QStringLiteral("rolelist"), {{"opername", "张三"}, {"roleid", 1301}});
        t.insert(QStringLiteral("rolelist"), {{"opername", "tom"}, {"roleid", 1301}});
        // Drops the table after the inserts, so any query on rolelist in that row would find no
        // table.
        if (dropGrants)
            t.exec(QStringLiteral("drop table rolelist"));
        t.session().signIn(operatorName, QDate(2015, 1, 3));
        QCOMPARE(t.session().hasPermission(PermissionId(id)), expected);
    }

    // Each row holds the operator, the role ids granted to that operator in rolelist and the role
    // ids switched off with flag=1 in roles. Then come four lists of command names, each checked
    // against the widget's state. Switching off an id applies to the administrator too: with 1005
    // off, mnuNextMonth is hidden while mnuJjData and mnuGzData stay enabled.
    void mainWindow_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QList<int>>("grants");
        QTest::addColumn<QList<int>>("switchedOff");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("visible");

        // The six top-level menus. A row lists them under "visible" when all of them must still
        // show.
        const QStringList menus = {"m1", "m2", "m3", "m4", "m5", "m6"};
        QTest::newRow("administrator in other capitals")
            << "AdMin" << QList<int>() << QList<int>() << kAllTagged + kNeverGoverned << QStringList() << QStringList()
            << menus;
        QTest::newRow("operator without grants")
            << "张三" << QList<int>() << QList<int>() << kNeverGoverned << kAllTagged << QStringList() << menus;
        QTest::newRow("grant 1505 without 1")
            << "张三" << QList<int>{1505} << QList<int>() << QStringList{"mnuGx", "btnGx", "mnuDefectReason"}
            << QStringList{"m3", "mnuGz", "btnGz", "N18"} << QStringList() << QStringList{"m3", "mnuGx"};
        // Grant 1301 enables the tool button btnGzBar but not the menu item mnuGzBar, so the
        // button is checked against its own id.
        QTest::newRow("button 工资条 carries its own id")
            << "张三" << QList<int>{1301} << QList<int>() << QStringList{"N3", "btnGzBar"}
            << QStringList{"mnuGzBar", "btnGzSum", "N4"} << QStringList() << QStringList();
        QTest::newRow("grant 1009 opens 生产单 alone")
            << "张三" << QList<int>{1009} << QList<int>() << QStringList{"mnuScd"}
            << QStringList{"mnuJjData", "mnuReprice", "btnJjData"} << QStringList() << QStringList{"m1", "mnuScd"};
        // Ids 0 and 77 give the same result as no grants at all.
        QTest::newRow("grants of unknown ids change nothing")
            << "张三" << QList<int>{0, 77} << QList<int>() << kNeverGoverned << kAllTagged << QStringList()
            << QStringList();
        QTest::newRow("1005 switched off, also for the administrator")
            << "admin" << QList<int>() << QList<int>{1005} << QStringList{"mnuJjData", "mnuGzData"} << QStringList()
            << QStringList{"mnuNextMonth"} << QStringList{"m1", "mnuJjData"};
        QTest::newRow("1001 switched off hides menu item and button")
            << "admin" << QList<int>() << QList<int>{1001} << QStringList() << QStringList()
            << QStringList{"mnuJjData", "mnuJjImport", "btnJjData"} << QStringList{"m1", "btnGzData"};
        QTest::newRow("1001 grants 计件数据导入 with 计件数据录入")
            << "张三" << QList<int>{1001} << QList<int>() << QStringList{"mnuJjData", "mnuJjImport", "btnJjData"}
            << QStringList{"mnuGzData", "btnGzData"} << QStringList() << QStringList{"m1", "mnuJjImport"};
        // Once all three items are switched off, menu m4 has no visible command and is hidden
        // itself.
        QTest::newRow("1701 1703 1705 switched off hide the menu")
            << "admin" << QList<int>() << QList<int>{1701, 1703, 1705} << QStringList() << QStringList()
            << QStringList{"N15", "N16", "N17", "m4"} << QStringList{"m1", "m2", "m3", "m5", "m6"};
        QTest::newRow("1509 1511 switched off keep both separators")
            << "admin" << QList<int>() << QList<int>{1509, 1511} << QStringList() << QStringList()
            << QStringList{"N1", "N5"} << QStringList{"m3", "N13", "N14", "N18"};
        QTest::newRow("1907 switched off leaves the separator last")
            << "admin" << QList<int>() << QList<int>{1907} << QStringList() << QStringList() << QStringList{"N7"}
            << QStringList{"m5", "N6", "N21"};
        // Every id granted to the operator is also switched off, so those items are hidden despite
        // the grants, and menu m2 disappears with them.
        QTest::newRow("whole menu switched off for a granted operator")
            << "张三" << QList<int>{1301, 1303, 1305, 1307, 1309, 1311, 1313, 1315, 1317, 1319}
            << QList<int>{1301, 1303, 1305, 1307, 1309, 1311, 1313, 1315, 1317, 1319} << QStringList()
            << QStringList{"mnuJjData"}
            << QStringList{"m2",      "N3",      "N4",       "mnuGzBar",       "mnuGzSum", "mnuYhdf", "mnuZdgz",
                           "mnuGssb", "mnuNdns", "mnuGzBarFormat", "mnuSckb", "btnGzBar", "btnGzRep", "btnGzSum"}
            << QStringList{"m1", "btnJjData"};
    }
    void mainWindow()
    {
        QFETCH(QString, operatorName);
        QFETCH(QList<int>, grants);
        QFETCH(QList<int>, switchedOff);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, visible);

        TestDb t;
        // Grants are stored under the same spelling of the name that is signed in.
        for (int id : grants)
            t.insert(QStringLiteral("rolelist"), {{"opername", operatorName}, {"roleid", id}});
        for (int id : switchedOff)
            t.exec(QStringLiteral("update roles set flag=1 where roleid=%1").arg(id));
        // The operator is signed in before TfrmMain is constructed and shown.
        t.session().signIn(operatorName, QDate(2015, 1, 3));
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();

        // The command's name is the failure message, so a failing row names the command that broke
        // it.
        for (const QString &name : enabled)
            QVERIFY2(commandState(main, name).enabled, qPrintable(name));
        for (const QString &name : disabled)
            QVERIFY2(!commandState(main, name).enabled, qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!commandState(main, name).visible, qPrintable(name));
        for (const QString &name : visible)
            QVERIFY2(commandState(main, name).visible, qPrintable(name));
    }
};

QTEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
