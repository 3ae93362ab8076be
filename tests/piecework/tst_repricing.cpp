#include "masterdata/PriceBook.h"
#include "masterdata/Teams.h"
#include "masterdata/ProcessCatalogue.h"
#include "piecework/PieceworkImport.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/Repricing.h"
#include "piecework/TeamRecords.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DatedValues.h"
#include "store/PieceTotals.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"

#include <QtTest>
#include <atomic>
#include <thread>

namespace {

PieceworkRow row(const QString &day, const char *gz, const char *gx, const char *wk, double price, double sl)
{
    PieceworkRow r;
    r.dt = QDate::fromString(day, "yyyy-MM-dd");
    r.gzcode = gz;
    r.gxcode = gx;
    r.wkcode = wk;
    r.price = price;
    r.sl = sl;
    return r;
}

QString appError(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

// Spec 01 process 01 (cutting): 1.5 from the start (the catalogue's price), 1.8 from 2015-03-01,
// and a provisional 2.0 from 2015-04-01.
void seedBook(TestDb &t)
{
    SeedMasterData(t);
    PriceBook::add(t.db(), {"01", "01", QDate(2015, 3, 1), 1.8, false});
    PriceBook::add(t.db(), {"01", "01", QDate(2015, 4, 1), 2.0, true});
}

qint64 jjdataFen(TestDb &t, const QString &where = "1=1")
{
    return t.scalar("select coalesce(sum(round(je * 100)), 0) from jjdata where " + where).toLongLong();
}

qint64 jjsumFen(TestDb &t)
{
    return t.scalar("select coalesce(sum(je), 0) from jjsum").toLongLong();
}

} // namespace

class TestRepricing : public QObject {
    Q_OBJECT
private slots:
    void priceOfTheRecordsDay();
    void catalogueKeepsHistory();
    void importTakesTheDaysPrice();
    void provisionalInTheRegister();
    void repriceLeavesClosedMonths();
    void repriceByBookAndLog();
    void clerksAtOnceLoseNothing();
    void teamRecordRepricedWhole();
    void overtimeAndReworkKeepTheirPrices();
    void commandLine();
};

// A record takes the price valid on its own day: the new one from its first day on, never one
// before the first price.
void TestRepricing::priceOfTheRecordsDay()
{
    TestDb t;
    SeedMasterData(t);
    // A process that starts with a price from a day on: records before it are refused.
    ProcessCatalogue::save(t.db(), EditMode::Add, {"01", "09", "锁边", "件", 0.8}, {}, {QDate(2015, 2, 1), false});
    PriceBook::add(t.db(), {"01", "09", QDate(2015, 3, 1), 0.9, false});

    const struct {
        const char *day;
        double price; // 0: refused
    } cases[] = {{"2015-01-31", 0}, {"2015-02-01", 0.8}, {"2015-02-28", 0.8}, {"2015-03-01", 0.9}, {"2016-01-01", 0.9}};
    for (const auto &c : cases) {
        const PriceOn on = PriceBook::priceOn(t.db(), "01", "09", QDate::fromString(c.day, "yyyy-MM-dd"));
        QCOMPARE(on.found, c.price != 0);
        if (on)
            QCOMPARE(on.price, c.price);
    }
    QCOMPARE(PriceBook::priceOn(t.db(), "01", "09", QDate(2015, 1, 31)).refusal,
             "规格01工序09的工价在2015-01-31没有有效的值（最早的值从2015-02-01起）");

    // The entry dialog's save: refused with the book's reason, nothing written.
    const int before = t.count("jjdata");
    QCOMPARE(appError([&] { PieceworkRecords::save(t.db(), EditMode::Add, row("2015-01-31", "01", "09", "0001", 0.8, 1), "admin"); }),
             "规格01工序09的工价在2015-01-31没有有效的值（最早的值从2015-02-01起）");
    QCOMPARE(t.count("jjdata"), before);
    const PieceworkRow saved =
        PieceworkRecords::save(t.db(), EditMode::Add, row("2015-03-01", "01", "09", "0001", 0.9, 2), "admin");
    QCOMPARE(saved.price, 0.9);
    QVERIFY(!saved.provisional);

    // A process the book holds nothing of (written straight into the catalogue) keeps its
    // catalogue price from the start.
    QCOMPARE(PriceBook::priceOn(t.db(), "02", "01", QDate(2000, 1, 1)).price, 1.2);
}

// A price is added beside the others, never overwritten; a second price of a day is refused
// unless the first is provisional, which it then settles. The catalogue column follows the latest.
void TestRepricing::catalogueKeepsHistory()
{
    TestDb t;
    seedBook(t);
    QCOMPARE(PriceBook::series(t.db(), "01", "01"),
             (QList<PriceEntry>{{"01", "01", DatedValues::earliest(), 1.5, false},
                                {"01", "01", QDate(2015, 3, 1), 1.8, false},
                                {"01", "01", QDate(2015, 4, 1), 2.0, true}}));
    QCOMPARE(appError([&] { PriceBook::add(t.db(), {"01", "01", QDate(2015, 3, 1), 1.9, false}); }),
             "规格01工序01的工价在2015-03-01已有工价1.80000，同一天只能有一个工价");
    QCOMPARE(PriceBook::add(t.db(), {"01", "01", QDate(2015, 4, 1), 2.1, false}), PriceBook::Added::Settled);
    QCOMPARE(PriceBook::series(t.db(), "01", "01").last(), (PriceEntry{"01", "01", QDate(2015, 4, 1), 2.1, false}));
    QCOMPARE(t.scalar("select price from jjgx where gzcode='01' and gxcode='01'").toDouble(), 2.1);
    // Editing the process leaves its prices alone.
    ProcessRow p = ProcessCatalogue::find(t.db(), "01", "01");
    const ProcessRow read = p;
    p.gxname = "裁剪（新）";
    p.price = 9;
    ProcessCatalogue::save(t.db(), EditMode::Modify, p, read);
    QCOMPARE(PriceBook::series(t.db(), "01", "01").size(), 3);
    QCOMPARE(t.scalar("select count(*) from oplog where detail like '%计件单价%'").toInt(), 3);
}

// The import prices each row by its own day and refuses a row of a day without a price.
void TestRepricing::importTakesTheDaysPrice()
{
    TestDb t;
    seedBook(t);
    ProcessCatalogue::save(t.db(), EditMode::Add, {"01", "09", "锁边", "件", 0.8}, {}, {QDate(2015, 2, 1), false});
    std::vector<PieceworkRow> rows{row("2015-02-28", "01", "01", "0001", 1.5, 1),
                                   row("2015-03-01", "01", "01", "0001", 1.8, 1),
                                   row("2015-04-02", "01", "01", "0002", 2.0, 1)};
    PieceworkRecords::addAll(t.db(), rows, "admin");
    QCOMPARE(t.scalar("select group_concat(provisional, ',') from (select provisional from jjdata order by pid) x").toString(),
             "0,0,1");
    std::vector<PieceworkRow> early{row("2015-01-05", "01", "09", "0001", 0.8, 1)};
    QVERIFY(appError([&] { PieceworkRecords::addAll(t.db(), early, "admin"); }).contains("最早的值从2015-02-01起"));
    QCOMPARE(t.count("jjdata"), 3);
}

// A record priced provisionally says so, and the register's filter finds exactly those.
void TestRepricing::provisionalInTheRegister()
{
    TestDb t;
    seedBook(t);
    PieceworkRecords::save(t.db(), EditMode::Add, row("2015-04-02", "01", "01", "0001", 2.0, 1), "admin");
    // A price typed over the book's is the clerk's, not provisional.
    PieceworkRecords::save(t.db(), EditMode::Add, row("2015-04-03", "01", "01", "0001", 2.2, 1), "admin");
    PieceworkRecords::save(t.db(), EditMode::Add, row("2015-03-03", "01", "01", "0001", 1.8, 1), "admin");
    PieceworkFilter f;
    f.period = Period::days(QDate(2015, 1, 1), QDate(2015, 12, 31));
    f.provisionalOnly = true;
    QVariantMap binds;
    SqlQuery q(t.db(), PieceworkRecords::registerSql(f, &binds));
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    QStringList found;
    while (q.next())
        found << q.value("price").toString() + "/" + q.value("provisional").toString();
    QCOMPARE(found, QStringList{"2/1"});
}

// A range over a closed month changes the open one only; the preview's totals are what is
// written, to the fen, and the month totals follow.
void TestRepricing::repriceLeavesClosedMonths()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-10", "01", "02", "0001", 2, 3, 6);
    AddRecord(t, 2, "2015-02-01", "01", "02", "0001", 2, 1.333, 2.67);
    AddRecord(t, 3, "2015-02-28 17:30:00", "01", "02", "0002", 2, 7, 14);
    AddRecord(t, 4, "2015-03-01", "01", "02", "0002", 2, 1, 2);      // after the range
    AddRecord(t, 5, "2015-02-10", "01", "03", "0002", 0.5, 1, 0.5);  // another process
    AddRecord(t, 6, "2015-02-11", "01", "02", "0003", 2.125, 2, 4.25); // already at the new price
    AddRecord(t, 7, "2015-02-12", "01", "02", "0003", 2, 5, 10);       // a member's share: never on its own
    t.exec("update jjdata set teamid = 1 where pid = 7");
    t.exec("insert into gzyf(xyear, xmonth, ver, state) values(2015, 1, 0, 1)");

