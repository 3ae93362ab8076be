// Ten years of a factory against one year of it: the work a clerk asks for should cost the
// same whatever history the file keeps. Two databases of the program's own structure:
//
//  - ten years, 2006 to 2015: 5,000 workers (and 250 who have left) in 50 departments, 200
//    specs of 20 processes, 12 million piece-work records (about 3,300 a day, each worker on a
//    few processes of one or two specs), 40 wage items (f21..f40 calculated, f40 the
//    cumulative income tax) and 120 calculated wage months, all but the last one closed;
//  - one year: 2015 of the same, record for record.
//
// On both, through the program's own code paths, in interleaved rounds:
//  - start-up: connection, start-up checks and upgrade, the sign-in dialog shown;
//  - the register of March 2015 in TfrmJjData (names, totals, painted);
//  - the summary 按人员 of 2015 in TfrmJjDataSum (painted);
//  - the wages of December 2015: WageSheet load + calculate + save;
//  - a backup (BackupArchive::create), compared with a bare copy of the file as well, and on the
//    ten-year file at deflate levels 1, 3 and 6 against what an administrator would run by hand
//    on the same file: `sqlite3 FILE "pragma quick_check"` followed by `zip -1` (both timed in
//    the same run; the pair is skipped where sqlite3 or zip is not installed).
// Prints the median of each on each database, the ratio ten years / one year, and the sizes.
//
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_tenyear [--runs N] [--backup-runs N] [--keep DIR]
//                                                           [--backup-only]
//
// --keep DIR keeps the generated databases in DIR (one/ and ten/, laid out like the application
// folder) and reuses them on the next run; without it they go into a temporary folder.
// --backup-only times the backups alone (with the pair beside them), on the kept databases.

#include "app/MainDM.h"
#include "bench/support/Measure.h"
#include "bench/support/QueryPlan.h"
#include "bench/support/WageMonthData.h"
#include "maintenance/BackupArchive.h"
#include "piecework/FilterPanel.h"
#include "piecework/JjData.h"
#include "piecework/JjDataSum.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "shell/DataGrid.h"
#include "shell/Login.h"
#include "store/AppPaths.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/WageSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

using Bench::median;

constexpr int kWorkers = 5000;
constexpr int kSpecs = 200;
constexpr int kProcessesPerSpec = 20;
constexpr int kLastYear = Bench::kYear;
constexpr int kFirstYear = kLastYear - 9;
constexpr qint64 kTenYearRows = 12000000;
const QDate kHistoryStart(kFirstYear, 1, 1);
const int kHistoryDays = int(kHistoryStart.daysTo(QDate(kLastYear, 12, 31))) + 1;

// The records of a day of the ten years (0 is 2006-01-01) and the pid of its first record:
// the same in both databases.
int rowsOfDay(int day)
{
    return int(kTenYearRows / kHistoryDays) + (day < kTenYearRows % kHistoryDays ? 1 : 0);
}
qint64 firstPidOfDay(int day)
{
    return qint64(day) * (kTenYearRows / kHistoryDays) + std::min<qint64>(day, kTenYearRows % kHistoryDays) + 1;
}

void exec(const QSqlDatabase &db, const QString &sql)
{
    SqlQuery::run(db, sql);
}

