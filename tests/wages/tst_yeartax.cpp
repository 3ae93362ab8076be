// Individual income tax over a year: the cumulative withholding formula with YTD, YTDN and TAX
// calculated month after month and saved, a worker hired in April, a year-end bonus through
// TAXB; what the calculation says when months are missing or come later; the stored tables.

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Sql.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/TaxRates.h"
#include "wages/WageSheet.h"

#include <QtTest>

namespace {

// f6 应发工资, f7 社保个人部分, f8 专项附加扣除, f9 个税: the formula of the user documentation.
const QString kMonthlyTax =
    QStringLiteral("MAX(0, TAX(YTD(f6)+f6 - 5000*YTDN - YTD(f7)-f7 - YTD(f8)-f8) - YTD(f9))");

void seedYear(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0003", "王五", "01");
    addItems(t, {"基本工资", "绩效工资", "年终奖", "年终奖个税", "加班费", "应发工资", "社保个人部分", "专项附加扣除",
                 "个税", "实发工资"});
    addFormula(t, "f4", "TAXB(f3)");
    addFormula(t, "f6", "f1+f2+f5");
    addFormula(t, "f9", kMonthlyTax);
    addFormula(t, "f10", "f6-f7-f9+f3-f4");
}

struct Typed {
    const char *wkcode;
    double pay, social, special; // f1, f7, f8
};

// Each month as the clerk does it: load, type, calculate, save. Returns the sheet's notes.
QStringList runMonth(TestDb &t, int year, int month, const QList<Typed> &typed, double bonusOfWangWu = 0)
{
    WageSheet sheet(t.db());
    sheet.load({year, month});
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (const Typed &w : typed)
            if (sheet.worker(r).wkcode == QLatin1String(w.wkcode)) {
                sheet.setValue(r, sheet.itemIndex("f1"), w.pay);
                sheet.setValue(r, sheet.itemIndex("f7"), w.social);
                sheet.setValue(r, sheet.itemIndex("f8"), w.special);
                if (sheet.worker(r).wkcode == QLatin1String("0003"))
                    sheet.setValue(r, sheet.itemIndex("f3"), bonusOfWangWu);
            }
    const QList<FormulaFailure> failures = sheet.calculate();
    if (!failures.isEmpty())
        qWarning() << sheet.failureLines();
    sheet.save();
    return sheet.yearNotes();
}

QString storedValue(TestDb &t, int year, int month, const QString &wkcode, const QString &fname)
{
    const QVariant v = t.scalar(QStringLiteral("select %1 from gzdata where xyear=%2 and xmonth=%3 and wkcode='%4'")
                                    .arg(fname)
                                    .arg(year)
                                    .arg(month)
                                    .arg(wkcode));
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 2);
}

} // namespace

class YearTaxTest : public QObject {
    Q_OBJECT

private slots:
    void twelveMonths();
    void monthsOutOfOrderAreNamed();
    void yearToDateRefusesWhatItCannotSum();
    void storedTablesAreUsed();
    void commandLine();
};

