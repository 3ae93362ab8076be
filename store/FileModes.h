#pragma once

#include <QString>

// The database holds every wage and the operators' password hashes: its folder is for its owner
// alone (0700) and so are the database, its journal and every backup (0600), whatever the umask.
// SQLite gives a journal the rights of its database file.
namespace FileModes {

// Takes group's and others' rights away from the file (0600); false when that fails.
bool makeFilePrivate(const QString &path);
// The same for a folder (0700).
bool makeFolderPrivate(const QString &folder);

// Makes the folder and every missing folder above it, each for its owner alone (0700, whatever
// the umask); folders that exist stay as they are. False when one cannot be made.
bool makePrivatePath(const QString &folder);

// The refusal of a database whose file, or the folder it lies in, belongs to another user;
// empty when both are the user's own or do not exist yet. Another local user could have put such
// a file in place of the database, so the program works on none.
QString foreignOwnerRefusal(const QString &databaseFile);

// Takes group's and others' rights away from the database file and the folder it lies in (the
// owner's stay as they are), where they are ours. Best effort: a file of another owner, or on a file system without these rights, stays as it is.
void keepDatabasePrivate(const QString &databaseFile);

} // namespace FileModes
