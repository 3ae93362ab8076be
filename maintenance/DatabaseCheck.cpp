#include "maintenance/DatabaseCheck.h"

#include "store/AppError.h"
#include "store/Schema.h"
#include "store/Sql.h"

#include <QFile>
#include <QSqlDatabase>
#include <QUuid>

namespace {

const QString kDamaged = QStringLiteral("数据库文件已损坏");

QString checkOpen(QSqlDatabase db)
{
    try {
        // Reading the catalogue is the first thing that fails on a damaged file.
        SqlQuery(db, QStringLiteral("select count(*) from sqlite_master")).scalar();
        SqlQuery(db, QStringLiteral("pragma journal_mode = delete")).scalar();
        const QString problem = Schema::checkAndUpgrade(db);
        if (!problem.isEmpty())
            return problem;
        SqlQuery check(db, QStringLiteral("pragma quick_check"));
        check.exec();
        if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
            return kDamaged;
    } catch (const DbError &) {
        return kDamaged;
    }
    return QString();
}

} // namespace

QString CheckDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取数据库文件");
    // SQLite would take an empty or foreign file for a new, empty database.
    static const QByteArray kMagic("SQLite format 3", 16); // with its closing zero byte
    if (file.read(kMagic.size()) != kMagic)
        return QStringLiteral("不是数据库文件");
    file.close();

    const QString connection = QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::Id128);
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (db.open()) {
            reason = checkOpen(db);
            db.close();
        } else {
            reason = QStringLiteral("无法打开数据库文件");
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return reason;
}