// Worked out by hand:
// 张三 0001: 20000 - 2000 - 1000 - 5000 = 12000 taxable a month; cumulative 12000k.
//   Jan 360 (12000 x 3 %), Feb 720 - 360, Mar 1080 - 720 (36000 is still in the 3 % band),
//   Apr 48000 x 10 % - 2520 = 2280 less 1080 = 1200, then 1200 a month up to Dec 144000 → 11880.
// 李四 0002, hired in April: 30000 - 3000 - 2000 - 5000 = 20000 a month from April, YTDN from 1.
//   Apr 600; May 40000 → 1480, 880; Jun to Oct 2000 each (to 140000 → 11480);
//   Nov 160000 x 20 % - 16920 = 15080, 3600; Dec 180000 → 19080, 4000.
// 王五 0003: 8000 - 800 - 5000 = 2200 a month, 66 each month (26400 at Dec, all 3 %); a year-end
//   bonus of 50000 in February: 50000 / 12 = 4166.67 in the 10 % band, 5000 - 210 = 4790.
void YearTaxTest::twelveMonths()
{
    TestDb t;
    seedYear(t);
    const QList<Typed> early = {{"0001", 20000, 2000, 1000}, {"0003", 8000, 800, 0}};
    const QList<Typed> all = early + QList<Typed>{{"0002", 30000, 3000, 2000}};
    for (int month = 1; month <= 12; ++month) {
        if (month == 4)
            addWorker(t, "0002", "李四", "01"); // hired: the months before have no record of hers
        const QStringList notes = runMonth(t, 2019, month, month < 4 ? early : all, month == 2 ? 50000 : 0);
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join('\n')));
    }

    const QMap<QString, QStringList> tax = {
        {"0001", {"360.00", "360.00", "360.00", "1200.00", "1200.00", "1200.00", "1200.00", "1200.00", "1200.00",
                  "1200.00", "1200.00", "1200.00"}},
        {"0002", {"-", "-", "-", "600.00", "880.00", "2000.00", "2000.00", "2000.00", "2000.00", "2000.00",
                  "3600.00", "4000.00"}},
        {"0003", {"66.00", "66.00", "66.00", "66.00", "66.00", "66.00", "66.00", "66.00", "66.00", "66.00", "66.00",
                  "66.00"}},
    };
    for (auto it = tax.cbegin(); it != tax.cend(); ++it) {
        QStringList byMonth;
        for (int month = 1; month <= 12; ++month)
            byMonth << storedValue(t, 2019, month, it.key(), "f9");
        QCOMPARE(byMonth, it.value());
    }
    // The year's tax is that of the year's income, month by month.
    QCOMPARE(t.scalar("select sum(f9) from gzdata where xyear=2019 and wkcode='0001'").toDouble(), 11880.0);
    QCOMPARE(t.scalar("select sum(f9) from gzdata where xyear=2019 and wkcode='0002'").toDouble(), 19080.0);

    // The bonus month: TAXB on its own, not in the cumulative income; no bonus, no tax.
    QCOMPARE(storedValue(t, 2019, 2, "0003", "f4"), QString("4790.00"));
    QCOMPARE(storedValue(t, 2019, 3, "0003", "f4"), QString("0.00"));
    QCOMPARE(storedValue(t, 2019, 2, "0003", "f10"), QString("52344.00")); // 8000-800-66+50000-4790
    QCOMPARE(storedValue(t, 2019, 11, "0002", "f10"), QString("23400.00")); // 30000-3000-3600

    // A new year starts again from nothing.
    runMonth(t, 2020, 1, all);
    QCOMPARE(storedValue(t, 2020, 1, "0002", "f9"), QString("600.00"));
}

// YTD reads what is saved: calculating March before February taxes March on January alone, and
// the calculation says which months it could not see.
void YearTaxTest::monthsOutOfOrderAreNamed()
{
    TestDb t;
    seedYear(t);
    const QList<Typed> zhang = {{"0001", 20000, 2000, 1000}};
    QVERIFY(runMonth(t, 2019, 1, zhang).isEmpty());
    QCOMPARE(runMonth(t, 2019, 3, zhang),
             QStringList{"2019年2月没有工资数据，YTD和YTDN只累计已保存的月份，不含这些月份"});
    QCOMPARE(storedValue(t, 2019, 3, "0001", "f9"), QString("360.00")); // 24000 → 720, less January's 360
    QCOMPARE(runMonth(t, 2019, 2, zhang),
             QStringList{"2019年3月已有工资数据，它们的YTD和YTDN含本月，本月变动后应重新计算这些月份"});
    QCOMPARE(runMonth(t, 2019, 6, zhang),
             (QStringList{"2019年4月、5月没有工资数据，YTD和YTDN只累计已保存的月份，不含这些月份"}));

    // A sheet without YTD or YTDN says nothing about other months.
    TestDb plain;
    addWorker(plain, "0001", "张三", "01");
    addItems(plain, {"基本工资", "个税"});
    addFormula(plain, "f2", "TAX(f1*12)/12");
    WageSheet sheet(plain.db());
    sheet.load({2019, 5});
    sheet.setValue(0, 0, 10000);
    QVERIFY(sheet.calculate().isEmpty());
    QVERIFY(sheet.yearNotes().isEmpty());
    QCOMPARE(*sheet.value(0, 1), 790.0); // 120000 x 10 % - 2520 = 9480, a twelfth
}

void YearTaxTest::yearToDateRefusesWhatItCannotSum()
{
    TestDb t;
    addWorker(t, "0001", "张三", "01");
    addItems(t, {"基本工资", "结果"});
    addTextItem(t, "银行卡号", 19);
    const struct {
        const char *formula;
        const char *reason;
    } cases[] = {
        {"YTD(f3)", "[f3]银行卡号是文本型项目，YTD不能累计"},
        {"YTD(JJe)", "YTD的参数必须是工资项目，“JJe”不是"},
        {"YTD(f9)+1", "本月没有工资项目“f9”"},
    };
    for (const auto &c : cases) {
        SqlQuery::run(t.db(), "delete from gzgs");
        addFormula(t, "f2", QString::fromUtf8(c.formula));
        WageSheet sheet(t.db());
        sheet.load({2019, 5});
        const QList<FormulaFailure> failures = sheet.calculate();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].reason, QString::fromUtf8(c.reason));
    }
}

