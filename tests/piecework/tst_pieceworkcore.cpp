/*
 * Tests the piecework record layer and its summaries against a fresh test database in each test:
 * entry check messages, adding and correcting records, refusing bad numbers and stale writes,
 * batch adds, register filtering and name lookup, index use and summary CSV output. Each test
 * builds a TestDb, seeds master data with SeedMasterData and adds records with AddRecord under
 * explicit pids. It then calls PieceworkRecords or PieceworkSummary and compares the returned
 * values, or text that SQL builds from the stored rows. Data-driven tests pair a _data slot that
 * fills rows with a slot that fetches them by column name. Some checks branch on
 * TestDb::onServer() because server sequences and SQLite plans behave differently.
 */
#include "piecework/PieceworkNames.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"

#include <QtTest>

namespace {

// Collects the pid of every row in list order, so a test can compare both which records a register
// holds and their sequence; an empty set gives an empty list.
QList<qint64> pids(const RecordSet &rs)
{
    QList<qint64> out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out << rs.value(r, "pid").toLongLong();
    return out;
}

// Returns a field's display text rather than its stored value, which is where the register turns
// codes into names.
QString shown(const RecordSet &rs, int row, const char *field)
{
    return rs.fieldText(row, rs.fieldIndex(field));
}

// Only the period is set, to January 2015; the other filter fields keep their defaults, which the
// register tests treat as no restriction.
PieceworkFilter january()
{
    PieceworkFilter f;
    f.period = Period::month({2015, 1});
    return f;
}

// Each csvLine carries its own trailing newline, so the newline count of the result minus one for
// the header equals the row count, as summaryModes relies on.
QString csv(const RecordSet &table)
{
    QString text = PieceworkSummary::csvHeader();
    for (int r = 0; r < table.rowCount(); ++r)
        text += PieceworkSummary::csvLine(table, r);
    return text;
}

// Prefixes SQLite's explain query plan and binds the same named values the real query needs;
// column 3 of each plan step is its detail text, joined with " | " so a test can search it for an
// index name.
QString plan(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, "explain query plan " + sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    QStringList steps;
    while (q.next())
        steps << q.value(3).toString();
    return steps.join(" | ");
}

} // namespace

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies the rows
// for the slot of the same name.
class TestPieceworkCore : public QObject {
    Q_OBJECT
private slots:
    void checkMessages_data();
    void checkMessages();
    void saveAddsAndModifies();
    void failedSaveChangesNothing();
    void changedSinceReadIsNotWritten_data();
    void changedSinceReadIsNotWritten();
    void addAllIsOneTransaction();
    void registerFilters_data();
    void registerFilters();
    void registerNamesAndUnsavedList();
    void queriesUseTheIndexes();
    void summaryModes_data();
    void summaryModes();
    void summaryCsvQuotesAndEmptyRange();
};

void TestPieceworkCore::checkMessages_data()
{
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("process");
    QTest::addColumn<QString>("message");
    // In order: emptiness of the three fields, then the brackets, then the master data.
    QTest::newRow("all empty") << "" << "" << "" << "员工不能为空";
    QTest::newRow("spec empty") << "x" << "" << "" << "产品规格不能为空";
    QTest::newRow("process empty") << "x" << "y" << "" << "工序不能为空";
    QTest::newRow("0007 without brackets") << "0007" << "y" << "z" << "员工输入不正确";
    // Blanks count as filled, so the emptiness checks pass and the bracket check is what refuses
    // them.
    QTest::newRow("blanks are not empty") << " " << " " << " " << "员工输入不正确";
    QTest::newRow("empty code") << "[]张三" << "[01]" << "[01]" << "员工输入不正确";
    QTest::newRow("spec without brackets") << "[0007]" << "01" << "[01]" << "产品规格输入不正确";
    QTest::newRow("process without brackets") << "[0007]" << "[01]" << "01" << "工序输入不正确";
    QTest::newRow("unknown worker") << "[0008]张三" << "[01]衬衫" << "[01]裁剪" << "员工不存在";
    QTest::newRow("unknown spec") << "[0001]" << "[09]衬衫" << "[01]裁剪" << "产品规格不存在";
    // Process 03 is looked up under the spec given with it, so a process code that fails for spec
    // 02 is reported as missing.
    QTest::newRow("process of another spec") << "[0001]" << "[02]长裤" << "[03]熨烫" << "工序不存在";
    // An empty expected message means the check passed; only the bracketed codes are looked up.
    QTest::newRow("[0007] code only") << "[0007]" << "[01]" << "[03]" << "";
    // Text after the closing bracket is not compared with the stored names.
    QTest::newRow("names are not checked") << "[0003]李四" << "[01]长裤" << "[02]任意" << "";
}

