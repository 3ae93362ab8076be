// jjgz-cli calc, sheet and regenerate over a database made for the test.

#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"

#include <QtTest>

namespace {

// Builds a month with two workers. 0001 is in department 01, which has a depart row; 0002 is in
// 09, which has none. Only 0001 has a piece row, with je 10.125. The second item's name holds
// double quotes and 0002's name holds a comma, so the sheet must quote both.
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}, {"sex", "男"}, {"state", 0}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李,四"}, {"bmcode", "09"}, {"sex", "女"}, {"state", 0}});
    addItems(t, {"计件工资", "补贴\"夜班\""});
    addTextItem(t, "备注", 8);
    addFormula(t, "f1", "JJe");
    t.insert("jjdata", {{"pid", 1}, {"dt", "2015-03-02 00:00:00"}, {"wkcode", "0001"}, {"sl", 3}, {"je", 10.125}});
}

} // namespace

class WageCliTest : public QObject {
    Q_OBJECT

private slots:
    void calcThenSheet();
    void regenerateRebuildsTheMonth();
    void failures();
    void calcSavesAndSaysWhichFormulasFailed();
};

void WageCliTest::calcThenSheet()
{
    TestDb t;
    seed(t);
    // The output must name 2 workers and a time with exactly three decimals, ending in one
    // newline.
    const Cli::Result calc = Cli::run({"calc", "2015-03", "--dir", t.dir()});
    QCOMPARE(calc.err, QString());
    QCOMPARE(calc.exitCode, 0);
    QVERIFY2(QRegularExpression("^已计算并保存2015-03月份工资：2名员工，用时\\d+\\.\\d{3}秒\\n$").match(calc.out).hasMatch(),
             qPrintable(calc.out));
    // Writes 0002's two item values straight into the table after the calculation, so the sheet
    // reads stored values; f3 belongs to the text item yet prints as 12.00.
    t.exec("update gzdata set f2=2.5, f3='12' where wkcode='0002'");

    const Cli::Result sheet = Cli::run({"sheet", "2015-03", "--dir", t.dir()});
    QCOMPARE(sheet.err, QString());
    QCOMPARE(sheet.exitCode, 0);
    // Traced: 10.125 prints as 10.13 with two decimals. 0002 has no department row, so bmname is
    // empty. Embedded quotes are doubled and the whole field quoted. 0001's empty text item prints
    // as nothing after the last comma.
    QCOMPARE(sheet.out, QString("bmname,wkcode,wkname,sex,计件工资,\"补贴\"\"夜班\"\"\",备注\n"
                                "一车间,0001,张三,男,10.13,0.00,\n"
                                ",0002,\"李,四\",女,0.00,2.50,12.00\n"));
}

void WageCliTest::regenerateRebuildsTheMonth()
{
    TestDb t;
    seed(t);
    QCOMPARE(Cli::run({"calc", "2015-03", "--dir", t.dir()}).exitCode, 0);
    // The formula f1 = JJe stores the rounded value 10.13, not 10.125.
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode='0001'").toDouble(), 10.13);

    t.insert("worker", {{"wkcode", "0003"}, {"wkname", "王五"}, {"bmcode", "01"}, {"state", 0}});
    const Cli::Result r = Cli::run({"regenerate", "2015-03", "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    // Three workers counts the one just inserted; the three items are those seed adds.
    QCOMPARE(r.out, QString("已重新生成2015-03月份工资数据：3名员工，3个项目\n"));
    QCOMPARE(r.exitCode, 0);
    // No row keeps a nonzero f1, so the 10.13 calculated before is gone.
    QCOMPARE(t.scalar("select count(*) from gzdata where f1<>0").toInt(), 0);
}

void WageCliTest::failures()
{
    TestDb t;
    seed(t);
    // Each fails the YYYY-MM check: month 13, a one-digit month, and no dash. Each exits 2 and
    // echoes the month.
    for (const char *month : {"2015-13", "2015-3", "201503"}) {
        const Cli::Result r = Cli::run({"calc", month, "--dir", t.dir()});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("ERROR: 工资月份应写成 YYYY-MM：%1\n").arg(month)), qPrintable(r.err));
    }
    // A missing month is also a usage error, exit 2.
    QCOMPARE(Cli::run({"sheet", "--dir", t.dir()}).exitCode, 2);

    // A save that fails leaves the month and says so.
    QCOMPARE(Cli::run({"calc", "2015-03", "--dir", t.dir()}).exitCode, 0);
    // The save updates stored rows on SQLite and writes them anew on a server: either write fails.
    t.exec("create trigger no_save before update on gzdata begin select raise(abort, 'disk full'); end");
    t.exec("create trigger no_save_new before insert on gzdata begin select raise(abort, 'disk full'); end");
    // Changes the piece amount so a successful save would store 20; f1 still being 10.13 below
    // shows nothing was written.
    t.exec("update jjdata set je=20");
    const Cli::Result r = Cli::run({"calc", "2015-03", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 保存失败(disk full)\n"));
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode='0001'").toDouble(), 10.13);
    t.exec("drop trigger no_save");
    t.exec("drop trigger no_save_new");

    // A stored value that is not a number refuses the month.
    t.exec("update gzdata set f3='病假' where wkcode='0001'");
    const Cli::Result s = Cli::run({"sheet", "2015-03", "--dir", t.dir()});
    // Exit 1 on a stored non-number, even though the value sits in the column of the text item.
    QCOMPARE(s.exitCode, 1);
    QVERIFY(s.err.startsWith("ERROR: 员工[0001]张三的“备注”存的是“病假”，不是数值。"));

    // A directory that does not exist fails with exit 1.
    const Cli::Result missing = Cli::run({"calc", "2015-03", "--dir", t.dir() + "/nowhere"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.startsWith("ERROR: "));
}

// Exit 3: the month is saved, and every formula that failed is named on standard error with
// how many workers it failed for.
void WageCliTest::calcSavesAndSaysWhichFormulasFailed()
{
    TestDb t;
    seed(t);
    addFormula(t, "f2", "100/f1"); // f1 is 0 for 0002, who has no piece-work
    const Cli::Result r = Cli::run({"calc", "2015-03", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.err, QString("以下公式计算失败：\n补贴\"夜班\" = 100/f1：除数为零（1名员工，该项已清空）\n"));
    QVERIFY(r.out.startsWith("已计算并保存2015-03月份工资：2名员工"));
    // Worked: 100/10.13 = 9.8716…, stored as 9.87. 0002's f1 is 0.0, so its f2 is NULL, cleared
    // rather than kept.
    QCOMPARE(t.scalar("select group_concat(wkcode||' '||quote(f1)||' '||quote(f2), ', ')"
                      " from (select * from gzdata order by wkcode) s")
                 .toString(),
             QString("0001 10.13 9.87, 0002 0.0 NULL"));
    // The help text of calc documents exit code 3.
    QVERIFY(Cli::run({"calc", "--help"}).out.contains("3 已保存，但有公式计算失败"));
}

QTEST_GUILESS_MAIN(WageCliTest)
#include "tst_wagecli.moc"
