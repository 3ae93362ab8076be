#include "tests/support/TestDb.h"

#include "store/AppPaths.h"
#include "store/DatabaseConfig.h"
#include "store/Dialect.h"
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
    if (onServer()) {
        DatabaseConfig config;
        config.server = true;
        config.connection = newServerSchema(&m_schema);
        config.writeTo(AppPaths::configFile());
        Schema::createOnServer(config, adminPassword);
    } else {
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

TestDb::~TestDb()
{
    m_dm.reset();
    if (!m_schema.isEmpty())
        dropServerSchema(m_schema);
}

QString TestDb::serverConnection()
{
    return qEnvironmentVariable("JJGZ_TEST_PG");
}

namespace {
// A short-lived connection to the test server itself, for making and dropping schemas.
template <typename F>
void onTestServer(F &&f)
{
    const QString name = QUuid::createUuid().toString();
    {
        DatabaseConfig config;
        config.server = true;
        config.connection = TestDb::serverConnection();
        QString failure;
        if (!config.openServer(name, QString(), &failure))
            throw std::runtime_error(failure.toStdString());
        QSqlDatabase db = QSqlDatabase::database(name, false);
        f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

QString TestDb::newServerSchema(QString *schema)
{
    *schema = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    onTestServer([&](QSqlDatabase db) { SqlQuery::run(db, QStringLiteral("create schema %1").arg(*schema)); });
    return serverConnection() + QStringLiteral(" options='-c search_path=%1,public'").arg(*schema);
}

void TestDb::dropServerSchema(const QString &schema)
{
    try {
        onTestServer([&](QSqlDatabase db) {
            SqlQuery::run(db, QStringLiteral("drop schema if exists %1 cascade").arg(CheckedIdentifier(schema)));
        });
    } catch (...) {
        // the cluster goes at the end of the run anyway
    }
}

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
    // Records seeded with their own numbers: the server's numbering goes on after them.
    if (table.compare(QLatin1String("jjdata"), Qt::CaseInsensitive) == 0)
        Dialect::resetPieceIds(db());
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
