#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Sign-in accounts (table operator). Passwords are kept only as hashes (see Password).
struct OperatorRow {
    QString operno;
    QString opername;
};

namespace Operators {

// Every account in operator-number order.
QList<OperatorRow> list(const QSqlDatabase &db);

// True when the account with this number exists and the password matches its hash.
bool checkPassword(const QSqlDatabase &db, const QString &operno, const QString &password);
// checkPassword for the sign-in dialog, which leaves an entry in the operation log either way
// (the account's name only). A log that cannot be written does not keep anyone out.
bool signIn(const QSqlDatabase &db, const QString &operno, const QString &password);
// Sign-in by name (the command line, where no list is chosen from): an account of that name, in
// any letter case, whose password matches; names may repeat, so every account of the name is
// tried. Returns the name as stored, or empty text when no account of the name has the password.
// A failed attempt is logged (登录失败, where - the command - as the entry's detail); a sign-in
// that succeeds writes nothing of its own: a command that changes nothing leaves the database as
// it was (a damaged one that is being backed up, a read-only one), and what a command changes is
// logged under the operator anyway. When the failure cannot be logged the reason goes to
// *logFailure.
QString signInByName(const QSqlDatabase &db, const QString &opername, const QString &password, const QString &where,
                     QString *logFailure = nullptr);
bool nameExists(const QSqlDatabase &db, const QString &opername);

// Whether the connection may reset a forgotten password without anyone signing in: only who
// could change the database without the program anyway. On SQLite that is whoever has it open
// (the program opens no database file or folder of another user); on a server, a role that
// owns the database.
bool ownsDatabase(const QSqlDatabase &db);

bool numberExists(const QSqlDatabase &db, const QString &operno);
// Grants belong to a name, so they go with the last account of that name: remove() deletes
// them when no other account keeps the name, and create() of a name no account has starts it
// without any (leftovers of an account deleted before), so that a new clerk never inherits the
// rights of an old one. Each in one transaction.
void create(const QSqlDatabase &db, const QString &operno, const QString &opername, const QString &password);
void remove(const QSqlDatabase &db, const QString &operno);

// Checks the old password of the named operator; false (and nothing written) when it does
// not match.
bool changePassword(const QSqlDatabase &db, const QString &opername, const QString &oldPassword,
                    const QString &newPassword);

// Sets the password without knowing the old one (the command-line tool's recovery path).
// Returns the number of accounts changed.
int setPassword(const QSqlDatabase &db, const QString &opername, const QString &newPassword);

// Names of every account except the administrator (admin in any capitals), in
// operator-number order: the accounts permissions are granted to.
QStringList namesExceptAdmin(const QSqlDatabase &db);

} // namespace Operators

// Permissions: the catalogue (table roles) and the grants (table rolelist), keyed by the
// operator's name.
struct RoleRow {
    int id = 0;
    QString name; // trimmed
};

namespace Roles {

// Ordinary permissions (flag 0), the ones that can be granted, in id order.
QList<RoleRow> grantable(const QSqlDatabase &db);
// Commands switched off in this installation (flag 1), in id order.
QList<int> switchedOff(const QSqlDatabase &db);
// The permission's name in the catalogue (trimmed), or its number when the catalogue has none.
QString name(const QSqlDatabase &db, int id);
// Ids granted to the operator, in id order.
QList<int> granted(const QSqlDatabase &db, const QString &opername);
// Adds and withdraws grants in one transaction; ids in neither list are not touched, and a grant
// someone else made or withdrew meanwhile is left as it is. An operator deleted meanwhile gets
// nothing (StaleDataError::record()).
void saveGrants(const QSqlDatabase &db, const QString &opername, const QList<int> &added,
                const QList<int> &withdrawn);

} // namespace Roles
