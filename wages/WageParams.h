#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The wage parameters as the window 工资参数 and "jjgz-cli params" keep them (table wageparam):
// each value of a named number with the day it is valid from and a note. A new value with a
// later date goes beside the earlier ones, which stay valid for the months before it (reading
// them: store/WageParamValues.h). Every change is written to the operation log in its own
// transaction.
struct WageParamRow {
    QString name;
    QDate from;
    double value = 0;
    QString note;

    bool operator==(const WageParamRow &) const = default;
};

namespace WageParams {

// Every value in name order, then date order.
QList<WageParamRow> list(const QSqlDatabase &db);
// The list window's statement: name, dt, pvalue, note in that order.
QString listSql();
// The value of name valid from the day, as stored.
std::optional<WageParamRow> find(const QSqlDatabase &db, const QString &name, const QDate &from);

// A value as it is shown and printed: the shortest plain decimal that reads back as it
// (2490, 0.005, never 5e-03).
QString valueText(double value);
// A typed value: the refusal, or empty text and *value set. Empty text ("请填数值"), no plain
// decimal number, more than 15 significant digits or beyond ±1e12 are refused.
QString parseValue(const QString &text, double *value);

// The refusal of a value to be stored, or empty text. The name: "请填参数名称", too long, with
// "[" or "]" (a formula could not write it), the name of a formula function (MIN, ...), or the
// name or code of a wage item (or JJe, JSl and their names): a formula would read it as the
// other thing. The date "请填起始日期"; the note too long; a second value of the name on the
// same date. read: the value being modified (it may keep its own date); null for a new one.
QString check(const QSqlDatabase &db, const WageParamRow &row, const WageParamRow *read = nullptr);

// Adds the value (name and note without surrounding blanks). Throws AppError with the refusal of
// check(), DbError.
void add(const QSqlDatabase &db, const WageParamRow &row);
// Replaces the value read (its date, number or note; the name stays that of read). A value
// changed or deleted by someone else since it was read is not written (StaleDataError::record()).
void modify(const QSqlDatabase &db, const WageParamRow &row, const WageParamRow &read);
// Deletes the value read; likewise refused when it changed meanwhile.
void remove(const QSqlDatabase &db, const WageParamRow &read);

} // namespace WageParams
