#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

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

bool numberExists(const QSqlDatabase &db, const QString &operno);
void create(const QSqlDatabase &db, const QString &operno, const QString &opername, const QString &password);
void remove(const QSqlDatabase &db, const QString &operno);

// Checks the old password of the named operator; false (and nothing written) when it does
// not match.
bool changePassword(const QSqlDatabase &db, const QString &opername, const QString &oldPassword,
                    const QString &newPassword);

// Sets the password without knowing the old one (the command-line tool's recovery path).
// Returns the number of accounts changed.
int setPassword(const QSqlDatabase &db, const QString &opername, const QString &newPassword);

} // namespace Operators
