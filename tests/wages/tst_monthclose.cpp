// Closing a wage month: every write to a closed month is refused alike through the core and
// the command line, and only the administrator reopens it, with a reason.

#include "maintenance/DataInitialiser.h"
#include "piecework/PieceworkRecords.h"
#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/MonthVersion.h"
#include "store/Operators.h"
#include "store/Transaction.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/MonthCarry.h"
#include "wages/MonthClosing.h"
#include "wages/WageSheet.h"

#include <QtTest>

namespace {

const QDateTime kWhen(QDate(2015, 2, 3), QTime(17, 30, 0));

// Two workers, 基本工资 typed and 计件工资 = JJe; piece-work in January and February; January
// calculated and saved.
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    addItems(t, {"基本工资", "计件工资", "奖金", "扣款"});
    addFormula(t, "f2", "JJe");
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"unit", "件"}, {"price", 2}});
    // Piece-work row pid 1 falls in January for 0001 and pid 2 in February for 0002. The move
    // cases at indices 5 and 6 rely on these pids and months.
    t.insert("jjdata", {{"pid", 1}, {"dt", "2015-01-05 00:00:00"}, {"wkcode", "0001"}, {"gzcode", "0001"},
                        {"gxcode", "01"}, {"price", 2}, {"sl", 10}, {"je", 20}});
    t.insert("jjdata", {{"pid", 2}, {"dt", "2015-02-05 00:00:00"}, {"wkcode", "0002"}, {"gzcode", "0001"},
                        {"gxcode", "01"}, {"price", 2}, {"sl", 5}, {"je", 10}});
    // Calculating and saving January here makes it current, so a close is refused only for being
    // closed, not for being uncalculated.
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    sheet.setValue(0, 0, 800);
    sheet.calculate();
    sheet.save();
}

// Everything a refused write could have touched.
QString snapshot(TestDb &t)
{
    // Joins January's and February's wage records, every piece-work row, the gzxm_m row count and
    // each gzyf version with "|". Comparing two snapshots shows a refused write changed none of
    // these, including the month versions.
    return monthRecords(t.db(), {2015, 1}) + "|" + monthRecords(t.db(), {2015, 2}) + "|" +
           t.scalar("select group_concat(pid||' '||dt||' '||wkcode||' '||je, ';') from jjdata").toString() + "|" +
           QString::number(t.count("gzxm_m")) + "|" + t.scalar("select group_concat(ver, ',') from gzyf").toString();
}

// Builds an unsaved row on spec 0001, process 01, at price 2 and quantity 3; only the day and
// worker vary between calls.
PieceworkRow pieceRow(const QString &day, const QString &wkcode)
{
    PieceworkRow r;
    r.dt = QDate::fromString(day, Qt::ISODate);
    r.gzcode = "0001";
    r.gxcode = "01";
    r.wkcode = wkcode;
    r.price = 2;
    r.sl = 3;
    return r;
}

} // namespace

class MonthCloseTest : public QObject {
    Q_OBJECT

private slots:
    void closedMonthRefusesEveryWrite_data();
    void closedMonthRefusesEveryWrite();
    void closingAndReopening();
    void monthsWithRecordsAcrossYears();
    void commandLine();
    void dataInitialisationNamesClosedMonths();
};

void MonthCloseTest::closedMonthRefusesEveryWrite_data()
{
    QTest::addColumn<int>("write");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("calculate") << 0 << "2015-01已结账，不能计算";
    QTest::newRow("save a sheet loaded before") << 1 << "2015-01已结账，不能保存工资数据";
    QTest::newRow("regenerate") << 2 << "2015-01已结账，不能重新生成";
    QTest::newRow("carry into it") << 3 << "2015-01已结账，不能结转到该月";
    QTest::newRow("piece-work added") << 4 << "2015-01已结账，不能增加计件数据";
    QTest::newRow("piece-work moved into it") << 5 << "2015-01已结账，不能修改计件数据";
    QTest::newRow("piece-work moved out of it") << 6 << "2015-01已结账，不能修改计件数据";
    QTest::newRow("piece-work deleted") << 7 << "2015-01已结账，不能删除计件数据";
    QTest::newRow("piece-work imported") << 8 << "2015-01已结账，不能导入计件数据";
    QTest::newRow("month deleted underneath") << 9 << "2015-01已结账，不能修改工资数据";
}

