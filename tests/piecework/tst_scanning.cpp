/*
 * Tests the scan codes and the scanning station without widgets. ScanCodes turns a bundle id and
 * process code, or a worker or team code, into a digit string, decodes it back, and refuses
 * misreads and foreign text with a message. A ScanStation is bound to a connection, an operator
 * name and a day. A card scan sets its current worker or team, and each later stub scan saves a
 * piecework record plus a jjclaim row for that bundle and process. undoLast takes back the
 * station's latest save.
 */
#include "masterdata/Teams.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/ScanCodes.h"
#include "piecework/Scanning.h"
#include "store/AppError.h"
#include "store/Sql.h"
#include "tests/piecework/ScanFixture.h"

#include <QtTest>
#include <atomic>
#include <thread>

class TestScanning : public QObject {
    Q_OBJECT
private slots:
    void codesRoundTrip_data();
    void codesRoundTrip();
    void misreadsAreRefused();
    void foreignTextIsRefused_data();
    void foreignTextIsRefused();
    void stubSavesRecordAndClaim();
    void refusalsSaveNothing();
    void undoAndDeleteFreeTheStub();
    void twoStationsOneStub();
    void teamCardSplitsEachStub();
};

void TestScanning::codesRoundTrip_data()
{
    // Bundle is passed as 0 for cards. Code is the process code of a stub or the worker code of a
    // card.
    QTest::addColumn<qint64>("bundle");
    QTest::addColumn<QString>("code"); // process or worker code
    QTest::addColumn<bool>("isCard");
    QTest::newRow("stub") << qint64(123) << "02" << false;
    // The largest allowed id and a one-digit id test both ends of the id field. The letter and
    // hyphen rows show that codes need not be digits.
    QTest::newRow("stub, largest id") << ScanCodes::kLargestBundleId << "0001" << false;
    QTest::newRow("stub, one digit id") << qint64(7) << "1" << false;
    QTest::newRow("stub, letters") << qint64(55) << "A1-x" << false;
    QTest::newRow("card") << qint64(0) << "0001" << true;
    QTest::newRow("card, letters") << qint64(0) << "W9b" << true;
}

void TestScanning::codesRoundTrip()
{
    QFETCH(qint64, bundle);
    QFETCH(QString, code);
    QFETCH(bool, isCard);
    // Either way the result must be digits only, starting with 8 for a card and 2 for a stub.
    const QString digits = isCard ? ScanCodes::card(code) : ScanCodes::stub(bundle, code);
    QVERIFY(!digits.isEmpty());
    QVERIFY(QRegularExpression("^[0-9]+$").match(digits).hasMatch());
    QCOMPARE(digits[0], isCard ? QChar('8') : QChar('2'));
    // A leading space and a trailing CR LF, as a scanner may add, must not change what is decoded.
    const ScanCodes::Decoded d = ScanCodes::decode(" " + digits + "\r\n");
    QCOMPARE(d.kind, isCard ? ScanCodes::Kind::Card : ScanCodes::Kind::Stub);
    QCOMPARE(isCard ? d.wkcode : d.gxcode, code);
    QCOMPARE(d.bundleId, isCard ? 0 : bundle);
    QVERIFY(d.refusal.isEmpty());
}

