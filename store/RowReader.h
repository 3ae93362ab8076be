#pragma once

#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

struct sqlite3_stmt;

// Runs a select with bound values and hands out its rows one by one, for reading a whole
// result into memory. On an SQLite connection it reads straight from SQLite (each value is
// made once, as null, qint64, double, QString or QByteArray). On a server it reads straight
// from libpq, one row at a time as the rows arrive, each value of the type Qt's driver gives
// (int, qint64, double, bool, QString, QByteArray, QDate...); the statement is sent at the first
// next(), so that what is asked about the columns before (their types) can still be looked up.
// While the rows come the connection carries nothing else: a statement run on it before the
// last row would cut the result short, which next() reports as an error. Other connections go
// through QSqlQuery. The statement is finished when the reader is destroyed.
// Errors throw DbError with the database's text.
class RowReader {
public:
    RowReader(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds = {});
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    int columnCount() const;
    QString columnName(int column) const;
    // The declared type of the table column a result column comes from ("varchar(20)",
    // "datetime"); empty for expressions and when the connection does not tell.
    QString declaredType(int column) const;
    // The value type the server's driver gives (invalid on SQLite).
    QMetaType metaType(int column) const;

    bool next();
    QVariant value(int column) const;
    // The statement on an SQLite connection (null otherwise), for callers that read the cells
    // of the current row themselves without a QVariant each.
    sqlite3_stmt *sqliteStatement() const { return m_stmt; }

    // The same on a server: the current row's cell as the server sent it (its text form) and
    // what kind of column it is, for the kinds a caller can take from the text alone. *text is
    // null for a null. Only while reading from a server (readsServer()).
    enum class ServerCell { Other, Text, Integer, Double, DateTime /* date, timestamp without zone */ };
    bool readsServer() const { return bool(m_server); }
    ServerCell serverCell(int column, const char **text, int *size) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    struct Server;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<QSqlQuery> m_query;
    int m_columns = 0;
    bool m_done = false;
};
