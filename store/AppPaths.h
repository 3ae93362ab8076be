#pragma once

#include <QString>

// The executable directory and the files the program keeps beside it. It is resolved once
// from the running executable; tests point it at a temporary folder instead.
namespace AppPaths {

// Ends with a path separator, as the program's file names are appended to it.
QString exeDir();
void setExeDir(const QString &dir);

QString databaseFile(); // data/zt000.mdb
QString configFile();   // config.ini
QString fileInExeDir(const QString &relative);

// The database file below any folder that is laid out like the executable directory.
QString databaseFileIn(const QString &dir);

// The lock file beside a database file (data/zt000.lock): every program working on the database
// holds a lock on it (TdmMain). It stays in the folder for good.
QString lockFileFor(const QString &databaseFile);

} // namespace AppPaths