// The specs, processes and piece-work records from firstYear to the last year.
void makePiecework(const QSqlDatabase &db, int firstYear)
{
    QRandomGenerator rnd(20060102);
    std::vector<double> prices(size_t(kSpecs * kProcessesPerSpec));
    RowWriter spec(db, "insert into jjgz(gzcode,gzname) values(?,?)");
    RowWriter process(db, "insert into jjgx(gzcode,gxcode,gxname,unit,price) values(?,?,?,?,?)");
    std::vector<QString> specCodes, processCodes, workerCodes;
    for (int s = 1; s <= kSpecs; ++s) {
        specCodes.push_back(PadWithZeros(s, 4));
        spec.bindText(0, specCodes.back());
        spec.bindText(1, QStringLiteral("规格%1").arg(s));
        spec.exec();
        for (int p = 1; p <= kProcessesPerSpec; ++p) {
            const double price = RoundFixed(5, 0.05 + rnd.bounded(500) / 97.0);
            prices[size_t((s - 1) * kProcessesPerSpec + p - 1)] = price;
            process.bindText(0, specCodes.back());
            process.bindText(1, PadWithZeros(p, 2));
            process.bindText(2, QStringLiteral("工序%1").arg(p));
            process.bindText(3, p % 3 == 0 ? QStringLiteral("条") : QStringLiteral("件"));
            process.bindDouble(4, price);
            process.exec();
        }
    }
    for (int p = 1; p <= kProcessesPerSpec; ++p)
        processCodes.push_back(PadWithZeros(p, 2));
    // Each worker keeps to four processes of one or two specs (codes as Bench::makeFactory gives).
    struct Job {
        int spec, process;
    };
    std::vector<std::array<Job, 4>> jobs(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        workerCodes.push_back(QString::asprintf("%05d", w + 1));
        const int s1 = int(rnd.bounded(kSpecs)), s2 = int(rnd.bounded(kSpecs));
        for (int i = 0; i < 4; ++i)
            jobs[size_t(w)][size_t(i)] = {i < 2 ? s1 : s2, int(rnd.bounded(kProcessesPerSpec))};
    }

    // A bulk load: the rows first, then jjdata's indexes, made again by their own statements.
    QStringList names, indexes;
    {
        SqlQuery q(db, "select name, sql from sqlite_master where type='index' and tbl_name='jjdata' and sql is not null");
        q.exec();
        while (q.next()) {
            names << q.value(0).toString();
            indexes << q.value(1).toString();
        }
    }
    for (const QString &name : names)
        exec(db, "drop index " + name);
    RowWriter r(db, "insert into jjdata(pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername) values(?,?,?,?,?,?,?,?,?)");
    const QString clerk = QStringLiteral("录入员");
    for (int day = int(kHistoryStart.daysTo(QDate(firstYear, 1, 1))); day < kHistoryDays; ++day) {
        QRandomGenerator dayRnd(quint32(day + 1));
        const QString dt = kHistoryStart.addDays(day).toString("yyyy-MM-dd") + " 00:00:00";
        qint64 pid = firstPidOfDay(day);
        for (int i = 0, n = rowsOfDay(day); i < n; ++i) {
            const int w = int(dayRnd.bounded(kWorkers));
            const Job &job = jobs[size_t(w)][dayRnd.bounded(4)];
            const double price = prices[size_t(job.spec * kProcessesPerSpec + job.process)];
            const double sl = 1 + dayRnd.bounded(50);
            r.bindInt(0, pid++);
            r.bindText(1, dt);
            r.bindText(2, specCodes[size_t(job.spec)]);
            r.bindText(3, processCodes[size_t(job.process)]);
            r.bindText(4, workerCodes[size_t(w)]);
            r.bindDouble(5, price);
            r.bindDouble(6, sl);
            r.bindDouble(7, RoundMoney(price * sl));
            r.bindText(8, clerk);
            r.exec();
        }
    }
    for (const QString &sql : indexes)
        exec(db, sql);
}

// The wage months: June of the last year prepared and calculated by the program (items and
// formulas from Bench::makeWageMonth, with the income tax), then every month from firstYear
// to the last year given its values, snapshot and version; all but December of the last year
// closed.
void makeWageMonths(const QSqlDatabase &db, int firstYear)
{
    Bench::makeWageMonth(db, true);
    {
        WageSheet sheet(db);
        sheet.load({kLastYear, Bench::kMonth});
        if (!sheet.calculate().isEmpty())
            qFatal("formulas failed: %s", qPrintable(sheet.failureLines().join('\n')));
        sheet.save();
    }
    QStringList items;
    for (int k = 1; k <= Bench::kItems; ++k)
        items << QStringLiteral("f%1").arg(k);
    Transaction t(db);
    for (int y = firstYear; y <= kLastYear; ++y)
        for (int m = 1; m <= 12; ++m) {
            if (y == kLastYear && m == Bench::kMonth)
                continue;
            const auto run = [&](const QString &sql) {
                SqlQuery(db, sql)
                    .bind(":y", y)
                    .bind(":m", m)
                    .bind(":fy", kLastYear)
                    .bind(":fm", Bench::kMonth)
                    .exec();
            };
            run(QStringLiteral("insert into gzdata(xyear,xmonth,wkcode,%1) select :y,:m,wkcode,%1 from gzdata"
                               " where xyear=:fy and xmonth=:fm")
                    .arg(items.join(',')));
            run("insert into gzxm_m(xyear,xmonth,xh,fname,xmname,ftype,fsize)"
                " select :y,:m,xh,fname,xmname,ftype,fsize from gzxm_m where xyear=:fy and xmonth=:fm");
            run("insert into gzyf(xyear,xmonth,ver) select :y,:m,ver from gzyf where xyear=:fy and xmonth=:fm");
        }
    SqlQuery(db, "update gzyf set state=1, statedt=:dt, opername='admin' where xyear*100+xmonth < :last")
        .bind(":dt", QStringLiteral("2016-01-05 09:00:00"))
        .bind(":last", kLastYear * 100 + 12)
        .exec();
    t.commit();
}

