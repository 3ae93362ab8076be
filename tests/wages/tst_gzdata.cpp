// The wage sheet window, driven through its tool bar, month picker and grid.

#include "wages/GzData.h"
#include "app/Forms.h"
#include "piecework/JjData.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/MyFun.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageSheet.h"

#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QHeaderView>
#include <QtTest>

namespace {

bool toolShown(MdiChild &w, const char *button)
{
    return child<QAction>(w.toolBar(), (QByteArray("act") + button).constData())->isVisible();
}

// Items 基本工资 (typed), 计件工资 = JJe, 奖金 = JJe*0.1 when JSl>=100, 备注 (text, 6 wide,
// typed); workers 0002 and 0003 in 一车间, 0001 in 二车间, 0004 has left. Piece-work in
// January: 0002 150 pieces for 2000, 0003 80 pieces for 900.
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    const struct {
        const char *code, *name, *dept;
        int state;
    } workers[] = {{"0001", "张三", "02", 0}, {"0002", "李四", "01", 0}, {"0003", "王五", "01", 0}, {"0004", "赵六", "01", 1}};
    for (const auto &w : workers)
        t.insert("worker", {{"wkcode", w.code}, {"wkname", QString::fromUtf8(w.name)}, {"bmcode", w.dept},
                            {"sex", "女"}, {"state", w.state}});
    addItems(t, {"基本工资", "计件工资", "奖金"});
    addTextItem(t, "备注", 6);
    addFormula(t, "f2", "JJe");
    addFormula(t, "f3", "JJe*0.1", "JSl>=100");
    t.insert("jjdata", {{"pid", 1}, {"dt", "2015-01-05 00:00:00"}, {"wkcode", "0002"}, {"sl", 100}, {"je", 1500}});
    t.insert("jjdata", {{"pid", 2}, {"dt", "2015-01-20 00:00:00"}, {"wkcode", "0002"}, {"sl", 50}, {"je", 500}});
    t.insert("jjdata", {{"pid", 3}, {"dt", "2015-01-21 00:00:00"}, {"wkcode", "0003"}, {"sl", 80}, {"je", 900}});
    t.insert("jjdata", {{"pid", 4}, {"dt", "2015-02-02 00:00:00"}, {"wkcode", "0003"}, {"sl", 99}, {"je", 99}});
}

QString cell(DataGrid *grid, int row, const char *field)
{
    return grid->cellText(row, grid->columnIndex(field));
}

struct Window {
    explicit Window(TestDb &t) : w(t.session())
    {
        showActive(&w);
        grid = child<DataGrid>(&w, "grid");
        picker = child<QDateEdit>(&w, "edtDt");
    }
    TfrmGzData w;
    DataGrid *grid;
    QDateEdit *picker;
};

} // namespace

class GzDataTest : public QObject {
    Q_OBJECT

private slots:
    void loadShowsTheMonth();
    void typedValuesAreCalculatedAndSavedForTheLoadedMonth();
    void declinedQuestionsChangeNothing();
    void calculationNamesMonthsYtdCannotSee();
    void typedValuesAreCheckedWhereTyped_data();
    void typedValuesAreCheckedWhereTyped();
    void failedSaveKeepsTheMonth();
    void typedValuesAreNotDroppedWithoutAQuestion();
    void printingAsksToCalculateFirst();
    void totalsRowAndFind();
    void sortedSheetTypesIntoTheRightWorker();
    void queryModeOnlyShows();
    void entryCommandsAskTheGrantsWhenGiven();
    void refusedLoadKeepsTheSheet();
    void windowAndCommandLineAgree();
    void keysGiveTheActiveWindowsCommands();
    void keyInAReadOnlyCellSaysWhy();
    void typingReplacesTheCellRightAfterLoad();
    void escNeverThrowsTypedValuesAway();
    void outOfDateMonthIsSaidAndAskedAbout();
    void leaverWithPieceworkIsOnTheSheet();
    void screenshot();
};

