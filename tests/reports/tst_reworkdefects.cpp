// Rework and defect deductions: their prices, the month's quantity a deduction may take back, and
// how the register, the summary, the statement and the wage sheet show and count them.
#include "masterdata/ProcessCatalogue.h"
#include "piecework/PieceworkImport.h"
#include "piecework/PieceworkNames.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "reports/WorkerStatement.h"
#include "store/AppError.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageSheet.h"

#include <QtTest>

namespace {

// Builds a row for spec 01 from bracketed worker and process codes, then overwrites the day,
// price, quantity, kind and reason, so each test states its numbers directly instead of taking the
// book's price.
PieceworkRow record(const char *wk, const char *gx, const QDate &day, double price, double sl,
                    RecordKind kind = RecordKind::Normal, const QString &reason = QString())
{
    PieceworkRow row = PieceworkRecords::rowFromEntry({QStringLiteral("[%1]").arg(QLatin1String(wk)), "[01]",
                                                      QStringLiteral("[%1]").arg(QLatin1String(gx))});
    row.dt = day;
    row.price = price;
    row.sl = sl;
    row.rkind = int(kind);
    row.reason = reason;
    return row;
}

// The refusal save() throws, or empty text when it saved.
QString refusalOf(TestDb &t, const PieceworkRow &row, EditMode mode = EditMode::Add, const PieceworkRow &read = {})
{
    // A row that saves yields empty text; an AppError yields its message. Any other exception
    // escapes to the test. For Add, the default empty row stands in as what was read.
    try {
        PieceworkRecords::save(t.db(), mode, row, "admin", PieceworkRecords::StoredAmount::Computed, read);
        return QString();
    } catch (const AppError &e) {
        return e.message();
    }
}

// Keeps an unchanged copy of the process as it was read and saves the edited one against it in
// Modify mode. Only the rework price differs between the two, and reworkAtItsPrice later finds
// that change in oplog.
void setReworkPrice(TestDb &t, const char *gx, double price)
{
    ProcessRow p = ProcessCatalogue::find(t.db(), "01", gx);
    const ProcessRow read = p;
    p.rwprice = price;
    ProcessCatalogue::save(t.db(), EditMode::Modify, p, read);
}

} // namespace

class TestReworkDefects : public QObject {
    Q_OBJECT
private slots:
    void reworkAtItsPrice();
    void kindRefusals_data();
    void kindRefusals();
    void deductionWithinTheMonth();
    void kindsInEveryReport();
    void importAndCommandLineRefuse();
};

// Prices rework three ways: the ordinary price when the process has no rework price, the rework
// price once set, and the rework price raised by the rest-day rate. Copying a spec carries its
// rework prices along, and a price with too many decimals is refused.
void TestReworkDefects::reworkAtItsPrice()
{
    TestDb t;
    SeedMasterData(t); // 01/01 裁剪 1.5, 01/02 缝制 2
    const QDate day(2015, 1, 5);
    // Without a rework price of its own, rework is paid the book's price.
    QCOMPARE(PieceworkRecords::processPrice(t.db(), "01", "02", day, RecordKind::Rework).price, 2.0);

    setReworkPrice(t, "01", 0.8);
    QCOMPARE(ProcessCatalogue::find(t.db(), "01", "01").rwprice, std::optional<double>(0.8));
    QCOMPARE(t.scalar("select count(*) from oplog where detail like '%返工单价%0.8%'").toInt(), 1);
    const PieceworkRecords::ProcessPrice rework =
        PieceworkRecords::processPrice(t.db(), "01", "01", day, RecordKind::Rework);
    QCOMPARE(rework.price, 0.8);
    QCOMPARE(PieceworkRecords::processPrice(t.db(), "01", "01", day).price, 1.5); // ordinary work as before

    // 7 pieces at the rework price 0.8 give the stored amount 5.6.
    const PieceworkRow saved =
        PieceworkRecords::save(t.db(), EditMode::Add, record("0001", "01", day, rework.price, 7, RecordKind::Rework), "admin");
    QCOMPARE(saved.je, 5.6);
    const PieceworkRow stored = PieceworkRecords::stored(t.db(), saved.pid);
    QCOMPARE(stored.rkind, int(RecordKind::Rework));
    QCOMPARE(stored.reason, QString()); // only a deduction has a reason
    QVERIFY(!stored.provisional);

    // Rework on a rest day: the rework price times the day's rate.
    PieceworkRow overtime = record("0001", "01", QDate(2015, 1, 10), PieceworkRecords::overtimePrice(0.8, 2), 1,
                                   RecordKind::Rework);
    overtime.jbkind = int(Overtime::RestDay);
    // overtimePrice(0.8, 2) doubles the rework price, so one piece on the Saturday comes to 1.6.
    QCOMPARE(PieceworkRecords::save(t.db(), EditMode::Add, overtime, "admin").je, 1.6);

    // A copied spec takes its rework prices along.
    t.insert("jjgz", {{"gzcode", "03"}, {"gzname", "夹克"}});
    ProcessCatalogue::copyProcesses(t.db(), "01", "03");
    QCOMPARE(ProcessCatalogue::find(t.db(), "03", "01").rwprice, std::optional<double>(0.8));
    // 02 never had a rework price, so its copy has none either; 01's copy keeps 0.8.
    QCOMPARE(ProcessCatalogue::find(t.db(), "03", "02").rwprice, std::nullopt);

    ProcessRow bad = ProcessCatalogue::find(t.db(), "01", "02");
    bad.rwprice = 1.234567;
    QCOMPARE(ProcessCatalogue::check(t.db(), EditMode::Modify, bad), QString("返工单价不正确"));
}