// Every single wrong digit and every swap of neighbours, in a stub and a card: refused, never
// read as another code.
void TestScanning::misreadsAreRefused()
{
    for (const QString &good : {ScanCodes::stub(123, "02"), ScanCodes::stub(98765, "A1"), ScanCodes::card("0001"),
                                ScanCodes::teamCard("T1")}) {
        QStringList bad;
        for (int i = 0; i < good.size(); ++i) {
            // Substitutions: each position gets each of the nine other digits, so a code of n
            // digits gives 9n variants.
            for (char c = '0'; c <= '9'; ++c)
                if (good[i] != QChar(c)) {
                    QString s = good;
                    s[i] = QChar(c);
                    bad << s;
                }
            // Neighbours are swapped only when they differ, since swapping an equal pair would
            // give back the good code.
            if (i + 1 < good.size() && good[i] != good[i + 1]) {
                QString s = good;
                std::swap(s[i], s[i + 1]);
                bad << s;
            }
        }
        for (const QString &s : bad) {
            const ScanCodes::Decoded d = ScanCodes::decode(s);
            // The failure message names the variant, so any misread that decodes as a valid code
            // is reported.
            QVERIFY2(d.kind == ScanCodes::Kind::Invalid, qPrintable(good + " read as " + s));
            QVERIFY(!d.refusal.isEmpty());
        }
    }
    // A wrong digit at the end is refused by the check, with the fixed checksum prefix at the
    // start of the refusal.
    QCOMPARE(ScanCodes::decode(ScanCodes::stub(123, "02").chopped(1) + "0").refusal.left(7), QString("条码校验不符："));
}

void TestScanning::foreignTextIsRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusal");
    // The expected refusal shows that text of only spaces counts as empty.
    QTest::newRow("empty") << "   " << "条码为空";
    QTest::newRow("letters") << "abc" << "不是菲票或员工卡的条码：abc";
    QTest::newRow("other prefix") << "5012345678900" << "不是菲票或员工卡的条码：5012345678900";
    // Checks, but its id length digit points past the end.
    const QString longId = QString("219123") + ScanCodes::checkDigits("219123");
    QTest::newRow("id past the end") << longId << "不是菲票或员工卡的条码：" + longId;
}

void TestScanning::foreignTextIsRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    const ScanCodes::Decoded d = ScanCodes::decode(line);
    QCOMPARE(d.kind, ScanCodes::Kind::Invalid);
    QCOMPARE(d.refusal, refusal);
    // Codes that cannot be made.
    QVERIFY(ScanCodes::stub(0, "01").isEmpty());
    QVERIFY(ScanCodes::stub(ScanCodes::kLargestBundleId + 1, "01").isEmpty());
    QVERIFY(ScanCodes::stub(1, "工序").isEmpty());
    QVERIFY(ScanCodes::card("").isEmpty());
}

void TestScanning::stubSavesRecordAndClaim()
{
    TestDb t;
    SeedOrder(t);
    AddRecord(t, 1, "2015-01-03", "02", "01", "0001", 1.2, 10, 12); // typed earlier the same day
    // A book price of 2.35 for process 02 from 2015-01-01, which is valid on the station's day.
    t.exec("insert into jjprice(gzcode, gxcode, dt, price, provisional) values('01', '02', '2015-01-01 00:00:00', 2.35, 0)");
    ScanStation station(t.db(), "扫码员", QDate(2015, 1, 3));

    const ScanOutcome card = station.scan(ScanCodes::card("0001"));
    QCOMPARE(card.kind, ScanOutcome::Kind::Worker);
    QCOMPARE(card.worker.wkname, QString("张三"));
    QCOMPARE(card.worker.bmname, QString("裁剪车间"));
    // Today's totals include record 1, typed before any scan, because it has the same worker and
    // day.
    QCOMPARE(card.worker.todayCount, 1);
    QCOMPARE(card.worker.todayAmount, 12.0);

    const ScanOutcome saved = station.scan(ScanCodes::stub(102, "02"));
    QCOMPARE(saved.kind, ScanOutcome::Kind::Saved);
    // Bundle 102 has quantity 20 at the book's 2.35: 20 x 2.35 = 47.00.
    QCOMPARE(saved.message, QString("已保存：[0001]张三 生产单A001 第2扎 [02]缝制 数量20 金额47.00"));
    QCOMPARE(saved.worker.todayCount, 2);
    // After the save: 1 + 1 = 2 records and 12 + 47 = 59.00.
    QCOMPARE(saved.worker.todayAmount, 59.0);
    const PieceworkRow row = PieceworkRecords::stored(t.db(), saved.record.row.pid);
    QCOMPARE(row, saved.record.row);
    QCOMPARE(row.dt, QDate(2015, 1, 3));
    QCOMPARE(QStringList({row.gzcode, row.gxcode, row.wkcode, row.opername}), QStringList({"01", "02", "0001", "扫码员"}));
    QCOMPARE(row.price, 2.35);
    QCOMPARE(row.sl, 20.0);
    QCOMPARE(row.je, 47.0);
    QCOMPARE(t.scalar("select orderno from jjdata where pid <> 1").toString(), QString("A001"));
    // One claim row ties together the bundle, process, worker, operator and the record's pid.
    QCOMPARE(t.scalar("select bundleid||'|'||gxcode||'|'||wkcode||'|'||opername||'|'||pid from jjclaim").toString(),
             QString("102|02|0001|扫码员|%1").arg(row.pid));
    QCOMPARE(t.scalar("select count(*) from oplog where kind = 'piece-add' and detail like '%生产单：A001%第2扎%'").toInt(), 1);

    // The next card changes the worker; the same stub is refused with who has it.
    QCOMPARE(station.scan(ScanCodes::card("0002")).kind, ScanOutcome::Kind::Worker);
    const ScanOutcome again = station.scan(ScanCodes::stub(102, "02"));
    QCOMPARE(again.kind, ScanOutcome::Kind::Refused);
    // The refusal is the text claimedText builds from the first claim, so it carries that claim's
    // time.
    QCOMPARE(again.message, ScanStation::claimedText("张三", saved.record.claimed));
    QVERIFY(again.message.startsWith("该工序已由 张三 于 "));
    QVERIFY(again.message.endsWith(" 领取"));
    // Another process of the same bundle is free.
    QCOMPARE(station.scan(ScanCodes::stub(102, "03")).kind, ScanOutcome::Kind::Saved);
    QCOMPARE(t.count("jjclaim"), 2);
}

