// The worker's monthly statement: its records and totals against the register and the wage
// sheet of the same worker and month, its wage items, and the PDF jjgz-cli statement writes.

#include "piecework/PieceworkImport.h"
#include "piecework/PieceworkNames.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "reports/WorkerStatement.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/SystemParams.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"
#include "tests/support/PdfText.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

Cli::Result runCli(const QStringList &args)
{
    return Cli::run(QStringList{"statement"} + args);
}

// January 2015 of three workers, with records of the months around it that must stay out,
// and a calculated wage month: 计件工资 = JJe, 补贴 typed, 实发 = 计件工资 + 补贴, a remark.
void seedMonth(TestDb &t)
{
    SeedMasterData(t);
    SystemParams::setCompanyName(t.db(), "甲乙服装厂");
    AddRecord(t, 1, "2014-12-31", "01", "01", "0001", 1.5, 100, 150);
    AddRecord(t, 2, "2015-01-05", "01", "02", "0001", 2, 3, 6);
    AddRecord(t, 3, "2015-01-03", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 4, "2015-01-03", "01", "03", "0001", 0.5, 7, 3.5);
    AddRecord(t, 5, "2015-01-03", "02", "01", "0002", 1.2, 5, 6);
    AddRecord(t, 6, "2015-01-31 16:30:00", "02", "02", "0001", 2.5, 1.5, 3.75);
    AddRecord(t, 7, "2015-02-01", "01", "01", "0001", 1.5, 100, 150);
    AddRecord(t, 8, "2015-01-20", "01", "01", "0003", 1.5, 2, 3);
    // A price overridden at entry, its amount kept as entered.
    AddRecord(t, 9, "2015-01-05", "01", "01", "0001", 1.23456, 3, 3.7);
    addItems(t, {"计件工资", "补贴", "实发工资"});
    addTextItem(t, "备注", 8);
    addFormula(t, "f1", "JJe");
    addFormula(t, "f3", "f1+f2");
}

int rowOf(const WageSheet &s, const QString &wkcode)
{
    for (int r = 0; r < s.rowCount(); ++r)
        if (s.worker(r).wkcode == wkcode)
            return r;
    return -1;
}

} // namespace

class TestStatement : public QObject {
    Q_OBJECT
private slots:
    void agreesWithRegisterAndWageSheet();
    void pageLines();
    void monthNotCalculatedAndUnknownWorkers();
    void longStatementPages();
    void pdfFromCommandLine();
    void dayStoredWithoutTimeCountsEverywhere();
};

void TestStatement::agreesWithRegisterAndWageSheet()
{
    TestDb t;
    seedMonth(t);
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    sheet.setValue(rowOf(sheet, "0001"), sheet.itemIndex("f2"), 88.8);
    sheet.calculate();
    sheet.save();

    for (const char *code : {"0001", "0002", "0003"}) {
        const WorkerStatement s = WorkerStatement::load(t.db(), {2015, 1}, code);

        // The register for the same worker and month.
        PieceworkFilter f;
        f.period = Period::month({2015, 1});
        f.wkcode = code;
        RecordSet list;
        PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
        double sl = 0, je = 0;
        QList<qint64> pids;
        for (int r = 0; r < list.rowCount(); ++r) {
            sl += list.value(r, "sl").toDouble();
            je += list.value(r, "je").toDouble();
            pids << list.value(r, "pid").toLongLong();
        }
        QList<qint64> statementPids;
        for (const StatementRecord &r : s.records)
            statementPids << r.pid;
        QCOMPARE(statementPids, pids); // the same records in the same order
        QCOMPARE(s.totalQuantity, sl);
        QCOMPARE(s.totalAmount, RoundFixed(2, je));

        // The wage sheet: its piece-work amount, and the items as calculated and saved.
        const int row = rowOf(sheet, code);
        QCOMPARE(s.totalAmount, RoundFixed(2, sheet.pieceAmount(row)));
        QCOMPARE(s.totalQuantity, sheet.pieceQuantity(row));
        QVERIFY(s.hasWages);
        QStringList names, values;
        for (const StatementWage &w : s.wages) {
            names << w.name;
            values << w.value;
        }
        QCOMPARE(names, (QStringList{"计件工资", "补贴", "实发工资", "备注"}));
        QCOMPARE(values[0], QString::number(*sheet.value(row, 0), 'f', 2));
        QCOMPARE(values[2], QString::number(*sheet.value(row, 2), 'f', 2));
    }
    const WorkerStatement s = WorkerStatement::load(t.db(), {2015, 1}, "0001");
    QCOMPARE(s.totalAmount, 31.95); // 6 + 15 + 3.5 + 3.75 + 3.7
    QCOMPARE(s.wages[1].value, QString("88.80"));
    QCOMPARE(s.wages[2].value, QString("120.75"));
    QCOMPARE(s.wkname, QString("张三"));
    QCOMPARE(s.bmname, QString("裁剪车间"));
}