// The database of an application folder, made under a temporary name and renamed into place,
// so that a cut-off run leaves nothing that a later one would take for finished.
void generate(const QString &appDir, int firstYear)
{
    const QString path = AppPaths::databaseFileIn(appDir);
    const QString part = path + ".part";
    std::printf("generating %d to %d into %s ...\n", firstYear, kLastYear, qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(part);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
        db.setDatabaseName(part);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(part));
        // A scratch file until it is renamed: no journal, no flushes, a large cache.
        exec(db, "pragma journal_mode = off");
        exec(db, "pragma synchronous = off");
        exec(db, "pragma cache_size = -512000");
        Bench::makeFactory(db, kWorkers, 0);
        {
            Transaction t(db);
            makePiecework(db, firstYear);
            t.commit();
        }
        makeWageMonths(db, firstYear);
        db.close();
    }
    QSqlDatabase::removeDatabase("gen");
    if (!QFile::rename(part, path))
        qFatal("cannot rename %s", qPrintable(part));
    std::printf("generated in %.1f s\n", clock.elapsed() / 1000.0);
}

void repaint(DataGrid *grid)
{
    grid->viewport()->repaint();
    QApplication::processEvents();
}

// A file copied with plain reads and writes into a new file, flushed to the disk as the
// backup's archive is.
void bareCopy(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        qFatal("cannot copy %s", qPrintable(from));
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), size_t(n)) != n)
            qFatal("cannot write %s", qPrintable(to));
    ::fsync(out);
    ::close(in);
    ::close(out);
}

// One of the two databases, open as the program opens it, with its windows.
struct Factory {
    const char *name = "";
    QString dir;
    QString path;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmJjData> reg;
    std::unique_ptr<TfrmJjDataSum> sum;
    std::vector<double> startup, registerMs, summaryMs, wagesMs, backupMs, copyMs;
    std::array<std::vector<double>, 3> wagePhases; // load, calculate, save
    int registerRows = 0, summaryRows = 0;
    QString registerTotal, summaryTotal;

    void open()
    {
        dm = std::make_unique<TdmMain>();
        if (!dm->ConnectFolder(dir))
            qFatal("%s", qPrintable(dm->connectFailureMessage()));
        dm->session().signIn("admin", QDate(kLastYear, 12, 31));
        reg = std::make_unique<TfrmJjData>(dm->session());
        reg->setQueryMode(0);
        reg->resize(1280, 800);
        reg->show();
        reg->filters()->edtSDT->setDate(QDate(kLastYear, 3, 1));
        reg->filters()->edtEDT->setDate(QDate(kLastYear, 3, 31));
        sum = std::make_unique<TfrmJjDataSum>(dm->session());
        sum->resize(1280, 800);
        sum->show();
        sum->filters()->edtSDT->setDate(QDate(kLastYear, 1, 1));
        sum->filters()->edtEDT->setDate(QDate(kLastYear, 12, 31));
        sum->typeBox()->setCurrentIndex(int(SummaryMode::ByWorker));
        QApplication::processEvents();
    }

    // One job once: 0 start-up, 1 register, 2 summary, 3 wages. keep says whether the time
    // counts (the first round warms the caches).
    void job(int which, bool keep)
    {
        switch (which) {
        case 0: {
            // Start-up takes milliseconds: several of them make one round's figure.
            std::vector<double> starts;
            for (int k = 0; k < 5; ++k)
                starts.push_back(Bench::timeMs([&] {
                    TdmMain starting;
                    if (!starting.ConnectFolder(dir))
                        qFatal("%s", qPrintable(starting.connectFailureMessage()));
                    TfrmLogin login(starting.conZt());
                    login.show();
                    QApplication::processEvents();
                }));
            if (keep)
                startup.push_back(median(starts));
            break;
        }
        case 1: {
            const double r = Bench::timeMs([&] {
                reg->RunQuery();
                registerTotal = reg->recordGrid()->footerText(reg->recordGrid()->columnIndex("je"));
                repaint(reg->recordGrid());
            });
            registerRows = reg->records()->rowCount();
            if (keep)
                registerMs.push_back(r);
            break;
        }
        case 2: {
            const double g = Bench::timeMs([&] {
                sum->RunSummary();
                summaryTotal = sum->summaryGrid()->footerText(sum->summaryGrid()->columnIndex("je"));
                repaint(sum->summaryGrid());
            });
            summaryRows = sum->table()->rowCount();
            if (keep)
                summaryMs.push_back(g);
            break;
        }
        default: {
            std::array<double, 3> phase{};
            const double w = Bench::timeMs([&] {
                WageSheet sheet(dm->conZt());
                phase[0] = Bench::timeMs([&] { sheet.load({kLastYear, 12}); });
                phase[1] = Bench::timeMs([&] {
                    if (!sheet.calculate().isEmpty())
                        qFatal("formulas failed: %s", qPrintable(sheet.failureLines().join('\n')));
                });
                phase[2] = Bench::timeMs([&] { sheet.save(); });
            });
            if (keep) {
                wagesMs.push_back(w);
                for (size_t k = 0; k < phase.size(); ++k)
                    wagePhases[k].push_back(phase[k]);
            }
        }
        }
    }

