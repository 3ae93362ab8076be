#include "maintenance/RestoreArchive.h"

#include "maintenance/BackupArchive.h"
#include "maintenance/DatabaseCheck.h"
#include "maintenance/FailureText.h"
#include "maintenance/FileOps.h"
#include "store/AppError.h"
#include "store/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

AppError refused(const QString &reason)
{
    return AppError(reason + QStringLiteral("，当前数据未做任何改动。"));
}

// The name after the last folder separator of either kind.
QString baseName(const QString &entryName)
{
    const qsizetype cut = qMax(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(cut + 1);
}

QString zipReason(zip_error_t *error)
{
    return FailureText::forZipError(zip_error_code_zip(error), zip_error_code_system(error));
}

// Extracted copies of restores that were interrupted.
const QString kExtractPrefix = QStringLiteral("zt000.restore-");

struct ZipArchive {
    zip_t *za = nullptr;
    ~ZipArchive()
    {
        if (za)
            zip_discard(za);
    }
};

struct ZipEntry {
    zip_file_t *file = nullptr;
    ~ZipEntry()
    {
        if (file)
            zip_fclose(file);
    }
};

// Rolls back a transaction a crashed program left behind and makes sure no other program is in
// the middle of writing: the database file then stands for itself and may be moved. A file
// that is not a database at all is simply replaced.
void settle(const QString &database)
{
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(database).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(h, 3000);
        rc = sqlite3_exec(h, "begin exclusive; commit;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw refused(QStringLiteral("数据库正被其他程序使用，请先关闭其他程序"));
}

} // namespace

QString RestoreArchive::keptCopyPath(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    return fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".before-restore.") + fi.suffix());
}

RestoreArchive::RestoreArchive(const QString &archive, const QString &databaseFile)
    : m_archive(archive), m_database(QFileInfo(databaseFile).absoluteFilePath())
{
}

RestoreArchive::~RestoreArchive()
{
    if (m_extracted) {
        const QString path = m_extracted->fileName();
        m_extracted.reset();
        FileOps::removeWithJournals(path);
    }
}

