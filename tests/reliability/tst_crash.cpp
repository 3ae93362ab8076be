// Killed at any moment, nothing is lost. Each write the program does in bulk runs in a child
// process over a seeded database and is killed with SIGKILL at random moments, many times; after
// every kill the database must open through the start-up check, pass PRAGMA integrity_check and
// hold either everything it held before or everything the operation writes, never part of it.
//
// A short run by default. JJGZ_CRASH_KILLS (kills per operation) and JJGZ_CRASH_SECONDS (time
// per operation) make it longer; JJGZ_CRASH_SEED repeats a run's moments (README.md here).

#include "app/MainDM.h"
#include "maintenance/BackupArchive.h"
#include "store/Sql.h"
#include "tests/reliability/DriverSteps.h"
#include "tests/reliability/ReliabilityFixture.h"
#include "wages/WageItems.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Number of workers in the seeded wage database. piecework also takes the count of seeded records
// and the cycle of worker codes from it, so it must match what makeWageDatabase is given.
const int kWorkers = 1000;

// Random delays can come out as 0, and a zero or negative delay returns at once without sleeping.
void sleepMicroseconds(qint64 us)
{
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// One operation the harness kills.
struct Operation {
    // Also names the operation's own folder under the work directory and its row in the closing
    // table.
    QString name;
    QString seed;    // database the operation starts from, every time
    QString program; // jjgz-cli or the test driver
    // Builds the command line of every killed run from the operation's folder.
    std::function<QStringList(const QString &dir)> args;
    // Arguments of the undisturbed run when they differ (a loop given an end).
    std::function<QStringList(const QString &dir)> once;
    // The moment the operation starts to write (a file appears); empty: it writes all along.
    std::function<bool(const QString &dir)> writing;
    // What is wrong with the folder after the run (killed or not); out is what it printed.
    // *state names what the database holds ("as before", "calculated", ...).
    std::function<QString(const QString &dir, const QString &out, QString *state)> check;
};

// hammer fills one of these for each operation, and the test slot fails if broken is not 0.
struct Figures {
    int runs = 0;        // databases checked
    int kills = 0;       // runs still going when killed
    int hotJournals = 0; // kills that left a journal to roll back
    int broken = 0;      // runs after which something was lost or broken
    // One line per broken run, giving the run number, whether it was killed, and what check
    // reported.
    QStringList problems;
    QMap<QString, int> states; // what the kills left
};

// restore watches this folder for its temporary and kept files.
QString dataFolder(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("data"));
}

// A file of the folder whose name matches pattern exists.
bool anyFile(const QString &folder, const QString &pattern)
{
    // The pattern is a wildcard. Hidden files count too, so dot-named temporaries are seen.
    return !QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden).isEmpty();
}

// The database of the folder holds one of the allowed states.
QString oneOf(const QString &dir, const QList<QPair<QString, QByteArray>> &allowed, QString *which)
{
    // Returns an empty string when the database is sound and its digest equals one of the allowed
    // digests, and writes that entry's name to *which. Otherwise it returns the inspection's
    // problem or a message naming the allowed states.
    const Rel::Inspection state = Rel::inspect(Rel::databaseIn(dir));
    if (!state.sound())
        return state.problem;
    // The first matching pair wins, so if two allowed states had the same digest the first name
    // would be reported.
    for (const auto &a : allowed)
        if (state.digest == a.second) {
            *which = a.first;
            return QString();
        }
    // With allowed states "as before" and "calculated", the message reads "the database is neither
    // as before nor calculated (digest …)".
    QStringList names;
    for (const auto &a : allowed)
        names << a.first;
    return QStringLiteral("the database is neither %1 (digest %2)")
        .arg(names.join(QStringLiteral(" nor ")), QString::fromLatin1(state.digest));
}

} // namespace

// QtTest runs initTestCase, then each private slot in declared order, then cleanupTestCase. Each
// test slot builds an Operation and passes it to hammer, which appends one row to m_table.
class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void calc();
    void carry();
    void items();
    void piecework();
    void backup();
    void restore();

