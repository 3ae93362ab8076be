/*
 * Reaches the libpq connection under Qt's PostgreSQL driver, gives server errors the common error
 * text, and rewrites Qt-style placeholders into the server's $n form. ServerWrites keeps, per
 * libpq connection, the writers holding unsent rows and at most one deferred failure: settle sends
 * them (or drops them and throws the failure) before another statement runs, and discard forgets
 * them. g_count mirrors the number of connections with an entry, so settle can skip the mutex when
 * nothing is held. ServerLink keeps a reconnect function per connection name and, when a server
 * connection is found closed, drops its prepared statements, reconnects once and returns the
 * message to throw.
 */
#include "store/ServerHandle.h"

#include "store/AppError.h"
#include "store/Dialect.h"
#include "store/PreparedStatements.h"
#include "store/Sql.h"

#include <QHash>
#include <QSqlDriver>
#include <QVariant>
#include <atomic>
#include <libpq-fe.h>
#include <mutex>
#include <vector>

// Null for a missing, closed or non-PostgreSQL driver, or when the handle's type name matches
// neither spelling.
PGconn *ServerHandle(const QSqlDriver *driver)
{
    if (!driver || !driver->isOpen() || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    const QVariant v = driver->handle();
    // Qt names the type as the compiler spells it.
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant stores the pointer itself, so constData points at a PGconn* and is dereferenced
    // once.
    return *static_cast<PGconn *const *>(v.constData());
}

PGconn *ServerHandle(const QSqlDatabase &db)
{
    return Dialect::isServer(db) ? ServerHandle(db.driver()) : nullptr;
}

QString ServerErrorText(const PGresult *result)
{
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // A missing SQLSTATE field becomes an empty state instead of a null pointer passed to
    // fromLatin1.
    return SqlErrorText(QString::fromLatin1(state ? state : ""), QString::fromUtf8(PQresultErrorMessage(result)));
}

QString ServerErrorText(PGconn *conn)
{
    // Without a result the connection itself failed (it went away, or a send did not get out).
    const QString state = PQstatus(conn) == CONNECTION_BAD ? QStringLiteral("08006") : QString();
    return SqlErrorText(state, QString::fromUtf8(PQerrorMessage(conn)));
}

// One pass copies the text and rewrites placeholders; for example "a = :x AND b = ? AND c = :x"
// becomes "a = $1 AND b = $2 AND c = $1" with names [":x", "?"].
QByteArray ServerStatement(const QString &sql, QStringList *names)
{
    names->clear();
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isNamePart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or a quoted name, a doubled quote inside.
            qsizetype j = i + 1;
            // An unclosed quote runs to the end: mid stops at the text's end and i becomes n + 1,
            // ending the loop.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The comment runs up to the newline, which is then copied as an ordinary character.
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // An unclosed block comment takes the rest of the text.
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            const QString name = sql.mid(i, j - i);
            qsizetype index = names->indexOf(name);
            if (index < 0) {
                names->append(name);
                index = names->size() - 1;
            }
            out += QLatin1Char('$') + QString::number(index + 1);
            i = j;
        } else if (c == QLatin1Char('?')) {
            names->append(QStringLiteral("?"));
            out += QLatin1Char('$') + QString::number(names->size());
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out.toUtf8();
}

namespace ServerWrites {

namespace {

// The writers enlisted on one connection and the first deferred failure, kept until settle or
// discard.
struct Held {
    std::vector<PendingRows *> writers;
    QString deferred;
};

std::mutex g_mutex;
QHash<PGconn *, Held> g_held;
// Most statements run with nothing held anywhere: they do not take the lock.
std::atomic<int> g_count{0};

// Called under g_mutex after every change; g_count is read without the lock as a quick check.
void recount()
{
    g_count = int(g_held.size());
}

} // namespace

void enlist(PGconn *conn, PendingRows *rows)
{
    std::lock_guard lock(g_mutex);
    g_held[conn].writers.push_back(rows);
    recount();
}

void leave(PGconn *conn, PendingRows *rows)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_held.find(conn);
    if (it == g_held.end())
        return;
    // std::erase removes every occurrence; the entry stays while a failure is pending so the next
    // settle still throws it.
    std::erase(it->writers, rows);
    if (it->writers.empty() && it->deferred.isEmpty())
        g_held.erase(it);
    recount();
}

void defer(PGconn *conn, const QString &error)
{
    std::lock_guard lock(g_mutex);
    Held &h = g_held[conn];
    // Only the first failure is kept until a settle takes it.
    if (h.deferred.isEmpty())
        h.deferred = error;
    recount();
}

void settle(PGconn *conn)
{
    // A null conn, one that is not an open server connection, does nothing.
    if (g_count == 0 || !conn)
        return;
    std::vector<PendingRows *> writers;
    QString deferred;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_held.find(conn);
        if (it == g_held.end())
            return;
        // The list is copied and the failure taken under the lock, then the writers are called
        // outside it; they stay enlisted until they leave.
        writers = it->writers;
        deferred = std::exchange(it->deferred, QString());
        if (it->writers.empty())
            g_held.erase(it);
        recount();
    }
    if (!deferred.isEmpty()) {
        for (PendingRows *w : writers)
            w->drop();
        throw DbError(deferred);
    }
    // A send that throws stops the writers after it.
    for (PendingRows *w : writers)
        w->send();
}

