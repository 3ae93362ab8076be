#pragma once

#include "store/TaxTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The individual income tax tables as the database keeps them (table taxrate): the window
// 个人所得税税率表 edits them, the wage calculation and jjgz-cli read them.
namespace TaxRates {

// "综合所得（累计预扣）", "月度税率表（全年一次性奖金）"
QString cumulativeName();
QString bonusName();

// Both tables as stored, to be taxed with. Throws AppError when a table stored is not one the
// program can tax with (edited outside the program): "个人所得税税率表“…”有误：…".
TaxTables load(const QSqlDatabase &db);
// Both tables as stored, right or wrong: for the window that puts them right.
TaxTables read(const QSqlDatabase &db);

// The refusal of the tables, or empty text: the first fault of either, after its name.
QString check(const TaxTables &tables);
// Bounds at which the tax jumps, after the table's name: saved all the same, once the user
// has read them.
QStringList warnings(const TaxTables &tables);

// Replaces both tables in one transaction. Throws AppError with the refusal of check(), DbError.
void save(const QSqlDatabase &db, const TaxTables &tables);

// Both tables as text, as jjgz-cli taxtable prints them: a heading per table, then one line
// per band "级数  上限  税率(%)  速算扣除数".
QString text(const TaxTables &tables);

} // namespace TaxRates
