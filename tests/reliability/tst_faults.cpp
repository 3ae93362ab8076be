// Faults from outside: a full disk, a read-only database file or folder, a database another
// program holds locked. Every write of the program either succeeds or ends with a clear message
// and exit code 1, and the database is as it was.
//
// A full disk is made two ways, each where the machine allows it: a small tmpfs mounted in a
// mount namespace of the run's own (needs the right to mount, as root on most machines but not
// in every container), and the file size limit (RLIMIT_FSIZE), which any process may set; a run
// says which it used. Each is swept from no free space at all up to enough, so the operation
// fails at every stage of its writing.

#include "app/MainDM.h"
#include "maintenance/BackupArchive.h"
#include "store/Sql.h"
#include "tests/reliability/ReliabilityFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

const int kWorkers = 1000;

// One write the program does, as a command.
struct Op {
    QString name;
    QString seed;
    QByteArray old; // digest of the seed
    // Program and arguments for the application folder dir.
    std::function<QStringList(const QString &dir)> command;
    // What a successful run leaves: the digest of the database.
    QByteArray done;
    // A successful run that writes no database (backup) leaves an archive in dir/bak.
    bool archives = false;
    // Writes nothing at all (sheet of a prepared month): no disk space or write access needed.
    bool readsOnly = false;
};

// How the fault is made.
enum class Fault { Tmpfs, FileSizeLimit, ReadOnlyFile, ReadOnlyFolder, WriteLock, ExclusiveLock, BriefLock };

QString faultName(Fault f)
{
    switch (f) {
    case Fault::Tmpfs:
        return "disk full (tmpfs)";
    case Fault::FileSizeLimit:
        return "disk full (RLIMIT_FSIZE)";
    case Fault::ReadOnlyFile:
        return "read-only database file";
    case Fault::ReadOnlyFolder:
        return "read-only data folder";
    case Fault::WriteLock:
        return "other connection writing";
    case Fault::ExclusiveLock:
        return "other connection exclusive";
    case Fault::BriefLock:
        return "locked until the program waits";
    }
    return QString();
}

// Root may write any file: the runs that need a read-only file give that power up.
QStringList withoutOverride()
{
    if (geteuid() != 0)
        return {};
    return {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
}

// Runs inside a mount namespace of its own: a tmpfs over $mnt holding a copy of the application
// folder $host, filled up but for $free bytes; the command; then the folder copied back.
const char *kTmpfsScript = R"(
mnt=$1; host=$2; free=$3; shift 3
mount -t tmpfs -o size=16m tmpfs "$mnt" || exit 90
cp -a "$host/." "$mnt/" || exit 91
dd if=/dev/zero of="$mnt/.fill" bs=64k 2>/dev/null
truncate -s "-$free" "$mnt/.fill" || exit 92
"$@"
rc=$?
rm -f "$mnt/.fill"
find "$host" -mindepth 1 -delete
cp -a "$mnt/." "$host/" || exit 93
exit $rc
)";

QString dataFolder(const QString &dir)
{
    return QDir(dir).filePath("data");
}

// A connection of another program holding the database.
class Holder {
public:
    Holder(const QString &file, const QString &begin) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(file);
        if (!db.open() || !QSqlQuery(db).exec(begin))
            qFatal("cannot hold the database: %s", qPrintable(db.lastError().text()));
    }
    void release()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec("rollback");
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }
    ~Holder() { release(); }

private:
    QString m_name;
};

