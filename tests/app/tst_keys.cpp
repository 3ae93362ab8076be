// A clerk's day without the mouse: the keys that every window shares, tried in the program's own
// main window with its own windows. Enter presses a focused button, Tab leaves a grid for the
// next control, Esc closes a child window that has nothing to cancel, Ctrl+F4 and Ctrl+W close
// the active one, and the main window's own commands have keys.

#include "app/Forms.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/MdiChild.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/DBFun.h"
#include "store/SystemParams.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

QString focusName()
{
    QWidget *w = focused();
    return w ? w->objectName() : QStringLiteral("(none)");
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *w = focused();
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key(key), modifiers);
}

void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "缝纫车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}});
    t.insert("jjgz", {{"gzcode", "01"}, {"gzname", "衬衫"}});
    t.insert("jjgx", {{"gzcode", "01"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"unit", "件"}, {"price", 1.5}});
    t.insert("jjdata", {{"pid", 1}, {"dt", QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"},
                        {"gzcode", "01"}, {"gxcode", "01"}, {"wkcode", "0001"}, {"price", 1.5}, {"sl", 2}, {"je", 3}});
    // A saved wage month, so that the month and bank file lists have rows to walk.
    WageItems::add(t.db(), WageItem{0, QString(), "实发工资", 0, "0"});
    WageSheet sheet(t.db());
    sheet.load({QDate::currentDate().year(), QDate::currentDate().month()});
    sheet.setValue(0, 0, 3);
    sheet.save();
}

// The program's main window with its own windows over a small database.
struct Program {
    TestDb t;
    TfrmMain main;
    Program() : main((seed(t), t.session()), AppForms(t.session())) { showActive(&main); }

    MdiChild *open(const QString &command)
    {
        child<QAction>(&main, command.toLatin1().constData())->trigger();
        QMdiSubWindow *frame = main.mdiArea()->activeSubWindow();
        return frame ? qobject_cast<MdiChild *>(frame->widget()) : nullptr;
    }
    int openCount() const { return int(main.mdiArea()->subWindowList().size()); }
};

// The grids of a window: ours and the plain tables.
QList<QTableView *> gridsOf(QWidget *window)
{
    QList<QTableView *> grids;
    for (QTableView *v : window->findChildren<QTableView *>())
        if (v->isVisible())
            grids << v;
    return grids;
}

bool inside(QWidget *w, QWidget *container)
{
    return w && (w == container || container->isAncestorOf(w));
}

// Another control of the window that Tab can reach.
bool hasOtherStop(QWidget *window, QWidget *grid)
{
    for (QWidget *w : window->findChildren<QWidget *>())
        if (!inside(w, grid) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            return true;
    return false;
}

// Tab from every grid of the window goes to another control of the same window, Shift+Tab from
// there comes back into the grid; Tab never walks from cell to cell (in a window whose only
// control is its grid it stays where it is).
void tabLeavesGrids(QWidget *window, const QString &where)
{
    const QList<QTableView *> grids = gridsOf(window);
    QVERIFY2(!grids.isEmpty(), qPrintable(where));
    for (QTableView *grid : grids) {
        grid->setFocus(Qt::OtherFocusReason);
        QVERIFY2(inside(focused(), grid), qPrintable(where));
        const QModelIndex before = grid->currentIndex();
        press(Qt::Key_Tab);
        if (!hasOtherStop(window, grid)) {
            QVERIFY2(inside(focused(), grid), qPrintable(where));
            QCOMPARE(grid->currentIndex(), before);
            continue;
        }
        QVERIFY2(!inside(focused(), grid), qPrintable(where + ": Tab stayed in " + grid->objectName()));
        QVERIFY2(inside(focused(), window), qPrintable(where + ": Tab left the window"));
        QCOMPARE(grid->currentIndex(), before);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(inside(focused(), grid), qPrintable(where + ": Shift+Tab did not come back: " + focusName()));
    }
}

// The window's commands: the buttons of its tool bar.
QList<QAction *> commandsOf(MdiChild *w)
{
    QList<QAction *> commands;
    for (QAction *a : w->toolBar()->actions())
        if (!a->isSeparator() && a->isVisible())
            commands << a;
    return commands;
}

// The texts of the context menu Shift+F10 opens on the focused control; the menu is closed
// again (a menu that waits for a choice is read while it waits).
QStringList contextMenuTexts()
{
    QStringList texts;
    bool read = false;
    const auto readMenu = [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || read)
            return;
        read = true;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        menu->close();
    };
    QTimer::singleShot(0, readMenu);
    press(Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    readMenu();
    return texts;
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TfrmMain::ReSignInPauseMs = 0; }
    void enterPressesFocusedButtons_data();
    void enterPressesFocusedButtons();
    void parametersByKeyboard();
    void tabLeavesEachGrid_data();
    void tabLeavesEachGrid();
    void tabLeavesGridsOfDialogs_data();
    void tabLeavesGridsOfDialogs();
    void ctrlTabSwitchesChildWindows();
    void escClosesChildWindows_data();
    void escClosesChildWindows();
    void escCancelsTypingFirst();
    void ctrlF4AndCtrlWClose();
    void mainWindowKeys();
    void everyCommandHasAKeyAndAMenu_data();
    void everyCommandHasAKeyAndAMenu();
    void exportFromTheFilterField();
    void escFromAddBackToTheRow();
};

