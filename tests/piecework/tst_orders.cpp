#include "piecework/Orders.h"
#include "piecework/PieceworkOrders.h"
#include "store/AppError.h"
#include "store/Period.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"

#include <QtTest>

namespace {

QString appError(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

// "no:count" of each bundle, in order.
QString shape(const QList<BundleRow> &bundles)
{
    QStringList parts;
    for (const BundleRow &b : bundles)
        parts << QStringLiteral("%1:%2").arg(b.bundleno).arg(b.sl);
    return parts.join(',');
}

OrderRow order(const QString &no, const char *gz, const QString &bundles)
{
    QString refusal;
    OrderRow o{no, gz, QDate(2015, 1, 5), "春季款", QString(), Orders::parseBundles(bundles, &refusal)};
    return o;
}

// A stub of the bundle claimed: its record (pid) and the claim, as scanning writes them.
void claim(TestDb &t, qint64 bundleId, const char *gx, int pid, const char *wk, const char *orderno, double sl)
{
    AddRecord(t, pid, "2015-01-06 08:30:00", "01", gx, wk, 1, sl, sl);
    t.exec(QStringLiteral("update jjdata set orderno = '%1' where pid = %2").arg(orderno).arg(pid));
    t.insert("jjclaim", {{"bundleid", bundleId},
                         {"gxcode", gx},
                         {"pid", pid},
                         {"wkcode", wk},
                         {"dt", "2015-01-06 08:30:00"},
                         {"opername", "admin"}});
}

} // namespace

class TestOrders : public QObject {
    Q_OBJECT
private slots:
    void generateAndParse();
    void saveReadAndList();
    void refusals();
    void claimedBundlesStay();
    void progressOfAnOrder();
    void commandLine();
};

// "共 N 件，每扎 M 件": whole bundles and the remainder last; nothing for counts not above 0.
void TestOrders::generateAndParse()
{
    const struct {
        int total, per, first;
        const char *shape; // empty: refused with refusal
        const char *refusal;
    } cases[] = {
        {1000, 20, 1, "", ""}, // checked below: 50 bundles of 20
        {45, 20, 1, "1:20,2:20,3:5", ""},
        {7, 20, 4, "4:7", ""},
        {0, 20, 1, "", "总数量必须大于0"},
        {-5, 20, 1, "", "总数量必须大于0"},
        {100, 0, 1, "", "每扎数量必须大于0"},
        {100, -3, 1, "", "每扎数量必须大于0"},
        {10001, 1, 1, "", "一张生产单最多10000扎"},
    };
    for (const auto &c : cases) {
        QString refusal;
        const QList<BundleRow> b = Orders::generate(c.total, c.per, c.first, "红", "XL", &refusal);
        QCOMPARE(refusal, QString::fromUtf8(c.refusal));
        if (*c.shape)
            QCOMPARE(shape(b), QString(c.shape));
    }
    QString refusal;
    const QList<BundleRow> fifty = Orders::generate(1000, 20, 1, "红", "XL", &refusal);
    QCOMPARE(fifty.size(), 50);
    QCOMPARE(fifty.last().bundleno, 50);
    QCOMPARE(fifty.last().color, QString("红"));
    QCOMPARE(fifty.last().size, QString("XL"));
    QCOMPARE(Orders::generate(1010, 20, 1, {}, {}, &refusal).last().sl, 10.0);

    QCOMPARE(shape(Orders::parseBundles("1:20, 2：20，3:15", &refusal)), QString("1:20,2:20,3:15"));
    QVERIFY(Orders::parseBundles("1:20,x", &refusal).isEmpty());
    QCOMPARE(refusal, QString("扎的写法应为“扎号:数量”，用逗号分开：x"));
}

// An order is saved with its bundles in one go and logged; bundle ids continue after the
// highest there is and stay with their bundle numbers; the list of a period and the quantity
// the dashboard asks for follow.
void TestOrders::saveReadAndList()
{
    TestDb t;
    SeedMasterData(t);
    t.insert("jjorder", {{"orderno", "OLD"}, {"gzcode", "02"}, {"dt", "2014-12-30 00:00:00"}});
    t.insert("jjbundle", {{"id", 7}, {"orderno", "OLD"}, {"bundleno", 1}, {"sl", 5}});

    const OrderRow saved = Orders::save(t.db(), EditMode::Add, order(" A1 ", "01", "1:20,2:20,3:10"));
    QCOMPARE(saved.orderno, QString("A1"));
    const OrderRow read = *Orders::find(t.db(), "a1");
    QCOMPARE(read, saved);
    QCOMPARE(read.opername, QString("admin"));
    QCOMPARE(read.bundles[0].id, 8);
    QCOMPARE(read.bundles[2].id, 10);
    QCOMPARE(t.scalar("select detail from oplog where kind = 'order-add'").toString(),
             QString("产品规格：[01]衬衫；日期：2015-01-05；备注：春季款；扎数：3；数量：50；增加第1扎20件、第2扎20件、第3扎10件"));
    QCOMPARE(*PieceworkOrders::quantity(t.db(), "A1"), 50.0);
    QVERIFY(!PieceworkOrders::quantity(t.db(), "无此单"));

    // Bundle 2 goes, 3 changes, 4 is new: 1 and 3 keep their ids, 4 takes the next free one.
    OrderRow changed = read;
    changed.bundles = order("A1", "01", "1:20,3:12,4:8").bundles;
    changed.bundles[1].color = "蓝";
    changed.note.clear();
    Orders::save(t.db(), EditMode::Modify, changed, read);
    const OrderRow now = *Orders::find(t.db(), "A1");
    QCOMPARE(shape(now.bundles), QString("1:20,3:12,4:8"));
    QCOMPARE(now.bundles[0].id, 8);
    QCOMPARE(now.bundles[1].id, 10);
    QCOMPARE(now.bundles[2].id, 11);
    QCOMPARE(t.scalar("select detail from oplog where kind = 'order-modify'").toString(),
             QString("备注：春季款 → 空；数量：50 → 40；增加第4扎8件；修改第3扎10件 → 第3扎12件（蓝）；删除第2扎20件"));
    const std::optional<BundleOfOrder> b = Orders::bundle(t.db(), 10);
    QVERIFY(b);
    QCOMPARE(b->orderno, QString("A1"));
    QCOMPARE(b->gzcode, QString("01"));
    QCOMPARE(b->bundle.bundleno, 3);
    QVERIFY(!Orders::bundle(t.db(), 9)); // bundle 2's id went with it

    // A change based on the order as it was before is refused.
    QCOMPARE(appError([&] { Orders::save(t.db(), EditMode::Modify, changed, read); }),
             QString("记录已被其他操作员修改，请刷新"));
    QCOMPARE(appError([&] { Orders::remove(t.db(), read); }), QString("记录已被其他操作员修改，请刷新"));

    const QList<OrderLine> lines = Orders::list(t.db(), Period::days(QDate(2015, 1, 1), QDate(2015, 1, 31)));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].gzname, QString("衬衫"));
    QCOMPARE(lines[0].bundles, 3);
    QCOMPARE(lines[0].quantity, 40.0);

    Orders::remove(t.db(), now);
    QVERIFY(!Orders::find(t.db(), "A1"));
    QCOMPARE(t.scalar("select count(*) from jjbundle where orderno = 'A1'").toInt(), 0);
    QCOMPARE(t.scalar("select count(*) from oplog where kind = 'order-delete'").toInt(), 1);
}

