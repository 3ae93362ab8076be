#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>

// Statements already prepared on a server connection, kept for the next SqlQuery of the same
// text. The server's driver prepares every statement with values anew (a PREPARE, then the
// EXECUTE, then a DEALLOCATE: three round trips and a fresh parse and plan); a statement taken
// from here runs in one. SQLite and other drivers keep none.
//
// A statement belongs to the session it was prepared in: the connection's name and an identity
// of its libpq connection that changes whenever the connection is closed or made again. One
// prepared for an earlier session is never handed out; it is freed once the connection carries
// no transaction (freeing it on a session that does not know it is an error, which would end
// the transaction it came in). An idle statement is taken out while it is in use, so two live
// queries of one text never share one. At most kIdleLimit idle statements a connection, the
// least recently used going first.
namespace PreparedStatements {

constexpr int kIdleLimit = 96;

// The session of an open server connection (never 0); 0 when db is none.
quint64 session(const QSqlDatabase &db);

// An idle statement prepared for sql in the connection's current session, taken out of the
// cache; none when there is none (or db is not an open server connection).
std::optional<QSqlQuery> take(const QSqlDatabase &db, const QString &sql);

// Hands back a statement prepared for sql in session: kept when that is still the connection's
// session, freed otherwise. Its result is finished and its values cleared here. Never throws.
void giveBack(const QSqlDatabase &db, const QString &sql, quint64 session, QSqlQuery query) noexcept;

// Frees a statement of session that is not to be kept (it failed, or its session is gone).
void retire(const QSqlDatabase &db, quint64 session, QSqlQuery query) noexcept;

// Forgets every idle statement of the connection: after a statement that changed the schema
// (a cached plan whose result type changed is refused by the server) or when the connection
// closes or was lost.
void drop(const QSqlDatabase &db) noexcept;

// Whether the statement changes what a prepared statement was planned against (create, alter,
// drop, set, ...): the cache is dropped after it runs.
bool changesSchema(const QString &sql);

} // namespace PreparedStatements