void TestKeys::enterPressesFocusedButtons_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("结转下月 取消") << "mnuNextMonth" << "TfrmJzNext" << "btnCancel" << int(QDialog::Rejected);
    QTest::newRow("操作员管理 退出") << "N15" << "TfrmOperator" << "btnClose" << int(QDialog::Rejected);
    QTest::newRow("参数设置 退出") << "N7" << "TfrmParams" << "btnClose" << int(QDialog::Rejected);
    QTest::newRow("计件数据导入 关闭") << "mnuJjImport" << "TfrmJjImport" << "btnClose" << int(QDialog::Rejected);
}

void TestKeys::enterPressesFocusedButtons()
{
    QFETCH(QString, command);
    QFETCH(QString, dialog);
    QFETCH(QString, button);
    QFETCH(int, result);
    Program p;
    ModalScript m;
    bool closed = false;
    int got = -1;
    m.on(dialog, [&](QDialog *d) {
        showActive(d);
        d->findChild<QWidget *>(button)->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        closed = !d->isVisible();
        return got = d->result();
    });
    p.open(command);
    QCOMPARE(m.shown, QStringList{dialog});
    QVERIFY(closed);
    QCOMPARE(got, result);
}

// 参数设置: the name field has the focus, Enter goes on through the password rule to 保存 and
// presses it there, Ctrl+S saves from the field; the status bar shows the new name as soon as
// the dialog is closed.
void TestKeys::parametersByKeyboard()
{
    Program p;
    Msg::Script s;
    ModalScript m;
    m.on("TfrmParams", [&](QDialog *d) {
        showActive(d);
        [&] {
            QCOMPARE(focusName(), QString("edtDw"));
            typeText(focused(), "红星服装厂"); // over the selected old name
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QString("cboPaySlipPassword"));
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QString("btnSave"));
            press(Qt::Key_Return);
            QCOMPARE(s.texts(), QStringList{"保存成功"});
            QCOMPARE(SystemParams::companyName(p.t.db()), QString("红星服装厂"));
            child<QLineEdit>(d, "edtDw")->setFocus();
            typeText(focused(), "一厂");
            press(Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(s.texts(), (QStringList{"保存成功", "保存成功"}));
            QCOMPARE(SystemParams::companyName(p.t.db()), QString("红星服装厂一厂"));
        }();
        press(Qt::Key_Escape);
        return d->result();
    });
    p.open("N7");
    QCOMPARE(p.main.statusText(2), QString("使用单位：红星服装厂一厂"));
}

void TestKeys::tabLeavesEachGrid_data()
{
    QTest::addColumn<QString>("command");
    for (const char *c :
         {"mnuJjData", "N3", "N4", "mnuGzData", "mnuGzSum", "mnuZdgz", "mnuNdns", "mnuGz", "mnuGx", "N5", "N18", "mnuUser"})
        QTest::newRow(c) << c;
}

void TestKeys::tabLeavesEachGrid()
{
    QFETCH(QString, command);
    Program p;
    Msg::Script s;
    MdiChild *w = p.open(command);
    QVERIFY(w);
    tabLeavesGrids(w, command);
}

