#include "maintenance/DataInitialiser.h"
#include "maintenance/DatabaseCheck.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "store/AppPaths.h"
#include "store/CodeKey.h"
#include "store/DatabaseCopy.h"
#include "store/MyFun.h"
#include "store/PieceTotals.h"
#include "store/RecordSet.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "tests/piecework/PieceworkFixture.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#define QCOMPARE_EQ_WHAT(a, b, what)                                                                            \
    do {                                                                                                       \
        const auto x_ = (a);                                                                                   \
        const auto y_ = (b);                                                                                   \
        QVERIFY2(x_ == y_, qPrintable((what) + ":\n  " + x_.join("\n  ") + "\n  vs\n  " + y_.join("\n  "))); \
    } while (false)

namespace {

// A year of records that the writes below change in every way that moves a total: a day's
// first and last second, a record stored without its time, a new record, a changed worker,
// month and quantity, a deleted record, and a price change that rewrites amounts.
void seedYear(TestDb &t)
{
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-01", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-01-15", "01", "02", "0001", 2, 3.25, 6.5);
    AddRecord(t, 3, "2015-01-31 23:59:59", "02", "01", "0002", 1.2, 7, 8.4);
    AddRecord(t, 4, "2015-02-01", "01", "01", "0003", 1.5, 0.1, 0.15);
    AddRecord(t, 5, "2015-02-10", "01", "01", "0003", 1.5, 0.2, 0.3);
    AddRecord(t, 6, "2015-02-28", "02", "02", "0002", 2.5, 4, 10);
    AddRecord(t, 7, "2015-03-10", "01", "03", "0001", 0.5, 100, 50);
    AddRecord(t, 8, "2015-03-31", "02", "01", "0003", 1.2, 2.5, 3);
    t.insert("jjdata", {{"pid", 9}, {"dt", "2015-02-14"}, {"gzcode", "01"}, {"gxcode", "02"}, {"wkcode", "0002"},
                        {"price", 2}, {"sl", 1.75}, {"je", 3.5}, {"opername", "admin"}});
    AddRecord(t, 10, "2015-12-31", "01", "01", "0001", 1.5, 1, 1.5);

    PieceworkRow added;
    added.dt = QDate(2015, 3, 1);
    added.gzcode = "02";
    added.gxcode = "02";
    added.wkcode = "0001";
    added.price = 2.5;
    added.sl = 3;
    PieceworkRecords::save(t.db(), EditMode::Add, added, "admin");

    PieceworkRow moved = PieceworkRecords::stored(t.db(), 2);
    const PieceworkRow read = moved;
    moved.wkcode = "0002";
    moved.dt = QDate(2015, 2, 15);
    moved.sl = 4;
    PieceworkRecords::save(t.db(), EditMode::Modify, moved, "admin", PieceworkRecords::StoredAmount::Computed, read);
    PieceworkRecords::remove(t.db(), PieceworkRecords::stored(t.db(), 5));
    // A new price for 01/01, put into its records one by one as the register's modify does.
    for (const qint64 pid : {1, 4, 10}) {
        PieceworkRow before = PieceworkRecords::stored(t.db(), pid), after = before;
        after.price = 1.6;
        PieceworkRecords::save(t.db(), EditMode::Modify, after, "admin", PieceworkRecords::StoredAmount::Computed,
                               before);
    }
}

struct Case {
    const char *name;
    QDate first, last;
};

const Case kPeriods[] = {
    {"year", {2015, 1, 1}, {2015, 12, 31}},
    {"one month", {2015, 2, 1}, {2015, 2, 28}},
    {"mid-month to mid-month", {2015, 1, 15}, {2015, 3, 10}},
    {"months and a tail", {2015, 1, 1}, {2015, 2, 14}},
    {"a head and months", {2015, 1, 31}, {2015, 3, 31}},
    {"one day", {2015, 1, 31}, {2015, 1, 31}},
    {"nothing in it", {2016, 1, 1}, {2016, 12, 31}},
};

