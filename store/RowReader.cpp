#include "store/RowReader.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

void bindValue(sqlite3 *h, sqlite3_stmt *st, int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(st, index, DbDateText(v.toDate()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text(st, index, DbDateTimeText(v.toDateTime()).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw DbError(SqliteErrorText(h));
}

} // namespace

RowReader::RowReader(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    if (sqlite3 *h = SqliteHandle(db)) {
        m_stmt = SqlitePrepare(h, sql);
        try {
            for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
                const int index = sqlite3_bind_parameter_index(m_stmt, it.key().toUtf8().constData());
                if (index > 0)
                    bindValue(h, m_stmt, index, it.value());
            }
        } catch (...) {
            sqlite3_finalize(m_stmt);
            throw;
        }
        m_columns = sqlite3_column_count(m_stmt);
        return;
    }
    m_db = db;
    SqlQuery q(db, sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    m_query = std::make_unique<QSqlQuery>(q.raw());
    m_columns = m_query->record().count();
}

RowReader::~RowReader()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    if (m_query)
        m_query->finish();
}

QString RowReader::columnName(int column) const
{
    if (m_stmt)
        return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
    return m_query->record().fieldName(column);
}

QString RowReader::declaredType(int column) const
{
    if (m_stmt) {
        const char *t = sqlite3_column_decltype(m_stmt, column);
        return t ? QString::fromUtf8(t) : QString();
    }
    // The server tells which table column a result column comes from; its declared type (a
    // domain such as datetime included) is in the catalogue.
    const QVariant handle = m_query->result()->handle();
    // Qt names the type as the compiler spells it.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0))
        return QString();
    const PGresult *result = *static_cast<PGresult *const *>(handle.constData());
    if (!result)
        return QString();
    const Oid table = PQftable(result, column);
    const int attribute = PQftablecol(result, column);
    if (table == InvalidOid || attribute <= 0)
        return QString();
    SqlQuery q(m_db, QStringLiteral("select format_type(atttypid, atttypmod) from pg_attribute"
                                    " where attrelid = :t and attnum = :n"));
    q.bind(QStringLiteral(":t"), qint64(table)).bind(QStringLiteral(":n"), attribute);
    QString type = q.scalar().toString().remove(QLatin1Char('"'));
    return type == QLatin1String("citext") ? QStringLiteral("varchar") : type;
}

QMetaType RowReader::metaType(int column) const
{
    if (m_stmt)
        return QMetaType();
    return m_query->record().field(column).metaType();
}

bool RowReader::next()
{
    if (!m_stmt)
        return m_query->next();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DbError(SqliteErrorText(sqlite3_db_handle(m_stmt)));
}

QVariant RowReader::value(int column) const
{
    if (!m_stmt) {
        const QVariant v = m_query->value(column);
        return v.isNull() ? QVariant() : v;
    }
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    default:
        return QVariant();
    }
}
