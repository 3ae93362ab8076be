// Wage parameters: what a value must be to be stored, values added beside earlier ones and
// logged, formulas that read them month by month (a year with the limits changed in July, and
// March recalculated after it), their failures, the formula check and descriptions, the minimum
// wage check, and the command line's params, params set, minwage and eval --param.

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DbDate.h"
#include "store/FieldLimits.h"
#include "store/Sql.h"
#include "store/WageParamValues.h"
#include "tests/support/CliRun.h"
#include "tests/wages/WageFixture.h"
#include "wages/FormulaCheck.h"
#include "wages/Formulas.h"
#include "wages/MinimumWage.h"
#include "wages/WageParams.h"
#include "wages/WageSheet.h"

#include <QtTest>

namespace {

// Builds a row in the field order name, start date, value, note; the note defaults to empty, so
// most calls pass only three values.
WageParamRow param(const QString &name, const QDate &from, double value, const QString &note = QString())
{
    return {name, from, value, note};
}

// The last entries of the operation log: kind text, object, detail.
QStringList lastLogEntries(const QSqlDatabase &db, int count)
{
    // Reads the whole log with an empty filter and keeps its tail, so the entries come in the
    // log's own order, with the oldest of the tail first.
    const QList<AuditRecord> all = AuditLog::list(db, {});
    QStringList out;
    // The start is clamped at zero, so asking for more entries than the log holds returns all of
    // them instead of indexing before the first.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - count); i < all.size(); ++i)
        out << AuditLog::textOfKey(all[i].kind) + " " + all[i].object + " " + all[i].detail;
    return out;
}

Cli::Result cli(TestDb &t, const QStringList &args)
{
    // Appends --dir with the test database's directory so each command works on this test's data;
    // the eval calls further down use Cli::run directly because they need no database.
    return Cli::run(args + QStringList{"--dir", t.dir()});
}

} // namespace

class TestWageParams : public QObject {
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void typedValues_data();
    void typedValues();
    void valuesKeptBesideEachOtherAndLogged();
    void yearWithLimitsChangedInJuly();
    void formulasFailWithoutAValue();
    void formulaCheckAndDescriptions();
    void minimumWageCheck();
    void minimumWageRefusals();
    void commandLine();
};

void TestWageParams::refusals_data()
{
    // Each row gives a name, a start date and the exact message that both the check and the add
    // must give; an empty message means the row is accepted.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QString>("refusal");
    const QDate d(2015, 7, 1);
    QTest::newRow("no name") << "  " << d << "请填参数名称";
    QTest::newRow("function") << "iif" << d << "“iif”是公式函数的名称，不能作参数名称";
    QTest::newRow("YTDN") << "YTDN" << d << "“YTDN”是公式函数的名称，不能作参数名称";
    QTest::newRow("item name") << "基本工资" << d << "“基本工资”是工资项目[f1]基本工资的名称，不能作参数名称";
    QTest::newRow("item code") << "F1" << d << "“F1”是工资项目[f1]基本工资的名称，不能作参数名称";
    QTest::newRow("JJe") << "jje" << d << "“jje”是公式中计件金额的名称，不能作参数名称";
    QTest::newRow("计件数量") << "计件数量" << d << "“计件数量”是公式中计件数量的名称，不能作参数名称";
    QTest::newRow("bracket") << "补贴]" << d << "参数名称中不能有“[”或“]”";
    // The expected text comes from FieldLimits::CheckLength on the same string, so this row
    // follows the limit and its wording if either changes.
    QTest::newRow("too long") << QString(FieldLimits::WageParamName + 1, u'长') << d
                              << FieldLimits::CheckLength(QString(FieldLimits::WageParamName + 1, u'长'),
                                                          FieldLimits::WageParamName, "参数名称");
    QTest::newRow("no date") << "夜班津贴" << QDate() << "请填起始日期";
    // 2000-01-01 is the day of the default 最低工资标准 value in a fresh database; the later tests read
    // 2490 from that value.
    QTest::newRow("a value that day already")
        << "最低工资标准" << QDate(2000, 1, 1) << "工资参数“最低工资标准”在2000-01-01已有一个值，同一天只能有一个值";
    QTest::newRow("fine") << "夜班津贴" << d << "";
}