    const RepriceRequest r{"01", {"02"}, QDate(2015, 1, 1), QDate(2015, 2, 28), false, 2.125};
    const RepricePreview p = Repricing::preview(t.db(), r);
    QCOMPARE(p.all.records, 2);
    QCOMPARE(p.closedRecords, 1);
    QCOMPARE(p.teamRecords, 0);
    QCOMPARE(p.closedMonths, (QList<WageMonth>{{2015, 1}}));
    QCOMPARE(p.all.oldFen, 1667);
    QCOMPARE(p.all.newFen, 283 + 1488); // 1.333 x 2.125 = 2.832625 -> 2.83; 7 x 2.125 = 14.875 -> 14.88
    QCOMPARE(p.workers.size(), 2);
    QCOMPARE(p.workers[0].wkname, "张三");

    const qint64 before = jjdataFen(t), sumBefore = jjsumFen(t);
    const RepricePreview done = Repricing::execute(t.db(), r, "admin");
    QCOMPARE(done.all, p.all);
    QCOMPARE(done.workers, p.workers);
    QCOMPARE(jjdataFen(t) - before, p.all.newFen - p.all.oldFen);
    QCOMPARE(jjsumFen(t) - sumBefore, p.all.newFen - p.all.oldFen);
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
    QCOMPARE(t.scalar("select price from jjdata where pid=1").toDouble(), 2.0);
    QCOMPARE(t.scalar("select price from jjdata where pid=4").toDouble(), 2.0);
    QCOMPARE(t.scalar("select je from jjdata where pid=3").toDouble(), 14.88);
    QCOMPARE(t.scalar("select je from jjdata where pid=7").toDouble(), 10.0);