// Each refusal, one after another on one station: the reason, and nothing saved.
void TestScanning::refusalsSaveNothing()
{
    TestDb t;
    SeedOrder(t);
    t.insert("jjorder", {{"orderno", "B002"}, {"gzcode", "02"}, {"dt", "2015-01-02 00:00:00"}});
    AddBundle(t, 201, "B002", 1, 0); // a bundle of nothing
    AddBundle(t, 301, "GONE", 1, 5); // its order deleted
    t.insert("worker", {{"wkcode", "0009"}, {"wkname", "赵六"}, {"bmcode", "01"}, {"state", 1}, {"lzdate", "2015-01-02 00:00:00"}});
    // Process 03's only book price starts on 2015-02-01, so the January station is refused.
    t.exec("insert into jjprice(gzcode, gxcode, dt, price, provisional) values('01', '03', '2015-02-01 00:00:00', 0.6, 0)");
    ScanStation station(t.db(), "admin", QDate(2015, 1, 3));
    // A second station, dated in February, is used after January is closed below.
    ScanStation february(t.db(), "admin", QDate(2015, 2, 3));

    // The cases run in order on shared stations, so each depends on the worker the earlier ones
    // left. An empty refusal means the scan must choose a worker instead.
    const struct {
        ScanStation *station;
        QString line;
        QString refusal;
    } cases[] = {
        {&station, ScanCodes::stub(101, "01"), "请先扫描员工卡，再扫描菲票"},
        {&station, ScanCodes::card("0009"), "员工[0009]赵六已离职（2015-01-02），不能扫码录入"},
        {&station, ScanCodes::stub(101, "01"), "请先扫描员工卡，再扫描菲票"}, // the refused card chose nobody
        {&station, ScanCodes::card("0404"), "员工0404不存在"},
        {&station, ScanCodes::card("0001"), QString()},
        {&station, ScanCodes::stub(101, "01").chopped(2) + "00", "条码校验不符：" + ScanCodes::stub(101, "01").chopped(2) + "00，请重新扫描"},
        {&station, ScanCodes::stub(999, "01"), "菲票上的扎（编号999）不存在"},
        {&station, ScanCodes::stub(301, "01"), "生产单GONE不存在"},
        {&station, ScanCodes::stub(101, "09"), "产品规格[01]衬衫的工序目录中已没有工序09"},
        {&station, ScanCodes::stub(201, "01"), "数量不能为0"},
        // The book's price of 熨烫 starts in February.
        {&station, ScanCodes::stub(101, "03"), "规格01工序03的工价在2015-01-03没有有效的值（最早的值从2015-02-01起）"},
        {&february, ScanCodes::card("0001"), QString()},
    };
    for (const auto &c : cases) {
        const ScanOutcome o = c.station->scan(c.line);
        if (c.refusal.isEmpty()) {
            QCOMPARE(o.kind, ScanOutcome::Kind::Worker);
            continue;
        }
        QCOMPARE(o.kind, ScanOutcome::Kind::Refused);
        QCOMPARE(o.message, c.refusal);
    }
    // None of the refusals wrote a record or a claim.
    QCOMPARE(t.count("jjdata"), 0);
    QCOMPARE(t.count("jjclaim"), 0);

    // A closed month; and a worker who left after the card was scanned.
    t.insert("gzyf", {{"xyear", 2015}, {"xmonth", 1}, {"ver", 0}, {"state", 1}});
    QCOMPARE(station.scan(ScanCodes::stub(101, "01")).message, QString("2015-01已结账，不能扫码录入"));
    // Gives 0001 the state the departed 0009 has. The February station, past the closed month,
    // refuses the stub and drops its current worker.
    t.exec("update worker set state = 1 where wkcode = '0001'");
    QCOMPARE(february.scan(ScanCodes::stub(101, "01")).message, QString("员工[0001]张三已离职，不能扫码录入"));
    QVERIFY(!february.worker());
    QCOMPARE(t.count("jjdata"), 0);
    QCOMPARE(t.count("jjclaim"), 0);
}

