#pragma once

#include <QString>

// The application folder and the files the program keeps there, and the files installed with
// the program.
//
// The application folder holds data/zt000.mdb, config.ini, rep/ (a template of its own) and
// bk.jpg. It is JJGZ_HOME when that is set; otherwise the program's own folder, as long as
// the program may write there and was not installed for the whole machine; otherwise
// $XDG_DATA_HOME/jjgz (~/.local/share/jjgz), the user's own. It is resolved once; tests point
// it at a temporary folder instead.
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

// The folder of the running program (without a trailing separator).
QString programDir();

// A file that comes with the program (rep/gzbar.frf, fonts/, manual/): beside the program,
// or, installed for the whole machine, in ../share/jjgz. The first place when neither holds it.
QString installedFile(const QString &relative);
// Both places, in the order they are tried.
QStringList installedPlaces(const QString &relative);

// What decides the application folder, gathered so that the rule can be tried without
// changing the machine.
struct Places {
    QString home;               // JJGZ_HOME, empty when unset
    QString programDir;         // the program's folder
    bool programDirWritable;    // the program may create files there
    bool installedSystemWide;   // ../share/jjgz beside the program's folder exists
    QString dataHome;           // $XDG_DATA_HOME, or ~/.local/share
};
QString chooseAppDir(const Places &places);
Places currentPlaces();

} // namespace AppPaths
