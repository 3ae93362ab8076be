#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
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
// entry is extracted to a temporary file beside the database, never longer than the database its
// header describes, and checked before anything of it runs (CheckDatabaseFile: our structure and
// nothing else, the administrator, SQLite's check); a damaged or foreign archive, or one without
// zt000.mdb, throws AppError and leaves the database as it was. Every database a restore
// replaces is kept beside it as zt000.before-restore-yyyyMMdd_HHmmss.mdb, the newest KeptCopies
// of them, so that restoring the wrong archive, twice even, can be undone.
class RestoreArchive {
public:
    using Progress = std::function<void(int percent)>;

    // How many replaced databases are kept.
    static constexpr int KeptCopies = 5;

    // The whole restore for the running program and the command line. The database is taken for
    // this program alone first (refused while another program has it open); the archive is
    // extracted and checked while the session's connection stays open; then the session's windows
    // are closed (asking where typed values would be lost), the connection closed, the file
    // replaced and the connection opened on it again, in every case. Progress reaches 100 only
    // when the restore is done: a refused one leaves it where it stopped. Throws AppError with the
    // reason when nothing was restored; returns false when the user kept the windows (nothing
    // restored either).
    static bool run(Session &session, const QString &databaseFile, const QString &archive,
                    const Progress &progress = {});

    // The kept copies of replaced databases beside the database file, oldest first.
    static QStringList keptCopies(const QString &databaseFile);

    RestoreArchive(const QString &archive, const QString &databaseFile);
    ~RestoreArchive();
    RestoreArchive(const RestoreArchive &) = delete;
    RestoreArchive &operator=(const RestoreArchive &) = delete;

    // Extracts zt000.mdb into a temporary file beside the database and checks it; progress
    // follows the extraction. Removes what interrupted restores left in the folder first.
    // Throws AppError.
    void extract(const Progress &progress = {});

    // Keeps the current database as zt000.before-restore-yyyyMMdd_HHmmss.mdb and renames the
    // extracted copy into its place. No connection of this program may be open on the database.
    // Throws AppError with the database unchanged when another program is writing to it.
    //
    // The restored database records its own arrival in its operation log (the archive, and the
    // name the replaced database is kept under) before it takes the database's place, so that
    // the two happen together. The replaced database keeps its log in the kept copy.
    void install();
    // Who is named in that entry.
    void setOperator(const QString &opername) { m_operator = opername; }
    // On a server: the extracted, checked database replaces the server's data in one
    // transaction (rows and wage item columns), proved by row counts and checksums.
    void installOnServer(const QSqlDatabase &server);

private:
    void logArrival(const QString &kept);

    QString m_operator;
    QString m_archive;
    QString m_database;
    std::unique_ptr<QTemporaryFile> m_extracted;
};
