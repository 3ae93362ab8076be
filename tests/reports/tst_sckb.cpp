// 生产看板 in the program's main window: the period typed, the charts read, a bar hovered and
// clicked (the register opens filtered to it), the numbers by keyboard, the files it writes,
// and the refusals.

#include "app/Forms.h"
#include "piecework/FilterPanel.h"
#include "piecework/JjData.h"
#include "piecework/PickEdit.h"
#include "reports/Sckb.h"
#include "shell/ChartPanel.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/Operators.h"
#include "store/PermissionId.h"
#include "store/RecordSet.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/GridDriver.h"
#include "tests/support/PdfText.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <QtTest>
#include <memory>

namespace {

// January 2015: 张三 (0001, 裁剪车间) and 李四 (0002, 缝纫车间); order A1; saved wages of the
// month with 基本工资 (f1) and 实发工资 (f2).
void seed(TestDb &t)
{
    // The daily amounts come to 21 (15+6) on 01-05, 26 (6+20) on 01-06 and 3.75 on 01-31. The
    // quantities are 13, 15 and 1.5, for totals of 29.5 and 50.75. The chart, grid and sheet
    // checks below rest on these numbers.
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-01-05", "01", "02", "0002", 2, 3, 6);
    AddRecord(t, 3, "2015-01-06", "02", "01", "0001", 1.2, 5, 6);
    AddRecord(t, 4, "2015-01-06", "01", "02", "0002", 2, 10, 20);
    AddRecord(t, 5, "2015-01-31", "02", "02", "0001", 2.5, 1.5, 3.75);
    // Only records 1 and 3, both of 张三, carry order A1. Filtering by that order leaves 15 on 01-05
    // and 6 on 01-06.
    t.exec("update jjdata set orderno='A1' where pid in (1, 3)");
    addItems(t, {"基本工资", "实发工资"});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}, {"f1", 1000}, {"f2", 900}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0002"}, {"f1", 1200}, {"f2", 1100}});
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

void typeDate(QDateEdit *field, const QString &digits)
{
    // The click focuses the date field's text part, and selecting the year section makes the typed
    // digits start from the year.
    QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
    field->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(field, digits);
}

QList<qint64> pids(const RecordSet *rs)
{
    QList<qint64> out;
    // Rows are collected in the record set's order, so comparing the result checks the order as
    // well as the membership.
    for (int r = 0; r < rs->rowCount(); ++r)
        out << rs->value(r, "pid").toLongLong();
    return out;
}

// The program with its main window, 生产看板 opened by its menu command on January 2015.
struct Board {
    TestDb t;
    TfrmMain main;
    TfrmSckb *w = nullptr;

    // The comma expression seeds the database and runs the optional preparation before the session
    // reaches the main window. It relies on t being declared, and therefore constructed, before
    // main.
    explicit Board(const std::function<void(TestDb &)> &prepare = {})
        : main((seed(t), prepare ? prepare(t) : void(), t.session()), AppForms(t.session()))
    {
        main.resize(1200, 860);
        showActive(&main);
        // This stays null if the menu command does not open the board, which is why the tests
        // check it first.
        w = openByCommand<TfrmSckb>(main, "mnuSckb");
    }

    // Types the period and presses F5, as the clerk does.
    void period(const QString &from, const QString &to)
    {
        typeDate(w->filters()->edtSDT, from);
        typeDate(w->filters()->edtEDT, to);
        // F5 goes to whichever widget has focus after the end date is typed, as it would from the
        // keyboard.
        QTest::keyClick(focused(), Qt::Key_F5);
    }

    QChartView *view(DashboardKind kind) const { return w->panel(kind)->chartView(); }

