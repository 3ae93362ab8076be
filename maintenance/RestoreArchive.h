#pragma once

#include <QString>
#include <QTemporaryFile>
#include <functional>
#include <memory>

class Session;

// Puts the database of a backup archive in place of the program's database file, so that at
// every moment, even if the process is killed, the file is either the old database or the
// restored one, never a mixture or a half-written file.
//
// Only the entry whose base name is zt000.mdb is taken, wherever the archive keeps it; other
// entries and folder parts of names are ignored, so an archive never writes anything else. The
// entry is extracted to a temporary file beside the database and checked the way a database
// is checked before the program uses it (CheckDatabaseFile); a damaged or foreign archive, or
// one without zt000.mdb, throws AppError and leaves the database as it was. The database being
// replaced is kept beside it as zt000.before-restore.mdb (one copy, replaced by the next
// restore), so choosing the wrong archive can be undone.
class RestoreArchive {
public:
    using Progress = std::function<void(int percent)>;

    // The whole restore for the running program and the command line: extracts and checks while
    // the session's connection stays open, then closes it, replaces the file and opens the
    // connection on it again, in every case. Throws AppError with the reason when nothing was
    // restored.
    static void run(Session &session, const QString &databaseFile, const QString &archive,
                    const Progress &progress = {});

    // The file the replaced database is kept as.
    static QString keptCopyPath(const QString &databaseFile);

    RestoreArchive(const QString &archive, const QString &databaseFile);
    ~RestoreArchive();
    RestoreArchive(const RestoreArchive &) = delete;
    RestoreArchive &operator=(const RestoreArchive &) = delete;

    // Extracts zt000.mdb into a temporary file beside the database and checks it; progress
    // follows the extraction. Throws AppError.
    void extract(const Progress &progress = {});

    // Keeps the current database as zt000.before-restore.mdb and renames the extracted copy into
    // its place. No connection of this program may be open on the database. Throws AppError
    // with the database unchanged when another program is writing to it.
    void install();

private:
    QString m_archive;
    QString m_database;
    std::unique_ptr<QTemporaryFile> m_extracted;
};