void GzDataTest::loadShowsTheMonth()
{
    TestDb t;
    seed(t);
    WriteConfig("GzData0", "col6", "0"); // 计件工资 hidden by the user
    WriteConfig("GzData0", "col0", "1"); // the department code is the window's to hide
    Window f(t);
    Msg::Script s;
    QLabel *title = child<QLabel>(&f.w, "lblTitle");
    QCOMPARE(title->text(), QString("工资数据"));
    QCOMPARE(f.picker->text(), QString("2015年01月"));
    QCOMPARE(f.w.loadedMonth(), (WageMonth{0, 0}));
    tool(f.w, "btnCalc"); // nothing loaded: nothing asked
    QVERIFY(s.messages.isEmpty());

    // A month without data is made only when the clerk says so.
    tool(f.w, "btnLoad"); // No
    QCOMPARE(s.texts(), QStringList({"2015-01月份还没有工资数据，要新建吗？"}));
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(f.w.loadedMonth(), (WageMonth{0, 0}));
    QCOMPARE(t.count("gzxm_m") + t.count("gzdata"), 0);
    s.answer(true);
    tool(f.w, "btnLoad");
    QCOMPARE(s.messages.size(), 2);
    QCOMPARE(f.w.loadedMonth(), (WageMonth{2015, 1}));
    // A month just made is not calculated yet: the title says so until "计算".
    QCOMPARE(title->text(), QString("工资数据（2015年1月）【需重新计算】"));
    QCOMPARE(visibleColumnTitles(f.grid),
             QStringList({"部门名称", "员工代码", "员工姓名", "性别", "基本工资", "奖金", "备注"}));
    QCOMPARE(f.grid->columnTag(0), 1);
    QCOMPARE(f.grid->model()->rowCount(), 3);
    QCOMPARE(cell(f.grid, 0, "wkname") + cell(f.grid, 1, "wkname") + cell(f.grid, 2, "wkname"),
             QString("李四王五张三"));
    QCOMPARE(cell(f.grid, 2, "bmname"), QString("二车间"));
    QCOMPARE(cell(f.grid, 0, "f1") + "|" + cell(f.grid, 0, "f4"), QString("0.00|"));

    // Items with a formula and the worker's columns are coloured and not typed into.
    const QAbstractItemModel *m = f.grid->model();
    for (const char *field : {"wkname", "f2", "f3"}) {
        const QModelIndex i = m->index(0, f.grid->columnIndex(field));
        QVERIFY2(i.data(Qt::BackgroundRole).value<QColor>() == QColor(0xFF, 0xFF, 0xE1), field);
        QVERIFY2(!(i.flags() & Qt::ItemIsEditable), field);
    }
    for (const char *field : {"f1", "f4"}) {
        const QModelIndex i = m->index(0, f.grid->columnIndex(field));
        QVERIFY2(!i.data(Qt::BackgroundRole).isValid(), field);
        QVERIFY2(i.flags() & Qt::ItemIsEditable, field);
    }

    // The title follows the loaded month, not the picker.
    QTest::keyClick(f.picker, Qt::Key_Up);
    QCOMPARE(title->text(), QString("工资数据（2015年1月）【需重新计算】"));
}

void GzDataTest::typedValuesAreCalculatedAndSavedForTheLoadedMonth()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    // Ready for typing in the first item without a formula.
    QCOMPARE(f.grid->currentIndex().column(), f.grid->columnIndex("f1"));
    QCOMPARE(editorText(f.grid), QString("0"));

    // Enter moves on to the next cell that takes typing: past the formulas to 备注, and from
    // the end of the row to the first typed item of the next row.
    QLineEdit *e = typeInCell(f.grid, 0, "f1", "1000");
    QVERIFY(e);
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(f.grid->currentIndex(), f.grid->model()->index(0, f.grid->columnIndex("f4")));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Return);
    QCOMPARE(f.grid->currentIndex(), f.grid->model()->index(1, f.grid->columnIndex("f1")));
    QCOMPARE(QApplication::focusWidget(), cellEditor(f.grid));
    QVERIFY(typeInCell(f.grid, 1, "f4", "12.5"));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Tab); // leaves the grid, with the value
    // Still being typed when "计算" is pressed: it counts too.
    QVERIFY(typeInCell(f.grid, 2, "f1", "2000"));

    // The picker moves on; "计算" works on the month that is loaded.
    QTest::keyClick(f.picker, Qt::Key_Up);
    QCOMPARE(f.picker->text(), QString("2015年02月"));
    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(s.texts(), QStringList({"确认要计算2015-01月份工资并保存吗？", "计算完毕"}));
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(s.messages[1].caption, QString("提示"));
    QCOMPARE(s.messages[1].icon, Msg::Icon::Information);
    QCOMPARE(monthRecords(t.db(), {2015, 1}), QString("0001 2000.0 0.0 0.0 NULL\n"
                                                      "0002 1000.0 2000.0 200.0 NULL\n"
                                                      "0003 0.0 900.0 0.0 '12.5'"));
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=2").toInt(), 0);
    QCOMPARE(cell(f.grid, 0, "f3"), QString("200.00"));
    QCOMPARE(cell(f.grid, 1, "f2"), QString("900.00"));
}

// The year-to-date sums read saved months only: the box of "计算" says which it could not see.
void GzDataTest::calculationNamesMonthsYtdCannotSee()
{
    TestDb t;
    seed(t);
    addItems(t, {"本年计件工资"});
    addFormula(t, "f5", "YTD(f2)+f2");
    Window f(t);
    QTest::keyClick(f.picker, Qt::Key_Up);
    QTest::keyClick(f.picker, Qt::Key_Up);
    QCOMPARE(f.picker->text(), QString("2015年03月"));
    Msg::Script s;
    s.answer(true).answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    tool(f.w, "btnCalc");
    QCOMPARE(s.texts(), QStringList({"确认要计算2015-03月份工资并保存吗？",
                                     "计算完毕\n\n注意：\n2015年1月、2月没有工资数据，YTD和YTDN只累计已保存的月份，"
                                     "不含这些月份"}));
    QCOMPARE(s.messages[1].icon, Msg::Icon::Information);
}

