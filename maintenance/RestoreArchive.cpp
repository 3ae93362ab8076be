#include "maintenance/RestoreArchive.h"

#include "maintenance/BackupArchive.h"
#include "maintenance/DatabaseCheck.h"
#include "maintenance/FailureText.h"
#include "maintenance/FileOps.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Schema.h"
#include "store/DatabaseCopy.h"
#include "store/Dialect.h"
#include "store/Transaction.h"
#include "store/FileModes.h"
#include "store/Session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStorageInfo>
#include <QUuid>
#include <cerrno>
#include <optional>
#include <sqlite3.h>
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

// Where the progress stands after the extraction and after the check; 100 once the database is
// replaced and open again.
constexpr int ExtractedPercent = 80;
constexpr int CheckedPercent = 90;

QString zipReason(zip_error_t *error)
{
    return FailureText::forZipError(zip_error_code_zip(error), zip_error_code_system(error));
}

// The extracted copy of a restore under way: zt000.restore-XXXXXX.mdb. One that a killed restore
// left is removed by the next one, with whatever journal SQLite's check left beside it.
const QString kExtractInfix = QStringLiteral(".restore-");

QString baseOf(const QString &databaseFile)
{
    return QFileInfo(databaseFile).completeBaseName();
}

// zt000.before-restore-yyyyMMdd_HHmmss.mdb
QString keptName(const QString &databaseFile, const QDateTime &moment)
{
    const QFileInfo fi(databaseFile);
    return fi.completeBaseName() + QStringLiteral(".before-restore-") +
           moment.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('.') + fi.suffix();
}

QRegularExpression keptPattern(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    return QRegularExpression(QStringLiteral("^%1\\.before-restore-\\d{8}_\\d{6}\\.%2$")
                                  .arg(QRegularExpression::escape(fi.completeBaseName()),
                                       QRegularExpression::escape(fi.suffix())));
}

// What interrupted restores leave, and nothing else: their extracted copies (with SQLite's
// journal files) and the half-made kept copies.
QRegularExpression leftoverPattern(const QString &databaseFile)
{
    const QFileInfo fi(databaseFile);
    const QString base = QRegularExpression::escape(fi.completeBaseName());
    const QString suffix = QRegularExpression::escape(fi.suffix());
    return QRegularExpression(
        QStringLiteral("^(%1\\.restore-[A-Za-z0-9]{6}\\.%2(-journal|-wal|-shm)?|%1\\.before-restore-\\d{8}_\\d{6}\\.%2\\.part)$")
            .arg(base, suffix));
}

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

QString moreThanOneDatabaseText()
{
    return QStringLiteral("备份文件中有不止一个 zt000.mdb，无法确定恢复哪一个");
}

// libzip refuses, in its consistency check, an archive in which two entries have the same name.
// Which name it is tells the user what is wrong: read again without that check, only to find it.
QString duplicateEntryText(const QString &archive)
{
    int code = 0;
    ZipArchive zip;
    zip.za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    QSet<QString> seen;
    const zip_int64_t entries = zip.za ? zip_get_num_entries(zip.za, 0) : 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(zip.za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString entry = QString::fromUtf8(name);
        if (seen.contains(entry))
            return baseName(entry).compare(QLatin1String(BackupArchive::EntryName), Qt::CaseInsensitive) == 0
                       ? moreThanOneDatabaseText()
                       : QStringLiteral("备份文件中有两个同名的文件“%1”，不是本程序的备份").arg(entry);
        seen.insert(entry);
    }
    return QStringLiteral("备份文件中有同名的文件，不是本程序的备份");
}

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

QStringList RestoreArchive::keptCopies(const QString &databaseFile)
{
    const QDir dir = QFileInfo(databaseFile).absoluteDir();
    const QRegularExpression kept = keptPattern(databaseFile);
    QStringList found;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (kept.match(name).hasMatch())
            found << dir.filePath(name);
    return found; // the names sort by the moment of the restore
}

