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
    // The current row's cell as a plain value, without a QVariant, for callers that read whole
    // results: a null, a number of an integer or floating column, text as its UTF-8 bytes, or
    // (from a server) a date or a time stamp without zone in its text form "yyyy-MM-dd[ HH:mm:ss]".
    // Other for everything else (blobs, and server values whose text is not the plain form):
    // read those with value(). SQLite keeps dates as text, so they come as Text. Bytes stay
    // valid until the next call of next().
    struct Cell {
        enum Kind : quint8 { Null, Integer, Double, Text, DateTime, Other };
        Kind kind = Other;
        qint64 integer = 0;
        double real = 0;
        const char *text = nullptr;
        int size = 0;
    };
    Cell cell(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    struct Server;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<QSqlQuery> m_query;
    int m_columns = 0;
    bool m_done = false;
};