// Whether the process is asleep in SQLite's wait for a lock: it has the database open and sits
// in the sleep its busy handler takes between tries.
bool waitsOnLock(qint64 pid, const QString &database)
{
    if (pid <= 0)
        return false;
    const QString proc = QString("/proc/%1/").arg(pid);
    QFile call(proc + "syscall");
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const long number = call.readAll().split(' ').value(0).toLong();
    bool sleeping = number == SYS_clock_nanosleep;
#ifdef SYS_nanosleep
    sleeping = sleeping || number == SYS_nanosleep;
#endif
    if (!sleeping)
        return false;
    const QFileInfoList fds = QDir(proc + "fd").entryInfoList(QDir::Files | QDir::System);
    return std::any_of(fds.begin(), fds.end(),
                       [&](const QFileInfo &fd) { return fd.symLinkTarget() == database; });
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void diskFull_data();
    void diskFull();
    void readOnly_data();
    void readOnly();
    void locked();

private:
    void addOpRows();
    // dir as an application folder with the operation's database and an empty backup folder.
    static void reset(const Op &op, const QString &dir);
    const Op &op(const QString &name);
    // What is wrong with the folder after a run: a failure must have left the database as
    // it was, a success must have done the whole operation.
    QString verify(const Op &op, const QString &dir, const Rel::Run &r, const QString &plainWords);
    void note(const QString &op, Fault fault, const QString &outcome);

    QTemporaryDir m_work;
    QString m_wageSeed, m_itemSeed, m_archive;
    QByteArray m_old, m_itemOld;
    QList<Op> m_ops;
    bool m_tmpfs = false;
    QString m_tmpfsMissing;
    QMap<QString, QString> m_results; // "op|fault" -> outcome
    bool m_journalLeft = false;       // the last run verified left a journal behind
};

void TestFaults::initTestCase()
{
    m_wageSeed = m_work.filePath("wages.mdb");
    Rel::makeWageDatabase(m_wageSeed, kWorkers);
    m_old = Rel::fileDigest(m_wageSeed);
    m_itemSeed = m_work.filePath("items.mdb");
    Rel::makeItemDatabase(m_itemSeed, 50);
    m_itemOld = Rel::fileDigest(m_itemSeed);

    // The archive restored: other data than the seed.
    const QString other = m_work.filePath("restore-source");
    Rel::resetAppDir(other, m_wageSeed);
    QByteArray restored;
    {
        TdmMain dm;
        QVERIFY(dm.ConnectDatabaseFile(Rel::databaseIn(other)));
        SqlQuery::run(dm.conZt(), "update params set pvalue = '恢复的' where pid = 8");
        restored = Rel::digest(dm.conZt());
        m_archive = BackupArchive::create(dm.conZt(), other, QDateTime::currentDateTime());
    }

    const QString cli = Cli::path(), driver = Rel::driverPath();
    m_ops = {
        {"calc",
         m_wageSeed,
         m_old,
         [cli](const QString &d) {
             return QStringList{cli, "calc", "2015-01", "--dir", d};
         },
         {}},
        {"carry",
         m_wageSeed,
         m_old,
         [cli](const QString &d) { return QStringList{cli, "carry", "2014-12", "2015-01", "--overwrite", "--dir", d}; },
         {}},
        {"item add",
         m_wageSeed,
         m_old,
         [driver](const QString &d) {
             return QStringList{driver, "item-add", d, "新项目"};
         },
         {}},
        {"item delete",
         m_itemSeed,
         m_itemOld,
         [driver](const QString &d) {
             return QStringList{driver, "item-remove", d, "f2"};
         },
         {}},
        {"piece-work save",
         m_wageSeed,
         m_old,
         [driver](const QString &d) {
             return QStringList{driver, "piece-save", d};
         },
         {}},
        {"backup",
         m_wageSeed,
         m_old,
         [cli](const QString &d) { return QStringList{cli, "backup", "--to", QDir(d).filePath("bak"), "--dir", d}; },
         {},
         true},
        {"sheet (reads)", m_wageSeed, m_old,
         [cli](const QString &d) {
             return QStringList{cli, "sheet", "2015-01", "--dir", d};
         },
         m_old, false, true},
        {"restore", m_wageSeed, m_old,
         [cli, this](const QString &d) {
             return QStringList{cli, "restore", m_archive, "--dir", d};
         },
         restored},
    };
    // What each leaves when nothing goes wrong.
    for (Op &o : m_ops) {
        const QString dir = m_work.filePath("plain");
        reset(o, dir);
        QStringList command = o.command(dir);
        const Rel::Run r = Rel::run(command.takeFirst(), command);
        QVERIFY2(r.exitCode == 0, qPrintable(o.name + ": " + r.err));
        if (o.done.isEmpty())
            o.done = Rel::fileDigest(Rel::databaseIn(dir));
        QVERIFY(!o.done.isEmpty());
    }

    // Can this machine mount a tmpfs of our own?
    const Rel::Run probe = Rel::run(
        "unshare",
        {"--mount", "--propagation", "private", "sh", "-c",
         "d=$(mktemp -d) && mount -t tmpfs -o size=1m tmpfs \"$d\"; rc=$?; rmdir \"$d\" 2>/dev/null; exit $rc"});
    m_tmpfs = probe.exitCode == 0;
    if (!m_tmpfs) {
        m_tmpfsMissing =
            probe.err.trimmed().isEmpty() ? QString("exit code %1").arg(probe.exitCode) : probe.err.trimmed();
        qWarning("no tmpfs of our own on this machine (%s): a full disk is made with RLIMIT_FSIZE only",
                 qPrintable(m_tmpfsMissing));
    }
}

