#pragma once

#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageSheet.h"

#include <QMap>
#include <QtTest>

// A first quarter of wages with the income tax withheld by the cumulative method, for the tests of
// the tax files and their windows.

inline const char *const kTaxFormula = "MAX(0, TAX(YTD(f1)+f1 - 5000*YTDN - YTD(f2)-f2 - YTD(f3)-f3 - YTD(f4)-f4"
                                       " - YTD(f5)-f5 - YTD(f6)-f6 - YTD(f7)-f7) - YTD(f8))";

// January to March 2025, calculated and saved month by month. Each month 张三 earns 30000 with
// 2400 + 600 + 150 + 2400 of insurance and housing fund, 2000 for his children and 3000 for his
// parents: 14450 a month to be taxed, 433.50 in January and February (3 %), and in March the
// year's 43350 falls in the 10 % band: 43350 × 10 % − 2520 − 867 = 948.00. 李四 earns 8000 with
// 840 of insurance: 64.80 each month. 王五 earns nothing; 赵六 (a foreign passport) 5000, no tax.
inline void seedQuarter(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    const struct {
        const char *code, *name, *sex, *zjlx, *sfid;
    } workers[] = {
        {"0001", "张三", "男", "", "440301199003071230"},
        {"0002", "李四", "女", "居民身份证", "11010519491231002x"},
        {"0003", "王五", "男", "", ""},
        {"0004", "赵六", "男", "外国护照", "E12345678"},
    };
    for (const auto &w : workers)
        t.insert("worker", {{"wkcode", w.code},
                            {"wkname", QString::fromUtf8(w.name)},
                            {"bmcode", "01"},
                            {"sex", QString::fromUtf8(w.sex)},
                            {"zjlx", QString::fromUtf8(w.zjlx)},
                            {"sfid", w.sfid},
                            {"state", 0},
                            {"phone", "13800000000"}});
    addItems(t, {"应发工资", "养老保险", "医疗保险", "失业保险", "住房公积金", "子女教育", "赡养老人", "个人所得税",
                 "实发工资"});
    addTextItem(t, "备注", 10);
    addFormula(t, "f8", kTaxFormula);
    addFormula(t, "f9", "f1-f2-f3-f4-f5-f8");
    const QMap<QString, QList<double>> typed = {
        {"0001", {30000, 2400, 600, 150, 2400, 2000, 3000}},
        {"0002", {8000, 640, 160, 40, 0, 0, 0}},
        {"0004", {5000, 0, 0, 0, 0, 0, 0}},
    };
    for (int m = 1; m <= 3; ++m) {
        WageSheet sheet(t.db());
        sheet.load({2025, m});
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int i = 0; i < typed.value(sheet.worker(r).wkcode).size(); ++i)
                sheet.setValue(r, i, typed.value(sheet.worker(r).wkcode)[i]);
        sheet.calculate();
        QVERIFY(sheet.failures().isEmpty());
        sheet.save();
    }
}
