#include "maintenance/BackupArchive.h"

#include "maintenance/FailureText.h"
#include "maintenance/FileOps.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DatabaseCopy.h"
#include "store/Dialect.h"
#include "store/FileLock.h"
#include "store/FileModes.h"
#include "store/SqliteHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

namespace {

AppError failed(const QString &reason)
{
    return AppError(QStringLiteral("备份失败：%1。未生成备份文件。").arg(reason));
}

QString sqliteReason(sqlite3 *h, int rc)
{
    if (const int e = h ? sqlite3_system_errno(h) : 0)
        return FailureText::forSystemError(e);
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序使用，请稍后再试");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法创建文件");
    default:
        return QStringLiteral("复制数据库出错（%1）").arg(rc);
    }
}

// Whether the connection still has the database file open, not one another program has put
// another file in place of (the connection would go on reading the old one).
void requireCurrentFile(sqlite3 *h)
{
    int moved = 0;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        throw failed(QStringLiteral("数据库文件已被其他程序替换，打开的已不是当前的数据库，请重新打开后再备份"));
}

// The new file the copy goes into, for its owner alone whatever the umask, locked while the
// backup runs so that another backup never takes it for a leftover. Made here rather than by
// SQLite, whose error number after a refused create is that of its later attempt to open the
// file read-only.
void createCopyFile(const QString &target, FileLock &inUse)
{
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failed(FailureText::forSystemError(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    inUse.take(target, FileLock::Mode::Exclusive);
}

// The server's data as an SQLite file of the same structure, read in one repeatable-read
// transaction: every table as of one moment, while clerks go on working.
void serverSnapshot(const QSqlDatabase &db, const QString &target, FileLock &inUse)
{
    createCopyFile(target, inUse);
    const QString name = QUuid::createUuid().toString();
    QString failure;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(target);
        try {
            if (!copy.open())
                throw failed(QStringLiteral("无法创建备份副本"));
            const QStringList unlike = DatabaseCopy::copyIntoNew(db, copy).unlike;
            if (!unlike.isEmpty())
                throw failed(QStringLiteral("备份副本与服务器上的数据不一致：%1").arg(unlike.join(QStringLiteral("，"))));
        } catch (const AppError &e) {
            failure = e.message();
        }
        copy.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw AppError(failure);
}

// Takes the read lock on the database for as long as it lives: a read transaction, begun and
// made to read, so that no other connection can write the file meanwhile (with a rollback
// journal a writer needs the file to itself to change it). Another program writing holds it
// for a moment: it is waited for up to ten seconds.
class ReadLock {
public:
    explicit ReadLock(sqlite3 *h) : m_h(h)
    {
        int rc = sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (int waited = 0; rc == SQLITE_OK;) {
            rc = sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= 10000)
                break;
            sqlite3_sleep(50);
            waited += 50;
            rc = SQLITE_OK;
        }
        m_rc = rc;
    }
    ~ReadLock() { sqlite3_exec(m_h, "commit", nullptr, nullptr, nullptr); }
    int rc() const { return m_rc; }

private:
    sqlite3 *m_h;
    int m_rc = SQLITE_OK;
};

// The file copied byte for byte under the read lock, through SQLite's own open file (a file
// the process opened and closed a second time would drop SQLite's locks on it). With a
// rollback journal and the read lock held, the file is the database as of one moment, whole:
// a journal a cut-off write left behind was rolled back when the lock was taken. Several
// times quicker than the online backup, which copies page by page through both page caches.
// False when this connection cannot be copied so: another journal mode, a transaction of its
// own under way, no file.
bool copyUnderReadLock(sqlite3 *source, const QString &target)
{
    if (!sqlite3_get_autocommit(source))
        return false;
    {
        sqlite3_stmt *mode = nullptr;
        bool rollbackJournal = false;
        if (sqlite3_prepare_v2(source, "pragma journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
            sqlite3_step(mode) == SQLITE_ROW) {
            const char *m = reinterpret_cast<const char *>(sqlite3_column_text(mode, 0));
            rollbackJournal = m && (qstricmp(m, "delete") == 0 || qstricmp(m, "truncate") == 0 ||
                                    qstricmp(m, "persist") == 0);
        }
        sqlite3_finalize(mode);
        if (!rollbackJournal)
            return false;
    }
    const ReadLock lock(source);
    if (lock.rc() != SQLITE_OK)
        throw failed(sqliteReason(source, lock.rc()));
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw failed(sqliteReason(source, SQLITE_IOERR));
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0)
        throw failed(FailureText::forSystemError(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{out};
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; at < size;) {
        const int n = int(std::min<sqlite3_int64>(buffer.size(), size - at));
        if (file->pMethods->xRead(file, buffer.data(), n, at) != SQLITE_OK)
            throw failed(sqliteReason(source, SQLITE_IOERR));
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw failed(FailureText::forSystemError(errno));
            }
            done += int(w);
        }
        at += n;
    }
    return true;
}