void TestFaults::cleanupTestCase()
{
    QStringList lines{"\noperation        fault                        outcome"};
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        const QStringList key = it.key().split('|');
        lines << QStringLiteral("%1 %2 %3").arg(key[0], -16).arg(key[1], -28).arg(it.value());
    }
    if (!m_tmpfs)
        lines << "disk full (tmpfs): not available here (" + m_tmpfsMissing + ")";
    qInfo("%s", qPrintable(lines.join('\n')));
}

void TestFaults::reset(const Op &o, const QString &dir)
{
    Rel::resetAppDir(dir, o.seed);
    QDir(QDir(dir).filePath("bak")).removeRecursively();
    QDir(dir).mkpath("bak");
}

const Op &TestFaults::op(const QString &name)
{
    for (const Op &o : std::as_const(m_ops))
        if (o.name == name)
            return o;
    qFatal("no operation %s", qPrintable(name));
}

void TestFaults::addOpRows()
{
    QTest::addColumn<QString>("name");
    for (const Op &o : std::as_const(m_ops))
        QTest::newRow(qPrintable(o.name)) << o.name;
}

void TestFaults::note(const QString &opName, Fault fault, const QString &outcome)
{
    m_results[opName + '|' + faultName(fault)] = outcome;
}

QString TestFaults::verify(const Op &o, const QString &dir, const Rel::Run &r, const QString &plainWords)
{
    const QStringList data = Rel::files(dataFolder(dir));
    m_journalLeft = data.contains("zt000.mdb-journal");
    const Rel::Inspection state = Rel::inspect(Rel::databaseIn(dir));
    if (!state.sound())
        return "the database after it: " + state.problem;
    if (r.exitCode == 0) {
        if (o.archives) {
            const QStringList made = QDir(QDir(dir).filePath("bak")).entryList({"jjgz*.bak"}, QDir::Files);
            QByteArray archived;
            if (made.size() != 1)
                return "succeeded without an archive";
            const QString problem = Rel::checkArchive(QDir(dir).filePath("bak/" + made.first()), &archived);
            if (!problem.isEmpty() || archived != m_old)
                return "succeeded with a broken archive: " + problem;
        }
        if (state.digest != o.done)
            return "succeeded, but the database is not what the operation writes";
        return QString();
    }
    if (r.exitCode != 1)
        return QString("exit code %1: %2").arg(r.exitCode).arg(r.err);
    // One line, the reason in plain words.
    if (!r.err.startsWith("ERROR: ") || r.err.count('\n') != 1 || !r.err.contains(QRegularExpression(plainWords)))
        return "an unclear message: " + r.err;
    if (state.digest != o.old)
        return "failed, and the database changed: " + r.err;
    // Nothing left behind beside the database but, from a restore that failed late, the kept
    // copy of the database it did not replace, and the journal of a write whose rollback could
    // not write either (a file size limit stops writes at any offset past it): the next opening
    // rolls it back, as inspect() just did.
    QStringList left = data;
    left.removeAll("zt000.mdb");
    left.removeAll("zt000.mdb-journal");
    static const QRegularExpression keptName("^zt000\\.before-restore-\\d{8}_\\d{6}\\.mdb$");
    if (left.size() == 1 && keptName.match(left.first()).hasMatch() &&
        Rel::fileDigest(QDir(dataFolder(dir)).filePath(left.first())) == o.old)
        left.clear();
    if (!left.isEmpty())
        return "left files behind: " + data.join(", ");
    if (o.archives && !Rel::files(QDir(dir).filePath("bak")).isEmpty())
        return "left files in the backup folder: " + Rel::files(QDir(dir).filePath("bak")).join(", ");
    return QString();
}