void RestoreArchive::extract(const Progress &progress)
{
    if (!QFileInfo(m_archive).isFile())
        throw AppError(QStringLiteral("文件不存在"));
    if (progress)
        progress(0);

    ZipArchive zip;
    int code = 0;
    zip.za = zip_open(QFile::encodeName(m_archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip.za)
        throw refused(QStringLiteral("备份文件无法打开（%1）").arg(FailureText::forZipError(code, errno)));

    // The database only: whatever else the archive holds, and wherever it keeps it, is not ours.
    QList<zip_uint64_t> found;
    const zip_int64_t entries = zip_get_num_entries(zip.za, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(zip.za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (name &&
            baseName(QString::fromUtf8(name)).compare(QLatin1String(BackupArchive::EntryName), Qt::CaseInsensitive) ==
                0)
            found << zip_uint64_t(i);
    }
    if (found.isEmpty())
        throw refused(QStringLiteral("备份文件中没有数据库文件 zt000.mdb"));
    if (found.size() > 1)
        throw refused(QStringLiteral("备份文件中有不止一个 zt000.mdb，无法确定恢复哪一个"));

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.za, found.first(), 0, &st) != 0)
        throw refused(QStringLiteral("备份文件已损坏（%1）").arg(zipReason(zip_get_error(zip.za))));
    const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;

    const QString folder = QFileInfo(m_database).absolutePath();
    if (!QDir().mkpath(folder))
        throw refused(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (size > 0 && available >= 0 && available < size + (1 << 20))
        throw refused(QStringLiteral("磁盘空间不足"));
    const QDir dir(folder);
    const QString archivePath = QFileInfo(m_archive).absoluteFilePath();
    for (const QString &leftover :
         dir.entryList({kExtractPrefix + QStringLiteral("*.mdb*")}, QDir::Files | QDir::Hidden))
        if (dir.filePath(leftover) != archivePath)
            QFile::remove(dir.filePath(leftover));

    m_extracted = std::make_unique<QTemporaryFile>(dir.filePath(kExtractPrefix + QStringLiteral("XXXXXX.mdb")));
    if (!m_extracted->open())
        throw refused(QStringLiteral("无法在 %1 中写入文件（%2）")
                          .arg(QDir::toNativeSeparators(folder), FailureText::forSystemError(errno)));

    ZipEntry entry;
    entry.file = zip_fopen_index(zip.za, found.first(), 0);
    if (!entry.file)
        throw refused(QStringLiteral("备份文件无法读取（%1）").arg(zipReason(zip_get_error(zip.za))));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 done = 0;
    int shown = -1;
    for (;;) {
        // libzip checks the entry's checksum when its end is read.
        const zip_int64_t n = zip_fread(entry.file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            throw refused(QStringLiteral("备份文件已损坏（%1）").arg(zipReason(zip_file_get_error(entry.file))));
        if (n == 0)
            break;
        if (m_extracted->write(buffer.constData(), n) != n)
            throw refused(QStringLiteral("无法写入数据库文件（%1）").arg(FailureText::forSystemError(errno)));
        done += n;
        // More than the archive declares is a damaged or hostile archive, not a bigger database.
        if (size >= 0 && done > size)
            throw refused(QStringLiteral("备份文件已损坏（数据长度不符）"));
        const int percent = size > 0 ? int(qMin<qint64>(done * 100 / size, 100)) : 0;
        if (progress && percent != shown)
            progress(shown = percent);
    }
    if (!m_extracted->flush() || FileOps::syncFile(m_extracted->fileName()) != 0)
        throw refused(QStringLiteral("无法写入数据库文件（%1）").arg(FailureText::forSystemError(errno)));
    m_extracted->close();

    const QString problem = CheckDatabaseFile(m_extracted->fileName());
    if (!problem.isEmpty())
        throw refused(QStringLiteral("备份文件中的 zt000.mdb 不能使用（%1）").arg(problem));
    if (progress)
        progress(100);
}

void RestoreArchive::install()
{
    if (!m_extracted)
        throw AppError(QStringLiteral("没有可恢复的数据"));
    const QString folder = QFileInfo(m_database).absolutePath();

    if (QFileInfo::exists(m_database)) {
        settle(m_database);

        // The database being replaced stays beside it: a second name for the same file where
        // the file system allows, a copy otherwise.
        const QString kept = keptCopyPath(m_database);
        const QString keptPart = kept + QStringLiteral(".part");
        QFile::remove(keptPart);
        if (::link(QFile::encodeName(m_database).constData(), QFile::encodeName(keptPart).constData()) != 0) {
            if (!QFile::copy(m_database, keptPart) || FileOps::syncFile(keptPart) != 0) {
                const int e = errno;
                QFile::remove(keptPart);
                throw refused(QStringLiteral("无法保留原数据库（%1）").arg(FailureText::forSystemError(e)));
            }
        }
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(kept + QLatin1String(suffix));
        if (const int e = FileOps::renameReplacing(keptPart, kept)) {
            QFile::remove(keptPart);
            throw refused(QStringLiteral("无法保留原数据库（%1）").arg(FailureText::forSystemError(e)));
        }
        // Whatever journal the old file still has belongs to it, not to the restored one.
        for (const char *suffix : {"-journal", "-wal"})
            if (QFileInfo::exists(m_database + QLatin1String(suffix)))
                FileOps::renameReplacing(m_database + QLatin1String(suffix), kept + QLatin1String(suffix));
        QFile::remove(m_database + QStringLiteral("-shm"));
    }

    // The restored file gets the access rights of the one it replaces (the temporary file was
    // made private to us).
    struct stat current;
    if (::stat(QFile::encodeName(m_database).constData(), &current) == 0)
        ::chmod(QFile::encodeName(m_extracted->fileName()).constData(), current.st_mode & 07777);
    else
        ::chmod(QFile::encodeName(m_extracted->fileName()).constData(), 0644);

    // The one step that changes the database: an atomic rename.
    if (const int e = FileOps::renameReplacing(m_extracted->fileName(), m_database))
        throw refused(QStringLiteral("无法替换数据库文件（%1）").arg(FailureText::forSystemError(e)));
    m_extracted->setAutoRemove(false);
    m_extracted.reset();
    FileOps::syncFolder(folder);
}

void RestoreArchive::run(Session &session, const QString &databaseFile, const QString &archive, const Progress &progress)
{
    RestoreArchive restore(archive, databaseFile);
    restore.extract(progress);

    session.closeDatabase();
    QString failure;
    try {
        restore.install();
    } catch (const AppError &e) {
        failure = e.message();
    }
    const bool reopened = session.openDatabase(databaseFile);
    if (!failure.isEmpty())
        throw AppError(failure);
    if (!reopened)
        throw AppError(QStringLiteral("数据已恢复，但无法打开数据库（%1）").arg(session.lastConnectError()));
}
