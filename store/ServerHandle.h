#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// The connection's own libpq handle (the Qt driver's), for the few places that read, write or
// copy through libpq itself; null when the connection is not an open server one.
PGconn *ServerHandle(const QSqlDatabase &db);
PGconn *ServerHandle(const class QSqlDriver *driver);

// The server's error in the plain words every statement gives (SqlErrorText): from a result,
// or from the connection when there is none.
QString ServerErrorText(const PGresult *result);
QString ServerErrorText(PGconn *conn);

// A statement with named (":code") or positional ("?") placeholders in the server's own form
// ($1, $2, ...). A name used twice is one parameter. Placeholders inside quoted text, quoted
// names and comments, and "::" casts, are left alone. names gets the placeholder of each
// parameter in order (":code"; "?" for positional ones).
QByteArray ServerStatement(const QString &sql, QStringList *names);

// Rows a writer holds back to send them together (see RowWriter). Whatever runs a statement on
// the connection settles first, so that the statement sees the rows and they stay in the
// transaction they were written in; a rollback drops them.
class PendingRows {
public:
    virtual ~PendingRows() = default;
    // Sends the held rows; throws DbError with the server's text.
    virtual void send() = 0;
    virtual void drop() = 0;
};

namespace ServerWrites {
void enlist(PGconn *conn, PendingRows *rows);
void leave(PGconn *conn, PendingRows *rows);
// A failure found where it could not be thrown (a writer's destructor): the next settle throws it.
void defer(PGconn *conn, const QString &error);
// Sends every writer's held rows, then throws a deferred failure, if any.
void settle(PGconn *conn);
void settle(const QSqlDatabase &db);
void settle(const QSqlDriver *driver);
// The transaction ended without them: held rows and a deferred failure are forgotten.
void discard(const QSqlDatabase &db);
} // namespace ServerWrites

// A server connection that went away (the server restarted, the network dropped) is made again,
// and the user told so in plain words, instead of every later statement saying the database is
// not connected. The data module registers how its connection is made again; whatever finds a
// statement failed on a closed server connection asks here. The statement itself is never run
// again on the new connection: a transaction it belonged to is gone, so the action ends with the
// message, and the windows keep what was typed in them for the user to save again.
namespace ServerLink {
// reconnect makes the connection again and returns the reason when it cannot; an empty function
// removes it.
void setReconnect(const QString &connectionName, std::function<QString()> reconnect);
// Empty when db is not a server connection that was lost. Otherwise it is made again (once per
// failure) and the text to throw is returned: reconnected, or why not.
QString lostText(const QSqlDatabase &db);
} // namespace ServerLink
