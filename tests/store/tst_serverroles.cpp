// Rights on a server are the server's: each operator signs in as a login role of their own (the
// server checks the password), the table privileges follow their permissions, and the operation
// log takes entries only through the owner's function. Checked from outside the program too, with
// psql, as a clerk at another PC could. Needs a server (JJGZ_TEST_PG).

#include "app/MainDM.h"
#include "maintenance/BackupArchive.h"
#include "maintenance/DataInitialiser.h"
#include "maintenance/RestoreArchive.h"
#include "masterdata/WorkerRoster.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/DatabaseConfig.h"
#include "store/Operators.h"
#include "store/Schema.h"
#include "store/ServerRoles.h"
#include "store/Sql.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <memory>
#include <QtTest>

namespace {

const QString kClerkPassword = QStringLiteral("计件 pw-2");

// psql as the role, with its password, on the test's database: the exit code and what it said.
Cli::Result psql(const QString &role, const QString &password, const QString &sql)
{
    const QString conn = DatabaseConfig::readFrom(AppPaths::configFile()).connection + QStringLiteral(" user=") + role;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", password);
    return Cli::runProgram(QStandardPaths::findExecutable("psql"), {"-X", "-v", "ON_ERROR_STOP=1", "-At", "-d", conn, "-c", sql},
                           env);
}

// A clerk with piece-work entry only, made as the administrator does it.
void makeClerk(TestDb &t)
{
    Operators::create(t.db(), "002", "张三", kClerkPassword);
    Roles::saveGrants(t.db(), "张三", {1001}, {});
}

// The test's folder as a clerk's PC has it: the sign-in role, whose password every PC keeps, in
// config.ini. (The test's own connection stays the owner's.)
void useSigninRole(TestDb &t)
{
    ServerRoles::setSigninPassword(t.db(), "pc-pw");
    DatabaseConfig config = DatabaseConfig::readFrom(AppPaths::configFile());
    config.connection += " user=" + ServerRoles::signinRole(t.db());
    config.writeTo(AppPaths::configFile());
}

// A data module of that PC, connected.
std::unique_ptr<TdmMain> clerksPc(TestDb &t)
{
    auto dm = std::make_unique<TdmMain>();
    dm->setServerPassword("pc-pw");
    if (!dm->ConnectFolder(t.dir()))
        qFatal("%s", qPrintable(dm->lastConnectError()));
    return dm;
}

} // namespace

class TestServerRoles : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!TestDb::onServer())
            QSKIP("needs a PostgreSQL server (JJGZ_TEST_PG)");
        if (QStandardPaths::findExecutable("psql").isEmpty())
            QFAIL("psql is needed (package postgresql-client)");
    }
    void everyTableIsGivenToItsPermissions();
    void clerkRoleReadsOnlyWhatItsPermissionsGive();
    void theLogTakesEntriesOnlyThroughTheOwnersFunction();
    void rolesFollowOperatorsAndGrants();
    void signingInMovesTheConnectionToTheOperatorsRole();
    void ownersWorkIsRefusedToOperators();
    void aLostConnectionIsMadeAgainKeepingWhatWasTyped();
    void eachPermissionsJobWorksOnItsRole();
    void anOldServerDatabaseIsUpgradedByItsOwner();
};

// A table without rights is the owner's alone, and every window that needs it fails on a server:
// each table the database holds (a new one too) has its row, but the log's keys.
void TestServerRoles::everyTableIsGivenToItsPermissions()
{
    TestDb t;
    QSet<QString> given;
    for (const ServerRoles::TableRights &r : ServerRoles::tableRights())
        given << QString::fromLatin1(r.table);
    SqlQuery tables(t.db(), "select table_name from information_schema.tables where table_schema = current_schema()"
                            " and table_type = 'BASE TABLE' order by 1");
    tables.exec();
    QStringList ownersAlone;
    while (tables.next())
        if (!given.contains(tables.value(0).toString()))
            ownersAlone << tables.value(0).toString();
    QCOMPARE(ownersAlone, QStringList({"oplogkey"}));
}

