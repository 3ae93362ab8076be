// The write-back of a table-backed RecordSet: one bound insert, update or delete per posted
// row, each in its own transaction with the stale-row check and the onRowWritten hook.

#include "store/RecordSet.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/RecordSetColumn.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "store/Transaction.h"

using RecordSetInternal::isNullValue;
using RecordSetInternal::sameValue;

namespace {
QVariant bindable(const QVariant &v, FieldType type)
{
    if (isNullValue(v))
        return QVariant();
    if (type == FieldType::Date)
        return DbDateTimeText(v.toDateTime());
    return v;
}
} // namespace

void RecordSet::writeInsert()
{
    const std::vector<QVariant> row = rowValues(m_current);
    QStringList cols, marks;
    QVariantList values;
    for (int f = 0; f < fieldCount(); ++f) {
        if (m_fields[f].calculated || isNullValue(row[f]))
            continue;
        cols << CheckedIdentifier(m_fields[f].name);
        marks << QStringLiteral(":p%1").arg(values.size());
        values << bindable(row[f], m_fields[f].type);
    }
    const QString sql = (cols.isEmpty()
                             ? QStringLiteral("insert into %1 default values").arg(m_table)
                             : QStringLiteral("insert into %1(%2) values(%3)")
                                   .arg(m_table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))) +
                        Dialect::returningKey(m_db);
    Transaction t(m_db);
    SqlQuery q(m_db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.bind(QStringLiteral(":p%1").arg(i), values[i]);
    q.exec();
    if (q.next())
        m_rowids[m_current] = q.value(0).toLongLong();
    q.raw().finish();
    rereadRow(m_current);
    if (onRowWritten)
        onRowWritten(*this, {{}, fieldMap(rowValues(m_current))});
    t.commit();
}

void RecordSet::writeDelete(int row)
{
    Transaction t(m_db);
    const std::vector<QVariant> values = rowValues(row);
    requireStoredRow(row, values.data());
    SqlQuery q(m_db, QStringLiteral("delete from %1 where %2").arg(m_table, Dialect::rowKeyIs(m_db, QStringLiteral(":rowid"))));
    q.bind(QStringLiteral(":rowid"), m_rowids[row]).exec();
    if (onRowWritten)
        onRowWritten(*this, {fieldMap(values), {}});
    t.commit();
}

void RecordSet::writeUpdate()
{
    const std::vector<QVariant> row = rowValues(m_current);
    QStringList sets;
    QVariantList values;
    for (int f = 0; f < fieldCount(); ++f) {
        if (m_fields[f].calculated || sameValue(row[f], m_old[f]))
            continue;
        sets << QStringLiteral("%1=:p%2").arg(CheckedIdentifier(m_fields[f].name)).arg(values.size());
        values << bindable(row[f], m_fields[f].type);
    }
    if (sets.isEmpty())
        return;
    Transaction t(m_db);
    requireStoredRow(m_current, m_old.data());
    SqlQuery q(m_db, QStringLiteral("update %1 set %2 where %3").arg(m_table, sets.join(QLatin1Char(',')),
                                                                      Dialect::rowKeyIs(m_db, QStringLiteral(":rowid"))) +
                         Dialect::returningKey(m_db));
    for (int i = 0; i < values.size(); ++i)
        q.bind(QStringLiteral(":p%1").arg(i), values[i]);
    q.bind(QStringLiteral(":rowid"), m_rowids[m_current]);
    q.exec();
    // On the server the row has a new key once written.
    if (q.next())
        m_rowids[m_current] = q.value(0).toLongLong();
    q.raw().finish();
    // What the database made of the values, so that the next edit compares with what is stored.
    rereadRow(m_current);
    if (onRowWritten)
        onRowWritten(*this, {fieldMap(m_old), fieldMap(rowValues(m_current))});
    t.commit();
}

// The stored row must still hold what the set read (or last wrote) into it, compared the way
// it was read; otherwise someone else changed or deleted it since and nothing may be written.
void RecordSet::requireStoredRow(int row, const QVariant *expected)
{
    RowReader reader(m_db, QStringLiteral("select * from %1 where %2").arg(m_table, Dialect::rowKeyIs(m_db, QStringLiteral(":rowid"))),
                     {{QStringLiteral(":rowid"), m_rowids[row]}});
    bool same = reader.next();
    for (int c = 0; same && c < reader.columnCount(); ++c) {
        const int f = fieldIndex(reader.columnName(c));
        if (f < 0 || m_fields[f].calculated)
            continue;
        QVariant stored = reader.value(c);
        try {
            stored = convertRead(f, QVariant(stored));
        } catch (const ConversionError &) {
            // kept as it is, as when the row was read
        }
        same = sameValue(stored, expected[f]);
    }
    if (!same) {
        emit staleRowRefused();
        throw StaleDataError::record();
    }
}

// Defaults and conversions of the database show in the row after an insert.
void RecordSet::rereadRow(int row)
{
    RowReader reader(m_db, QStringLiteral("select * from %1 where %2").arg(m_table, Dialect::rowKeyIs(m_db, QStringLiteral(":rowid"))),
                     {{QStringLiteral(":rowid"), m_rowids[row]}});
    if (!reader.next())
        return;
    for (int c = 0; c < reader.columnCount(); ++c) {
        const int f = fieldIndex(reader.columnName(c));
        if (f >= 0 && !m_fields[f].calculated)
            storeValue(row, f, convertRead(f, reader.value(c)));
    }
}

