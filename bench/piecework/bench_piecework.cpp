// The piece-work register and summary at a year's volume: 1.2 million jjdata rows over 2015,
// 5,000 workers in 100 departments, 200 specs of 20 processes; each worker works on a few
// processes of one or two specs, as on a real shop floor.
//
//  - Register: January (about 100,000 rows) loaded into TfrmJjData with names, units and
//    footer totals and painted, against the bare read of the same statement with the SQLite C
//    library (every column of every row).
//  - Summary "按人员" and "按人员+工序" over the whole year in TfrmJjDataSum, against the bare
//    group by of the same statement.
//  - The query plans of those statements (and of the register with a worker or department).
//
// Medians of interleaved runs (each round in turns starting with the baseline or the program),
// ratios of the medians, and the memory the loaded rows take.
//
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_piecework [--runs N] [--keep DIR]
//
// --keep DIR keeps (or reuses) the generated application folder DIR instead of a temporary one.

#include "app/MainDM.h"
#include "bench/support/Measure.h"
#include "bench/support/QueryPlan.h"
#include "piecework/FilterPanel.h"
#include "piecework/JjData.h"
#include "piecework/JjDataSum.h"
#include "piecework/PieceworkSummary.h"
#include "shell/DataGrid.h"
#include "store/AppPaths.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Schema.h"
#include "store/Sql.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

using Bench::best;
using Bench::median;
using Bench::rssKb;

// Sizes of the generated year: 5,000 workers over 100 departments gives 50 workers per department,
// and 200 specs of 20 processes gives 4,000 priced processes.
constexpr int kDepartments = 100;
constexpr int kWorkers = 5000;
constexpr int kSpecs = 200;
constexpr int kProcessesPerSpec = 20;
// Spread over the 365 days of 2015 by the per-day split in generate.
constexpr int kRows = 1200000;

QString code(int n, int width)
{
    return PadWithZeros(n, width);
}

