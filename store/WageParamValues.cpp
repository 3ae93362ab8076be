#include "store/WageParamValues.h"

#include "store/Sql.h"

namespace {

// Names compare as the column does (collate nocase): ASCII letters without regard to case.
QString folded(const QString &name)
{
    QString key = name;
    for (QChar &c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return key;
}

} // namespace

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
        m_values.insert(folded(e.key[0].toString()), e.values[0].toDouble());
    for (const DatedEntry &e : lookup.firstDates())
        m_first.insert(folded(e.key[0].toString()), e.from);
}

bool ValuesOn::known(const QString &name) const
{
    return m_first.contains(folded(name));
}

std::optional<double> ValuesOn::value(const QString &name, QString *why) const
{
    const QString key = folded(name);
    const auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    if (why)
        *why = DatedValues::refusal(what(name), m_on, m_first.value(key));
    return std::nullopt;
}

} // namespace WageParamValues
