// The data folder is for its owner alone (0700), and so are the database, its journal, the lock
// file, every backup and every database a restore keeps (0600), whatever the umask.

#include "app/MainDM.h"
#include "shell/ExcelExport.h"
#include "store/AppPaths.h"
#include "store/IniFile.h"
#include "store/Sql.h"
#include "tests/maintenance/MaintenanceFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int mode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private slots:
    void init() { m_umask = ::umask(0); } // everything made as open as a umask allows
    void cleanup() { ::umask(m_umask); }

    void madeByTheProgram()
    {
        QTemporaryDir app, target;
        const QString data = app.filePath("data");
        const QString database = AppPaths::databaseFileIn(app.path());
        QCOMPARE(Fixture::cli({"init-db", "--dir", app.path()}).exitCode, 0);
        QCOMPARE(mode(data), 0700);
        QCOMPARE(mode(database), 0600);

        {
            TdmMain dm;
            QVERIFY(dm.ConnectDatabaseFile(database));
            QCOMPARE(mode(AppPaths::lockFileFor(database)), 0600);
            // A write under way: its journal is as private as the database.
            SqlQuery::run(dm.conZt(), "begin immediate");
            SqlQuery::run(dm.conZt(), "insert into depart(bmcode, bmname) values('001', '裁剪车间')");
            QCOMPARE(mode(database + "-journal"), 0600);
            SqlQuery::run(dm.conZt(), "commit");
        }

        const Fixture::Run backup = Fixture::cli({"backup", "--to", target.path(), "--dir", app.path()});
        QCOMPARE(backup.exitCode, 0);
        QCOMPARE(mode(backup.out.trimmed()), 0600);

        QCOMPARE(Fixture::cli({"restore", backup.out.trimmed(), "--dir", app.path()}).exitCode, 0);
        QCOMPARE(mode(database), 0600);
        const QStringList kept = QDir(data).entryList({"zt000.before-restore-*.mdb"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(mode(QDir(data).filePath(kept.first())), 0600);
        QCOMPARE(mode(data), 0700);
    }

    // A folder made before: the first start of the program (or any command) takes the others'
    // rights away; the owner's stay as they were.
    void madeBefore()
    {
        QTemporaryDir app;
        const QString data = app.filePath("data");
        const QString database = AppPaths::databaseFileIn(app.path());
        QCOMPARE(Fixture::cli({"init-db", "--dir", app.path()}).exitCode, 0);
        QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(database).constData(), 0644) == 0);
        TdmMain dm;
        QVERIFY(dm.ConnectDatabaseFile(database));
        QCOMPARE(mode(data), 0700);
        QCOMPARE(mode(database), 0600);
        dm.CloseDatabase();

        QVERIFY(::chmod(QFile::encodeName(database).constData(), 0444) == 0);
        QVERIFY(dm.ConnectDatabaseFile(database));
        QCOMPARE(mode(database), 0400);
    }

    // The application folder the program makes (init-db, demo, the first start), the settings it
    // writes and the spreadsheets it exports are private too.
    void homeSettingsAndExports()
    {
        QTemporaryDir root;
        const QString home = root.filePath("jjgz/home");
        QCOMPARE(Fixture::cli({"init-db", "--dir", home}).exitCode, 0);
        QCOMPARE(mode(root.filePath("jjgz")), 0700);
        QCOMPARE(mode(home), 0700);
        QCOMPARE(Fixture::cli({"demo", "--dir", root.filePath("demo")}).exitCode, 0);
        QCOMPARE(mode(root.filePath("demo")), 0700);

        const QString ini = QDir(home).filePath("config.ini");
        IniFile(ini).write("Backup", "BkDir", "/tmp/");
        QCOMPARE(mode(ini), 0600);
        QVERIFY(::chmod(QFile::encodeName(ini).constData(), 0666) == 0); // written by an older version
        IniFile(ini).write("Worker", "col1", "0");
        QCOMPARE(mode(ini), 0600);

        ExportTable table;
        table.columns << ExportColumn{};
        table.rows << QVariantList{QVariant(1)};
        for (const char *name : {"grid.xls", "grid.xlsx"}) {
            const QString file = QDir(home).filePath(name);
            WriteExcelFile(file, table, ExcelFormatOf(file));
            QCOMPARE(mode(file), 0600);
        }
    }

    // A data folder or database of another user is not used: another local user could have put
    // it there.
    void anotherUsersDatabaseIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QTemporaryDir app;
        const QString data = app.filePath("data");
        const QString database = AppPaths::databaseFileIn(app.path());
        QCOMPARE(Fixture::cli({"init-db", "--dir", app.path()}).exitCode, 0);
        const uid_t nobody = 65534;
        for (const QString &path : {data, database}) {
            QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
            TdmMain dm;
            QVERIFY(!dm.ConnectDatabaseFile(database));
            QVERIFY2(dm.lastConnectError().endsWith("，不是当前用户的，为安全起见不使用它"),
                     qPrintable(dm.lastConnectError()));
            QVERIFY(dm.lastConnectError().startsWith(path == data ? "数据文件夹 " + data : "数据库文件 " + database));
            const Fixture::Run r = Fixture::cli({"months", "--dir", app.path()});
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err, "ERROR: " + dm.lastConnectError() + "\n");
            QVERIFY(::chown(QFile::encodeName(path).constData(), 0, 0) == 0);
        }
        TdmMain dm;
        QVERIFY(dm.ConnectDatabaseFile(database));
    }

private:
    mode_t m_umask = 022;
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
