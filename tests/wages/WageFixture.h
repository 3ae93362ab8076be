#pragma once

#include "store/Sql.h"
#include "store/WageMonth.h"
#include "tests/support/TestDb.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Seeding the wage tests' rosters, items and formulas, and reading back what a month holds.

inline void addWorker(TestDb &t, const QString &code, const QString &name, const QString &dept, int state = 0)
{
    t.insert("worker", {{"wkcode", code}, {"wkname", name}, {"bmcode", dept}, {"sex", "男"}, {"state", state}});
}

// Numeric items, in this order (f1, f2, ... on an empty list).
inline void addItems(TestDb &t, const QStringList &names)
{
    for (const QString &name : names)
        WageItems::add(t.db(), WageItem{0, QString(), name, 0, "0"});
}

inline void addTextItem(TestDb &t, const QString &name, int width)
{
    WageItems::add(t.db(), WageItem{0, QString(), name, 1, QString::number(width)});
}

inline void addFormula(TestDb &t, const QString &fname, const QString &gs, const QString &con = QString())
{
    Formulas::add(t.db(), FormulaRow{0, fname, {}, gs, {}, con, {}});
}

// A month's wage records as text, for comparing before and after: one worker a line, the
// code and the values of f1 to f4 as SQL writes them (NULL, 12.5, '备注').
inline QString monthRecords(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select wkcode||' '||quote(f1)||' '||quote(f2)||' '||quote(f3)||' '||quote(f4)"
                                  " from gzdata where xyear=:y and xmonth=:m order by wkcode"));
    q.bind(":y", month.year).bind(":m", month.month).exec();
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    return lines.join('\n');
}