void GzDataTest::declinedQuestionsChangeNothing()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    QVERIFY(typeInCell(f.grid, 0, "f1", "1000"));
    tool(f.w, "btnCalc"); // No
    QCOMPARE(s.last(), QString("确认要计算2015-01月份工资并保存吗？"));
    QCOMPARE(monthRecords(t.db(), {2015, 1}),
             QString("0001 0.0 0.0 0.0 NULL\n0002 0.0 0.0 0.0 NULL\n0003 0.0 0.0 0.0 NULL"));

    // Regenerating another month would drop what is typed here: asked first, No keeps both.
    QTest::keyClick(f.picker, Qt::Key_Up);
    tool(f.w, "btnRegenerate"); // No
    QCOMPARE(s.last(), QString("2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？"));
    QCOMPARE(f.w.loadedMonth(), (WageMonth{2015, 1}));
    QCOMPARE(t.scalar("select count(*) from gzxm_m where xmonth=2").toInt(), 0);
    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(s.texts().mid(2), QStringList({"确认要计算2015-01月份工资并保存吗？", "计算完毕"}));
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode='0002' and xmonth=1").toDouble(), 1000.0);

    // The regenerate question says what goes; No leaves the month.
    QTest::keyClick(f.picker, Qt::Key_Down);
    tool(f.w, "btnRegenerate"); // No
    QCOMPARE(s.last(), QString("要重新生成2015-01月份工资数据吗？该月已输入和计算的工资数据都将清除。"));
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode='0002' and xmonth=1").toDouble(), 1000.0);

    // Yes: the picker's month is made anew from the roster and the items as they are now.
    t.insert("worker", {{"wkcode", "0009"}, {"wkname", "新人"}, {"bmcode", "01"}, {"state", 0}});
    s.answer(true);
    tool(f.w, "btnRegenerate");
    QCOMPARE(s.last(), QString("要重新生成2015-01月份工资数据吗？该月已输入和计算的工资数据都将清除。"));
    QCOMPARE(f.grid->model()->rowCount(), 4);
    QCOMPARE(cell(f.grid, 0, "f1"), QString("0.00"));
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=1 and f1<>0").toInt(), 0);
}

void GzDataTest::typedValuesAreCheckedWhereTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("stored"); // the month's records of 0002 (row 0) after 计算
    QTest::newRow("rounded as money") << "f1" << "1.005" << "" << "0002 1.01 2000.0 200.0 NULL";
    QTest::newRow("text too wide") << "f4" << "1234567" << "备注最多6个字符" << "";
    QTest::newRow("digits a number cannot hold") << "f4" << "6222020200112233445" << "备注最多15位有效数字" << "";
    QTest::newRow("beyond the largest amount") << "f1" << "1000000000000.5" << "基本工资超出范围" << "";
}

// A refused value is named where it is typed; the cell keeps the text for correcting, the
// row does not move, and "计算" refuses it again rather than save it.
void GzDataTest::typedValuesAreCheckedWhereTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, stored);
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    QVERIFY(typeInCell(f.grid, 0, field, typed));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Down);
    if (refusal.isEmpty()) {
        QVERIFY(s.messages.isEmpty());
        QCOMPARE(f.grid->currentIndex().row(), 1);
        s.answer(true);
        tool(f.w, "btnCalc");
        QCOMPARE(s.last(), QString("计算完毕"));
        QCOMPARE(monthRecords(t.db(), {2015, 1}).split('\n').value(1), stored);
        return;
    }
    QCOMPARE(s.texts(), QStringList({refusal}));
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QCOMPARE(f.grid->currentIndex().row(), 0);
    QCOMPARE(editorText(f.grid), typed);
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Return); // Enter does not leave it either
    QCOMPARE(f.grid->currentIndex().column(), f.grid->columnIndex(field));
    s.answer(true);
    tool(f.w, "btnCalc"); // the cell still holds the refused value: nothing is asked
    QCOMPARE(s.texts(), QStringList({refusal, refusal, refusal}));
    QCOMPARE(t.scalar("select count(*) from gzdata where f4 is not NULL or f1<>0").toInt(), 0);
}

void GzDataTest::failedSaveKeepsTheMonth()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    QVERIFY(typeInCell(f.grid, 2, "f1", "3000"));
    s.answer(true);
    tool(f.w, "btnCalc");
    const QString before = monthRecords(t.db(), {2015, 1});
    QVERIFY(before.startsWith("0001 3000.0"));

    // The save updates stored rows on SQLite and writes them anew on a server: either write fails.
    t.exec("create trigger half_way before update on gzdata when new.wkcode='0003'"
           " begin select raise(abort, '磁盘已满'); end");
    t.exec("create trigger half_way_new before insert on gzdata when new.wkcode='0003'"
           " begin select raise(abort, '磁盘已满'); end");
    QVERIFY(typeInCell(f.grid, 2, "f1", "1"));
    s.clear();
    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(s.texts(), QStringList({"确认要计算2015-01月份工资并保存吗？", "保存失败(磁盘已满)"}));
    QCOMPARE(s.messages[1].caption, QString("错误"));
    QCOMPARE(monthRecords(t.db(), {2015, 1}), before);
    QCOMPARE(cell(f.grid, 2, "f1"), QString("1.00")); // still on the sheet, to save again
    QVERIFY(f.w.hasUnsavedValues());
    t.exec("drop trigger half_way");
    t.exec("drop trigger half_way_new");
    s.answer(true);
    tool(f.w, "btnCalc");
    QVERIFY(monthRecords(t.db(), {2015, 1}).startsWith("0001 1.0"));
    QVERIFY(!f.w.hasUnsavedValues());
}