QList<std::pair<const char *, PieceworkFilter>> filters()
{
    PieceworkFilter none, spec, processes, depart, worker;
    spec.gzcode = "01";
    processes.gzcode = "01";
    processes.gxcodes = QStringList{"01", "03"};
    depart.bmcode = "01";
    worker.wkcode = "0002";
    return {{"no filter", none}, {"spec", spec}, {"processes", processes}, {"department", depart}, {"worker", worker}};
}

// The summary's rows, each "codes|quantity|amount" as shown (quantity to 15 digits, amount to
// the fen), in the summary's order.
QStringList shown(RecordSet &table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows << PieceworkSummary::csvLine(table, r).trimmed();
    return rows;
}

// The same from the plain grouping of the records: a record of an odd date (here a totals row
// that says there is one, taken back afterwards) makes the summary read the records alone.
QStringList expected(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter)
{
    RecordSet table;
    {
        Transaction t(db); // never committed
        SqlQuery::run(db, "insert into jjsum(ym, wkcode, gzcode, gxcode, n, sl, je, odd)"
                          " values(0, '', '', '', 1, 0, 0, 1)");
        PieceworkSummary::run(db, mode, filter, table);
    }
    return shown(table);
}

void compareAll(TestDb &t)
{
    for (const Case &period : kPeriods)
        for (const auto &[filterName, f] : filters())
            for (int m = 0; m <= int(SummaryMode::ByWorkerProcess); ++m) {
                PieceworkFilter filter = f;
                filter.period = Period::days(period.first, period.last);
                RecordSet table;
                PieceworkSummary::run(t.db(), SummaryMode(m), filter, table);
                const QString what = QStringLiteral("%1, %2, mode %3").arg(period.name, filterName).arg(m);
                QCOMPARE_EQ_WHAT(shown(table), expected(t.db(), SummaryMode(m), filter), what);
            }
}

} // namespace

class TestPieceTotals : public QObject {
    Q_OBJECT
private slots:
    void everyWriteKeepsTheTotals();
    void summaryEqualsTheRecords();
    void oddRecordsAreReadFromTheRecords();
    void codesOfEitherCaseAreOneRow();
    void wageSheetTotals();
    void monthPrintStaysAsSaved();
    void upgradeCheckCopyAndClearing();
};

void TestPieceTotals::everyWriteKeepsTheTotals()
{
    TestDb t;
    QCOMPARE(t.count("jjsum"), 0);
    seedYear(t);
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
    // Whole numbers of fen and ten-thousandths: the same whatever order the records came in.
    QCOMPARE(t.scalar("select sl from jjsum where ym = 201502 and wkcode = '0003'").toLongLong(), 1000);
    QCOMPARE(t.scalar("select je from jjsum where ym = 201502 and wkcode = '0003'").toLongLong(), 16);
    QCOMPARE(t.scalar("select n from jjsum where ym = 201502 and wkcode = '0002' and gxcode = '02' and gzcode = '01'")
                 .toLongLong(),
             2);
    // A total whose records have all gone goes too; price and operator changes touch nothing.
    t.exec("delete from jjdata where pid = 4");
    QCOMPARE(t.scalar("select count(*) from jjsum where ym = 201502 and wkcode = '0003'").toInt(), 0);
    t.exec("update jjdata set opername = 'x', price = 9");
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
    QCOMPARE(t.scalar("select sum(n) from jjsum").toInt(), t.count("jjdata"));
}