void TestPieceworkCore::checkMessages()
{
    QFETCH(QString, worker);
    QFETCH(QString, spec);
    QFETCH(QString, process);
    QFETCH(QString, message);
    TestDb t;
    SeedMasterData(t);
    // Worker 0007 is added on top of the seeded data so that the rows using "[0007]" find it.
    t.insert("worker", {{"wkcode", "0007"}, {"wkname", "钱七"}, {"bmcode", "01"}});
    QCOMPARE(PieceworkRecords::check(t.db(), {worker, spec, process}), message);
}

void TestPieceworkCore::saveAddsAndModifies()
{
    TestDb t;
    SeedMasterData(t);
    PieceworkRow row = PieceworkRecords::rowFromEntry({"[0001]张三", "[01]衬衫", "[02]缝制"});
    row.dt = QDate(2015, 1, 3);
    row.price = 1.23456;
    row.sl = 3;
    // amount rounds the product to two places: 1.23456 × 3 = 3.70368 gives 3.7.
    QCOMPARE(PieceworkRecords::amount(row.price, row.sl), 3.7);
    row.je = 123; // the amount is worked out from price and quantity, whatever the caller says

    const PieceworkRow first = PieceworkRecords::save(t.db(), EditMode::Add, row, "录入员");
    // The table starts empty, so the first record is numbered 1.
    QCOMPARE(first.pid, 1); // into an empty table
    QCOMPARE(first.je, 3.7);
    QCOMPARE(first.opername, QString("录入员"));
    // The concatenation shows that dt is stored with a time part, that quote(sl) gives 3.0 (stored
    // as a real, not as the integer 3) and that orderno stays null.
    QCOMPARE(t.scalar("select dt||'|'||gzcode||'|'||gxcode||'|'||wkcode||'|'||price||'|'||quote(sl)||'|'||je||'|'||"
                      "opername||'|'||coalesce(orderno,'null') from jjdata")
                 .toString(),
             QString("2015-01-03 00:00:00|01|02|0001|1.23456|3.0|3.7|录入员|null"));
    QCOMPARE(t.scalar("select typeof(price)||typeof(sl)||typeof(je) from jjdata").toString(), QString("realrealreal"));

    // With pid 41 already present and two rows in the table, the next add takes 42, so new numbers
    // follow the highest pid, not the row count.
    AddRecord(t, 41, "2015-01-02", "01", "01", "0002", 1, 1, 1);
    QCOMPARE(PieceworkRecords::save(t.db(), EditMode::Add, row, "录入员").pid, 42);

    // A correction keeps the record's number and who keyed it in; its amount follows the new
    // quantity.
    PieceworkRow changed = first;
    changed.wkcode = "0003";
    changed.sl = 5;
    changed.je = 9.99;
    // With StoredAmount::Computed the amount is 1.23456 × 5 = 6.1728, rounded to 6.17, and
    // changed.je is ignored; the last argument is the row as stored now, for the save to compare
    // against.
    QCOMPARE(PieceworkRecords::save(t.db(), EditMode::Modify, changed, "别人", PieceworkRecords::StoredAmount::Computed,
                                     PieceworkRecords::stored(t.db(), 1))
                 .je,
             6.17);
    // opername stays with the operator who first keyed the record, even though another name was
    // passed.
    QCOMPARE(t.scalar("select wkcode||'|'||quote(sl)||'|'||je||'|'||opername from jjdata where pid=1").toString(),
             QString("0003|5.0|6.17|录入员"));
    // An amount agreed otherwise stays when the correction is told to keep it.
    t.exec("update jjdata set je=9.99 where pid=1");
    changed.wkcode = "0002";
    changed.je = 1;
    // StoredAmount::Kept keeps the stored 9.99 rather than the caller's 1, while the worker code
    // still changes.
    QCOMPARE(PieceworkRecords::save(t.db(), EditMode::Modify, changed, "别人", PieceworkRecords::StoredAmount::Kept,
                                     PieceworkRecords::stored(t.db(), 1))
                 .je,
             9.99);
    QCOMPARE(t.scalar("select wkcode||'|'||quote(sl)||'|'||je||'|'||opername from jjdata where pid=1").toString(),
             QString("0002|5.0|9.99|录入员"));
    // The two modifies added nothing: the rows are pids 1, 41 and 42.
    QCOMPARE(t.count("jjdata"), 3);

    // remove is given the row as stored just now, so it matches and pid 41 goes.
    PieceworkRecords::remove(t.db(), PieceworkRecords::stored(t.db(), 41));
    QCOMPARE(t.scalar("select group_concat(pid) from (select pid from jjdata order by pid) s").toString(), QString("1,42"));
}

