#include "store/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_exeDir;

QString withSeparator(const QString &dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}
} // namespace

namespace AppPaths {

QString exeDir()
{
    if (g_exeDir.isEmpty())
        g_exeDir = withSeparator(QCoreApplication::applicationDirPath());
    return g_exeDir;
}

void setExeDir(const QString &dir)
{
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
