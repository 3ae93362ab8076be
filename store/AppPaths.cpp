/*
 * Decides where the program keeps its data and names the files inside it. exeDir picks the folder
 * once: JJGZ_HOME if set, else the program's own folder when it is writable and not installed
 * system-wide, else jjgz under the user's data location. It creates that folder for the user alone
 * and caches it with a trailing slash; setExeDir replaces the cache without creating anything. The
 * config and database paths all derive from it, while installedFile looks for shipped files beside
 * the program or under ../share/jjgz.
 */
#include "store/AppPaths.h"

#include "store/FileModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <unistd.h>

namespace {
// Empty until the first exeDir or setExeDir call, so the places are looked up only once per run.
QString g_exeDir;

QString withSeparator(const QString &dir)
{
    // Always absolute, cleaned and ending in '/', e.g. "/home/u/jjgz" becomes "/home/u/jjgz/".
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

QString sharedDataDir(const QString &programDir)
{
    return QDir::cleanPath(programDir + QStringLiteral("/../share/jjgz"));
}
} // namespace

namespace AppPaths {

QString chooseAppDir(const Places &places)
{
    if (!places.home.isEmpty())
        return places.home;
    // A program installed under /usr is not the place for anyone's data, not even root's.
    if (places.programDirWritable && !places.installedSystemWide)
        return places.programDir;
    return QDir(places.dataHome).filePath(QStringLiteral("jjgz"));
}

Places currentPlaces()
{
    Places p;
    p.home = qEnvironmentVariable("JJGZ_HOME");
    p.programDir = programDir();
    p.programDirWritable = ::access(QFile::encodeName(p.programDir).constData(), W_OK) == 0;
    // A ../share/jjgz folder next to the program's folder is taken to mean a system-wide install.
    p.installedSystemWide = QFileInfo(sharedDataDir(p.programDir)).isDir();
    p.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return p;
}

QString programDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QStringList installedPlaces(const QString &relative)
{
    const QString dir = programDir();
    return {QDir(dir).filePath(relative), QDir(sharedDataDir(dir)).filePath(relative)};
}

QString installedFile(const QString &relative)
{
    const QStringList places = installedPlaces(relative);
    for (const QString &place : places)
        if (QFileInfo::exists(place))
            return place;
    // When the file exists in neither place, the path beside the program is returned, so callers
    // get a usable name for their error message.
    return places.first();
}

QString exeDir()
{
    if (g_exeDir.isEmpty()) {
        const QString dir = chooseAppDir(currentPlaces());
        // The user's own folder is made on first use, for the user alone (it will hold the data);
        // data/ inside it is the database's business.
        FileModes::makePrivatePath(dir);
        g_exeDir = withSeparator(dir);
    }
    return g_exeDir;
}

void setExeDir(const QString &dir)
{
    // Does not create the folder, unlike exeDir's own choice.
    g_exeDir = withSeparator(dir);
}

QString fileInExeDir(const QString &relative)
{
    return QDir(exeDir()).filePath(relative);
}

QString databaseFileIn(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("data/zt000.mdb"));
}

QString lockFileFor(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    // Only the last suffix is replaced, e.g. "data/zt000.mdb" gives "data/zt000.lock" in the same
    // folder.
    return fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".lock"));
}

QString databaseFile()
{
    return databaseFileIn(exeDir());
}

QString configFile()
{
    return fileInExeDir(QStringLiteral("config.ini"));
}

} // namespace AppPaths
