// 生产看板's numbers: each chart's query against sums worked out here from the fixture's own
// rows, the ranking and grouping rules, the wage chart over saved months, and jjgz-cli chart.

#include "piecework/PieceworkOrders.h"
#include "reports/Dashboard.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/SystemParams.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"
#include "tests/wages/WageFixture.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

// One record of a fixture, as the test itself reads it back.
struct Rec {
    const char *day; // as stored: with or without its time of day
    const char *gz, *gx, *wk;
    double sl, je;
    const char *order = "";
};

// Workers 0001 and 0003 in department 01, 0002 in 02 (SeedMasterData).
const Rec kRecords[] = {
    {"2014-12-31 00:00:00", "01", "01", "0001", 100, 150, "A1"},
    {"2015-01-05 00:00:00", "01", "01", "0001", 10, 15, "A1"},
    {"2015-01-05 00:00:00", "01", "02", "0002", 3, 6},
    {"2015-01-06", "02", "01", "0001", 5, 6, "A1"}, // stored without its time of day
    {"2015-01-06 00:00:00", "01", "03", "0003", 2, 1},
    {"2015-01-06 00:00:00", "01", "02", "0002", 0.5, 1.1, "B7"},
    {"2015-01-31 16:30:00", "02", "02", "0001", 1.5, 3.75, "A1"},
    {"2015-02-01 00:00:00", "01", "01", "0001", 100, 150, "A1"},
};

void seedRecords(TestDb &t)
{
    SeedMasterData(t);
    SystemParams::setCompanyName(t.db(), "甲乙服装厂");
    int pid = 0;
    for (const Rec &r : kRecords) {
        QVariantMap row{{"pid", ++pid}, {"dt", r.day},   {"gzcode", r.gz}, {"gxcode", r.gx}, {"wkcode", r.wk},
                        {"price", r.je / r.sl}, {"sl", r.sl}, {"je", r.je},   {"opername", "admin"}};
        if (*r.order)
            row.insert("orderno", r.order);
        t.insert("jjdata", row);
    }
}

QString departOf(const QString &wk)
{
    return wk == "0002" ? "02" : "01";
}

// The fixture's own sums per key of the records a filter takes.
QMap<QString, std::pair<double, double>> sumsBy(const DashboardFilter &f, const std::function<QString(const Rec &)> &key)
{
    QMap<QString, std::pair<double, double>> sums;
    for (const Rec &r : kRecords) {
        const QDate d = QDate::fromString(QString::fromLatin1(r.day).left(10), "yyyy-MM-dd");
        if (!f.period.contains(d) || (!f.bmcode.isEmpty() && departOf(r.wk) != f.bmcode) ||
            (!f.gzcode.isEmpty() && f.gzcode != r.gz) || (!f.orderno.isEmpty() && f.orderno != r.order))
            continue;
        auto &s = sums[key(r)];
        s.first += r.sl;
        s.second += r.je;
    }
    return sums;
}

QList<double> values(const DashboardChart &c, int series = 0)
{
    return c.table.series.value(series).values;
}

DashboardFilter january()
{
    DashboardFilter f;
    f.period = Period::days(QDate(2015, 1, 1), QDate(2015, 1, 31));
    return f;
}

// The ranking's fixture: 26 workers over the ten working days 2015-01-05 to 2015-01-15 (the
// 11th a Sunday). Regular workers work every day for 10 x code a day; 0001 to 0003 two days,
// 0004 five: exactly half the working days, which is not more than half.
void seedRanking(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("jjgz", {{"gzcode", "01"}, {"gzname", "衬衫"}});
    t.insert("jjgx", {{"gzcode", "01"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"unit", "件"}, {"price", 1}});
    QList<QDate> days;
    for (QDate d(2015, 1, 5); days.size() < 10; d = d.addDays(1))
        if (d.dayOfWeek() != 7)
            days << d;
    int pid = 0;
    for (int i = 1; i <= 26; ++i) {
        const QString wk = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        t.insert("worker", {{"wkcode", wk}, {"wkname", QStringLiteral("工%1").arg(i)}, {"bmcode", "01"}});
        const int n = i <= 3 ? 2 : i == 4 ? 5 : 10;
        for (int d = 0; d < n; ++d)
            AddRecord(t, ++pid, days[d].toString("yyyy-MM-dd"), "01", "01", wk.toLatin1().constData(), 1, 10 * i,
                      10 * i);
    }
}

