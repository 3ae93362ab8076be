// The wage summary and the month carry-forward in the core, and their jjgz-cli commands.

#include "store/AppError.h"
#include "store/MonthVersion.h"
#include "store/Sql.h"
#include "tests/support/CliRun.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/MonthCarry.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"
#include "wages/WageSummary.h"

#include <QtTest>

namespace {

// Three departments; 0001 and 0002 in 01, 0003 in 02, 0005 in 03 and 0004, who has left, in
// 03. Items 基本工资 (f1), 计件工资 (f2), 备注 (f3, text, 8 wide).
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    t.insert("depart", {{"bmcode", "03"}, {"bmname", "三车间"}});
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    addWorker(t, "0003", "王五", "02");
    addWorker(t, "0004", "赵六", "03", 1);
    addWorker(t, "0005", "钱七", "03");
    addItems(t, {"基本工资", "计件工资"});
    addTextItem(t, "备注", 8);
}

QString shown(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'f', 2) : QStringLiteral("-");
}

// The summary, one department a line: "01 一车间 1500.00 0.00 -".
QStringList lines(const WageSummary &s)
{
    QStringList out;
    for (int r = 0; r < s.rowCount(); ++r) {
        QStringList line{s.row(r).bmcode, s.row(r).bmname};
        for (int i = 0; i < s.itemCount(); ++i)
            line << shown(s.sum(r, i));
        out << line.join(' ');
    }
    return out;
}

QStringList itemNames(const QList<WageItem> &items)
{
    QStringList names;
    for (const WageItem &item : items)
        names << item.fname + ' ' + item.xmname;
    return names;
}

// Everything a month holds: its records with every column after wkcode, and its snapshot.
QString monthDump(TestDb &t, int year, int month)
{
    QStringList cols{"wkcode"};
    SqlQuery info(t.db(), "select name from pragma_table_info('gzdata') where cid > 2 order by cid");
    info.exec();
    while (info.next())
        cols << QStringLiteral("quote(%1)").arg(info.value(0).toString());
    QStringList out;
    SqlQuery q(t.db(), QStringLiteral("select %1 from gzdata where xyear=:y and xmonth=:m order by wkcode")
                           .arg(cols.join("||' '||")));
    q.bind(":y", year).bind(":m", month).exec();
    while (q.next())
        out << q.value(0).toString();
    SqlQuery s(t.db(), "select xh||' '||fname||' '||xmname from gzxm_m where xyear=:y and xmonth=:m order by xh");
    s.bind(":y", year).bind(":m", month).exec();
    while (s.next())
        out << "snapshot " + s.value(0).toString();
    return out.join('\n');
}

} // namespace

class WageSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void newMonthIsPreparedWithZeroTotals();
    void totalsFollowTheRosterAndTheSnapshot();
    void textItemsAreSummedAsNumbers();
    void refusedMonths();

    void carryCopiesEveryRecordAndColumn();
    void carryRefusals();
    void overwriteReplacesTheTargetMonth();
    void failedCarryLeavesBothMonths();

    void cliWageSummary();
    void cliPrintRepeatsTheDepartmentOnEveryPage();
    void cliCarry();
};

void WageSummaryTest::newMonthIsPreparedWithZeroTotals()
{
    TestDb t;
    seed(t);
    const WageSummary s = WageSummary::run(t.db(), {2015, 3});
    QCOMPARE(s.month(), (WageMonth{2015, 3}));
    QCOMPARE(itemNames(s.items()), QStringList({"f1 基本工资", "f2 计件工资", "f3 备注"}));
    // One empty record per employed worker: 0004 has left, so 03 counts 0005 alone.
    QCOMPARE(lines(s), QStringList({"01 一车间 0.00 0.00 -", "02 二车间 0.00 0.00 -", "03 三车间 0.00 0.00 -"}));
    QCOMPARE(t.scalar("select group_concat(wkcode) from (select wkcode from gzdata where xyear=2015 and xmonth=3"
                      " order by wkcode) s")
                 .toString(),
             QString("0001,0002,0003,0005"));
    QCOMPARE(t.scalar("select count(*) from gzxm_m where xyear=2015 and xmonth=3").toInt(), 3);
}