    // The old price of each record stays readable, and the log entry carries count and totals.
    QCOMPARE(t.scalar("select oldprice from repriceline where pid=3").toDouble(), 2.0);
    QCOMPARE(t.scalar("select newprice from repriceline where pid=3").toDouble(), 2.125);
    QCOMPARE(t.count("repriceline"), 2);
    const QString detail = t.scalar("select detail from oplog order by seq desc limit 1").toString();
    QVERIFY2(detail.contains("记录2条，员工2人") && detail.contains("原金额16.67，新金额17.71") &&
                 detail.contains("已结账月份（2015-01）的1条记录未调整"),
             qPrintable(detail));
    // Run again: nothing left to change, nothing written.
    QCOMPARE(Repricing::execute(t.db(), r, "admin").all.records, 0);
    QCOMPARE(t.count("reprice"), 1);
}

// By the book each record takes the price of its day; records priced provisionally are settled
// when the agreed price has been added on the provisional one's day.
void TestRepricing::repriceByBookAndLog()
{
    TestDb t;
    seedBook(t);
    PieceworkRecords::save(t.db(), EditMode::Add, row("2015-02-27", "01", "01", "0001", 1.5, 10), "admin");
    PieceworkRecords::save(t.db(), EditMode::Add, row("2015-03-02", "01", "01", "0001", 1.5, 10), "admin"); // wrong price
    PieceworkRecords::save(t.db(), EditMode::Add, row("2015-04-02", "01", "01", "0002", 2.0, 3), "admin");   // provisional
    PriceBook::add(t.db(), {"01", "01", QDate(2015, 4, 1), 2.2, false});

    const RepriceRequest r{"01", {"01"}, QDate(2015, 1, 1), QDate(2015, 12, 31), true, 0};
    const RepricePreview p = Repricing::execute(t.db(), r, "admin");
    QCOMPARE(p.all.records, 2);
    QCOMPARE(p.all.newFen - p.all.oldFen, 300 + 60);
    QCOMPARE(t.scalar("select group_concat(price || '/' || provisional, ',') from (select price, provisional from jjdata"
                      " order by pid) x").toString(),
             "1.5/0,1.8/0,2.2/0");
    QCOMPARE(t.scalar("select oldprov from repriceline where pid=3").toInt(), 1);
}