void TestPieceworkCore::failedSaveChangesNothing()
{
    TestDb t;
    SeedMasterData(t);
    PieceworkRow row = PieceworkRecords::rowFromEntry({"[0001]", "[01]", "[01]"});
    row.dt = QDate(2015, 1, 3);
    row.sl = 1;
    // No record 5 exists, so a modify compared against this row finds nothing matching and throws
    // StaleDataError.
    row.pid = 5; // gone
    QVERIFY_THROWS_EXCEPTION(StaleDataError, PieceworkRecords::save(t.db(), EditMode::Modify, row, "admin",
                                                                     PieceworkRecords::StoredAmount::Computed, row));
    // Numbers that are none (the entry dialog lets ten digits through; a caller reading a file
    // might bring anything): refused, not stored as an empty or infinite amount.
    for (const auto &[price, sl, message] : {std::tuple{qQNaN(), 10.0, "计件单价不正确"},
                                             {1.5, qInf(), "数量不正确"},
                                             {1.5, -qInf(), "数量不正确"},
                                             {1e300, 1e300, "金额超出范围"},
                                             {9999999999.0, 9999999999.0, "金额超出范围"},
                                             {-100001.0, 10000000.0, "金额超出范围"}}) {
        PieceworkRow bad = row;
        bad.price = price;
        bad.sl = sl;
        // The amount is worked out from the same bad price and quantity, so each case also tests
        // how amount behaves on NaN, infinity and overflow; -100001 × 10000000 shows that a too
        // large negative amount is refused as well.
        bad.je = PieceworkRecords::amount(price, sl);
        try {
            PieceworkRecords::save(t.db(), EditMode::Add, bad, "admin");
            // QFAIL returns from the test function and throws nothing, so a save that wrongly
            // succeeds is not swallowed by the catch below.
            QFAIL("saved a record without a number");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QString(message));
        }
    }
    // A trigger that aborts every insert with a message stands for a database failure; save
    // reports it as DbError carrying the trigger's text.
    t.exec("create trigger full before insert on jjdata begin select raise(abort, '磁盘已满'); end");
    try {
        PieceworkRecords::save(t.db(), EditMode::Add, row, "admin");
        QFAIL("the insert should fail");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QString("磁盘已满"));
    }
    // None of the refused saves left a row behind.
    QCOMPARE(t.count("jjdata"), 0);
}

// Register A read record 1 (quantity 4) before register B changed it to 5 or deleted it: A's
// modify would put 4 back, A's delete would take B's 5 away. Both are refused, nothing written.
void TestPieceworkCore::changedSinceReadIsNotWritten_data()
{
    QTest::addColumn<bool>("otherDeletes");
    QTest::addColumn<bool>("iDelete");
    QTest::newRow("changed, then modified") << false << false;
    QTest::newRow("changed, then deleted") << false << true;
    QTest::newRow("deleted, then modified") << true << false;
    QTest::newRow("deleted, then deleted") << true << true;
}