void WageSummaryTest::totalsFollowTheRosterAndTheSnapshot()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    t.exec("update gzdata set f1=1000, f2=250.5 where wkcode='0001'");
    t.exec("update gzdata set f1=1200, f2=null where wkcode='0002'");
    t.exec("update gzdata set f1=900 where wkcode='0003'");
    // A record of a worker no longer on the roster is not counted, as on the wage sheet.
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0099"}, {"f1", 5000}});

    // After the month was made: 0001 moves to 02, 02 is renamed, a new item and a new name for
    // an old one. The month keeps its items and their names; the departments are today's.
    t.exec("update worker set bmcode='02' where wkcode='0001'");
    t.exec("update depart set bmname='装配车间' where bmcode='02'");
    addItems(t, {"奖金"});
    t.exec("update gzxm set xmname='岗位工资' where fname='f1'");

    const WageSummary s = WageSummary::run(t.db(), {2015, 1});
    QCOMPARE(itemNames(s.items()), QStringList({"f1 基本工资", "f2 计件工资", "f3 备注"}));
    QCOMPARE(lines(s), QStringList({"01 一车间 1200.00 - -", "02 装配车间 1900.00 250.50 -", "03 三车间 0.00 0.00 -"}));

    // A department code without a department row still has its line, without a name.
    addWorker(t, "0006", "孙八", "07");
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0006"}, {"f1", 10}});
    QCOMPARE(lines(WageSummary::run(t.db(), {2015, 1})).last(), QString("07  10.00 0.00 -"));
}

void WageSummaryTest::textItemsAreSummedAsNumbers()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 2});
    t.exec("update gzdata set f3='12.5' where wkcode='0001'");
    t.exec("update gzdata set f3=' 3 ' where wkcode='0002'");
    t.exec("update gzdata set f3='' where wkcode='0003'");
    t.exec("update gzdata set f3='-1e2' where wkcode='0005'");
    QCOMPARE(lines(WageSummary::run(t.db(), {2015, 2})),
             QStringList({"01 一车间 0.00 0.00 15.50", "02 二车间 0.00 0.00 -", "03 三车间 0.00 0.00 -100.00"}));

    // Text that is no number is not summed as 0 (or as "1"): the month is refused, saying where.
    for (const char *bad : {"病假", "1,000", "12abc"}) {
        t.exec(QStringLiteral("update gzdata set f3='%1' where wkcode='0003'").arg(bad));
        try {
            WageSummary::run(t.db(), {2015, 2});
            QFAIL(bad);
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("员工[0003]王五的“备注”存的是“%1”，不是数值。2015-02月份的工资数据"
                                                 "不能汇总，请先改正这项数据")
                                      .arg(bad));
        }
    }
}

void WageSummaryTest::refusedMonths()
{
    TestDb t;
    seed(t);
    t.exec("delete from gzxm");
    try {
        WageSummary::run(t.db(), {2015, 4});
        QFAIL("a month without items was summed");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("2015-04月份没有工资项目，不能汇总。请先在“工资项目定义”中增加项目"));
    }
    QVERIFY_THROWS_EXCEPTION(AppError, WageSummary::run(t.db(), {2015, 13}));
}

