#pragma once

#include "store/PermissionId.h"

struct DatabaseConfig;

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The database structure, declared in code with a version (PRAGMA user_version) so that a
// later release can bring an older file up to date step by step.
namespace Schema {

// The version this program makes and works with: that of the last upgrade step in Schema.cpp
// (kept equal to it by a test).
constexpr int CurrentVersion = 16;
int latestVersion();

// The data tables the program works with: the fourteen of the first release, and those later
// versions add through their upgrade steps (gzyf, taxrate, bklayout, wageparam, taxlayout, taxmap,
// taxperson, jjprice, reprice, repriceline, team, teammember, teamrec,
// jjreason). The operation log (oplog) is apart: it grows with
// every operation and is never cleared or compared as data.
QStringList tableNames();

// Creates every table and index on an empty database and stamps the version.
void create(QSqlDatabase db);
// The structure of the first release (version 1), which create() and every upgrade start from.
void createVersion1(QSqlDatabase db);
// The structure of a version (1 to CurrentVersion) as the upgrade steps make it: what a file of
// that version is compared with before it is taken in.
void createAtVersion(QSqlDatabase db, int version);

// Fills the rows a new installation starts with: parameters, the administrator "admin"
// with the given password (hashed) and the permission catalogue.
void deliver(QSqlDatabase db, const QString &adminPassword);

// create + deliver in one transaction.
void createDelivered(QSqlDatabase db, const QString &adminPassword);

// A new delivered database file at path (its folder is made when missing). It is built under
// a temporary name and renamed into place, so an interrupted run never leaves half a file and
// an existing file is never replaced. Throws AppError, with the file untouched, when the file
// exists or cannot be made.
void createDatabaseFile(const QString &path, const QString &adminPassword);

// The delivered tables and rows in an empty database on the server the setting names, in one
// transaction. Throws AppError, with nothing made, when the server cannot be reached or the
// database holds tables of ours already.
void createOnServer(const DatabaseConfig &config, const QString &adminPassword);

// Checks that the open database is one of ours and brings an older version up to date.
// Returns an empty text when it is usable, otherwise the reason it is not.
// With keepCopy, a database file that is about to be upgraded is first copied beside itself
// (upgradeCopyFile), private as the database: an older program refuses the upgraded file, so the
// copy is the way back to it. A copy that cannot be made refuses the upgrade, with the file as it
// was. A database on a server keeps no copy (its own backups cover it).
QString checkAndUpgrade(QSqlDatabase db, bool keepCopy = false);
// data/zt000.mdb of version 8 -> data/zt000.before-upgrade-v8.mdb
QString upgradeCopyFile(const QString &databaseFile, int version);

int version(QSqlDatabase db);

struct RoleEntry {
    PermissionId id;
    const char *name;
};
// Permission catalogue delivered with a new database.
const QList<RoleEntry> &deliveredRoles();

} // namespace Schema