// From outside: psql as the clerk's role may not read wages nor delete from the
// log; it reads and writes piece-work.
void TestServerRoles::clerkRoleReadsOnlyWhatItsPermissionsGive()
{
    TestDb t;
    makeClerk(t);
    const QString role = ServerRoles::loginRole(t.db(), "002");
    QVERIFY(role.endsWith("_op_002"));

    const struct {
        const char *sql;
        bool allowed;
    } cases[] = {
        {"select count(*) from gzdata", false},
        {"delete from oplog", false},
        {"update oplog set detail = ''", false},
        {"insert into oplog(seq, dt, kind, hash) values (99, '2015-01-01 00:00:00', 'x', 'x')", false},
        {"select count(*) from oplog", false},
        {"select pwd from operator", false},
        {"select k from oplogkey", false},
        {"update worker set bankacc = '1'", false},
        {"select count(*) from jjdata", true},
        {"select operno, opername from operator", true},
        {"insert into jjdata(pid, dt, wkcode, gzcode, gxcode, price, sl, je)"
         " values (nextval('jjdata_pid_seq'), '2015-01-03 00:00:00', '0001', '01', '01', 1, 2, 2)",
         true},
        {"select count(*) from jjsum", true},
    };
    for (const auto &c : cases) {
        const Cli::Result r = psql(role, kClerkPassword, QString::fromUtf8(c.sql));
        QVERIFY2((r.exitCode == 0) == c.allowed, qPrintable(QString::fromUtf8(c.sql) + ": " + r.out + r.err));
        if (!c.allowed)
            QVERIFY2(r.err.contains("permission denied"), qPrintable(r.err));
    }
    // The wrong password is refused by the server itself.
    QVERIFY(psql(role, "wrong", "select 1").err.contains("password authentication failed"));
}

// The log's function numbers, chains and signs the entry and names the operator of the calling
// role, whatever name is passed; the log then checks.
void TestServerRoles::theLogTakesEntriesOnlyThroughTheOwnersFunction()
{
    TestDb t;
    makeClerk(t);
    const QString role = ServerRoles::loginRole(t.db(), "002");
    const Cli::Result r = psql(role, kClerkPassword, "select jjgz_log('params', '参数', '假的', 'admin')");
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QList<AuditRecord> rows = AuditLog::list(t.db(), {});
    QCOMPARE(rows.last().opername, QString("张三"));
    QVERIFY(!rows.last().keyid.isEmpty());
    QVERIFY2(AuditLog::verify(t.db()).ok, qPrintable(AuditLog::verify(t.db()).problem));
    // The sign-in role may log sign-ins only.
    ServerRoles::setSigninPassword(t.db(), "pc-pw");
    const QString signin = ServerRoles::signinRole(t.db());
    QCOMPARE(psql(signin, "pc-pw", "select jjgz_log('signin-failed', '张三', '', '张三')").exitCode, 0);
    QVERIFY(psql(signin, "pc-pw", "select jjgz_log('params', '参数', '假的', 'admin')").err.contains("不能写入操作日志"));
    QVERIFY(psql(signin, "pc-pw", "select count(*) from jjdata").err.contains("permission denied"));
}

