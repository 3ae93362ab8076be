#include "tests/support/TestDb.h"

#include "store/AppPaths.h"
#include "store/Schema.h"
#include "store/Sql.h"

#include <QDir>
#include <QStringList>
#include <QUuid>
#include <stdexcept>

TestDb::TestDb(const QString &adminPassword)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    AppPaths::setExeDir(m_dir.path());
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    const QString path = AppPaths::databaseFile();
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open())
                throw std::runtime_error("cannot create test database");
            Schema::createDelivered(db, adminPassword);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    m_dm = std::make_unique<TdmMain>();
    if (!m_dm->ConnectDatabase())
        throw std::runtime_error(m_dm->lastConnectError().toStdString());
    m_dm->session().signIn(QStringLiteral("admin"), QDate(2015, 1, 3));
}

TestDb::~TestDb() = default;

void TestDb::insert(const QString &table, const QVariantMap &values)
{
    QStringList cols, marks;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << CheckedIdentifier(it.key());
        marks << QLatin1Char(':') + it.key();
    }
    SqlQuery q(db(), QStringLiteral("insert into %1(%2) values(%3)")
                         .arg(CheckedIdentifier(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bind(QLatin1Char(':') + it.key(), it.value());
    q.exec();
}

void TestDb::exec(const QString &sql)
{
    SqlQuery::run(db(), sql);
}

QVariant TestDb::scalar(const QString &sql)
{
    return SqlQuery(db(), sql).scalar();
}

int TestDb::count(const QString &table)
{
    return scalar(QStringLiteral("select count(*) from %1").arg(CheckedIdentifier(table))).toInt();
}
