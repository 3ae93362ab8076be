#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// One SQL statement with bound values. Every value reaches the database through a
// placeholder; only identifiers the program made itself are ever formatted into the text
// (see CheckedIdentifier). Errors throw DbError with the database's own text.
//
//   SqlQuery q(db, "select wkname from worker where wkcode=:code");
//   q.bind(":code", code).exec();
//   while (q.next()) ...
class SqlQuery {
public:
    SqlQuery(const QSqlDatabase &db, const QString &sql);
    // On the server a statement prepared here goes back to its connection's cache
    // (PreparedStatements) for the next query of the same text.
    ~SqlQuery();
    SqlQuery(SqlQuery &&other) noexcept;
    SqlQuery(const SqlQuery &) = delete;
    SqlQuery &operator=(const SqlQuery &) = delete;
    SqlQuery &operator=(SqlQuery &&) = delete;

    SqlQuery &bind(const QString &placeholder, const QVariant &value);
    SqlQuery &exec();

    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    QVariant value(const QString &column) const { return m_query.value(column); }
    int numRowsAffected() const { return m_query.numRowsAffected(); }
    QSqlQuery &raw() { return m_query; }

    // Runs the statement and returns the first column of the first row (null when no row).
    QVariant scalar();

    // Convenience for statements without a result.
    static void run(const QSqlDatabase &db, const QString &sql);

private:
    void prepareNow();
    bool execPrepared();
    [[noreturn]] void fail();

    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_sql;
    // The server takes only queries and data changes as prepared statements: a statement without
    // values (a table statement among them) runs as it is, one with values is prepared at the
    // first bind.
    bool m_prepared = false;
    // The server session m_query was prepared in (0: none, or not to be kept); it goes back to
    // that session's cache when this query ends, unless it failed.
    quint64 m_session = 0;
    bool m_fromCache = false;
};

// The database's description of an error, preferring the engine's own words. The failures a
// user meets and can act on (file in use, read-only, disk full or failing, damaged or foreign
// file) are said in Chinese first, the engine's words in brackets:
// "数据库正被其他程序占用，请稍后再试(database is locked)".
QString SqlErrorText(const class QSqlError &error);
// The same for a statement run straight on SQLite: its result code and message.
QString SqlErrorText(int engineCode, const QString &engineText);
// The same for the server: its error class (SQLSTATE) and its message as libpq gives it.
QString SqlErrorText(const QString &sqlState, const QString &serverText);

// Returns the name unchanged when it is a plain SQL identifier ([A-Za-z_][A-Za-z0-9_]*),
// otherwise throws. Used wherever a table or column name has to go into statement text.
QString CheckedIdentifier(const QString &name);