// A consistent copy of the open database in a new file: the file copied under a read lock, or
// where that cannot be, SQLite's online backup, which reads the database under its own lock.
// Either way writes of another connection wait or are waited for.
void snapshot(const QSqlDatabase &db, const QString &target, FileLock &inUse)
{
    if (Dialect::isServer(db)) {
        serverSnapshot(db, target, inUse);
        return;
    }
    sqlite3 *source = SqliteHandle(db);
    if (!source)
        throw failed(QStringLiteral("数据库没有打开"));
    requireCurrentFile(source);
    createCopyFile(target, inUse);
    if (copyUnderReadLock(source, target)) {
        requireCurrentFile(source);
        return;
    }
    sqlite3 *copy = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK) {
        if (sqlite3_backup *b = sqlite3_backup_init(copy, "main", source, "main")) {
            // Another program writing to the database holds it for a moment: wait up to ten seconds.
            for (int waited = 0;; waited += 50) {
                rc = sqlite3_backup_step(b, -1);
                if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= 10000)
                    break;
                sqlite3_sleep(50);
            }
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            rc = sqlite3_errcode(copy);
        }
    }
    const QString reason = rc == SQLITE_OK ? QString() : sqliteReason(copy, rc);
    if (sqlite3_close(copy) != SQLITE_OK && reason.isEmpty())
        throw failed(sqliteReason(nullptr, SQLITE_IOERR));
    if (!reason.isEmpty())
        throw failed(reason);
    // Replaced while it was copied: the copy is of the file that is gone.
    requireCurrentFile(source);
}

// What a killed backup leaves in the backup folder: the copy of the database (with a journal
// SQLite may have left beside it) and the archive being written (libzip writes it under a name
// of its own first). Only these names, and only of backups not under way.
void removeLeftovers(const QString &folder)
{
    static const QRegularExpression leftover(
        QStringLiteral("^(jjgz\\d{8}_\\d{6}\\.bak)\\.(db-part(-journal)?|part(\\.[A-Za-z0-9]{6})?)$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = leftover.match(name);
        if (!m.hasMatch())
            continue;
        // A backup under way holds a lock on its copy.
        if (FileLock::isHeldElsewhere(dir.filePath(m.captured(1) + QStringLiteral(".db-part"))))
            continue;
        QFile::remove(dir.filePath(name));
    }
}

// SQLite's quick check of the copy. The online backup copies pages as they are, damaged ones
// too, and a restore refuses a damaged database: such a backup could never be put back.
bool copyIsSound(const QString &copy)
{
    sqlite3 *h = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(h, "pragma quick_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            sound = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") == 0;
        sqlite3_finalize(check);
    }
    sqlite3_close(h);
    return sound;
}

void reportProgress(zip_t *, double done, void *state)
{
    const auto *progress = static_cast<const BackupArchive::Progress *>(state);
    if (*progress)
        (*progress)(qBound(0, int(done * 100 + 0.5), 100));
}

QString zipReason(zip_error_t *error)
{
    return FailureText::forZipError(zip_error_code_zip(error), zip_error_code_system(error));
}

void pack(const QString &copy, const QString &archive, const QDateTime &moment, int level,
          const BackupArchive::Progress &progress)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw failed(FailureText::forZipError(code, errno));
    zip_source_t *source = zip_source_file(za, QFile::encodeName(copy).constData(), 0, 0);
    zip_int64_t index = -1;
    if (source) {
        index = zip_file_add(za, BackupArchive::EntryName, source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);
    }
    if (index < 0 || zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) < 0 ||
        zip_file_set_mtime(za, zip_uint64_t(index), time_t(moment.toSecsSinceEpoch()), 0) < 0) {
        const QString reason = zipReason(zip_get_error(za));
        zip_discard(za);
        throw failed(reason);
    }
    zip_register_progress_callback_with_state(za, 0.01, reportProgress, nullptr,
                                              const_cast<BackupArchive::Progress *>(&progress));
    // libzip writes into a temporary file of its own beside the archive and renames it at the
    // end; on failure it removes it.
    if (zip_close(za) < 0) {
        const QString reason = zipReason(zip_get_error(za));
        zip_discard(za);
        throw failed(reason);
    }
}

