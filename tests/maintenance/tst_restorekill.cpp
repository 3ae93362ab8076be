// A restore killed at any moment (kill -9 of jjgz-cli restore) leaves a database that opens,
// passes SQLite's check and holds either the old data or the restored data, never a mixture or
// a broken file.

#include "app/MainDM.h"
#include "maintenance/BackupArchive.h"
#include "store/AppPaths.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "tests/maintenance/MaintenanceFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

namespace {

const int kOldRows = 20000;
const int kRestoredRows = 40000;

// What the database file holds now, as the program would find it at start-up.
QString state(const QString &file)
{
    TdmMain dm;
    if (!dm.ConnectDatabaseFile(file))
        return "does not open: " + dm.lastConnectError();
    const QString check = SqlQuery(dm.conZt(), "pragma quick_check").scalar().toString();
    if (check != "ok")
        return "damaged: " + check;
    const QString name = SqlQuery(dm.conZt(), "select pvalue from params where pid = 8").scalar().toString();
    const int rows = SqlQuery(dm.conZt(), "select count(*) from jjdata").scalar().toInt();
    if (name == "原来的" && rows == kOldRows)
        return "old";
    if (name == "恢复的" && rows == kRestoredRows)
        return "restored";
    return QString("mixed: %1, %2 rows").arg(name).arg(rows);
}

// Extracted copies in the data folder (killed runs leave theirs until the next restore starts).
QStringList extracted(const QDir &data)
{
    return data.entryList({"zt000.restore-*.mdb"}, QDir::Files);
}

// The copy a run started after `before` was listed is extracting into, or empty text.
QString newCopy(const QDir &data, const QStringList &before)
{
    for (const QString &name : extracted(data))
        if (!before.contains(name))
            return name;
    return QString();
}

void sleepMicroseconds(qint64 us)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

} // namespace

class TestRestoreKill : public QObject {
    Q_OBJECT
private slots:
    void killedAnywhere();
};

void TestRestoreKill::killedAnywhere()
{
    TestDb t;
    {
        // Enough rows that extracting and checking take a while.
        Transaction tr(t.db());
        SqlQuery insert(t.db(), "insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
                                " values(:pid, '2015-01-03 00:00:00', '0001', '01', :wk, 1.5, 10, 15, 'admin')");
        for (int pid = 1; pid <= kRestoredRows; ++pid)
            insert.bind(":pid", pid).bind(":wk", QString("%1").arg(pid % 500, 4, 10, QChar('0'))).exec();
        tr.commit();
    }
    t.exec("update params set pvalue = '恢复的' where pid = 8");
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime::currentDateTime());
    t.exec(QString("delete from jjdata where pid > %1").arg(kOldRows));
    t.exec("update params set pvalue = '原来的' where pid = 8");
    t.dm().CloseDatabase();
    const QString file = AppPaths::databaseFile();
    const QByteArray old = Fixture::readFile(file);
    QCOMPARE(state(file), QString("old"));
    const QDir data(t.dir() + "/data");
    const QStringList args{"restore", archive, "--dir", t.dir()};

    // One undisturbed run: when the extracted copy appears and when it has been renamed into place.
    QElapsedTimer clock;
    QProcess p;
    clock.start();
    p.start(Fixture::cliPath(), args);
    QVERIFY(p.waitForStarted());
    qint64 started = -1, replaced = -1;
    while (p.state() != QProcess::NotRunning) {
        const bool present = !extracted(data).isEmpty();
        if (started < 0 && present)
            started = clock.nsecsElapsed() / 1000;
        if (started >= 0 && replaced < 0 && !present)
            replaced = clock.nsecsElapsed() / 1000;
        p.waitForFinished(0);
        sleepMicroseconds(100);
    }
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(state(file), QString("restored"));
    QVERIFY(started > 0 && replaced > started);
    // A little past the rename, to catch the steps after it too.
    const qint64 ended = replaced + (replaced - started) / 5;
    const qint64 window = ended - started;

    // Kills spread over the whole run, over the part that touches the files, and right after
    // the rename.
    const int spread = 8, focused = 16, afterRename = 6;
    QMap<QString, int> outcomes;
    for (int i = 0; i < spread + focused + afterRename; ++i) {
        QFile::remove(file);
        Fixture::writeFile(file, old);
        const QStringList leftovers = extracted(data);
        QProcess victim;
        victim.start(Fixture::cliPath(), args);
        QVERIFY(victim.waitForStarted());
        if (i < spread) {
            sleepMicroseconds(ended * i / (spread - 1));
        } else {
            QElapsedTimer wait;
            wait.start();
            QString copy;
            while (copy.isEmpty() && victim.state() == QProcess::Running && wait.elapsed() < 30000) {
                copy = newCopy(data, leftovers);
                victim.waitForFinished(0);
                sleepMicroseconds(100);
            }
            if (i < spread + focused) {
                sleepMicroseconds(window * (i - spread) / (focused - 1));
            } else {
                while (data.exists(copy) && victim.state() == QProcess::Running && wait.elapsed() < 30000) {
                    victim.waitForFinished(0);
                    sleepMicroseconds(50);
                }
            }
        }
        victim.kill();
        victim.waitForFinished();
        QVERIFY(!QFile::exists(file + "-journal"));
        const QString outcome = state(file);
        QVERIFY2(outcome == "old" || outcome == "restored", qPrintable(QString("kill %1: %2").arg(i).arg(outcome)));
        ++outcomes[victim.exitStatus() == QProcess::NormalExit ? "finished" : outcome];
    }
    qInfo("restore %lld ms to the rename, files touched for %lld ms; kills leaving the old database: %d, the restored "
          "one: %d; runs that finished before the kill: %d",
          replaced / 1000, (replaced - started) / 1000, outcomes.value("old"), outcomes.value("restored"),
          outcomes.value("finished"));
    QVERIFY(outcomes.value("old") > 0);
    QVERIFY(outcomes.value("restored") > 0);

    // The next restore clears what the killed ones left behind; the databases the runs replaced
    // are kept, the newest few.
    QCOMPARE(Fixture::cli(args).exitCode, 0);
    QCOMPARE(state(file), QString("restored"));
    QStringList left = Fixture::files(data.path());
    QVERIFY(left.removeAll("zt000.mdb") == 1);
    QVERIFY(!left.isEmpty() && left.size() <= 5);
    static const QRegularExpression kept("^zt000\\.before-restore-\\d{8}_\\d{6}\\.mdb$");
    for (const QString &name : left)
        QVERIFY2(kept.match(name).hasMatch(), qPrintable(name));
}

QTEST_MAIN(TestRestoreKill)
#include "tst_restorekill.moc"
