#pragma once

// What the file-reader fuzz targets share: a scratch folder of the run's own for the file
// under test, the list of what a folder holds (a reader writes nothing), and the stop that
// libFuzzer reports as a crash.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void stop(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// Removed when the run ends normally; a crashed run leaves it in /tmp.
inline const QTemporaryDir &scratchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/jjgz-fuzz-XXXXXX"));
    if (!dir.isValid())
        stop("no scratch folder", dir.errorString());
    return dir;
}

inline QString scratch(const QString &name)
{
    return scratchDir().filePath(name);
}

inline QString writeInput(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        stop("cannot write the input", path);
    return path;
}

// Every entry of the folder, hidden ones included, sorted.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline void expectEntries(const QString &folder, const QStringList &expected, const char *what)
{
    const QStringList found = entries(folder);
    if (found != expected)
        stop(what, found.join(QLatin1Char(' ')));
}

// libFuzzer's argc/argv outlive the application object, as Qt needs.
template <typename App> void makeApplication(int *argc, char ***argv)
{
    static App app(*argc, *argv);
}

} // namespace fuzz