QStringList codes(const QList<int> &numbers)
{
    QStringList out;
    for (int i : numbers)
        out << QStringLiteral("工%1").arg(i);
    return out;
}

QList<int> range(int from, int to) // from down to to
{
    QList<int> out;
    for (int i = from; i >= to; --i)
        out << i;
    return out;
}

} // namespace

class TestDashboard : public QObject {
    Q_OBJECT
private slots:
    void dailySumsPerWorkingDay_data();
    void dailySumsPerWorkingDay();
    void longPeriodsLabelMonths();
    void workersRanking_data();
    void workersRanking();
    void smallFactoryRanksEveryone();
    void processesWhereTheMoneyGoes();
    void manyProcessesShareTheLastBar();
    void orderProgress();
    void departmentWages();
    void wageItems();
    void wageMonths_data();
    void wageMonths();
    void emptyAndWrongPeriods();
    void ordersOfPeriod();
    void commandLine();
    void commandLineRefusals_data();
    void commandLineRefusals();
};

void TestDashboard::dailySumsPerWorkingDay_data()
{
    QTest::addColumn<QString>("bmcode");
    QTest::addColumn<QString>("gzcode");
    QTest::addColumn<QString>("orderno");
    QTest::newRow("all") << "" << "" << "";
    QTest::newRow("department 01") << "01" << "" << "";
    QTest::newRow("spec 01") << "" << "01" << "";
    QTest::newRow("order A1") << "" << "" << "A1";
    QTest::newRow("order and department") << "02" << "" << "B7";
}

// One column per day with records, whether stored with a time of day or not; the end day whole,
// the days outside left out; a bar opens its day under the same filters.
void TestDashboard::dailySumsPerWorkingDay()
{
    QFETCH(QString, bmcode);
    QFETCH(QString, gzcode);
    QFETCH(QString, orderno);
    TestDb t;
    seedRecords(t);
    DashboardFilter f = january();
    f.bmcode = bmcode;
    f.gzcode = gzcode;
    f.orderno = orderno;
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Daily, f);
    const auto expected = sumsBy(f, [](const Rec &r) { return QString::fromLatin1(r.day).mid(5, 5); });
    QCOMPARE(c.table.categories, expected.keys());
    QCOMPARE(c.table.series.size(), 2);
    QCOMPARE(c.table.series[0].name, QString("金额"));
    QCOMPARE(c.table.series[1].axis, 1); // pieces on their own axis
    QList<double> je, sl;
    for (const auto &s : expected) {
        sl << RoundFixed(4, s.first);
        je << RoundMoney(s.second);
    }
    QCOMPARE(values(c, 0), je);
    QCOMPARE(values(c, 1), sl);
    QCOMPARE(c.table.rows.size(), expected.size());
    for (int i = 0; i < c.table.categories.size(); ++i) {
        const QDate day = c.table.rows[i][0].toDate();
        QCOMPARE(day.toString("MM-dd"), c.table.categories[i]);
        const PieceworkFilter link = *c.barLinks[1][i];
        QCOMPARE(link.period.first, day);
        QCOMPARE(link.period.last, day);
        QCOMPARE(link.bmcode, bmcode);
        QCOMPARE(link.gzcode, gzcode);
        QCOMPARE(link.orderno, orderno);
    }
    if (bmcode.isEmpty() && gzcode.isEmpty() && orderno.isEmpty()) {
        // The day stored both ways is one column: 6 + 1 + 1.1.
        QCOMPARE(c.table.categories, (QStringList{"01-05", "01-06", "01-31"}));
        QCOMPARE(values(c, 0), (QList<double>{21, 8.1, 3.75}));
        QCOMPARE(c.table.categoryTips[1], QString("2015-01-06（星期二）"));
        QCOMPARE(c.table.subtitle, QString("日期：2015-01-01至2015-01-31    单位：甲乙服装厂"));
        QCOMPARE(c.table.csv(), QString("日期,数量,金额\n2015-01-05,13,21.00\n2015-01-06,7.5,8.10\n2015-01-31,1.5,3.75\n"));
    }
    if (!orderno.isEmpty())
        QVERIFY(c.table.subtitle.contains("生产单：" + orderno));
}