void TestPieceworkCore::changedSinceReadIsNotWritten()
{
    QFETCH(bool, otherDeletes);
    QFETCH(bool, iDelete);
    TestDb t;
    SeedMasterData(t);
    // Record 1 has price 2, quantity 4 and amount 8.
    AddRecord(t, 1, "2015-01-03", "01", "02", "0001", 2, 4, 8);
    AddRecord(t, 2, "2015-01-03", "01", "01", "0002", 1.5, 2, 3);
    PieceworkFilter f;
    f.period = Period::month({2015, 1});
    RecordSet list;
    PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
    const PieceworkRow readByA = PieceworkRecords::rowAt(list, 0);
    // The register and the stale check must read a record identically; otherwise every save made
    // from the list would be refused.
    QCOMPARE(readByA, PieceworkRecords::stored(t.db(), 1)); // read alike by the list and the check

    // A second connection object acts as register B; its conZt() connection writes to the same
    // database as t, as the comparison of before shows.
    TdmMain b;
    QVERIFY(b.ConnectDatabase());
    if (otherDeletes) {
        PieceworkRecords::remove(b.conZt(), PieceworkRecords::stored(b.conZt(), 1));
    } else {
        PieceworkRow five = PieceworkRecords::stored(b.conZt(), 1);
        five.sl = 5;
        // The computed amount becomes 2 × 5 = 10, which gives the 1:5.0:10.0 expected below.
        PieceworkRecords::save(b.conZt(), EditMode::Modify, five, "乙", PieceworkRecords::StoredAmount::Computed,
                               PieceworkRecords::stored(b.conZt(), 1));
    }
    const QString before = t.scalar("select group_concat(pid||':'||quote(sl)||':'||quote(je), ' ') from (select * from jjdata order by pid) s").toString();
    QCOMPARE(before, otherDeletes ? QString("2:2.0:3.0") : QString("1:5.0:10.0 2:2.0:3.0"));

    try {
        if (iDelete) {
            PieceworkRecords::remove(t.db(), readByA);
        } else {
            PieceworkRow mine = readByA;
            mine.wkcode = "0003";
            // readByA is A's idea of the stored row; it no longer matches, so the save must throw
            // before writing anything.
            PieceworkRecords::save(t.db(), EditMode::Modify, mine, "甲", PieceworkRecords::StoredAmount::Kept, readByA);
        }
        QFAIL("a record changed since it was read was written over");
    } catch (const StaleDataError &e) {
        QCOMPARE(e.message(), QString("记录已被其他操作员修改，请刷新"));
    }
    // The table is exactly as B left it.
    QCOMPARE(t.scalar("select group_concat(pid||':'||quote(sl)||':'||quote(je), ' ') from (select * from jjdata order by pid) s").toString(), before);
}