private:
    Figures hammer(const Operation &op);

    // Holds the two seeds and one folder per operation. QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_work;
    QString m_wageSeed, m_itemSeed;
    QByteArray m_old, m_itemOld;
    int m_kills = 0;
    int m_seconds = 0;
    // Seeded once in initTestCase and shared by all operations, so one JJGZ_CRASH_SEED repeats the
    // delay sequence of the whole run.
    QRandomGenerator m_random;
    QStringList m_table;
};

void TestCrash::initTestCase()
{
    // Both programs must exist before any operation is started, because hammer calls qFatal if a
    // start fails.
    QVERIFY(QFileInfo(Cli::path()).isExecutable());
    QVERIFY(QFileInfo(Rel::driverPath()).isExecutable());
    m_kills = Rel::envInt("JJGZ_CRASH_KILLS", 10);
    m_seconds = Rel::envInt("JJGZ_CRASH_SECONDS", 12);
    // If JJGZ_CRASH_SEED is unset, a random value below 2^30 is chosen and printed on the next
    // line, so the same moments can be replayed.
    const quint32 seed = quint32(Rel::envInt("JJGZ_CRASH_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
    m_random.seed(seed);
    qInfo("kills per operation: up to %d in %d s; JJGZ_CRASH_SEED=%u", m_kills, m_seconds, seed);

    m_wageSeed = m_work.filePath("wages.mdb");
    // The seeds are built once. Every run starts from a fresh copy of them through resetAppDir.
    Rel::makeWageDatabase(m_wageSeed, kWorkers);
    m_old = Rel::fileDigest(m_wageSeed);
    m_itemSeed = m_work.filePath("items.mdb");
    Rel::makeItemDatabase(m_itemSeed, 50);
    m_itemOld = Rel::fileDigest(m_itemSeed);
    // An empty digest means a seed could not be read, and every later digest comparison would then
    // be meaningless.
    QVERIFY(!m_old.isEmpty() && !m_itemOld.isEmpty());
}

void TestCrash::cleanupTestCase()
{
    // When no operation ran there are no rows, so nothing is printed.
    if (m_table.isEmpty())
        return;
    qInfo("%s", qPrintable(QStringLiteral("\noperation       kills  databases checked  lost or broken  what the kills "
                                          "left\n") +
                           m_table.join(QLatin1Char('\n'))));
}

// Runs the operation once undisturbed to time it and find its write window. It then repeatedly
// resets the folder, starts the program, kills it after a random delay and calls op.check on the
// folder and the output. Results are tallied in Figures and as a table row.
Figures TestCrash::hammer(const Operation &op)
{
    Figures f;
    const QString dir = m_work.filePath(op.name);

    // One undisturbed run: how long the operation takes, and from when to when it writes.
    Rel::resetAppDir(dir, op.seed);
    QElapsedTimer clock;
    // All in microseconds. A value of -1 means the write window was not seen.
    qint64 total = 0, writesFrom = -1, writesUntil = -1;
    {
        QProcess p;
        clock.start();
        p.start(op.program, (op.once ? op.once : op.args)(dir));
        if (!p.waitForStarted())
            qFatal("%s does not start", qPrintable(op.program));
        // Polls about every 100 µs. writesFrom is the first moment writing() is true, and
        // writesUntil is the first moment it turns false after that, so only the first write
        // window is recorded.
        while (p.state() != QProcess::NotRunning) {
            if (op.writing) {
                const bool now = op.writing(dir);
                if (now && writesFrom < 0)
                    writesFrom = clock.nsecsElapsed() / 1000;
                if (!now && writesFrom >= 0 && writesUntil < 0)
                    writesUntil = clock.nsecsElapsed() / 1000;
            }
            // A zero timeout lets QProcess notice that the child has ended without blocking, so
            // state() can become NotRunning.
            p.waitForFinished(0);
            sleepMicroseconds(100);
        }
        total = clock.nsecsElapsed() / 1000;
        // Writing was still going on when the process ended, so the window reaches the end of the
        // run.
        if (writesFrom >= 0 && writesUntil < 0)
            writesUntil = total;
        QString state;
        const QString problem = op.check(dir, QString::fromUtf8(p.readAllStandardOutput()), &state);
        // If the undisturbed run fails, the expected states mean nothing, so the whole test stops
        // instead of counting kills.
        if (p.exitCode() != 0 || !problem.isEmpty())
            qFatal("%s: the undisturbed run fails: %s %s", qPrintable(op.name), qPrintable(problem),
                   p.readAllStandardError().constData());
    }
    if (!op.writing)
        total = qMax<qint64>(total, 1000000); // a loop writes all the time: any moment of a second
    qInfo("%s: undisturbed run %lld ms, writing from %lld to %lld ms", qPrintable(op.name), total / 1000,
          writesFrom / 1000, writesUntil / 1000);

    QElapsedTimer budget;
    budget.start();
    // Stops at m_kills runs or m_seconds of wall time, whichever comes first. The defaults are 10
    // runs or 12 s. Runs that finish before the kill count toward the limit too.
    while (f.runs < m_kills && budget.elapsed() < qint64(m_seconds) * 1000) {
        Rel::resetAppDir(dir, op.seed);
        QProcess victim;
        victim.start(op.program, op.args(dir));
        if (!victim.waitForStarted())
            qFatal("%s does not start", qPrintable(op.program));
        // Restarted after the child has started, so the 30 s wait below counts from its start.
        clock.start();
        // Half the kills anywhere in the run, half while the operation writes.
        if (writesFrom < 0 || f.runs % 2 == 0) {
            sleepMicroseconds(qint64(m_random.bounded(double(total) * 1.05)));
        } else {
            // Waits for the write to begin, gives up after 30 s, or stops if the child exits
            // first.
            while (!op.writing(dir) && victim.state() == QProcess::Running && clock.elapsed() < 30000) {
                victim.waitForFinished(0);
                sleepMicroseconds(50);
            }
            // The delay counts from the moment writing is seen. A window from 5000 to 15000 µs
            // gives a delay in [0, 11100) µs.
            sleepMicroseconds(qint64(m_random.bounded(double(writesUntil - writesFrom) * 1.1 + 100)));
        }
        // QProcess::kill sends SIGKILL on Unix, so the child gets no chance to clean up.
        victim.kill();
        victim.waitForFinished();
        ++f.runs;
        // CrashExit means the kill landed. NormalExit means the child finished before it.
        const bool killed = victim.exitStatus() == QProcess::CrashExit;
        if (killed)
            ++f.kills;
        // Counted before op.check opens the database, because SQLite rolls a hot journal back on
        // its first read.
        if (QFile::exists(Rel::databaseIn(dir) + "-journal"))
            ++f.hotJournals;
        QString state;
        // Output is read after the kill, so the check sees only the lines the child printed before
        // it died.
        const QString problem = op.check(dir, QString::fromUtf8(victim.readAllStandardOutput()), &state);
        if (!problem.isEmpty()) {
            ++f.broken;
            f.problems << QStringLiteral("run %1 (%2): %3").arg(f.runs).arg(killed ? "killed" : "finished", problem);
        } else {
            // Every run that finished on its own is counted under one label, whatever state it
            // left.
            ++f.states[killed ? state : QStringLiteral("finished before the kill")];
        }
    }
    QStringList states;
    for (auto it = f.states.cbegin(); it != f.states.cend(); ++it)
        states << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    // The widths line the figures up under the header printed in cleanupTestCase. The negative
    // width left-aligns the name in 14 characters.
    m_table << QStringLiteral("%1 %2 %3 %4  %5 hot journals; %6")
                   .arg(op.name, -14)
                   .arg(f.kills, 6)
                   .arg(f.runs, 18)
                   .arg(f.broken, 15)
                   .arg(f.hotJournals)
                   .arg(states.join(", "));
    qInfo("%s: %d kills, %d databases checked, %d lost or broken, %d hot journals rolled back; %s", qPrintable(op.name),
          f.kills, f.runs, f.broken, f.hotJournals, qPrintable(states.join(", ")));
    return f;
}

void TestCrash::calc()
{
    // The month after an undisturbed calculation.
    const QString once = m_work.filePath("calc-once");
    Rel::resetAppDir(once, m_wageSeed);
    // Run in a folder of its own so the expected result exists before any kill.
    const Rel::Run r = Rel::run(Cli::path(), {"calc", "2015-01", "--dir", once});
    QCOMPARE(r.exitCode, 0);
    const QByteArray calculated = Rel::fileDigest(Rel::databaseIn(once));
    // If the calculation changed nothing, the two allowed states would be indistinguishable and
    // the test would prove nothing.
    QVERIFY(calculated != m_old);

    Operation op;
    op.name = "calc";
    op.seed = m_wageSeed;
    op.program = Cli::path();
    op.args = [](const QString &dir) { return QStringList{"calc", "2015-01", "--dir", dir}; };
    // The operation counts as writing while the rollback journal of the database exists.
    op.writing = [](const QString &dir) { return QFile::exists(Rel::databaseIn(dir) + "-journal"); };
    // Captures calculated by reference. hammer runs before calc returns, so the digest is still in
    // scope when the check runs.
    op.check = [&](const QString &dir, const QString &, QString *state) {
        return oneOf(dir, {{"as before", m_old}, {"calculated", calculated}}, state);
    };
    const Figures f = hammer(op);
    QVERIFY2(f.broken == 0, qPrintable(f.problems.join('\n')));
    QVERIFY(f.kills > 0);
}

void TestCrash::carry()
{
    // December carried over January, which has records of its own: they go and December's come.
    const QStringList args{"carry", "2014-12", "2015-01", "--overwrite"};
    const QString once = m_work.filePath("carry-once");
    Rel::resetAppDir(once, m_wageSeed);
    // The arguments are the same as in op.args below, so the reference run and the killed runs do
    // the same carry.
    const Rel::Run r = Rel::run(Cli::path(), args + QStringList{"--dir", once});
    QCOMPARE(r.exitCode, 0);
    const QByteArray carried = Rel::fileDigest(Rel::databaseIn(once));
    QVERIFY(carried != m_old);

    Operation op;
    op.name = "carry";
    op.seed = m_wageSeed;
    op.program = Cli::path();
    // args is captured by copy and the folder is appended for each run.
    op.args = [args](const QString &dir) { return args + QStringList{"--dir", dir}; };
    op.writing = [](const QString &dir) { return QFile::exists(Rel::databaseIn(dir) + "-journal"); };
    op.check = [&](const QString &dir, const QString &, QString *state) {
        return oneOf(dir, {{"as before", m_old}, {"carried", carried}}, state);
    };
    const Figures f = hammer(op);
    QVERIFY2(f.broken == 0, qPrintable(f.problems.join('\n')));
    QVERIFY(f.kills > 0);
}

void TestCrash::items()
{
    using namespace DriverSteps;
    Operation op;
    op.name = "item add/del";
    op.seed = m_itemSeed;
    op.program = Rel::driverPath();
    // Without an end the driver loops until killed. There is no writing lambda, so every kill
    // lands at a random moment of a second or more.
    op.args = [](const QString &dir) { return QStringList{"items", dir}; };
    op.once = [](const QString &dir) { return QStringList{"items", dir, "12"}; };
    op.check = [&](const QString &dir, const QString &out, QString *state) -> QString {
        // The last step the driver reported done: the database holds its state or the next one's.
        static const QRegularExpression stepLine("step (\\d+)\\n");
        int done = 0;
        for (auto it = stepLine.globalMatch(out); it.hasNext();)
            done = it.next().captured(1).toInt();
        // Passed to Rel::inspect, which runs it on the database it opened and makes a non-empty
        // result the problem.
        const auto extra = [&](const QSqlDatabase &db) -> QString {
            QStringList named;
            SqlQuery q(db, "select fname from gzxm order by xh");
            q.exec();
            while (q.next())
                named << q.value(0).toString();
            const QStringList columns = Rel::itemColumns(db);
            // The items listed in gzxm, in xh order, must equal the columns Rel::itemColumns
            // reports, so an item never exists without its column or the reverse.
            if (named != columns)
                return QStringLiteral("items %1 but columns %2").arg(named.join(','), columns.join(','));
            // A formula row whose item is gone means an item's removal was only partly done.
            const int orphans =
                SqlQuery(db, "select count(*) from gzgs where fname not in (select fname from gzxm)").scalar().toInt();
            if (orphans != 0)
                return QStringLiteral("%1 formulas of removed items").arg(orphans);
            const auto has = [&](const QString &name) {
                SqlQuery n(db, "select count(*) from gzxm where xmname = :n");
                n.bind(":n", name);
                return n.scalar().toInt() == 1;
            };
            SqlQuery formulas(db, "select count(*) from gzgs g join gzxm x on x.fname = g.fname where x.xmname = :n");
            formulas.bind(":n", ItemA);
            // The pattern to compare with the step table is whether item A exists, whether A has
            // exactly one formula, and whether item B exists.
            const ItemState now{has(ItemA), formulas.scalar().toInt() == 1, has(ItemB)};
            *state = now == itemStateAfter(done) ? "at the last step reported" : "one step past the last reported";
            // If the driver printed step 3 and was killed, the pattern of step 3 or of step 4 is
            // accepted, because step 4 may have been committed before it could be reported.
            if (now != itemStateAfter(done) && now != itemStateAfter(done + 1))
                return QStringLiteral("after step %1 the items are A %2, formula %3, B %4")
                    .arg(done)
                    .arg(now.hasA)
                    .arg(now.formulaA)
                    .arg(now.hasB);
            return QString();
        };
        return Rel::inspect(Rel::databaseIn(dir), extra).problem;
    };
    const Figures f = hammer(op);
    QVERIFY2(f.broken == 0, qPrintable(f.problems.join('\n')));
    QVERIFY(f.kills > 0);
}

void TestCrash::piecework()
{
    Operation op;
    op.name = "piece-work";
    op.seed = m_wageSeed;
    op.program = Rel::driverPath();
    op.args = [](const QString &dir) { return QStringList{"piecework", dir}; };
    op.once = [](const QString &dir) { return QStringList{"piecework", dir, "10"}; };
    op.check = [&](const QString &dir, const QString &out, QString *state) -> QString {
        static const QRegularExpression savedLine("saved (\\d+)\\n");
        // Only the number of "saved" lines is used, not the numbers they carry.
        int reported = 0;
        for (auto it = savedLine.globalMatch(out); it.hasNext();) {
            it.next();
            ++reported;
        }
        // The seeded records hold pids 1 to seeded, so anything above that was written by the
        // driver.
        const int seeded = kWorkers * Rel::PiecesPerWorker;
        const auto extra = [&](const QSqlDatabase &db) -> QString {
            // Every record reported saved is there whole, one more at most, then nothing else
            // changed: with the new records taken out the database is the seed again.
            SqlQuery q(db, "select pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername from jjdata"
                           " where pid > :n order by pid");
            q.bind(":n", seeded).exec();
            int n = 0;
            while (q.next()) {
                ++n;
                const DriverSteps::Piece p = DriverSteps::pieceNumber(n);
                // The worker code cycles through all workers: n = 1 gives 0001, n = 1000 gives
                // 1000, and n = 1001 gives 0001 again.
                const QString expected = QStringLiteral("%1|%2 00:00:00|0001|%3|%4|%5|%6|admin")
                                             .arg(seeded + n)
                                             .arg(p.dt.toString("yyyy-MM-dd"), p.gxcode)
                                             .arg((n - 1) % kWorkers + 1, 4, 10, QChar('0'))
                                             .arg(p.price)
                                             .arg(p.sl);
                QStringList got;
                // Compares columns 0 to 6 and opername (8), leaving je (7) out.
                for (int c : {0, 1, 2, 3, 4, 5, 6, 8})
                    got << q.value(c).toString();
                if (got.join('|') != expected)
                    return QStringLiteral("record %1 is %2").arg(n).arg(got.join('|'));
            }
            // One unreported record is allowed because it may have been committed just before the
            // kill.
            if (n != reported && n != reported + 1)
                return QStringLiteral("%1 records reported saved, %2 found").arg(reported).arg(n);
            *state = n == reported ? "every record reported saved" : "one record past the last reported";
            // With the driver's records deleted, the digest must equal the seed's, which shows
            // nothing outside the new records changed.
            SqlQuery(db, "delete from jjdata where pid > :n").bind(":n", seeded).exec();
            if (Rel::digest(db) != m_old)
                return QStringLiteral("other data changed");
            return QString();
        };
        return Rel::inspect(Rel::databaseIn(dir), extra).problem;
    };
    const Figures f = hammer(op);
    QVERIFY2(f.broken == 0, qPrintable(f.problems.join('\n')));
    QVERIFY(f.kills > 0);
}

void TestCrash::backup()
{
    Operation op;
    op.name = "backup";
    op.seed = m_wageSeed;
    op.program = Cli::path();
    op.args = [](const QString &dir) {
        // The target folder is created here, just before the command that writes into it is built.
        QDir(dir).mkpath("bak");
        return QStringList{"backup", "--to", QDir(dir).filePath("bak"), "--dir", dir};
    };
    // The backup counts as writing while a file with "part" in its name exists in the target
    // folder.
    op.writing = [](const QString &dir) { return anyFile(QDir(dir).filePath("bak"), "*part*"); };
    op.check = [&](const QString &dir, const QString &, QString *state) -> QString {
        // Whatever carries a backup's name is a whole backup of the database.
        static const QRegularExpression finalName("^jjgz\\d{8}_\\d{6}\\.bak$");
        const QString folder = QDir(dir).filePath("bak");
        for (const QString &name : Rel::files(folder)) {
            if (!finalName.match(name).hasMatch())
                continue;
            QByteArray archived;
            const QString problem = Rel::checkArchive(QDir(folder).filePath(name), &archived);
            if (!problem.isEmpty())
                return name + ": " + problem;
            // The archive must hold exactly the seeded database, since the backup ran against an
            // unchanged seed.
            if (archived != m_old)
                return name + QStringLiteral(" holds other data than the database");
            *state = "archive written";
        }
        // state is empty when hammer calls check, so it is set here only if a finished archive was
        // found.
        const bool written = !state->isEmpty();
        QDir(folder).removeRecursively();
        // oneOf overwrites state with "no archive", so the archive label is put back afterwards.
        const QString problem = oneOf(dir, {{"no archive", m_old}}, state);
        if (written)
            *state = "archive written";
        return problem;
    };
    const Figures f = hammer(op);
    QVERIFY2(f.broken == 0, qPrintable(f.problems.join('\n')));
    QVERIFY(f.kills > 0);
}

void TestCrash::restore()
{
    // An archive of other data: the company renamed, December's wages gone.
    const QString other = m_work.filePath("restore-source");
    Rel::resetAppDir(other, m_wageSeed);
    QByteArray restored;
    QString archive;
    {
        // The block ends before any run, so dm is destroyed and its connection to the source
        // database goes away first.
        TdmMain dm;
        QVERIFY(dm.ConnectDatabaseFile(Rel::databaseIn(other)));
        SqlQuery::run(dm.conZt(), "update params set pvalue = '恢复的' where pid = 8");
        SqlQuery::run(dm.conZt(), "delete from gzdata where xyear = 2014");
        restored = Rel::digest(dm.conZt());
        // The archive path is captured by copy in op.args, and every killed run restores the same
        // file.
        archive = BackupArchive::create(dm.conZt(), other, QDateTime::currentDateTime());
    }
    QVERIFY(restored != m_old);

    Operation op;
    op.name = "restore";
    op.seed = m_wageSeed;
    op.program = Cli::path();
    op.args = [archive](const QString &dir) { return QStringList{"restore", archive, "--dir", dir}; };
    // The restore counts as writing while a "zt000.restore-*" file exists in the data folder.
    op.writing = [](const QString &dir) { return anyFile(dataFolder(dir), "zt000.restore-*"); };
    op.check = [&](const QString &dir, const QString &, QString *state) -> QString {
        // The database replaced is kept whole, or not yet at all.
        const QDir data(dataFolder(dir));
        // Every kept copy of the replaced database must be byte-for-byte the seed. A copy that is
        // only partly written fails here.
        for (const QString &kept : data.entryList({"zt000.before-restore-*.mdb"}, QDir::Files))
            if (Rel::fileDigest(data.filePath(kept)) != m_old)
                return QStringLiteral("the kept copy of the replaced database is not whole");
        // The live database must then be either the untouched seed or exactly the archived data.
        return oneOf(dir, {{"as before", m_old}, {"restored", restored}}, state);
    };
    const Figures f = hammer(op);
    QVERIFY2(f.broken == 0, qPrintable(f.problems.join('\n')));
    QVERIFY(f.kills > 0);
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