// Grants, deletion and passwords act on the login roles at once.
void TestServerRoles::rolesFollowOperatorsAndGrants()
{
    TestDb t;
    makeClerk(t);
    const QString role = ServerRoles::loginRole(t.db(), "002");
    QCOMPARE(psql(role, kClerkPassword, "select count(*) from gzdata").exitCode, 1);
    Roles::saveGrants(t.db(), "张三", {1305}, {});
    QCOMPARE(psql(role, kClerkPassword, "select count(*) from gzdata").exitCode, 0);
    Roles::saveGrants(t.db(), "张三", {}, {1305});
    QCOMPARE(psql(role, kClerkPassword, "select count(*) from gzdata").exitCode, 1);

    // A password changed by the operator: the server takes the new one only.
    useSigninRole(t);
    {
        auto dm = clerksPc(t);
        QCOMPARE(dm->SignInByName("张三", kClerkPassword), QString());
        QCOMPARE(SqlQuery(dm->conZt(), "select current_user").scalar().toString(), role);
        QVERIFY(!Operators::changePassword(dm->conZt(), "张三", "wrong", "新的"));
        QVERIFY(Operators::changePassword(dm->conZt(), "张三", kClerkPassword, "新的"));
    }
    QCOMPARE(ServerRoles::tryLogin(t.db(), role, "新的"), QString());
    QCOMPARE(ServerRoles::tryLogin(t.db(), role, kClerkPassword), QString("密码不正确"));

    // An item defined by someone with 工资项目定义 alone: the column through the owner's function.
    Operators::create(t.db(), "003", "会计", "kj");
    Roles::saveGrants(t.db(), "会计", {1509}, {});
    {
        auto dm = clerksPc(t);
        QCOMPARE(dm->SignInByName("会计", "kj"), QString());
        const WageItem item = WageItems::add(dm->conZt(), WageItem{0, QString(), "基本工资", 0, "0"});
        QVERIFY(dm->conZt().record("gzdata").contains("f1"));
        WageItems::remove(dm->conZt(), WageItems::find(dm->conZt(), item.xh));
        QVERIFY(!dm->conZt().record("gzdata").contains("f1"));
    }

    Operators::remove(t.db(), "002");
    QVERIFY(!SqlQuery(t.db(), "select 1 from pg_roles where rolname = '" + role + "'").scalar().isValid());
    QCOMPARE(ServerRoles::tryLogin(t.db(), role, "新的"), QString("密码不正确"));
}

// The sign-in: a PC reaches the server as the sign-in role, which sees who may sign in and nothing
// else; the operator's password is the server's to check, and the connection then is theirs. A
// wrong password is refused and logged.
void TestServerRoles::signingInMovesTheConnectionToTheOperatorsRole()
{
    TestDb t;
    makeClerk(t);
    {
        // On the owner's connection (the administrator's PC) the hash is checked and the
        // connection stays the owner's: admin has no server password here.
        TdmMain owner;
        QVERIFY(owner.ConnectFolder(t.dir()));
        QCOMPARE(owner.SignInByName("admin", "x"), QString("密码不正确"));
        QCOMPARE(owner.SignInByName("admin", QString()), QString());
        QVERIFY(owner.operatorRole().isEmpty());
        QVERIFY(ServerRoles::isOwner(owner.conZt()));
    }
    useSigninRole(t);
    auto pc = clerksPc(t);
    TdmMain &dm = *pc;
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from operator").scalar().toInt(), 2);
    QVERIFY_THROWS_EXCEPTION(DbError, SqlQuery(dm.conZt(), "select count(*) from jjdata").scalar());

    QCOMPARE(dm.SignInByName("张三", "wrong"), QString("密码不正确"));
    QCOMPARE(dm.SignInByName("李四", kClerkPassword), QString("没有操作员 李四"));
    QCOMPARE(dm.SignInByName("张三", kClerkPassword), QString());
    QCOMPARE(dm.operatorRole(), ServerRoles::loginRole(t.db(), "002"));
    QCOMPARE(SqlQuery(dm.conZt(), "select current_user").scalar().toString(), dm.operatorRole());
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from jjdata").scalar().toInt(), 0);

    QStringList log;
    for (const AuditRecord &r : AuditLog::list(t.db(), {}))
        if (r.kind.startsWith("signin"))
            log << r.opername + " " + r.kind + " " + r.object;
    QCOMPARE(log, QStringList({"admin signin-failed admin", "admin signin admin", "张三 signin-failed 张三",
                               "张三 signin 张三"}));
}

