#pragma once

#include "store/LogKeys.h"
#include "store/PermissionId.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// On a PostgreSQL server the rights are the server's own, not only the windows':
//
// - the owner role (the one that made the tables: init-db, migrate) alone upgrades, restores,
//   reads every table and holds the operation log's key;
// - every operator signs in as a login role of their own ("<prefix>_op_<operno>"), with the
//   server's own password check (SCRAM); the program makes it when the operator is made and
//   drops it with them;
// - each permission is a group role ("<prefix>_p1001"), an operator's login role a member of the
//   groups of the permissions granted to them (the administrator of all), and every table's
//   privileges go to those groups by one table, tableRights() below: a piece-work clerk's role
//   cannot read gzdata;
// - "<prefix>_base" holds what every operator reads, "<prefix>_signin" what a PC reads before
//   anyone has signed in (the operators' numbers and names, for the sign-in dialog);
// - the operation log takes no insert, update or delete from anyone but the owner: entries go in
//   through the owner's function jjgz_log, which numbers, chains and signs them with the key only
//   it reads.
//
// The prefix is the database's name, followed by "_" and the schema when that is not public,
// so that several databases (or the test suite's schemas) on one server keep their roles apart.
namespace ServerRoles {

// How a permission reaches a table. Read is select, Write insert, update and delete (a writer is
// listed as a reader too: its updates and deletes select their rows).
enum Access { Read = 1, Write = 2, ReadWrite = 3 };
struct Grant {
    PermissionId permission; // PermissionId::None: every operator who has signed in
    Access access;
    const char *columns = nullptr; // only these columns ("operno, opername"); null: all
};
struct TableRights {
    const char *table;
    QList<Grant> grants;
    const char *sequence = nullptr; // used by the table's writers (record numbers)
};
// The one place where a table gets its rights on a server: a new table adds its row here.
// A table without a row is the owner's alone.
const QList<TableRights> &tableRights();

// The permissions that have a group role: every one a table names.
QList<PermissionId> permissionsWithRoles();

// Makes or renews, as the owner, everything above: the log's key table and functions, the group
// roles, the table privileges, a login role for every operator (without a password when none is
// known: the owner sets it with setPassword) and their memberships. Idempotent; in the caller's
// transaction. Throws DbError when the connection is not the owner's or may not create roles.
void install(const QSqlDatabase &db);

// The connection is the owner's (or a superuser's).
bool isOwner(const QSqlDatabase &db);

// The role names of this database.
QString prefix(const QSqlDatabase &db);
QString loginRole(const QSqlDatabase &db, const QString &operno);
QString signinRole(const QSqlDatabase &db);
QString permissionRole(const QSqlDatabase &db, PermissionId id);

// The operator's login role made or given a new password (and their stored hash replaced): by the
// owner for anyone, by the operator for themselves, and by whoever may manage operators for an
// account made in the same transaction. The password goes to the server only as a SCRAM
// verifier; hash is its Argon2 hash when already made. In the caller's transaction.
void setPassword(const QSqlDatabase &db, const QString &operno, const QString &password,
                 const QString &hash = QString());
// The login roles and their memberships made to follow the operator and rolelist tables (an
// operator made or deleted, grants changed, operators cleared). In the caller's transaction.
void sync(const QSqlDatabase &db);
// The sign-in role's password (the owner only): the one every PC keeps in ~/.pgpass.
void setSigninPassword(const QSqlDatabase &db, const QString &password);

// Whether the role may sign in with the password on the server db is connected to: empty text
// when it may, otherwise the reason in the user's words. Opens and closes a connection of its own.
QString tryLogin(const QSqlDatabase &db, const QString &role, const QString &password);
// The server takes no empty password: an operator without one cannot sign in there.
inline QString emptyPasswordText()
{
    return QStringLiteral("在数据库服务器上不能用空密码登录，请先设定密码（数据库所有者用 jjgz-cli passwd）");
}

// A wage item's column added to or dropped from gzdata (width 0: a number column), through the
// owner's function: altering the table is the owner's, the item editor is not.
void alterItemColumn(const QSqlDatabase &db, bool add, const QString &column, int width);

// The log's keys moving with its entries (the owner only): keys of this PC (LogKeys) that
// entries on the server name and the server lacks are kept there, not used for new entries; and
// the server's keys, for a copy of its data into a file here.
void keepKeys(const QSqlDatabase &server);
QList<LogKeys::Key> serverKeys(const QSqlDatabase &server);

// Each operator with their login role and whether it exists on the server, for the owner's
// listing.
struct Login {
    QString operno;
    QString opername;
    QString role;
    bool exists = false;
};
QList<Login> logins(const QSqlDatabase &db);

} // namespace ServerRoles