// More working days than are labelled one by one: the axis names the months under their days.
void TestDashboard::longPeriodsLabelMonths()
{
    TestDb t;
    SeedMasterData(t);
    int pid = 0;
    for (QDate d(2014, 12, 1); d <= QDate(2015, 2, 10); d = d.addDays(1))
        if (d.dayOfWeek() != 7)
            AddRecord(t, ++pid, d.toString("yyyy-MM-dd"), "01", "01", "0001", 1, 1, 1);
    DashboardFilter f;
    f.period = Period::days(QDate(2014, 12, 1), QDate(2015, 2, 10));
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Daily, f);
    QCOMPARE(c.table.categories.size(), pid);
    QCOMPARE(c.table.categories.first(), QString("2014-12-01"));
    QCOMPARE(c.table.categoryRanges.size(), 3);
    QCOMPARE(c.table.categoryRanges[0].label, QString("2014-12"));
    QCOMPARE(c.table.categoryRanges[1].label, QString("2015-01"));
    QCOMPARE(c.table.categoryRanges[1].first, c.table.categoryRanges[0].last + 1);
    QCOMPARE(c.table.categoryRanges[2].last, pid - 1);
}

void TestDashboard::workersRanking_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // The whole month is read from the month totals, a part of it from the records.
    QTest::newRow("whole month") << QDate(2015, 1, 1) << QDate(2015, 1, 31);
    QTest::newRow("part of a month") << QDate(2015, 1, 5) << QDate(2015, 1, 15);
    QTest::newRow("a month and days after it") << QDate(2015, 1, 1) << QDate(2015, 2, 3);
}

// The ten highest amounts, then the ten lowest of those who worked on more than half of the
// working days (0004, at exactly half, is not one of them; nor are 0015 and 0016, whose
// amounts lie in between).
void TestDashboard::workersRanking()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    TestDb t;
    seedRanking(t);
    DashboardFilter f;
    f.period = Period::days(first, last);
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Workers, f);
    QCOMPARE(c.table.categories, codes(range(26, 17)) + codes(range(14, 5)));
    QList<double> expected;
    for (int i : range(26, 17) + range(14, 5))
        expected << 100.0 * i;
    QCOMPARE(values(c), expected);
    QList<int> low;
    for (int k = 10; k < 20; ++k)
        low << k;
    QCOMPARE(c.table.accented, low);
    QCOMPARE(c.table.notes,
             QStringList{"金额最高的10名员工；出勤超过工作日半数（10天中多于5天）的员工中金额最低的10名"});
    QCOMPARE(c.table.rows[10], (QVariantList{"出勤过半金额最低", "0014", "工14", "一车间", 10, 1400.0, 1400.0}));
    QCOMPARE(c.barLinks[0][0]->wkcode, QString("0026"));
    QCOMPARE(c.barLinks[0][0]->period.first, first);
}

// Fewer than ten workers: all of them, highest first; none is listed twice.
void TestDashboard::smallFactoryRanksEveryone()
{
    TestDb t;
    seedRecords(t);
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Workers, january());
    const auto sums = sumsBy(january(), [](const Rec &r) { return QString::fromLatin1(r.wk); });
    QCOMPARE(c.table.categories, (QStringList{"张三", "李四", "王五"}));
    QCOMPARE(values(c), (QList<double>{RoundMoney(sums["0001"].second), RoundMoney(sums["0002"].second),
                                       RoundMoney(sums["0003"].second)}));
    QVERIFY(c.table.accented.isEmpty());
}

