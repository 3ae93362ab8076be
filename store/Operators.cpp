/*
 * Reads and changes the operator accounts and the rolelist grants through SqlQuery, checking
 * passwords with Password and writing entries with AuditLog. Each function that writes opens a
 * Transaction and calls commit as its last step, after its audit entry has been appended inside
 * the same transaction. Password::hash always runs before the transaction opens. Grants are keyed
 * by operator name, not number, so create and remove look at nameExists before clearing a name's
 * grants. The two sign-in functions log with AuditLog::record and catch DbError, so a log that
 * cannot be written never changes their result.
 */
#include "store/Operators.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Dialect.h"
#include "store/Password.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <algorithm>

namespace Operators {

QList<OperatorRow> list(const QSqlDatabase &db)
{
    QList<OperatorRow> rows;
    SqlQuery q(db, QStringLiteral("select operno, opername from operator order by operno"));
    q.exec();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString()});
    return rows;
}

// Only the first row for the number is checked; a number with no account gives false, the same as
// a wrong password.
bool checkPassword(const QSqlDatabase &db, const QString &operno, const QString &password)
{
    SqlQuery q(db, QStringLiteral("select pwd from operator where operno=:no"));
    q.bind(QStringLiteral(":no"), operno).exec();
    if (!q.next())
        return false;
    return Password::verify(q.value(0).toString(), password);
}

bool signIn(const QSqlDatabase &db, const QString &operno, const QString &password)
{
    const bool ok = checkPassword(db, operno, password);
    SqlQuery name(db, QStringLiteral("select opername from operator where operno=:no"));
    name.bind(QStringLiteral(":no"), operno);
    // For a number with no account, scalar gives no value and the name is empty text, so the
    // failed attempt is logged under an empty name.
    const QString opername = name.scalar().toString();
    try {
        // Written for both outcomes; a DbError only produces a warning, and ok is returned
        // unchanged.
        AuditLog::record(db, {ok ? AuditKind::SignIn : AuditKind::SignInFailed, opername, QString(), opername});
    } catch (const DbError &e) {
        qWarning("operation log not written at sign-in: %s", qUtf8Printable(e.message()));
    }
    return ok;
}

// Every account whose name matches is read in operno order; stored ends as the spelling of the
// last row, which is the name returned on success.
QString signInByName(const QSqlDatabase &db, const QString &opername, const QString &password, const QString &where,
                     QString *logFailure)
{
    QStringList hashes;
    QString stored;
    {
        SqlQuery q(db, QStringLiteral("select opername, pwd from operator where opername=:name order by operno"));
        q.bind(QStringLiteral(":name"), opername).exec();
        while (q.next()) {
            stored = q.value(0).toString();
            hashes << q.value(1).toString();
        }
    }
    // any_of stops at the first hash that matches; each verify is a full Argon2 check, so a
    // failure costs one check per account of the name.
    const bool ok = std::any_of(hashes.cbegin(), hashes.cend(),
                                [&](const QString &hash) { return Password::verify(hash, password); });
    if (ok)
        return stored;
    // When no account has the name, stored is still empty and the name as typed is logged instead.
    const QString named = stored.isEmpty() ? opername : stored;
    try {
        AuditLog::record(db, {AuditKind::SignInFailed, named, where, named});
    } catch (const DbError &e) {
        // A caller that passes logFailure gets the reason to report itself; otherwise it only goes
        // to the warning output.
        if (logFailure)
            *logFailure = e.message();
        else
            qWarning("operation log not written at sign-in: %s", qUtf8Printable(e.message()));
    }
    return QString();
}

bool ownsDatabase(const QSqlDatabase &db)
{
    if (!Dialect::isServer(db))
        return true;
    // On a server the role counts when it is a member of the current database's owner role. If the
    // query returns no row, scalar gives no value and toBool gives false.
    SqlQuery q(db, QStringLiteral("select pg_has_role(current_user, d.datdba, 'MEMBER') from pg_database d"
                                  " where d.datname = current_database()"));
    return q.scalar().toBool();
}

