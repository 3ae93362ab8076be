/*
 * Picks one of three ways to write at construction (an SQLite statement, a libpq Server, or a
 * QSqlQuery), and each bind and exec call goes to whichever member is set, the server first. The
 * Server turns an insert whose values are all "?" into COPY FROM STDIN: each exec() appends one
 * text line to a batch, and the batch goes out in send(), with the Server enlisted with
 * ServerWrites as PendingRows. Any other statement is run at each exec() through PQexecParams with
 * text parameters. After each run, every slot is null again.
 */
#include "store/RowWriter.h"

#include "store/AppError.h"
#include "store/Dialect.h"
#include "store/ServerHandle.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <cmath>
#include <exception>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

// Reads the text from the connection that owns the statement; because it is noreturn, callers need
// nothing after the call.
[[noreturn]] void fail(sqlite3_stmt *st)
{
    throw DbError(SqliteErrorText(sqlite3_db_handle(st)));
}

// Server values travel as text, so NaN and the infinities get the spellings PostgreSQL reads for
// floats; 0.1 comes out as "0.1", not as seventeen digits.
QByteArray numberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // The shortest text that reads back as the same double.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// A row past this many bytes of COPY data goes out before the next one is collected.
constexpr qsizetype kBatchBytes = 1 << 20;

} // namespace

// The server's side: COPY for a plain insert, the statement row by row otherwise.
class RowWriter::Server : public PendingRows {
public:
    // The count of exceptions in flight now lets the destructor tell whether it runs because an
    // exception thrown later is unwinding.
    Server(PGconn *conn, const QString &sql) : m_conn(conn), m_uncaught(std::uncaught_exceptions())
    {
        // Matches only a table name, a list of plain column names, and a values list made of "?"
        // alone. For "insert into t(a, b) values(?,?)" it captures "t" and "a, b".
        static const QRegularExpression plainInsert(
            QStringLiteral(R"(^\s*insert\s+into\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([A-Za-z0-9_\s,]*)\)\s*)"
                           R"(values\s*\(\s*\?(?:\s*,\s*\?)*\s*\)\s*;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = plainInsert.match(sql);
        if (m.hasMatch()) {
            QStringList columns = m.captured(2).split(QLatin1Char(','));
            for (QString &c : columns)
                c = c.trimmed();
            // The column count must equal the number of "?"; "insert into t(a,b) values(?)" gives
            // 2 against 1 and falls back to a plain statement. An empty name, as from "a,,b", also
            // rules COPY out.
            if (columns.size() == sql.count(QLatin1Char('?')) && !columns.contains(QString())) {
                m_copy = true;
                m_copySql = QStringLiteral("copy %1(%2) from stdin")
                                .arg(CheckedIdentifier(m.captured(1)), columns.join(QLatin1Char(',')))
                                .toUtf8();
                // One slot per column, all null after clear().
                m_values.resize(size_t(columns.size()));
                clear();
                ServerWrites::enlist(m_conn, this);
                return;
            }
        }
        // The count of names that ServerStatement reports sets the number of value slots.
        QStringList names;
        m_sql = ServerStatement(sql, &names);
        m_values.resize(size_t(names.size()));
        clear();
    }

    ~Server() override
    {
        // A writer that does not use COPY holds no rows.
        if (!m_copy)
            return;
        if (!m_batch.isEmpty()) {
            // Left from the last rows when no statement and no commit came after them. While an
            // error unwinds, the transaction they belong to is being given up.
            if (std::uncaught_exceptions() > m_uncaught) {
                drop();
            } else {
                // A destructor cannot let the error escape, so its text is handed to
                // ServerWrites::defer.
                try {
                    send();
                } catch (const DbError &e) {
                    ServerWrites::defer(m_conn, e.message());
                }
            }
        }
        ServerWrites::leave(m_conn, this);
    }

    void bind(int index, QByteArray text, bool null = false)
    {
        // A bad index throws here rather than writing past the slots.
        if (index < 0 || size_t(index) >= m_values.size())
            throw DbError(QStringLiteral("参数序号超出范围：%1").arg(index));
        m_values[size_t(index)] = std::move(text);
        m_nulls[size_t(index)] = null;
    }

    void bindText(int index, const QString &value)
    {
        const QByteArray text = value.toUtf8();
        if (!m_copy)
            return bind(index, text);
        // COPY's text form: backslash, tab and line ends escaped.
        QByteArray escaped;
        escaped.reserve(text.size());
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so only the ASCII cases
        // match. For example, "a<tab>b" becomes "a\tb".
        for (const char ch : text) {
            switch (ch) {
            case '\\': escaped += "\\\\"; break;
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += ch;
            }
        }
        bind(index, escaped);
    }

    void exec()
    {
        if (m_copy) {
            // For slots "A1", "2.5" and a null, the line reads A1<tab>2.5<tab>\N followed by a
            // line end.
            for (size_t i = 0; i < m_values.size(); ++i) {
                if (i)
                    m_batch += '\t';
                m_batch += m_nulls[i] ? QByteArray("\\N") : m_values[i];
            }
            m_batch += '\n';
            clear();
            // The limit is 1048576 bytes; the check runs after the row is added, so a batch can
            // pass it by one row.
            if (m_batch.size() > kBatchBytes)
                ServerWrites::settle(m_conn);
            return;
        }
        // ServerWrites settles the connection before this statement goes out.
        ServerWrites::settle(m_conn);
        std::vector<const char *> values(m_values.size());
        std::vector<int> lengths(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i) {
            // A null pointer is how PQexecParams takes SQL NULL; the null types and formats
            // arguments leave the types to the server and send every value as text.
            values[i] = m_nulls[i] ? nullptr : m_values[i].constData();
            lengths[i] = int(m_values[i].size());
        }
        PGresult *r = PQexecParams(m_conn, m_sql.constData(), int(values.size()), nullptr, values.data(),
                                   lengths.data(), nullptr, 0);
        // Cleared before the status is checked, so a failed run also leaves every slot null.
        clear();
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // A null result means libpq could not make one; the text then comes from the
            // connection.
            const QString err = r ? ServerErrorText(r) : ServerErrorText(m_conn);
            PQclear(r);
            throw DbError(err);
        }
        PQclear(r);
    }

    void send() override
    {
        if (m_batch.isEmpty())
            return;
        // The batch is emptied before anything is sent, so rows that fail are never sent a second
        // time.
        const QByteArray data = std::exchange(m_batch, QByteArray());
        PGresult *r = PQexec(m_conn, m_copySql.constData());
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            const QString err = r ? ServerErrorText(r) : ServerErrorText(m_conn);
            PQclear(r);
            throw DbError(err);
        }
        PQclear(r);
        const bool sent = PQputCopyData(m_conn, data.constData(), int(data.size())) == 1;
        QString failure = sent ? QString() : ServerErrorText(m_conn);
        // When the data could not be put, the error text aborts the COPY. The loop then drains
        // every result, keeping the first failure.
        PQputCopyEnd(m_conn, sent ? nullptr : "stopped");
        while (PGresult *end = PQgetResult(m_conn)) {
            if (PQresultStatus(end) != PGRES_COMMAND_OK && failure.isEmpty())
                failure = ServerErrorText(end);
            PQclear(end);
        }
        if (!failure.isEmpty())
            throw DbError(failure);
    }