// Amount per process, largest first, with each one's share; one spec chosen, the bars need no
// spec name.
void TestDashboard::processesWhereTheMoneyGoes()
{
    TestDb t;
    seedRecords(t);
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Processes, january());
    const auto sums = sumsBy(january(), [](const Rec &r) { return QString::fromLatin1(r.gz) + "/" + r.gx; });
    QCOMPARE(c.table.categories, (QStringList{"衬衫·裁剪", "衬衫·缝制", "长裤·裁剪", "长裤·缝制", "衬衫·熨烫"}));
    QCOMPARE(values(c), (QList<double>{RoundMoney(sums["01/01"].second), RoundMoney(sums["01/02"].second),
                                       RoundMoney(sums["02/01"].second), RoundMoney(sums["02/02"].second),
                                       RoundMoney(sums["01/03"].second)}));
    // 衬衫 裁剪: 15 of 32.85.
    QCOMPARE(c.table.rows[0], (QVariantList{"衬衫", "01", "裁剪", "件", 10.0, 15.0, 45.7}));
    QCOMPARE(c.barLinks[0][1]->gzcode, QString("01"));
    QCOMPARE(c.barLinks[0][1]->gxcodes, QStringList{"02"});

    DashboardFilter shirts = january();
    shirts.gzcode = "01";
    const DashboardChart s = Dashboard::build(t.db(), DashboardKind::Processes, shirts);
    QCOMPARE(s.table.categories, (QStringList{"裁剪", "缝制", "熨烫"}));
    QVERIFY(s.table.subtitle.contains("产品规格：衬衫"));
}

// Beyond twenty processes the smallest share one bar, which opens nothing; the numbers list
// every process.
void TestDashboard::manyProcessesShareTheLastBar()
{
    TestDb t;
    SeedMasterData(t);
    for (int i = 1; i <= 23; ++i) {
        const QString gx = QStringLiteral("%1").arg(i + 10);
        t.insert("jjgx", {{"gzcode", "02"}, {"gxcode", gx}, {"gxname", "工序" + gx}, {"unit", "件"}, {"price", 1}});
        AddRecord(t, i, "2015-01-05", "02", gx.toLatin1().constData(), "0001", 1, i, i);
    }
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Processes, january());
    QCOMPARE(c.table.categories.size(), 21);
    QCOMPARE(c.table.categories.first(), QString("长裤·工序33"));
    QCOMPARE(c.table.categories.last(), QString("其余3道工序"));
    QCOMPARE(values(c).last(), 6.0); // 1 + 2 + 3
    QVERIFY(!c.barLinks[0].last());
    QCOMPARE(c.table.rows.size(), 23);
    QCOMPARE(c.rowLinks.size(), 23);
}

// Everything made for the order up to the end of the period, per process; without an order in
// 生产单 its quantity is not known, and the chart says so.
void TestDashboard::orderProgress()
{
    TestDb t;
    seedRecords(t);
    QVERIFY(!PieceworkOrders::quantity(t.db(), "A1"));
    const DashboardChart none = Dashboard::build(t.db(), DashboardKind::Order, january());
    QVERIFY(none.table.isEmpty());
    QCOMPARE(none.table.emptyText, QString("请先选择生产单"));

    DashboardFilter f = january();
    f.orderno = "a1"; // order numbers compare without regard to letter case
    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Order, f);
    // 2014-12-31 and January count, February does not.
    QCOMPARE(c.table.categories, (QStringList{"衬衫·裁剪", "长裤·裁剪", "长裤·缝制"}));
    QCOMPARE(values(c), (QList<double>{110, 5, 1.5}));
    QCOMPARE(c.table.series.size(), 1);
    QCOMPARE(c.table.notes, QStringList{"生产单数量未知，图中只有已完成的数量"});
    QCOMPARE(c.table.rows[0], (QVariantList{"衬衫", "01", "裁剪", "件", 110.0, QVariant(), QVariant()}));
    const PieceworkFilter link = *c.barLinks[0][0];
    QCOMPARE(link.period.first, QDate(2014, 12, 31));
    QCOMPARE(link.period.last, QDate(2015, 1, 31));
    QCOMPARE(link.orderno, QString("a1"));
    QCOMPARE(link.gxcodes, QStringList{"01"});

    // Once 生产单 has the order, its quantity is the sum of its bundles: a second bar per process
    // and the rate done.
    t.insert("jjorder", {{"orderno", "A1"}, {"gzcode", "01"}, {"dt", "2014-12-01 00:00:00"}});
    t.insert("jjbundle", {{"id", 1}, {"orderno", "A1"}, {"bundleno", 1}, {"sl", 150}});
    t.insert("jjbundle", {{"id", 2}, {"orderno", "A1"}, {"bundleno", 2}, {"sl", 50}});
    QCOMPARE(*PieceworkOrders::quantity(t.db(), "a1"), 200.0);
    const DashboardChart known = Dashboard::build(t.db(), DashboardKind::Order, f);
    QCOMPARE(known.table.notes, QStringList{"生产单数量200"});
    QCOMPARE(known.table.series.size(), 2);
    QCOMPARE(known.table.series[1].values, (QList<double>{200, 200, 200}));
    QCOMPARE(known.table.rows[0], (QVariantList{"衬衫", "01", "裁剪", "件", 110.0, 200.0, 55.0}));

    f.orderno = "无此单";
    const DashboardChart empty = Dashboard::build(t.db(), DashboardKind::Order, f);
    QVERIFY(empty.table.isEmpty());
    QCOMPARE(empty.table.emptyText, QString("生产单无此单截至2015-01-31没有计件数据"));
}