// What the order must be to be saved; nothing is written when refused.
void TestOrders::refusals()
{
    TestDb t;
    SeedMasterData(t);
    Orders::save(t.db(), EditMode::Add, order("A1", "01", "1:20"));
    const QString tooLong(51, 'x');
    OrderRow noDate = order("B", "01", "1:20");
    noDate.dt = QDate();
    OrderRow longNote = order("B", "01", "1:20");
    longNote.note = QString(101, QChar(0x5b57));
    OrderRow longColor = order("B", "01", "1:20");
    longColor.bundles[0].color = QString(21, 'c');
    const struct {
        OrderRow row;
        const char *refusal;
    } cases[] = {
        {order("  ", "01", "1:20"), "请填写生产单号"},
        {order(tooLong, "01", "1:20"), "生产单号不能超过50个字符"},
        {order("a1", "01", "1:20"), "生产单号已存在"},
        {order("B", "", "1:20"), "请选择产品规格"},
        {order("B", "09", "1:20"), "产品规格09不存在"},
        {noDate, "请填写日期"},
        {longNote, "备注不能超过100个字符"},
        {OrderRow{"B", "01", QDate(2015, 1, 5), {}, {}, {}}, "请填写生产单的扎"},
        {order("B", "01", "0:20"), "扎号必须大于0"},
        {order("B", "01", "1:20,1:5"), "扎号1重复"},
        {order("B", "01", "1:0"), "第1扎的数量必须是1至999999的整数"},
        {order("B", "01", "1:2.5"), "第1扎的数量必须是1至999999的整数"},
        {longColor, "第1扎的颜色不能超过20个字符"},
    };
    for (const auto &c : cases) {
        QCOMPARE(appError([&] { Orders::save(t.db(), EditMode::Add, c.row); }), QString::fromUtf8(c.refusal));
        QCOMPARE(t.count("jjorder"), 1);
        QCOMPARE(t.count("jjbundle"), 1);
    }
}