void TestPieceTotals::summaryEqualsTheRecords()
{
    TestDb t;
    seedYear(t);
    compareAll(t);
    // Whole months are read from the totals, the days around them from the records.
    PieceworkFilter f;
    QVariantMap binds;
    f.period = Period::days(QDate(2015, 1, 15), QDate(2015, 3, 10));
    const QString sql = PieceworkSummary::totalsSql(SummaryMode::ByWorker, f, &binds);
    QVERIFY(sql.contains("from jjsum where ym >= :mfrom and ym < :mto"));
    QCOMPARE(binds.value(":mfrom").toInt(), 201502);
    QCOMPARE(binds.value(":mto").toInt(), 201503);
    QCOMPARE(sql.count("from jjdata"), 2);
    f.period = Period::days(QDate(2015, 1, 2), QDate(2015, 1, 30));
    QVERIFY(PieceworkSummary::totalsSql(SummaryMode::ByWorker, f, &binds).isEmpty());
}

// Records the totals cannot hold exactly (an amount with three decimals, a quantity with five,
// no worker, a date of another form) make the summary read the records, and it still agrees.
void TestPieceTotals::oddRecordsAreReadFromTheRecords()
{
    TestDb t;
    seedYear(t);
    t.insert("jjdata", {{"pid", 20}, {"dt", "2015-02-03 00:00:00"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"wkcode", "0001"}, {"price", 1.5}, {"sl", 0.00001}, {"je", 1.005}});
    t.insert("jjdata", {{"pid", 21}, {"dt", "2015-03-03 00:00:00"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"price", 1.5}, {"sl", 2}, {"je", 3}});
    QCOMPARE(t.scalar("select sum(odd) from jjsum").toInt(), 2);
    QVERIFY(PieceTotals::usable(t.db()));
    compareAll(t);
    // In 2015-1-5 the month is not two digits: the text comparison of the periods puts it
    // after every day of 2015-01 and 2015-09, which no month key could say.
    t.insert("jjdata", {{"pid", 22}, {"dt", "2015-1-5"}, {"gzcode", "01"}, {"gxcode", "01"}, {"wkcode", "0002"},
                        {"price", 1.5}, {"sl", 2}, {"je", 3}});
    QVERIFY(!PieceTotals::usable(t.db()));
    compareAll(t);
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);
}

// The database holds a7 and A7 as one code: their records are one row of the summary, whichever
// way each month wrote it and whether the totals or the records give it, and the row has the
// worker's names. Codes it holds apart (a full-width Ａ) stay apart.
void TestPieceTotals::codesOfEitherCaseAreOneRow()
{
    TestDb t;
    SeedMasterData(t);
    t.insert("worker", {{"wkcode", "A7"}, {"wkname", "赵六"}, {"bmcode", "02"}});
    t.insert("worker", {{"wkcode", "Ａ7"}, {"wkname", "钱七"}, {"bmcode", "01"}});
    AddRecord(t, 1, "2015-01-05", "01", "01", "a7", 1.5, 2, 3);
    AddRecord(t, 2, "2015-02-05", "01", "01", "A7", 1.5, 4, 6);
    AddRecord(t, 3, "2015-03-02", "01", "01", "a7", 1.5, 1, 1.5); // a day after the whole months
    AddRecord(t, 4, "2015-02-06", "01", "01", "Ａ7", 1.5, 8, 12);
    for (const SummaryMode mode : {SummaryMode::ByWorker, SummaryMode::ByWorkerProcess}) {
        PieceworkFilter f;
        f.period = Period::days(QDate(2015, 1, 1), QDate(2015, 3, 2));
        RecordSet table;
        QCOMPARE(PieceworkSummary::run(t.db(), mode, f, table), 2);
        // By department: the full-width code's 01 first.
        QCOMPARE(table.value(0, "wkname").toString(), QString("钱七"));
        QCOMPARE(table.value(0, "sl").toDouble(), 8.0);
        QVERIFY(SameCode(table.value(1, "wkcode").toString(), "a7"));
        QCOMPARE(table.value(1, "wkname").toString(), QString("赵六"));
        QCOMPARE(table.value(1, "bmname").toString(), QString("缝纫车间"));
        QCOMPARE(table.value(1, "sl").toDouble(), 7.0);
        QCOMPARE(table.value(1, "je").toDouble(), 10.5);
        const QStringList fromRecords = expected(t.db(), mode, f);
        QCOMPARE(fromRecords.size(), 2);
        QVERIFY2(fromRecords[1].contains(",赵六,") && fromRecords[1].contains(",7,10.50,"), qPrintable(fromRecords[1]));
    }
}