void TestWageParams::refusals()
{
    QFETCH(QString, name);
    QFETCH(QDate, from);
    QFETCH(QString, refusal);
    TestDb t;
    addItems(t, {"基本工资"});
    const WageParamRow row = param(name, from, 15);
    // The check reports a refusal without writing anything; add must then throw the same message
    // and leave the row count unchanged.
    QCOMPARE(WageParams::check(t.db(), row), refusal);
    // An accepted row stops here, so nothing is added for it.
    if (refusal.isEmpty())
        return;
    const int before = t.count("wageparam");
    try {
        WageParams::add(t.db(), row);
        QFAIL("added");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), refusal);
    }
    QCOMPARE(t.count("wageparam"), before);
}

void TestWageParams::typedValues_data()
{
    // Rows give the typed text, the expected refusal (empty when accepted) and the parsed value;
    // refused rows carry 0 only to fill the column.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << " 2490 "
                           << "" << 2490.0;
    QTest::newRow("rate") << "0.005"
                          << "" << 0.005;
    QTest::newRow("negative") << "-1.5"
                              << "" << -1.5;
    QTest::newRow("empty") << ""
                           << "请填数值" << 0.0;
    QTest::newRow("text") << "2千"
                          << "“2千”不是有效的数值。" << 0.0;
    QTest::newRow("exponent") << "1e3"
                              << "“1e3”不是有效的数值。" << 0.0;
    // "1234567.123456789" has 16 significant digits, one more than allowed.
    QTest::newRow("16 digits") << "1234567.123456789"
                               << "数值最多15位有效数字" << 0.0;
    QTest::newRow("too large") << "10000000000000"
                               << "数值超出范围" << 0.0;
}

void TestWageParams::typedValues()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(double, value);
    double got = 0;
    QCOMPARE(WageParams::parseValue(text, &got), refusal);
    if (refusal.isEmpty()) {
        QCOMPARE(got, value);
        // Formatting the parsed value again must give the typed text without its outer spaces,
        // e.g. " 2490 " parses to 2490 and prints as "2490", with no decimals added.
        QCOMPARE(WageParams::valueText(got), text.trimmed());
    }
}

void TestWageParams::valuesKeptBesideEachOtherAndLogged()
{
    TestDb t;
    const QDate jan(2025, 1, 1);
    // Name and note carry outer spaces that the stored row no longer has.
    WageParams::add(t.db(), param(" 最低工资标准 ", jan, 2690, " 2025年起 "));
    // The new value starts on 2025-01-01 and the day before still reads the default 2490, so
    // adding a value leaves the earlier one in place.
    QCOMPARE(WageParamValues::valueOn(t.db(), "最低工资标准", jan.addDays(-1)), std::optional<double>(2490));
    QCOMPARE(WageParamValues::valueOn(t.db(), "最低工资标准", jan), std::optional<double>(2690));
    const WageParamRow stored = *WageParams::find(t.db(), "最低工资标准", jan);
    QCOMPARE(stored, param("最低工资标准", jan, 2690, "2025年起"));

    // Corrected: another date of its own is fine, the date of the earlier value is not.
    const WageParamRow corrected = param("别的名字", QDate(2025, 2, 1), 2700);
    // modify takes the new row and the row as last read; the name in corrected is not applied,
    // only the date, value and note.
    WageParams::modify(t.db(), corrected, stored);
    QVERIFY(!WageParams::find(t.db(), "最低工资标准", jan));
    QCOMPARE(*WageParams::find(t.db(), "最低工资标准", QDate(2025, 2, 1)),
             param("最低工资标准", QDate(2025, 2, 1), 2700)); // the name stays
    QVERIFY_THROWS_EXCEPTION(AppError,
                             WageParams::modify(t.db(), param("", QDate(2000, 1, 1), 1),
                                                *WageParams::find(t.db(), "最低工资标准", QDate(2025, 2, 1))));
    // A value read before another clerk changed it is neither rewritten nor deleted.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, WageParams::modify(t.db(), param("", jan, 1), stored));
    // stored still names the 2025-01-01 row, which the modify above moved to February, so the
    // delete is refused as stale too.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, WageParams::remove(t.db(), stored));
    WageParams::remove(t.db(), *WageParams::find(t.db(), "最低工资标准", QDate(2025, 2, 1)));
    // With the 2025 value removed, a day in 2026 falls back to the 2000-01-01 value.
    QCOMPARE(WageParamValues::valueOn(t.db(), "最低工资标准", QDate(2026, 1, 1)), std::optional<double>(2490));

    // Add, modify and remove each leave one entry; the modify entry lists each changed field as
    // old → new, and the cleared note shows as 空.
    QCOMPARE(lastLogEntries(t.db(), 3),
             (QStringList{"增加工资参数 最低工资标准（2025-01-01起） 2690；备注：2025年起",
                          "修改工资参数 最低工资标准（2025-01-01起） 起始日期：2025-01-01 → 2025-02-01；数值：2690 → "
                          "2700；备注：2025年起 → 空",
                          "删除工资参数 最低工资标准（2025-02-01起） 2700"}));
}

