// Several programs on one database at once, as clerks at several PCs are: on the SQLite file
// and, with JJGZ_TEST_PG, on the server.

#include "store/AppError.h"
#include "store/DatabaseConfig.h"
#include "store/Dialect.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QFileInfo>
#include <QThread>
#include <QtTest>
#include <csignal>

class TestClients : public QObject {
    Q_OBJECT

private slots:
    void fourImportsAtOnceLoseNothing();
    void killedMonthSaveLeavesTheMonthWhole();
    void codesIgnoreLetterCase();
    void settingAndServerRefusals();
};

namespace {

void seedFactory(TestDb &t, int workers)
{
    Transaction tr(t.db());
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "裁剪车间"}});
    t.insert("jjgz", {{"gzcode", "01"}, {"gzname", "衬衫"}});
    t.insert("jjgx", {{"gzcode", "01"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"unit", "件"}, {"price", 1.5}});
    SqlQuery w(t.db(), "insert into worker(wkcode, wkname, bmcode, state) values(:c, :n, '01', 0)");
    for (int i = 1; i <= workers; ++i)
        w.bind(":c", QString("%1").arg(i, 4, 10, QChar('0'))).bind(":n", QString("员工%1").arg(i)).exec();
    tr.commit();
}

DatabaseConfig onServer(const QString &connection)
{
    DatabaseConfig c;
    c.server = true;
    c.connection = connection;
    return c;
}

} // namespace

