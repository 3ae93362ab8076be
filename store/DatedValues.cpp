#include "store/DatedValues.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Sql.h"

#include <algorithm>

namespace DatedValues {

qsizetype indexOn(const QList<QDate> &ascending, const QDate &on)
{
    if (!on.isValid())
        return -1;
    // The first date after on; the one before it holds.
    const auto after = std::upper_bound(ascending.cbegin(), ascending.cend(), on);
    return qsizetype(after - ascending.cbegin()) - 1;
}

QString refusal(const QString &what, const QDate &on, const QDate &first)
{
    if (!first.isValid())
        return QStringLiteral("没有%1").arg(what);
    return QStringLiteral("%1在%2没有有效的值（最早的值从%3起）")
        .arg(what, on.toString(QStringLiteral("yyyy-MM-dd")), first.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace DatedValues

namespace {

void checkTable(const DatedTable &t)
{
    if (t.keys.isEmpty() || t.values.isEmpty())
        throw AppError(QStringLiteral("日期值表%1缺少键或值的列").arg(t.table));
    CheckedIdentifier(t.table);
    CheckedIdentifier(t.from);
    for (const QStringList *names : {&t.keys, &t.values})
        for (const QString &n : *names)
            CheckedIdentifier(n);
}

QString columns(const QStringList &names, const QString &alias)
{
    QStringList out;
    for (const QString &n : names)
        out << (alias.isEmpty() ? n : alias + QLatin1Char('.') + n);
    return out.join(QStringLiteral(", "));
}

// Everything of a day counts on it: a value stored with a time of day too.
QString dayAfter(const QDate &on)
{
    return DbDateText(on.addDays(1));
}

} // namespace

DatedLookup::DatedLookup(const QSqlDatabase &db, DatedTable table) : m_db(db), m_table(std::move(table))
{
    checkTable(m_table);
}

DatedLookup::~DatedLookup() = default;

QString DatedLookup::keyColumns(const QString &alias) const
{
    return columns(m_table.keys, alias);
}

// "k1 = :k0 and k2 = :k1" over the alias's key columns.
QString DatedLookup::keyMatch(const QString &alias, int firstPlaceholder) const
{
    QStringList parts;
    for (qsizetype i = 0; i < m_table.keys.size(); ++i)
        parts << QStringLiteral("%1%2 = :k%3")
                     .arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'), m_table.keys[i])
                     .arg(firstPlaceholder + i);
    return parts.join(QStringLiteral(" and "));
}

DatedEntry DatedLookup::entryAt(SqlQuery &q, bool withValues) const
{
    DatedEntry e;
    const int keys = int(m_table.keys.size());
    for (int i = 0; i < keys; ++i)
        e.key << q.value(i);
    e.from = DateFromDb(q.value(keys));
    if (withValues)
        for (int i = 0; i < int(m_table.values.size()); ++i)
            e.values << q.value(keys + 1 + i);
    return e;
}

DatedResult DatedLookup::on(const QVariantList &key, const QDate &on, const QString &what)
{
    if (key.size() != m_table.keys.size())
        throw AppError(QStringLiteral("日期值表%1的键应有%2列").arg(m_table.table).arg(m_table.keys.size()));
    const auto bindKey = [&key](SqlQuery &q) {
        for (qsizetype i = 0; i < key.size(); ++i)
            q.bind(QStringLiteral(":k%1").arg(i), key[i]);
    };
    DatedResult r;
    if (on.isValid()) {
        if (!m_valid)
            m_valid = std::make_unique<SqlQuery>(
                m_db, QStringLiteral("select %1, %2, %3 from %4 where %5 and %2 < :before order by %2 desc limit 1")
                          .arg(keyColumns(), m_table.from, columns(m_table.values, QString()), m_table.table,
                               keyMatch(QString(), 0)));
        bindKey(*m_valid);
        m_valid->bind(QStringLiteral(":before"), dayAfter(on)).exec();
        if (m_valid->next()) {
            r.entry = entryAt(*m_valid, true);
            r.first = r.entry->from; // not the first, but a value: nothing to refuse
            m_valid->raw().finish();
            return r;
        }
    }
    if (!m_first)
        m_first = std::make_unique<SqlQuery>(
            m_db,
            QStringLiteral("select min(%1) from %2 where %3").arg(m_table.from, m_table.table, keyMatch(QString(), 0)));
    bindKey(*m_first);
    r.first = DateFromDb(m_first->scalar());
    r.refusal = DatedValues::refusal(what, on, r.first);
    return r;
}

QList<DatedEntry> DatedLookup::allOn(const QDate &on)
{
    QList<DatedEntry> found;
    if (!on.isValid())
        return found;
    QStringList match;
    for (const QString &k : m_table.keys)
        match << QStringLiteral("b.%1 = a.%1").arg(k);
    SqlQuery q(m_db,
               QStringLiteral("select %1, a.%2, %3 from %4 a where a.%2 < :before and a.%2 ="
                              " (select max(b.%2) from %4 b where %5 and b.%2 < :before2) order by %1")
                   .arg(keyColumns(QStringLiteral("a")), m_table.from, columns(m_table.values, QStringLiteral("a")),
                        m_table.table, match.join(QStringLiteral(" and "))));
    q.bind(QStringLiteral(":before"), dayAfter(on)).bind(QStringLiteral(":before2"), dayAfter(on)).exec();
    while (q.next())
        found << entryAt(q, true);
    return found;
}

QList<DatedEntry> DatedLookup::firstDates()
{
    QList<DatedEntry> found;
    SqlQuery q(m_db, QStringLiteral("select %1, min(%2) from %3 group by %1 order by %1")
                         .arg(keyColumns(), m_table.from, m_table.table));
    q.exec();
    while (q.next())
        found << entryAt(q, false);
    return found;
}

QList<DatedEntry> DatedLookup::series(const QVariantList &key)
{
    QList<DatedEntry> found;
    SqlQuery q(m_db, QStringLiteral("select %1, %2, %3 from %4 where %5 order by %2")
                         .arg(keyColumns(), m_table.from, columns(m_table.values, QString()), m_table.table,
                              keyMatch(QString(), 0)));
    for (qsizetype i = 0; i < key.size(); ++i)
        q.bind(QStringLiteral(":k%1").arg(i), key[i]);
    q.exec();
    while (q.next())
        found << entryAt(q, true);
    return found;
}

QString DatedLookup::validCondition(const DatedTable &table, const QString &alias, const QString &dateExpression)
{
    checkTable(table);
    QStringList match;
    for (const QString &k : table.keys)
        match << QStringLiteral("v.%1 = %2.%1").arg(k, alias);
    return QStringLiteral("%1.%2 = (select max(v.%2) from %3 v where %4 and v.%2 <= %5)")
        .arg(alias, table.from, table.table, match.join(QStringLiteral(" and ")), dateExpression);
}
