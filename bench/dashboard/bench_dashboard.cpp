// 生产看板 over a year of a 5,000-worker factory: 1.2 million jjdata rows over 2015 in 50
// departments (bench/support/WageMonthData.h), 300 production orders, and twelve saved wage
// months with 实发工资.
//
//  - Each chart's query (Dashboard::build: the statements and the table of numbers) against the
//    bare group-by the chart needs, run with the SQLite C library on a connection of its own.
//  - The time from choosing the period to the chart in the window: TfrmSckb's 刷新 on the chart's
//    tab, with the chart view painted.
//  - The query plans of those statements.
//
// Medians of interleaved runs (each round in turns starting with the baseline or the program)
// and the ratios of the medians.
//
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_dashboard [--runs N] [--keep DIR]
//
// --keep DIR keeps (or reuses) the generated application folder DIR instead of a temporary one.

#include "app/MainDM.h"
#include "bench/support/Measure.h"
#include "bench/support/QueryPlan.h"
#include "bench/support/WageMonthData.h"
#include "piecework/FilterPanel.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/PieceworkSummary.h"
#include "reports/Dashboard.h"
#include "reports/Sckb.h"
#include "shell/ChartPanel.h"
#include "store/AppPaths.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/WageItems.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

using Bench::median;

constexpr int kWorkers = 5000;
constexpr int kRows = 1200000;
constexpr int kOrders = 300;

void generate(const QString &path)
{
    std::printf("generating %d piece-work rows, %d workers and 12 wage months into %s ...\n", kRows, kWorkers,
                qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    QDir().mkpath(QFileInfo(path).path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(path));
        Bench::makeFactory(db, kWorkers, kRows);
        // Every record made for one of the orders, a spec's work at a time.
        SqlQuery::run(db, QStringLiteral("update jjdata set orderno = 'SC' || substr('000' || (cast(gzcode as integer) "
                                         "* 7 + cast(substr(dt, 6, 2) as integer)) % %1, -3)")
                              .arg(kOrders));
        WageItems::add(db, WageItem{0, QString(), QStringLiteral("实发工资"), 0, "0"});
        Transaction t(db);
        RowWriter w(db, "insert into gzdata(xyear,xmonth,wkcode,f1) values(2015,?,?,?)");
        for (int m = 1; m <= 12; ++m)
            for (int k = 0; k < kWorkers; ++k) {
                w.bindInt(0, m);
                w.bindText(1, QString::asprintf("%05d", k + 1));
                w.bindDouble(2, 2000 + (k * 37 + m * 101) % 3000 + 0.25);
                w.exec();
            }
        t.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase("gen");
    std::printf("generated in %.1f s\n\n", clock.elapsed() / 1000.0);
}

// The statement run bare with the SQLite C library on a connection of its own, every column of
// every row read. Returns the number of rows.
int bareRead(const QString &path, const QString &sql, const QVariantMap &binds)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(h));
    for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
        const int i = sqlite3_bind_parameter_index(st, it.key().toUtf8().constData());
        const QByteArray v = it.value().toString().toUtf8();
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    double checksum = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c)
            checksum += sqlite3_column_type(st, c) == SQLITE_TEXT ? sqlite3_column_bytes(st, c)
                                                                   : sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    if (checksum < 0)
        std::printf("%f", checksum);
    return rows;
}