// Builds the delivered schema at path and fills departments, specs, priced processes, workers and
// a year of jjdata rows, all in one transaction, printing how long it took.
void generate(const QString &path)
{
    std::printf("generating %d piece-work rows into %s ...\n", kRows, qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    QDir().mkpath(QFileInfo(path).path());
    {
        // A named connection keeps the generator apart from the program's own connections. The
        // inner block ends the database and query objects before removeDatabase, which Qt requires
        // so that the connection is not still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(path));
        Schema::createDelivered(db, QString());
        // A fixed seed gives the same data on every generation, so runs on different folders are
        // comparable.
        QRandomGenerator rnd(20150103);
        // All inserts share one transaction, committed only after the last jjdata row; without it
        // each insert would be committed on its own.
        db.driver()->beginTransaction();
        QSqlQuery q(db);
        q.prepare("insert into depart(bmcode,bmname) values(?,?)");
        for (int d = 1; d <= kDepartments; ++d) {
            q.addBindValue(code(d, 3));
            q.addBindValue(QString("车间%1").arg(d));
            q.exec();
        }
        q.prepare("insert into jjgz(gzcode,gzname) values(?,?)");
        for (int s = 1; s <= kSpecs; ++s) {
            q.addBindValue(code(s, 4));
            q.addBindValue(QString("规格%1").arg(s));
            q.exec();
        }
        // One price per spec and process at index (spec-1)*20 + process-1, e.g. spec 3, process 5
        // gives 44. The record rows copy their price from here, so jjdata agrees with jjgx.
        std::vector<double> prices(size_t(kSpecs * kProcessesPerSpec));
        q.prepare("insert into jjgx(gzcode,gxcode,gxname,unit,price) values(?,?,?,?,?)");
        for (int s = 1; s <= kSpecs; ++s) {
            for (int p = 1; p <= kProcessesPerSpec; ++p) {
                // bounded(500) yields 0..499, so before rounding the price runs from 0.05 up to
                // 0.05 + 499/97, about 5.19.
                const double price = RoundFixed(5, 0.05 + rnd.bounded(500) / 97.0);
                prices[size_t((s - 1) * kProcessesPerSpec + p - 1)] = price;
                q.addBindValue(code(s, 4));
                q.addBindValue(code(p, 3));
                q.addBindValue(QString("工序%1").arg(p));
                // Every third process (3, 6, 9, …) is counted in 条, the others in 件.
                q.addBindValue(p % 3 == 0 ? "条" : "件");
                q.addBindValue(price);
                q.exec();
            }
        }
        // Each worker keeps to four processes of one or two specs.
        struct Work {
            int spec, process;
        };
        // Per worker, the four spec/process pairs its records may use; indexed by worker number
        // minus one.
        std::vector<std::array<Work, 4>> work(kWorkers);
        q.prepare("insert into worker(wkcode,wkname,bmcode,gztp,state) values(?,?,?,0,0)");
        for (int w = 1; w <= kWorkers; ++w) {
            q.addBindValue(code(w, 5));
            q.addBindValue(QString("员工%1").arg(w));
            // Workers are dealt to departments in turn: worker 1 to 001, worker 100 to 100, worker
            // 101 back to 001.
            q.addBindValue(code((w - 1) % kDepartments + 1, 3));
            q.exec();
            // Both specs are drawn independently and can coincide, which gives the worker a single
            // spec.
            const int s1 = 1 + int(rnd.bounded(kSpecs)), s2 = 1 + int(rnd.bounded(kSpecs));
            for (int i = 0; i < 4; ++i)
                work[size_t(w - 1)][size_t(i)] = {i < 2 ? s1 : s2, 1 + int(rnd.bounded(kProcessesPerSpec))};
        }
        // A year of days, the same number of records each day, keyed in day by day.
        q.prepare("insert into jjdata(pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername) values(?,?,?,?,?,?,?,?,?)");
        const QDate first(2015, 1, 1);
        // 2015 is not a leap year, so this is 365.
        const int days = first.daysTo(QDate(2015, 12, 31)) + 1;
        int pid = 0;
        for (int day = 0; day < days; ++day) {
            const QString dt = first.addDays(day).toString("yyyy-MM-dd") + " 00:00:00";
            // 1,200,000 / 365 is 3,287 remainder 245, so the first 245 days get 3,288 rows and the
            // other 120 get 3,287, which adds up to exactly kRows.
            const int perDay = kRows / days + (day < kRows % days ? 1 : 0);
            for (int i = 0; i < perDay; ++i) {
                const int w = 1 + int(rnd.bounded(kWorkers));
                // A random worker, then one of that worker's four slots, so records stay on the
                // worker's few processes.
                const Work &job = work[size_t(w - 1)][rnd.bounded(4)];
                const double price = prices[size_t((job.spec - 1) * kProcessesPerSpec + job.process - 1)];
                // Quantities are whole numbers from 1 to 50.
                const double sl = 1 + rnd.bounded(50);
                q.addBindValue(++pid);
                q.addBindValue(dt);
                q.addBindValue(code(job.spec, 4));
                q.addBindValue(code(job.process, 3));
                q.addBindValue(code(w, 5));
                q.addBindValue(price);
                q.addBindValue(sl);
                // Amount is price times quantity, rounded by RoundFixed with 2 as its first
                // argument.
                q.addBindValue(RoundFixed(2, price * sl));
                q.addBindValue(QStringLiteral("录入员"));
                // Any failed insert stops the benchmark rather than leaving a short table.
                if (!q.exec())
                    qFatal("insert failed");
            }
        }
        db.driver()->commitTransaction();
        db.close();
    }
    QSqlDatabase::removeDatabase("gen");
    // Reports the wall time of the whole generation, schema included.
    std::printf("generated in %.1f s\n\n", clock.elapsed() / 1000.0);
}

// The statement run bare: every column of every row read with the SQLite C library on a
// connection of its own. Returns the number of rows.
int bareRead(const QString &path, const QString &sql, const QVariantMap &binds)
{
    // Opened read-only on its own handle, so the baseline shares no connection or cache state with
    // the program's connection.
    sqlite3 *h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(h));
    for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
        // The map key must be the parameter name exactly as it appears in the statement.
        const int i = sqlite3_bind_parameter_index(st, it.key().toUtf8().constData());
        // Integer values are bound as 64-bit integers; every other type is bound as its text form.
        if (const int type = it.value().typeId(); type == QMetaType::Int || type == QMetaType::LongLong) {
            sqlite3_bind_int64(st, i, it.value().toLongLong());
            continue;
        }
        const QByteArray v = it.value().toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, needed because v is destroyed at the end of
        // each loop pass.
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    double checksum = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            // Floats are summed as values; other columns add their byte length plus one when text
            // is present. Either way, every column of every row is fetched.
            if (sqlite3_column_type(st, c) == SQLITE_FLOAT)
                checksum += sqlite3_column_double(st, c);
            else
                checksum += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    // Prints only when the checksum is negative, so the reads feed an output without printing in
    // normal runs.
    if (checksum < 0)
        std::printf("%f", checksum);
    return rows;
}

