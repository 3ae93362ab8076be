#include "store/Sql.h"

#include "store/AppError.h"
#include "store/Dialect.h"
#include "store/PreparedStatements.h"
#include "store/ServerHandle.h"

#include <QRegularExpression>
#include <QSqlError>
#include <libpq-fe.h>

namespace {
// The failures a user can do something about, in plain words. The engine's result code (its
// primary part: extended codes carry details in the high bits) picks the words.
QString plainWords(int engineCode)
{
    switch (engineCode & 0xFF) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("数据库正被其他程序占用，请稍后再试");
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据库文件是只读的，不能写入");
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘已满，数据未能写入");
    case 10: // SQLITE_IOERR: what a write past a disk quota or a file size limit, or a failing
             // disk, comes back as
        return QStringLiteral("读写数据库文件出错，磁盘可能已满或有故障");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("数据库文件已损坏或不是本系统的数据库");
    }
    return QString();
}

// The server's error class (SQLSTATE, five characters) in plain words; its message in brackets.
QString serverWords(const QString &state)
{
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return QStringLiteral("数据库正被其他程序占用，请稍后再试");
    if (state == QLatin1String("53100"))
        return QStringLiteral("数据库服务器磁盘已满，数据未能写入");
    if (state == QLatin1String("25006"))
        return QStringLiteral("没有写入数据库服务器的权限");
    // The operator's own login role may do what their permissions give, nothing else.
    if (state == QLatin1String("42501"))
        return QStringLiteral("数据库服务器拒绝了这个操作：没有相应的权限");
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P03"))
        return QStringLiteral("与数据库服务器的连接已断开");
    return QString();
}

// libpq says "ERROR:  message" followed by details and the statement's position.
QString serverMessage(QString text)
{
    text = text.trimmed();
    for (const char *prefix : {"ERROR:", "FATAL:"})
        if (text.startsWith(QLatin1String(prefix)))
            text = text.mid(int(qstrlen(prefix))).trimmed();
    const qsizetype line = text.indexOf(QLatin1Char('\n'));
    return line < 0 ? text : text.left(line).trimmed();
}
} // namespace

QString SqlErrorText(const QSqlError &error)
{
    QString engine = error.databaseText().trimmed();
    if (engine.isEmpty())
        engine = error.text().trimmed();
    const QString native = error.nativeErrorCode();
    // SQLite's codes are numbers of at most four digits; the server's are five characters.
    if (native.size() == 5)
        return SqlErrorText(native, engine);
    bool ok = false;
    const int code = native.toInt(&ok);
    return SqlErrorText(ok ? code : 0, engine);
}

QString SqlErrorText(const QString &sqlState, const QString &serverText)
{
    const QString engine = serverMessage(serverText);
    const QString plain = serverWords(sqlState);
    if (plain.isEmpty())
        return engine.isEmpty() ? QStringLiteral("数据库错误") : engine;
    return engine.isEmpty() ? plain : plain + QLatin1Char('(') + engine + QLatin1Char(')');
}

QString SqlErrorText(int engineCode, const QString &engineText)
{
    const QString engine = engineText.trimmed();
    const QString plain = plainWords(engineCode);
    if (!plain.isEmpty())
        return engine.isEmpty() ? plain : plain + QLatin1Char('(') + engine + QLatin1Char(')');
    return engine.isEmpty() ? QStringLiteral("数据库错误") : engine;
}

SqlQuery::SqlQuery(const QSqlDatabase &db, const QString &sql) : m_db(db), m_query(db), m_sql(Dialect::adapt(db, sql))
{
    if (!db.isOpen()) {
        // A server connection that went away is made again for the next action.
        const QString lost = ServerLink::lostText(db);
        throw DbError(lost.isEmpty() ? QStringLiteral("数据库未连接") : lost);
    }
    // On SQLite rows are stepped through as they are read. The server's driver reads a forward-only
    // result one row at a time over the connection, which then carries nothing else until the
    // last row: a statement run meanwhile (a look-up inside a loop over a result) would lose it.
    // There the whole result comes at once instead.
    if (!Dialect::isServer(db)) {
        m_query.setForwardOnly(true);
        prepareNow();
    }
}

SqlQuery::SqlQuery(SqlQuery &&other) noexcept
    : m_db(other.m_db), m_query(std::move(other.m_query)), m_sql(std::move(other.m_sql)),
      m_prepared(other.m_prepared), m_session(std::exchange(other.m_session, 0)), m_fromCache(other.m_fromCache)
{
}

SqlQuery::~SqlQuery()
{
    if (m_session != 0)
        PreparedStatements::giveBack(m_db, m_sql, m_session, std::move(m_query));
}

void SqlQuery::prepareNow()
{
    // The server prepares at once: what a writer holds back, or a failure of it, comes first.
    ServerWrites::settle(m_query.driver());
    const bool server = Dialect::isServer(m_db);
    if (std::optional<QSqlQuery> idle = server ? PreparedStatements::take(m_db, m_sql) : std::nullopt) {
        m_query = std::move(*idle);
        m_fromCache = true;
    } else if (!m_query.prepare(m_sql)) {
        fail();
    }
    m_prepared = true;
    if (server)
        m_session = PreparedStatements::session(m_db);
}

bool SqlQuery::execPrepared()
{
    if (m_query.exec())
        return true;
    // A statement kept from before was planned against the tables as they were; when another
    // connection has changed one so that the statement's result would look different, the server
    // refuses the old plan ("cached plan must not change result type"). Outside a transaction it
    // is prepared again and run once more, as a new statement would have been.
    if (!m_fromCache || m_query.lastError().nativeErrorCode() != QLatin1String("0A000"))
        return false;
    PGconn *conn = ServerHandle(m_db);
    if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    QSqlQuery fresh(m_db);
    const bool prepared = fresh.prepare(m_sql);
    if (prepared) {
        const QVariantList values = m_query.boundValues();
        for (qsizetype i = 0; i < values.size(); ++i)
            fresh.bindValue(int(i), values[i]);
    }
    PreparedStatements::retire(m_db, m_session, std::exchange(m_query, std::move(fresh)));
    m_fromCache = false;
    return prepared && m_query.exec();
}

void SqlQuery::fail()
{
    // A statement that failed is not kept: inside a transaction the server takes nothing more
    // until the rollback, and what failed may be the statement itself.
    m_session = 0;
    const QString lost = ServerLink::lostText(m_db);
    throw DbError(lost.isEmpty() ? SqlErrorText(m_query.lastError()) : lost);
}

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    if (!m_prepared)
        prepareNow();
    m_query.bindValue(placeholder, value);
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    // Rows a writer holds back go first: this statement may read them.
    ServerWrites::settle(m_query.driver());
    if (m_prepared) {
        if (!execPrepared())
            fail();
        return *this;
    }
    const bool done = m_query.exec(m_sql);
    // Plans kept for the connection were made against the schema as it was.
    if (PreparedStatements::changesSchema(m_sql))
        PreparedStatements::drop(m_db);
    if (!done)
        fail();
    return *this;
}

QVariant SqlQuery::scalar()
{
    exec();
    QVariant v = m_query.next() ? m_query.value(0) : QVariant();
    m_query.finish();
    return v;
}

void SqlQuery::run(const QSqlDatabase &db, const QString &sql)
{
    SqlQuery q(db, sql);
    q.exec();
}

QString CheckedIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(QStringLiteral("无效的名称：%1").arg(name));
    return name;
}