void TestReworkDefects::kindRefusals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<double>("sl");
    QTest::addColumn<QString>("refusal");
    // Kind 2 is a defect deduction, as pid 3 in deductionWithinTheMonth is marked. A reason of
    // only spaces is refused just like an empty one.
    QTest::newRow("deduction without a reason") << 2 << "" << -1.0 << "请选择次品原因";
    QTest::newRow("blank reason") << 2 << "  " << -1.0 << "请选择次品原因";
    QTest::newRow("positive deduction") << 2 << "污渍" << 1.0 << "次品扣款的数量必须是负数";
    // 5 matches none of the kinds these tests use, so the kind itself is refused before quantity
    // or reason are looked at.
    QTest::newRow("unknown kind") << 5 << "" << 1.0 << "记录类别不正确";
}

void TestReworkDefects::kindRefusals()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QFETCH(double, sl);
    QFETCH(QString, refusal);
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 10, 15);
    QCOMPARE(refusalOf(t, record("0001", "01", QDate(2015, 1, 6), 1.5, sl, RecordKind(kind), reason)), refusal);
    // Only the seeded record remains, so a refused row leaves nothing behind in jjdata.
    QCOMPARE(t.scalar("select count(*) from jjdata").toInt(), 1);
}

// Counted: 0001's January pieces of 01/01. Ordinary and rework pieces add up, 8 + 2 = 10, even at
// a late time of day, and earlier deductions take 3. A further -7.5 therefore overruns the
// remaining 7 by 0.5. Pids 4 to 7 differ in month, process or worker and add nothing.
void TestReworkDefects::deductionWithinTheMonth()
{
    TestDb t;
    SeedMasterData(t);
    // January: 0001 made 8 ordinary and 2 rework pieces of 01/01, with 3 deducted already; other
    // months, workers and processes do not count.
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 8, 12);
    AddRecord(t, 2, "2015-01-06 14:30:00", "01", "01", "0001", 1.5, 2, 3);
    AddRecord(t, 3, "2015-01-07", "01", "01", "0001", 1.5, -3, -4.5);
    t.exec("update jjdata set rkind=1 where pid=2");
    t.exec("update jjdata set rkind=2, reason='污渍' where pid=3");
    AddRecord(t, 4, "2014-12-31", "01", "01", "0001", 1.5, 50, 75);
    AddRecord(t, 5, "2015-02-01", "01", "01", "0001", 1.5, 50, 75);
    AddRecord(t, 6, "2015-01-05", "01", "02", "0001", 2, 50, 100);
    AddRecord(t, 7, "2015-01-05", "01", "01", "0002", 1.5, 50, 75);

    const QDate day(2015, 1, 31);
    const PieceworkRow beyond = record("0001", "01", day, 1.5, -7.5, RecordKind::Defect, "破损");
    const PieceworkRecords::MonthQuantity m = PieceworkRecords::monthQuantity(t.db(), beyond);
    QCOMPARE(m.made, 10.0);
    QCOMPARE(m.taken, 3.0);
    QCOMPARE(m.excess, 0.5);
    QCOMPARE(PieceworkRecords::beyondMonthQuestion(t.db(), beyond),
             QString("该员工本月该工序做了10，已扣3，本次扣7.5，超出0.5。\n仍要保存吗？"));
    // save() does not ask the question; it refuses with text that points the clerk to the entry
    // window. The record count stays at 7.
    const QString refusal = refusalOf(t, beyond);
    QCOMPARE(refusal, QString("扣减的数量超出该员工本月该工序的数量（做了10，已扣3，超出0.5）；"
                              "导入和命令行不询问，不能保存，确需保存请在计件数据录入窗口中确认"));
    QCOMPARE(t.scalar("select count(*) from jjdata").toInt(), 7);

    // Exactly what is left is taken; a rework record asks nothing.
    PieceworkRow all = beyond;
    // -7 takes exactly the 10 - 3 left, so no question arises and 1.5 × -7 saves as -10.5.
    all.sl = -7;
    QCOMPARE(PieceworkRecords::beyondMonthQuestion(t.db(), all), QString());
    const PieceworkRow saved = PieceworkRecords::save(t.db(), EditMode::Add, all, "admin");
    QCOMPARE(saved.je, -10.5);
    QCOMPARE(PieceworkRecords::stored(t.db(), saved.pid).reason, QString("破损"));
    QCOMPARE(t.scalar("select count(*) from oplog where kind='piece-add' and detail like '%类别%次品扣款%次品原因%破损%'")
                 .toInt(),
             1);

    // Modified, the record's own quantity is not counted against it; one more piece is refused,
    // unless the clerk said to save it anyway.
    PieceworkRow more = saved;
    more.sl = -8;
    // In Modify the record's own -7 is left out of "taken", so -8 overruns 10 - 3 by 1 and is
    // refused.
    QVERIFY(refusalOf(t, more, EditMode::Modify, saved).startsWith("扣减的数量超出"));
    // BeyondMonth::Allow stands for the clerk's yes: the same -8 saves, at 1.5 × -8 = -12.
    const PieceworkRow allowed = PieceworkRecords::save(t.db(), EditMode::Modify, more, "admin",
                                                        PieceworkRecords::StoredAmount::Computed, saved,
                                                        PieceworkRecords::BeyondMonth::Allow);
    QCOMPARE(allowed.je, -12.0);
    QCOMPARE(t.scalar("select sl from jjdata where pid=" + QString::number(saved.pid)).toDouble(), -8.0);
    // Deleted like any record.
    PieceworkRecords::remove(t.db(), PieceworkRecords::stored(t.db(), saved.pid));
    QCOMPARE(t.scalar("select count(*) from jjdata").toInt(), 7);
}