    // The window that became active: the register a bar opened, or null.
    TfrmJjData *activeRegister() const
    {
        // With no active sub-window, or an active one that is not a register, this returns null.
        QMdiSubWindow *frame = main.mdiArea()->activeSubWindow();
        return frame ? qobject_cast<TfrmJjData *>(frame->widget()) : nullptr;
    }
    int windows() const { return int(main.mdiArea()->subWindowList().size()); }
};

void clickBar(ChartPanel *panel, int series, int category)
{
    // Pending events are processed first so the chart has its final layout before a bar's position
    // is computed.
    QTest::qWait(0);
    const QPoint at = panel->barPosition(series, category);
    // This guards against clicking a point that lies outside the visible chart.
    QVERIFY(panel->chartView()->viewport()->rect().contains(at));
    QTest::mouseClick(panel->chartView()->viewport(), Qt::LeftButton, {}, at);
}

QString readXlsx(const QString &file)
{
    QProcess p;
    // Each worksheet row is printed on one line with cells joined by '|' and empty cells as
    // nothing. Openpyxl prints dates stored as dates with their time.
    p.start("/usr/bin/python3", {"-c", "import sys, openpyxl\n"
                                       "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                       "for r in ws.iter_rows(values_only=True):\n"
                                       "    print('|'.join('' if v is None else str(v) for v in r))\n",
                                 file});
    // On a timeout or a failing script, the stderr text is returned instead, so the comparison
    // that fails shows the reason.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "READ FAILED: " + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestSckb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TfrmMain::ReSignInPauseMs = 0; }
    void periodTypedHoverAndClick();
    void workerBarOpensTheirRecords();
    void numbersByKeyboard();
    void registerNeedsItsOwnPermission();
    void orderFilterAndWageItem();
    void filesAndPrint();
    void refusalsAndEsc();
};

// The window opens on this month; the period is typed and F5 reads it. Hovering over a day's
// amount shows it; a click opens 计件数据查询 of that day.
void TestSckb::periodTypedHoverAndClick()
{
    Board b;
    QVERIFY(b.w);
    QCOMPARE(b.w->windowTitle(), QString("生产看板"));
    ChartPanel *daily = b.w->panel(DashboardKind::Daily);
    // Before F5 the board holds the current month, which has no records in this database, so the
    // panel shows its empty message.
    QVERIFY(daily->hasTable());
    QCOMPARE(daily->findChild<QLabel *>("lblEmpty")->text(), QString("所选期间没有计件数据"));

    b.period("20150101", "20150131");
    QCOMPARE(daily->table().categories, (QStringList{"01-05", "01-06", "01-31"}));
    // Series 0 holds the amounts and series 1 the quantities, as the two hover texts below
    // confirm.
    QCOMPARE(daily->table().series[0].values, (QList<double>{21, 26, 3.75}));
    QCOMPARE(daily->findChild<QLabel *>("lblChartTitle")->text(), QString("每日产量"));
    QCOMPARE(daily->findChild<QStackedWidget *>()->currentWidget(), b.view(DashboardKind::Daily));

    // Category 1 is 01-06, which was a Tuesday. Its amount bar shows 26.00 and its quantity bar
    // shows 15.
    QTest::mouseMove(b.view(DashboardKind::Daily)->viewport(), daily->barPosition(0, 1));
    QTRY_COMPARE(daily->valueText(), QString("2015-01-06（星期二）  金额：26.00"));
    QTest::mouseMove(b.view(DashboardKind::Daily)->viewport(), daily->barPosition(1, 1));
    QTRY_COMPARE(daily->valueText(), QString("2015-01-06（星期二）  数量：15"));

    // The register opens on the clicked day only. It shows records 3 and 4 and is a second window
    // beside the board.
    clickBar(daily, 1, 1);
    TfrmJjData *reg = b.activeRegister();
    QVERIFY(reg);
    QCOMPARE(reg->windowTitle(), QString("计件数据查询"));
    QCOMPARE(reg->queryMode(), 1);
    QCOMPARE(reg->filters()->edtSDT->date(), QDate(2015, 1, 6));
    QCOMPARE(reg->filters()->edtEDT->date(), QDate(2015, 1, 6));
    QCOMPARE(pids(reg->records()), (QList<qint64>{3, 4}));
    QCOMPARE(b.windows(), 2);
}

// Ctrl+2 shows the ranking; a worker's bar opens their records of the period.
void TestSckb::workerBarOpensTheirRecords()
{
    Board b;
    b.period("20150101", "20150131");
    QTest::keyClick(focused(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(b.w->currentKind(), DashboardKind::Workers);
    ChartPanel *workers = b.w->panel(DashboardKind::Workers);
    // The ranking runs from high to low amount: 李四 has 26 (6+20) and 张三 has 24.75 (15+6+3.75).
    QCOMPARE(workers->table().categories, (QStringList{"李四", "张三"}));
    QCOMPARE(workers->table().series[0].values, (QList<double>{26, 24.75}));
    QCOMPARE(workers->findChild<QLabel *>("lblChartSubtitle")->text(),
             QString("日期：2015-01-01至2015-01-31\n全部2名员工，金额从高到低"));

    // Category 1 is 张三. The register receives his name and the board's period, so it shows records
    // 1, 3 and 5.
    clickBar(workers, 0, 1);
    TfrmJjData *reg = b.activeRegister();
    QVERIFY(reg);
    QCOMPARE(reg->filters()->edtWorker->text(), QString("张三"));
    QCOMPARE(reg->filters()->edtSDT->date(), QDate(2015, 1, 1));
    QCOMPARE(pids(reg->records()), (QList<qint64>{1, 3, 5}));
}

// Ctrl+T shows the numbers instead; Enter on a row opens what its bar would.
void TestSckb::numbersByKeyboard()
{
    Board b;
    b.period("20150101", "20150131");
    // Ctrl+3 shows the processes panel and Ctrl+T swaps its chart for the grid, which takes focus.
    QTest::keyClick(focused(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(focused(), Qt::Key_T, Qt::ControlModifier);
    DataGrid *grid = b.w->panel(DashboardKind::Processes)->numbersGrid();
    QVERIFY(grid->isVisible());
    QCOMPARE(focused(), grid);
    // 衬衫·缝制 gathers records 2 and 4: quantity 13, amount 26. The last column is its share of the
    // total, 26 / 50.75 = 51.2.
    QCOMPARE(visibleRowTexts(grid, 0), (QStringList{"衬衫", "02", "缝制", "件", "13", "26.00", "51.2"}));
    QCOMPARE(grid->footerText(grid->columnIndex("je")), QString("50.75"));
    QCOMPARE(b.w->panel(DashboardKind::Processes)->valueText(), QString("选中一行，按回车或双击打开它的计件数据"));
    // Down moves to the second row, 衬衫·裁剪, which holds only record 1. Record 3 is 长裤·裁剪.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    TfrmJjData *reg = b.activeRegister();
    QVERIFY(reg);
    QCOMPARE(reg->filters()->edtGz->text(), QString("衬衫"));
    QCOMPARE(reg->filters()->edtGx->text(), QString("裁剪"));
    QCOMPARE(pids(reg->records()), QList<qint64>{1});
}

// An operator with 生产看板 but not 计件数据查询 sees the charts, not the records behind them.
void TestSckb::registerNeedsItsOwnPermission()
{
    // This runs before the main window is built, so the window starts signed in as an operator
    // whose only grant is the dashboard.
    Board b([](TestDb &t) {
        Operators::create(t.db(), "002", "经理", QString());
        Roles::saveGrants(t.db(), "经理", {int(PermissionId::Dashboard)}, {});
        t.session().signIn("经理", QDate(2015, 1, 31));
    });
    QVERIFY(b.w);
    b.period("20150101", "20150131");
    Msg::Script s;
    clickBar(b.w->panel(DashboardKind::Daily), 0, 0);
    QCOMPARE(s.texts(), QStringList{"本功能无操作权限"});
    // The refusal opens nothing, so only the board's own window remains.
    QCOMPARE(b.windows(), 1);
}

// The order typed narrows every chart and draws its progress; the wage chart shows the item
// chosen, 实发工资 at first.
void TestSckb::orderFilterAndWageItem()
{
    Board b;
    QComboBox *order = b.w->filters()->cboOrder;
    // The dates are typed without F5. The order list is still drawn from the records of the typed
    // period, where A1 is the only order.
    typeDate(b.w->filters()->edtSDT, "20150101");
    typeDate(b.w->filters()->edtEDT, "20150131");
    // The list offers the orders of the period's records.
    order->showPopup();
    QCOMPARE(order->count(), 1);
    QCOMPARE(order->itemText(0), QString("A1"));
    order->hidePopup();
    order->setFocus();
    QTest::keyClicks(order->lineEdit(), "A1");
    QTest::keyClick(focused(), Qt::Key_F5);
    QCOMPARE(b.w->panel(DashboardKind::Daily)->table().series[0].values, (QList<double>{15, 6}));
    QTest::keyClick(focused(), Qt::Key_4, Qt::ControlModifier);
    const ChartTable &progress = b.w->panel(DashboardKind::Order)->table();
    // Each category is a product and process pair among the order's records: record 1 gives 衬衫·裁剪
    // and record 3 gives 长裤·裁剪.
    QCOMPARE(progress.categories, (QStringList{"衬衫·裁剪", "长裤·裁剪"}));
    QCOMPARE(progress.notes, QStringList{"生产单数量未知，图中只有已完成的数量"});
    // Category 1 is 长裤·裁剪, so the register opens with order A1 and shows only record 3.
    clickBar(b.w->panel(DashboardKind::Order), 0, 1);
    TfrmJjData *reg = b.activeRegister();
    QVERIFY(reg);
    QCOMPARE(reg->filters()->cboOrder->currentText(), QString("A1"));
    QCOMPARE(pids(reg->records()), QList<qint64>{3});

    // The register took over as the active window, so the board is made active again before its
    // tabs are used.
    b.main.mdiArea()->setActiveSubWindow(b.w->subWindow());
    b.w->tabs()->setCurrentIndex(4);
    const ChartPanel *wages = b.w->panel(DashboardKind::Departments);
    QCOMPARE(b.w->itemBox()->currentText(), QString("实发工资"));
    QCOMPARE(wages->table().series.size(), 2);
    // 900 and 1200 are the seeded values of 0001 and 0002. Switching the item to 基本工资 changes 900
    // to 1000, and the next check reads 0002's 基本工资 of 1200.
    QCOMPARE(wages->table().series[0].values.last(), 900.0);
    b.w->itemBox()->setCurrentIndex(b.w->itemBox()->findText("基本工资"));
    QCOMPARE(wages->table().series[0].values.last(), 1000.0);
    QCOMPARE(wages->table().series[1].values.last(), 1200.0);
}

// The numbers as .xlsx (with the totals), the chart as PNG and as PDF, and the print preview.
void TestSckb::filesAndPrint()
{
    Board b;
    b.period("20150101", "20150131");
    QTemporaryDir dir;
    Msg::Script s;
    // This scripts the answer to the next save dialog: a name without an ending, plus the Excel
    // filter, so the file gets the .xlsx ending.
    s.file(dir.filePath("每日"), "Excel 2007+ (*.xlsx)");
    QTest::keyClick(focused(), Qt::Key_E, Qt::ControlModifier);
    // There is one row per day, followed by the totals row with 29.5 and 50.75.
    QCOMPARE(readXlsx(dir.filePath("每日.xlsx")),
             QString("日期|数量|金额\n2015-01-05 00:00:00|13|21\n2015-01-06 00:00:00|15|26\n"
                     "2015-01-31 00:00:00|1.5|3.75\n合计：|29.5|50.75\n"));

    s.file(dir.filePath("图"), "PDF文件(*.pdf)");
    QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
    const QString text = PdfText::read(dir.filePath("图.pdf"));
    QVERIFY2(text.contains("每日产量") && text.contains("2015-01-01至2015-01-31") && text.contains("01-06"),
             qPrintable(text));
    // The PDF filter is chosen but the name ends in .PNG, and the PNG written shows that the
    // ending wins.
    s.file(dir.filePath("图.PNG"), "PDF文件(*.pdf)"); // the name's ending decides
    QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(QImage(dir.filePath("图.PNG")).size(), QSize(1200, 800));
    // None of the three saves raised a message.
    QVERIFY(s.messages.isEmpty());

    // This records the dialogs shown, so the print preview is seen without anyone having to close
    // it.
    ModalScript m;
    QTest::keyClick(focused(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(m.shown, QStringList{"QPrintPreviewDialog"});
}

void TestSckb::refusalsAndEsc()
{
    Board b;
    Msg::Script s;
    // The period runs backwards, so F5 is refused and focus returns to the start date.
    b.period("20150201", "20150131");
    QCOMPARE(s.texts(), QStringList{"起始日期不能晚于终止日期"});
    QCOMPARE(focused(), b.w->filters()->edtSDT);
    // The dashboard's filters: dates, order, spec, department; Enter moves on.
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(b.w->filters()->cboOrder->isAncestorOf(focused()) || focused() == b.w->filters()->cboOrder);
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), b.w->filters()->edtGz);
    QVERIFY(!b.w->filters()->edtWorker->isVisible());

    // The guarded pointer turns null once Esc has closed and deleted the board, which leaves no
    // sub-window.
    QPointer<TfrmSckb> w = b.w;
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!w);
    QCOMPARE(b.windows(), 0);
}

QTEST_MAIN(TestSckb)
#include "tst_sckb.moc"