// A wage item per department (the worker's current one) and month, over the twelve months up
// to the period's last; records of workers no longer on the roster are not counted.
void TestDashboard::departmentWages()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "02");
    addWorker(t, "0003", "王五", "01");
    addWorker(t, "0004", "赵六", ""); // in no department
    addItems(t, {"基本工资", "实发工资"});
    const struct {
        int y, m;
        const char *wk;
        double f1, f2;
    } wages[] = {{2014, 12, "0001", 1000, 900.5},   {2014, 12, "0003", 800, 700.25}, {2014, 12, "0002", 1200, 1100},
                 {2015, 1, "0001", 1000, 950},      {2015, 1, "0002", 1200, 1150},   {2015, 1, "0009", 500, 400},
                 {2015, 1, "0004", 300, 280},       {2014, 1, "0001", 999, 999}};
    for (const auto &w : wages)
        t.insert("gzdata", {{"xyear", w.y}, {"xmonth", w.m}, {"wkcode", w.wk}, {"f1", w.f1}, {"f2", w.f2}});

    const DashboardChart c = Dashboard::build(t.db(), DashboardKind::Departments, january());
    QCOMPARE(c.table.categories.size(), 12);
    QCOMPARE(c.table.categories.first(), QString("2014-02")); // 2014-01 lies before the year
    QCOMPARE(c.table.categories.last(), QString("2015-01"));
    QStringList names;
    for (const ChartSeries &s : c.table.series)
        names << s.name;
    QCOMPARE(names, (QStringList{"未分部门", "一车间", "二车间"}));
    QCOMPARE(c.table.series[1].values.mid(10), (QList<double>{1600.75, 950}));
    QCOMPARE(c.table.series[2].values.mid(10), (QList<double>{1100, 1150}));
    QCOMPARE(c.table.series[0].values.mid(10), (QList<double>{0, 280}));
    QCOMPARE(c.table.notes.first(), QString("工资项目：实发工资；按员工现在所属的部门"));
    QCOMPARE(c.table.rows[1].first(), QVariant("01"));
    QCOMPARE(c.table.rows[1].last(), QVariant(2550.75));
    const PieceworkFilter link = *c.barLinks[2][11];
    QCOMPARE(link.bmcode, QString("02"));
    QCOMPARE(link.period.first, QDate(2015, 1, 1));
    QCOMPARE(link.period.last, QDate(2015, 1, 31));

    // Another item by its name; one department.
    DashboardFilter f = january();
    f.wageItem = "f1";
    f.bmcode = "01";
    const DashboardChart basic = Dashboard::build(t.db(), DashboardKind::Departments, f);
    QCOMPARE(basic.table.series.size(), 1);
    QCOMPARE(basic.table.series[0].values.mid(10), (QList<double>{1800, 1000}));

    // A month of the period beyond a year back: all months of the period.
    f.period = Period::days(QDate(2013, 11, 5), QDate(2015, 1, 3));
    QCOMPARE(Dashboard::build(t.db(), DashboardKind::Departments, f).table.categories.size(), 15);

    DashboardFilter none = january();
    none.period = Period::days(QDate(2016, 1, 1), QDate(2016, 1, 31));
    const DashboardChart empty = Dashboard::build(t.db(), DashboardKind::Departments, none);
    QVERIFY(empty.table.isEmpty());
    QCOMPARE(empty.table.emptyText, QString("所选月份没有保存的工资数据"));
}