// Six records of one worker in January: ordinary 15.00, rest-day overtime 12.00, rework 3.00 at
// the rework price 1, and three deductions of -3.00, -3.00 and -1.50. Every report must show each
// kind apart and total the amounts with their signs.
void TestReworkDefects::kindsInEveryReport()
{
    TestDb t;
    SeedMasterData(t);
    const QDate day(2015, 1, 5), saturday(2015, 1, 10);
    setReworkPrice(t, "01", 1);
    const auto save = [&](PieceworkRow row, int jbkind = 0) {
        row.jbkind = jbkind;
        return PieceworkRecords::save(t.db(), EditMode::Add, row, "admin");
    };
    save(record("0001", "01", day, 1.5, 10));                                      // 15.00
    save(record("0001", "01", saturday, 3, 4), int(Overtime::RestDay));              // 12.00, overtime
    save(record("0001", "01", day, 1, 3, RecordKind::Rework));                     // 3.00
    save(record("0001", "01", day, 1.5, -2, RecordKind::Defect, "污渍"));          // -3.00
    save(record("0001", "01", saturday, 3, -1, RecordKind::Defect, "污渍"), int(Overtime::RestDay)); // -3.00
    save(record("0001", "01", day, 1.5, -1, RecordKind::Defect, "破损"));          // -1.50

    PieceworkFilter f;
    f.period = Period::month({2015, 1});
    RecordSet list;
    PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
    QStringList kinds;
    for (int r = 0; r < list.rowCount(); ++r)
        kinds << list.fieldText(r, list.fieldIndex("rkind"));
    // Register order, as the test expects it, is not the order of saving. Each deduction shows its
    // reason, and a rest-day deduction shows both labels.
    const QStringList expected{"", "返工", "次品扣款（污渍）", "次品扣款（破损）", "休息日加班", "次品扣款（污渍），休息日加班"};
    QCOMPARE(kinds, expected);
    QCOMPARE(PieceworkRecords::rowAt(list, 2).reason, QString("污渍"));

    // By process: ordinary work, rework and each reason apart; the overtime part beside them.
    RecordSet byProcess;
    // Four rows. Ordinary work is 10 + 4 = 14 pieces and 15 + 12 = 27.00, of which overtime is 4
    // and 12.00. 污渍 is -2 + -1 = -3 and -6.00, with -1 and -3.00 on the rest day. Then come 破损 and
    // rework.
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode::ByProcess, f, byProcess), 4);
    QStringList lines;
    for (int r = 0; r < byProcess.rowCount(); ++r)
        lines << PieceworkSummary::csvLine(byProcess, r).trimmed().section(',', 9);
    QCOMPARE(lines, (QStringList{"件,14,27.00,,4,12.00", "件,-3,-6.00,次品扣款（污渍）,-1,-3.00",
                                 "件,-1,-1.50,次品扣款（破损）,0,0.00", "件,3,3.00,返工,0,0.00"}));
    // By worker: one row, the signed sums, and the overtime part; the same from the month totals.
    RecordSet byWorker;
    // One row for the worker. Quantity is 10 + 4 + 3 - 2 - 1 - 1 = 13, amount 15 + 12 + 3 - 3 - 3
    // - 1.5 = 22.50, and the overtime part is 4 - 1 = 3 and 12 - 3 = 9.00.
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode::ByWorker, f, byWorker), 1);
    QCOMPARE(PieceworkSummary::csvLine(byWorker, 0).trimmed().section(',', 10),
             QString("13,22.50,,3,9.00"));

    const WorkerStatement s = WorkerStatement::load(t.db(), {2015, 1}, "0001");
    QStringList statement;
    for (const StatementRecord &r : s.records)
        statement << r.kind;
    // The statement lists the same kind labels in the same order as the register.
    QCOMPARE(statement, expected);
    QCOMPARE(s.totalAmount, 22.5);
    QCOMPARE(s.totalQuantity, 13.0);

    // The wage sheet counts them signed: JJe 22.50, JSl 13, of which overtime JJeJB 9.00.
    addItems(t, {"计件工资", "计件数量", "加班计件"});
    addFormula(t, "f1", "JJe");
    addFormula(t, "f2", "JSl");
    addFormula(t, "f3", "JJeJB");
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    // calculate() returning an empty list is taken as success before any values are read.
    QVERIFY(sheet.calculate().isEmpty());
    // Only 0001's row is checked; value_or(-1) makes a missing value show up as -1 rather than
    // pass unnoticed.
    for (int r = 0; r < sheet.rowCount(); ++r)
        if (sheet.worker(r).wkcode == "0001")
            QCOMPARE(QStringLiteral("%1 %2 %3")
                         .arg(sheet.value(r, 0).value_or(-1))
                         .arg(sheet.value(r, 1).value_or(-1))
                         .arg(sheet.value(r, 2).value_or(-1)),
                     QString("22.5 13 9"));
}