void TestPieceworkCore::addAllIsOneTransaction()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 7, "2015-01-02", "01", "01", "0002", 1, 1, 1);
    // A factory, so that each batch starts from the same fresh rows. Worked amounts: 0.005 × 3 =
    // 0.015 gives 0.02, 291.65 × 0.1 = 29.165 gives 29.17, 0.815 × -5 = -4.075 gives -4.08, so
    // halves round away from zero.
    auto rows = [] {
        std::vector<PieceworkRow> list;
        for (const auto &[price, sl] : {std::pair{0.005, 3.0}, {291.65, 0.1}, {0.815, -5.0}}) {
            PieceworkRow r = PieceworkRecords::rowFromEntry({"[0001]", "[01]", "[02]"});
            r.dt = QDate(2015, 1, 3);
            r.price = price;
            r.sl = sl;
            r.je = 99; // worked out again
            list.push_back(r);
        }
        return list;
    };

    // A check inside the transaction that refuses, and a row the database refuses: nothing
    // written, the rows as they were.
    std::vector<PieceworkRow> refused = rows();
    // The callback runs inside the batch's transaction, and its exception undoes the whole batch.
    QVERIFY_THROWS_EXCEPTION(AppError, PieceworkRecords::addAll(t.db(), refused, "导入员", [] {
        throw AppError("资料有了变动");
    }));
    // The trigger fails only the third row (negative quantity), so the first two inserts must be
    // rolled back.
    t.exec("create trigger full before insert on jjdata when new.sl < 0 begin select raise(abort, '磁盘已满'); end");
    QVERIFY_THROWS_EXCEPTION(DbError, PieceworkRecords::addAll(t.db(), refused, "导入员"));
    // Only the earlier pid 7 record remains, and the caller's rows still have pid 0 and je 99, so
    // addAll writes back numbers and amounts only after a successful batch.
    QCOMPARE(t.count("jjdata"), 1);
    QCOMPARE(refused[0].pid, 0);
    QCOMPARE(refused[0].je, 99.0);
    t.exec("drop trigger full");

    std::vector<PieceworkRow> added = rows();
    bool checked = false;
    // On success the callback runs too, and the rows are written back with their numbers, amounts
    // and operator.
    PieceworkRecords::addAll(t.db(), added, "导入员", [&] { checked = true; });
    QVERIFY(checked);
    // The server's sequence does not take back the numbers a failed batch drew: there the rows
    // follow the one before in order, whatever their numbers.
    if (TestDb::onServer())
        QCOMPARE(t.scalar("select group_concat(je||':'||opername, ' ') from (select * from jjdata where pid>7 order by pid) s")
                     .toString(),
                 QString("0.02:导入员 29.17:导入员 -4.08:导入员"));
    else
        QCOMPARE(t.scalar("select group_concat(pid||':'||je||':'||opername, ' ') from jjdata where pid>7").toString(),
                 QString("8:0.02:导入员 9:29.17:导入员 10:-4.08:导入员"));
    // Numbers follow the order of the list.
    QVERIFY(added[2].pid > added[1].pid && added[1].pid > added[0].pid);
    // On SQLite the pids continue from 7 as 8, 9 and 10.
    if (!TestDb::onServer())
        QCOMPARE(added[2].pid, 10);
    QCOMPARE(added[2].je, -4.08);
    QCOMPARE(added[2].opername, QString("导入员"));
}

void TestPieceworkCore::registerFilters_data()
{
    QTest::addColumn<QString>("gz");
    QTest::addColumn<QStringList>("gx");
    QTest::addColumn<QString>("bm");
    QTest::addColumn<QString>("wk");
    QTest::addColumn<QList<qint64>>("expected");
    // Records: see registerFilters. Ordered by date, then pid.
    QTest::newRow("all of January") << "" << QStringList() << "" << "" << QList<qint64>{9, 1, 2, 3, 4, 5, 6};
    // Only spec 01 with process 01 or 03: record 2 has process 01 but spec 02, so it is left out.
    QTest::newRow("spec 01, processes 01 and 03")
        << "01" << QStringList{"01", "03"} << "" << "" << QList<qint64>{9, 1, 4, 6};
    // With no spec, the process list matches across all specs, which brings record 2 back.
    QTest::newRow("processes 01 and 03 of every spec")
        << "" << QStringList{"01", "03"} << "" << "" << QList<qint64>{9, 1, 2, 4, 6};
    // The department comes from the worker's current master record: 0002 now counts for 01, and
    // the deleted 0009 matches no department.
    QTest::newRow("department 01 now") << "" << QStringList() << "01" << "" << QList<qint64>{9, 1, 2, 3, 5};
    QTest::newRow("worker") << "" << QStringList() << "" << "0001" << QList<qint64>{9, 1, 2};
    // Quotes in the codes are bound as plain values, so the text that looks like SQL just matches
    // nothing.
    QTest::newRow("a quote is a value") << "0'1" << QStringList{"0','1"} << "x' or 1=1 --" << "" << QList<qint64>{};
}