bool numberExists(const QSqlDatabase &db, const QString &operno)
{
    SqlQuery q(db, QStringLiteral("select 1 from operator where operno=:no limit 1"));
    q.bind(QStringLiteral(":no"), operno).exec();
    return q.next();
}

bool nameExists(const QSqlDatabase &db, const QString &opername)
{
    SqlQuery q(db, QStringLiteral("select 1 from operator where opername=:name limit 1"));
    q.bind(QStringLiteral(":name"), opername);
    return q.scalar().isValid();
}

namespace {

// Removes every grant of the name, whichever account it was made for.
void dropGrants(const QSqlDatabase &db, const QString &opername)
{
    SqlQuery(db, QStringLiteral("delete from rolelist where opername=:name"))
        .bind(QStringLiteral(":name"), opername)
        .exec();
}

} // namespace

void create(const QSqlDatabase &db, const QString &operno, const QString &opername, const QString &password)
{
    const QString hash = Password::hash(password); // slow on purpose: not inside the transaction
    Transaction t(db);
    // Checked before the insert: when no account has this name yet, grants left over under it are
    // cleared; when another account already has it, the new account shares that account's grants.
    if (!nameExists(db, opername))
        dropGrants(db, opername);
    SqlQuery(db, QStringLiteral("insert into operator(operno, opername, pwd) values(:no, :name, :pwd)"))
        .bind(QStringLiteral(":no"), operno)
        .bind(QStringLiteral(":name"), opername)
        .bind(QStringLiteral(":pwd"), hash)
        .exec();
    // append, unlike record in the sign-in functions, is not wrapped in a catch, so a failure here
    // reaches the caller before commit.
    AuditLog::append(db, {AuditKind::OperatorAdded, opername, QStringLiteral("编号：%1").arg(operno)});
    t.commit();
}

void remove(const QSqlDatabase &db, const QString &operno)
{
    Transaction t(db);
    // The name is read before the delete because the row is gone afterwards.
    SqlQuery name(db, QStringLiteral("select opername from operator where operno=:no"));
    name.bind(QStringLiteral(":no"), operno);
    const QVariant opername = name.scalar();
    SqlQuery(db, QStringLiteral("delete from operator where operno=:no"))
        .bind(QStringLiteral(":no"), operno)
        .exec();
    // nameExists runs after the delete, so grants are cleared only when no other account keeps the
    // name. For an unknown number, opername has no value: the delete removes nothing, nothing is
    // logged, and the transaction still commits.
    if (opername.isValid() && !nameExists(db, opername.toString()))
        dropGrants(db, opername.toString());
    if (opername.isValid())
        AuditLog::append(db, {AuditKind::OperatorDeleted, opername.toString(), QStringLiteral("编号：%1").arg(operno)});
    t.commit();
}

bool changePassword(const QSqlDatabase &db, const QString &opername, const QString &oldPassword,
                    const QString &newPassword)
{
    SqlQuery q(db, QStringLiteral("select operno, pwd from operator where opername=:name"));
    q.bind(QStringLiteral(":name"), opername).exec();
    // Verification and hashing both run before any transaction, so a wrong old password writes
    // nothing.
    if (!q.next() || !Password::verify(q.value(1).toString(), oldPassword))
        return false;
    const QString operno = q.value(0).toString();
    // Ends the select's open result before the transaction and the update start.
    q.raw().finish();
    const QString hash = Password::hash(newPassword);
    Transaction t(db);
    SqlQuery(db, QStringLiteral("update operator set pwd=:pwd where operno=:no"))
        .bind(QStringLiteral(":pwd"), hash)
        .bind(QStringLiteral(":no"), operno)
        .exec();
    AuditLog::append(db, {AuditKind::PasswordChanged, opername, QString()});
    t.commit();
    return true;
}