// Social insurance by the limits of each month: raised in July, and March calculated again after
// the July change still uses March's.
void TestWageParams::yearWithLimitsChangedInJuly()
{
    TestDb t;
    addWorker(t, "0001", "低", "01");
    addWorker(t, "0002", "中", "01");
    addWorker(t, "0003", "高", "01");
    addItems(t, {"缴费基数", "养老", "医疗", "失业", "公积金"});
    // The contribution base is f1 clamped between the lower and upper limits, e.g. in January 3000
    // becomes 4000 and 30000.55 becomes 20000.
    const QString base = "MIN(MAX(f1, [社保基数下限]), [社保基数上限])";
    addFormula(t, "f2", base + " * [养老个人比例]");
    addFormula(t, "f3", base + " * [医疗个人比例]");
    addFormula(t, "f4", base + " * [失业个人比例]");
    addFormula(t, "f5", "ROUND(MIN(MAX(f1, [公积金基数下限]), [公积金基数上限]) * [公积金个人比例], 0)");
    // The year's limits: from January, then from July.
    for (const auto &[name, jan, jul] :
         {std::tuple{"社保基数下限", 4000.0, 4500.0}, {"社保基数上限", 20000.0, 22000.0}}) {
        // The rates these formulas read are not added here and come from the database's default
        // values.
        WageParams::add(t.db(), param(name, QDate(2015, 1, 1), jan));
        WageParams::add(t.db(), param(name, QDate(2015, 7, 1), jul));
    }
    const double bases[] = {3000, 10000, 30000.55};
    // Loads month m, optionally types the three bases into column 0, calculates, saves, and
    // returns items 1 to 4 of each worker as name:a/b/c/d, with -1 for a missing value; failures
    // are only warned about, so a wrong month shows up as a mismatch in the comparison.
    const auto month = [&](int m, bool typeBases) {
        WageSheet sheet(t.db());
        sheet.load({2015, m});
        for (int row = 0; typeBases && row < sheet.rowCount(); ++row)
            sheet.setValue(row, 0, bases[row]);
        sheet.calculate();
        if (!sheet.failures().isEmpty())
            qWarning() << sheet.failureLines();
        sheet.save();
        QStringList lines;
        for (int row = 0; row < sheet.rowCount(); ++row) {
            QStringList v;
            for (int item = 1; item < 5; ++item)
                v << QString::number(sheet.value(row, item).value_or(-1));
            lines << sheet.worker(row).wkname + ":" + v.join('/');
        }
        return lines.join(' ');
    };
    // January to June: the low worker's base 4000 gives 320 pension, so the pension rate is 0.08,
    // and the high worker's 20000 gives 1600; the middle worker's 10000 lies inside both ranges.
    const QString first = "低:320/80/20/360 中:800/200/50/1200 高:1600/400/100/3600";
    // From July the lower limit 4500 gives 360, 90 and 22.5 for the low worker, and the upper
    // limit 22000 gives 1760 for the high worker; the middle figures do not change.
    const QString second = "低:360/90/22.5/360 中:800/200/50/1200 高:1760/440/110/3600";
    for (int m = 1; m <= 12; ++m)
        QCOMPARE(month(m, true), m < 7 ? first : second);
    // A later change of the July figures does not reach back either.
    WageParams::add(t.db(), param("养老个人比例", QDate(2015, 10, 1), 0.09));
    // March, calculated again without typing, reads the bases saved earlier and still uses the
    // January limits and the 0.08 rate.
    QCOMPARE(month(3, false), first);
    // October uses the new rate 0.09: 4500 × 0.09 = 405, 10000 × 0.09 = 900, 22000 × 0.09 = 1980.
    QCOMPARE(month(10, false), QString("低:405/90/22.5/360 中:900/200/50/1200 高:1980/440/110/3600"));
    // The saved March rows hold the base as typed, including the unclamped 30000.55, beside the
    // figures calculated from it.
    QCOMPARE(monthRecords(t.db(), {2015, 3}), QString("0001 3000.0 320.0 80.0 20.0\n0002 10000.0 800.0 200.0 50.0\n"
                                                      "0003 30000.55 1600.0 400.0 100.0"));
}