// One clerk enters and changes records while another reprices the same process: every record
// entered is there, each amount is its price times its quantity, the month totals agree, and a
// change based on a record read before the repricing is refused rather than undoing it.
void TestRepricing::clerksAtOnceLoseNothing()
{
    TestDb t;
    SeedMasterData(t);
    for (int i = 1; i <= 50; ++i)
        AddRecord(t, i, QString("2015-02-%1").arg(i % 28 + 1, 2, 10, QChar('0')), "01", "01", "0001", 1.5, i, 1.5 * i);

    const PieceworkRow read = PieceworkRecords::stored(t.db(), 7);
    Repricing::execute(t.db(), {"01", {"01"}, QDate(2015, 2, 1), QDate(2015, 2, 28), false, 1.6}, "admin");
    PieceworkRow mine = read;
    mine.sl = 99;
    QVERIFY_THROWS_EXCEPTION(StaleDataError, PieceworkRecords::save(t.db(), EditMode::Modify, mine, "admin", PieceworkRecords::StoredAmount::Computed, read));
    QCOMPARE(t.scalar("select price from jjdata where pid=7").toDouble(), 1.6);

    // At once, on two connections.
    std::atomic<bool> failed{false};
    std::thread clerk([&] {
        try {
            TdmMain other; // a connection of its own, in its own thread
            if (!other.ConnectDatabase())
                throw AppError("no connection");
            for (int i = 0; i < 40; ++i)
                PieceworkRecords::save(other.conZt(), EditMode::Add, row("2015-02-10", "01", "01", "0002", 1.6, 1 + i),
                                       "clerk");
        } catch (...) {
            failed = true;
        }
    });
    for (int k = 0; k < 10; ++k)
        Repricing::execute(t.db(), {"01", {"01"}, QDate(2015, 2, 1), QDate(2015, 2, 28), false, k % 2 ? 1.7 : 1.6},
                           "admin");
    clerk.join();
    QVERIFY(!failed);
    QCOMPARE(t.count("jjdata"), 90);
    SqlQuery q(t.db(), "select pid, price, sl, je from jjdata");
    q.exec();
    while (q.next())
        QVERIFY2(q.value(3).toDouble() == PieceworkRecords::amount(q.value(1).toDouble(), q.value(2).toDouble()),
                 qPrintable(q.value(0).toString()));
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
}

