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
// made once, as null, qint64, double, QString or QByteArray); on other connections it goes
// through QSqlQuery. The statement is finished when the reader is destroyed.
// Errors throw DbError with the database's text.
class RowReader {
public:
    RowReader(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds = {});
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    int columnCount() const { return m_columns; }
    QString columnName(int column) const;
    // The declared type of the table column a result column comes from ("varchar(20)",
    // "datetime"); empty for expressions and when the connection does not tell.
    QString declaredType(int column) const;
    // The value type the driver reports (QSqlQuery only; invalid otherwise).
    QMetaType metaType(int column) const;

    bool next();
    QVariant value(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    QSqlDatabase m_db;
    int m_columns = 0;
};
