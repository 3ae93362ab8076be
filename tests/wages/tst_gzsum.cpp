// The wage summary window and the carry-forward dialog, driven through their tool bar,
// pickers and buttons.

#include "app/Forms.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/SystemParams.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/PdfText.h"
#include "tests/support/PreviewToPdf.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzSum.h"
#include "wages/JzNext.h"
#include "wages/MonthPicker.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QProcess>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Tool bar buttons are checked through their actions, whose object names are the button name with
// "act" in front: "btnPrint" is looked up as "actbtnPrint".
bool toolEnabled(MdiChild &w, const char *button)
{
    return child<QAction>(w.toolBar(), (QByteArray("act") + button).constData())->isEnabled();
}

// Three departments of a clothing factory with wages for March 2015: 裁剪车间 (0001, 0002),
// 缝制车间 (0003), 包装车间 (0005; 0004 has left). Items 基本工资, 计件工资, 奖金, 备注 (text).
void seed(TestDb &t)
{
    // The company name set here is what the printout's subtitle shows after "单位：".
    SystemParams::setCompanyName(t.db(), "甲乙服装厂");
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "缝制车间"}});
    t.insert("depart", {{"bmcode", "03"}, {"bmname", "包装车间"}});
    const struct {
        const char *code, *name, *dept;
        int state;
    } workers[] = {{"0001", "张三", "01", 0}, {"0002", "李四", "01", 0}, {"0003", "王五", "02", 0},
                   {"0004", "赵六", "03", 1}, {"0005", "钱七", "03", 0}};
    // Worker 0004 has state 1, the one who has left. The later checks count four records per
    // month, so that state keeps him out of a newly made month.
    for (const auto &w : workers)
        t.insert("worker", {{"wkcode", w.code}, {"wkname", QString::fromUtf8(w.name)}, {"bmcode", w.dept},
                            {"sex", "女"}, {"state", w.state}});
    addItems(t, {"基本工资", "计件工资", "奖金"});
    addTextItem(t, "备注", 6);
    // The updates below only change rows that already exist, so March's records must be made
    // before any amounts are written.
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    // f4 is the text item 备注, but it holds numeric strings. The summary adds them up: '1' + '2.5'
    // gives the footer's 3.50.
    t.exec("update gzdata set f1=1800, f2=2350.5, f3=200, f4='1' where wkcode='0001'");
    t.exec("update gzdata set f1=1650, f2=1980, f3=0 where wkcode='0002'");
    t.exec("update gzdata set f1=1500, f2=3120.25, f3=150, f4='2.5' where wkcode='0003'");
    // Worker 0005 gets no f3 or f4. This leaves 包装车间 with a 0 bonus and an empty 备注 in the checks
    // below.
    t.exec("update gzdata set f1=1400, f2=860 where wkcode='0005'");
}

// The grid's rows as shown, one line each.
QStringList shownRows(DataGrid *grid)
{
    // Each row is joined with '|' so that a whole grid can be compared as one string list.
    QStringList rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        rows << visibleRowTexts(grid, r).join('|');
    return rows;
}

// Counts the item snapshot rows stored for one month. With the four items seeded, a month that has
// a snapshot gives 4.
int snapshotRows(TestDb &t, int year, int month)
{
    return t.scalar(QStringLiteral("select count(*) from gzxm_m where xyear=%1 and xmonth=%2").arg(year).arg(month))
        .toInt();
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

} // namespace

class GzSumTest : public QObject {
    Q_OBJECT

private slots:
    void summaryShowsTheMonth();
    void printAndSettingsWorkOnTheMonthShown();
    void numberColumnsFitTheirWidestValue();
    void oneSummaryWindow();
    void carryDialogStartsAtTheLatestMonth();
    void carryAsksAndCopies();
    void carryRefusesAndFails();
    void screenshot();
};

