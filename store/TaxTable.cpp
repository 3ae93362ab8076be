/*
 * Works out tax from banded tables, checks a table's bands, and warns where the quick deductions
 * make the tax jump at a bound. tax() picks the first band whose bound, scaled by months, holds
 * the income. warnings() applies the same band formula at each bound from both sides.
 */
#include "store/TaxTable.h"

#include "store/MyFun.h"

#include <QLocale>
#include <cmath>

namespace {

QString plain(double v)
{
    // Uses the C locale and the shortest form, so a bound prints as 36000, not as 36000.00 or with
    // a group separator.
    return QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest);
}

QString money(double v)
{
    return QLocale::c().toString(RoundMoney(v), 'f', 2);
}

double bandTax(const TaxBand &b, double income)
{
    // Rate is in per cent: an income of 50000 in the band of 10 and 2520 gives 5000 − 2520 = 2480.
    return income * b.rate / 100 - b.deduction;
}

} // namespace

double TaxTable::tax(double income, int months) const
{
    const double x = RoundMoney(income);
    // !(x > 0) also refuses NaN.
    if (!(x > 0) || bands.isEmpty())
        return 0;
    for (const TaxBand &b : bands)
        if (!b.upper || x <= *b.upper * months)
            return RoundMoney(bandTax(b, x));
    return RoundMoney(bandTax(bands.last(), x)); // a table whose last band is closed: never saved
}

QString TaxTable::check() const
{
    if (bands.isEmpty())
        return QStringLiteral("至少要有一级");
    // Each band's rules are checked in order and the first breach is returned. bands[i - 1].upper
    // is always set when it is read, since the previous pass refused an empty one.
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const TaxBand &b = bands[i];
        const qsizetype grade = i + 1;
        const bool last = i + 1 == bands.size();
        if (!std::isfinite(b.rate) || b.rate < 0 || b.rate > 100)
            return QStringLiteral("第%1级的税率应在0到100之间").arg(grade);
        if (!std::isfinite(b.deduction) || std::fabs(b.deduction) > kLargestAmount)
            return QStringLiteral("第%1级的速算扣除数超出范围").arg(grade);
        if (last && b.upper)
            return QStringLiteral("最后一级不能有上限：超过上一级上限的收入都按最后一级计税");
        if (last)
            break;
        if (!b.upper)
            return QStringLiteral("第%1级的上限不能为空（只有最后一级不设上限）").arg(grade);
        if (!std::isfinite(*b.upper) || *b.upper > kLargestAmount)
            return QStringLiteral("第%1级的上限超出范围").arg(grade);
        if (i == 0 && *b.upper <= 0)
            return QStringLiteral("第1级的上限应大于0");
        if (i > 0 && *b.upper <= *bands[i - 1].upper)
            return QStringLiteral("第%1级的上限应大于第%2级的上限").arg(grade).arg(grade - 1);
    }
    return QString();
}

QStringList TaxTable::warnings() const
{
    QStringList lines;
    for (qsizetype i = 0; i + 1 < bands.size(); ++i) {
        if (!bands[i].upper)
            continue;
        const double bound = *bands[i].upper;
        const double below = RoundMoney(bandTax(bands[i], bound));
        const double above = RoundMoney(bandTax(bands[i + 1], bound));
        // The extra 1e-9 keeps a gap of exactly 0.01 from counting because of floating-point
        // error. For the delivered cumulative table at 36000, both sides give 1080, so no line is
        // added.
        if (std::fabs(below - above) > 0.01 + 1e-9)
            lines << QStringLiteral("上限%1处，按第%2级算税额为%3，按第%4级算为%5，相差超过0.01，请检查速算扣除数")
                         .arg(plain(bound))
                         .arg(i + 1)
                         .arg(money(below))
                         .arg(i + 2)
                         .arg(money(above));
    }
    return lines;
}

const TaxTables &TaxTables::delivered()
{
    static const TaxTables tables = {
        {{{36000.0, 3, 0},
          {144000.0, 10, 2520},
          {300000.0, 20, 16920},
          {420000.0, 25, 31920},
          {660000.0, 30, 52920},
          {960000.0, 35, 85920},
          {std::nullopt, 45, 181920}}},
        {{{3000.0, 3, 0},
          {12000.0, 10, 210},
          {25000.0, 20, 1410},
          {35000.0, 25, 2660},
          {55000.0, 30, 4410},
          {80000.0, 35, 7160},
          {std::nullopt, 45, 15160}}},
    };
    return tables;
}
