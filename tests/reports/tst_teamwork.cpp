/*
 * Tests team master data and team piecework records against a seeded test database. It covers
 * saving and refusing teams, and splitting one team record's quantity and amount among its present
 * members. It then checks that the member rows reach the register, the summaries, the worker
 * statement and the wage sheet. Each test saves a team first, then a TeamRecord built by
 * teamRecord; saving it writes one jjdata row per member, tied to the record by teamid. Modify and
 * remove take the record as last read and refuse a stale one. Overtime kinds scale the book price
 * by a rate whose wage parameter must exist.
 */
#include "masterdata/Teams.h"
#include "piecework/PieceworkNames.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "piecework/TeamRecords.h"
#include "reports/WorkerStatement.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageSheet.h"

#include <QtTest>

namespace {

// Every team gets the same name; only the code and members matter to these tests.
void addTeam(TestDb &t, const QString &code, const QList<TeamMember> &members)
{
    Teams::save(t.db(), EditMode::Add, TeamRow{code, QStringLiteral("一号班组"), members});
}

// Every member present.
TeamRecord teamRecord(TestDb &t, const QString &tmcode, double price, double sl, TeamSplit split = TeamSplit::Equal)
{
    // Members come from presentMembers with the chosen split, so the record starts with every
    // member present; the fixed date and spec and process 01 put every record in January 2015.
    TeamRecord rec;
    rec.parts = TeamRecords::presentMembers(t.db(), tmcode, split);
    rec.dt = QDate(2015, 1, 5);
    rec.tmcode = tmcode;
    rec.gzcode = "01";
    rec.gxcode = "01";
    rec.price = price;
    rec.sl = sl;
    rec.split = split;
    return rec;
}

// Each worker's records of the month as "wkcode sl je", by worker.
QString memberRows(TestDb &t)
{
    // Rows are ordered by worker, then by pid, so a worker's ordinary and team rows keep a fixed
    // order. 'g' with 15 digits drops trailing zeros, printing 45 rather than 45.0000, and 33.34
    // as is.
    SqlQuery q(t.db(), "select wkcode, sl, je from jjdata order by wkcode, pid");
    q.exec();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + ' ' + QString::number(q.value(1).toDouble(), 'g', 15) + ' ' +
                    QString::number(q.value(2).toDouble(), 'g', 15);
    return rows.join(", ");
}

} // namespace

class TestTeamwork : public QObject {
    Q_OBJECT
private slots:
    void teamsKeepTheirMembers();
    void teamRefusals_data();
    void teamRefusals();
    void splitReachesEveryReport();
    void splitByShareAndHours_data();
    void splitByShareAndHours();
    void recordRefusals_data();
    void recordRefusals();
    void modifyAndDeleteMoveEveryMember();
    void overtimeOnARestDay();
};

void TestTeamwork::teamsKeepTheirMembers()
{
    TestDb t;
    SeedMasterData(t);
    // Members are given with 0002 before 0001, and the stored team must come back in that order.
    const TeamRow team{"T1", "一号班组", {{"0002", 1.5}, {"0001", 1}}};
    Teams::save(t.db(), EditMode::Add, team);
    QCOMPARE(Teams::find(t.db(), "t1"), team); // codes in any capitals; members in their order
    QCOMPARE(Teams::memberNames(t.db(), team), QStringList({"李四", "张三"}));
    // A worker in a team is in use: the roster keeps him.
    QVERIFY(WorkerInUse(t.db(), "0001"));
    QVERIFY(!WorkerInUse(t.db(), "0003"));

    TeamRow changed = team;
    changed.tmname = "裁剪一组";
    changed.members = {{"0003", 1}};
    // Saved on a team read before someone else's change: refused, nothing written.
    TeamRow old = team;
    old.tmname = "旧名";
    // The version passed as read differs from the stored row in its name, so the save is refused;
    // the next save passes the row as actually stored and succeeds.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, Teams::save(t.db(), EditMode::Modify, changed, old));
    Teams::save(t.db(), EditMode::Modify, changed, team);
    QCOMPARE(Teams::find(t.db(), "T1"), changed);
    // There is one log row for the add and one for the modify; the refused save logged nothing.
    QCOMPARE(t.scalar("select count(*) from oplog where kind in ('team-add','team-modify')").toInt(), 2);

    // A team with records stays; without, it goes with its members.
    TeamRecords::save(t.db(), EditMode::Add, teamRecord(t, "T1", 1, 10), "admin");
    QCOMPARE(Teams::checkDelete(t.db(), "T1"), QStringLiteral("该班组存在计件记录，不能删除"));
    // Removing a team that has a record throws, as checkDelete's message says.
    QVERIFY_THROWS_EXCEPTION(AppError, Teams::remove(t.db(), changed));
    t.exec("delete from teamrec");
    // Once the team records are deleted directly in SQL, removal succeeds and takes the member
    // rows with it.
    Teams::remove(t.db(), changed);
    QCOMPARE(t.count("team") + t.count("teammember"), 0);
}

