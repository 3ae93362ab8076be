#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

struct sqlite3_stmt;

// One insert or update run for many rows with values bound by position (0 for the first "?"),
// inside a transaction of the caller: the writing twin of RowReader. On an SQLite connection it
// binds straight to SQLite. On a server it goes through libpq: a plain insert of bound values
// ("insert into t(a,b) values(?,?)") collects its rows and sends them with COPY, a batch at a
// time and at the latest when the next statement runs on the connection or the transaction
// commits (a rollback drops them), so a refused row is reported there; any other statement
// runs at once. Other connections go through QSqlQuery. Every value is bound, never written into
// the statement. Errors throw DbError with the database's text.
//
//   RowWriter w(db, "insert into t(a,b) values(?,?)");
//   for (...) { w.bindText(0, code); w.bindDouble(1, amount); w.exec(); }
class RowWriter {
public:
    RowWriter(const QSqlDatabase &db, const QString &sql);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString &value);
    // Runs the statement with the values bound since the last run; then every value is null again.
    void exec();
    // The rows held for the server sent now (nothing to do elsewhere).
    void flush();

private:
    sqlite3_stmt *m_stmt = nullptr;
    class Server;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<QSqlQuery> m_query;
};