void TestPieceTotals::wageSheetTotals()
{
    TestDb t;
    seedYear(t);
    WageItems::add(t.db(), WageItem{0, QString(), QStringLiteral("计件工资"), 0, "0"});
    Formulas::add(t.db(), FormulaRow{0, QStringLiteral("f1"), {}, QStringLiteral("JJe+JSl"), {}, {}, {}});
    const auto check = [&](int month) {
        WageSheet sheet(t.db());
        sheet.load({2015, month});
        sheet.calculate();
        QVERIFY(sheet.rowCount() == 3);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            SqlQuery q(t.db(), "select coalesce(sum(je),0), coalesce(sum(sl),0) from jjdata where wkcode = :w"
                               " and dt >= :from and dt < :to");
            const Period p = Period::month({2015, month});
            q.bind(":w", sheet.worker(r).wkcode).bind(":from", p.fromText()).bind(":to", p.toText()).exec();
            QVERIFY(q.next());
            QCOMPARE(sheet.pieceAmount(r), RoundMoney(q.value(0).toDouble()));
            QCOMPARE(sheet.pieceQuantity(r), RoundFixed(4, q.value(1).toDouble()));
        }
    };
    check(2);
    check(3);
    // A month with a record the totals cannot hold is summed from its records.
    t.insert("jjdata", {{"pid", 20}, {"dt", "2015-02-03 00:00:00"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"wkcode", "0001"}, {"price", 1.5}, {"sl", 1}, {"je", 0.125}});
    WageSheet sheet(t.db());
    sheet.load({2015, 2});
    sheet.calculate();
    for (int r = 0; r < sheet.rowCount(); ++r)
        if (sheet.worker(r).wkcode == "0001")
            QCOMPARE(sheet.pieceAmount(r), 0.125);
}