// The items the wage chart offers: numeric ones; 实发工资 unless told, the first otherwise; a
// text item or an unknown one refused.
void TestDashboard::wageItems()
{
    TestDb t;
    QString refusal;
    QCOMPARE(Dashboard::defaultWageItem(t.db()), QString());
    QCOMPARE(Dashboard::wageItemColumn(t.db(), QString(), &refusal), QString());
    QCOMPARE(refusal, QString("没有数值型的工资项目，请先在“工资项目定义”中增加"));
    const DashboardChart noItems = Dashboard::build(t.db(), DashboardKind::Departments, january());
    QCOMPARE(noItems.table.emptyText, refusal);

    addTextItem(t, "备注", 8);
    addItems(t, {"基本工资", "补贴"});
    QCOMPARE(Dashboard::defaultWageItem(t.db()), QString("f2"));
    addItems(t, {"实发工资"});
    QCOMPARE(Dashboard::defaultWageItem(t.db()), QString("f4"));
    QCOMPARE(Dashboard::wageItems(t.db()).size(), 3);
    QCOMPARE(Dashboard::wageItemColumn(t.db(), "补贴", &refusal), QString("f3"));
    QCOMPARE(Dashboard::wageItemColumn(t.db(), "F2", &refusal), QString("f2"));
    QCOMPARE(Dashboard::wageItemColumn(t.db(), "备注", &refusal), QString());
    QCOMPARE(refusal, QString("“备注”不是数值型的工资项目"));
    DashboardFilter f = january();
    f.wageItem = "f1";
    QVERIFY_THROWS_EXCEPTION(AppError, Dashboard::build(t.db(), DashboardKind::Departments, f));
}

void TestDashboard::wageMonths_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("count");
    QTest::newRow("one day") << QDate(2015, 3, 9) << QDate(2015, 3, 9) << "2014-04" << 12;
    QTest::newRow("a year") << QDate(2015, 1, 1) << QDate(2015, 12, 31) << "2015-01" << 12;
    QTest::newRow("more than a year") << QDate(2014, 6, 30) << QDate(2015, 12, 1) << "2014-06" << 19;
}

void TestDashboard::wageMonths()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, from);
    QFETCH(int, count);
    const auto months = Dashboard::wageMonths(Period::days(first, last));
    QCOMPARE(int(months.size()), count);
    QCOMPARE(QStringLiteral("%1-%2").arg(months.first().first).arg(months.first().second, 2, 10, QLatin1Char('0')),
             from);
    QCOMPARE(months.last(), (std::pair<int, int>{last.year(), last.month()}));
}

void TestDashboard::emptyAndWrongPeriods()
{
    TestDb t;
    seedRecords(t);
    DashboardFilter f;
    f.period = Period::days(QDate(2016, 1, 1), QDate(2016, 1, 31));
    for (DashboardKind kind : {DashboardKind::Daily, DashboardKind::Workers, DashboardKind::Processes}) {
        const DashboardChart c = Dashboard::build(t.db(), kind, f);
        QVERIFY(c.table.isEmpty());
        QCOMPARE(c.table.emptyText, QString("所选期间没有计件数据"));
        QVERIFY(c.table.rows.isEmpty());
    }
    f.period = Period::days(QDate(2015, 2, 1), QDate(2015, 1, 1));
    QVERIFY_THROWS_EXCEPTION(AppError, Dashboard::build(t.db(), DashboardKind::Daily, f));
}

void TestDashboard::ordersOfPeriod()
{
    TestDb t;
    seedRecords(t);
    QCOMPARE(PieceworkOrders::inPeriod(t.db(), january().period), (QStringList{"A1", "B7"}));
    QCOMPARE(PieceworkOrders::inPeriod(t.db(), Period::days(QDate(2015, 2, 1), QDate(2015, 2, 28))),
             QStringList{"A1"});
}