void GzSumTest::summaryShowsTheMonth()
{
    TestDb t;
    seed(t);
    // Both settings are written before the window is made, so they take effect when it first loads
    // its columns.
    WriteConfig("GzSum", "col4", "0"); // 奖金 hidden by the user
    WriteConfig("GzSum", "col0", "1"); // the department code is the window's to hide
    t.session().signIn("admin", QDate(2015, 3, 10));
    TfrmGzSum w(t.session());
    QVERIFY(showActive(&w));
    // The script records every message box raised while it lives. This lets the first query be
    // checked for having raised none.
    Msg::Script s;
    auto *picker = child<MonthPicker>(&w, "edtDt");
    // With no query run yet, the picker starts at the month of the sign-in date.
    QCOMPARE(picker->text(), QString("2015年03月"));
    // Print, settings and export stay disabled until a query has loaded a month; only the query
    // button starts enabled.
    for (const char *b : {"btnPrint", "btnSetup", "btnExport"})
        QVERIFY2(!toolEnabled(w, b), b);
    QVERIFY(toolEnabled(w, "btnQuery"));

    tool(w, "btnQuery");
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(w.loadedMonth(), (WageMonth{2015, 3}));
    auto *grid = child<DataGrid>(&w, "grid");
    QCOMPARE(grid->columnTag(0), 1);
    QCOMPARE(visibleColumnTitles(grid), QStringList({"部门名称", "基本工资", "计件工资", "备注"}));
    // 裁剪车间 sums workers 0001 and 0002: f1 1800+1650 = 3450.00 and f2 2350.5+1980 = 4330.50. Only
    // 0001 has a 备注, so that column shows 1.00.
    QCOMPARE(shownRows(grid), QStringList({"裁剪车间|3450.00|4330.50|1.00", "缝制车间|1500.00|3120.25|2.50",
                                           "包装车间|1400.00|860.00|"}));
    // The month's totals in the footer.
    QStringList footer;
    // The loop takes every grid column after the first, hidden ones included. That is why the
    // hidden 奖金 total of 350.00 (200+0+150) appears among the footer texts.
    for (int c = 1; c < grid->gridColumnCount(); ++c)
        footer << grid->footerText(c);
    QCOMPARE(footer, QStringList({"合计", "6350.00", "8310.75", "350.00", "3.50"}));
    QCOMPARE(w.memoryTable()->fieldNames(), QStringList({"bmcode", "bmname", "f1", "f2", "f3", "f4"}));
    // Row 2 is 包装车间, whose only worker never had f3 set.
    QCOMPARE(w.memoryTable()->value(2, "f3").toDouble(), 0.0); // hidden, still summed
    QVERIFY(w.memoryTable()->isReadOnly());
    for (const char *b : {"btnPrint", "btnSetup", "btnExport"})
        QVERIFY2(toolEnabled(w, b), b);

    // A month without records is made by the query: one empty record per employed worker.
    QTest::keyClick(picker, Qt::Key_Up);
    QCOMPARE(picker->text(), QString("2015年04月"));
    tool(w, "btnQuery");
    QCOMPARE(w.loadedMonth(), (WageMonth{2015, 4}));
    QCOMPARE(shownRows(grid), QStringList({"裁剪车间|0.00|0.00|", "缝制车间|0.00|0.00|", "包装车间|0.00|0.00|"}));
    // April gets four records, for 0001, 0002, 0003 and 0005. Worker 0004 has left and is skipped.
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=4").toInt(), 4);
    QCOMPARE(snapshotRows(t, 2015, 4), 4);

    // A month without items is refused; the month shown stays.
    t.exec("delete from gzxm");
    QTest::keyClick(picker, Qt::Key_Up);
    tool(w, "btnQuery");
    QCOMPARE(s.texts(), QStringList({"2015-05月份没有工资项目，不能汇总。请先在“工资项目定义”中增加项目"}));
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(w.loadedMonth(), (WageMonth{2015, 4}));
    QCOMPARE(grid->model()->rowCount(), 3);
}

