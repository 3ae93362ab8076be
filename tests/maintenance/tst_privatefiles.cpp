// The data folder is for its owner alone (0700), and so are the database, its journal, the lock
// file, every backup and every database a restore keeps (0600), whatever the umask.

#include "app/MainDM.h"
#include "store/AppPaths.h"
#include "store/Sql.h"
#include "tests/maintenance/MaintenanceFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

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

private:
    mode_t m_umask = 022;
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