void TestWageParams::formulasFailWithoutAValue()
{
    TestDb t;
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    addItems(t, {"夜班", "夜班津贴", "误写"});
    WageParams::add(t.db(), param("夜班津贴标准", QDate(2015, 7, 1), 15));
    // The only value of this parameter starts in July, so March has none in force.
    addFormula(t, "f2", "f1 * [夜班津贴标准]");
    // 夜班津贴 is an item name, not a parameter, so the bracketed name has no parameter behind it.
    addFormula(t, "f3", "f1 + [夜班津贴]");
    WageSheet march(t.db());
    march.load({2015, 3});
    // Column 1 is f2, the target of the formula whose parameter has no March value.
    march.setValue(0, 1, 99); // emptied by the failing formula
    march.calculate();
    // Each failing formula gives one line with the target's name, the formula, the reason and the
    // number of workers; position 6 is the "[" of "[夜班津贴]" in "f1 + [夜班津贴]".
    QCOMPARE(march.failureLines(),
             (QStringList{"夜班津贴 = f1 * [夜班津贴标准]：工资参数“夜班津贴标准”在2015-03-01没有有效的值"
                          "（最早的值从2015-07-01起）（2名员工，该项已清空）",
                          "误写 = f1 + [夜班津贴]：第6个字符：没有工资参数“夜班津贴”（2名员工，该项已清空）"}));
    QCOMPARE(march.value(0, 1), std::nullopt);

    WageSheet july(t.db());
    july.load({2015, 7});
    july.setValue(0, 0, 4);
    july.calculate();
    QCOMPARE(july.failures().size(), 1); // the misspelt one only
    // In July the parameter has a value: 4 night shifts × 15 = 60.
    QCOMPARE(july.value(0, 1), std::optional<double>(60));
}

void TestWageParams::formulaCheckAndDescriptions()
{
    TestDb t;
    addItems(t, {"正常工时工资", "保底补差"});
    // This parameter's name starts like the piece-rate amount JJe and is written in lower case in
    // a check below.
    WageParams::add(t.db(), param("JJe系数", QDate(2015, 1, 1), 1.1));
    const QList<WageItem> items = WageItems::list(t.db());
    const QStringList names = WageParamValues::names(t.db());
    const auto findings = [&](const QString &gs) {
        QStringList out;
        // Each finding becomes its short text and 1-based position; an empty string means the
        // formula passed.
        for (const FormulaFinding &f : CheckFormula({0, "f2", {}, gs, {}, {}, {}}, items, {}, names))
            out << f.shortText() + "@" + QString::number(f.position);
        return out.join(' ');
    };
    QCOMPARE(findings("MAX(0, [最低工资标准] - f1)"), QString());
    QCOMPARE(findings("MAX(0, [ 最低工资标准 ] - f1) * [jje系数]"), QString()); // names ignore case
    // Position 8 is the "[" before 最低工资, with M, A, X, (, 0, the comma and the space as characters
    // 1 to 7.
    QCOMPARE(findings("MAX(0, [最低工资] - f1)"), QString("未知名称@8"));
    // A missing "]" is a syntax error reported at the opening bracket.
    QCOMPARE(findings("MAX(0, [最低工资标准 - f1)"), QString("语法错误@8"));
    const QList<FormulaFinding> unknown = CheckFormula({0, "f2", {}, "f1+[最低工资]", {}, {}, {}}, items, {}, names);
    QCOMPARE(unknown.front().text, QString("公式中的参数[最低工资]（第4个字符）不在工资参数中，计算时该项目会被清空"));

    // A description names the items and leaves a parameter's name as it is written.
    QCOMPARE(Formulas::describe("MAX(0, [最低工资标准] - f1) + [JJe系数]*JJe", items),
             QString("MAX(0, [最低工资标准] - 正常工时工资) + [JJe系数]*计件金额"));
    // Inside an unclosed bracket f1 is still replaced, so the description does not depend on the
    // brackets being balanced.
    QCOMPARE(Formulas::describe("f1*[f1比例", items), QString("正常工时工资*[正常工时工资比例"));
}