// Resetting another's password and restoring are the owner's: an operator, even the administrator,
// is refused.
void TestServerRoles::ownersWorkIsRefusedToOperators()
{
    TestDb t("adm-pw");
    makeClerk(t);
    useSigninRole(t);
    auto admin = clerksPc(t);
    QCOMPARE(admin->SignInByName("admin", "adm-pw"), QString());
    QVERIFY(!ServerRoles::isOwner(admin->conZt()));
    QVERIFY_THROWS_EXCEPTION(AppError, Operators::setPassword(admin->conZt(), "张三", "taken"));
    admin->session().signIn("admin", QDate(2015, 1, 3));
    try {
        RestoreArchive::run(admin->session(), AppPaths::databaseFile(), "/nonexistent.bak");
        QFAIL("restored as an operator");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains("只有数据库的所有者才能恢复数据"), qPrintable(e.message()));
    }
    // The administrator's role reads the wages all the same, and the owner may reset a password.
    QCOMPARE(SqlQuery(admin->conZt(), "select count(*) from gzdata").scalar().toInt(), 0);
    QCOMPARE(Operators::setPassword(t.db(), "张三", "reset"), 1);
    QCOMPARE(ServerRoles::tryLogin(t.db(), ServerRoles::loginRole(t.db(), "002"), "reset"), QString());
}

// The server restarts under a clerk at work (here: their connection ended by the server, as a
// restart does): the save that meets it says so in Chinese and that it reconnected; the sheet keeps
// the value typed, and saving again works, on the operator's own role.
void TestServerRoles::aLostConnectionIsMadeAgainKeepingWhatWasTyped()
{
    TestDb t;
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}, {"state", 0}});
    WageItems::add(t.db(), WageItem{0, QString(), "基本工资", 0, "0"});
    Operators::create(t.db(), "002", "会计", "kj");
    Roles::saveGrants(t.db(), "会计", {1003}, {});
    useSigninRole(t);
    auto pc = clerksPc(t);
    QCOMPARE(pc->SignInByName("会计", "kj"), QString());
    WageSheet sheet(pc->conZt());
    sheet.load({2015, 1});
    sheet.setValue(0, 0, 800);

    const qint64 backend = SqlQuery(pc->conZt(), "select pg_backend_pid()").scalar().toLongLong();
    SqlQuery(t.db(), "select pg_terminate_backend(:p)").bind(":p", backend).scalar();
    try {
        sheet.save();
        QFAIL("saved on a connection the server had ended");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QString("与数据库服务器的连接断开了（服务器可能重新启动过），现已重新连接。"
                                      "刚才的操作没有完成，窗口中输入的数据仍在，请再操作一次。"));
    }
    QCOMPARE(sheet.value(0, 0), std::optional<double>(800));
    sheet.save();
    QCOMPARE(SqlQuery(pc->conZt(), "select current_user").scalar().toString(), ServerRoles::loginRole(t.db(), "002"));
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode = '0001'").toDouble(), 800.0);
}

