#pragma once

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

// The bare SQLite statements the program is measured against, run on the connection's own
// handle (SqliteHandle, store/SqliteHandle.h).
namespace Bench {

// A failed statement ends the benchmark: its times would mean nothing.
inline void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(1);
    }
}

inline void exec(sqlite3 *h, const char *sql)
{
    check(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), h, sql);
}

} // namespace Bench
