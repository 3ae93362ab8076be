#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

struct sqlite3_stmt;

// One insert or update run for many rows with values bound by position (0 for the first "?"),
// inside a transaction of the caller: the writing twin of RowReader. On an SQLite connection it
// binds straight to SQLite; on other connections it goes through QSqlQuery. Every value is
// bound, never written into the statement. Errors throw DbError with the database's text.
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

private:
    sqlite3_stmt *m_stmt = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
};