void TestStatement::pageLines()
{
    TestDb t;
    seedMonth(t);
    const PrintTable page = WorkerStatement::load(t.db(), {2015, 1}, "0001").printTable("甲乙服装厂");
    QCOMPARE(page.title, QString("员工对账单"));
    QCOMPARE(page.headerText(),
             QString("  员工：0001 张三    部门：裁剪车间    工资月份：2015年1月    单位：甲乙服装厂"));
    QStringList rows;
    for (int r = 0; r < page.rowCount; ++r) {
        QStringList cells;
        for (int c = 0; c < page.columns.size(); ++c)
            cells << page.cell(r, c);
        rows << cells.join('|') + (page.boldRow(r) ? " (bold)" : "");
    }
    QCOMPARE(rows, (QStringList{
                       "2015-01-03|衬衫|裁剪|件|1.50000|10|15.00|",
                       "2015-01-03|衬衫|熨烫|件|0.50000|7|3.50|",
                       "1月3日小计|||||17|18.50| (bold)",
                       "2015-01-05|衬衫|缝制|件|2.00000|3|6.00|",
                       "2015-01-05|衬衫|裁剪|件|1.23456|3|3.70|",
                       "1月5日小计|||||6|9.70| (bold)",
                       "2015-01-31|长裤|缝制|条|2.50000|1.5|3.75|",
                       "1月31日小计|||||1.5|3.75| (bold)",
                   }));
    QCOMPARE(page.columns[0].footer, QString("本月合计"));
    QCOMPARE(page.columns[5].footer, QString("24.5"));
    QCOMPARE(page.columns[6].footer, QString("31.95"));
    QCOMPARE(page.closingLines,
             (QStringList{"本月工资尚未计算", "",
                          "员工签字：______________\t核对人：______________\t日期：______________"}));
}

void TestStatement::monthNotCalculatedAndUnknownWorkers()
{
    TestDb t;
    seedMonth(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1}); // wage records, nothing calculated: all 0
    const WorkerStatement prepared = WorkerStatement::load(t.db(), {2015, 1}, "0002");
    QVERIFY(prepared.hasWages);
    QCOMPARE(prepared.wages.first().value, QString("0.00"));
    QCOMPARE(prepared.wages.last().value, QString()); // the empty remark

    // February has records of 0001 and no wage records at all.
    const WorkerStatement feb = WorkerStatement::load(t.db(), {2015, 2}, "0001");
    QVERIFY(!feb.hasWages);
    QCOMPARE(feb.records.size(), size_t(1));
    QCOMPARE(feb.printTable("").closingLines.first(), QString("本月工资尚未计算"));

    // A worker who left the roster still gets the statement of his records.
    t.exec("delete from worker where wkcode='0003'");
    const WorkerStatement gone = WorkerStatement::load(t.db(), {2015, 1}, "0003");
    QCOMPARE(gone.wkname, QString());
    QCOMPARE(gone.totalAmount, 3.0);
    try {
        WorkerStatement::load(t.db(), {2015, 3}, "0003");
        QFAIL("a statement of nobody");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("员工不存在：0003"));
    }
    // Codes compare without regard to letter case, and each worker comes once.
    t.insert("worker", {{"wkcode", "A01"}, {"wkname", "赵六"}});
    AddRecord(t, 20, "2015-01-09", "01", "01", "a01", 1.5, 2, 3);
    // Registered after January was prepared: the month has wages, but none for him.
    const WorkerStatement late = WorkerStatement::load(t.db(), {2015, 1}, "a01");
    QCOMPARE(late.wkname, QString("赵六"));
    QVERIFY(!late.hasWages);
    QCOMPARE(late.printTable("").closingLines.first(), QString("该员工本月没有工资记录"));
    QCOMPARE(WorkerStatement::workersOfMonth(t.db(), {2015, 1}), (QStringList{"0001", "0002", "0003", "a01"}));
}

