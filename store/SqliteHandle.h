#pragma once

#include <QSqlDatabase>

struct sqlite3;

// The connection's own SQLite handle (the Qt driver uses the same SQLite library), for the
// few places that read, write or copy through SQLite itself; null when the connection is not
// an open SQLite one.
sqlite3 *SqliteHandle(const QSqlDatabase &db);