void TestFaults::diskFull_data()
{
    addOpRows();
}

void TestFaults::diskFull()
{
    QFETCH(QString, name);
    const Op &o = op(name);
    const QString dir = m_work.filePath("full-" + name);
    const QString seedKb = QString::number(QFileInfo(o.seed).size() / 1024);
    // Free space (tmpfs, bytes) and file size limits (KB) from nothing up to plenty: nothing can be
    // written, the journal is cut off, the database itself cannot be written, enough. The long run
    // (JJGZ_FAULT_LEVELS=all) adds the steps between.
    QList<qint64> freeBytes{0, 12288, 131072, 8 << 20};
    QStringList limits{"0", "16", QString::number(seedKb.toInt() / 2), "unlimited"};
    if (qEnvironmentVariable("JJGZ_FAULT_LEVELS") == "all") {
        freeBytes = {0, 4096, 12288, 32768, 65536, 131072, 262144, 524288, 1 << 20, 8 << 20};
        limits = {"0",
                  "4",
                  "16",
                  "32",
                  "64",
                  "128",
                  QString::number(seedKb.toInt() / 4),
                  QString::number(seedKb.toInt() / 2),
                  seedKb,
                  QString::number(seedKb.toInt() + 64),
                  "unlimited"};
    }

    QList<Fault> ways{Fault::FileSizeLimit};
    if (m_tmpfs)
        ways.prepend(Fault::Tmpfs);
    for (const Fault way : ways) {
        int failed = 0, succeeded = 0, hotJournals = 0;
        const int levels = way == Fault::Tmpfs ? int(freeBytes.size()) : int(limits.size());
        for (int level = 0; level < levels; ++level) {
            reset(o, dir);
            Rel::Run r;
            if (way == Fault::Tmpfs) {
                QTemporaryDir mnt;
                QStringList args{"--mount",    "--propagation", "private",  "bash", "-c",
                                 kTmpfsScript, "tmpfs",         mnt.path(), dir,    QString::number(freeBytes[level])};
                args << o.command(mnt.path());
                r = Rel::run("unshare", args);
                QVERIFY2(r.exitCode < 90,
                         qPrintable(QString("the tmpfs set-up failed: %1 %2").arg(r.exitCode).arg(r.err)));
            } else {
                QStringList args{"-c", "ulimit -f \"$1\"; trap '' XFSZ; shift; exec \"$@\"", "sh", limits[level]};
                args << o.command(dir);
                r = Rel::run("bash", args);
            }
            const QString problem = verify(o, dir, r, "磁盘");
            QVERIFY2(problem.isEmpty(),
                     qPrintable(QString("%1, level %2: %3").arg(faultName(way)).arg(level).arg(problem)));
            (r.exitCode == 0 ? succeeded : failed)++;
            if (r.exitCode != 0 && failed == 1)
                note(name, way, QString("exit 1, nothing changed: %1").arg(r.err.trimmed().left(70)));
            if (r.exitCode != 0 && m_journalLeft)
                ++hotJournals;
        }
        // The fault was there at the low levels, and gone at the highest; reading needs no space.
        if (o.readsOnly) {
            QCOMPARE(failed, 0);
            note(name, way, "succeeded at every level");
            continue;
        }
        QVERIFY2(failed > 0 && succeeded > 0,
                 qPrintable(QString("%1: %2 failed, %3 succeeded").arg(faultName(way)).arg(failed).arg(succeeded)));
        m_results[name + '|' + faultName(way)] += QString(" [%1 of %2 levels failed%3]")
                                                      .arg(failed)
                                                      .arg(levels)
                                                      .arg(hotJournals ? QString(", %1 left a journal the next opening "
                                                                                 "rolled back")
                                                                             .arg(hotJournals)
                                                                       : QString());
    }
}

void TestFaults::readOnly_data()
{
    addOpRows();
}