void WageSummaryTest::carryCopiesEveryRecordAndColumn()
{
    TestDb t;
    seed(t);
    QCOMPARE(MonthCarry::initialSource(t.db(), QDate(2015, 6, 9)), (WageMonth{2015, 6}));
    WageSheet::PrepareWageMonth(t.db(), {2014, 12});
    t.exec("update gzdata set f1=1000.25, f2=null, f3='8' where wkcode='0001'");
    // An item added after December's snapshot still has its column carried.
    addItems(t, {"奖金"});
    t.exec("update gzdata set f4=66 where wkcode='0002'");
    // 0003 leaves after December, 0007 joins: the one is carried, the other not added.
    t.exec("update worker set state=1 where wkcode='0003'");
    addWorker(t, "0007", "周九", "01");
    t.exec("delete from gzxm_m"); // a month made before snapshots were kept

    QCOMPARE(MonthCarry::initialSource(t.db(), QDate(2015, 6, 9)), (WageMonth{2014, 12}));
    QCOMPARE(MonthCarry::nextMonth({2014, 12}), (WageMonth{2015, 1}));
    QCOMPARE(MonthCarry::nextMonth({2015, 1}), (WageMonth{2015, 2}));
    QCOMPARE(MonthCarry::refusal(t.db(), {2014, 12}, {2015, 1}, false), QString());
    QCOMPARE(MonthCarry::carry(t.db(), {2014, 12}, {2015, 1}, false, MonthVersion::read(t.db(), WageMonth{2015, 1})), 4);

    const QString december = monthDump(t, 2014, 12);
    QCOMPARE(december, QString("0001 1000.25 NULL '8' 0.0\n"
                               "0002 0.0 0.0 NULL 66.0\n"
                               "0003 0.0 0.0 NULL 0.0\n"
                               "0005 0.0 0.0 NULL 0.0\n"
                               "snapshot 1 f1 基本工资\n"
                               "snapshot 2 f2 计件工资\n"
                               "snapshot 3 f3 备注\n"
                               "snapshot 4 f4 奖金"));
    // The target gets the records and no snapshot: it takes one when first loaded.
    QCOMPARE(monthDump(t, 2015, 1), december.section("\nsnapshot", 0, 0));

    // An earlier target is as good as a later one.
    QCOMPARE(MonthCarry::carry(t.db(), {2015, 1}, {2013, 7}, false, MonthVersion::read(t.db(), WageMonth{2013, 7})), 4);
    QCOMPARE(monthDump(t, 2013, 7).section("\nsnapshot", 0, 0), december.section("\nsnapshot", 0, 0));
}

void WageSummaryTest::carryRefusals()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    WageSheet::PrepareWageMonth(t.db(), {2015, 2});
    const struct {
        WageMonth from, to;
        bool overwrite;
        QString refusal;
    } cases[] = {
        {{2015, 3}, {2015, 4}, true, "转出月份没有工资数据"},
        {{2015, 3}, {2015, 3}, true, "转出月份没有工资数据"}, // the source is asked about first
        {{2015, 1}, {2015, 1}, true, "转出转入月份不能是同一个月"},
        {{2015, 1}, {2015, 2}, false, "转入月份工资数据已存在"},
        {{2015, 1}, {2015, 2}, true, ""},
        {{2015, 2}, {2014, 2}, false, ""},
    };
    const QString before = monthDump(t, 2015, 1) + monthDump(t, 2015, 2);
    for (const auto &c : cases) {
        const QString what = QStringLiteral("%1-%2 -> %3-%4").arg(c.from.year).arg(c.from.month).arg(c.to.year).arg(c.to.month);
        QCOMPARE(MonthCarry::refusal(t.db(), c.from, c.to, c.overwrite), c.refusal);
        if (c.refusal.isEmpty())
            continue;
        try {
            MonthCarry::carry(t.db(), c.from, c.to, c.overwrite, MonthVersion::read(t.db(), c.to));
            QFAIL(qPrintable(what));
        } catch (const AppError &e) {
            QCOMPARE(e.message(), c.refusal);
        }
    }
    QCOMPARE(monthDump(t, 2015, 1) + monthDump(t, 2015, 2), before);
    QCOMPARE(t.count("gzdata"), 8);
}

void WageSummaryTest::overwriteReplacesTheTargetMonth()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    t.exec("update gzdata set f1=800 where xmonth=1");
    WageSheet::PrepareWageMonth(t.db(), {2015, 2});
    t.exec("update gzdata set f1=1.5 where xmonth=2");
    t.exec("delete from gzdata where xmonth=2 and wkcode='0001'");
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 2}, {"wkcode", "0099"}, {"f1", 7}});
    // The items change after both months were made.
    t.exec("update gzxm set xmname='岗位工资' where fname='f1'");
    addItems(t, {"奖金"});

    QCOMPARE(MonthCarry::carry(t.db(), {2015, 1}, {2015, 2}, true, MonthVersion::read(t.db(), WageMonth{2015, 2})), 4);
    QCOMPARE(monthDump(t, 2015, 2), monthDump(t, 2015, 1).section("\nsnapshot", 0, 0));

    // The next load takes a snapshot from today's items and shows the copied values.
    WageSheet sheet(t.db());
    sheet.load({2015, 2});
    QCOMPARE(itemNames(sheet.items()), QStringList({"f1 岗位工资", "f2 计件工资", "f3 备注", "f4 奖金"}));
    QCOMPARE(sheet.rowCount(), 4);
    for (int r = 0; r < sheet.rowCount(); ++r)
        QCOMPARE(shown(sheet.value(r, 0)), QString("800.00"));
}