    void backup(const QString &folder, int n)
    {
        const QString target = QDir(folder).filePath("copy.db");
        backupMs.push_back(Bench::timeMs([&] {
            const QString made = BackupArchive::create(dm->conZt(), folder,
                                                       QDateTime(QDate(2016, 1, 1), QTime(0, 0, n)));
            QFile::remove(made);
        }));
        copyMs.push_back(Bench::timeMs([&] { bareCopy(path, target); }));
        QFile::remove(target);
    }

    // The backup at each deflate level (time and archive size), and the administrator's pair.
    std::map<int, std::vector<double>> levelMs;
    std::map<int, qint64> levelBytes;
    std::vector<double> checkMs, zipMs;
    qint64 zipBytes = 0;

    void backupLevels(const QString &folder, int n)
    {
        for (const int level : {1, 3, 6}) {
            levelMs[level].push_back(Bench::timeMs([&] {
                const QString made = BackupArchive::create(dm->conZt(), folder,
                                                           QDateTime(QDate(2016, 2, 1), QTime(0, level, n)), {}, level);
                levelBytes[level] = QFileInfo(made).size();
                QFile::remove(made);
            }));
        }
        if (QStandardPaths::findExecutable("sqlite3").isEmpty() || QStandardPaths::findExecutable("zip").isEmpty())
            return;
        const auto run = [](const QString &program, const QStringList &args) {
            QProcess p;
            p.start(program, args);
            if (!p.waitForFinished(-1) || p.exitCode() != 0)
                qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
            return p.readAllStandardOutput();
        };
        checkMs.push_back(Bench::timeMs([&] {
            if (run("sqlite3", {path, "pragma quick_check"}).trimmed() != "ok")
                qFatal("quick_check of %s is not ok", qPrintable(path));
        }));
        const QString archive = QDir(folder).filePath("by-hand.zip");
        zipMs.push_back(Bench::timeMs([&] { run("zip", {"-q", "-1", "-j", archive, path}); }));
        zipBytes = QFileInfo(archive).size();
        QFile::remove(archive);
    }
};