void TestFaults::readOnly()
{
    QFETCH(QString, name);
    const Op &o = op(name);
    const QString dir = m_work.filePath("ro-" + name);
    for (const Fault way : {Fault::ReadOnlyFile, Fault::ReadOnlyFolder}) {
        reset(o, dir);
        const QString target = way == Fault::ReadOnlyFile ? Rel::databaseIn(dir) : dataFolder(dir);
        const QFile::Permissions before = QFile::permissions(target);
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                  (way == Fault::ReadOnlyFolder ? QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                                                                : QFile::Permissions()));
        QStringList command = withoutOverride() + o.command(dir);
        const Rel::Run r = Rel::run(command.takeFirst(), command);
        QFile::setPermissions(target, before);
        const QString problem = verify(o, dir, r, "只读|权限");
        QVERIFY2(problem.isEmpty(), qPrintable(faultName(way) + ": " + problem));
        if (o.readsOnly)
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        note(name, way,
             r.exitCode == 0 ? "succeeded (nothing to write there)"
                             : QString("exit 1, nothing changed: %1").arg(r.err.trimmed().left(70)));
    }
}

void TestFaults::locked()
{
    // Each operation waits for the lock as long as the program does: every operation under every
    // kind of lock runs side by side.
    struct Running {
        const Op *op;
        Fault way;
        QString dir;
        std::unique_ptr<Holder> holder;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Running> runs;
    for (const Fault way : {Fault::WriteLock, Fault::ExclusiveLock, Fault::BriefLock}) {
        for (const Op &o : std::as_const(m_ops)) {
            Running r{&o, way, m_work.filePath(QString("lock%1-%2").arg(int(way)).arg(o.name)), nullptr,
                      std::make_unique<QProcess>()};
            reset(o, r.dir);
            r.holder = std::make_unique<Holder>(Rel::databaseIn(r.dir),
                                                way == Fault::ExclusiveLock ? "begin exclusive" : "begin immediate");
            runs.push_back(std::move(r));
        }
    }
    for (Running &r : runs) {
        QStringList command = r.op->command(r.dir);
        r.process->start(command.takeFirst(), command);
        QVERIFY(r.process->waitForStarted());
    }
    QElapsedTimer clock;
    clock.start();
    // A brief lock goes once the program that must write has run into it and waits: it is seen
    // asleep in SQLite's wait with the database open. All are watched at once, each lock going as
    // soon as its own program waits (one after the other, the last could wait out its time while
    // the first were still starting on a busy machine). A program that reads only passes the lock
    // without waiting.
    std::vector<std::pair<Running *, QString>> watched; // and its database file
    for (Running &r : runs) {
        if (r.way != Fault::BriefLock)
            continue;
        if (r.op->readsOnly)
            r.holder->release();
        else
            watched.emplace_back(&r, QFileInfo(Rel::databaseIn(r.dir)).canonicalFilePath());
    }
    QElapsedTimer waited;
    waited.start();
    while (!watched.empty() && waited.elapsed() < 60000) {
        for (auto it = watched.begin(); it != watched.end();) {
            if (waitsOnLock(it->first->process->processId(), it->second)) {
                it->first->holder->release();
                it = watched.erase(it);
            } else {
                ++it;
            }
        }
        QThread::msleep(5);
    }
    QStringList unseen;
    for (const auto &[r, file] : watched)
        unseen << r->op->name;
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(", ") + ": never seen waiting for the lock"));
    for (Running &r : runs) {
        QVERIFY(r.process->waitForFinished(120000));
        r.holder->release();
        const Rel::Run result{r.process->exitStatus() == QProcess::NormalExit ? r.process->exitCode() : -1,
                              QString::fromUtf8(r.process->readAllStandardOutput()),
                              QString::fromUtf8(r.process->readAllStandardError())};
        const QString problem = verify(*r.op, r.dir, result, "占用|使用");
        QVERIFY2(problem.isEmpty(), qPrintable(faultName(r.way) + ", " + r.op->name + ": " + problem));
        // A lock that goes away within the wait is waited for; reading goes on beside a writer.
        if (r.way == Fault::BriefLock || (r.way == Fault::WriteLock && r.op->readsOnly))
            QVERIFY2(result.exitCode == 0, qPrintable(faultName(r.way) + ", " + r.op->name + ": " + result.err));
        note(r.op->name, r.way,
             result.exitCode != 0        ? QString("exit 1, nothing changed: %1").arg(result.err.trimmed().left(70))
             : r.way == Fault::BriefLock ? QString("waited, succeeded")
                                         : QString("succeeded (reads only, beside the writer)"));
    }
    qInfo("all ended after %lld ms", clock.elapsed());
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
