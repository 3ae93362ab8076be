#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What differs between the two back ends the program runs on: a file of its own through SQLite
// (the default), or a PostgreSQL server shared by several PCs. Services and forms write one SQL
// for both; the few places where the engines part ways ask here.
//
// On the server:
// - Text columns declared "collate nocase" become citext: comparisons, sorting, grouping, unique
//   indexes and like-searches ignore letter case as on SQLite, and the indexes stay usable for
//   plain comparisons. (A nondeterministic ICU collation would do the same for "=", but
//   PostgreSQL 15 refuses like on it, and the pickers search with like.)
// - "double" and "datetime" are domains (double precision; text in the byte order, so dates in
//   their one text form compare as they do in SQLite), so table statements read the same.
// - The version stamp is the one row of table dbversion instead of PRAGMA user_version.
// - A row is found again by its tuple id instead of the rowid.
// - Piece-work record numbers come from a sequence: max + 1 would collide between clerks.
namespace Dialect {

bool isServer(const QSqlDatabase &db);

// The statement as the connection's engine takes it: unchanged on SQLite; on the server the
// SQLite spellings of the table statements ("varchar(20) collate nocase") in the server's words.
QString adapt(const QSqlDatabase &db, const QString &sql);

// The objects an empty server schema needs before the first table (domains, the citext type,
// the record-number sequence); nothing on SQLite.
void prepareEmpty(const QSqlDatabase &db);

// The database's tables by lower-case name, in name order (on the server those of the current
// schema, without the table that holds the stamp and the log's key).
QStringList tables(const QSqlDatabase &db);

int version(const QSqlDatabase &db);
void setVersion(const QSqlDatabase &db, int version);

// The expression that gives a stored row's key as a number, and the condition that finds the row
// of the key bound to placeholder (":rowid"). On the server the key changes when the row is
// written, so writes return the new one (see returningKey).
QString rowKey(const QSqlDatabase &db);
QString rowKeyIs(const QSqlDatabase &db, const QString &placeholder);
// " returning <key>" for an insert or update whose row is read again by its key.
QString returningKey(const QSqlDatabase &db);

// Declared types of a table's columns by lower-case name ("varchar(20)", "datetime", "double").
QHash<QString, QString> declaredTypes(const QSqlDatabase &db, const QString &table);

// Record numbers for new piece-work rows, handed out one by one. SQLite: the largest number + 1
// and on, inside the caller's write transaction, which keeps other writers out. Server: from the
// sequence, fetched a block at a time (the first block as many as expected: an import's numbers
// in one round trip); numbers another clerk took in between are skipped.
class PieceIds {
public:
    explicit PieceIds(const QSqlDatabase &db, qint64 expected = 1);
    qint64 next();

private:
    QSqlDatabase m_db;
    bool m_server;
    QList<qint64> m_block;
    qint64 m_next = 0;
    qint64 m_expected = 1;
};
// Inside the caller's write transaction: writers that pass the same lane go one after another
// until their transactions end. SQLite's write transaction keeps other writers out already; on
// the server a transaction advisory lock of the lane (per schema) does. For what reads the last
// row and writes the next one, as the operation log's chain.
enum class Lane { OperationLog = 1, Reprice = 2, TeamRecords = 3 };
void oneAtATime(const QSqlDatabase &db, Lane lane);

// After rows were copied in with their own numbers: the sequence goes on after the largest.
void resetPieceIds(const QSqlDatabase &db);

// Tables of the server schema other than ours and the stamp (none on SQLite) do not matter; the
// table that holds the stamp on the server.
inline QString versionTable() { return QStringLiteral("dbversion"); }
// The operation log's key on the server: the owner's alone, never copied, backed up or compared.
inline QString keyTable() { return QStringLiteral("oplogkey"); }

} // namespace Dialect
