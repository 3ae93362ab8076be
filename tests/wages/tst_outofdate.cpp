// A month is out of date when its piece-work changed after its last calculation, or when its rows
// were made and never calculated: every path that writes piece-work marks it (the totals'
// triggers see them all), only a calculation's save clears it, and closing and paying refuse or
// ask. Workers with piece-work in a month are on its sheet, those who left in it too.

#include "maintenance/DataInitialiser.h"
#include "piecework/PieceworkRecords.h"
#include "store/AppError.h"
#include "store/MonthVersion.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/BankFile.h"
#include "wages/MonthCarry.h"
#include "wages/MonthClosing.h"
#include "wages/WageSheet.h"

#include <QtTest>
#include <functional>

namespace {

using F = MonthVersion::Freshness;
const WageMonth kJan{2015, 1};

// 0001 and 0002 employed, 0003 left with piece-work in January, 0004 left with none; items
// 基本工资 (typed) and 计件工资 = JJe; a spec with processes 01 (2.00) and 02.
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    addWorker(t, "0003", "王五", "01", 1);
    addWorker(t, "0004", "赵六", "01", 1);
    addItems(t, {"基本工资", "计件工资"});
    addFormula(t, "f2", "JJe");
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"unit", "件"}, {"price", 2}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "02"}, {"gxname", "缝合"}, {"unit", "件"}, {"price", 3.25}});
    t.insert("jjdata", {{"pid", 1}, {"dt", "2015-01-05 00:00:00"}, {"wkcode", "0001"}, {"gzcode", "0001"},
                        {"gxcode", "01"}, {"price", 2}, {"sl", 10}, {"je", 20}});
    t.insert("jjdata", {{"pid", 2}, {"dt", "2015-01-06 00:00:00"}, {"wkcode", "0003"}, {"gzcode", "0001"},
                        {"gxcode", "01"}, {"price", 2}, {"sl", 5}, {"je", 10}});
}

void calculate(TestDb &t, const WageMonth &m = kJan)
{
    WageSheet sheet(t.db());
    sheet.load(m);
    sheet.calculate();
    sheet.save();
}

PieceworkRow pieceRow(const QString &day, const QString &wkcode, double sl)
{
    PieceworkRow r;
    r.dt = QDate::fromString(day, Qt::ISODate);
    r.gzcode = "0001";
    r.gxcode = "01";
    r.wkcode = wkcode;
    r.price = 2;
    r.sl = sl;
    return r;
}

QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

QStringList sheetWorkers(TestDb &t, const WageMonth &m)
{
    WageSheet sheet(t.db());
    sheet.load(m, WageSheet::Prepare::Never);
    QStringList codes;
    for (int r = 0; r < sheet.rowCount(); ++r)
        codes << sheet.worker(r).wkcode + (sheet.worker(r).left ? "*" : "");
    return codes;
}

} // namespace

class OutOfDateTest : public QObject {
    Q_OBJECT

private slots:
    void everyPieceworkWriteMarksItsMonth();
    void onlyACalculationMakesAMonthCurrent();
    void closingAndPayingRefuseAnOutOfDateMonth();
    void workersWithPieceworkAreOnTheSheet();
    void upgradeTakesMonthsAsTheyWere();
    void commandLine();
};