void TestStatement::longStatementPages()
{
    TestDb t;
    SeedMasterData(t);
    for (int i = 0; i < 90; ++i)
        AddRecord(t, i + 1, QDate(2015, 1, 1 + i / 3).toString("yyyy-MM-dd"), "01", "01", "0002", 1.5, 2, 3);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    // Two statements in one file: each starts on a page of its own and names its worker on
    // every page; the total, the wage part and the signatures close the last page of each.
    GridPrintRenderer::writePdf(pdf, QList<PrintTable>{
                                         WorkerStatement::load(t.db(), {2015, 1}, "0002").printTable("甲乙服装厂"),
                                         WorkerStatement::load(t.db(), {2015, 1}, "0003").printTable("甲乙服装厂"),
                                     });
    const QStringList pages = PdfText::read(pdf).split('\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
    for (int p = 0; p < pages.size() - 1; ++p) {
        QVERIFY2(pages[p].contains("员工：0002 李四"), qPrintable(pages[p]));
        QCOMPARE(pages[p].contains("员工签字"), p == pages.size() - 2);
    }
    QVERIFY(QRegularExpression("本月合计\\s+180\\s+270\\.00").match(pages[pages.size() - 2]).hasMatch());
    QVERIFY(pages.last().contains("员工：0003 王五"));
    QVERIFY(QRegularExpression("本月合计\\s+0\\s+0\\.00").match(pages.last()).hasMatch());
    QVERIFY(pages.last().contains("本月工资尚未计算") && pages.last().contains("员工签字"));
}

void TestStatement::pdfFromCommandLine()
{
    TestDb t;
    seedMonth(t);
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    sheet.calculate();
    sheet.save();
    QTemporaryDir out;
    const QString one = out.filePath("0001.pdf");
    Cli::Result run = runCli({"2015-01", "--worker", "0001", "--pdf", one, "--dir", t.dir()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("0001 张三：计件5条，数量 24.5，金额 31.95，工资项目4项\n"), qPrintable(run.out));
    QString text = PdfText::read(one);
    QVERIFY2(text.contains("员工对账单"), qPrintable(text));
    QVERIFY(text.contains("员工：0001 张三"));
    QVERIFY(QRegularExpression("1月3日小计\\s+17\\s+18\\.50").match(text).hasMatch());
    QVERIFY2(QRegularExpression("本月合计\\s+24\\.5\\s+31\\.95").match(text).hasMatch(), qPrintable(text));
    QVERIFY2(QRegularExpression("计件工资：31\\.95\\s+补贴：0\\.00\\s+实发工资：31\\.95").match(text).hasMatch(),
             qPrintable(text));
    QVERIFY(text.contains("员工签字：") && text.contains("核对人："));
    QVERIFY(!text.contains("2014-12-31") && !text.contains("2015-02-01"));

    // --all: one statement per worker of the month, each from a new page, into one file.
    const QString all = out.filePath("all.pdf");
    run = runCli({"2015-01", "--all", "--pdf", all, "--dir", t.dir()});
    QCOMPARE(run.exitCode, 0);
    text = PdfText::read(all);
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QStringList heads;
    for (const QString &page : pages) {
        const auto m = QRegularExpression("员工：(\\d+ \\S+)").match(page);
        heads << (m.hasMatch() ? m.captured(1) : "?");
    }
    QCOMPARE(heads, (QStringList{"0001 张三", "0002 李四", "0003 王五"}));
    // Written under a temporary name and renamed: nothing else is left in the folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"0001.pdf", "all.pdf"}));

    QCOMPARE(runCli({"2015-01", "--worker", "0099", "--pdf", all, "--dir", t.dir()}).exitCode, 1);
    QCOMPARE(runCli({"2015-13", "--worker", "0001", "--pdf", all, "--dir", t.dir()}).exitCode, 2);
    QCOMPARE(runCli({"2015-01", "--worker", "0001", "--all", "--pdf", all, "--dir", t.dir()}).exitCode, 2);
    QCOMPARE(runCli({"2015-01", "--worker", "0001", "--dir", t.dir()}).exitCode, 2);
    run = runCli({"2015-06", "--all", "--pdf", all, "--dir", t.dir()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains("ERROR: 2015年6月没有计件记录或工资记录"));
}

// Another tool (or an older file) stores the day without a time of day. Such a record belongs
// to its day in the register, the summary and the statement alike, and the import sees it as
// the record a file row repeats.
void TestStatement::dayStoredWithoutTimeCountsEverywhere()
{
    TestDb t;
    SeedMasterData(t);
    const auto add = [&](int pid, const char *dt, double sl, double je) {
        t.insert("jjdata", {{"pid", pid}, {"dt", dt}, {"gzcode", "01"}, {"gxcode", "01"}, {"wkcode", "0001"},
                            {"price", 1.5}, {"sl", sl}, {"je", je}, {"opername", "admin"}});
    };
    add(1, "2015-01-01", 2, 3);              // January, no time
    add(2, "2015-01-01 00:00:00", 4, 6);     // the same day, as the program stores it
    add(3, "2015-01-31", 1, 1.5);            // the last day, no time
    add(4, "2014-12-31 23:59:59", 100, 150); // December
    add(5, "2015-02-01", 100, 150);          // February, no time
    // January: 7 pieces, 10.50.

    PieceworkFilter january;
    january.period = Period::month({2015, 1});
    RecordSet list;
    PieceworkRecords::openRegister(t.db(), january, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())),
                                   list);
    QList<qint64> pids;
    for (int r = 0; r < list.rowCount(); ++r)
        pids << list.value(r, "pid").toLongLong();
    QCOMPARE(pids, (QList<qint64>{1, 2, 3}));

    RecordSet byDate;
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode::ByDate, january, byDate), 2); // one row per day
    QCOMPARE(PieceworkSummary::csvLine(byDate, 0), QString("2015-01-01,,,,,,,,,,6,9.00,,0,0.00\n"));
    QCOMPARE(PieceworkSummary::csvLine(byDate, 1), QString("2015-01-31,,,,,,,,,,1,1.50,,0,0.00\n"));
    RecordSet byWorker;
    PieceworkSummary::run(t.db(), SummaryMode::ByWorker, january, byWorker);
    QCOMPARE(PieceworkSummary::csvLine(byWorker, 0), QString(",01,裁剪车间,0001,张三,,,,,,7,10.50,,0,0.00\n"));

    const WorkerStatement s = WorkerStatement::load(t.db(), {2015, 1}, "0001");
    QCOMPARE(s.records.size(), size_t(3));
    QCOMPARE(s.totalQuantity, 7.0);
    QCOMPARE(s.totalAmount, 10.5);
    QCOMPARE(WorkerStatement::workersOfMonth(t.db(), {2015, 2}), QStringList{"0001"});

    QTemporaryDir dir;
    const QString file = dir.filePath("rows.csv");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("日期,员工代码,产品规格,工序名称,数量,单价\n"
            "2015-01-31,0001,衬衫,裁剪,1,1.5\n"
            "2015-02-01,0001,衬衫,裁剪,100,1.5\n");
    f.close();
    QCOMPARE(PieceworkImport::dryRun(t.db(), file).duplicates, 2);
}

QTEST_MAIN(TestStatement)
#include "tst_statement.moc"