void TestKeys::tabLeavesGridsOfDialogs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("操作员管理") << "N15" << "TfrmOperator";
    QTest::newRow("计件数据导入") << "mnuJjImport" << "TfrmJjImport";
    QTest::newRow("工资月份结账") << "mnuGzyf" << "TfrmGzyf";
    QTest::newRow("银行代发文件") << "mnuYhdf" << "TfrmYhdf";
    QTest::newRow("工资参数") << "mnuGzcs" << "TfrmGzcs";
    QTest::newRow("个税申报文件") << "mnuGssb" << "TfrmGssb";
}

void TestKeys::tabLeavesGridsOfDialogs()
{
    QFETCH(QString, command);
    QFETCH(QString, dialog);
    Program p;
    ModalScript m;
    m.on(dialog, [&](QDialog *d) {
        showActive(d);
        tabLeavesGrids(d, dialog);
        return int(QDialog::Rejected);
    });
    p.open(command);
    QCOMPARE(m.shown, QStringList{dialog});
}

// Ctrl+Tab keeps its meaning: from a grid it goes to the next child window.
void TestKeys::ctrlTabSwitchesChildWindows()
{
    Program p;
    MdiChild *first = p.open("N18");
    MdiChild *second = p.open("mnuJjData");
    QVERIFY(first && second && first != second);
    second->findChild<DataGrid *>("grid")->setFocus();
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(p.main.mdiArea()->activeSubWindow(), first->subWindow());
}

void TestKeys::escClosesChildWindows_data()
{
    tabLeavesEachGrid_data();
}

// Esc from the window's first control and from its grid.
void TestKeys::escClosesChildWindows()
{
    QFETCH(QString, command);
    Program p;
    Msg::Script s;
    for (bool fromGrid : {false, true}) {
        MdiChild *w = p.open(command);
        QVERIFY(w);
        if (fromGrid)
            gridsOf(w).first()->setFocus();
        else
            w->setFocus(Qt::TabFocusReason);
        QVERIFY(inside(focused(), w));
        QPointer<MdiChild> guard = w;
        press(Qt::Key_Escape);
        QTRY_VERIFY2(!guard, qPrintable(command + (fromGrid ? " (grid)" : " (first control)")));
        QCOMPARE(p.openCount(), 0);
    }
    QVERIFY(s.messages.isEmpty());
}

// In the department editor Esc first drops what is being typed (the row's edit), then closes.
void TestKeys::escCancelsTypingFirst()
{
    Program p;
    MdiChild *w = p.open("N18");
    auto *grid = child<DataGrid>(w, "grid");
    QLineEdit *e = typeInCell(grid, 0, "bmname", "新车间");
    QVERIFY(e);
    press(Qt::Key_Escape);
    QCOMPARE(p.openCount(), 1);
    QCOMPARE(grid->cellText(0, grid->columnIndex("bmname")), QString("裁剪车间"));
    QPointer<MdiChild> guard = w;
    press(Qt::Key_Escape);
    QTRY_VERIFY(!guard);
    QCOMPARE(p.t.scalar("select bmname from depart where bmcode='01'").toString(), QString("裁剪车间"));
}

void TestKeys::ctrlF4AndCtrlWClose()
{
    // Whatever the desktop's key scheme gives a frame's 关闭 (GNOME: Ctrl+W alone), the frame
    // gives it up: the key is the main window's only.
    for (const QList<QKeySequence> &scheme : {QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_W)},
                                              QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F4),
                                                                  QKeySequence(Qt::CTRL | Qt::Key_W)}}) {
        QMdiSubWindow frame;
        QAction *close = nullptr;
        for (QAction *a : frame.systemMenu()->actions())
            if (!a->shortcuts().isEmpty() && a->shortcut() == QKeySequence(QKeySequence::Close))
                close = a;
        if (!close)
            close = frame.systemMenu()->actions().last();
        close->setShortcuts(scheme);
        TfrmMain::releaseCloseKeys(&frame);
        QVERIFY(close->shortcuts().isEmpty());
        QVERIFY(close->text().endsWith("\tCtrl+F4"));
    }

    QTest::failOnWarning(QRegularExpression("Ambiguous shortcut"));
    Program p;
    Msg::Script s;
    p.open("N18");
    MdiChild *reg = p.open("mnuJjData");
    child<DataGrid>(reg, "grid")->setFocus();
    press(Qt::Key_F4, Qt::ControlModifier);
    QTRY_COMPARE(p.openCount(), 1);
    QCOMPARE(qobject_cast<MdiChild *>(p.main.mdiArea()->activeSubWindow()->widget())->formClassName(),
             QString("TfrmDepart"));
    press(Qt::Key_W, Qt::ControlModifier);
    QTRY_COMPARE(p.openCount(), 0);
    QVERIFY(s.messages.isEmpty());
}