// Whatever writes piece-work - the dialog's service, an import's batch, another program's own
// statement, clearing the data - the month it falls in is out of date, and no other month is.
void OutOfDateTest::everyPieceworkWriteMarksItsMonth()
{
    TestDb t;
    seed(t);
    const QSqlDatabase db = t.db();
    QCOMPARE(MonthVersion::freshness(db, kJan), F::Current); // no wage records yet: nothing to be out of
    WageSheet sheet(db);
    sheet.load({2015, 1});
    QCOMPARE(sheet.freshness(), F::NeverCalculated);
    calculate(t, {2015, 2});
    calculate(t);
    QCOMPARE(MonthVersion::freshness(db, kJan), F::Current);

    const PieceworkRow first = PieceworkRecords::stored(db, 1);
    const struct {
        const char *path;
        std::function<void()> write;
        F after;
    } writes[] = {
        {"entry", [&] { PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-01-20", "0002", 4), "admin"); },
         F::PieceworkChanged},
        {"correction",
         [&] {
             PieceworkRow changed = first;
             changed.sl = 11;
             PieceworkRecords::save(db, EditMode::Modify, changed, "admin", PieceworkRecords::StoredAmount::Computed,
                                    first);
         },
         F::PieceworkChanged},
        {"batch",
         [&] {
             std::vector<PieceworkRow> rows{pieceRow("2015-01-21", "0001", 1), pieceRow("2015-01-22", "0002", 2)};
             PieceworkRecords::addAll(db, rows, "admin");
         },
         F::PieceworkChanged},
        {"deletion", [&] { PieceworkRecords::remove(db, PieceworkRecords::stored(db, 2)); }, F::PieceworkChanged},
        {"another program", [&] { t.exec("update jjdata set je = je + 1 where pid = 1"); }, F::PieceworkChanged},
        {"moved out of the month",
         [&] {
             t.exec("update jjdata set dt = '2015-02-01 00:00:00' where pid = 1");
             QCOMPARE(MonthVersion::freshness(db, {2015, 2}), F::PieceworkChanged);
         },
         F::PieceworkChanged},
        {"clearing", [&] {
             DataInitialiser::Choice c;
             c.piecework = true;
             c.wages = false;
             DataInitialiser::run(db, c);
         },
         F::PieceworkChanged},
        // The price alone is not what the month is paid on, nor an update that changes nothing.
        {"price only", [&] { t.exec("insert into jjdata(pid,dt,wkcode,gzcode,gxcode,price,sl,je) values"
                                    "(90,'2015-01-25 00:00:00','0001','0001','01',2,1,2)");
                             calculate(t);
                             t.exec("update jjdata set price = 9 where pid = 90"); },
         F::Current},
        {"same values", [&] { t.exec("update jjdata set sl = sl, wkcode = wkcode"); }, F::Current},
    };
    for (const auto &w : writes) {
        w.write();
        QVERIFY2(MonthVersion::freshness(db, kJan) == w.after, w.path);
        QCOMPARE(MonthVersion::freshnessText(MonthVersion::freshness(db, kJan)),
                 w.after == F::Current ? QString() : QString("计件数据在计算后有变动"));
        calculate(t);
        QVERIFY2(MonthVersion::freshness(db, kJan) == F::Current, w.path);
    }
    // A record moved into February, and the clearing took it away again: February's totals are
    // what its calculation read, and it is current.
    QCOMPARE(MonthVersion::freshness(db, {2015, 2}), F::Current);
}

// Making rows (regenerate, carry) leaves a month never calculated; a change that comes in
// between the calculation's reading and its save leaves the month out of date.
void OutOfDateTest::onlyACalculationMakesAMonthCurrent()
{
    TestDb t;
    seed(t);
    const QSqlDatabase db = t.db();
    calculate(t);

    WageSheet sheet(db);
    sheet.load({2015, 1});
    sheet.calculate();
    PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-01-20", "0001", 100), "admin");
    sheet.save(); // the month's version is the sheet's: the save goes in, on figures of before
    QCOMPARE(MonthVersion::freshness(db, kJan), F::PieceworkChanged);
    QCOMPARE(MonthVersion::freshnessHint(F::PieceworkChanged), QString("计件数据在计算后有变动，请重新计算"));
    sheet.calculate();
    sheet.save();
    QCOMPARE(MonthVersion::freshness(db, kJan), F::Current);
    QCOMPARE(sheet.value(0, 1), std::optional<double>(220));

    sheet.regenerate({2015, 1}, sheet.version());
    QCOMPARE(MonthVersion::freshness(db, kJan), F::NeverCalculated);
    QCOMPARE(MonthVersion::freshnessHint(F::NeverCalculated), QString("工资数据生成后还没有计算，请先计算"));
    sheet.calculate();
    sheet.save();
    MonthCarry::carry(db, kJan, {2015, 3}, false, MonthVersion::read(db, {2015, 3}));
    QCOMPARE(MonthVersion::freshness(db, {2015, 3}), F::NeverCalculated);
    QCOMPARE(MonthVersion::freshness(db, kJan), F::Current);

    // A month whose records another program wrote without a row of its own counts as never calculated.
    t.exec("insert into gzdata(xyear,xmonth,wkcode) values(2014,6,'0001')");
    QCOMPARE(MonthVersion::freshness(db, {2014, 6}), F::NeverCalculated);
}

void OutOfDateTest::closingAndPayingRefuseAnOutOfDateMonth()
{
    TestDb t;
    seed(t);
    const QSqlDatabase db = t.db();
    const QDateTime when(QDate(2015, 2, 3), QTime(9, 0));
    WageSheet sheet(db);
    sheet.load({2015, 1});
    QCOMPARE(refusal([&] { MonthClosing::close(db, kJan, "admin", when); }), QString("2015-01月份工资数据生成后还没有计算，请先计算"));
    calculate(t);
    t.exec("update worker set bankacc='6222020200112233445'");
    PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-01-20", "0001", 4), "admin");
    QCOMPARE(refusal([&] { MonthClosing::close(db, kJan, "admin", when); }), QString("2015-01月份计件数据在计算后有变动，请先计算"));
    QVERIFY(!MonthClosing::state(db, kJan).closed);
    QCOMPARE(MonthClosing::state(db, kJan).freshness, F::PieceworkChanged);
    const BankFile::Preview preview = BankFile::prepare(db, kJan, "f2");
    QCOMPARE(preview.freshness, F::PieceworkChanged);
    QCOMPARE(MonthVersion::staleQuestion(kJan, preview.freshness, "生成代发文件"),
             QString("2015-01月份计件数据在计算后有变动，表中的工资不是按现在的计件数据算出的。仍要生成代发文件吗？"));
    calculate(t);
    MonthClosing::close(db, kJan, "admin", when);
    QVERIFY(MonthClosing::state(db, kJan).closed);

    // Closing before the month's last day is said first.
    QCOMPARE(MonthClosing::earlyNote({2015, 1}, QDate(2015, 1, 31)), QString());
    QCOMPARE(MonthClosing::earlyNote({2015, 2}, QDate(2015, 2, 27)),
             QString("本月还未结束：2015-02月份到2015-02-28才结束，结账后该月余下日子的计件数据都不能再录入"));

    // The bank file's name says what it holds.
    const struct {
        BankFile::FileType type;
        const char *name;
        bool taken;
    } names[] = {
        {BankFile::FileType::Xlsx, "pay.xlsx", true},     {BankFile::FileType::Xlsx, "/tmp/发放.XLSX", true},
        {BankFile::FileType::Xlsx, "pay.csv", false},     {BankFile::FileType::Xlsx, "pay", false},
        {BankFile::FileType::CsvUtf8, "pay.xlsx", false}, {BankFile::FileType::CsvGb18030, "pay.csv", true},
        {BankFile::FileType::Xls, "pay.xlsx", false},     {BankFile::FileType::Xlsx, ".xlsx", false},
    };
    for (const auto &n : names)
        QVERIFY2(BankFile::fileNameRefusal(n.type, n.name).isEmpty() == n.taken, n.name);
    QCOMPARE(BankFile::fileNameRefusal(BankFile::FileType::Xlsx, "/tmp/pay.csv"),
             QString("文件名的扩展名应为.xlsx（Excel文件(.xlsx)）：pay.csv"));
}

// Pay that never reached a sheet: a worker with piece-work in the month is on it, whether they
// have left or their piece-work came after the month was made; regeneration and carrying keep
// those who left with wage data or piece-work of the month.
void OutOfDateTest::workersWithPieceworkAreOnTheSheet()
{
    TestDb t;
    seed(t);
    const QSqlDatabase db = t.db();
    calculate(t);
    QCOMPARE(sheetWorkers(t, kJan), QStringList({"0001", "0002", "0003*"}));
    QCOMPARE(t.scalar("select f2 from gzdata where xyear=2015 and xmonth=1 and wkcode='0003'").toDouble(), 10.0);

    // 赵六 left before the month was made; a correction of his piece-work comes in afterwards.
    PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-01-10", "0004", 1), "admin");
    calculate(t);
    QCOMPARE(sheetWorkers(t, kJan), QStringList({"0001", "0002", "0003*", "0004*"}));
    QCOMPARE(MonthVersion::freshness(db, kJan), F::Current);
    const int version = MonthVersion::read(db, kJan);
    WageSheet loaded(db);
    loaded.load({2015, 1}); // nothing missing: the load writes nothing
    QCOMPARE(MonthVersion::read(db, kJan), version);

    // Regenerated: 赵六's piece-work keeps him; without it, his wage data would.
    PieceworkRecords::remove(db, PieceworkRecords::stored(db, 3));
    t.exec("update gzdata set f1 = 300 where wkcode = '0004'");
    t.exec("insert into worker(wkcode, wkname, bmcode, state) values('0005', '孙七', '01', 1)");
    t.exec("insert into gzdata(xyear, xmonth, wkcode) values(2015, 1, '0005')");
    loaded.regenerate({2015, 1}, MonthVersion::read(db, kJan));
    QCOMPARE(sheetWorkers(t, kJan), QStringList({"0001", "0002", "0003*", "0004*"}));

    // Carried into February: the copies, and whoever has February piece-work too.
    PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-02-02", "0005", 1), "admin");
    MonthCarry::carry(db, kJan, {2015, 2}, false, MonthVersion::read(db, {2015, 2}));
    QCOMPARE(sheetWorkers(t, {2015, 2}), QStringList({"0001", "0002", "0003*", "0004*", "0005*"}));
}

// A file from before months knew their calculation: its months count as calculated on what they
// hold, and the next change of their piece-work marks them.
void OutOfDateTest::upgradeTakesMonthsAsTheyWere()
{
    if (TestDb::onServer())
        QSKIP("a file of an older version is an SQLite file");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v6.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v6"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        Schema::createAtVersion(db, 6);
        Schema::deliver(db, QString());
        SqlQuery::run(db, "insert into gzdata(xyear,xmonth,wkcode) values(2015,1,'0001')");
        SqlQuery::run(db, "insert into gzdata(xyear,xmonth,wkcode) values(2015,2,'0001')");
        SqlQuery::run(db, "insert into gzyf(xyear,xmonth,ver) values(2015,2,3)");
        SqlQuery::run(db, "insert into jjdata(pid,dt,wkcode,gzcode,gxcode,price,sl,je)"
                          " values(1,'2015-01-05 00:00:00','0001','0001','01',2,10,20)");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v6"));
    TdmMain dm;
    QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
    QCOMPARE(Schema::version(dm.conZt()), Schema::CurrentVersion);
    QCOMPARE(MonthVersion::freshness(dm.conZt(), kJan), F::Current);
    QCOMPARE(MonthVersion::freshness(dm.conZt(), {2015, 2}), F::Current);
    SqlQuery::run(dm.conZt(), "update jjdata set sl = 11, je = 22");
    QCOMPARE(MonthVersion::freshness(dm.conZt(), kJan), F::PieceworkChanged);
    QCOMPARE(MonthVersion::freshness(dm.conZt(), {2015, 2}), F::Current);
}

// jjgz-cli: close refuses an out-of-date month, bankfile, paysheet and payslips refuse it unless
// --stale-ok, months says which months need calculating, and a bank file's name must say what
// it holds.
void OutOfDateTest::commandLine()
{
    TestDb t;
    seed(t);
    t.exec("update worker set bankacc = '62220202001122334' || substr(wkcode, 4, 1) || '5'");
    const QStringList where{"--dir", t.dir()};
    const QDir dir(t.dir());
    QCOMPARE(Cli::run(QStringList{"calc", "2015-01"} + where).exitCode, 0);
    t.exec("insert into jjdata(pid,dt,wkcode,gzcode,gxcode,price,sl,je) values(9,'2015-01-30','0002','0001','01',2,7,14)");

    Cli::Result r = Cli::run(QStringList{"months"} + where);
    QVERIFY2(r.out.startsWith("月份,状态,时间,操作员,反结账原因,需重新计算\n2015-01,未结账,,,,计件数据在计算后有变动\n"),
             qPrintable(r.out));
    const struct {
        QStringList args;
        const char *file;
    } refused[] = {
        {{"close", "2015-01"}, nullptr},
        {{"bankfile", "2015-01", "--item", "计件工资", "--out", dir.filePath("pay.xlsx")}, "pay.xlsx"},
        {{"paysheet", "2015-01", "--pdf", dir.filePath("sheet.pdf")}, "sheet.pdf"},
        {{"payslips", "2015-01", "--pdf", dir.filePath("slips.pdf")}, "slips.pdf"},
    };
    for (const auto &c : refused) {
        r = Cli::run(c.args + where);
        QVERIFY2(r.exitCode == 1 && r.err.startsWith("ERROR: 2015-01月份计件数据在计算后有变动，请先计算"),
                 qPrintable(c.args.first() + ": " + r.err));
        if (!c.file)
            continue;
        QVERIFY(r.err.contains("--stale-ok"));
        QVERIFY(!QFile::exists(dir.filePath(c.file)));
        r = Cli::run(c.args + QStringList{"--stale-ok"} + where);
        QVERIFY2(r.exitCode == 0 && r.err.contains("注意：2015-01月份计件数据在计算后有变动"), qPrintable(r.err));
        QVERIFY(QFile::exists(dir.filePath(c.file)));
    }
    QVERIFY(!MonthClosing::state(t.db(), kJan).closed);

    // The layout's file type decides the extension.
    r = Cli::run(QStringList{"bankfile", "2015-01", "--item", "计件工资", "--out", dir.filePath("pay.csv"), "--stale-ok"} +
                 where);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 文件名的扩展名应为.xlsx（Excel文件(.xlsx)）：pay.csv\n"));
    QVERIFY(!QFile::exists(dir.filePath("pay.csv")));

    QCOMPARE(Cli::run(QStringList{"calc", "2015-01"} + where).exitCode, 0);
    r = Cli::run(QStringList{"months"} + where);
    QVERIFY2(r.out.contains("\n2015-01,未结账,,,,\n"), qPrintable(r.out));
    r = Cli::run(QStringList{"close", "2015-01"} + where);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);

    // A month that has not ended yet is closed only when asked for that.
    const QDate today = QDate::currentDate();
    const QString month = today.toString("yyyy-MM");
    if (today.day() < today.daysInMonth()) {
        QCOMPARE(Cli::run(QStringList{"calc", month} + where).exitCode, 0);
        r = Cli::run(QStringList{"close", month} + where);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("ERROR: 本月还未结束：") && r.err.contains("--early"), qPrintable(r.err));
        QCOMPARE(Cli::run(QStringList{"close", month, "--early"} + where).exitCode, 0);
    }
}

QTEST_GUILESS_MAIN(OutOfDateTest)
#include "tst_outofdate.moc"