void TestPieceworkCore::registerFilters()
{
    QFETCH(QString, gz);
    QFETCH(QStringList, gx);
    QFETCH(QString, bm);
    QFETCH(QString, wk);
    QFETCH(QList<qint64>, expected);
    TestDb t;
    SeedMasterData(t);
    // Moves worker 0002 so that record 3 comes under department 01 now.
    t.exec("update worker set bmcode='01' where wkcode='0002'"); // moved: counts for department 01
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-01-05", "02", "01", "0001", 1.2, 5, 6);
    AddRecord(t, 3, "2015-01-06", "01", "02", "0002", 2, 3, 6);
    AddRecord(t, 4, "2015-01-06", "01", "01", "0009", 1.5, 2, 3);
    AddRecord(t, 5, "2015-01-07", "02", "02", "0003", 2.5, 4, 10);
    AddRecord(t, 6, "2015-01-31 12:00:00", "01", "03", "0009", 0.5, 2, 1); // the last day, any time
    AddRecord(t, 7, "2015-02-01", "01", "01", "0001", 1.5, 100, 150);
    // Records 7 and 8 lie just outside January on either side.
    AddRecord(t, 8, "2014-12-31 23:59:59", "01", "01", "0001", 1.5, 100, 150);
    AddRecord(t, 9, "2015-01-01", "01", "01", "0001", 1.5, 1, 1.5); // entered late: dates order first

    PieceworkFilter f = january();
    f.gzcode = gz;
    f.gxcodes = gx;
    f.bmcode = bm;
    f.wkcode = wk;
    RecordSet list;
    PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
    QCOMPARE(pids(list), expected);
}

void TestPieceworkCore::registerNamesAndUnsavedList()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "02", "01", "0001", 1.2, 5, 6);
    // Worker 0009 is not in the master data, so its name and department show empty.
    AddRecord(t, 2, "2015-01-06", "01", "01", "0009", 1.5, 2, 3); // worker since deleted
    t.insert("jjgz", {{"gzcode", "AB"}, {"gzname", "外套"}});
    t.insert("jjgx", {{"gzcode", "AB"}, {"gxcode", "k1"}, {"gxname", "绗缝"}, {"unit", "件"}, {"price", 1}});
    // Lowercase "ab" and uppercase "K1" must still find spec AB and process k1.
    AddRecord(t, 4, "2015-01-07", "ab", "K1", "0001", 1, 1, 1); // codes compare as the database does
    auto names = std::make_shared<PieceworkNames>(PieceworkNames::load(t.db()));
    RecordSet list;
    PieceworkRecords::openRegister(t.db(), january(), names, list);
    QCOMPARE(shown(list, 0, "wkcode"), QString("张三"));
    QCOMPARE(shown(list, 0, "bmname"), QString("裁剪车间"));
    QCOMPARE(shown(list, 0, "gzcode"), QString("长裤"));
    QCOMPARE(shown(list, 0, "gxcode"), QString("裁剪"));
    // The unit is looked up by spec and process together.
    QCOMPARE(shown(list, 0, "unit"), QString("条")); // the unit of process 01 of spec 02, not of spec 01
    QCOMPARE(shown(list, 1, "wkcode"), QString());
    QCOMPARE(shown(list, 1, "bmname"), QString());
    QCOMPARE(shown(list, 1, "unit"), QString("件"));
    QCOMPARE(shown(list, 2, "gzcode") + shown(list, 2, "gxcode"), QString("外套绗缝"));

    // A record saved meanwhile is read in at the end, whatever its date; a correction in place;
    // a record someone deleted leaves the list.
    AddRecord(t, 3, "2015-01-01", "01", "01", "0001", 1.5, 1, 1.5);
    // rereadRow returns the list row where pid 3 now sits; a pid not yet listed is appended at the
    // end and made the current row.
    QCOMPARE(PieceworkRecords::rereadRow(t.db(), list, 3), 3);
    QCOMPARE(pids(list), (QList<qint64>{1, 2, 4, 3}));
    QCOMPARE(list.currentRow(), 3);
    QCOMPARE(shown(list, 3, "wkcode"), QString("张三"));
    QCOMPARE(list.value(3, "dt").toDateTime().date(), QDate(2015, 1, 1));
    t.exec("update jjdata set sl=8, je=12 where pid=1");
    // A pid already listed is refreshed in place, at row 0 here.
    QCOMPARE(PieceworkRecords::rereadRow(t.db(), list, 1), 0);
    QCOMPARE(list.value(0, "sl").toDouble(), 8.0);
    QCOMPARE(PieceworkRecords::rowAt(list, 0).je, 12.0);
    QCOMPARE(list.rowCount(), 4);
    // Rereading does not make the list editable.
    QVERIFY(list.isReadOnly());
    t.exec("delete from jjdata where pid=4");
    // A pid no longer in the table returns -1 and its row leaves the list.
    QCOMPARE(PieceworkRecords::rereadRow(t.db(), list, 4), -1);
    QCOMPARE(pids(list), (QList<qint64>{1, 2, 3}));
    list.setCurrentRow(1);
    // dropRow removes the current row, pid 2, from the list only.
    PieceworkRecords::dropRow(list);
    QCOMPARE(pids(list), (QList<qint64>{1, 3}));
    QCOMPARE(t.count("jjdata"), 3); // the list writes nothing itself
}