// Saved months keep the print of the piece-work they were calculated on and are compared with it
// later: the print of the same totals must not change. It is the SHA-256 of the lines "code in
// lower case<TAB>amount in fen<TAB>quantity in ten-thousandths", sorted as texts and joined by
// line feeds. The codes take in a full-width letter and a character beyond the basic plane,
// where text order and UTF-8 order part.
void TestPieceTotals::monthPrintStaysAsSaved()
{
    TestDb t;
    SeedMasterData(t);
    const QString wide = QStringLiteral("\uFF21"), far = QString::fromUcs4(U"\U00020000");
    AddRecord(t, 1, "2015-04-01", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-04-02", "01", "01", "AB2", 1.5, 2, 3);
    AddRecord(t, 3, "2015-04-03", "01", "02", "ab2", 2, 0.25, 0.5);
    t.insert("jjdata", {{"pid", 4}, {"dt", "2015-04-04 00:00:00"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"wkcode", wide + "1"}, {"price", 1.5}, {"sl", 1}, {"je", 1.5}, {"opername", "admin"}});
    t.insert("jjdata", {{"pid", 5}, {"dt", "2015-05-04 00:00:00"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"wkcode", wide + "1"}, {"price", 1.5}, {"sl", 1}, {"je", 1.5}, {"opername", "admin"}});
    AddRecord(t, 6, "2015-05-05", "01", "01", "0003", 0.5, 3, 1.5);
    const auto print = [](QStringList lines) {
        lines.sort();
        return QString::fromLatin1(
            QCryptographicHash::hash(lines.join('\n').toUtf8(), QCryptographicHash::Sha256).toHex());
    };
    QCOMPARE(PieceTotals::monthPrint(t.db(), {2015, 4}),
             print({"0001\t1500\t100000", "ab2\t350\t22500", wide + "1\t150\t10000"}));
    QCOMPARE(PieceTotals::monthPrint(t.db(), {2015, 5}), print({wide + "1\t150\t10000", "0003\t150\t30000"}));
    t.insert("jjdata", {{"pid", 7}, {"dt", "2015-05-06 00:00:00"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"wkcode", far}, {"price", 1.5}, {"sl", 2}, {"je", 3}, {"opername", "admin"}});
    QCOMPARE(PieceTotals::monthPrint(t.db(), {2015, 5}),
             print({wide + "1\t150\t10000", "0003\t150\t30000", far + "\t300\t20000"}));
}

void TestPieceTotals::upgradeCheckCopyAndClearing()
{
    TestDb t;
    seedYear(t);
    // A file of the version before the totals gets them, filled from its records.
    if (!TestDb::onServer()) {
        QTemporaryDir dir;
        const QString path = dir.filePath("v5.mdb");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v5");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            Schema::createAtVersion(db, 5);
            Schema::deliver(db, QString());
            SqlQuery::run(db, "insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je)"
                              " values(1, '2015-01-05 00:00:00', '01', '01', '0001', 1.5, 2, 3)");
            QVERIFY(Schema::checkAndUpgrade(db).isEmpty());
            QCOMPARE(SqlQuery(db, "select je from jjsum where ym = 201501").scalar().toInt(), 300);
            // Totals that do not match their records are found, and a restored file gets them
            // made again.
            SqlQuery::run(db, "update jjsum set je = je + 1");
            QCOMPARE(PieceTotals::mismatches(db), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase("v5");
        QCOMPARE(CheckDatabaseFile(path), QString());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v5");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QCOMPARE(PieceTotals::mismatches(db), 0);
            QCOMPARE(SqlQuery(db, "select je from jjsum").scalar().toInt(), 300);
            db.close();
        }
        QSqlDatabase::removeDatabase("v5");
    }

    // A copy makes its own totals from the copied records, and keeps them up to date after.
    t.exec("update jjsum set je = je + 7"); // not copied: the copy's come from its records
    QTemporaryDir dir;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "copy");
        copy.setDatabaseName(dir.filePath("copy.mdb"));
        QVERIFY(copy.open());
        const DatabaseCopy::Proof proof = DatabaseCopy::copyIntoNew(t.db(), copy);
        QVERIFY2(proof.unlike.isEmpty(), qPrintable(proof.unlike.join(",")));
        QCOMPARE(PieceTotals::mismatches(copy), 0);
        QCOMPARE(SqlQuery(copy, "select count(*) from jjsum").scalar().toInt(),
                 SqlQuery(t.db(), "select count(*) from jjsum").scalar().toInt());
        QCOMPARE(DatabaseCopy::totalsDifferences(t.db(), copy), QStringList());
        SqlQuery::run(copy, "delete from jjdata where pid = 1");
        QCOMPARE(PieceTotals::mismatches(copy), 0);
        // The copy's totals are proved against the source's records, month by month.
        QCOMPARE(DatabaseCopy::totalsDifferences(t.db(), copy), QStringList{"jjsum（2015-01 与计件数据不一致）"});
        copy.close();
    }
    QSqlDatabase::removeDatabase("copy");
    QVERIFY(PieceTotals::mismatches(t.db()) > 0);
    {
        Transaction tr(t.db());
        QVERIFY(PieceTotals::mend(t.db()) > 0);
        tr.commit();
    }
    QCOMPARE(PieceTotals::mismatches(t.db()), 0);

    // Clearing the records clears their totals, and the next record counts again.
    DataInitialiser::Choice clear;
    clear.wages = false;
    DataInitialiser::run(t.db(), clear);
    QCOMPARE(t.count("jjdata"), 0);
    QCOMPARE(t.count("jjsum"), 0);
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 2, 3);
    QCOMPARE(t.scalar("select je from jjsum").toInt(), 300);
}

QTEST_GUILESS_MAIN(TestPieceTotals)
#include "tst_piecetotals.moc"