void TestScanning::undoAndDeleteFreeTheStub()
{
    TestDb t;
    SeedOrder(t);
    ScanStation station(t.db(), "admin", QDate(2015, 1, 3));
    // With nothing saved there is nothing to undo, and undoLast throws AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, station.undoLast());
    station.scan(ScanCodes::card("0001"));
    const ScanOutcome a = station.scan(ScanCodes::stub(101, "01"));
    const ScanOutcome b = station.scan(ScanCodes::stub(101, "02"));
    QCOMPARE(b.worker.todayCount, 2);

    // undoLast takes the latest save, b. It deletes b's record and claim, logs a piece-delete with
    // 撤销扫码, and lowers today's count.
    const ScanRecord undone = station.undoLast();
    QCOMPARE(undone.row.pid, b.record.row.pid);
    QCOMPARE(station.worker()->todayCount, 1);
    QCOMPARE(t.scalar("select count(*) from jjdata where pid = " + QString::number(b.record.row.pid)).toInt(), 0);
    QCOMPARE(t.scalar("select count(*) from jjclaim where gxcode = '02'").toInt(), 0);
    QCOMPARE(t.scalar("select count(*) from oplog where kind = 'piece-delete' and detail like '%撤销扫码%'").toInt(), 1);
    QCOMPARE(station.scan(ScanCodes::stub(101, "02")).kind, ScanOutcome::Kind::Saved);

    // Deleted in the register: the claim goes with the record.
    PieceworkRecords::remove(t.db(), PieceworkRecords::stored(t.db(), a.record.row.pid));
    QCOMPARE(t.scalar("select count(*) from jjclaim where gxcode = '01'").toInt(), 0);
    // A claim left behind by a record deleted otherwise does not hold the stub either.
    const ScanOutcome c = station.scan(ScanCodes::stub(101, "01"));
    QCOMPARE(c.kind, ScanOutcome::Kind::Saved);
    // A raw delete leaves the claim row, yet 0002's next scan of the stub is saved. The claim for
    // process 01 then names 0002.
    t.exec("delete from jjdata where pid = " + QString::number(c.record.row.pid));
    QCOMPARE(station.scan(ScanCodes::card("0002")).kind, ScanOutcome::Kind::Worker);
    QCOMPARE(station.scan(ScanCodes::stub(101, "01")).kind, ScanOutcome::Kind::Saved);
    QCOMPARE(t.scalar("select wkcode from jjclaim where gxcode = '01'").toString(), QString("0002"));

    // Undo of a record changed elsewhere meanwhile: refused, and forgotten.
    t.exec("update jjdata set sl = 3 where wkcode = '0002'");
    QVERIFY_THROWS_EXCEPTION(StaleDataError, station.undoLast());
    QCOMPARE(t.scalar("select count(*) from jjdata where wkcode = '0002'").toInt(), 1);
}

