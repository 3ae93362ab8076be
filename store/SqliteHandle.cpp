/*
 * Reaches the SQLite library beneath a Qt connection: SqliteHandle unwraps the driver's handle,
 * and the other two report failures in SqlErrorText's words.
 */
#include "store/SqliteHandle.h"

#include "store/AppError.h"
#include "store/Sql.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The type-name check gives null for any other driver's handle instead of misreading it.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

QString SqliteErrorText(sqlite3 *h)
{
    return SqlErrorText(sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
}

sqlite3_stmt *SqlitePrepare(sqlite3 *h, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    // The error text is read before finalize, which takes a null statement. On success the caller
    // owns st and must finalize it.
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK || !st) {
        const QString err = SqliteErrorText(h);
        sqlite3_finalize(st);
        throw DbError(err);
    }
    return st;
}