void TestPieceworkCore::queriesUseTheIndexes()
{
    // Query plans are compared only on SQLite.
    if (TestDb::onServer())
        QSKIP("SQLite's query plans");
    TestDb t;
    PieceworkFilter f = january();
    QVariantMap binds;
    // On failure the plan text is printed as the message.
    QVERIFY2(plan(t.db(), PieceworkRecords::registerSql(f, &binds), binds).contains("ix_jjdata_dt"),
             qPrintable(plan(t.db(), PieceworkRecords::registerSql(f, &binds), binds)));
    f.wkcode = "0001";
    binds.clear();
    const QString byWorker = plan(t.db(), PieceworkRecords::registerSql(f, &binds), binds);
    // A worker filter should use the index on worker code and date.
    QVERIFY2(byWorker.contains("ix_jjdata_wkcode_dt"), qPrintable(byWorker));
    f.wkcode.clear();
    binds.clear();
    const QString summary = plan(t.db(), PieceworkSummary::sql(SummaryMode::ByWorker, f, &binds), binds);
    QVERIFY2(summary.contains("ix_jjdata"), qPrintable(summary));
}

void TestPieceworkCore::summaryModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    // Every mode shares this header; columns a mode does not group by stay empty, rkind is empty,
    // and jbsl and jbje are zero.
    const QString head = "dt,bmcode,bmname,wkcode,wkname,gzcode,gzname,gxcode,gxname,unit,sl,je,rkind,jbsl,jbje\n";
    // 2015-01-05 holds records 1 and 2: quantity 10 + 5 = 15, amount 15 + 6 = 21.00; the February
    // record 6 is left out.
    QTest::newRow("按日期") << 0
                            << head + "2015-01-05,,,,,,,,,,15,21.00,,0,0.00\n"
                                      "2015-01-06,,,,,,,,,,5,9.00,,0,0.00\n"
                                      "2015-01-07,,,,,,,,,,4,10.00,,0,0.00\n";
    // The deleted worker has no department: it sorts first.
    QTest::newRow("按人员") << 1
                            << head + ",,,0009,,,,,,,2,3.00,,0,0.00\n"
                                      ",01,裁剪车间,0001,张三,,,,,,15,21.00,,0,0.00\n"
                                      ",01,裁剪车间,0003,王五,,,,,,4,10.00,,0,0.00\n"
                                      ",02,缝纫车间,0002,李四,,,,,,3,6.00,,0,0.00\n";
    // Spec 01 holds records 1, 3 and 4: quantity 10 + 3 + 2 = 15, amount 15 + 6 + 3 = 24.00; spec
    // 02 holds 2 and 5: 9 and 16.00.
    QTest::newRow("按产品") << 2
                            << head + ",,,,,01,衬衫,,,,15,24.00,,0,0.00\n"
                                      ",,,,,02,长裤,,,,9,16.00,,0,0.00\n";
    // Process 01 of each spec is a row of its own, with its own unit.
    QTest::newRow("按工序") << 3
                            << head + ",,,,,01,衬衫,01,裁剪,件,12,18.00,,0,0.00\n"
                                      ",,,,,01,衬衫,02,缝制,件,3,6.00,,0,0.00\n"
                                      ",,,,,02,长裤,01,裁剪,条,5,6.00,,0,0.00\n"
                                      ",,,,,02,长裤,02,缝制,条,4,10.00,,0,0.00\n";
    // Rows are grouped by worker and by spec with process, ordered by department, then worker,
    // then spec and process.
    QTest::newRow("按人员+工序") << 4
                                 << head + ",,,0009,,01,衬衫,01,裁剪,件,2,3.00,,0,0.00\n"
                                           ",01,裁剪车间,0001,张三,01,衬衫,01,裁剪,件,10,15.00,,0,0.00\n"
                                           ",01,裁剪车间,0001,张三,02,长裤,01,裁剪,条,5,6.00,,0,0.00\n"
                                           ",01,裁剪车间,0003,王五,02,长裤,02,缝制,条,4,10.00,,0,0.00\n"
                                           ",02,缝纫车间,0002,李四,01,衬衫,02,缝制,件,3,6.00,,0,0.00\n";
}

