#include "store/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <pwd.h>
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

// "用户 name" for the owner of a file, or the number when the account is unknown.
QString ownerText(uid_t uid)
{
    if (const passwd *account = ::getpwuid(uid); account && account->pw_name)
        return QStringLiteral("用户 %1").arg(QString::fromLocal8Bit(account->pw_name));
    return QStringLiteral("用户编号 %1").arg(uid);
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

bool makePrivatePath(const QString &folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return true;
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut > 0 && !makePrivatePath(path.left(cut)))
        return false;
    // mkdir never gives more than it is asked for: 0700 stays 0700 under any umask.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(path).isDir());
}

QString foreignOwnerRefusal(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    struct stat st;
    if (::stat(QFile::encodeName(fi.absolutePath()).constData(), &st) == 0 && st.st_uid != ::geteuid())
        return QStringLiteral("数据文件夹 %1 属于%2，不是当前用户的，为安全起见不使用它")
            .arg(QDir::toNativeSeparators(fi.absolutePath()), ownerText(st.st_uid));
    if (::stat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) == 0 && st.st_uid != ::geteuid())
        return QStringLiteral("数据库文件 %1 属于%2，不是当前用户的，为安全起见不使用它")
            .arg(QDir::toNativeSeparators(fi.absoluteFilePath()), ownerText(st.st_uid));
    return QString();
}

void keepDatabasePrivate(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    narrow(fi.absolutePath());
    narrow(fi.absoluteFilePath());
}

} // namespace FileModes