// Values typed and not yet calculated and saved are lost only after a question: on 退出, on
// 调出 (of any month), and when the main window asks the window whether it may close.
void GzDataTest::typedValuesAreNotDroppedWithoutAQuestion()
{
    TestDb t;
    seed(t);
    auto *w = new TfrmGzData(t.session());
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfrmGzData> alive(w);
    showActive(w);
    Msg::Script s;
    s.answer(true);
    tool(*w, "btnLoad");
    s.clear();
    const QString question("2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？");

    // Still in the cell editor: it counts as typed.
    QVERIFY(typeInCell(w->sheetGrid(), 0, "f1", "1000"));
    tool(*w, "btnExit"); // No
    QCOMPARE(s.texts(), QStringList({question}));
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QTest::qWait(0);
    QVERIFY(alive);
    QCOMPARE(editorText(w->sheetGrid()), QString("1000"));

    QTest::keyClick(cellEditor(w->sheetGrid()), Qt::Key_Down);
    QTest::keyClick(w->monthPicker(), Qt::Key_Up);
    tool(*w, "btnLoad"); // No
    QCOMPARE(s.texts(), QStringList({question, question}));
    QCOMPARE(w->loadedMonth(), (WageMonth{2015, 1}));
    QCOMPARE(cell(w->sheetGrid(), 0, "f1"), QString("1000.00"));
    QVERIFY(!w->mayClose()); // No
    QCOMPARE(s.messages.size(), 3);

    // Yes lets them go: the other month is loaded (after its own question).
    s.answer(true).answer(true);
    tool(*w, "btnLoad");
    QCOMPARE(s.texts().mid(3), QStringList({question, "2015-02月份还没有工资数据，要新建吗？"}));
    QCOMPARE(w->loadedMonth(), (WageMonth{2015, 2}));

    // Asked once: the main window's question and the close that follows it.
    QVERIFY(typeInCell(w->sheetGrid(), 1, "f1", "500"));
    QTest::keyClick(cellEditor(w->sheetGrid()), Qt::Key_Down);
    s.clear();
    s.answer(true);
    QVERIFY(w->mayClose());
    tool(*w, "btnExit");
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(s.texts(), QStringList({"2015-02月份输入的数据还没有计算保存，要放弃这些数据吗？"}));
    QCOMPARE(t.scalar("select count(*) from gzdata where f1<>0").toInt(), 0);
}

// "工资条" and "工资表" print what was calculated and saved: typed values are calculated and
// saved first, or nothing is printed.
void GzDataTest::printingAsksToCalculateFirst()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    ModalScript previews;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    QVERIFY(typeInCell(f.grid, 0, "f1", "1800"));
    const QString question("2015-01月份输入的数据还没有计算保存，要先计算并保存吗？");
    tool(f.w, "btnPaySheet"); // No
    tool(f.w, "btnPaySlip"); // No
    QCOMPARE(s.texts(), QStringList({question, question}));
    QVERIFY(previews.shown.isEmpty());
    QCOMPARE(t.scalar("select count(*) from gzdata where f1<>0").toInt(), 0);

    s.clear();
    s.answer(true);
    tool(f.w, "btnPaySheet");
    QCOMPARE(s.texts(), QStringList({question, "计算完毕"}));
    QCOMPARE(previews.shown, QStringList({"QPrintPreviewDialog"}));
    QCOMPARE(monthRecords(t.db(), {2015, 1}).split('\n').value(1), QString("0002 1800.0 2000.0 200.0 NULL"));
    tool(f.w, "btnPaySheet"); // saved: printed at once
    QCOMPARE(s.messages.size(), 2);
    QCOMPARE(previews.shown.size(), 2);
}

// The 合计 row sums the numeric items as typed and calculated; find moves to the worker.
void GzDataTest::totalsRowAndFind()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    const int f1 = f.grid->columnIndex("f1");
    QVERIFY(f.grid->hasFooter());
    QCOMPARE(f.grid->footerText(1), QString("合计"));
    QCOMPARE(f.grid->footerText(f1), QString("0.00"));
    QCOMPARE(f.grid->footerText(f.grid->columnIndex("f4")), QString()); // a text item
    QVERIFY(typeInCell(f.grid, 0, "f1", "1000.25"));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Down);
    QVERIFY(typeInCell(f.grid, 1, "f1", "0.1"));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Down);
    QCOMPARE(f.grid->footerText(f1), QString("1000.35"));
    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(f.grid->footerText(f.grid->columnIndex("f2")), QString("2900.00"));

    // Amounts and totals show whole: the 60-pixel item columns widen when the sheet is loaded
    // and after a calculation.
    t.exec("update gzdata set f1=16180339.87 where wkcode='0001'");
    t.exec("update gzxm_m set xmname='专项附加扣除累计' where fname='f2'");
    s.answer(true);
    tool(f.w, "btnLoad");
    // Titles wider than their column wrap in a header grown to hold them, never cut.
    QHeaderView *header = f.grid->horizontalHeader();
    QCOMPARE(header->textElideMode(), Qt::ElideNone);
    for (int c = 0; c < f.grid->gridColumnCount(); ++c) {
        if (f.grid->isColumnHidden(c))
            continue;
        const QString title = f.grid->column(c).title;
        const QRect need = QFontMetrics(header->font())
                               .boundingRect(QRect(0, 0, f.grid->columnWidth(c) - 8, 100000),
                                             Qt::AlignCenter | Qt::TextWordWrap, title);
        QVERIFY2(need.height() <= header->height() && need.width() <= f.grid->columnWidth(c), qPrintable(title));
    }
    QVERIFY(f.grid->titleLines(f.grid->columnIndex("f2"), f.grid->columnWidth(f.grid->columnIndex("f2"))) > 1);
    QFont bold = f.grid->font();
    bold.setBold(true);
    for (const char *field : {"f1", "f2"}) {
        const int c = f.grid->columnIndex(field);
        for (int r = 0; r < f.grid->model()->rowCount(); ++r)
            QVERIFY(f.grid->sizeHintForIndex(f.grid->model()->index(r, c)).width() <= f.grid->columnWidth(c));
        QVERIFY(QFontMetrics(bold).horizontalAdvance(f.grid->footerText(c)) + 8 <= f.grid->columnWidth(c));
    }

    ModalScript m;
    m.on("TfrmInput", [](QDialog *d) {
        child<QLineEdit>(d, "Edit1")->setText("张三");
        return int(QDialog::Accepted);
    });
    QTest::keyClick(f.grid, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m.shown, QStringList({"TfrmInput"}));
    QCOMPARE(cell(f.grid, f.grid->currentIndex().row(), "wkname"), QString("张三"));
}