void TestWageParams::minimumWageCheck()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "缝纫车间"}});
    addItems(t, {"基本工资", "加班工资"});
    addTextItem(t, "备注", 20);
    // Seven workers for March, each with a start date, a state (1 for left) and an f1 pay; an
    // empty date and a null pay are stored as NULL.
    const struct {
        const char *code, *name, *joined;
        int state;
        QVariant pay;
    } workers[] = {
        {"0001", "低于", "2014-05-01", 0, 2000},     {"0002", "够了", "2015-03-01", 0, 2490},
        {"0003", "月中入职", "2015-03-10", 0, 1000}, {"0004", "离职了", "2014-01-01", 1, 800},
        {"0005", "离职在后", "2014-01-01", 1, 100},  {"0006", "没有工资", "", 0, QVariant()},
        {"0007", "下月入职", "2015-04-02", 0, 0},
    };
    for (const auto &w : workers) {
        t.insert("worker", {{"wkcode", w.code},
                            {"wkname", w.name},
                            {"bmcode", "01"},
                            {"state", w.state},
                            {"indate", *w.joined ? QString(w.joined) + " 00:00:00" : QVariant()}});
        t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 3}, {"wkcode", w.code}, {"f1", w.pay}});
    }
    // Only 0005 has an April row, so March is not its last wage month and it is judged even though
    // it has left.
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 4}, {"wkcode", "0005"}, {"f1", 3000}});
    // A new standard from April leaves March alone.
    WageParams::add(t.db(), param("最低工资标准", QDate(2015, 4, 1), 2600));

    QCOMPARE(MinimumWage::items(t.db(), {2015, 3}).size(), 2); // the text item is no pay
    const MinimumWageCheck check = MinimumWage::run(t.db(), {2015, 3}, "基本工资");
    QCOMPARE(check.standard, 2490.0);
    // Workers at or above the standard, such as 0002 at exactly 2490, are not listed; unjudged
    // workers show their pay but no difference.
    QCOMPARE(check.csv(), (QStringList{
                              "部门名称,员工代码,员工姓名,基本工资,最低工资标准,差额,备注",
                              "缝纫车间,0001,低于,2000.00,2490.00,490.00,",
                              "缝纫车间,0003,月中入职,1000.00,2490.00,,2015-03-10入职，不足整月，未判断",
                              "缝纫车间,0004,离职了,800.00,2490.00,,已离职，本月是最后一个工资月，可能不足整月，未判断",
                              "缝纫车间,0005,离职在后,100.00,2490.00,2390.00,",
                              "缝纫车间,0006,没有工资,,2490.00,2490.00,",
                              "缝纫车间,0007,下月入职,0.00,2490.00,,入职日期2015-04-02在本月之后，未判断",
                          }));
    // Checked 4 (0001, 0002, 0005, 0006), below the standard 3 (0001, 0005, and 0006 with no pay),
    // unjudged 3 (0003, 0004, 0007).
    QCOMPARE(check.summaryText(), QString("2015-03月份：最低工资标准2490.00，检查4人，低于标准3人，不足整月未判断3人"));
    QCOMPARE(MinimumWage::run(t.db(), {2015, 3}, "f1").lines.size(), check.lines.size()); // by code too
}

void TestWageParams::minimumWageRefusals()
{
    TestDb t;
    addWorker(t, "0001", "张三", "01");
    addItems(t, {"基本工资"});
    addTextItem(t, "备注", 20);
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 3}, {"wkcode", "0001"}, {"f1", 100}});
    // Returns the AppError message of a refused run, or an empty string when the run succeeds.
    const auto refusal = [&](const WageMonth &month, const QString &item) {
        try {
            MinimumWage::run(t.db(), month, item);
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    };
    QCOMPARE(refusal({2015, 4}, "基本工资"), QString("2015-04月份没有工资数据"));
    QCOMPARE(refusal({2015, 3}, "备注"), QString("2015-03月份没有数值型工资项目“备注”"));
    QCOMPARE(refusal({2015, 3}, "奖金"), QString("2015-03月份没有数值型工资项目“奖金”"));
    // Moves the default standard to May, so no value is in force in March.
    t.exec("update wageparam set dt = '2015-05-01 00:00:00' where name = '最低工资标准'");
    QCOMPARE(refusal({2015, 3}, "基本工资"),
             QString("工资参数“最低工资标准”在2015-03-01没有有效的值（最早的值从2015-05-01起）"));
}