void MonthCloseTest::closedMonthRefusesEveryWrite()
{
    QFETCH(int, write);
    QFETCH(QString, refusal);
    TestDb t;
    seed(t);
    // The sheet itself is thrown away. Only the load's effect on February is kept, giving index 3
    // a month to carry from.
    WageSheet(t.db()).load({2015, 2}); // a month to carry from
    // Loaded and edited while January is still open, so index 1 checks that a save is refused even
    // from a sheet that was loaded before the close.
    WageSheet before(t.db());
    before.load({2015, 1});
    before.setValue(1, 0, 900);
    MonthClosing::close(t.db(), {2015, 1}, "admin", kWhen);
    // Taken after the close, so the later comparison covers only what the refused write could have
    // done.
    const QString stored = snapshot(t);

    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    QVERIFY(sheet.isClosed());
    // isClosed reflects the state at load time: the same month reads as open in the sheet loaded
    // before the close.
    QVERIFY(!before.isClosed());
    const QSqlDatabase db = t.db();
    const std::function<void()> writes[] = {
        [&] { sheet.calculate(); },
        [&] { before.save(); },
        [&] { sheet.regenerate({2015, 1}, sheet.version()); },
        [&] {
            // refusal returns a message rather than throwing. The lambda turns a non-empty message
            // into an AppError so the same catch checks it.
            const QString r = MonthCarry::refusal(db, {2015, 2}, {2015, 1}, true);
            if (!r.isEmpty())
                throw AppError(r);
        },
        [&] { PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-01-31", "0001"), "admin"); },
        [&] {
            // pid 2 is a February row, and moving it into January is refused even though its own
            // month is open. The stored row is passed again as the original.
            PieceworkRow moved = PieceworkRecords::stored(db, 2);
            moved.dt = QDate(2015, 1, 30);
            PieceworkRecords::save(db, EditMode::Modify, moved, "admin", PieceworkRecords::StoredAmount::Computed,
                                   PieceworkRecords::stored(db, 2));
        },
        [&] {
            // The reverse move: pid 1 leaves closed January for February, which is refused with
            // the same modify message.
            PieceworkRow moved = PieceworkRecords::stored(db, 1);
            moved.dt = QDate(2015, 2, 1);
            PieceworkRecords::save(db, EditMode::Modify, moved, "admin", PieceworkRecords::StoredAmount::Computed,
                                   PieceworkRecords::stored(db, 1));
        },
        [&] { PieceworkRecords::remove(db, PieceworkRecords::stored(db, 1)); },
        [&] {
            // The batch mixes an open-month row with a closed-month row. The snapshot shows the
            // February row was not added either.
            std::vector<PieceworkRow> rows{pieceRow("2015-02-10", "0001"), pieceRow("2015-01-10", "0002")};
            PieceworkRecords::addAll(db, rows, "admin");
        },
        [&] {
            // Deletes January's wage records directly inside a transaction. The refusal must come
            // from that deletion, before the commit.
            Transaction tx(db);
            DeleteWageMonth(db, {2015, 1});
            tx.commit();
        },
    };
    // Only AppError is caught. A write that throws nothing reaches QFAIL, and any other exception
    // type escapes the test.
    try {
        writes[write]();
        QFAIL("not refused");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), refusal);
    }
    QCOMPARE(snapshot(t), stored);

    // The month next to it takes piece-work, and the reopened month takes the write.
    PieceworkRecords::save(db, EditMode::Add, pieceRow("2015-02-01", "0001"), "admin");
    MonthClosing::reopen(db, {2015, 1}, "Admin", "补发奖金", kWhen);
    // Closing and reopening are in the operation log, the reason with the reopening.
    QCOMPARE(t.scalar("select group_concat(kind || ':' || obj || ':' || coalesce(detail, ''), '|') from"
                      " (select kind, obj, detail from oplog where kind like 'month-%' order by seq)")
                 .toString(),
             QString("month-close:2015-01:|month-reopen:2015-01:原因：补发奖金"));
    // Reloading after the reopen: calculate and save now go through without throwing.
    sheet.load({2015, 1});
    sheet.calculate();
    sheet.save();
}