// A copy that fails after some rows leaves both months as they were: the target's old records
// and snapshot when it was to be overwritten, and no snapshot made for the source.
void WageSummaryTest::failedCarryLeavesBothMonths()
{
    for (const bool targetExists : {false, true}) {
        TestDb t;
        seed(t);
        WageSheet::PrepareWageMonth(t.db(), {2015, 1});
        t.exec("update gzdata set f1=800 where xmonth=1");
        t.exec("delete from gzxm_m where xmonth=1");
        if (targetExists) {
            WageSheet::PrepareWageMonth(t.db(), {2015, 2});
            t.exec("update gzdata set f2=3 where xmonth=2");
        }
        t.exec("create trigger disk_full before insert on gzdata when new.wkcode='0003'"
               " begin select raise(abort, '磁盘已满'); end");
        const QString january = monthDump(t, 2015, 1);
        const QString february = monthDump(t, 2015, 2);
        try {
            MonthCarry::carry(t.db(), {2015, 1}, {2015, 2}, targetExists, MonthVersion::read(t.db(), WageMonth{2015, 2}));
            QFAIL("the copy went through");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QString("磁盘已满"));
            QCOMPARE(MonthCarry::failed(e.message()), QString("结转失败(磁盘已满)"));
        }
        QCOMPARE(monthDump(t, 2015, 1), january);
        QCOMPARE(monthDump(t, 2015, 2), february);
        QCOMPARE(february.isEmpty(), !targetExists);
        // The connection is usable afterwards: no transaction is left open.
        t.exec("drop trigger disk_full");
        QCOMPARE(MonthCarry::carry(t.db(), {2015, 1}, {2015, 2}, targetExists, MonthVersion::read(t.db(), WageMonth{2015, 2})), 4);
    }
}

void WageSummaryTest::cliWageSummary()
{
    TestDb t;
    seed(t);
    t.exec("update depart set bmname='二,车间' where bmcode='02'");
    t.exec("update gzxm set xmname='补贴\"夜班\"' where fname='f2'");
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    t.exec("update gzdata set f1=1000.125, f3='2' where wkcode='0001'");
    t.exec("update gzdata set f2=0.5 where wkcode='0003'");
    const Cli::Result r = Cli::run({"wagesum", "2015-03", "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("bmname,基本工资,\"补贴\"\"夜班\"\"\",备注\n"
                            "一车间,1000.13,0.00,2.00\n"
                            "\"二,车间\",0.00,0.50,\n"
                            "三车间,0.00,0.00,\n"
                            "合计,1000.13,0.50,2.00\n"));

    // A new month is prepared as the window does; its totals are 0, and empty for the text item
    // that no one has a value of.
    const QString april = Cli::run({"wagesum", "2015-04", "--dir", t.dir()}).out;
    QCOMPARE(april.count('\n'), 5);
    QVERIFY2(april.endsWith("\n合计,0.00,0.00,\n"), qPrintable(april));
    QCOMPARE(t.scalar("select count(*) from gzdata where xmonth=4").toInt(), 4);

    for (const QStringList &args : {QStringList{"wagesum", "2015-13"}, QStringList{"wagesum"},
                                    QStringList{"wagesum", "2015-03", "2015-04"}}) {
        const Cli::Result bad = Cli::run(args + QStringList{"--dir", t.dir()});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.startsWith("ERROR: "), qPrintable(bad.err));
    }
    t.exec("update gzdata set f3='病假' where wkcode='0001'");
    const Cli::Result refused = Cli::run({"wagesum", "2015-03", "--dir", t.dir()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.startsWith("ERROR: 员工[0001]张三的“备注”存的是“病假”，不是数值。"), qPrintable(refused.err));
    QCOMPARE(refused.out, QString());
}