// The commands that write wages ask the grants of whoever is signed in when they are given:
// an entry window left open while an operator without 工资数据录入 (1003) works on writes
// nothing, whatever it shows; loading a month that exists only reads.
// A click on a title and Ctrl+Shift+S sort the sheet (again: the other way); the totals stay,
// and a value typed into a sorted row is that row's worker's when the month is calculated.
void GzDataTest::sortedSheetTypesIntoTheRightWorker()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    auto names = [&] {
        QStringList v;
        for (int r = 0; r < f.grid->model()->rowCount(); ++r)
            v << cell(f.grid, r, "wkcode") + cell(f.grid, r, "wkname");
        return v;
    };
    QCOMPARE(names(), (QStringList{"0002李四", "0003王五", "0001张三"})); // by department
    QVERIFY(typeInCell(f.grid, 0, "f1", "1000")); // 李四
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Return);
    const int f1 = f.grid->columnIndex("f1");
    QCOMPARE(f.grid->footerText(f1), QString("1000.00"));

    QHeaderView *header = f.grid->horizontalHeader();
    const int code = f.grid->columnIndex("wkcode");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(code) + header->sectionSize(code) / 2, header->height() / 2));
    QCOMPARE(names(), (QStringList{"0001张三", "0002李四", "0003王五"}));
    QCOMPARE(cell(f.grid, 1, "f1"), QString("1000.00")); // the value went with 李四
    QCOMPARE(f.grid->footerText(f1), QString("1000.00"));

    // The key on the current column: the other way.
    clickCell(f.grid, 0, code);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(names(), (QStringList{"0003王五", "0002李四", "0001张三"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Typed into the sorted rows: the first is 王五's, the last 张三's.
    QVERIFY(typeInCell(f.grid, 0, "f1", "800"));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Return);
    QVERIFY(typeInCell(f.grid, 2, "f4", "12.5"));
    QTest::keyClick(cellEditor(f.grid), Qt::Key_Return);
    QCOMPARE(f.grid->footerText(f1), QString("1800.00"));

    // Sorted by an amount; the current cell stays on its worker.
    QCOMPARE(cell(f.grid, f.grid->currentIndex().row(), "wkcode"), QString("0001"));
    f.grid->sortByColumn(f1);
    QCOMPARE(names(), (QStringList{"0001张三", "0003王五", "0002李四"}));
    QCOMPARE(f.grid->currentIndex().row(), 0);

    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(s.texts(), QStringList({"确认要计算2015-01月份工资并保存吗？", "计算完毕"}));
    QCOMPARE(monthRecords(t.db(), {2015, 1}), QString("0001 0.0 0.0 0.0 '12.5'\n"
                                                      "0002 1000.0 2000.0 200.0 NULL\n"
                                                      "0003 800.0 900.0 0.0 NULL"));
    // Calculated in place: the rows stay where they were, the totals are the month's.
    QCOMPARE(names(), (QStringList{"0001张三", "0003王五", "0002李四"}));
    QCOMPARE(cell(f.grid, 2, "f3"), QString("200.00"));
    QCOMPARE(f.grid->footerText(f.grid->columnIndex("f2")), QString("2900.00"));
}

void GzDataTest::entryCommandsAskTheGrantsWhenGiven()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    t.insert("operator", {{"operno", "002"}, {"opername", "查询员"}, {"pwd", ""}});
    t.insert("rolelist", {{"opername", "查询员"}, {"roleid", 1305}});
    Window f(t);
    Msg::Script s;
    tool(f.w, "btnLoad");
    QVERIFY(typeInCell(f.grid, 0, "f1", "1000"));
    t.session().signIn("查询员", QDate(2015, 1, 3));
    const QString before = monthRecords(t.db(), {2015, 1});

    s.clear();
    tool(f.w, "btnCalc");
    QCOMPARE(s.texts(), QStringList{"本功能无操作权限"});
    s.clear();
    s.answer(true);
    tool(f.w, "btnRegenerate");
    QCOMPARE(s.texts(), QStringList{"本功能无操作权限"});
    QTest::keyClick(f.picker, Qt::Key_Up); // February has no data: loading it would make it
    s.clear();
    s.answer(true);
    tool(f.w, "btnLoad");
    QCOMPARE(s.texts(), (QStringList{"2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？", "本功能无操作权限"}));
    QCOMPARE(monthRecords(t.db(), {2015, 1}), before);
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=2").toInt(), 0);

    t.insert("rolelist", {{"opername", "查询员"}, {"roleid", 1003}});
    s.clear();
    s.answer(true);
    s.answer(true);
    tool(f.w, "btnLoad");
    QCOMPARE(s.texts(), (QStringList{"2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？",
                                     "2015-02月份还没有工资数据，要新建吗？"}));
    QCOMPARE(f.w.loadedMonth(), (WageMonth{2015, 2}));
}