// 重新登陆 Ctrl+L and 退出系统 Ctrl+Q, shown in the buttons' tips.
void TestKeys::mainWindowKeys()
{
    Program p;
    QVERIFY(child<QToolButton>(&p.main, "btnLogin")->toolTip().contains("Ctrl+L"));
    QVERIFY(child<QToolButton>(&p.main, "btnClose")->toolTip().contains("Ctrl+Q"));
    ModalScript m;
    m.on("TfrmLogin", [](QDialog *) { return int(QDialog::Rejected); });
    Msg::Script s; // No to the exit question
    QTest::keyClick(&p.main, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(m.shown, QStringList{"TfrmLogin"});
    QTest::keyClick(&p.main, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(s.texts(), QStringList{"确认要退出吗？"});
    QVERIFY(p.main.isVisible());
}

void TestKeys::everyCommandHasAKeyAndAMenu_data()
{
    // The windows with tool bars (the code table editors have none: their grid is all).
    QTest::addColumn<QString>("command");
    for (const char *c :
         {"mnuJjData", "N3", "N4", "mnuGzData", "mnuGzBar", "mnuGzSum", "mnuZdgz", "mnuNdns", "mnuGx", "N5", "mnuUser", "mnuOpLog", "mnuScd"})
        QTest::newRow(c) << c;
}

// Every command of the window has a key, said in its tip, and is in the context menu that
// Shift+F10 opens on the window's list (the tool bar is never reached with Tab).
void TestKeys::everyCommandHasAKeyAndAMenu()
{
    QFETCH(QString, command);
    Program p;
    Msg::Script s;
    MdiChild *w = p.open(command);
    QVERIFY(w);
    const QList<QAction *> commands = commandsOf(w);
    QVERIFY(!commands.isEmpty());
    static const QRegularExpression keyInTip(QStringLiteral("（[^）]+）$"));
    for (QAction *a : commands) {
        QVERIFY2(keyInTip.match(a->toolTip()).hasMatch(), qPrintable(command + ": " + a->toolTip()));
        if (a->text() != "退出")
            QVERIFY2(!a->shortcut().isEmpty(), qPrintable(command + ": " + a->text()));
    }
    gridsOf(w).last()->setFocus();
    const QStringList menu = contextMenuTexts();
    for (QAction *a : commands) {
        if (a->text() == "退出")
            continue; // Esc
        // The list's own menu may name the command more fully (增加公式).
        const bool listed = std::any_of(menu.begin(), menu.end(), [&](const QString &t) { return t.startsWith(a->text()); });
        QVERIFY2(listed, qPrintable(command + ": " + a->text() + " not in " + menu.join(",")));
    }
}

// The register opens in its filter field; Ctrl+E exports from there, not the field's "end of line".
void TestKeys::exportFromTheFilterField()
{
    Program p;
    Msg::Script s;
    MdiChild *w = p.open("N3");
    QVERIFY(w);
    QWidget *field = focused();
    QVERIFY2(inside(field, w) && !qobject_cast<QTableView *>(field), qPrintable(focusName()));
    press(Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(s.fileRequests, 1); // the export asked where to save
}

// 增加 from a row of the register, cancelled with Esc: back on that row, in the list.
void TestKeys::escFromAddBackToTheRow()
{
    Program p;
    p.t.insert("jjdata", {{"pid", 2}, {"dt", QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"},
                          {"gzcode", "01"}, {"gxcode", "01"}, {"wkcode", "0001"}, {"price", 1.5}, {"sl", 4}, {"je", 6}});
    Msg::Script s;
    MdiChild *w = p.open("mnuJjData");
    auto *grid = child<DataGrid>(w, "grid");

    QCOMPARE(grid->model()->rowCount(), 2);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    ModalScript m;
    m.on("TfrmJjDataMdy", [](QDialog *d) {
        d->show();
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        return d->result();
    });
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m.shown, QStringList{"TfrmJjDataMdy"});
    QCOMPARE(focused(), static_cast<QWidget *>(grid));
    QCOMPARE(grid->currentIndex().row(), 0);
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
