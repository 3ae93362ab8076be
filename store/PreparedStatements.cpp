#include "store/PreparedStatements.h"

#include "store/Dialect.h"
#include "store/ServerHandle.h"

#include <QRegularExpression>
#include <QVariant>
#include <atomic>
#include <libpq-events.h>
#include <libpq-fe.h>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace PreparedStatements {

namespace {

std::atomic<quint64> g_lastSession{0};

void *newSession()
{
    return reinterpret_cast<void *>(quintptr(++g_lastSession));
}

// Carries the session on the libpq connection itself: a connection closed and opened again is a
// new PGconn (perhaps at the old address) without it, and one made again in place gets a new one.
int sessionEvents(PGEventId event, void *info, void *)
{
    if (event == PGEVT_CONNRESET)
        PQsetInstanceData(static_cast<PGEventConnReset *>(info)->conn, sessionEvents, newSession());
    return 1;
}

quint64 sessionOf(PGconn *conn)
{
    if (!conn)
        return 0;
    if (void *known = PQinstanceData(conn, sessionEvents))
        return quint64(reinterpret_cast<quintptr>(known));
    if (!PQregisterEventProc(conn, sessionEvents, "jjgz prepared statements", nullptr))
        return 0;
    void *s = newSession();
    PQsetInstanceData(conn, sessionEvents, s);
    return quint64(reinterpret_cast<quintptr>(s));
}

struct Idle {
    QString sql;
    QSqlQuery query;
};

struct Connection {
    quint64 session = 0;
    std::list<Idle> idle; // the most recently given back first
    // Prepared in an earlier session: freed when the connection carries no transaction.
    std::vector<QSqlQuery> stale;
};

std::mutex g_mutex;

// Never destroyed: at the end of the program the sessions end and the server frees their
// statements; freeing each here would talk to drivers that may be gone by then.
std::unordered_map<QString, Connection> &connections()
{
    static auto *map = new std::unordered_map<QString, Connection>;
    return *map;
}

// Under the lock: the connection's entry, its idle statements made stale when its session changed.
Connection &entry(const QString &name, quint64 session)
{
    Connection &c = connections()[name];
    if (c.session != session) {
        for (Idle &i : c.idle)
            c.stale.push_back(std::move(i.query));
        c.idle.clear();
        c.session = session;
    }
    return c;
}

// Freeing a statement the session does not know is refused by the server, and inside a
// transaction that ends the transaction.
bool mayFreeStale(PGconn *conn)
{
    return !conn || PQtransactionStatus(conn) == PQTRANS_IDLE;
}

} // namespace

quint64 session(const QSqlDatabase &db)
{
    return Dialect::isServer(db) ? sessionOf(ServerHandle(db)) : 0;
}

std::optional<QSqlQuery> take(const QSqlDatabase &db, const QString &sql)
{
    if (!Dialect::isServer(db))
        return std::nullopt;
    PGconn *conn = ServerHandle(db);
    const quint64 s = sessionOf(conn);
    if (s == 0)
        return std::nullopt;
    std::optional<QSqlQuery> found;
    std::vector<QSqlQuery> freed; // destroyed after the lock is let go: each frees its statement
    {
        std::lock_guard lock(g_mutex);
        Connection &c = entry(db.connectionName(), s);
        for (auto it = c.idle.begin(); it != c.idle.end(); ++it)
            if (it->sql == sql) {
                found = std::move(it->query);
                c.idle.erase(it);
                break;
            }
        if (!c.stale.empty() && mayFreeStale(conn))
            freed.swap(c.stale);
    }
    return found;
}

void retire(const QSqlDatabase &db, quint64 session, QSqlQuery query) noexcept
{
    try {
        PGconn *conn = ServerHandle(db);
        if ((session != 0 && session == sessionOf(conn)) || mayFreeStale(conn))
            return; // freed here, on its own session or harmlessly
        std::lock_guard lock(g_mutex);
        connections()[db.connectionName()].stale.push_back(std::move(query));
    } catch (...) {
        // Only memory can run out here; the statement is then freed where it stands.
    }
}

void giveBack(const QSqlDatabase &db, const QString &sql, quint64 session, QSqlQuery query) noexcept
{
    try {
        const quint64 current = PreparedStatements::session(db);
        if (session == 0 || session != current) {
            retire(db, session, std::move(query));
            return;
        }
        query.finish();
        // The next user binds its own values; one it leaves out is null, as in a new statement.
        const qsizetype values = query.boundValues().size();
        for (qsizetype i = 0; i < values; ++i)
            query.bindValue(int(i), QVariant());
        std::optional<QSqlQuery> evicted;
        std::lock_guard lock(g_mutex);
        Connection &c = entry(db.connectionName(), current);
        c.idle.push_front(Idle{sql, std::move(query)});
        if (c.idle.size() > size_t(kIdleLimit)) {
            evicted = std::move(c.idle.back().query);
            c.idle.pop_back();
        }
        // evicted is freed when the lock has been let go (declared before it).
    } catch (...) {
    }
}

void drop(const QSqlDatabase &db) noexcept
{
    try {
        std::list<Idle> idle;
        quint64 of = 0;
        {
            std::lock_guard lock(g_mutex);
            const auto it = connections().find(db.connectionName());
            if (it == connections().end())
                return;
            idle.swap(it->second.idle);
            of = it->second.session;
        }
        for (Idle &i : idle)
            retire(db, of, std::move(i.query));
    } catch (...) {
    }
}

bool changesSchema(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(create|alter|drop|set|reset|discard|deallocate|do|import|security)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

} // namespace PreparedStatements