void GzDataTest::queryModeOnlyShows()
{
    TestDb t;
    seed(t);
    {
        WageSheet sheet(t.db());
        sheet.load({2015, 1});
        sheet.setValue(0, 0, 800);
        sheet.calculate();
        sheet.save();
    }
    WriteConfig("GzData0", "col5", "0"); // entry mode's choice is not query mode's
    // Opened by the main window's "工资数据查询".
    TfrmMain main(t.session(), AppForms(t.session()));
    main.show();
    auto *w = openByCommand<TfrmGzData>(main, "mnuGzBar");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("工资数据查询"));
    QCOMPARE(w->queryMode(), 1);
    QVERIFY(!toolShown(*w, "btnCalc"));
    QVERIFY(!toolShown(*w, "btnRegenerate"));
    QVERIFY(toolShown(*w, "btnPaySlip") && toolShown(*w, "btnPaySheet") && toolShown(*w, "btnExport"));

    // A month without data is not made by looking at it.
    Msg::Script s;
    QTest::keyClick(w->monthPicker(), Qt::Key_Up);
    tool(*w, "btnLoad");
    QCOMPARE(s.texts(), QStringList({"2015-02月份没有工资数据"}));
    QCOMPARE(t.scalar("select count(*) from gzxm_m where xmonth=2").toInt(), 0);
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=2").toInt(), 0);
    QCOMPARE(w->loadedMonth(), (WageMonth{0, 0}));
    s.clear();

    QTest::keyClick(w->monthPicker(), Qt::Key_Down);
    tool(*w, "btnLoad");
    DataGrid *grid = w->sheetGrid();
    QVERIFY(grid->isColumnVisible(grid->columnIndex("f1")));
    clickCell(grid, 0, grid->columnIndex("f1"));
    QVERIFY(!cellEditor(grid));
    QTest::keyClicks(grid, "5");
    QCOMPARE(cell(grid, 0, "f1"), QString("800.00"));
    QVERIFY(s.messages.isEmpty());

    const QString file = QDir(t.dir()).filePath("工资.xls");
    s.file(file);
    tool(*w, "btnExport");
    QVERIFY(QFile::exists(file));
    // Both print commands work in query mode too.
    QDir(t.dir()).mkpath("rep");
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("rep/gzbar.frf"),
                        QDir(t.dir()).filePath("rep/gzbar.frf")));
    ModalScript previews;
    tool(*w, "btnPaySlip");
    tool(*w, "btnPaySheet");
    QCOMPARE(previews.shown, QStringList({"QPrintPreviewDialog", "QPrintPreviewDialog"}));
    QCOMPARE(s.texts(), QStringList());
}

void GzDataTest::refusedLoadKeepsTheSheet()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.clear();
    WageSheet::PrepareWageMonth(t.db(), {2015, 2});
    t.exec("update gzdata set f4='事假' where wkcode='0003' and xmonth=2");
    QTest::keyClick(f.picker, Qt::Key_Up);
    tool(f.w, "btnLoad");
    QCOMPARE(s.texts(), QStringList({"员工[0003]王五的“备注”存的是“事假”，不是数值。2015-02月份的工资数据不能调出，"
                                     "以免保存时把它清空，请先改正这项数据"}));
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(f.w.loadedMonth(), (WageMonth{2015, 1}));
    QCOMPARE(f.grid->model()->rowCount(), 3);
    QCOMPARE(t.scalar("select f4 from gzdata where wkcode='0003' and xmonth=2").toString(), QString("事假"));
}

// The same month calculated in the window and by "jjgz-cli calc" on a copy of the database,
// with a formula that fails for two workers: both save the month and both say so.
void GzDataTest::windowAndCommandLineAgree()
{
    TestDb t;
    seed(t);
    addFormula(t, "f4", "f1/f3"); // empty where f3 is 0
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    t.exec("update gzdata set f1=1234.567 where wkcode='0001'");
    t.exec("update gzdata set f1=99.994, f4='7' where wkcode='0002'");
    QTemporaryDir copy;
    QVERIFY(QDir(copy.path()).mkpath("data"));
    t.exec(QStringLiteral("vacuum into '%1'").arg(QDir(copy.path()).filePath("data/zt000.mdb")));

    QProcess cli;
    cli.start(qEnvironmentVariable("JJGZ_CLI"), {"calc", "2015-01", "--dir", copy.path()});
    QVERIFY(cli.waitForFinished(60000));
    const QString failed("备注 = f1/f3：除数为零（2名员工，该项已清空）");
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), "以下公式计算失败：\n" + failed + "\n");
    QCOMPARE(cli.exitCode(), 3);
    QVERIFY(QString::fromUtf8(cli.readAllStandardOutput()).startsWith("已计算并保存2015-01月份工资：3名员工，用时"));

    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    tool(f.w, "btnCalc");
    QCOMPARE(s.last(), "工资已计算并保存，但以下公式计算失败：\n" + failed);
    QCOMPARE(s.messages.last().caption, QString("错误"));
    QVERIFY(!s.texts().contains("计算完毕"));

    const QString window = monthRecords(t.db(), {2015, 1});
    QCOMPARE(window, QString("0001 1234.567 0.0 0.0 NULL\n"
                             "0002 99.994 2000.0 200.0 '0.5'\n"
                             "0003 0.0 900.0 0.0 NULL"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "copy");
        other.setDatabaseName(QDir(copy.path()).filePath("data/zt000.mdb"));
        QVERIFY(other.open());
        QCOMPARE(monthRecords(other, {2015, 1}), window);
        other.close();
    }
    QSqlDatabase::removeDatabase("copy");
}