    void drop() override { m_batch.clear(); }

    void settle() { ServerWrites::settle(m_conn); }

private:
    void clear()
    {
        for (QByteArray &v : m_values)
            v.clear();
        m_nulls.assign(m_values.size(), true);
    }

    PGconn *m_conn;
    int m_uncaught;
    bool m_copy = false;
    QByteArray m_copySql;
    QByteArray m_sql;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    QByteArray m_batch;
};

RowWriter::RowWriter(const QSqlDatabase &db, const QString &sql)
{
    // A closed connection reports what ServerLink recorded about it, or a general message when
    // nothing was recorded.
    if (!db.isOpen()) {
        const QString lost = ServerLink::lostText(db);
        throw DbError(lost.isEmpty() ? QStringLiteral("数据库未连接") : lost);
    }
    // Only the SQLite path skips Dialect::adapt.
    if (sqlite3 *h = SqliteHandle(db)) {
        m_stmt = SqlitePrepare(h, sql);
        return;
    }
    if (PGconn *conn = ServerHandle(db)) {
        m_server = std::make_unique<Server>(conn, Dialect::adapt(db, sql));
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
    if (m_server)
        return m_server->bind(index, QByteArray(), true);
    if (!m_stmt)
        return m_query->bindValue(index, QVariant());
    // SQLite numbers parameters from 1, so index 0 is "?" number 1.
    if (sqlite3_bind_null(m_stmt, index + 1) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::bindInt(int index, qint64 value)
{
    if (m_server)
        return m_server->bind(index, QByteArray::number(value));
    if (!m_stmt)
        return m_query->bindValue(index, value);
    if (sqlite3_bind_int64(m_stmt, index + 1, value) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::bindDouble(int index, double value)
{
    if (m_server)
        return m_server->bind(index, numberText(value));
    if (!m_stmt)
        return m_query->bindValue(index, value);
    if (sqlite3_bind_double(m_stmt, index + 1, value) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::bindText(int index, const QString &value)
{
    if (m_server)
        return m_server->bindText(index, value);
    if (!m_stmt)
        return m_query->bindValue(index, value);
    const QByteArray text = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since text goes away when this call returns.
    if (sqlite3_bind_text(m_stmt, index + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_stmt);
}

void RowWriter::exec()
{
    if (m_server)
        return m_server->exec();
    if (!m_stmt) {
        if (!m_query->exec())
            throw DbError(SqlErrorText(m_query->lastError()));
        // Each value is reset to null, so QSqlQuery keeps the same rule as the other two paths.
        for (int i = 0; i < m_query->boundValues().size(); ++i)
            m_query->bindValue(i, QVariant());
        return;
    }
    const int rc = sqlite3_step(m_stmt);
    // SQLITE_ROW counts as success, since one step is all that is run.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The statement's own error text; reset() would report it once more.
        const QString err = SqliteErrorText(sqlite3_db_handle(m_stmt));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        throw DbError(err);
    }
    // Resetting and clearing the bindings leaves the statement ready to run again, with every
    // value null.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void RowWriter::flush()
{
    if (m_server)
        m_server->settle();
}
