#pragma once

#include "store/DatedValues.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The wage parameters' values (table wageparam): named numbers that change on dates the
// factory does not choose (the minimum wage, the social insurance base limits, a contribution
// rate), each valid from its date until the next value of the same name (DatedValues). A
// formula writes a parameter as its name in brackets, [最低工资标准], and reads the value valid
// on the first day of the month calculated. Names compare without regard to letter case, as
// the table's column does. Everything that reads a parameter's value reads it here, the wage
// calculation, the minimum wage check and piece-work alike; wages/WageParams writes them.
namespace WageParamValues {

// name, dt (valid from), pvalue (the number), note.
const DatedTable &table();

// How a refusal names the parameter: "工资参数“最低工资标准”".
QString what(const QString &name);

// The value of the parameter valid on day on; nothing, and the reason in *why (DatedValues'
// refusal: no such parameter, or no value yet on that day), when there is none. Throws DbError.
std::optional<double> valueOn(const QSqlDatabase &db, const QString &name, const QDate &on, QString *why = nullptr);

// The names of the parameters, each once, in name order.
QStringList names(const QSqlDatabase &db);

// Every parameter's value valid on one day, read at once (two statements), for a calculation
// that reads many of them for a whole month.
class ValuesOn {
public:
    ValuesOn() = default;
    ValuesOn(const QSqlDatabase &db, const QDate &on);

    const QDate &day() const { return m_on; }
    // As valueOn(), from what was read.
    std::optional<double> value(const QString &name, QString *why = nullptr) const;
    // The parameter has a value on some day.
    bool known(const QString &name) const;

private:
    QDate m_on;
    QHash<QString, double> m_values; // by CodeKey of the name
    QHash<QString, QDate> m_first;   // every name's first date, by CodeKey
};

} // namespace WageParamValues