void TestClients::fourImportsAtOnceLoseNothing()
{
    TestDb t;
    seedFactory(t, 1);
    QTemporaryDir files;
    constexpr int clerks = 4, rows = 1000;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int k = 0; k < clerks; ++k) {
        QString csv = "日期,员工代码,产品规格,工序名称,数量,单价\n";
        for (int i = 1; i <= rows; ++i)
            csv += QString("2015-01-03,0001,衬衫,裁剪,%1,\n").arg(k * rows + i); // every row its own quantity
        const QString path = files.filePath(QString("clerk%1.csv").arg(k));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
        f.close();
        auto p = std::make_unique<QProcess>();
        p->start(Cli::path(), {"import", path, "--dir", t.dir()});
        running.push_back(std::move(p));
    }
    for (auto &p : running) {
        QVERIFY(p->waitForFinished(300000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    QCOMPARE(t.count("jjdata"), clerks * rows);
    QCOMPARE(t.scalar("select count(distinct pid) from jjdata").toInt(), clerks * rows);
    QCOMPARE(t.scalar("select count(distinct sl) from jjdata").toInt(), clerks * rows);
    QCOMPARE(t.scalar("select min(sl) from jjdata").toInt(), 1);
    QCOMPARE(t.scalar("select max(sl) from jjdata").toInt(), clerks * rows);
}

// A calculation killed in the middle of its save: every time the month is wholly the one
// before (its rows and its version) or wholly the new one, never a mixture. The kill comes the
// moment the calculation is seen writing (a journal beside the SQLite file; on the server, its
// connection holding a transaction that has written), so that it surely lands inside the save;
// rounds whose calculation ended first are tried again.
void TestClients::killedMonthSaveLeavesTheMonthWhole()
{
    TestDb t;
    constexpr int workers = 3000;
    seedFactory(t, workers);
    t.insert("gzxm", {{"xh", 1}, {"fname", "f1"}, {"xmname", "计件工资"}, {"ftype", 0}, {"fsize", ""}});
    t.exec("alter table gzdata add f1 double default 0");
    t.insert("gzgs", {{"xh", 1}, {"fname", "f1"}, {"gs", "JJe"}, {"gsdesc", "计件工资"}, {"con", ""}, {"condesc", ""}});
    {
        Transaction tr(t.db());
        SqlQuery r(t.db(), "insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
                           " values(:p, '2015-01-03 00:00:00', '01', '01', :w, 1, :sl, :sl, 'admin')");
        for (int i = 1; i <= workers; ++i)
            r.bind(":p", i).bind(":w", QString("%1").arg(i, 4, 10, QChar('0'))).bind(":sl", i).exec();
        tr.commit();
    }
    QCOMPARE(Cli::run({"calc", "2015-01", "--dir", t.dir()}).exitCode, 0);

    // factor: what every worker's f1 is as a multiple of their number
    auto state = [&] {
        const int rowsNow = t.scalar("select count(*) from gzdata where xyear=2015 and xmonth=1").toInt();
        const int factors = t.scalar("select count(distinct f1 / cast(wkcode as integer)) from gzdata"
                                     " where xyear=2015 and xmonth=1").toInt();
        const int factor = t.scalar("select min(f1 / cast(wkcode as integer)) from gzdata where xyear=2015 and xmonth=1")
                               .toInt();
        const int version = t.scalar("select ver from gzyf where xyear=2015 and xmonth=1").toInt();
        return std::tuple{rowsNow, factors, factor, version};
    };
    // Whether another connection is inside a write transaction of the database now.
    const QString journal = t.db().databaseName() + "-journal";
    const auto writing = [&] {
        if (!TestDb::onServer())
            return QFileInfo::exists(journal);
        return t.scalar("select count(*) from pg_stat_activity where pid <> pg_backend_pid()"
                        " and datname = current_database() and backend_xid is not null")
                   .toInt() > 0;
    };
    int oldFactor = 1, oldVersion = std::get<3>(state());
    int landed = 0, finished = 0;
    for (int round = 0; round < 12 && landed < 3; ++round) {
        const int newFactor = oldFactor == 1 ? 2 : 1;
        t.exec(QString("update jjdata set je = sl * %1").arg(newFactor));
        QProcess calc;
        calc.start(Cli::path(), {"calc", "2015-01", "--dir", t.dir()});
        QVERIFY(calc.waitForStarted());
        // The month is prepared already: the first thing the calculation writes is its save.
        // (waitForFinished(0) is what notices that the process has ended.)
        const auto running = [&] { return !calc.waitForFinished(0) && calc.state() == QProcess::Running; };
        bool seen = false;
        while (running() && !(seen = writing()))
            QThread::usleep(200);
        if (const qint64 pid = calc.processId(); seen && pid > 0 && calc.state() == QProcess::Running)
            ::kill(pid_t(pid), SIGKILL);
        calc.waitForFinished();

        const auto [rowsNow, factors, factor, version] = state();
        QCOMPARE(rowsNow, workers);
        QCOMPARE(factors, 1);
        if (factor == oldFactor) {
            QCOMPARE(version, oldVersion);
            QVERIFY2(seen && calc.exitStatus() == QProcess::CrashExit, "a calculation that ran to its end left the month");
            ++landed;
        } else {
            QCOMPARE(factor, newFactor);
            QCOMPARE(version, oldVersion + 1);
            ++finished;
            oldFactor = newFactor;
            oldVersion = version;
        }
    }
    qInfo("killed inside the save: %d (the month left as it was); ended before the kill: %d", landed, finished);
    QVERIFY2(landed >= 1, "no kill landed inside a save");
}

// Codes compare, sort and stay unique without regard to letter case on both back ends, and a
// like-search finds them in any capitals.
void TestClients::codesIgnoreLetterCase()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "ab1"}, {"bmname", "一车间"}});
    QCOMPARE(t.scalar("select bmname from depart where bmcode = 'AB1'").toString(), QString("一车间"));
    QCOMPARE(t.scalar("select count(*) from depart where bmcode like '%B%'").toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(DbError, t.insert("depart", {{"bmcode", "AB1"}, {"bmname", "重复"}}));
    t.insert("depart", {{"bmcode", "Ac2"}, {"bmname", "二车间"}});
    QCOMPARE(t.scalar("select bmcode from depart order by bmcode desc limit 1").toString(), QString("Ac2"));
    QCOMPARE(t.scalar("select count(*) from operator where opername = 'ADMIN'").toInt(), 1);
}

