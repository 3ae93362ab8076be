#pragma once

#include <QList>
#include <QString>
#include <optional>

// The individual income tax tables (table taxrate) that the formula functions TAX and TAXB
// work with.

// One band: the part of the table up to its upper bound (inclusive; none for the last band),
// taxed as income × rate − quick deduction.
struct TaxBand {
    std::optional<double> upper;
    double rate = 0;      // per cent: 3 for 3 %
    double deduction = 0; // 速算扣除数

    bool operator==(const TaxBand &) const = default;
};

struct TaxTable {
    QList<TaxBand> bands; // in rising order of their bounds, the last one open

    // The tax on an income: 0 for an income of 0 or less, otherwise income × rate − quick
    // deduction of the band that holds income / months (1 for the cumulative table, 12 for a
    // year-end bonus in the monthly table), rounded as money. The income is taken to the cent
    // first, so that 36000.004 is taxed as 36000.00 and falls in the band it shows in.
    double tax(double income, int months = 1) const;

    // The refusal of the table, or empty text: at least one band, bounds that rise, the last
    // band open and no other, rates from 0 to 100, amounts within the program's range.
    QString check() const;
    // The bounds where the tax jumps: the tax at a bound, worked out with the band below and
    // with the band above, differs by more than 0.01 (a wrong quick deduction). One line each,
    // naming the bound and both taxes.
    QStringList warnings() const;

    bool operator==(const TaxTable &) const = default;
};

// The two tables the program keeps (table taxrate).
struct TaxTables {
    TaxTable cumulative; // 综合所得（累计预扣）
    TaxTable bonus;      // 月度税率表（全年一次性奖金）

    // TAX(x): the cumulative table, banded by x.
    double tax(double x) const { return cumulative.tax(x); }
    // TAXB(x): the monthly table, banded by x / 12.
    double bonusTax(double x) const { return bonus.tax(x, 12); }

    // The tables as delivered with the program: those in force since 2019.
    static const TaxTables &delivered();

    bool operator==(const TaxTables &) const = default;
};