int setPassword(const QSqlDatabase &db, const QString &opername, const QString &newPassword)
{
    // Every account with this name gets the new hash; zero changed rows means no such name, and
    // then nothing is logged.
    const QString hash = Password::hash(newPassword);
    Transaction t(db);
    SqlQuery q(db, QStringLiteral("update operator set pwd=:pwd where opername=:name"));
    q.bind(QStringLiteral(":pwd"), hash).bind(QStringLiteral(":name"), opername).exec();
    const int changed = q.numRowsAffected();
    if (changed > 0)
        AuditLog::append(db, {AuditKind::PasswordChanged, opername, QStringLiteral("重设密码")});
    t.commit();
    return changed;
}

QStringList namesExceptAdmin(const QSqlDatabase &db)
{
    // opername compares without regard to letter case, so Admin is left out as well.
    SqlQuery q(db, QStringLiteral("select opername from operator where opername<>:admin order by operno"));
    q.bind(QStringLiteral(":admin"), QStringLiteral("admin")).exec();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace Operators

namespace Roles {

namespace {
// Runs the query as the caller prepared and bound it, and collects the first column as ints.
QList<int> ids(SqlQuery &q)
{
    q.exec();
    QList<int> result;
    while (q.next())
        result << q.value(0).toInt();
    return result;
}
} // namespace

QList<RoleRow> grantable(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("select roleid, rolename from roles where flag=0 order by roleid"));
    q.exec();
    QList<RoleRow> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString().trimmed()});
    return rows;
}

QList<int> switchedOff(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("select roleid from roles where flag=1 order by roleid"));
    return ids(q);
}

QString name(const QSqlDatabase &db, int id)
{
    SqlQuery q(db, QStringLiteral("select rolename from roles where roleid=:id"));
    const QString found = q.bind(QStringLiteral(":id"), id).scalar().toString().trimmed();
    // Falls back to the id: role 7 with no row, or only blanks as its name, gives "7".
    return found.isEmpty() ? QString::number(id) : found;
}

QList<int> granted(const QSqlDatabase &db, const QString &opername)
{
    SqlQuery q(db, QStringLiteral("select roleid from rolelist where opername=:name order by roleid"));
    q.bind(QStringLiteral(":name"), opername);
    return ids(q);
}

void saveGrants(const QSqlDatabase &db, const QString &opername, const QList<int> &added,
                const QList<int> &withdrawn)
{
    // With nothing to add or withdraw, no transaction is opened and nothing is logged.
    if (added.isEmpty() && withdrawn.isEmpty())
        return;
    Transaction t(db);
    // Checked inside the transaction, so grants are never written for an operator deleted before
    // it began.
    if (!Operators::nameExists(db, opername))
        throw StaleDataError::record();
    // An id that is already granted, or that is listed twice in added, inserts nothing. Each
    // placeholder appears once in the text, so the name and the id are each bound under two names.
    SqlQuery insert(db, QStringLiteral("insert into rolelist(opername, roleid) select :name, :id"
                                       " where not exists (select 1 from rolelist where opername=:name2"
                                       " and roleid=:id2)"));
    for (int id : added)
        insert.bind(QStringLiteral(":name"), opername)
            .bind(QStringLiteral(":id"), id)
            .bind(QStringLiteral(":name2"), opername)
            .bind(QStringLiteral(":id2"), id)
            .exec();
    SqlQuery remove(db, QStringLiteral("delete from rolelist where opername=:name and roleid=:id"));
    // Withdrawing an id the operator does not have deletes no row and is not an error.
    for (int id : withdrawn)
        remove.bind(QStringLiteral(":name"), opername).bind(QStringLiteral(":id"), id).exec();
    // Looks up each name inside the transaction, one query per id.
    const auto names = [&](const QList<int> &ids) {
        QStringList list;
        for (int id : ids)
            list << name(db, id);
        return list.join(QStringLiteral("、"));
    };
    QStringList detail;
    if (!added.isEmpty())
        detail << QStringLiteral("授予：") + names(added);
    if (!withdrawn.isEmpty())
        detail << QStringLiteral("收回：") + names(withdrawn);
    // Example: added {3, 5} and withdrawn {2} with no names in the catalogue gives the detail
    // "授予：3、5；收回：2".
    AuditLog::append(db, {AuditKind::GrantsChanged, opername, detail.join(QStringLiteral("；"))});
    t.commit();
}

} // namespace Roles