// A stub claimed with its record there holds its bundle: the bundle cannot go or get fewer
// pieces, the order cannot change its spec or be deleted. Once the record is deleted in the
// register, the claim no longer counts.
void TestOrders::claimedBundlesStay()
{
    TestDb t;
    SeedMasterData(t);
    const OrderRow read = Orders::save(t.db(), EditMode::Add, order("A1", "01", "1:20,2:20,3:10"));
    claim(t, read.bundles[1].id, "01", 1, "0001", "A1", 20);
    claim(t, read.bundles[1].id, "02", 2, "0002", "A1", 20);
    claim(t, read.bundles[2].id, "01", 3, "0001", "A1", 10);

    const auto refused = [&](const QString &bundles, const char *gz) {
        OrderRow o = read;
        o.gzcode = gz;
        o.bundles = order("A1", gz, bundles).bundles;
        return appError([&] { Orders::save(t.db(), EditMode::Modify, o, read); });
    };
    QCOMPARE(refused("1:20,3:10", "01"), QString("第2扎已领取2张工序票，不能删除"));
    QCOMPARE(refused("1:20,2:19,3:10", "01"), QString("第2扎已领取2张工序票，数量不能减少（原为20件）"));
    QCOMPARE(refused("1:20,2:20,3:10", "02"), QString("生产单A1已领取3张工序票（第2扎2张、第3扎1张），不能更改产品规格"));
    QCOMPARE(appError([&] { Orders::remove(t.db(), read); }),
             QString("生产单A1已领取3张工序票（第2扎2张、第3扎1张），不能删除"));
    QCOMPARE(*Orders::find(t.db(), "A1"), read);

    // An unclaimed bundle may go, a claimed one may grow.
    OrderRow grown = read;
    grown.bundles = order("A1", "01", "2:25,3:10").bundles;
    Orders::save(t.db(), EditMode::Modify, grown, read);
    const OrderRow now = *Orders::find(t.db(), "A1");
    QCOMPARE(shape(now.bundles), QString("2:25,3:10"));

    // The record of bundle 3's claim is deleted: bundle 3 may go, and its claim with it.
    t.exec("delete from jjdata where pid = 3");
    OrderRow fewer = now;
    fewer.bundles.removeLast();
    Orders::save(t.db(), EditMode::Modify, fewer, now);
    QCOMPARE(t.scalar("select count(*) from jjclaim").toInt(), 2);
}

