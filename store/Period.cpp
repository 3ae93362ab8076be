#include "store/Period.h"

#include "store/Sql.h"

namespace {
const QString kDateForm = QStringLiteral("yyyy-MM-dd");
}

Period Period::days(const QDate &first, const QDate &last)
{
    return Period{first, last};
}

Period Period::month(int year, int month)
{
    const QDate first(year, month, 1);
    return Period{first, first.addMonths(1).addDays(-1)};
}

QString Period::fromText() const
{
    return first.toString(kDateForm);
}

QString Period::toText() const
{
    return last.addDays(1).toString(kDateForm);
}

QString Period::condition(const QString &column, const QString &prefix)
{
    const QString c = CheckedIdentifier(column);
    const QString p = CheckedIdentifier(prefix);
    return QStringLiteral("%1 >= :%2from and %1 < :%2to").arg(c, p);
}

void Period::bind(SqlQuery &query, const QString &prefix) const
{
    query.bind(QLatin1Char(':') + prefix + QStringLiteral("from"), fromText());
    query.bind(QLatin1Char(':') + prefix + QStringLiteral("to"), toText());
}

void Period::bindInto(QVariantMap *binds, const QString &prefix) const
{
    binds->insert(QLatin1Char(':') + prefix + QStringLiteral("from"), fromText());
    binds->insert(QLatin1Char(':') + prefix + QStringLiteral("to"), toText());
}