RestoreArchive::RestoreArchive(const QString &archive, const QString &databaseFile)
    : m_archive(QFileInfo(archive).absoluteFilePath()), m_database(QFileInfo(databaseFile).absoluteFilePath())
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
    if (!zip.za && code == ZIP_ER_EXISTS)
        throw refused(duplicateEntryText(m_archive));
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
        throw refused(moreThanOneDatabaseText());

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.za, found.first(), 0, &st) != 0)
        throw refused(QStringLiteral("备份文件已损坏（%1）").arg(zipReason(zip_get_error(zip.za))));
    const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;

    const QString folder = QFileInfo(m_database).absolutePath();
    if (!FileModes::makePrivatePath(folder))
        throw refused(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (size > 0 && available >= 0 && available < size + (1 << 20))
        throw refused(QStringLiteral("磁盘空间不足"));
    const QDir dir(folder);
    const QString archivePath = QFileInfo(m_archive).absoluteFilePath();
    const QRegularExpression leftover = leftoverPattern(m_database);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (leftover.match(name).hasMatch() && dir.filePath(name) != archivePath)
            QFile::remove(dir.filePath(name));

    // Made private to its owner by QTemporaryFile, whatever the umask.
    m_extracted = std::make_unique<QTemporaryFile>(
        dir.filePath(baseOf(m_database) + kExtractInfix + QStringLiteral("XXXXXX.") + QFileInfo(m_database).suffix()));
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
    // The database's own length, from its header: nothing beyond it is written, so an archive
    // with a gigabyte after a small database costs neither the time nor the disk.
    QByteArray header;
    qint64 declared = -1;
    for (;;) {
        // libzip checks the entry's checksum when its end is read.
        const zip_int64_t n = zip_fread(entry.file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            throw refused(QStringLiteral("备份文件已损坏（%1）").arg(zipReason(zip_file_get_error(entry.file))));
        if (n == 0)
            break;
        if (header.size() < 100) {
            header += QByteArray::fromRawData(buffer.constData(), int(qMin<zip_int64_t>(n, 100 - header.size())));
            if (header.size() >= 16 && !header.startsWith(QByteArray("SQLite format 3", 16)))
                throw refused(QStringLiteral("备份文件中的 zt000.mdb 不能使用（不是数据库文件）"));
            if (header.size() == 100) {
                declared = DeclaredDatabaseSize(header);
                if (declared < 0)
                    throw refused(QStringLiteral("备份文件中的 zt000.mdb 不能使用（数据库文件已损坏）"));
                if (size > declared)
                    throw refused(QStringLiteral("备份文件中的 zt000.mdb 不能使用（文件比其中的数据库长 %1 字节）")
                                      .arg(size - declared));
            }
        }
        if (m_extracted->write(buffer.constData(), n) != n)
            throw refused(QStringLiteral("无法写入数据库文件（%1）").arg(FailureText::forSystemError(errno)));
        done += n;
        // More than the archive declares is a damaged or hostile archive, not a bigger database.
        if (size >= 0 && done > size)
            throw refused(QStringLiteral("备份文件已损坏（数据长度不符）"));
        if (declared >= 0 && done > declared)
            throw refused(QStringLiteral("备份文件中的 zt000.mdb 不能使用（文件比其中的数据库长）"));
        // Extracting is most of the work; the check and the replacing take the rest.
        const int percent = size > 0 ? int(qMin<qint64>(done * ExtractedPercent / size, ExtractedPercent)) : 0;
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
        progress(CheckedPercent);
}

void RestoreArchive::logArrival(const QString &kept)
{
    const QString connection = QUuid::createUuid().toString();
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(m_extracted->fileName());
        try {
            if (!db.open())
                throw AppError(db.lastError().text());
            // An archive of an older version gets its log here, as opening it would give it.
            if (const QString refusal = Schema::checkAndUpgrade(db); !refusal.isEmpty())
                throw AppError(refusal);
            const QString detail = kept.isEmpty()
                                       ? QStringLiteral("原来没有数据库")
                                       : QStringLiteral("原数据库保存为 %1").arg(QFileInfo(kept).fileName());
            Transaction t(db);
            AuditLog::append(db, {AuditKind::Restore, QDir::toNativeSeparators(m_archive), detail, m_operator});
            t.commit();
        } catch (const AppError &e) {
            failure = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw refused(QStringLiteral("无法写入操作日志（%1）").arg(failure));
}

void RestoreArchive::install()
{
    if (!m_extracted)
        throw AppError(QStringLiteral("没有可恢复的数据"));
    const QString folder = QFileInfo(m_database).absolutePath();
    QString keptAs;

    if (QFileInfo::exists(m_database)) {
        settle(m_database);

        // The database being replaced stays beside it: a second name for the same file where
        // the file system allows, a copy otherwise. Named by the moment, and always after the
        // newest kept so far (a second restore within the same second takes the next second), so
        // that the names sort as the restores ran.
        QDateTime moment = QDateTime::currentDateTime();
        moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
        if (const QStringList kept = keptCopies(m_database); !kept.isEmpty()) {
            const QString stamp = QFileInfo(kept.last()).completeBaseName().section(QLatin1Char('-'), -1);
            const QDateTime newest = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd_HHmmss"));
            if (newest.isValid() && newest >= moment)
                moment = newest.addSecs(1);
        }
        const QString kept = QDir(folder).filePath(keptName(m_database, moment));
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
        // It holds what the database held: for its owner alone.
        FileModes::makeFilePrivate(kept);
        keptAs = kept;
    }
    logArrival(keptAs);

    // The restored file is for its owner alone, as the database always is.
    FileModes::makeFilePrivate(m_extracted->fileName());

    // The one step that changes the database: an atomic rename.
    if (const int e = FileOps::renameReplacing(m_extracted->fileName(), m_database))
        throw refused(QStringLiteral("无法替换数据库文件（%1）").arg(FailureText::forSystemError(e)));
    m_extracted->setAutoRemove(false);
    m_extracted.reset();
    FileOps::syncFolder(folder);

    // The oldest kept copies go once there are more than KeptCopies.
    const QStringList kept = keptCopies(m_database);
    for (qsizetype i = 0; i + KeptCopies < kept.size(); ++i)
        FileOps::removeWithJournals(kept[i]);
}

void RestoreArchive::installOnServer(const QSqlDatabase &server)
{
    if (!m_extracted)
        throw AppError(QStringLiteral("没有可恢复的数据"));
    const QString name = QUuid::createUuid().toString();
    QString failure;
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        file.setDatabaseName(m_extracted->fileName());
        file.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        try {
            if (!file.open())
                throw refused(QStringLiteral("备份中的数据库无法打开"));
            Transaction t(server);
            DatabaseCopy::clearRows(server);
            DatabaseCopy::matchItemColumns(file, server);
            DatabaseCopy::copyRows(file, server);
            const QStringList tables = DatabaseCopy::commonTables(file, server);
            const QStringList unlike =
                DatabaseCopy::differences(DatabaseCopy::sums(file, tables), DatabaseCopy::sums(server, tables)) +
                DatabaseCopy::totalsDifferences(file, server);
            if (!unlike.isEmpty())
                throw refused(QStringLiteral("恢复到服务器的数据与备份不一致：%1").arg(unlike.join(QStringLiteral("，"))));
            // The restored data brings its own log; the restore goes on its end, in the same
            // transaction.
            AuditLog::append(server, {AuditKind::Restore, QDir::toNativeSeparators(m_archive),
                                      QStringLiteral("恢复到服务器"), m_operator});
            t.commit();
        } catch (const AppError &e) {
            failure = e.message();
        }
        file.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw AppError(failure);
}

bool RestoreArchive::run(Session &session, const QString &databaseFile, const QString &archive, const Progress &progress)
{
    if (Dialect::isServer(session.database())) {
        std::optional<Session::SoleUse> sole;
        try {
            sole.emplace(session);
        } catch (const AppError &e) {
            throw refused(e.message());
        }
        // The archive is opened and checked beside where the file would be, as on a PC of its own.
        FileModes::makePrivatePath(QFileInfo(databaseFile).absolutePath());
        RestoreArchive restore(archive, databaseFile);
        restore.setOperator(AuditLog::actor(session.database()));
        restore.extract(progress);
        if (!session.closeViews(true))
            return false;
        restore.installOnServer(session.database());
        // Every window reads the restored data again.
        if (!session.reconnect())
            throw AppError(QStringLiteral("数据已恢复，但无法打开数据库（%1）").arg(session.lastConnectError()));
        if (progress)
            progress(100);
        return true;
    }

    // Taken before anything is extracted: a program that has the database open would go on with
    // data that is gone. Also keeps two restores apart.
    std::optional<Session::SoleUse> sole;
    try {
        sole.emplace(session, databaseFile);
    } catch (const AppError &e) {
        throw refused(e.message());
    }
    RestoreArchive restore(archive, databaseFile);
    restore.setOperator(AuditLog::actor(session.database()));
    restore.extract(progress);

    // No window goes on with the data it read before; typed values are asked about.
    if (!session.closeViews(true))
        return false;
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
    if (progress)
        progress(100);
    return true;
}