// A team record is repriced as a whole: its amount follows the new price and its members'
// records are split again, adding up to it to the fen; a team record its team no longer fits is
// left as it is.
void TestRepricing::teamRecordRepricedWhole()
{
    TestDb t;
    SeedMasterData(t);
    Teams::save(t.db(), EditMode::Add, TeamRow{"T1", "裁剪组", {{"0001", 1}, {"0002", 1}, {"0003", 1}}});
    Teams::save(t.db(), EditMode::Add, TeamRow{"T2", "缝纫组", {{"0001", 1}, {"0002", 1}}});
    const auto teamRecord = [&](const QString &tmcode, double sl) {
        TeamRecord rec{0, QDate(2015, 2, 12), tmcode, "01", "02", 2, sl, 0, TeamSplit::Equal};
        rec.parts = TeamRecords::presentMembers(t.db(), tmcode, TeamSplit::Equal);
        return TeamRecords::save(t.db(), EditMode::Add, rec, "admin");
    };
    const TeamRecord whole = teamRecord("T1", 10);  // 20.00: 6.67 + 6.67 + 6.66
    teamRecord("T1", 1);                            // 2.00, a second in the same run
    const TeamRecord stale = teamRecord("T2", 4);   // its team loses a member below
    Teams::save(t.db(), EditMode::Modify, TeamRow{"T2", "缝纫组", {{"0001", 1}}},
                TeamRow{"T2", "缝纫组", {{"0001", 1}, {"0002", 1}}});

    const RepriceRequest r{"01", {"02"}, QDate(2015, 2, 1), QDate(2015, 2, 28), false, 10};
    const RepricePreview p = Repricing::preview(t.db(), r);
    QCOMPARE(p.teamRecords, 2);
    QCOMPARE(p.teamRefused, 1);
    QCOMPARE(p.all.records, 6);
    QCOMPARE(p.all.oldFen, 2200);
    QCOMPARE(p.all.newFen, 11000);
    QCOMPARE(p.workers.size(), 3);
    QVERIFY2(Repricing::summaryText(p).endsWith("；其中班组记录2条整体调整，成员记录重新分配；"
                                                "1条班组记录的成员与班组不符，未调整（请修改其班组记录）"),
             qPrintable(Repricing::summaryText(p)));

    const RepricePreview done = Repricing::execute(t.db(), r, "admin");
    QCOMPARE(done.all, p.all);
    const TeamRecord now = TeamRecords::stored(t.db(), whole.tid);
    QCOMPARE(now.price, 10.0);
    QCOMPARE(now.je, 100.0);
    QStringList parts;
    for (const TeamPart &part : now.parts)
        parts << QString::number(part.je);
    QCOMPARE(parts, (QStringList{"33.34", "33.33", "33.33"}));
    QCOMPARE(t.scalar("select sum(je) from jjdata where teamid = " + QString::number(whole.tid)).toDouble(), 100.0);
    QCOMPARE(TeamRecords::stored(t.db(), stale.tid), stale);
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
    // Each member's line of the run, on the member's new record.
    QCOMPARE(t.scalar("select count(*) from repriceline r join jjdata d on d.pid = r.pid and d.wkcode = r.wkcode"
                      " where d.teamid = " + QString::number(whole.tid)).toInt(), 3);
    QCOMPARE(t.scalar("select sum(newje) - sum(oldje) from repriceline").toDouble(), 88.0);
    QCOMPARE(t.scalar("select count(*) from oplog where kind = 'team-piece-modify' and detail like '%工价调整批号1%'").toInt(), 2);
    // Run again: nothing left to change.
    QCOMPARE(Repricing::execute(t.db(), r, "admin").teamRecords, 0);
}

