#pragma once

#include "store/TaxLayout.h"
#include "wages/TaxFile.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct PrintTable;

// 年度收入纳税明细: per worker, the twelve months of 本期收入, the deductions the mapping names,
// the tax withheld, and the year's totals; the document an employee asks for at the annual
// settlement (汇算清缴). Every worker's year is checked against the cumulative figures: the tax
// on the year's cumulative taxable income, less the relief, is what the months should have
// withheld between them.
//
//   const TaxYear y = TaxYear::run(db, 2025, layout, mapping);
//   for (const TaxYear::Worker &w : y.workers) ... w.totals, w.checkText() ...
class TaxYear {
public:
    struct Column {
        QString key;   // the mapping's key (the layout column's title without *)
        QString title; // shown: the key without 累计 (the year shows each month's amount)
    };
    struct Worker {
        QString wkcode;
        QString wkname; // empty when the worker has left the roster
        QString idType;
        QString idNumber;
        // Month 1 to 12: the value of each column, empty for a month without a wage record.
        QList<QList<std::optional<double>>> months;
        QList<std::optional<double>> taxes; // per month, the tax withheld
        QList<double> totals;               // per column
        double taxTotal = 0;
        TaxFile::Cumulative year; // the year's cumulative figures up to the last month paid
        double yearTax = 0;       // the tax on them, less the relief

        // What was withheld beyond the tax on the year's figures (negative: too little).
        double difference() const;
        // "全年应纳税所得额36000.00元，应纳税额1080.00元，已扣1080.00元，相符"
        QString checkText(bool taxMapped) const;
    };

    // The year's workers (every one with a wage record in it), by code. Throws AppError for a
    // mapping with items that are not numeric wage items, for a layout that is not for wages.
    static TaxYear run(const QSqlDatabase &db, int year, const TaxLayout &layout, const TaxFile::Mapping &mapping);

    int year = 0;
    QList<Column> columns; // the layout's amount columns that are mapped, in its order
    bool taxMapped = false;
    QList<Worker> workers;

    // The titles of the table: 员工代码, 姓名, 证件类型, 证件号码, 月份, the columns, 已扣税额, 核对.
    QStringList titles() const;
    // The table as text: twelve month lines and a 合计 line (with the check) per worker; amounts
    // with two decimals, empty where there is no wage record.
    QList<QStringList> lines() const;

    // One worker's pages: the months, the totals and the check, for signing.
    PrintTable printTable(const Worker &worker, const QString &company) const;
};
