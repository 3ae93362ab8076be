#include "store/RowWriter.h"

#include "store/Dialect.h"

#include "store/AppError.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace {

[[noreturn]] void fail(sqlite3_stmt *st)
{
    throw DbError(SqliteErrorText(sqlite3_db_handle(st)));
}

} // namespace

RowWriter::RowWriter(const QSqlDatabase &db, const QString &sql)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    if (sqlite3 *h = SqliteHandle(db)) {
        m_stmt = SqlitePrepare(h, sql);
        return;
    }
    m_query = std::make_unique<QSqlQuery>(db);
    if (!m_query->prepare(Dialect::adapt(db, sql)))
        throw DbError(SqlErrorText(m_query->lastError()));
}

RowWriter::~RowWriter()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void RowWriter::bindNull(int index)
{
    if (!m_stmt)
        return m_query->bindValue(index, QVariant());
    if (sqlite3_bind_null(m_stmt, index + 1) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::bindInt(int index, qint64 value)
{
    if (!m_stmt)
        return m_query->bindValue(index, value);
    if (sqlite3_bind_int64(m_stmt, index + 1, value) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::bindDouble(int index, double value)
{
    if (!m_stmt)
        return m_query->bindValue(index, value);
    if (sqlite3_bind_double(m_stmt, index + 1, value) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::bindText(int index, const QString &value)
{
    if (!m_stmt)
        return m_query->bindValue(index, value);
    const QByteArray text = value.toUtf8();
    if (sqlite3_bind_text(m_stmt, index + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::exec()
{
    if (!m_stmt) {
        if (!m_query->exec())
            throw DbError(SqlErrorText(m_query->lastError()));
        for (int i = 0; i < m_query->boundValues().size(); ++i)
            m_query->bindValue(i, QVariant());
        return;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The statement's own error text; reset() would report it once more.
        const QString err = SqliteErrorText(sqlite3_db_handle(m_stmt));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        throw DbError(err);
    }
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}