// The archive as written: libzip opens it with its consistency checks (the central directory
// agrees with every local header and the file ends where the directory says), and it holds one
// entry, zt000.mdb, deflated, of the copy's size. The entry is not inflated again: the bytes
// would come from the page cache the packing has just filled, not from the disk, so a second
// reading of the whole file would prove little and cost half as much as the packing itself. A
// restore inflates it and checks its checksum and the database inside before it takes anything.
bool archiveIsWhole(const QString &archive, qint64 copySize)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    const bool whole = zip_get_num_entries(za, 0) == 1 && zip_stat_index(za, 0, 0, &st) == 0 &&
                       qstrcmp(st.name, BackupArchive::EntryName) == 0 && (st.valid & ZIP_STAT_SIZE) &&
                       qint64(st.size) == copySize && (st.valid & ZIP_STAT_COMP_METHOD) &&
                       st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_CRC);
    zip_discard(za);
    return whole;
}

} // namespace

namespace BackupArchive {

QString defaultFolder()
{
    QString home = QDir::homePath();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return QDir::toNativeSeparators(home);
}

QString fileName(const QDateTime &moment)
{
    return QStringLiteral("jjgz") + moment.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".bak");
}

QString checkFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("请选择备份文件存放的目录");
    const QFileInfo info(folder);
    if (!info.isAbsolute() || !info.isDir())
        return QStringLiteral("目录不正确");
    return QString();
}

QString create(const QSqlDatabase &db, const QString &folder, const QDateTime &moment, const Progress &progress,
              int level)
{
    if (const QString refusal = checkFolder(folder); !refusal.isEmpty())
        throw AppError(refusal);
    const QString dir = QDir(folder).absolutePath();
    const QString target = QDir(dir).filePath(fileName(moment));
    if (QFileInfo::exists(target))
        throw AppError(QStringLiteral("备份文件 %1 已存在，请稍后再备份。").arg(QDir::toNativeSeparators(target)));

    // The copy and the archive being written carry names no one takes for a backup.
    const QString copy = target + QStringLiteral(".db-part");
    const QString part = target + QStringLiteral(".part");
    struct Cleanup {
        QString copy, part;
        bool keepPart = false;
        ~Cleanup()
        {
            FileOps::removeWithJournals(copy);
            if (!keepPart)
                QFile::remove(part);
        }
    } cleanup{copy, part};
    removeLeftovers(dir);
    FileOps::removeWithJournals(copy);

    if (progress)
        progress(0);
    FileLock copyInUse;
    snapshot(db, copy, copyInUse);
    // The quick check reads the copy on the other core while it is packed: both read it from
    // the cache the snapshot has just filled. A damaged copy makes the archive worthless, so the
    // result is waited for before anything is kept. (The future waits for the check on its way
    // out when packing fails.)
    std::future<bool> sound = std::async(std::launch::async, copyIsSound, copy);
    pack(copy, part, moment, level, progress);
    if (!sound.get())
        throw failed(QStringLiteral("数据库文件已损坏，这样的备份无法恢复"));
    // libzip gives the archive the rights the umask allows; it holds every wage.
    if (!FileModes::makeFilePrivate(part))
        throw failed(FailureText::forSystemError(errno));
    if (!archiveIsWhole(part, QFileInfo(copy).size()))
        throw failed(QStringLiteral("写出的备份文件读回时与数据库不一致"));
    if (const int e = FileOps::syncFile(part))
        throw failed(FailureText::forSystemError(e));
    if (QFileInfo::exists(target))
        throw AppError(QStringLiteral("备份文件 %1 已存在，请稍后再备份。").arg(QDir::toNativeSeparators(target)));
    if (const int e = FileOps::renameReplacing(part, target))
        throw failed(FailureText::forSystemError(e));
    cleanup.keepPart = true;
    FileOps::syncFolder(dir);
    // After the copy: the archive holds the log as it was before this backup. A database that
    // cannot be written (read-only) is still backed up.
    try {
        AuditLog::record(db, {AuditKind::Backup, QDir::toNativeSeparators(target), QString()});
    } catch (const DbError &e) {
        qWarning("operation log not written after the backup: %s", qUtf8Printable(e.message()));
    }
    // The log's end as it now is, kept outside the database: a log cut short behind it is found.
    AuditLog::anchorQuietly(db, QStringLiteral("数据备份"));
    if (progress)
        progress(100);
    return target;
}

} // namespace BackupArchive
