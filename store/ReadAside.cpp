#include "store/ReadAside.h"

#include "store/AppError.h"
#include "store/Dialect.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <sqlite3.h>

namespace {
// SQLite keeps statistics of its memory under one process-wide lock taken on every allocation; the
// program never reads them, and two connections reading at once (ReadAside) queued on that lock
// for a third of their time. They are switched off before the library starts: this runs before
// main, and is refused without harm should the library have started already.
[[maybe_unused]] const int g_noMemoryStatistics = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }();
} // namespace

namespace ReadAsideDetail {

bool possible(const QSqlDatabase &db)
{
    if (!db.isOpen() || Dialect::isServer(db))
        return false;
    sqlite3 *h = SqliteHandle(db);
    if (!h || !sqlite3_get_autocommit(h))
        return false;
    const char *file = sqlite3_db_filename(h, "main");
    return file && *file && QFileInfo::exists(QString::fromUtf8(file));
}

void onOwnConnection(const QString &connectionName, const std::function<void(const QSqlDatabase &)> &read)
{
    static QAtomicInteger<quint64> made;
    const QString name = QStringLiteral("%1/aside-%2").arg(connectionName).arg(made.fetchAndAddRelaxed(1));
    struct Remove {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{name};
    QSqlDatabase own = QSqlDatabase::cloneDatabase(connectionName, name);
    own.setConnectOptions(own.connectOptions().isEmpty()
                              ? QStringLiteral("QSQLITE_OPEN_READONLY")
                              : own.connectOptions() + QStringLiteral(";QSQLITE_OPEN_READONLY"));
    if (!own.open())
        throw DbError(SqlErrorText(own.lastError()));
    read(own);
    own.close();
    own = QSqlDatabase();
}

} // namespace ReadAsideDetail