// One timed round of the baseline and the program, in turns first. Returns {baseline, program}.
std::pair<double, double> pair(int round, const std::function<void()> &baseline, const std::function<void()> &program)
{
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

struct Floor {
    DashboardKind kind;
    const char *name;
    const char *sql; // over the year's half-open day range :f, :t
};

// What each chart needs at the least: its sums grouped once over the records (or the wage rows).
const Floor kFloors[] = {
    {DashboardKind::Daily, "daily (每日产量)",
     "select substr(dt,1,10), sum(sl), sum(je) from jjdata where dt >= :f and dt < :t group by substr(dt,1,10)"},
    {DashboardKind::Workers, "workers (员工排行)",
     "select wkcode, sum(sl), sum(je), count(distinct substr(dt,1,10)) from jjdata where dt >= :f and dt < :t"
     " group by wkcode"},
    {DashboardKind::Processes, "processes (工序金额)",
     "select gzcode, gxcode, sum(sl), sum(je) from jjdata where dt >= :f and dt < :t group by gzcode, gxcode"},
    {DashboardKind::Departments, "departments (部门工资)",
     "select w.bmcode, d.xmonth, sum(d.f1) from gzdata d inner join worker w on w.wkcode = d.wkcode"
     " where d.xyear = 2015 and :f <> :t group by w.bmcode, d.xmonth"},
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 5;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--keep")
            keep = args[i + 1];
    }
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    AppPaths::setExeDir(dir);
    const QString path = AppPaths::databaseFile();
    if (!QFile::exists(path))
        generate(path);

    TdmMain dm;
    if (!dm.ConnectDatabase())
        qFatal("%s", qPrintable(dm.connectFailureMessage()));
    dm.session().signIn("admin", QDate(2015, 12, 31));
    const QSqlDatabase db = dm.conZt();
    std::printf("jjdata rows: %lld, workers: %lld, wage rows: %lld; %d interleaved runs, medians\n\n",
                SqlQuery(db, "select count(*) from jjdata").scalar().toLongLong(),
                SqlQuery(db, "select count(*) from worker").scalar().toLongLong(),
                SqlQuery(db, "select count(*) from gzdata").scalar().toLongLong(), runs);

    DashboardFilter year;
    year.period = Period::days(QDate(2015, 1, 1), QDate(2015, 12, 31));
    const QVariantMap floorBinds{{":f", year.period.fromText()}, {":t", year.period.toText()}};

    // --- query plans of the statements the charts run
    {
        const PieceworkFilter f = Dashboard::registerFilter(year);
        QVariantMap b1, b2, b3;
        std::printf("query plans:\n");
        std::printf("  %-34s %s\n", "daily, by day",
                    qPrintable(Bench::queryPlan(
                        db,
                        "select substr(dt,1,10),coalesce(sum(sl),0),coalesce(sum(je),0) from jjdata" +
                            PieceworkRecords::whereClause(f, &b1) + " group by substr(dt,1,10) order by 1",
                        b1)));
        std::printf("  %-34s %s\n", "workers, days worked",
                    qPrintable(Bench::queryPlan(db,
                                                "select wkcode,count(distinct substr(dt,1,10)) from jjdata" +
                                                    PieceworkRecords::whereClause(f, &b2) + " group by wkcode",
                                                b2)));
        std::printf("  %-34s %s\n", "workers and processes, totals",
                    qPrintable(Bench::queryPlan(db, PieceworkSummary::totalsSql(SummaryMode::ByWorker, f, &b3), b3)));
        PieceworkFilter order = f;
        order.orderno = "SC017";
        QVariantMap b4;
        std::printf("  %-34s %s\n", "an order's records",
                    qPrintable(Bench::queryPlan(db,
                                                "select gzcode,gxcode,sum(sl) from jjdata" +
                                                    PieceworkRecords::whereClause(order, &b4) +
                                                    " group by gzcode,gxcode",
                                                b4)));
        for (const Floor &fl : kFloors)
            std::printf("  floor %-28s %s\n", fl.name, qPrintable(Bench::queryPlan(db, fl.sql, floorBinds)));
        std::printf("\n");
    }

    // --- each chart's query against its floor
    for (const Floor &fl : kFloors) {
        std::vector<double> bare, ours;
        int rows = 0, bars = 0;
        for (int i = 0; i <= runs; ++i) { // the first round warms the caches and is not counted
            const auto [b, o] = pair(i, [&] { rows = bareRead(path, fl.sql, floorBinds); },
                                     [&] { bars = int(Dashboard::build(db, fl.kind, year).table.categories.size()); });
            if (i > 0) {
                bare.push_back(b);
                ours.push_back(o);
            }
        }
        std::printf("%s, 2015: %d grouped rows, %d bars\n", fl.name, rows, bars);
        std::printf("  bare group-by (SQLite C library):        %8.1f ms\n", median(bare));
        std::printf("  Dashboard::build:                        %8.1f ms   ratio %.2fx (aim 1.5x)\n", median(ours),
                    median(ours) / median(bare));
        std::printf("  (quickest runs: %.1f ms and %.1f ms, ratio %.2fx)\n\n", Bench::best(bare), Bench::best(ours),
                    Bench::best(ours) / Bench::best(bare));
        const QByteArray job = QByteArray("生产看板 ") + fl.name + ", a year: query";
        Bench::tableRow(job.constData(), Bench::msText(median(ours)), Bench::msText(median(bare)),
                        median(ours) / median(bare), "<= 1.5x the group-by");
    }

    // --- from choosing the period to the chart, in the window
    {
        TfrmSckb w(dm.session());
        w.resize(1280, 860);
        w.show();
        app.processEvents();
        w.filters()->edtSDT->setDate(year.period.first);
        w.filters()->edtEDT->setDate(year.period.last);
        std::vector<double> total;
        for (const Floor &fl : kFloors) {
            w.tabs()->setCurrentIndex(int(Dashboard::kinds().indexOf(fl.kind)));
            app.processEvents();
            ChartPanel *panel = w.panel(fl.kind);
            std::vector<double> bare, window;
            for (int i = 0; i <= runs; ++i) {
                const auto [b, o] = pair(i, [&] { bareRead(path, fl.sql, floorBinds); },
                                         [&] {
                                             w.btnRefreshClick();
                                             panel->chartView()->viewport()->repaint();
                                             app.processEvents();
                                         });
                if (i > 0) {
                    bare.push_back(b);
                    window.push_back(o);
                }
            }
            total.push_back(median(window));
            std::printf("%s, 2015, in the window: 刷新 to the painted chart %8.1f ms (bare group-by %.1f ms, "
                        "ratio %.2fx)\n",
                        fl.name, median(window), median(bare), median(window) / median(bare));
            const QByteArray job = QByteArray("生产看板 ") + fl.name + ", a year: period to chart";
            Bench::tableRow(job.constData(), Bench::msText(median(window)), Bench::msText(median(bare)),
                            median(window) / median(bare), "(the chart drawn too)");
        }
        double sum = 0;
        for (double t : total)
            sum += t;
        std::printf("\nevery chart of the year, one after another: %.1f ms\n", sum);
    }
    return 0;
}