void settle(const QSqlDatabase &db)
{
    if (g_count != 0)
        settle(ServerHandle(db));
}

void settle(const QSqlDriver *driver)
{
    if (g_count != 0)
        settle(ServerHandle(driver));
}

// Drops every writer's rows and clears a pending failure without throwing.
void discard(const QSqlDatabase &db)
{
    if (g_count == 0)
        return;
    PGconn *conn = ServerHandle(db);
    std::vector<PendingRows *> writers;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_held.find(conn);
        if (it == g_held.end())
            return;
        writers = it->writers;
        it->deferred.clear();
        if (it->writers.empty())
            g_held.erase(it);
        recount();
    }
    for (PendingRows *w : writers)
        w->drop();
}

} // namespace ServerWrites

namespace ServerLink {

namespace {
std::mutex g_linksMutex;
QHash<QString, std::function<QString()>> &links()
{
    static QHash<QString, std::function<QString()>> map;
    return map;
}
// Set while this thread reconnects, so a statement failing inside reconnect gets an empty text
// instead of starting another reconnect.
thread_local bool t_reconnecting = false;
} // namespace

void setReconnect(const QString &connectionName, std::function<QString()> reconnect)
{
    std::lock_guard lock(g_linksMutex);
    if (reconnect)
        links().insert(connectionName, std::move(reconnect));
    else
        links().remove(connectionName);
}

QString lostText(const QSqlDatabase &db)
{
    // The driver counts a connection whose server went away as closed.
    if (db.driverName() != QLatin1String("QPSQL") || db.isOpen() || t_reconnecting)
        return QString();
    std::function<QString()> reconnect;
    {
        std::lock_guard lock(g_linksMutex);
        reconnect = links().value(db.connectionName());
    }
    const QString lost = QStringLiteral("与数据库服务器的连接断开了（服务器可能重新启动过）");
    // The statements prepared in the lost session went with it.
    PreparedStatements::drop(db);
    if (!reconnect)
        return lost;
    t_reconnecting = true;
    QString failure;
    try {
        failure = reconnect();
    } catch (const std::exception &e) {
        // A reconnect that throws counts as failed, its what() text becoming the reason shown.
        failure = QString::fromUtf8(e.what());
    }
    t_reconnecting = false;
    if (failure.isEmpty())
        return lost + QStringLiteral("，现已重新连接。刚才的操作没有完成，窗口中输入的数据仍在，请再操作一次。");
    return lost + QStringLiteral("，暂时无法重新连接（%1）。窗口中输入的数据仍在，服务器恢复后请再操作一次。").arg(failure);
}

} // namespace ServerLink