void GzSumTest::printAndSettingsWorkOnTheMonthShown()
{
    TestDb t;
    seed(t);
    t.session().signIn("admin", QDate(2015, 3, 10));
    TfrmGzSum w(t.session());
    QVERIFY(showActive(&w));
    ModalScript m;
    // Neither button opens a dialog before a query. The check below relies on m.shown staying
    // empty.
    tool(w, "btnPrint"); // nothing shown: nothing printed, no settings
    tool(w, "btnSetup");
    QVERIFY(m.shown.isEmpty());

    tool(w, "btnQuery");
    auto *picker = child<MonthPicker>(&w, "edtDt");
    // The printout follows the loaded month, not the picker. The picker now shows April, while the
    // subtitle and text must still say March.
    QTest::keyClick(picker, Qt::Key_Up); // the picker moves on; the printout stays with March
    QTemporaryDir dir;
    const QString pdf = dir.filePath("summary.pdf");
    // The print preview shown through m is written to this PDF, so its text can be read back
    // below.
    previewToPdf(m, pdf);
    tool(w, "btnPrint");
    QCOMPARE(w.printSubtitle(), QString("工资月份：2015年3月    单位：甲乙服装厂"));
    // When JJGZ_KEEP_OUTPUT names a directory, the PDF is copied there so it can be looked at
    // after the run.
    if (const QString keep = qEnvironmentVariable("JJGZ_KEEP_OUTPUT"); !keep.isEmpty())
        QFile::copy(pdf, QDir(keep).filePath("summary.pdf"));
    const QString text = PdfText::read(pdf);
    QVERIFY2(text.contains("工资汇总表"), qPrintable(text));
    QVERIFY2(QRegularExpression("工资月份：2015年3月\\s+单位：甲乙服装厂").match(text).hasMatch(), qPrintable(text));
    QVERIFY2(QRegularExpression("裁剪车间\\s+3450\\.00\\s+4330\\.50\\s+200\\.00\\s+1\\.00").match(text).hasMatch(),
             qPrintable(text));
    QVERIFY2(QRegularExpression("合计\\s+6350\\.00\\s+8310\\.75\\s+350\\.00\\s+3\\.50").match(text).hasMatch(),
             qPrintable(text));
    QVERIFY(!text.contains("2015年4月"));

    // The column settings of this grid, under "GzSum".
    QString section;
    // The handler records the settings section. It accepts only when the dialog was opened for the
    // summary grid, so a wrong grid shows up as a rejected dialog.
    m.on("TfrmSetup", [&](QDialog *d) {
        auto *setup = static_cast<TfrmSetup *>(d);
        section = setup->Section;
        return setup->Grid == w.summaryGrid() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    tool(w, "btnSetup");
    QCOMPARE(section, QString("GzSum"));
    QCOMPARE(m.shown, QStringList({"QPrintPreviewDialog", "TfrmSetup"}));

    // The export, read back: the columns shown, a line per department and the totals.
    Msg::Script s;
    // The scripted save dialog answers with this path and filter, so the export writes without
    // asking anyone.
    s.file(dir.filePath("summary.xls"), "Excel Files(*.xls)");
    tool(w, "btnExport");
    QCOMPARE(s.texts(), QStringList());
    QProcess reader;
    // The workbook is read back with Python's xlrd, and every cell is printed as JSON. Numbers
    // come back as floats and the empty 备注 as an empty string.
    reader.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-c",
                  "import sys, json, xlrd\n"
                  "sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                  "print(json.dumps([[sh.cell_value(r, c) for c in range(sh.ncols)] for r in range(sh.nrows)],"
                  " ensure_ascii=False))",
                  dir.filePath("summary.xls")});
    // The test waits up to 60 seconds for the interpreter to finish before failing.
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             QString(R"([["部门名称", "基本工资", "计件工资", "奖金", "备注"], )"
                     R"(["裁剪车间", 3450.0, 4330.5, 200.0, 1.0], ["缝制车间", 1500.0, 3120.25, 150.0, 2.5], )"
                     R"(["包装车间", 1400.0, 860.0, 0.0, ""], ["合计", 6350.0, 8310.75, 350.0, 3.5]])"));
}

// Totals and amounts wider than the 60-pixel item columns widen them on load; the others keep
// their width.
void GzSumTest::numberColumnsFitTheirWidestValue()
{
    TestDb t;
    seed(t);
    // Worker 0001's f2 becomes 16180339.87. Added to 0002's 1980, it gives the 16182319.87 checked
    // below. The negative amount tests a minus sign's width.
    t.exec("update gzdata set f2=16180339.87 where wkcode='0001'");
    t.exec("update gzdata set f2=-98129.3 where wkcode='0003'");
    t.session().signIn("admin", QDate(2015, 3, 10));
    TfrmGzSum w(t.session());
    QVERIFY(showActive(&w));
    tool(w, "btnQuery");
    auto *grid = child<DataGrid>(&w, "grid");
    // This first checks that the department row really sums the widened amount before its width is
    // measured.
    QCOMPARE(grid->cellText(0, grid->columnIndex("f2")), QString("16182319.87"));
    QFont bold = grid->font();
    bold.setBold(true);
    for (const char *field : {"f1", "f2", "f3", "f4"}) {
        const int c = grid->columnIndex(field);
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const int need = grid->sizeHintForIndex(grid->model()->index(r, c)).width();
            QVERIFY2(need <= grid->columnWidth(c), qPrintable(QString("%1 > %2").arg(need).arg(grid->columnWidth(c))));
        }
        // The footer's text has 4 pixels each side.
        QVERIFY(QFontMetrics(bold).horizontalAdvance(grid->footerText(c)) + 8 <= grid->columnWidth(c));
    }
    // 60 is the item columns' own width. 奖金's widest text, its 350.00 total, fits without
    // widening, and the name column keeps its 70.
    QCOMPARE(grid->columnWidth(grid->columnIndex("f3")), 60); // 350.00 fits as it is
    QCOMPARE(grid->columnWidth(grid->columnIndex("bmname")), 70);
}

