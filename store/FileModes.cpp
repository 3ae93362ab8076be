#include "store/FileModes.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Group's and others' rights taken away from a file or folder of ours; the owner's stay as they
// are (a database made read-only stays read-only).
void narrow(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 07700);
}

} // namespace

namespace FileModes {

bool makeFilePrivate(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeFolderPrivate(const QString &folder)
{
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

void keepDatabasePrivate(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    narrow(fi.absolutePath());
    narrow(fi.absoluteFilePath());
}

} // namespace FileModes
