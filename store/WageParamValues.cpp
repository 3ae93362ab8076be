/*
 * Reads wage parameter values through DatedLookup on table wageparam. valueOn() reads one value at
 * a time; ValuesOn reads all values for one day, and its hashes key names by CodeKey.
 */
#include "store/WageParamValues.h"

#include "store/CodeKey.h"
#include "store/Sql.h"

namespace WageParamValues {

const DatedTable &table()
{
    static const DatedTable t{
        QStringLiteral("wageparam"), {QStringLiteral("name")}, QStringLiteral("dt"), {QStringLiteral("pvalue")}};
    return t;
}

QString what(const QString &name)
{
    return QStringLiteral("工资参数“%1”").arg(name);
}

std::optional<double> valueOn(const QSqlDatabase &db, const QString &name, const QDate &on, QString *why)
{
    DatedLookup lookup(db, table());
    // Each call opens its own DatedLookup. values[0] is pvalue, the one value column table()
    // names.
    const DatedResult r = lookup.on({name}, on, what(name));
    if (!r) {
        if (why)
            *why = r.refusal;
        return std::nullopt;
    }
    return r.entry->values[0].toDouble();
}

QStringList names(const QSqlDatabase &db)
{
    QStringList found;
    SqlQuery q(db, QStringLiteral("select name from wageparam group by name order by name"));
    q.exec();
    while (q.next())
        found << q.value(0).toString();
    return found;
}

ValuesOn::ValuesOn(const QSqlDatabase &db, const QDate &on) : m_on(on)
{
    DatedLookup lookup(db, table());
    for (const DatedEntry &e : lookup.allOn(on))
        m_values.insert(CodeKey(e.key[0].toString()), e.values[0].toDouble());
    // First dates are kept for every name. So known() can be true while value() is empty, when a
    // name's first date is after the day.
    for (const DatedEntry &e : lookup.firstDates())
        m_first.insert(CodeKey(e.key[0].toString()), e.from);
}

bool ValuesOn::known(const QString &name) const
{
    return m_first.contains(CodeKey(name));
}

std::optional<double> ValuesOn::value(const QString &name, QString *why) const
{
    const QString key = CodeKey(name);
    const auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    // An unknown name has no first date, so a null QDate is passed to the refusal.
    if (why)
        *why = DatedValues::refusal(what(name), m_on, m_first.value(key));
    return std::nullopt;
}

} // namespace WageParamValues