// Each row gives members and shares as text for parseMembers, plus the message check must return,
// which is empty when the team is accepted.
void TestTeamwork::teamRefusals_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("shares");
    QTest::addColumn<QString>("message");
    QTest::newRow("no code") << "" << "一组" << "0001" << "" << "请填写班组代码和名称";
    // A name of one space counts as blank.
    QTest::newRow("no name") << "T2" << " " << "0001" << "" << "请填写班组代码和名称";
    // Lower-case t1 collides with the existing T1, so codes compare without regard to case.
    QTest::newRow("code taken") << "t1" << "二组" << "0001" << "" << "班组代码已存在";
    // The code has 21 characters, one more than allowed.
    QTest::newRow("long code") << QString(21, 'A') << "二组" << "0001" << "" << "班组代码不能超过20个字符";
    QTest::newRow("no members") << "T2" << "二组" << "" << "" << "班组至少要有一名成员";
    QTest::newRow("unknown worker") << "T2" << "二组" << "0001,0099" << "" << "员工0099不存在";
    QTest::newRow("twice") << "T2" << "二组" << "0001,0002,0001" << "" << "员工0001重复";
    // These shares parse; the refusal of 0 and of a fifth decimal comes from check.
    QTest::newRow("share 0") << "T2" << "二组" << "0001,0002" << "1,0" << "分配系数必须大于0";
    QTest::newRow("share decimals") << "T2" << "二组" << "0001" << "1.00001" << "分配系数最多4位小数";
    // A full-width comma between codes and a space between shares are both accepted.
    QTest::newRow("fine") << "T2" << "二组" << "0001，0002" << "1.2 0.8" << "";
}

void TestTeamwork::teamRefusals()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, members);
    QFETCH(QString, shares);
    QFETCH(QString, message);
    TestDb t;
    SeedMasterData(t);
    addTeam(t, "T1", {{"0001", 1}});
    TeamRow row{code, name, {}};
    // Parsing succeeds for every row, so each refusal comes from check alone.
    QCOMPARE(Teams::parseMembers(members, shares, &row.members), QString());
    QCOMPARE(Teams::check(t.db(), EditMode::Add, row), message);
    if (!message.isEmpty())
        QVERIFY_THROWS_EXCEPTION(AppError, Teams::save(t.db(), EditMode::Add, row));
    QList<TeamMember> parsed;
    // The first call gives two members but one share; the second gives a share that is not a
    // number.
    QCOMPARE(Teams::parseMembers("0001,0002", "1", &parsed), QStringLiteral("分配系数的个数与成员不符"));
    QCOMPARE(Teams::parseMembers("0001", "x", &parsed), QStringLiteral("分配系数不正确"));
}

