#pragma once

#include <QSqlDatabase>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// The connection's own SQLite handle (the Qt driver uses the same SQLite library), for the
// few places that read, write or copy through SQLite itself; null when the connection is not
// an open SQLite one.
sqlite3 *SqliteHandle(const QSqlDatabase &db);

// The connection's last error in the plain words every statement gives (SqlErrorText).
QString SqliteErrorText(sqlite3 *h);

// sql compiled on the connection; throws DbError with the reason when it does not compile.
sqlite3_stmt *SqlitePrepare(sqlite3 *h, const QString &sql);