// Import and the command line must refuse a deduction beyond the month's quantity instead of
// asking. Pieces listed later in the file still count towards the month.
void TestReworkDefects::importAndCommandLineRefuse()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 4, 6);
    QTemporaryDir dir;
    const QString file = dir.filePath("back.csv");
    // Truncate lets the second call replace the first file's rows under the same header.
    const auto write = [&](const QString &rows) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("日期,员工代码,产品规格,工序名称,数量,单价\n" + rows).toUtf8());
    };
    // 4 in the database and 1 in the file: taking back 3 and then 3 more leaves 5 - 6 < 0; the
    // file's own pieces count wherever they stand in it.
    write("2015-01-20,0001,衬衫,裁剪,-3,1.5\n2015-01-21,0001,衬衫,裁剪,-3,1.5\n2015-01-22,0001,衬衫,裁剪,1,1.5\n");
    ImportReport report = PieceworkImport::dryRun(t.db(), file);
    QCOMPARE(report.good, 2);
    QCOMPARE(report.lineText(report.rows[1]),
             QString("第3行：扣减的数量超出该员工本月该工序的数量（做了5，已扣3，超出1）；"
                     "导入和命令行不询问，不能保存，确需保存请在计件数据录入窗口中确认"));

    const Cli::Result refused = Cli::run({"import", file, "--dir", t.dir()});
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.out.contains("第3行：扣减的数量超出") && refused.err.contains("有1行不能导入"),
             qPrintable(refused.err + refused.out));
    // One refused line stops the whole import, so even the two good rows are not stored.
    QCOMPARE(t.scalar("select count(*) from jjdata").toInt(), 1);

    // Within the month's quantity the same rows are imported.
    write("2015-01-20,0001,衬衫,裁剪,-3,1.5\n2015-01-21,0001,衬衫,裁剪,-2,1.5\n2015-01-22,0001,衬衫,裁剪,1,1.5\n");
    const Cli::Result done = Cli::run({"import", file, "--dir", t.dir()});
    QCOMPARE(done.exitCode, 0);
    // -3 and -2 take exactly the 5 made, and the stored sum 4 - 3 - 2 + 1 comes to 0.
    QCOMPARE(t.scalar("select sum(sl) from jjdata").toDouble(), 0.0);
}

QTEST_MAIN(TestReworkDefects)
#include "tst_reworkdefects.moc"
