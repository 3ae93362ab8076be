#pragma once

#include <QString>

// The few file-system steps that make replacing a file safe: data forced to the disk before a
// rename, and the rename itself forced to the disk after it.
namespace FileOps {

// fsync of the file; the system error number, or 0.
int syncFile(const QString &path);
// fsync of the folder, so that a rename done in it survives a power cut; best effort.
void syncFolder(const QString &folder);

// rename(2): atomic, replaces an existing target. The system error number, or 0.
int renameReplacing(const QString &from, const QString &to);

// Removes the file and the journal files SQLite may have left beside it; nothing for an empty path.
void removeWithJournals(const QString &path);

} // namespace FileOps