void MonthCloseTest::closingAndReopening()
{
    TestDb t;
    seed(t);
    const QSqlDatabase db = t.db();
    // Only a month with wage records closes, once.
    const auto refusedWith = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    };
    // March has no wage records, so there is nothing to close.
    QCOMPARE(refusedWith([&] { MonthClosing::close(db, {2015, 3}, "admin", kWhen); }), "2015-03月份没有工资数据");
    // A month carried forward is closed once it is calculated, with the items it was calculated with.
    MonthCarry::carry(db, {2015, 1}, {2015, 2}, false, MonthVersion::read(db, {2015, 2}));
    QCOMPARE(refusedWith([&] { MonthClosing::close(db, {2015, 2}, "会计", kWhen); }),
             "2015-02月份工资数据生成后还没有计算，请先计算");
    WageSheet february(db);
    february.load({2015, 2});
    february.calculate();
    february.save();
    MonthClosing::close(db, {2015, 2}, "会计", kWhen);
    // Four items were added in seed, and the close stores one gzxm_m row for each in February.
    QCOMPARE(t.scalar("select count(*) from gzxm_m where xyear=2015 and xmonth=2").toInt(), 4);
    QCOMPARE(refusedWith([&] { MonthClosing::close(db, {2015, 2}, "admin", kWhen); }), "2015-02已结账");

    // Reopening: the administrator alone, with a reason, of a closed month.
    QCOMPARE(refusedWith([&] { MonthClosing::reopen(db, {2015, 2}, "会计", "改错", kWhen); }), "只有系统管理员才能反结账");
    // A reason of blanks only counts as no reason.
    QCOMPARE(refusedWith([&] { MonthClosing::reopen(db, {2015, 2}, "admin", "  ", kWhen); }), "请输入反结账原因");
    QCOMPARE(refusedWith([&] { MonthClosing::reopen(db, {2015, 1}, "admin", "改错", kWhen); }), "2015-01未结账");
    QVERIFY(ClosedMonths::isClosed(db, {2015, 2}));

    MonthClosing::reopen(db, {2015, 2}, "admin", "李四的计件数据漏录", kWhen.addDays(1));
    // Both months are listed. January was never closed, so its change time is invalid. February
    // keeps the operator, reason and time of its last reopen.
    const QList<MonthClosing::MonthState> months = MonthClosing::months(db);
    QCOMPARE(months.size(), 2);
    QCOMPARE(months[0].month, (WageMonth{2015, 1}));
    QVERIFY(!months[0].closed);
    QVERIFY(!months[0].changed.isValid());
    QCOMPARE(months[1].month, (WageMonth{2015, 2}));
    QVERIFY(!months[1].closed);
    QCOMPARE(months[1].opername, QString("admin"));
    QCOMPARE(months[1].reason, QString("李四的计件数据漏录"));
    QCOMPARE(months[1].changed, kWhen.addDays(1));
}

void MonthCloseTest::monthsWithRecordsAcrossYears()
{
    TestDb t;
    // Records written without a month row (a file of the first release), several workers each,
    // over a turn of the year and a gap.
    for (const char *row : {"2016,3,'0001'", "2014,12,'0001'", "2014,12,'0002'", "2015,1,'0002'", "2016,3,'0002'"})
        t.exec(QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) values(%1)").arg(row));
    QStringList listed;
    for (const MonthClosing::MonthState &m : MonthClosing::months(t.db()))
        listed << WageMonthText(m.month);
    QCOMPARE(listed, QStringList({"2014-12", "2015-01", "2016-03"}));
}

