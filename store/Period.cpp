/*
 * A Period holds an inclusive first and last day, but queries use a half-open range: from first up
 * to, and not including, the day after last, both as "yyyy-MM-dd" text. condition writes the SQL
 * with placeholders named after a prefix, and bind or bindInto supply the values under the same
 * names, so both calls must get the same prefix.
 */
#include "store/Period.h"

#include "store/Sql.h"

#include <QStringList>

namespace {
const QString kDateForm = QStringLiteral("yyyy-MM-dd");
}

Period Period::days(const QDate &first, const QDate &last)
{
    return Period{first, last};
}

Period Period::month(const WageMonth &month)
{
    const QDate first(month.year, month.month, 1);
    // The last day is the day before the first of the next month, so February gives 28 or 29 days
    // without a table of month lengths.
    return Period{first, first.addMonths(1).addDays(-1)};
}

QString Period::fromText() const
{
    return first.toString(kDateForm);
}

QString Period::toText() const
{
    // An exclusive upper bound: a value on the last day with a time after it still sorts below the
    // next day.
    return last.addDays(1).toString(kDateForm);
}

QString Period::condition(const QString &column, const QString &prefix)
{
    // A column of a joined table comes with its alias ("j.dt"): each part is a name.
    QStringList parts = column.split(QLatin1Char('.'));
    for (QString &part : parts)
        part = CheckedIdentifier(part);
    const QString c = parts.join(QLatin1Char('.'));
    const QString p = CheckedIdentifier(prefix);
    // Example: column "j.dt" and prefix "p" give "j.dt >= :pfrom and j.dt < :pto".
    return QStringLiteral("%1 >= :%2from and %1 < :%2to").arg(c, p);
}

void Period::bind(SqlQuery &query, const QString &prefix) const
{
    // Unlike condition, this does not check the prefix; it only has to match the one given there.
    query.bind(QLatin1Char(':') + prefix + QStringLiteral("from"), fromText());
    query.bind(QLatin1Char(':') + prefix + QStringLiteral("to"), toText());
}

void Period::bindInto(QVariantMap *binds, const QString &prefix) const
{
    binds->insert(QLatin1Char(':') + prefix + QStringLiteral("from"), fromText());
    binds->insert(QLatin1Char(':') + prefix + QStringLiteral("to"), toText());
}