void GzSumTest::oneSummaryWindow()
{
    TestDb t;
    seed(t);
    // The sign-in date decides the month the summary window opens on.
    t.session().signIn("admin", QDate(2015, 3, 31));
    TfrmMain main(t.session(), AppForms(t.session()));
    main.show();
    auto *w = openByCommand<TfrmGzSum>(main, "mnuGzSum");
    QVERIFY(w);
    QCOMPARE(w->monthPicker()->text(), QString("2015年03月"));
    tool(*w, "btnQuery");
    // Pressing the summary button again must not open a second window. The existing one is brought
    // forward, maximized, with its loaded month kept.
    QTest::mouseClick(main.findChild<QToolButton *>("btnGzSum"), Qt::LeftButton);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), w);
    QVERIFY(main.mdiArea()->activeSubWindow()->isMaximized());
    QCOMPARE(w->loadedMonth(), (WageMonth{2015, 3})); // the same window, as it was
}

void GzSumTest::carryDialogStartsAtTheLatestMonth()
{
    TestDb t;
    // The inner block lets its dialog be destroyed before any records are added back.
    seed(t);
    {
        // No wage records: the month of the business date and the one after.
        t.exec("delete from gzdata");
        TfrmJzNext d(t.session());
        QCOMPARE(d.sourcePicker()->text() + d.targetPicker()->text(), QString("2015年01月2015年02月"));
    }
    // After the deletion above, only November and December 2014 have records. The dialog starts
    // with the latest of them, December, as source and the month after it as target.
    WageSheet::PrepareWageMonth(t.db(), {2014, 11});
    WageSheet::PrepareWageMonth(t.db(), {2014, 12});
    t.session().signIn("admin", QDate(2015, 3, 3));
    TfrmJzNext d(t.session());
    QCOMPARE(d.windowTitle(), QString("结转下月"));
    QCOMPARE(child<QGroupBox>(&d, "GroupBox1")->title(), QString("月份选择"));
    QCOMPARE(d.sourcePicker()->text(), QString("2014年12月"));
    QCOMPARE(d.targetPicker()->text(), QString("2015年01月"));
    // The arrows step across the turn of the year.
    QTest::keyClick(d.targetPicker(), Qt::Key_Down);
    QCOMPARE(d.targetPicker()->text(), QString("2014年12月"));
    QTest::keyClick(d.targetPicker(), Qt::Key_Up);
    QTest::keyClick(d.targetPicker(), Qt::Key_Up);
    QCOMPARE(d.targetPicker()->text(), QString("2015年02月"));
    QTest::keyClick(d.targetPicker(), Qt::Key_Down);

    // Enter moves on from the pickers and presses 结转 once it is reached (asking first, No
    // here); Esc closes the dialog.
    Msg::Script s;
    QVERIFY(showActive(&d));
    // The pickers are not squeezed by the hint that wraps under them.
    for (QWidget *picker : {static_cast<QWidget *>(d.sourcePicker()), static_cast<QWidget *>(d.targetPicker())})
        QVERIFY2(picker->height() >= picker->sizeHint().height(), qPrintable(QString::number(picker->height())));
    QCOMPARE(focused(), d.sourcePicker());
    // Return on a picker does not confirm. It moves focus on to the next control.
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), d.targetPicker());
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), child<QPushButton>(&d, "btnOk"));
    // No answer is scripted, and the question is answered No here, so nothing is carried and focus
    // stays on 结转.
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(s.texts(), QStringList{"确认要结转吗？"});
    QCOMPARE(focused(), child<QPushButton>(&d, "btnOk"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), d.sourcePicker());
    QTest::keyClick(focused(), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // No 2015 record exists, which confirms that neither Enter nor Esc carried anything.
    QCOMPARE(t.scalar("select count(*) from gzdata where xyear=2015").toInt(), 0);
}