void TestWageParams::commandLine()
{
    TestDb t;
    addWorker(t, "0001", "张三", "01");
    addItems(t, {"基本工资"});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 3}, {"wkcode", "0001"}, {"f1", 2000}});

    // The note contains a comma, which is why the params listing below quotes it.
    Cli::Result r = cli(t, {"params", "set", "最低工资标准", "2690", "--from", "2015-03-01", "--note", "本市,2015"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString("已增加工资参数“最低工资标准”：2015-03-01起为2690\n"));
    QCOMPARE(r.exitCode, 0);
    // The command line writes the same log entry format as an add made in the window.
    QCOMPARE(lastLogEntries(t.db(), 1), QStringList{"增加工资参数 最低工资标准（2015-03-01起） 2690；备注：本市,2015"});
    // Refused: the same day again, and arguments that are no value or day.
    r = cli(t, {"params", "set", "最低工资标准", "2700", "--from", "2015-03-01"});
    // A refusal by the rules gives exit code 1 and the message on stderr after "ERROR: ".
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 工资参数“最低工资标准”在2015-03-01已有一个值，同一天只能有一个值\n"));
    // Arguments that cannot be read give exit code 2: a value that is no number here, then
    // 2015-02-30, which is no date, then a missing --from.
    QCOMPARE(cli(t, {"params", "set", "夜班", "十五", "--from", "2015-03-01"}).exitCode, 2);
    QCOMPARE(cli(t, {"params", "set", "夜班", "15", "--from", "2015-02-30"}).exitCode, 2);
    QCOMPARE(cli(t, {"params", "set", "夜班", "15"}).exitCode, 2);

    r = cli(t, {"params"});
    QCOMPARE(r.exitCode, 0);
    QStringList lines = r.out.trimmed().split('\n');
    // One header line, the twelve default values and the one added above.
    QCOMPARE(lines.size(), 14); // with the three overtime rates
    QCOMPARE(lines[0], QString("参数名称,起始日期,数值,备注"));
    QVERIFY(lines.contains("最低工资标准,2000-01-01,2490,示例数值，请按当地标准修改"));
    QVERIFY(lines.contains("最低工资标准,2015-03-01,2690,\"本市,2015\""));
    QVERIFY(lines.contains("失业个人比例,2000-01-01,0.005,示例数值，请按当地标准修改"));
    // --on lists the values in force on that day; the March value has not started yet, so 2690
    // does not appear.
    r = cli(t, {"params", "--on", "2015-02-28"});
    QVERIFY(r.out.contains("最低工资标准,2000-01-01,2490,"));
    QVERIFY(!r.out.contains("2690"));

    r = cli(t, {"minwage", "2015-03", "--item", "基本工资"});
    QCOMPARE(r.err, QString());
    // The March standard is now the 2690 added above, and the worker has no department, so the
    // first column is empty.
    QCOMPARE(r.out, QString("部门名称,员工代码,员工姓名,基本工资,最低工资标准,差额,备注\n"
                            ",0001,张三,2000.00,2690.00,690.00,\n"));
    r = cli(t, {"minwage", "2015-04", "--item", "基本工资"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 2015-04月份没有工资数据\n"));
    QCOMPARE(cli(t, {"minwage", "2015-03"}).err, QString("ERROR: 请用 --item 指定正常工作时间工资的工资项目\n"));

    // eval takes parameter values and variables from the command line: the base 3000 clamped up to
    // 4000, times 0.08, gives 320.
    r = Cli::run({"eval", "--param", "社保基数下限=4000", "--param", "社保基数上限=20000", "--param",
                  "养老个人比例=0.08", "--var", "f3=3000",
                  "MIN(MAX(f3, [社保基数下限]), [社保基数上限]) * [养老个人比例]"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString("320\n"));
    // With no --param for 最低工资标准 the evaluation fails and points at character 4, where its "[" is.
    r = Cli::run({"eval", "f1+[最低工资标准]", "--var", "f1=1"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("第4个字符") && r.err.contains("[最低工资标准]"), qPrintable(r.err));
    // A --param with an empty name is an argument error.
    QCOMPARE(Cli::run({"eval", "--param", "=5", "1"}).exitCode, 2);
}

QTEST_GUILESS_MAIN(TestWageParams)
#include "tst_wageparams.moc"