void TestPieceworkCore::summaryModes()
{
    QFETCH(int, mode);
    QFETCH(QString, expected);
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-01-05", "02", "01", "0001", 1.2, 5, 6);
    AddRecord(t, 3, "2015-01-06", "01", "02", "0002", 2, 3, 6);
    AddRecord(t, 4, "2015-01-06", "01", "01", "0009", 1.5, 2, 3);
    AddRecord(t, 5, "2015-01-07", "02", "02", "0003", 2.5, 4, 10);
    AddRecord(t, 6, "2015-02-01", "01", "01", "0001", 1.5, 100, 150);
    RecordSet table;
    // run returns the number of rows, that is the expected text's lines less the header.
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode(mode), january(), table), int(expected.count('\n')) - 1);
    QCOMPARE(csv(table), expected);
}

void TestPieceworkCore::summaryCsvQuotesAndEmptyRange()
{
    TestDb t;
    SeedMasterData(t);
    // A process name with a comma and double quotes forces CSV quoting, with inner quotes doubled.
    t.exec("update jjgx set gxname='领口,袖口 \"双针\"' where gzcode='01' and gxcode='01'");
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 0.1, 0.1, 0.01);
    AddRecord(t, 2, "2015-01-05", "01", "01", "0001", 0.1, 0.2, 0.02);
    RecordSet table;
    PieceworkSummary::run(t.db(), SummaryMode::ByProcess, january(), table);
    // 0.1 + 0.2 shows as 0.3 and 0.01 + 0.02 as 0.03, so the sums are formatted rather than
    // printed as raw binary sums.
    QCOMPARE(PieceworkSummary::csvLine(table, 0),
             QString(",,,,,01,衬衫,01,\"领口,袖口 \"\"双针\"\"\",件,0.3,0.03,,0,0.00\n"));

    PieceworkFilter none = january();
    none.period = Period::month({2016, 1});
    // An empty period gives zero rows, yet the table stays open.
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode::ByProcess, none, table), 0);
    QVERIFY(table.isOpen());

    // A failing query leaves no earlier or partial rows behind.
    PieceworkSummary::run(t.db(), SummaryMode::ByProcess, january(), table);
    t.exec("alter table jjdata rename to jjdata_gone");
    t.exec("alter table jjsum rename to jjsum_gone"); // a whole month is read from the totals
    QVERIFY_THROWS_EXCEPTION(DbError, PieceworkSummary::run(t.db(), SummaryMode::ByProcess, january(), table));
    // After the error the table is closed, holding neither old nor partial rows.
    QVERIFY(!table.isOpen());
}

// Supplies main with a QCoreApplication and no GUI, then runs every test slot.
QTEST_GUILESS_MAIN(TestPieceworkCore)
#include "tst_pieceworkcore.moc"