// One timed round of the baseline and the program, in turns first, so that neither always
// runs on caches or a processor the other has just warmed. Returns {baseline, program}.
std::pair<double, double> pair(int round, const std::function<void()> &baseline, const std::function<void()> &program)
{
    // Even rounds time the baseline first, odd rounds the program first, so with round 0 discarded
    // each side leads in about half the counted rounds.
    double b = 0, p = 0;
    if (round % 2 == 0) {
        b = Bench::timeMs(baseline);
        p = Bench::timeMs(program);
    } else {
        p = Bench::timeMs(program);
        b = Bench::timeMs(baseline);
    }
    return {b, p};
}

// repaint paints the viewport at once; processEvents then handles whatever that and the query
// queued, so the paint cost lands inside the timing.
void repaint(QApplication &app, DataGrid *grid)
{
    grid->viewport()->repaint();
    app.processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 5;
    QString keep;
    const QStringList args = app.arguments();
    // The bound i + 1 < size means a flag given as the last argument, without its value, is
    // ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--keep")
            keep = args[i + 1];
    }
    // The temporary folder is created in any case but used only without --keep; it is removed when
    // main returns.
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    AppPaths::setExeDir(dir);
    const QString path = AppPaths::databaseFile();
    // A kept folder that already holds the database is reused without regenerating.
    if (!QFile::exists(path))
        generate(path);

    TdmMain dm;
    if (!dm.ConnectDatabase())
        qFatal("%s", qPrintable(dm.connectFailureMessage()));
    // Signs in as admin with a session date of 2015-01-03.
    dm.session().signIn("admin", QDate(2015, 1, 3));
    const QSqlDatabase db = dm.conZt();
    // Counts read through the program's connection, as a check of what was generated or reused.
    std::printf("jjdata rows: %lld, workers: %lld; %d interleaved runs, medians\n\n",
                SqlQuery(db, "select count(*) from jjdata").scalar().toLongLong(),
                SqlQuery(db, "select count(*) from worker").scalar().toLongLong(), runs);

    // --- query plans
    PieceworkFilter month;
    month.period = Period::month({2015, 1});
    // The year filter copies the January filter and moves only its last day to 31 December.
    PieceworkFilter year = month;
    year.period.last = QDate(2015, 12, 31);
    {
        struct Case {
            const char *name;
            QString sql;
            QVariantMap binds;
        };
        std::vector<Case> cases;
        // Each case's statement is built by the program's own SQL builder, which fills the case's
        // bind map through the pointer.
        auto add = [&](const char *name, const std::function<QString(QVariantMap *)> &make) {
            Case c{name, {}, {}};
            c.sql = make(&c.binds);
            cases.push_back(c);
        };
        add("register, January", [&](QVariantMap *b) { return PieceworkRecords::registerSql(month, b); });
        // Copies of the January filter narrowed to one worker or one department, to show the plans
        // for those registers.
        PieceworkFilter worker = month;
        worker.wkcode = "00042";
        add("register, January, one worker", [&](QVariantMap *b) { return PieceworkRecords::registerSql(worker, b); });
        PieceworkFilter depart = month;
        depart.bmcode = "007";
        add("register, January, one department",
            [&](QVariantMap *b) { return PieceworkRecords::registerSql(depart, b); });
        add("summary 按人员, 2015",
            [&](QVariantMap *b) { return PieceworkSummary::sql(SummaryMode::ByWorker, year, b); });
        add("summary 按人员+工序, 2015",
            [&](QVariantMap *b) { return PieceworkSummary::sql(SummaryMode::ByWorkerProcess, year, b); });
        add("summary 按人员, 2015, month totals",
            [&](QVariantMap *b) { return PieceworkSummary::totalsSql(SummaryMode::ByWorker, year, b); });
        PieceworkFilter days = year;
        // A range that starts and ends mid-month.
        days.period = Period::days(QDate(2015, 1, 15), QDate(2015, 12, 15));
        add("summary 按人员, 01-15..12-15, totals",
            [&](QVariantMap *b) { return PieceworkSummary::totalsSql(SummaryMode::ByWorker, days, b); });
        add("summary 按日期, January",
            [&](QVariantMap *b) { return PieceworkSummary::sql(SummaryMode::ByDate, month, b); });
        std::printf("query plans:\n");
        for (const Case &c : cases)
            std::printf("  %-36s %s\n", c.name, qPrintable(Bench::queryPlan(db, c.sql, c.binds)));
        std::printf("\n");
    }

    // --- register: January with names, units and totals
    {
        TfrmJjData w(dm.session());
        // Window set up as a user would: query mode 0, date range typed into the filter panel,
        // then events processed before any timing.
        w.setQueryMode(0);
        w.resize(1280, 800);
        w.show();
        w.filters()->edtSDT->setDate(month.period.first);
        w.filters()->edtEDT->setDate(month.period.last);
        app.processEvents();
        QVariantMap binds;
        const QString sql = PieceworkRecords::registerSql(month, &binds);
        std::vector<double> bare, window;
        int rows = 0;
        QString total;
        // runs + 1 rounds: round 0 only warms caches and is dropped by the i > 0 test.
        for (int i = 0; i <= runs; ++i) { // the first round warms the caches and is not counted
            const auto [b, s] = pair(i, [&] { rows = bareRead(path, sql, binds); },
                                     [&] {
                                         w.RunQuery();
                                         // The footer total is read inside the timed part, so
                                         // computing the totals counts against the program.
                                         total = w.recordGrid()->footerText(w.recordGrid()->columnIndex("je"));
                                         repaint(app, w.recordGrid());
                                     });
            if (i > 0) {
                bare.push_back(b);
                window.push_back(s);
            }
        }
        // Every name of every row, as printing or exporting the list asks for them.
        DataGrid *grid = w.recordGrid();
        // Asks the grid for the text of five columns in every loaded row, timed once, outside the
        // paired rounds.
        const double allNames = Bench::timeMs([&] {
            qint64 chars = 0;
            for (int r = 0; r < w.records()->rowCount(); ++r)
                for (const char *f : {"bmname", "wkcode", "gzcode", "gxcode", "unit"})
                    chars += grid->cellText(r, grid->columnIndex(f)).size();
            if (chars < 0)
                std::printf("!");
        });
        // The records are closed first so that the memory taken next covers only a fresh load of
        // the month.
        w.records()->close();
        app.processEvents();
        const long before = rssKb();
        const qint64 heapBefore = Bench::heapBytes();
        w.RunQuery();
        repaint(app, grid);
        const long after = rssKb();
        // Heap growth per row, divided by the row count of the bare read; max(1, rows) keeps an
        // empty result from dividing by zero.
        const double perRow = double(Bench::heapBytes() - heapBefore) / std::max(1, rows);
        std::printf("register, January: %d rows, footer 金额 %s\n", rows, qPrintable(total));
        std::printf("  bare SQLite read of the statement:       %8.1f ms\n", median(bare));
        std::printf("  TfrmJjData::RunQuery + totals + paint:   %8.1f ms   ratio %.2fx (limit 3x)\n", median(window),
                    median(window) / median(bare));
        std::printf("  (quickest runs: %.1f ms and %.1f ms, ratio %.2fx)\n", best(bare), best(window),
                    best(window) / best(bare));
        std::printf("  (all names of all rows, as for printing: %.1f ms)\n", allNames);
        std::printf("  memory of the loaded month:              %8.1f MB (%.0f bytes per row, texts and names"
                    " included; resident size grew by %.1f MB)\n\n",
                    perRow * rows / (1024.0 * 1024.0), perRow, (after - before) / 1024.0);
        // One summary line for the results table: median program time, median bare time, their
        // ratio and bytes per row.
        Bench::tableRow("register, one month (names, totals, painted)", Bench::msText(median(window)),
                        Bench::msText(median(bare)), median(window) / median(bare), "<= 1.8x, <= 200 B/row",
                        QByteArray::number(perRow, 'f', 0) + " B");
    }

    // --- summary over the year
    {
        TfrmJjDataSum w(dm.session());
        w.resize(1280, 800);
        w.show();
        w.filters()->edtSDT->setDate(year.period.first);
        w.filters()->edtEDT->setDate(year.period.last);
        // Each mode is run on its own with the same year range typed into the filter panel.
        for (const SummaryMode mode : {SummaryMode::ByWorker, SummaryMode::ByWorkerProcess}) {
            // The combo index is the enum value, so the mode's order must match the combo's items.
            w.typeBox()->setCurrentIndex(int(mode));
            app.processEvents();
            // Two floors: the bare group-by of the totals table (what the same result needs from
            // the stored data; the summary reads the totals) and, as in earlier rounds, the bare
            // group-by of the records.
            QVariantMap binds, totalsBinds;
            // The same builder gives the records' group-by and, when the mode has one, the totals'
            // group-by used as the second floor.
            const QString sql = PieceworkSummary::sql(mode, year, &binds);
            const QString totalsSql = PieceworkSummary::totalsSql(mode, year, &totalsBinds);
            std::vector<double> bare, bareTotals, window;
            int rows = 0;
            for (int i = 0; i <= runs; ++i) {
                const auto [b, s] = pair(i, [&] { rows = bareRead(path, sql, binds); },
                                         [&] {
                                             w.RunSummary();
                                             w.summaryGrid()->footerText(w.summaryGrid()->columnIndex("je"));
                                             repaint(app, w.summaryGrid());
                                         });
                // The totals read is timed separately after the pair, and counts as 0 when the
                // mode has no totals statement.
                const double t = totalsSql.isEmpty() ? 0.0 : Bench::timeMs([&] { bareRead(path, totalsSql, totalsBinds); });
                if (i > 0) {
                    bare.push_back(b);
                    bareTotals.push_back(t);
                    window.push_back(s);
                }
            }
            // The summary table is closed so the resident-size change below reflects one fresh
            // summary.
            w.table()->close();
            app.processEvents();
            const long before = rssKb();
            w.RunSummary();
            repaint(app, w.summaryGrid());
            const long after = rssKb();
            std::printf("summary %s, 2015: %d grouped rows, footer 金额 %s\n",
                        qPrintable(PieceworkSummary::modeCaptions()[int(mode)]), rows,
                        qPrintable(w.summaryGrid()->footerText(w.summaryGrid()->columnIndex("je"))));
            std::printf("  bare SQLite group by of the totals:       %8.1f ms\n", median(bareTotals));
            std::printf("  bare SQLite group by of the records:      %8.1f ms\n", median(bare));
            std::printf("  TfrmJjDataSum::RunSummary + paint:        %8.1f ms   ratio %.2fx (limit 1.5x)\n",
                        median(window), median(window) / median(bare));
            std::printf("  (quickest runs: %.1f ms and %.1f ms, ratio %.2fx)\n", best(bare), best(window),
                        best(window) / best(bare));
            std::printf("  memory of the grouped table:              %8.1f MB\n\n", (after - before) / 1024.0);
            const char *job = mode == SummaryMode::ByWorker ? "piece-work summary by worker, a year"
                                                            : "piece-work summary by worker + process, a year";
            // The totals' group-by is the floor only when it exists and was measured; otherwise
            // the records' group-by is compared with the 1.5x limit.
            if (!bareTotals.empty() && median(bareTotals) > 0) {
                std::printf("  ratio to the totals' group-by:            %8.2fx (limit 1.2x)\n",
                            median(window) / median(bareTotals));
                Bench::tableRow(job, Bench::msText(median(window)), Bench::msText(median(bareTotals)),
                                median(window) / median(bareTotals), "<= 1.2x the totals' group-by");
                Bench::tableRow("  against the records' group-by (old floor)", Bench::msText(median(window)),
                                Bench::msText(median(bare)), median(window) / median(bare), "(earlier rounds)");
            } else {
                Bench::tableRow(job, Bench::msText(median(window)), Bench::msText(median(bare)),
                                median(window) / median(bare), "<= 1.5x");
            }
        }
    }
    // Windows and the connection are torn down by their destructors as main returns.
    return 0;
}