void GzSumTest::carryAsksAndCopies()
{
    TestDb t;
    seed(t);
    // Without March's snapshot, the check after the carry can show that the carry made it.
    t.exec("delete from gzxm_m"); // March has no snapshot: the carry makes one
    // The carry copies the source month's records as they stand, so a worker who has left still
    // has his record in the target month.
    t.exec("update worker set state=1 where wkcode='0003'"); // left after March: carried all the same
    // March's records are kept as text, so each later target month can be compared with them in
    // full.
    const QString march = monthRecords(t.db(), {2015, 3});
    TfrmJzNext d(t.session());
    QVERIFY(showActive(&d));
    // With no sign-in, the pickers start at the latest month with records (March) and the month
    // after it.
    QCOMPARE(d.sourcePicker()->text() + d.targetPicker()->text(), QString("2015年03月2015年04月"));

    Msg::Script s;
    // Answering No to the first question leaves both April's records and March's snapshot
    // untouched.
    s.answer(false);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"确认要结转吗？"}));
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=4").toInt(), 0);
    QCOMPARE(snapshotRows(t, 2015, 3), 0);

    s.clear();
    s.answer(true);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"确认要结转吗？", "结转成功"}));
    QCOMPARE(s.messages[1].caption, QString("提示"));
    QCOMPARE(s.messages[1].icon, Msg::Icon::Information);
    QCOMPARE(monthRecords(t.db(), {2015, 4}), march);
    QVERIFY(march.contains("0003 1500.0 3120.25 150.0 '2.5'"));
    // The carry made March's missing snapshot, with four items, but made none for April.
    QCOMPARE(snapshotRows(t, 2015, 3), 4);
    QCOMPARE(snapshotRows(t, 2015, 4), 0);
    // The dialog stays open after a carry, so more carries can be made from it.
    QVERIFY(d.isVisible());

    // Again into April, which now has records: asked to overwrite. No keeps April.
    t.exec("update gzdata set f1=1 where xmonth=4");
    const QString april = monthRecords(t.db(), {2015, 4});
    s.clear();
    // Answers are used in order: Yes to the carry question, then No to overwriting.
    s.answer(true).answer(false);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"确认要结转吗？", "转入月份工资数据已存在，覆盖吗？"}));
    QCOMPARE(s.messages[1].caption, QString("询问"));
    QCOMPARE(monthRecords(t.db(), {2015, 4}), april);

    s.clear();
    s.answer(true).answer(true);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"确认要结转吗？", "转入月份工资数据已存在，覆盖吗？", "结转成功"}));
    QCOMPARE(monthRecords(t.db(), {2015, 4}), march);

    // An earlier target, chosen with the arrow keys, is accepted.
    QTest::keyClick(d.targetPicker(), Qt::Key_Down);
    QTest::keyClick(d.targetPicker(), Qt::Key_Down);
    QTest::keyClick(d.targetPicker(), Qt::Key_Down);
    QCOMPARE(d.targetPicker()->text(), QString("2015年01月"));
    s.clear();
    s.answer(true);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"确认要结转吗？", "结转成功"}));
    QCOMPARE(monthRecords(t.db(), {2015, 1}), march);
}