// 100.00 for a team of three: 33.34, 33.33 and 33.33, and 100.00 wherever the month is summed.
void TestTeamwork::splitReachesEveryReport()
{
    TestDb t;
    SeedMasterData(t);
    addTeam(t, "T1", {{"0001", 1}, {"0002", 1}, {"0003", 1}});
    // 100 pieces at price 1 are shared equally among three members.
    const TeamRecord saved = TeamRecords::save(t.db(), EditMode::Add, teamRecord(t, "T1", 1, 100), "录入员");
    QCOMPARE(saved.je, 100.0);
    // 33.3333 three times leaves 0.0001 over, and 33.33 three times leaves 0.01. In both cases
    // 0001 takes the remainder, so quantity and amount still add to 100.
    QCOMPARE(memberRows(t), QStringLiteral("0001 33.3334 33.34, 0002 33.3333 33.33, 0003 33.3333 33.33"));
    // Reading the saved record back gives the same record, parts included.
    QCOMPARE(TeamRecords::stored(t.db(), saved.tid), saved);
    QCOMPARE(t.scalar("select count(*) from jjdata where teamid=" + QString::number(saved.tid)).toInt(), 3);

    // The register: the members' records, never the team's.
    PieceworkFilter f;
    f.period = Period::month({2015, 1});
    RecordSet list;
    // Only the three member rows appear, and their sums come to exactly 100.00 and 100.0000.
    PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
    QCOMPARE(list.rowCount(), 3);
    double je = 0, sl = 0;
    for (int r = 0; r < list.rowCount(); ++r) {
        je += list.value(r, "je").toDouble();
        sl += list.value(r, "sl").toDouble();
    }
    QCOMPARE(QString::number(je, 'f', 2), QStringLiteral("100.00"));
    QCOMPARE(QString::number(sl, 'f', 4), QStringLiteral("100.0000"));

    // The summary by worker and by process.
    RecordSet byWorker, byProcess;
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode::ByWorker, f, byWorker), 3);
    // There is one row by process, since all three rows share process 01.
    QCOMPARE(PieceworkSummary::run(t.db(), SummaryMode::ByProcess, f, byProcess), 1);
    QCOMPARE(byProcess.value(0, "je").toDouble(), 100.0);
    QStringList amounts;
    for (int r = 0; r < byWorker.rowCount(); ++r)
        amounts << QString::number(byWorker.value(r, "je").toDouble(), 'f', 2);
    QCOMPARE(amounts.join(' '), QStringLiteral("33.34 33.33 33.33"));

    // The statement and the wage sheet's piece-work total.
    addItems(t, {"计件工资"});
    addFormula(t, "f1", "JJe");
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    sheet.calculate();
    qint64 sheetCents = 0, statementCents = 0;
    for (const char *code : {"0001", "0002", "0003"}) {
        const WorkerStatement s = WorkerStatement::load(t.db(), {2015, 1}, code);
        QCOMPARE(s.records.size(), size_t(1));
        // Totals are summed in whole cents with llround, so a floating-point sum cannot miss
        // 10000.
        statementCents += std::llround(s.totalAmount * 100);
        for (int r = 0; r < sheet.rowCount(); ++r)
            if (sheet.worker(r).wkcode == code) {
                // Each worker's sheet value equals his statement total.
                QCOMPARE(sheet.value(r, 0).value_or(0), s.totalAmount);
                sheetCents += std::llround(sheet.value(r, 0).value_or(0) * 100);
            }
    }
    QCOMPARE(statementCents, 10000);
    QCOMPARE(sheetCents, 10000);
}