void MonthCloseTest::commandLine()
{
    TestDb t;
    seed(t);
    // The operator is created without the 工资月份结账 grant, which the next close reports.
    Operators::create(t.db(), "002", "会计", "");
    const QStringList where{"--dir", t.dir()};
    // The operator who signs in closes the month, with the grant.
    Cli::Result r = Cli::run(QStringList{"close", "2015-01", "--operator", "会计"} + where);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 操作员“会计”没有“工资月份结账”的权限\n"));
    QCOMPARE(Cli::run(QStringList{"calc", "2015-02"} + where).exitCode, 0); // a month to carry from
    r = Cli::run(QStringList{"close", "2015-01"} + where);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString("2015-01已结账\n"));

    QTemporaryDir dir;
    const QString csv = dir.filePath("rows.csv");
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One February row and one January row. Since January is closed, a plain import refuses
        // the whole file.
        f.write("日期,员工代码,产品规格,工序名称,数量,单价\n2015-02-03,0001,衬衫,裁剪,10,\n2015-01-31,0002,衬衫,裁剪,1,\n");
    }
    const QString stored = snapshot(t);
    const struct {
        QStringList args;
        const char *error;
    } refused[] = {
        {{"calc", "2015-01"}, "2015-01已结账，不能计算"},
        {{"regenerate", "2015-01"}, "2015-01已结账，不能重新生成"},
        {{"carry", "2015-02", "2015-01", "--overwrite"}, "2015-01已结账，不能结转到该月"},
        {{"import", csv}, "有1行不能导入，没有导入任何数据"},
        {{"reopen", "2015-01", "--operator", "会计", "--reason", "改错"}, "只有系统管理员才能反结账"},
    };
    for (const auto &c : refused) {
        r = Cli::run(c.args + where);
        // The message check uses contains, so the ERROR: prefix and trailing newline need not
        // match.
        QVERIFY2(r.exitCode == 1 && r.err.contains(QString::fromUtf8(c.error)), qPrintable(c.args.join(' ') + ": " + r.err));
    }
    QCOMPARE(snapshot(t), stored);
    // No reason gives exit code 2, unlike the refusals above, which exit with 1.
    QCOMPARE(Cli::run(QStringList{"reopen", "2015-01"} + where).exitCode, 2); // no reason
    // The row of the closed month is one that cannot be imported; the others can.
    r = Cli::run(QStringList{"import", csv, "--only-valid"} + where);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(t.scalar("select count(*) from jjdata where dt >= '2015-02-01'").toInt(), 2);
    QCOMPARE(t.scalar("select count(*) from jjdata where dt < '2015-02-01'").toInt(), 1);

    r = Cli::run(QStringList{"months"} + where);
    // The rows imported into February came after its calculation.
    QVERIFY2(QRegularExpression("^月份,状态,时间,操作员,反结账原因,需重新计算\n"
                                "2015-01,已结账,\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,admin,,\n"
                                "2015-02,未结账,,,,计件数据在计算后有变动\n$")
                 .match(r.out)
                 .hasMatch(),
             qPrintable(r.out));
    r = Cli::run(QStringList{"reopen", "2015-01", "--reason", "补发, 奖金"} + where);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("2015-01已反结账\n"));
    r = Cli::run(QStringList{"months"} + where);
    QVERIFY2(r.out.contains(QRegularExpression("\n2015-01,未结账,[^,]+,admin,\"补发, 奖金\",\n")), qPrintable(r.out));
    QCOMPARE(Cli::run(QStringList{"calc", "2015-01"} + where).exitCode, 0);
}

void MonthCloseTest::dataInitialisationNamesClosedMonths()
{
    TestDb t;
    seed(t);
    MonthCarry::carry(t.db(), {2015, 1}, {2015, 2}, false, MonthVersion::read(t.db(), {2015, 2}));
    WageSheet february(t.db());
    february.load({2015, 2});
    february.calculate();
    february.save();
    MonthClosing::close(t.db(), {2015, 1}, "admin", kWhen);
    MonthClosing::close(t.db(), {2015, 2}, "admin", kWhen);
    DataInitialiser::Choice choice;
    choice.piecework = false;
    choice.wages = false;
    choice.workers = true;
    // Clearing workers alone touches no closed month's data, so only the plain question is asked.
    QCOMPARE(DataInitialiser::question(t.db(), choice), QString("确定要清空所选数据吗？"));
    choice.piecework = true;
    QCOMPARE(DataInitialiser::question(t.db(), choice),
             QString("以下月份已结账，所选数据中有这些月份的数据：2015-01、2015-02。\n确定要清空所选数据吗？"));
    // Piece-work alone goes; the months stay paid and closed.
    choice.workers = false;
    // Clearing piece-work only leaves both months closed.
    DataInitialiser::run(t.db(), choice);
    QCOMPARE(ClosedMonths::closedMonths(t.db()).size(), 2);
    // Wage records gone: nothing is left to keep closed, and the months can be made anew.
    choice.wages = true;
    // Once the wage records are cleared too, no closed months remain.
    DataInitialiser::run(t.db(), choice);
    QVERIFY(ClosedMonths::closedMonths(t.db()).isEmpty());
    WageSheet sheet(t.db());
    // Loading January again must not be refused, since the month is no longer closed.
    sheet.load({2015, 1});
}

QTEST_GUILESS_MAIN(MonthCloseTest)
#include "tst_monthclose.moc"