// TAX and TAXB tax by the tables the database holds; a table that cannot be taxed with stops the
// calculation before anything changes.
void YearTaxTest::storedTablesAreUsed()
{
    TestDb t;
    QCOMPARE(TaxRates::load(t.db()), TaxTables::delivered());
    addWorker(t, "0001", "张三", "01");
    addItems(t, {"应纳税所得额", "个税"});
    addFormula(t, "f2", "TAX(f1)");

    TaxTables own = TaxTables::delivered();
    own.cumulative.bands[0] = {36000.0, 5, 0}; // a rate of the user's own
    own.bonus.bands.removeLast();
    own.bonus.bands.last().upper.reset();
    TaxRates::save(t.db(), own);
    // The operation log keeps each grade changed, before and after; saving it unchanged, nothing.
    const auto entries = [&] { return AuditLog::list(t.db(), {}); };
    const AuditRecord changed = entries().last();
    QCOMPARE(QStringList({changed.kind, changed.object}), (QStringList{"taxrate", "个人所得税税率表"}));
    QCOMPARE(changed.detail, QString("综合所得（累计预扣）第1级：上限36000，税率3%，速算扣除数0 → "
                                     "上限36000，税率5%，速算扣除数0；"
                                     "月度税率表（全年一次性奖金）第6级：上限80000，税率35%，速算扣除数7160 → "
                                     "上限无，税率35%，速算扣除数7160；"
                                     "月度税率表（全年一次性奖金）第7级：上限无，税率45%，速算扣除数15160 → 空"));
    const qsizetype logged = entries().size();
    TaxRates::save(t.db(), own);
    QCOMPARE(entries().size(), logged);
    WageSheet sheet(t.db());
    sheet.load({2019, 1});
    sheet.setValue(0, 0, 10000);
    sheet.calculate();
    QCOMPARE(*sheet.value(0, 1), 500.0);

    t.exec("update taxrate set sx = null where tp = 0 and js = 2"); // edited outside the program
    sheet.setValue(0, 1, 1);
    try {
        sheet.calculate();
        QFAIL("calculated with a broken table");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("个人所得税税率表“综合所得（累计预扣）”有误：第2级的上限不能为空（只有最后一级不设上限）"));
    }
    QCOMPARE(*sheet.value(0, 1), 1.0);
}

// jjgz-cli: the tables as stored, eval with them, and calc naming the months YTD could not see.
void YearTaxTest::commandLine()
{
    TestDb t;
    seedYear(t);
    TaxTables own = TaxTables::delivered();
    own.bonus.bands = {{12000.0, 10, 0}, {std::nullopt, 20, 1200}};
    TaxRates::save(t.db(), own);

    const Cli::Result table = Cli::run({"taxtable", "--dir", t.dir()});
    QCOMPARE(table.err, QString());
    QCOMPARE(table.exitCode, 0);
    QCOMPARE(table.out, QString("综合所得（累计预扣）\n"
                                "级数\t上限\t税率(%)\t速算扣除数\n"
                                "1\t36000\t3\t0\n"
                                "2\t144000\t10\t2520\n"
                                "3\t300000\t20\t16920\n"
                                "4\t420000\t25\t31920\n"
                                "5\t660000\t30\t52920\n"
                                "6\t960000\t35\t85920\n"
                                "7\t\t45\t181920\n"
                                "\n"
                                "月度税率表（全年一次性奖金）\n"
                                "级数\t上限\t税率(%)\t速算扣除数\n"
                                "1\t12000\t10\t0\n"
                                "2\t\t20\t1200\n"));
    const Cli::Result eval = Cli::run({"eval", "--dir", t.dir(), "TAXB(120000)"});
    QCOMPARE(eval.out, QString("12000\n")); // 120000 / 12 = 10000 in band 1 at 10 %

    const Cli::Result march = Cli::run({"calc", "2019-03", "--dir", t.dir()});
    QCOMPARE(march.exitCode, 0);
    QCOMPARE(march.err, QString("注意：2019年1月、2月没有工资数据，YTD和YTDN只累计已保存的月份，不含这些月份\n"));

    t.exec("update taxrate set rate = 120 where tp = 1 and js = 2");
    const Cli::Result broken = Cli::run({"taxtable", "--dir", t.dir()});
    QCOMPARE(broken.exitCode, 1);
    QCOMPARE(broken.err, QString("ERROR: 个人所得税税率表“月度税率表（全年一次性奖金）”有误：第2级的税率应在0到100之间\n"));
}

QTEST_GUILESS_MAIN(YearTaxTest)
#include "tst_yeartax.moc"
