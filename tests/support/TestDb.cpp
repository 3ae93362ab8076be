/*
 * Makes a fresh test database for each TestDb and removes it afterwards. The constructor points
 * the application's paths at a temporary folder. It then either makes a schema with a random name
 * on the test server, written into the folder's config file, or builds an SQLite file through a
 * throwaway named connection. After that it connects the data module and signs in. Server schemas
 * and their roles are made and dropped through short-lived connections from onTestServer, while
 * the seeding helpers use the data module's connection. On the server, exec turns SQLite-style
 * abort triggers into a plpgsql function plus a trigger.
 */
#include "tests/support/TestDb.h"

#include "store/AppPaths.h"
#include "store/DatabaseConfig.h"
#include "store/Dialect.h"
#include "store/Schema.h"
#include "store/Sql.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <stdexcept>

TestDb::TestDb(const QString &adminPassword)
{
    // Without the folder there is nowhere for the database, config and data to go, so construction
    // stops with an exception.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    AppPaths::setExeDir(m_dir.path());
    // The log's keys and anchors (the user's configuration folder) are the test's own, and go
    // with it; the command line run by the test finds them there too.
    qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("config")).toUtf8());
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    const QString path = AppPaths::databaseFile();
    if (onServer()) {
        DatabaseConfig config;
        config.server = true;
        // Filling m_schema is what later tells the destructor that a server schema exists; on
        // SQLite it stays empty.
        config.connection = newServerSchema(&m_schema);
        config.writeTo(AppPaths::configFile());
        Schema::createOnServer(config, adminPassword);
    } else {
        // A random connection name keeps this temporary connection apart from the data module's
        // and any other test's.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open())
                throw std::runtime_error("cannot create test database");
            Schema::createDelivered(db, adminPassword);
            db.close();
        }
        // The copy of the handle is scoped in the block above so it is gone before removeDatabase;
        // Qt warns if a connection is removed while a handle is still alive.
        QSqlDatabase::removeDatabase(name);
    }
    m_dm = std::make_unique<TdmMain>();
    if (!m_dm->ConnectDatabase())
        throw std::runtime_error(m_dm->lastConnectError().toStdString());
    m_dm->session().signIn(QStringLiteral("admin"), QDate(2015, 1, 3));
}

TestDb::~TestDb()
{
    // The data module goes first, so its connection into the schema is closed before the schema is
    // dropped.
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
    // With the new schema first on the search path, unqualified tables are made and found there,
    // and public is searched after it.
    return serverConnection() + QStringLiteral(" options='-c search_path=%1,public'").arg(*schema);
}

void TestDb::dropServerSchema(const QString &schema)
{
    // Failures are swallowed, so the destructor never throws.
    try {
        onTestServer([&](QSqlDatabase db) {
            SqlQuery::run(db, QStringLiteral("drop schema if exists %1 cascade").arg(CheckedIdentifier(schema)));
            // The roles of its operators and permissions are the cluster's: they go too.
            SqlQuery roles(db, QStringLiteral("select rolname from pg_roles where starts_with(rolname, :p)"));
            // Roles are matched by the prefix database_schema_, e.g. database test and schema
            // t_ab12… give test_t_ab12…_.
            roles.bind(QStringLiteral(":p"),
                       SqlQuery(db, QStringLiteral("select current_database()")).scalar().toString() + QLatin1Char('_') +
                           schema + QLatin1Char('_'));
            roles.exec();
            QStringList names;
            while (roles.next())
                names << roles.value(0).toString();
            for (const QString &role : names)
                SqlQuery::run(db, QStringLiteral("drop role if exists \"%1\"").arg(QString(role).replace('"', QStringLiteral("\"\""))));
        });
    } catch (...) {
        // the cluster goes at the end of the run anyway
    }
}

void TestDb::insert(const QString &table, const QVariantMap &values)
{
    QStringList cols, marks;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Each key becomes both the column and the placeholder, e.g. {"id", 1} gives column id
        // bound through :id.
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

namespace {
// The tests make a statement fail with an SQLite trigger ("... begin select raise(abort, 'why');
// end"); on the server the same trigger is a function raising the same text.
QStringList serverTrigger(const QString &sql)
{
    // Only a single-statement abort trigger of this exact shape is translated; any other text
    // yields an empty list and runs unchanged.
    static const QRegularExpression re(
        QStringLiteral(R"re(^\s*create\s+trigger\s+(\w+)\s+(before|after)\s+(insert|update|delete)\s+on\s+(\w+))re"
                       R"re((?:\s+when\s+(.*?))?\s+begin\s+select\s+raise\s*\(\s*abort\s*,\s*'([^']*)'\s*\)\s*;\s*end\s*$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1), timing = m.captured(2), event = m.captured(3), table = m.captured(4);
    // With no when clause the condition is true, so every row raises.
    const QString when = m.captured(5).isEmpty() ? QStringLiteral("true") : m.captured(5);
    // A delete trigger has only the old row and the others have the new one; the function returns
    // it so the row goes ahead when no exception is raised.
    const QString row = event.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0 ? QStringLiteral("old")
                                                                                           : QStringLiteral("new");
    // Example: "create trigger nt before delete on t begin select raise(abort, 'no'); end" becomes
    // function t_nt_fn raising 'no' when true and returning old, plus trigger t_nt on t.
    return {QStringLiteral("create function t_%1_fn() returns trigger language plpgsql as $$ begin"
                           " if %2 then raise exception '%3'; end if; return %4; end $$")
                .arg(name, when, m.captured(6), row),
            QStringLiteral("create trigger t_%1 %2 %3 on %4 for each row execute function t_%1_fn()")
                .arg(name, timing, event, table)};
}
} // namespace

void TestDb::exec(const QString &sql)
{
    if (onServer()) {
        static const QRegularExpression drop(QStringLiteral(R"re(^\s*drop\s+trigger\s+(\w+)\s*$)re"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch m = drop.match(sql); m.hasMatch()) {
            // Dropping the function with cascade also removes the trigger t_<name> that depends on
            // it.
            SqlQuery::run(db(), QStringLiteral("drop function t_%1_fn() cascade").arg(m.captured(1)));
            return;
        }
        const QStringList trigger = serverTrigger(sql);
        for (const QString &statement : trigger)
            SqlQuery::run(db(), statement);
        // The plain run below is reached only when no trigger matched, or always on SQLite.
        if (!trigger.isEmpty())
            return;
    }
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