// The same charts as PNG pictures, and with --csv their numbers on standard output.
void TestDashboard::commandLine()
{
    TestDb t;
    seedRecords(t);
    QTemporaryDir out;
    const QString png = out.filePath("daily.png");
    Cli::Result r = Cli::run({"chart", "daily", "--from", "2015-01-01", "--to", "2015-01-31", "--png", png, "--csv",
                              "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("日期,数量,金额\n2015-01-05,13,21.00\n2015-01-06,7.5,8.10\n2015-01-31,1.5,3.75\n"));
    QCOMPARE(r.err, "已写入：" + QDir::toNativeSeparators(png) + "\n");
    QImage picture(png);
    QCOMPARE(picture.size(), QSize(1200, 800));

    // A department, another size; no numbers asked for.
    r = Cli::run({"chart", "workers", "--from", "2015-01-01", "--to", "2015-01-31", "--dept", "02", "--png", png,
                  "--size", "800x600", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(QImage(png).size(), QSize(800, 600));

    // An empty chart is still written, and the job's log says why it is empty.
    r = Cli::run({"chart", "processes", "--from", "2016-01-01", "--to", "2016-01-31", "--png", png, "--csv", "--dir",
                  t.dir()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("产品规格,工序代码,工序名称,单位,数量,金额,占比(%)\n"));
    QVERIFY2(r.err.startsWith("所选期间没有计件数据\n"), qPrintable(r.err));

    addItems(t, {"实发工资"});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}, {"f1", 1234.5}});
    r = Cli::run({"chart", "departments", "--from", "2015-01-01", "--to", "2015-01-31", "--item", "实发工资", "--png",
                  png, "--csv", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("\n01,裁剪车间,,"), qPrintable(r.out));
    QVERIFY2(r.out.endsWith(",1234.50,1234.50\n"), qPrintable(r.out));

    r = Cli::run({"chart", "order", "--from", "2015-01-01", "--to", "2015-01-31", "--order", "A1", "--png", png,
                  "--csv", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.split('\n').value(1), QString("衬衫,01,裁剪,件,110,,"));
}

void TestDashboard::commandLineRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    const QStringList period{"--from", "2015-01-01", "--to", "2015-01-31"};
    QTest::newRow("no kind") << period + QStringList{"--png", "x.png"} << 2 << "ERROR: 缺少图表种类 KIND";
    QTest::newRow("unknown kind") << QStringList{"weekly"} + period + QStringList{"--png", "x.png"} << 2
                                  << "ERROR: 不是有效的图表种类：weekly";
    QTest::newRow("no picture") << QStringList{"daily"} + period << 2 << "ERROR: 缺少选项 --png";
    QTest::newRow("no start") << QStringList{"daily", "--to", "2015-01-31", "--png", "x.png"} << 2
                              << "ERROR: 缺少选项 --from";
    QTest::newRow("dates reversed") << QStringList{"daily", "--from", "2015-02-01", "--to", "2015-01-31", "--png",
                                                   "x.png"}
                                    << 2 << "ERROR: --from 晚于 --to";
    QTest::newRow("bad size") << QStringList{"daily"} + period + QStringList{"--png", "x.png", "--size", "99x99"} << 2
                              << "ERROR: --size 须为 宽x高";
    QTest::newRow("order without number") << QStringList{"order"} + period + QStringList{"--png", "x.png"} << 2
                                          << "ERROR: order 图须给出 --order";
    QTest::newRow("unknown department") << QStringList{"daily"} + period + QStringList{"--dept", "09", "--png", "x.png"}
                                        << 1 << "ERROR: 部门代码不存在：09";
    QTest::newRow("unknown spec") << QStringList{"daily"} + period + QStringList{"--spec", "09", "--png", "x.png"} << 1
                                  << "ERROR: 产品规格代码不存在：09";
    QTest::newRow("unknown item") << QStringList{"departments"} + period +
                                         QStringList{"--item", "奖金", "--png", "x.png"}
                                  << 1 << "ERROR: “奖金”不是数值型的工资项目";
}

// Wrong arguments (2) and codes that name nothing (1) write no picture.
void TestDashboard::commandLineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, error);
    TestDb t;
    seedRecords(t);
    QTemporaryDir out;
    for (QString &a : args)
        if (a == "x.png")
            a = out.filePath("x.png");
    const Cli::Result r = Cli::run(QStringList{"chart"} + args + QStringList{"--dir", t.dir()});
    QCOMPARE(r.exitCode, code);
    QVERIFY2(r.err.startsWith(error), qPrintable(r.err));
    QVERIFY(!QFile::exists(out.filePath("x.png")));
}

QTEST_GUILESS_MAIN(TestDashboard)
#include "tst_dashboard.moc"