// What a permission's window does works on a role that holds that permission alone: a backup
// (every table read), the data initialisation (records deleted one statement at a time, the
// operators' roles dropped), a worker deleted from the roster (asking whether the code is in use).
void TestServerRoles::eachPermissionsJobWorksOnItsRole()
{
    TestDb t;
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}, {"state", 0}});
    t.insert("jjdata", {{"pid", 1}, {"dt", "2015-01-03 00:00:00"}, {"wkcode", "0002"}, {"gzcode", "01"}, {"gxcode", "01"},
                        {"price", 1.5}, {"sl", 2}, {"je", 3}});
    const struct {
        const char *operno, *name;
        int permission;
    } clerks[] = {{"002", "备份员", 1903}, {"003", "初始化", 1901}, {"004", "人事", 1515}};
    for (const auto &c : clerks) {
        Operators::create(t.db(), c.operno, c.name, "pw");
        Roles::saveGrants(t.db(), c.name, {c.permission}, {});
    }
    useSigninRole(t);
    {
        auto pc = clerksPc(t);
        QCOMPARE(pc->SignInByName("人事", "pw"), QString());
        WorkerRoster::remove(pc->conZt(), WorkerRoster::find(pc->conZt(), "0001"));
    }
    {
        auto pc = clerksPc(t);
        QCOMPARE(pc->SignInByName("备份员", "pw"), QString());
        QTemporaryDir folder;
        QVERIFY(QFileInfo::exists(BackupArchive::create(pc->conZt(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(8, 0)))));
    }
    {
        auto pc = clerksPc(t);
        QCOMPARE(pc->SignInByName("初始化", "pw"), QString());
        DataInitialiser::Choice all;
        all.operators = all.specs = all.wageItems = all.departments = all.workers = true;
        DataInitialiser::run(pc->conZt(), all);
    }
    QCOMPARE(t.count("jjdata"), 0);
    QCOMPARE(t.count("jjsum"), 0);
    QCOMPARE(t.count("operator"), 1);
    // The login roles that may still sign in: admin's. (The one clearing, signed in meanwhile, may
    // no longer; its role goes at the next change of operators.)
    QCOMPARE(SqlQuery(t.db(), "select count(*) from pg_roles where starts_with(rolname, jjgz_prefix() || '_op_')"
                              " and rolcanlogin").scalar().toInt(), 1);
    QCOMPARE(AuditLog::list(t.db(), {}).last().opername, ServerRoles::loginRole(t.db(), "003"));
    QVERIFY2(AuditLog::verify(t.db()).ok, qPrintable(AuditLog::verify(t.db()).problem));
}

// A server database of the version before: its log's entries keep their plain hashes and check,
// the chain is signed from the first entry after the upgrade, which only the owner may run; its
// operators get login roles (without a password until the owner gives one).
void TestServerRoles::anOldServerDatabaseIsUpgradedByItsOwner()
{
    QString schema;
    DatabaseConfig config;
    config.server = true;
    config.connection = TestDb::newServerSchema(&schema);
    QTemporaryDir dir;
    config.writeTo(QDir(dir.path()).filePath("config.ini"));
    {
        QString why;
        QVERIFY2(config.openServer("old", QString(), &why), qPrintable(why));
        QSqlDatabase db = QSqlDatabase::database("old", false);
        Schema::createAtVersion(db, Schema::CurrentVersion - 1);
        SqlQuery::run(db, "insert into operator(operno, opername, pwd) values('001', 'admin', ''), ('002', '张三', '')");
        AuditRecord r{1, "2015-01-03 08:00:00", "admin", "operator-add", "张三", "编号：002", {}, {}, {}};
        r.hash = AuditLog::hashOf(r);
        SqlQuery(db, "insert into oplog(seq, dt, opername, kind, obj, detail, prevhash, hash) values(1, :dt, 'admin',"
                     " 'operator-add', '张三', '编号：002', '', :h)")
            .bind(":dt", r.dt)
            .bind(":h", r.hash)
            .exec();
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    {
        TdmMain dm;
        QVERIFY2(dm.ConnectFolder(dir.path()), qPrintable(dm.lastConnectError()));
        QCOMPARE(Schema::version(dm.conZt()), Schema::CurrentVersion);
        AuditLog::record(dm.conZt(), {AuditKind::Backup, "升级之后", QString(), "admin"});
        const AuditCheck check = AuditLog::verify(dm.conZt());
        QVERIFY2(check.ok, qPrintable(check.problem));
        QCOMPARE(check.keyedFrom, 2);
        const QStringList roles = [&] {
            QStringList names;
            for (const ServerRoles::Login &l : ServerRoles::logins(dm.conZt()))
                names << l.role.section("_op_", 1) + (l.exists ? "+" : "-");
            return names;
        }();
        QCOMPARE(roles, QStringList({"001+", "002+"}));
    }
    TestDb::dropServerSchema(schema);
}

QTEST_GUILESS_MAIN(TestServerRoles)
#include "tst_serverroles.moc"