// config.ini's [Database]: what cannot be used is refused with its reason before anything is
// opened; on the server, the version stamp, an empty database, a second init-db and a server that
// is not there.
void TestClients::settingAndServerRefusals()
{
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath("config.ini");
    struct Case {
        const char *driver, *connection, *refusal;
    } cases[] = {
        {"PostgreSQL", "host=db user=a password=secret", "config.ini 中不能写数据库密码，请把密码放在 ~/.pgpass 中"},
        // A password in any form libpq takes one.
        {"PostgreSQL", "postgresql://a:secret@db/jjgz", "config.ini 中不能写数据库密码，请把密码放在 ~/.pgpass 中"},
        {"PostgreSQL", "postgres://db/jjgz?user=a&password=secret",
         "config.ini 中不能写数据库密码，请把密码放在 ~/.pgpass 中"},
        {"PostgreSQL", "host=db PASSWORD = 'sec ret'", "config.ini 中不能写数据库密码，请把密码放在 ~/.pgpass 中"},
        {"PostgreSQL", "", "config.ini 中没有数据库服务器的连接设置（[Database] Connection=）"},
        {"Oracle", "", "config.ini 中的数据库类型 Oracle 无效（应为 SQLite 或 PostgreSQL）"},
    };
    for (const Case &c : cases) {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QString("[Database]\nDriver=%1\nConnection=%2\n").arg(c.driver, c.connection).toUtf8());
        f.close();
        TdmMain dm;
        QVERIFY(!dm.ConnectFolder(dir.path()));
        QCOMPARE(dm.lastConnectError(), QString(c.refusal));
        const Cli::Result r = Cli::run({"init-db", "--dir", dir.path(), "--admin-password-file", "/dev/null"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(!r.err.contains("secret"), qPrintable(r.err));
    }
    // Masked wherever a connection string is shown, in every form; no password is left alone.
    const struct {
        const char *connection, *shown;
    } masked[] = {
        {"host=db password='a b' user=x", "host=db password=*** user=x"},
        {"postgresql://a:secret@db:5432/jjgz", "postgresql://a:***@db:5432/jjgz"},
        {"postgresql://db:5432/jjgz?user=a&password=secret&sslmode=require",
         "postgresql://db:5432/jjgz?user=a&password=***&sslmode=require"},
        {"postgresql://a@db/jjgz", "postgresql://a@db/jjgz"},
        {"postgresql://db:5432/jjgz", "postgresql://db:5432/jjgz"},
    };
    for (const auto &m : masked) {
        QCOMPARE(onServer(m.connection).shown(), QString(m.shown));
        QCOMPARE(DatabaseConfig::holdsPassword(m.connection), QString(m.connection) != QString(m.shown));
    }
    // libpq's own complaint about a connection string it cannot use shows no password either.
    QVERIFY(!DatabaseConfig::connectFailureText("invalid URI: postgresql://a:secret@db:x/").contains("secret"));

    if (!TestDb::onServer())
        return;
    TestDb t;
    QCOMPARE(Schema::version(t.db()), Schema::CurrentVersion);
    QVERIFY(!Dialect::tables(t.db()).contains("dbversion")); // the stamp is no table of ours
    // On a server admin needs a password (the server lets nobody in without one); a second
    // init-db changes nothing.
    Cli::Result r = Cli::run({"init-db", "--dir", t.dir(), "--admin-password-file", "/dev/null"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("在数据库服务器上管理员 admin 的密码不能为空"), qPrintable(r.err));
    const QString pw = dir.filePath("pw");
    {
        QFile f(pw);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("adm-pw\n");
    }
    r = Cli::run({"init-db", "--dir", t.dir(), "--admin-password-file", pw});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("服务器上的数据库已有数据表，未做任何改动"), qPrintable(r.err));
    // An empty schema is no database of ours yet; a server that is not there says so.
    QString schema;
    const DatabaseConfig empty = onServer(TestDb::newServerSchema(&schema));
    empty.writeTo(ini);
    {
        TdmMain dm;
        QVERIFY(!dm.ConnectFolder(dir.path()));
        QVERIFY2(dm.lastConnectError().startsWith("数据库中缺少数据表："), qPrintable(dm.lastConnectError()));
    }
    TestDb::dropServerSchema(schema);
    onServer("host=/nonexistent-socket-dir dbname=x").writeTo(ini);
    TdmMain dm;
    QVERIFY(!dm.ConnectFolder(dir.path()));
    QVERIFY2(dm.lastConnectError().startsWith("无法连接数据库服务器，请检查服务器是否开启、网络是否连通("),
             qPrintable(dm.lastConnectError()));
}

QTEST_GUILESS_MAIN(TestClients)
#include "tst_clients.moc"
