#pragma once

#include <QString>

// Whether a database file that is not yet in use (a restored copy) may take the place of the
// program's database: an SQLite file, with our tables, of a version this program can open
// (an older one is brought up to date in the file), that passes SQLite's quick check. The
// file is left in rollback-journal mode, the mode the program works in.
//
// Returns an empty text when the file is usable, otherwise the reason in Chinese.
QString CheckDatabaseFile(const QString &path);