// Two stations (two connections to one database, each in its own thread) scan the same stubs
// at once: every stub is claimed once, and the other station is told who has it.
void TestScanning::twoStationsOneStub()
{
    TestDb t;
    SeedOrder(t);
    // 30 bundles times processes 01, 02 and 03 give 90 stubs. Each of the two threads scans all of
    // them, 180 scans in all.
    for (int i = 0; i < 30; ++i)
        AddBundle(t, 1000 + i, "A001", 10 + i, 5);
    QStringList stubs;
    for (int i = 0; i < 30; ++i)
        for (const char *gx : {"01", "02", "03"})
            stubs << ScanCodes::stub(1000 + i, gx);

    std::atomic<int> saved{0}, claimedElsewhere{0}, failures{0};
    auto run = [&](const QString &card) {
        try {
            // Each thread opens its own TdmMain connection, so the two stations meet only in the
            // database.
            TdmMain dm;
            if (!dm.ConnectDatabase())
                throw AppError("no connection");
            ScanStation station(dm.conZt(), "admin", QDate(2015, 1, 3));
            station.scan(card);
            for (const QString &s : stubs) {
                const ScanOutcome o = station.scan(s);
                if (o.kind == ScanOutcome::Kind::Saved)
                    ++saved;
                else if (o.message.startsWith("该工序已由 "))
                    ++claimedElsewhere;
                else
                    ++failures;
            }
        } catch (...) {
            ++failures;
        }
    };
    std::thread one(run, ScanCodes::card("0001"));
    std::thread two(run, ScanCodes::card("0002"));
    one.join();
    two.join();
    QCOMPARE(failures.load(), 0);
    // Each stub is saved by exactly one station and refused to the other with the claimed text: 90
    // + 90 = 180.
    QCOMPARE(saved.load(), 90);
    QCOMPARE(claimedElsewhere.load(), 90);
    QCOMPARE(t.count("jjdata"), 90);
    QCOMPARE(t.count("jjclaim"), 90);
    // Each claim's pid and worker match the record it was saved with.
    QCOMPARE(t.scalar("select count(*) from jjclaim c join jjdata d on d.pid = c.pid and d.wkcode = c.wkcode").toInt(), 90);
}