void TestTeamwork::splitByShareAndHours_data()
{
    QTest::addColumn<int>("split");
    QTest::addColumn<QList<double>>("hours");
    QTest::addColumn<QString>("rows");
    // Coefficients 1.5, 1 and 0.5 of 3: 50 pieces at 1.2 = 60.00.
    QTest::newRow("shares") << int(TeamSplit::Shares) << QList<double>{9, 9, 9}
                            << "0001 25 30, 0002 16.6667 20, 0003 8.3333 10";
    // Hours 8, 8 and 4.5 make 20.5, so 50 × 8 / 20.5 = 19.5122 pieces and 60 × 8 / 20.5 rounds to
    // 23.41. Since 23.41 + 23.41 + 13.17 = 59.99, 0001 takes the missing cent as 23.42.
    QTest::newRow("hours") << int(TeamSplit::Hours) << QList<double>{8, 8, 4.5}
                           << "0001 19.5122 23.42, 0002 19.5122 23.41, 0003 10.9756 13.17";
    // The equal split ignores hours and coefficients. 50 / 3 rounds to 16.6667, and three of those
    // make 50.0001, so 0003 gets 16.6666; 60 / 3 is exactly 20.
    QTest::newRow("equal") << int(TeamSplit::Equal) << QList<double>{9, 1, 1}
                           << "0001 16.6667 20, 0002 16.6667 20, 0003 16.6666 20";
}

void TestTeamwork::splitByShareAndHours()
{
    QFETCH(int, split);
    QFETCH(QList<double>, hours);
    QFETCH(QString, rows);
    TestDb t;
    SeedMasterData(t);
    // These coefficients weight the shares row: 50 × 1.5 / 3 = 25 pieces for 0001, and 60 × 1.5 /
    // 3 = 30.00.
    addTeam(t, "T1", {{"0001", 1.5}, {"0002", 1}, {"0003", 0.5}});
    TeamRecord rec = teamRecord(t, "T1", 1.2, 50, TeamSplit(split));
    // Weights are overwritten only for the hours split; the other rows keep what presentMembers
    // gave, so their hours columns go unused.
    for (qsizetype i = 0; i < rec.parts.size(); ++i)
        if (rec.split == TeamSplit::Hours)
            rec.parts[i].weight = hours[i];
    TeamRecords::save(t.db(), EditMode::Add, rec, "admin");
    QCOMPARE(memberRows(t), rows);
    // Whatever the split, the member amounts add to 60.00.
    QCOMPARE(t.scalar("select sum(je) from jjdata").toDouble(), 60.0);
}

void TestTeamwork::recordRefusals_data()
{
    QTest::addColumn<QString>("tmcode");
    QTest::addColumn<QString>("members");
    QTest::addColumn<double>("sl");
    QTest::addColumn<QString>("message");
    QTest::newRow("no team") << "" << "0001" << 10.0 << "班组不能为空";
    QTest::newRow("unknown team") << "T9" << "0001" << 10.0 << "班组不存在";
    QTest::newRow("nobody present") << "T1" << "" << 10.0 << "请选择出勤的成员";
    QTest::newRow("not a member") << "T1" << "0001,0003" << 10.0 << "员工0003不是班组成员";
    QTest::newRow("twice") << "T1" << "0001,0001" << 10.0 << "员工0001重复";
    QTest::newRow("no quantity") << "T1" << "0001" << 0.0 << "数量不能为0";
    // At four decimals, 0.0001 cannot be given to two members.
    QTest::newRow("too little to share") << "T1" << "0001,0002" << 0.0001 << "数量太少，不够分给每位成员";
}

void TestTeamwork::recordRefusals()
{
    QFETCH(QString, tmcode);
    QFETCH(QString, members);
    QFETCH(double, sl);
    QFETCH(QString, message);
    TestDb t;
    SeedMasterData(t);
    addTeam(t, "T1", {{"0001", 1}, {"0002", 1}});
    TeamRecord rec = teamRecord(t, tmcode, 1, sl);
    // The team's parts are replaced by the row's codes, each with weight 1 and its other fields
    // zero.
    rec.parts.clear();
    for (const QString &code : members.split(',', Qt::SkipEmptyParts))
        rec.parts.append({code, 1, 0, 0, 0});
    QCOMPARE(TeamRecords::check(t.db(), rec), message);
    // check's refusal also stops save, and nothing is written to either table.
    QVERIFY_THROWS_EXCEPTION(AppError, TeamRecords::save(t.db(), EditMode::Add, rec, "admin"));
    QCOMPARE(t.count("teamrec") + t.count("jjdata"), 0);
}