void line(const char *job, const std::vector<double> &one, const std::vector<double> &ten, const char *note = "")
{
    const double a = median(one), b = median(ten);
    std::printf("%-34s %10.1f %10.1f %8.2fx %s\n", job, a, b, b / a, note);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 5, backupRuns = 1;
    QString keep;
    const QStringList args = app.arguments();
    const bool backupOnly = args.contains("--backup-only");
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--backup-runs")
            backupRuns = std::max(0, args[i + 1].toInt());
        else if (args[i] == "--keep")
            keep = args[i + 1];
    }
    QTemporaryDir tmp;
    const QString base = keep.isEmpty() ? tmp.path() : QDir(keep).absolutePath();
    AppPaths::setExeDir(base);
    Factory one, ten;
    one.name = "one year";
    ten.name = "ten years";
    one.dir = QDir(base).filePath("one");
    ten.dir = QDir(base).filePath("ten");
    one.path = AppPaths::databaseFileIn(one.dir);
    ten.path = AppPaths::databaseFileIn(ten.dir);
    if (!QFile::exists(ten.path))
        generate(ten.dir, kFirstYear);
    if (!QFile::exists(one.path))
        generate(one.dir, kLastYear);

    one.open();
    ten.open();
    for (Factory *f : {&one, &ten}) {
        const QSqlDatabase db = f->dm->conZt();
        std::printf("%-9s %s: %.1f MB, %lld piece-work records, %lld wage rows in %lld months\n", f->name,
                    qPrintable(f->path), QFileInfo(f->path).size() / 1048576.0,
                    SqlQuery(db, "select count(*) from jjdata").scalar().toLongLong(),
                    SqlQuery(db, "select count(*) from gzdata").scalar().toLongLong(),
                    SqlQuery(db, "select count(*) from gzyf").scalar().toLongLong());
    }
    {
        const QSqlDatabase db = ten.dm->conZt();
        QVariantMap binds;
        std::printf("plans on ten years:\n  register: %s\n",
                    qPrintable(Bench::queryPlan(db, PieceworkRecords::registerSql(ten.reg->filters()->filter(), &binds), binds)));
        binds.clear();
        std::printf("  summary:  %s\n\n",
                    qPrintable(Bench::queryPlan(db, PieceworkSummary::totalsSql(SummaryMode::ByWorker, ten.sum->filters()->filter(), &binds),
                                    binds)));
    }

    for (int i = 0; i <= runs && !backupOnly; ++i) {
        // Job by job, the two databases in turns first, so that neither always runs after
        // the same work or on caches the other has just warmed.
        Factory &first = i % 2 ? ten : one, &second = i % 2 ? one : ten;
        for (int j = 0; j < 4; ++j) {
            first.job(j, i > 0);
            second.job(j, i > 0);
        }
    }
    if (one.registerTotal != ten.registerTotal || one.summaryTotal != ten.summaryTotal ||
        one.registerRows != ten.registerRows || one.summaryRows != ten.summaryRows) {
        std::fprintf(stderr, "the two databases answer differently: register %d rows %s / %d rows %s, "
                             "summary %d rows %s / %d rows %s\n",
                     one.registerRows, qPrintable(one.registerTotal), ten.registerRows, qPrintable(ten.registerTotal),
                     one.summaryRows, qPrintable(one.summaryTotal), ten.summaryRows, qPrintable(ten.summaryTotal));
        return 1;
    }
    const QString backups = QDir(base).filePath("backups");
    QDir().mkpath(backups);
    for (int i = 0; i < backupRuns; ++i) {
        one.backup(backups, 2 * i);
        ten.backup(backups, 2 * i + 1);
        ten.backupLevels(backups, i);
    }
    QDir(backups).removeRecursively();

    std::printf("medians of %d runs, ms           %10s %10s %9s\n", backupOnly ? backupRuns : runs, "one year",
                "ten years", "ratio");
    if (!backupOnly) {
        line("start-up to the sign-in dialog", one.startup, ten.startup, "(target 1.2x)");
        std::printf("register, March (%d rows, %s)\n", one.registerRows, qPrintable(one.registerTotal));
        line("", one.registerMs, ten.registerMs, "(target 1.2x)");
        std::printf("summary 按人员, the year (%d rows, %s)\n", one.summaryRows, qPrintable(one.summaryTotal));
        line("", one.summaryMs, ten.summaryMs, "(target 1.2x)");
        line("wages of December: load+calc+save", one.wagesMs, ten.wagesMs, "(target 1.2x)");
        const char *phases[] = {"  of which load", "  of which calculate", "  of which save"};
        for (size_t k = 0; k < 3; ++k)
            line(phases[k], one.wagePhases[k], ten.wagePhases[k]);
    }
    if (backupRuns > 0) {
        line("backup", one.backupMs, ten.backupMs, "(grows with the file)");
        line("bare copy of the file", one.copyMs, ten.copyMs);
        std::printf("backup / bare copy of the same file: one year %.1fx, ten years %.1fx\n",
                    median(one.backupMs) / median(one.copyMs), median(ten.backupMs) / median(ten.copyMs));
        std::printf("backup of ten years by deflate level (the program uses %d):\n", BackupArchive::DefaultLevel);
        for (const auto &[level, ms] : ten.levelMs)
            std::printf("  level %d %10.1f ms %10.1f MB\n", level, median(ms), ten.levelBytes[level] / 1048576.0);
        if (!ten.checkMs.empty()) {
            const double pair = median(ten.checkMs) + median(ten.zipMs);
            std::printf("by hand: sqlite3 quick_check %.1f ms + zip -1 %.1f ms (%.1f MB) = %.1f ms\n",
                        median(ten.checkMs), median(ten.zipMs), ten.zipBytes / 1048576.0, pair);
            std::printf("backup / (quick_check + zip -1): %.2fx (target 1.2x)\n",
                        median(ten.levelMs[BackupArchive::DefaultLevel]) / pair);
        } else {
            std::printf("by hand: sqlite3 or zip is not installed; the pair was not timed\n");
        }
    }
    std::printf("file sizes: one year %.1f MB, ten years %.1f MB; peak resident %.0f MB\n",
                QFileInfo(one.path).size() / 1048576.0, QFileInfo(ten.path).size() / 1048576.0,
                Bench::statusKb("VmHWM:") / 1024.0);
    return 0;
}