// F5 loads and F9 calculates in the wage sheet; Ctrl+N adds only where the active window has
// 增加: a key goes to the window in front, never to one behind it.
void GzDataTest::keysGiveTheActiveWindowsCommands()
{
    TestDb t;
    seed(t);
    TfrmMain main(t.session(), AppForms(t.session()));
    showActive(&main);
    auto *w = openByCommand<TfrmGzData>(main, "mnuGzData");
    QVERIFY(w);
    QCOMPARE(child<QAction>(w->toolBar(), "actbtnCalc")->toolTip(), QString("计算（F9）"));
    Msg::Script s;
    ModalScript m;
    m.on("TfrmJjDataMdy", [](QDialog *) { return int(QDialog::Rejected); });

    s.answer(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(w->loadedMonth(), (WageMonth{2015, 1}));
    s.clear();
    QVERIFY(typeInCell(w->sheetGrid(), 0, "f1", "1800"));
    s.answer(true);
    QTest::keyClick(cellEditor(w->sheetGrid()), Qt::Key_F9);
    QCOMPARE(s.texts(), QStringList({"确认要计算2015-01月份工资并保存吗？", "计算完毕"}));
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode='0002' and xmonth=1").toDouble(), 1800.0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(m.shown.isEmpty());

    auto *r = openByCommand<TfrmJjData>(main, "mnuJjData");
    QVERIFY(r);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m.shown, QStringList{"TfrmJjDataMdy"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9); // the register has no 计算
    QCOMPARE(s.messages.size(), 2);
}

// A key typed where nothing can be typed is not dropped silently: the status line says why, and
// the value stays.
void GzDataTest::keyInAReadOnlyCellSaysWhy()
{
    TestDb t;
    seed(t);
    TfrmMain main(t.session(), AppForms(t.session()));
    showActive(&main);
    auto *w = openByCommand<TfrmGzData>(main, "mnuGzData");
    QVERIFY(w);
    Msg::Script s;
    s.answer(true);
    tool(*w, "btnLoad");
    DataGrid *grid = w->sheetGrid();
    const struct {
        const char *field, *why;
    } cells[] = {{"f2", "“计件工资”由计算公式得出，不能输入；按“计算”重新计算"},
                 {"bmname", "“部门名称”取自员工名册，在这里不能修改"}};
    for (const auto &c : cells) {
        clickCell(grid, 1, grid->columnIndex(c.field));
        QCOMPARE(grid->currentIndex().column(), grid->columnIndex(c.field));
        QCOMPARE(cellEditor(grid), nullptr);
        const QString before = cell(grid, 1, c.field);
        QTest::keyClicks(grid, "5");
        QCOMPARE(main.statusBar()->currentMessage(), QString::fromUtf8(c.why));
        QCOMPARE(cell(grid, 1, c.field), before);
    }
    QCOMPARE(s.messages.size(), 1); // the load's question only
}

// With JJGZ_SHOT_DIR set: the main window with a calculated sheet, saved as a picture.
// Right after 调出 (also of the month already shown) the keys go into the first typed item, and
// typing into any cell - clicked or reached with the keys - replaces its value. A character a
// number cannot take is refused with a message, never dropped.
void GzDataTest::typingReplacesTheCellRightAfterLoad()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    s.answer(true);
    QTest::keyClicks(QApplication::focusWidget(), "1447.46");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(cell(f.grid, 0, "f1"), QString("1447.46"));
    f.picker->setFocus();
    tool(f.w, "btnLoad"); // the typed value is given up
    QCOMPARE(s.texts().last(), QString("2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？"));
    QTest::keyClicks(QApplication::focusWidget(), "1447.46");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(cell(f.grid, 0, "f1"), QString("1447.46"));

    // A click puts the caret into the value; what is typed still replaces it.
    clickCell(f.grid, 0, f.grid->columnIndex("f1"));
    QTest::keyClicks(QApplication::focusWidget(), "500");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(cell(f.grid, 0, "f1"), QString("500.00"));

    s.clear();
    for (const char *typed : {"1,234.56", "1e3"}) {
        clickCell(f.grid, 1, f.grid->columnIndex("f1"));
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.last(), QString("“%1”不是有效的数值。").arg(typed));
        QCOMPARE(editorText(f.grid), QString(typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QCOMPARE(cell(f.grid, 1, "f1"), QString("0.00"));
}

// Esc never closes a sheet holding typed values (Esc, Esc, Enter used to answer the question
// with 是); 退出 asks, with 否 the answer Enter gives.
void GzDataTest::escNeverThrowsTypedValuesAway()
{
    TestDb t;
    seed(t);
    auto *w = new TfrmGzData(t.session());
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfrmGzData> alive(w);
    showActive(w);
    Msg::Script s;
    s.answer(true);
    tool(*w, "btnLoad");
    s.clear();
    QVERIFY(typeInCell(w->sheetGrid(), 0, "f1", "800"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    for (int key : {Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Escape})
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTest::qWait(0);
    QVERIFY(alive);
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(cell(w->sheetGrid(), 0, "f1"), QString("800.00"));
    tool(*w, "btnExit"); // No
    QCOMPARE(s.texts(), QStringList{"2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？"});
    QCOMPARE(s.messages[0].defaultButton, Msg::Default::No);
    QTest::qWait(0);
    QVERIFY(alive);

    // Saved, the window closes on Esc as every other does.
    s.answer(true);
    tool(*w, "btnCalc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(alive.isNull());
}

// Piece-work changed after 计算 (here by another program): the title and the status line say so,
// and 工资表 and 工资条 ask before printing, naming why; 计算 makes the month current again.
void GzDataTest::outOfDateMonthIsSaidAndAskedAbout()
{
    TestDb t;
    seed(t);
    Window f(t);
    Msg::Script s;
    ModalScript previews;
    s.answer(true);
    tool(f.w, "btnLoad");
    QLabel *title = child<QLabel>(&f.w, "lblTitle");
    QLabel *state = child<QLabel>(&f.w, "lblState");
    QCOMPARE(title->text(), QString("工资数据（2015年1月）【需重新计算】"));
    QCOMPARE(state->text(), QString("工资数据生成后还没有计算，请先计算"));
    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(title->text(), QString("工资数据（2015年1月）"));
    QVERIFY(state->isHidden());

    t.insert("jjdata", {{"pid", 9}, {"dt", "2015-01-31 00:00:00"}, {"wkcode", "0003"}, {"sl", 30}, {"je", 345}});
    f.w.activated();
    QCOMPARE(title->text(), QString("工资数据（2015年1月）【需重新计算】"));
    QCOMPARE(state->text(), QString("计件数据在计算后有变动，请重新计算"));
    QVERIFY(state->isVisible());
    QVERIFY2(f.w.windowTitle().endsWith("计件数据在计算后有变动，请重新计算"), qPrintable(f.w.windowTitle()));
    s.clear();
    tool(f.w, "btnPaySheet"); // No
    tool(f.w, "btnPaySlip");  // No
    const QString question("2015-01月份计件数据在计算后有变动，表中的工资不是按现在的计件数据算出的。仍要%1吗？");
    QCOMPARE(s.texts(), QStringList({question.arg("打印工资表"), question.arg("打印工资条")}));
    QCOMPARE(s.messages[0].defaultButton, Msg::Default::No);
    QVERIFY(previews.shown.isEmpty());

    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(cell(f.grid, 1, "f2"), QString("1245.00"));
    QCOMPARE(title->text(), QString("工资数据（2015年1月）"));
    QVERIFY(state->isHidden());
}

// 赵六 has left; piece-work entered for him after he left (the clerk said 是 to
// "该员工已离职，仍要保存吗？") puts him on the month's sheet, marked, so his last pay is calculated.
void GzDataTest::leaverWithPieceworkIsOnTheSheet()
{
    TestDb t;
    seed(t);
    t.insert("jjdata", {{"pid", 9}, {"dt", "2015-01-10 00:00:00"}, {"wkcode", "0004"}, {"sl", 10}, {"je", 770.85}});
    Window f(t);
    Msg::Script s;
    s.answer(true);
    tool(f.w, "btnLoad");
    QCOMPARE(f.grid->model()->rowCount(), 4);
    QCOMPARE(cell(f.grid, 2, "wkname"), QString("赵六（已离职）"));
    QVERIFY(f.grid->columnWidth(f.grid->columnIndex("wkname")) >=
            QFontMetrics(f.grid->font()).horizontalAdvance("赵六（已离职）"));
    s.answer(true);
    tool(f.w, "btnCalc");
    QCOMPARE(t.scalar("select f2 from gzdata where xmonth=1 and wkcode='0004'").toDouble(), 770.85);
}

void GzDataTest::screenshot()
{
    const QString dir = qEnvironmentVariable("JJGZ_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("JJGZ_SHOT_DIR not set");
    TestDb t;
    seed(t);
    WriteConfig("GzData0", "col0", "1");
    TfrmMain main(t.session(), AppForms(t.session()));
    main.resize(1100, 560);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto *w = openByCommand<TfrmGzData>(main, "mnuGzData");
    QVERIFY(w);
    Msg::Script s;
    s.answer(true);
    tool(*w, "btnLoad");
    typeInCell(w->sheetGrid(), 0, "f1", "1800");
    QTest::keyClick(cellEditor(w->sheetGrid()), Qt::Key_Down);
    typeInCell(w->sheetGrid(), 1, "f1", "1650.5");
    QTest::keyClick(cellEditor(w->sheetGrid()), Qt::Key_Down);
    s.answer(true);
    tool(*w, "btnCalc");
    QCOMPARE(s.last(), QString("计算完毕"));
    QTest::qWait(200);
    QVERIFY(main.grab().save(QDir(dir).filePath("wagesheet.png")));
}

QTEST_MAIN(GzDataTest)
#include "tst_gzdata.moc"