// A team record and its members' records change together, or not at all.
void TestTeamwork::modifyAndDeleteMoveEveryMember()
{
    TestDb t;
    SeedMasterData(t);
    addTeam(t, "T1", {{"0001", 1}, {"0002", 1}, {"0003", 1}});
    // This ordinary record of 0001 (sl 1, je 2) must be left alone by every change to the team
    // record.
    AddRecord(t, 1, "2015-01-05", "01", "02", "0001", 2, 1, 2);
    const TeamRecord first = TeamRecords::save(t.db(), EditMode::Add, teamRecord(t, "T1", 1, 100), "admin");

    // A member's record is not changed or deleted on its own.
    const PieceworkRow part = PieceworkRecords::stored(t.db(), first.parts[0].pid);
    QCOMPARE(part.teamid, first.tid);
    PieceworkRow moved = part;
    moved.sl = 50;
    // Both a modify and a delete of a member row on its own must throw the refusal teamPartRefusal
    // gives; a call that returns fails the test.
    for (const auto &attempt : {std::function<void()>([&] {
                                    PieceworkRecords::save(t.db(), EditMode::Modify, moved, "admin",
                                                           PieceworkRecords::StoredAmount::Computed, part);
                                }),
                                std::function<void()>([&] { PieceworkRecords::remove(t.db(), part); })}) {
        try {
            attempt();
            QFAIL("a member's record changed alone");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), PieceworkRecords::teamPartRefusal());
        }
    }

    // Two members present, 90 pieces: the third member's record goes, the others are split anew.
    TeamRecord changed = first;
    changed.sl = 90;
    changed.parts = {{"0001", 1, 0, 0, 0}, {"0003", 1, 0, 0, 0}};
    // A failure half-way leaves the record and all its members as they were.
    t.exec("create trigger full before insert on jjdata when new.wkcode = '0003' begin select raise(abort, '磁盘已满'); end");
    QVERIFY_THROWS_EXCEPTION(DbError, TeamRecords::save(t.db(), EditMode::Modify, changed, "admin", first));
    QCOMPARE(TeamRecords::stored(t.db(), first.tid), first);
    t.exec("drop trigger full");

    const TeamRecord second = TeamRecords::save(t.db(), EditMode::Modify, changed, "admin", first);
    // 90 pieces at 1 between two members gives 45 each. 0002's row is gone, and the ordinary row
    // stays.
    QCOMPARE(memberRows(t), QStringLiteral("0001 1 2, 0001 45 45, 0003 45 45"));
    QCOMPARE(TeamRecords::stored(t.db(), first.tid), second);
    // Saved again on the record as it was first read: refused.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, TeamRecords::save(t.db(), EditMode::Modify, changed, "admin", first));
    QVERIFY_THROWS_EXCEPTION(StaleDataError, TeamRecords::remove(t.db(), first));

    TeamRecords::remove(t.db(), second);
    QCOMPARE(memberRows(t), QStringLiteral("0001 1 2"));
    QCOMPARE(t.count("teamrec"), 0);
    // There is one log row per successful step, in order; the failed modify wrote none.
    QCOMPARE(t.scalar("select group_concat(kind) from (select kind from oplog where kind like 'team-piece%' order by seq) s")
                 .toString(),
             QStringLiteral("team-piece-add,team-piece-modify,team-piece-delete"));
    // The month's totals followed every step.
    QCOMPARE(t.scalar("select sum(je) from jjsum").toLongLong(), 200);
}