// A new price is the base: a record made in overtime gets it times its kind's rate, and rework
// at the catalogue's own rework price does not follow it.
void TestRepricing::overtimeAndReworkKeepTheirPrices()
{
    TestDb t;
    SeedMasterData(t);
    SqlQuery::run(t.db(), "update jjgx set rwprice = 3 where gzcode = '01' and gxcode = '02'");
    // Each at the price the entry dialog gives it: 2, on a rest day 2 x 200 %, rework 3.
    const auto add = [&](const char *wk, double price, int jbkind, int rkind) {
        PieceworkRow r = row("2015-02-14", "01", "02", wk, price, 10);
        r.jbkind = jbkind;
        r.rkind = rkind;
        return PieceworkRecords::save(t.db(), EditMode::Add, r, "admin");
    };
    const PieceworkRow plain = add("0001", 2, 0, 0);
    const PieceworkRow restDay = add("0002", 4, int(Overtime::RestDay), 0);
    const PieceworkRow rework = add("0003", 3, 0, int(RecordKind::Rework));

    const RepriceRequest r{"01", {"02"}, QDate(2015, 2, 1), QDate(2015, 2, 28), false, 2.5};
    QCOMPARE(Repricing::execute(t.db(), r, "admin").all.records, 2);
    QCOMPARE(PieceworkRecords::stored(t.db(), plain.pid).je, 25.0);
    QCOMPARE(PieceworkRecords::stored(t.db(), restDay.pid).price, 5.0);
    QCOMPARE(PieceworkRecords::stored(t.db(), restDay.pid).je, 50.0);
    QCOMPARE(PieceworkRecords::stored(t.db(), rework.pid), rework);
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
}

// prices lists and adds; reprice --dry-run prints what reprice then does, and wrong arguments
// change nothing.
void TestRepricing::commandLine()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-02-27", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-03-02", "01", "01", "0002", 1.5, 4, 6);
    const QStringList where{"--dir", t.dir()};

    Cli::Result run = Cli::run(QStringList{"prices", "--spec", "01", "--process", "01", "--add", "1.8", "--from",
                                           "2015-03-01", "--provisional"} + where);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QString("已增加规格01工序01的工价：2015-03-01起为1.80000（暂定）"));
    run = Cli::run(QStringList{"prices", "--spec", "01", "--process", "01"} + where);
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts),
             (QStringList{"起始日期,计件单价,暂定", "最早,1.50000,否", "2015-03-01,1.80000,是"}));
    QCOMPARE(Cli::run(QStringList{"prices", "--spec", "01", "--process", "01", "--add", "abc", "--from", "2015-03-01"} + where)
                 .exitCode,
             2);

    const QStringList reprice{"reprice", "--spec", "01", "--process", "01", "--from", "2015-02-01", "--to", "2015-03-31",
                              "--book"};
    run = Cli::run(reprice + QStringList{"--dry-run"} + where);
    QCOMPARE(run.exitCode, 0);
    const QStringList expected{"员工代码,员工姓名,记录数,数量,原金额,新金额,差额", "0002,李四,1,4,6.00,7.20,1.20",
                               "合计,,1,4,6.00,7.20,1.20"};
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(t.scalar("select price from jjdata where pid=2").toDouble(), 1.5);
    run = Cli::run(reprice + where);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(t.scalar("select price || '/' || provisional from jjdata where pid=2").toString(), "1.8/1");

    QCOMPARE(Cli::run(QStringList{"reprice", "--spec", "01", "--process", "01", "--from", "2015-02-01", "--to",
                                  "2015-03-31", "--book", "--price", "2"} + where)
                 .exitCode,
             2);
    QCOMPARE(t.count("reprice"), 1);
}

QTEST_MAIN(TestRepricing)
#include "tst_repricing.moc"