// A team's card, then stubs: each stub one team record split among all the members, saved with
// the stub's claim; the claim holds while the team record is changed, and Ctrl+Z takes the last
// team record back whole.
void TestScanning::teamCardSplitsEachStub()
{
    TestDb t;
    SeedOrder(t);
    Teams::save(t.db(), EditMode::Add, TeamRow{"T1", "裁剪组", {{"0001", 1}, {"0002", 1}, {"0003", 1}}});
    // A team code shaped like a worker code, or one with a hyphen, still decodes as a team card
    // with no worker code.
    for (const QString &code : {QString("T1"), QString("0001"), QString("b-7")}) {
        const ScanCodes::Decoded d = ScanCodes::decode(ScanCodes::teamCard(code));
        QCOMPARE(d.kind, ScanCodes::Kind::TeamCard);
        QCOMPARE(d.tmcode, code);
        QVERIFY(d.wkcode.isEmpty());
    }
    ScanStation station(t.db(), "admin", QDate(2015, 1, 3));
    QCOMPARE(station.scan(ScanCodes::teamCard("T9")).message, QString("班组T9不存在"));
    const ScanOutcome team = station.scan(ScanCodes::teamCard("T1"));
    QCOMPARE(team.kind, ScanOutcome::Kind::Worker);
    QCOMPARE(team.message, QString("当前班组：[T1]裁剪组（3人）"));
    QCOMPARE(team.worker.members, (QStringList{"[0001]张三", "[0002]李四", "[0003]王五"}));

    // 20 x 2.00 = 40.00, shared equally among three members.
    const ScanOutcome a = station.scan(ScanCodes::stub(101, "02")); // 20 x 2.00 = 40.00
    QCOMPARE(a.kind, ScanOutcome::Kind::Saved);
    QVERIFY2(a.message.endsWith("金额40.00（平均分配，3人）"), qPrintable(a.message));
    const ScanOutcome b = station.scan(ScanCodes::stub(103, "01")); // 7 x 1.50 = 10.50
    QCOMPARE(b.kind, ScanOutcome::Kind::Saved);
    QCOMPARE(b.worker.todayCount, 2);
    // Team records count in today's totals: 2 records, 40.00 + 10.50 = 50.5.
    QCOMPARE(b.worker.todayAmount, 50.5);
    const auto parts = [&](qint64 tid) {
        SqlQuery q(t.db(), "select wkcode, sl, je from jjdata where teamid = :t order by pid");
        q.bind(":t", tid).exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + " " + q.value(1).toString() + " " + q.value(2).toString();
        return out;
    };
    // The parts add up exactly: quantities 6.6667 + 6.6667 + 6.6666 = 20 and amounts 13.34 + 13.33
    // + 13.33 = 40.00.
    QCOMPARE(parts(a.record.team.tid), (QStringList{"0001 6.6667 13.34", "0002 6.6667 13.33", "0003 6.6666 13.33"}));
    // 7 splits as 2.3334 + 2.3333 + 2.3333, and each share of 10.50 is 3.5.
    QCOMPARE(parts(b.record.team.tid), (QStringList{"0001 2.3334 3.5", "0002 2.3333 3.5", "0003 2.3333 3.5"}));
    QCOMPARE(t.scalar("select sum(je) from jjdata").toDouble(), 50.5);
    // A team record's claims are stored under the team code.
    QCOMPARE(t.scalar("select count(*) from jjclaim where wkcode = 'T1'").toInt(), 2);

    // The team record changed in its dialog (new members' records): the stub stays claimed.
    TeamRecord changed = a.record.team;
    // Dropping the last member's part rewrites the members' records, yet the claim on stub 101/02
    // stays.
    changed.parts.removeLast();
    TeamRecords::save(t.db(), EditMode::Modify, changed, "admin", a.record.team);
    ScanStation other(t.db(), "admin", QDate(2015, 1, 3));
    other.scan(ScanCodes::card("0003"));
    const ScanOutcome again = other.scan(ScanCodes::stub(101, "02"));
    QCOMPARE(again.kind, ScanOutcome::Kind::Refused);
    QVERIFY2(again.message.startsWith("该工序已由 裁剪组 于 "), qPrintable(again.message));

    // Ctrl+Z: the last team record goes whole, with its claim; the stub may be scanned again.
    const ScanRecord undone = station.undoLast();
    QCOMPARE(undone.team.tid, b.record.team.tid);
    QCOMPARE(t.count("teamrec"), 1);
    QCOMPARE(parts(b.record.team.tid), QStringList());
    QCOMPARE(t.scalar("select count(*) from jjclaim").toInt(), 1);
    QCOMPARE(t.scalar("select count(*) from oplog where kind = 'team-piece-delete' and detail like '撤销扫码%'").toInt(), 1);
    QCOMPARE(station.worker()->todayCount, 1);
    QCOMPARE(other.scan(ScanCodes::stub(103, "01")).kind, ScanOutcome::Kind::Saved);
    // The first one was changed elsewhere: refused, and forgotten.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, station.undoLast());
    QCOMPARE(t.count("teamrec"), 1);
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestScanning)
#include "tst_scanning.moc"