// Pieces made on a rest day are paid at 200 % of the book's price; the wage sheet's piece-work
// total keeps them and JJeJB tells their part.
void TestTeamwork::overtimeOnARestDay()
{
    TestDb t;
    SeedMasterData(t);
    const QDate saturday(2015, 1, 10);
    QList<double> rates;
    // These are the rates for the three overtime kinds on a Saturday.
    for (int kind : {1, 2, 3})
        rates << PieceworkRecords::overtimeRate(t.db(), kind, saturday).value_or(0);
    QCOMPARE(rates, (QList<double>{1.5, 2, 3}));

    PieceworkRow row = PieceworkRecords::rowFromEntry({"[0001]", "[01]", "[01]"});
    row.dt = saturday;
    row.jbkind = int(Overtime::RestDay);
    // The book price 1.5 at the rest-day rate 2 gives 3.0, and 10 pieces make 30.00.
    row.price = PieceworkRecords::overtimePrice(1.5, rates[1]);
    row.sl = 10;
    const PieceworkRow saved = PieceworkRecords::save(t.db(), EditMode::Add, row, "admin");
    QCOMPARE(saved.price, 3.0);
    QCOMPARE(saved.je, 30.0);
    QCOMPARE(PieceworkRecords::stored(t.db(), saved.pid).jbkind, int(Overtime::RestDay));
    // This is an ordinary record for 0001 of 10 pieces, worth 15.00.
    AddRecord(t, 50, "2015-01-05", "01", "01", "0001", 1.5, 10, 15);

    // A team's holiday pieces: every member's share is overtime too.
    addTeam(t, "T1", {{"0001", 1}, {"0002", 1}});
    // 1.5 at the holiday rate 3 is 4.5, and 4 pieces make 18.00, which is 9.00 per member.
    TeamRecord holiday = teamRecord(t, "T1", PieceworkRecords::overtimePrice(1.5, rates[2]), 4);
    holiday.jbkind = int(Overtime::Holiday);
    TeamRecords::save(t.db(), EditMode::Add, holiday, "admin");
    // Both member rows carry the holiday kind.
    QCOMPARE(t.scalar("select count(*) from jjdata where jbkind = 3 and teamid is not null").toInt(), 2);

    // The register says which records are overtime.
    PieceworkFilter f;
    f.period = Period::month({2015, 1});
    f.wkcode = "0001";
    RecordSet list;
    PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
    QStringList kinds;
    for (int r = 0; r < list.rowCount(); ++r)
        kinds << list.fieldText(r, list.fieldIndex("jbkind"));
    // The ordinary record shows no kind.
    QCOMPARE(kinds, (QStringList{"", "节假日加班", "休息日加班"}));

    addItems(t, {"计件工资", "加班计件", "正常计件"});
    addFormula(t, "f1", "JJe");
    addFormula(t, "f2", "JJeJB");
    addFormula(t, "f3", "JJe-JJeJB");
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    // calculate returns no errors.
    QVERIFY(sheet.calculate().isEmpty());
    QStringList lines;
    for (int r = 0; r < sheet.rowCount(); ++r)
        lines << sheet.worker(r).wkcode + QStringLiteral(" %1 %2 %3")
                                               .arg(sheet.value(r, 0).value_or(-1))
                                               .arg(sheet.value(r, 1).value_or(-1))
                                               .arg(sheet.value(r, 2).value_or(-1));
    // The lines are sorted, so the sheet's row order does not matter.
    lines.sort();
    // 0001 has 30 + 15 + 9 = 54 in all, 39 of it overtime and 15 normal. 0002 has only the holiday
    // 9, and 0003 has no records.
    QCOMPARE(lines, (QStringList{"0001 54 39 15", "0002 9 9 0", "0003 0 0 0"}));

    // Without a rate for the day the record is refused, saying which parameter is missing.
    t.exec("delete from wageparam where name = '休息日加班计件倍率'");
    try {
        PieceworkRecords::save(t.db(), EditMode::Add, row, "admin");
        QFAIL("saved without a rate");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains("休息日加班计件倍率"), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestTeamwork)
#include "tst_teamwork.moc"