void GzSumTest::carryRefusesAndFails()
{
    TestDb t;
    seed(t);
    // April is prepared and changed so that it differs from March. This also makes April the
    // latest month, as the pickers' start shows.
    WageSheet::PrepareWageMonth(t.db(), {2015, 4});
    t.exec("update gzdata set f2=7 where xmonth=4");
    TfrmJzNext d(t.session());
    QVERIFY(showActive(&d));
    QCOMPARE(d.sourcePicker()->text() + d.targetPicker()->text(), QString("2015年04月2015年05月"));
    const QString before = monthRecords(t.db(), {2015, 3}) + monthRecords(t.db(), {2015, 4});
    Msg::Script s;

    // The target goes down to April, the same as the source, and is refused. Then the source goes
    // up to May, which has no records, and is refused too.
    QTest::keyClick(d.targetPicker(), Qt::Key_Down);
    click(&d, "btnOk");
    QTest::keyClick(d.sourcePicker(), Qt::Key_Up);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"转出转入月份不能是同一个月", "转出月份没有工资数据"}));
    for (const Msg::Record &r : s.messages) {
        QCOMPARE(r.caption, QString("错误"));
        QCOMPARE(r.icon, Msg::Icon::Error);
    }

    // A copy that fails half-way leaves the overwritten month as it was.
    QTest::keyClick(d.sourcePicker(), Qt::Key_Down);
    QTest::keyClick(d.sourcePicker(), Qt::Key_Down);
    QCOMPARE(d.sourcePicker()->text() + d.targetPicker()->text(), QString("2015年03月2015年04月"));
    // The trigger aborts the insert of worker 0003's record. Its message is carried into the error
    // text shown after "结转失败".
    t.exec("create trigger disk_full before insert on gzdata when new.wkcode='0003'"
           " begin select raise(abort, '磁盘已满'); end");
    s.clear();
    s.answer(true).answer(true);
    click(&d, "btnOk");
    QCOMPARE(s.texts(), QStringList({"确认要结转吗？", "转入月份工资数据已存在，覆盖吗？", "结转失败(磁盘已满)"}));
    QCOMPARE(s.messages[2].caption, QString("错误"));
    QCOMPARE(s.messages[2].icon, Msg::Icon::Error);
    // Both months match their earlier text, so the overwrite of April was undone in full. April's
    // snapshot rows are also still there.
    QCOMPARE(monthRecords(t.db(), {2015, 3}) + monthRecords(t.db(), {2015, 4}), before);
    QCOMPARE(snapshotRows(t, 2015, 4), 4);
    QVERIFY(d.isVisible());
}

void GzSumTest::screenshot()
{
    // Screenshots are taken only when JJGZ_SHOT_DIR names a directory; otherwise the test is
    // skipped.
    const QString dir = qEnvironmentVariable("JJGZ_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("JJGZ_SHOT_DIR not set");
    TestDb t;
    seed(t);
    t.session().signIn("admin", QDate(2015, 3, 31));
    TfrmMain main(t.session(), AppForms(t.session()));
    main.resize(1100, 560);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto *w = openByCommand<TfrmGzSum>(main, "mnuGzSum");
    QVERIFY(w);
    tool(*w, "btnQuery");
    // The short wait lets the loaded grid paint before the window is grabbed.
    QTest::qWait(200);
    QVERIFY(main.grab().save(QDir(dir).filePath("wagesummary.png")));

    ModalScript m;
    // The handler shows and grabs the dialog, then rejects it so that no month is carried.
    m.on("TfrmJzNext", [&](QDialog *d) {
        d->show();
        QTest::qWait(200);
        d->grab().save(QDir(dir).filePath("carry.png"));
        return int(QDialog::Rejected);
    });
    // The carry dialog is opened through its menu action, as the user would open it. The handler
    // above runs in place of its modal loop.
    child<QAction>(&main, "mnuNextMonth")->trigger();
    QCOMPARE(m.shown, QStringList({"TfrmJzNext"}));
}

QTEST_MAIN(GzSumTest)
#include "tst_gzsum.moc"