// Printed wider than a page, the summary goes on over further pages: each repeats the department
// column, and the totals line its 合计, as the pay sheet repeats whose row it is.
void WageSummaryTest::cliPrintRepeatsTheDepartmentOnEveryPage()
{
    TestDb t;
    seed(t);
    QStringList names;
    for (int i = 1; i <= 24; ++i)
        names << QStringLiteral("第%1项补贴金额").arg(i);
    addItems(t, names);
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    t.exec("update gzdata set f1=1234567.89, f20=98765.43");
    const QString pdf = QDir(t.dir()).filePath("汇总.pdf");
    const Cli::Result r = Cli::run({"wagesum", "2015-03", "--pdf", pdf, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith("已写入工资汇总表：") && r.out.endsWith("（3个部门）\n"), qPrintable(r.out));
    const QStringList pages = PdfText::read(pdf).split('\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    for (const QString &page : pages) {
        QVERIFY2(page.contains("工资汇总表") && page.contains("部门名称") && page.contains("一车间") &&
                     page.contains("三车间") && page.contains("合计"),
                 qPrintable(page));
    }
    QVERIFY(pages.first().contains("工资月份：2015年3月"));
    QVERIFY(pages.join(' ').contains("4938271.56"));
    QVERIFY(pages.last().contains("第24项"));
    QCOMPARE(Cli::run({"wagesum", "2015-03", "--pdf", "--dir", t.dir()}).exitCode, 2);
}

void WageSummaryTest::cliCarry()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    t.exec("update gzdata set f1=800 where xmonth=1");

    const Cli::Result first = Cli::run({"carry", "2015-01", "2015-02", "--dir", t.dir()});
    QCOMPARE(first.err, QString());
    QCOMPARE(first.out, QString("结转成功：2015-01月份的4条工资数据已转入2015-02月份\n"));
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(t.scalar("select sum(f1) from gzdata where xmonth=2").toDouble(), 3200.0);

    // Without --overwrite an existing target month is refused and kept.
    t.exec("update gzdata set f1=1 where xmonth=2");
    const Cli::Result refused = Cli::run({"carry", "2015-01", "2015-02", "--dir", t.dir()});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err, QString("ERROR: 转入月份工资数据已存在，要覆盖请加 --overwrite\n"));
    QCOMPARE(t.scalar("select sum(f1) from gzdata where xmonth=2").toDouble(), 4.0);

    const Cli::Result overwritten = Cli::run({"carry", "2015-01", "2015-02", "--overwrite", "--dir", t.dir()});
    QCOMPARE(overwritten.out, QString("结转成功：2015-01月份的4条工资数据已转入2015-02月份（原有数据已覆盖）\n"));
    QCOMPARE(overwritten.exitCode, 0);
    QCOMPARE(t.scalar("select sum(f1) from gzdata where xmonth=2").toDouble(), 3200.0);

    const struct {
        QStringList args;
        int exitCode;
        QString err;
    } failures[] = {
        {{"2015-05", "2015-06"}, 1, "ERROR: 转出月份没有工资数据\n"},
        {{"2015-01", "2015-01", "--overwrite"}, 1, "ERROR: 转出转入月份不能是同一个月\n"},
        {{"2015-1", "2015-02"}, 2, "ERROR: 工资月份应写成 YYYY-MM：2015-1\n"},
        {{"2015-01"}, 2, "ERROR: 缺少工资月份\n"},
    };
    for (const auto &f : failures) {
        const Cli::Result r = Cli::run(QStringList{"carry"} + f.args + QStringList{"--dir", t.dir()});
        QCOMPARE(r.exitCode, f.exitCode);
        QVERIFY2(r.err.startsWith(f.err), qPrintable(r.err));
    }

    t.exec("create trigger disk_full before insert on gzdata when new.wkcode='0003'"
           " begin select raise(abort, 'disk full'); end");
    const QString before = monthDump(t, 2015, 2);
    const Cli::Result failed = Cli::run({"carry", "2015-01", "2015-02", "--overwrite", "--dir", t.dir()});
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(failed.err, QString("ERROR: 结转失败(disk full)\n"));
    QCOMPARE(monthDump(t, 2015, 2), before);
}

QTEST_GUILESS_MAIN(WageSummaryTest)
#include "tst_wagesummary.moc"