// Each process of the spec against each bundle; records typed with the order number count in
// the pieces done but sit on no bundle; a claim whose record is gone is open again.
void TestOrders::progressOfAnOrder()
{
    TestDb t;
    SeedMasterData(t);
    const OrderRow o = Orders::save(t.db(), EditMode::Add, order("A1", "01", "1:20,2:20,3:10"));
    claim(t, o.bundles[0].id, "01", 1, "0001", "A1", 20);
    claim(t, o.bundles[1].id, "01", 2, "0002", "A1", 20);
    claim(t, o.bundles[2].id, "01", 3, "0003", "A1", 10);
    claim(t, o.bundles[0].id, "02", 4, "0002", "A1", 20);
    claim(t, o.bundles[1].id, "03", 5, "0003", "A1", 20);
    t.exec("delete from jjdata where pid = 5");
    AddRecord(t, 6, "2015-01-07", "01", "03", "0001", 0.5, 4, 2);
    AddRecord(t, 7, "2015-01-07", "02", "03", "0001", 0.5, 9, 4.5); // another spec: not this order's
    t.exec("update jjdata set orderno = 'a1' where pid in (6, 7)");

    QVERIFY(!Orders::progress(t.db(), "无此单"));
    const OrderProgress p = *Orders::progress(t.db(), "a1");
    QCOMPARE(p.gzname, QString("衬衫"));
    QCOMPARE(p.processes.size(), 3);
    const struct {
        double done, typed, left;
        int bundles;
    } expected[] = {{50, 0, 0, 3}, {20, 0, 30, 1}, {4, 4, 46, 0}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(p.processes[i].done, expected[i].done);
        QCOMPARE(p.processes[i].typed, expected[i].typed);
        QCOMPARE(p.processes[i].left, expected[i].left);
        QCOMPARE(p.processes[i].bundlesDone, expected[i].bundles);
    }
    QVERIFY(p.cells[0][2].done);
    QCOMPARE(p.cells[0][2].wkname, QString("王五"));
    QCOMPARE(p.cells[0][2].dt, QDateTime(QDate(2015, 1, 6), QTime(8, 30)));
    QVERIFY(p.cells[1][0].done);
    QVERIFY(!p.cells[2][1].done); // its record was deleted
    QCOMPARE(p.unfinished, (QList<int>{0, 1, 2}));
}

// order add from a total or a list, list of a period, show with the progress; wrong arguments
// exit 2, refusals exit 1 with the service's reason.
void TestOrders::commandLine()
{
    TestDb t;
    SeedMasterData(t);
    const QStringList where{"--dir", t.dir()};
    Cli::Result run = Cli::run(QStringList{"order", "add", "A1", "--spec", "01", "--date", "2015-01-05", "--total",
                                           "45", "--per", "20", "--color", "红"} + where);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QString("已增加生产单A1：3扎，共45件"));
    run = Cli::run(QStringList{"order", "add", "B2", "--spec", "02", "--date", "2015-02-01", "--bundles", "1:10,3:5"} + where);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Cli::run(QStringList{"order", "add", "a1", "--spec", "01", "--bundles", "1:5"} + where).err.trimmed(),
             QString("ERROR: 生产单号已存在"));
    const struct {
        QStringList args;
    } wrong[] = {{{"order", "add", "C", "--spec", "01"}},
                 {{"order", "add", "C", "--spec", "01", "--total", "10", "--per", "0"}},
                 {{"order", "add", "C", "--spec", "01", "--bundles", "1:5", "--total", "10", "--per", "5"}},
                 {{"order", "add", "C", "--spec", "01", "--bundles", "1-5"}},
                 {{"order", "list", "--from", "2015-13-01"}},
                 {{"order", "frob"}}};
    for (const auto &w : wrong)
        QCOMPARE(Cli::run(w.args + where).exitCode, 2);
    QCOMPARE(t.count("jjorder"), 2);

    run = Cli::run(QStringList{"order", "list", "--from", "2015-01-01", "--to", "2015-01-31"} + where);
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts),
             (QStringList{"生产单号,日期,产品规格代码,产品规格名称,扎数,数量,备注,操作员",
                          "A1,2015-01-05,01,衬衫,3,45,,admin"}));

    const OrderRow o = *Orders::find(t.db(), "A1");
    claim(t, o.bundles[0].id, "01", 1, "0001", "A1", 20);
    run = Cli::run(QStringList{"order", "show", "a1"} + where);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split('\n');
    QCOMPARE(lines.mid(0, 6), (QStringList{"生产单号,A1", "产品规格,[01]衬衫", "日期,2015-01-05", "备注,", "数量,45",
                                           "未完成的扎,3"}));
    QVERIFY(lines.contains(QString("1,%1,20,红,,缝制、熨烫").arg(o.bundles[0].id)));
    QVERIFY(lines.contains("01,裁剪,件,20,0,25,1"));
    QCOMPARE(Cli::run(QStringList{"order", "show", "无此单"} + where).exitCode, 1);
}

QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
