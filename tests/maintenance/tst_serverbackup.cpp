// Backups, restores and moving a database between an SQLite file and a PostgreSQL server, proved
// by every table's rows and checksum. Needs a server (JJGZ_TEST_PG).

#include "store/DatabaseConfig.h"
#include "store/DatabaseCopy.h"
#include "store/Dialect.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QtTest>

class TestServerBackup : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!TestDb::onServer())
            QSKIP("needs a PostgreSQL server (JJGZ_TEST_PG)");
    }
    void backupMigrateAndRestoreBothWays();
};

namespace {

void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "裁剪车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}, {"indate", "2014-05-06 00:00:00"}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "O'Neil"}, {"bmcode", "01"}});
    t.insert("jjdata", {{"pid", 7}, {"dt", "2015-01-03 00:00:00"}, {"wkcode", "0001"}, {"price", 0.005}, {"sl", 3}, {"je", 0.02}});
    t.insert("gzxm", {{"xh", 1}, {"fname", "f1"}, {"xmname", "计件工资"}, {"ftype", 0}, {"fsize", ""}});
    t.insert("gzxm", {{"xh", 2}, {"fname", "f2"}, {"xmname", "备注"}, {"ftype", 1}, {"fsize", "8"}});
    t.exec("alter table gzdata add f1 float default 0");
    t.exec("alter table gzdata add f2 varchar(8) collate nocase");
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}, {"f1", 1234.57}, {"f2", "病假"}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0002"}, {"f1", 0.1}, {"f2", QVariant()}});
}

// Every table's count and checksum of the database a folder's config.ini names.
QList<DatabaseCopy::TableSum> sumsOf(const QString &dir)
{
    TdmMain dm;
    if (!dm.ConnectFolder(dir))
        return {};
    return DatabaseCopy::sums(dm.conZt(), DatabaseCopy::commonTables(dm.conZt(), dm.conZt()));
}

// A restore writes its own entry into the restored operation log: the data is compared without it.
QList<DatabaseCopy::TableSum> dataOnly(QList<DatabaseCopy::TableSum> sums)
{
    sums.removeIf([](const DatabaseCopy::TableSum &s) { return s.table == QLatin1String("oplog"); });
    return sums;
}

} // namespace

void TestServerBackup::backupMigrateAndRestoreBothWays()
{
    TestDb t;
    seed(t);
    const QList<DatabaseCopy::TableSum> original = sumsOf(t.dir());
    QVERIFY(original.size() >= 15);

    // Server -> file.
    QTemporaryDir file;
    Cli::Result r = Cli::run({"migrate", "--dir", t.dir(), "--to", file.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(sumsOf(file.path()), original);
    // Never into a database that holds data.
    r = Cli::run({"migrate", "--dir", t.dir(), "--to", file.path()});
    QCOMPARE(r.exitCode, 1);

    // File -> a new, empty schema on the server.
    QTemporaryDir server;
    QString schema;
    DatabaseConfig config;
    config.server = true;
    config.connection = TestDb::newServerSchema(&schema);
    config.writeTo(QDir(server.path()).filePath("config.ini"));
    r = Cli::run({"migrate", "--dir", file.path(), "--to", server.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(sumsOf(server.path()), original);
    {
        // New records go on after the copied numbers.
        TdmMain dm;
        QVERIFY(dm.ConnectFolder(server.path()));
        Dialect::PieceIds ids(dm.conZt());
        QVERIFY(ids.next() > 7);
    }
    TestDb::dropServerSchema(schema);

    // A backup of the server is an SQLite database any PC restores.
    QTemporaryDir archives;
    r = Cli::run({"backup", "--to", archives.path(), "--dir", t.dir()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QStringList made = QDir(archives.path()).entryList({"*.bak"});
    QCOMPARE(made.size(), 1);
    const QString bak = QDir(archives.path()).filePath(made.first());
    QTemporaryDir pc;
    QCOMPARE(Cli::run({"init-db", "--dir", pc.path(), "--admin-password-file", "/dev/null"}).exitCode, 0);
    r = Cli::run({"restore", bak, "--dir", pc.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(dataOnly(sumsOf(pc.path())), dataOnly(original));

    // Restored onto the server: the data and the wage item columns as in the backup.
    t.exec("update gzdata set f1 = 0");
    t.exec("delete from jjdata");
    t.exec("alter table gzdata add f3 float default 0");
    // Refused while another program works on the database, as on a PC of its own.
    r = Cli::run({"restore", bak, "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    t.dm().CloseDatabase();
    r = Cli::run({"restore", bak, "--dir", t.dir()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(dataOnly(sumsOf(t.dir())), dataOnly(original));
}

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
