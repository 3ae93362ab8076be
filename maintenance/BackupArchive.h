#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Backup archives of the database: a standard ZIP file "jjgz" + yyyyMMdd_HHmmss + ".bak"
// with one entry, zt000.mdb, deflated (at DefaultLevel), that any ZIP tool opens.
namespace BackupArchive {

// How hard the database is deflated: on a ten-year file level 1 packs in a fraction of the time
// of level 6 for an archive a little larger (figures in bench/tenyear).
inline constexpr int DefaultLevel = 1;

// The entry name of the database inside an archive.
inline constexpr const char *EntryName = "zt000.mdb";

// Where the backup folder is remembered (config.ini) and the folder used before one was
// chosen: the user's home folder, with a trailing separator.
inline constexpr const char *ConfigSection = "Backup";
inline constexpr const char *ConfigKey = "BkDir";
QString defaultFolder();

// jjgz20150103_142530.bak for 2015-01-03 14:25:30.
QString fileName(const QDateTime &moment);

// The refusal for a folder typed or chosen for the backup, or empty text:
// "请选择备份文件存放的目录" when it is empty, "目录不正确" when it is not an existing folder.
QString checkFolder(const QString &folder);

// Per cent (0 to 100) of the compression done.
using Progress = std::function<void(int percent)>;

// Writes the archive of the open database into the folder and returns its path.
//
// The copy is taken through SQLite's online backup, so it is consistent even while the
// connection stays open, and passes SQLite's quick check before it is packed: a damaged
// database is refused (a restore would refuse its backup); the check runs while the copy is
// packed. The archive is written under a temporary name in the folder, opened again with
// libzip's consistency checks (one deflated entry of the copy's size; it is not inflated again,
// a restore checks its checksum), synced, and only then renamed to its own name; a failure
// (a full disk, no permission to write) throws AppError saying why and leaves nothing behind in
// the folder. An archive of the same name is never replaced.
// level: the deflate level (1 to 9), for the benchmark that compares them.
QString create(const QSqlDatabase &db, const QString &folder, const QDateTime &moment, const Progress &progress = {},
               int level = DefaultLevel);

} // namespace BackupArchive
