// 100,000 piece-work rows of ten columns: the bare query (SQLite C API and QSqlQuery, every
// value read) against RecordSet::openTable plus showing the rows in a DataGrid with footer
// sums. Prints the times, the ratios and the memory the loaded rows take (heap bytes in use,
// texts included).
//
//   QT_QPA_PLATFORM=offscreen build-bench/bin/bench_recordset [rows]

#include "bench/support/Measure.h"
#include "shell/DataGrid.h"
#include "store/RecordSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <sqlite3.h>

namespace {

using Bench::rssKb;

// The same ten-column statement feeds the C API read, the QSqlQuery read and RecordSet::openQuery,
// so all three return the same rows in the same pid order.
const char *kSelect = "select pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername,orderno from jjdata order by pid";

// prepare runs before each timed run, outside the time.
double bestMs(int runs, const std::function<void()> &fn, const std::function<void()> &prepare = {})
{
    // One time in milliseconds per run; the minimum is taken over these, so runs must be at least
    // one.
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        fn();
        // Nanoseconds over 1e6 give milliseconds with fractions, e.g. 12,345,678 ns gives
        // 12.345678 ms.
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The machine is shared: the quickest run is the one least disturbed by others.
    return *std::min_element(t.begin(), t.end());
}

// Values cycle with i, e.g. i = 1 gives dt 2015-02-02, price 0.11725, sl 2, je 0.2345 and orderno
// NO1; i = 0 gives price 0.1, sl 1 and a null orderno.
void makeData(const QSqlDatabase &db, int rows)
{
    QSqlQuery q(db);
    q.exec("create table jjdata (pid integer not null, dt datetime, gzcode varchar(20), gxcode varchar(20),"
           " wkcode varchar(20), price double, sl double, je double, opername varchar(20), orderno varchar(50))");
    // The unique index exists before the rows go in, so every insert also maintains it, and SQLite
    // can use it to serve "order by pid".
    q.exec("create unique index ux_jjdata_pid on jjdata(pid)");
    // One transaction around all the inserts; outside it SQLite would commit each insert on its
    // own.
    db.driver()->beginTransaction();
    // Prepared once; each row only rebinds the ten values and executes.
    q.prepare("insert into jjdata values(:pid,:dt,:gz,:gx,:wk,:price,:sl,:je,:op,:no)");
    for (int i = 0; i < rows; ++i) {
        const double price = 0.1 + (i % 97) * 0.01725;
        const double sl = 1 + i % 50;
        q.bindValue(":pid", i + 1);
        // Month 1 + i % 12 and day 1 + i % 28, zero-padded to two digits, e.g. i = 13 gives
        // 2015-02-14 00:00:00.
        q.bindValue(":dt", QString("2015-%1-%2 00:00:00").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')));
        // Four-digit zero-padded codes with 40, 300 and 800 distinct values for gzcode, gxcode and
        // wkcode.
        q.bindValue(":gz", QString("%1").arg(i % 40, 4, 10, QChar('0')));
        q.bindValue(":gx", QString("%1").arg(i % 300, 4, 10, QChar('0')));
        q.bindValue(":wk", QString("%1").arg(i % 800, 4, 10, QChar('0')));
        q.bindValue(":price", price);
        q.bindValue(":sl", sl);
        q.bindValue(":je", price * sl);
        q.bindValue(":op", QStringLiteral("管理员"));
        // Every third row (i % 3 == 0) binds an empty QVariant, so a third of orderno is NULL.
        q.bindValue(":no", i % 3 == 0 ? QVariant() : QVariant(QString("NO%1").arg(i)));
        q.exec();
    }
    db.driver()->commitTransaction();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The first argument sets the row count; without one it is 100,000.
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.db");
    // Every read below adds to this, and it is printed at the end, so each value read feeds the
    // output.
    double checksum = 0;
    {
        // All objects that use the "bench" connection live in this block, so none is left when
        // removeDatabase runs after it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(path);
        db.open();
        makeData(db, rows);

        const int runs = 7;
        // Opens its own read-only handle on each call. Floats add their value; other columns add
        // their byte length plus one when the text is non-null, e.g. pid 123 adds 4, a NULL
        // orderno adds 0.
        const auto cRead = [&] {
            sqlite3 *h = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, kSelect, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < 10; ++c) {
                    if (sqlite3_column_type(st, c) == SQLITE_FLOAT)
                        checksum += sqlite3_column_double(st, c);
                    else
                        checksum += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
                }
            }
            // The statement is finalized before the handle is closed.
            sqlite3_finalize(st);
            sqlite3_close(h);
        };
        // Forward-only, so QSqlQuery keeps no rows for moving back; each non-null value adds 1.
        const double qtMs = bestMs(runs, [&] {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(kSelect);
            while (q.next())
                for (int c = 0; c < 10; ++c)
                    checksum += q.value(c).isNull() ? 0 : 1;
        });

        // Load into the record set, bind to a grid with ten columns and two sums, show it.
        DataGrid grid;
        // A fixed size keeps the painted area the same on every run.
        grid.resize(1000, 700);
        grid.show();
        // Lets the show and its first paint happen before any timing starts.
        app.processEvents();
        RecordSet rs;
        grid.setRecordSet(&rs);
        const QStringList fields{"pid", "dt", "gzcode", "gxcode", "wkcode", "price", "sl", "je", "opername", "orderno"};
        for (const QString &f : fields)
            grid.addColumn(f, f, 80, f == "price" ? "0.00000" : (f == "je" ? "0.00" : QString()));
        grid.setFooterText(0, "合计：");
        // Columns are indexed in the order of fields: 6 is sl and 7 is je, the second sum with a
        // two-decimal format.
        grid.setFooterSum(6);
        grid.setFooterSum(7, "0.00");
        QString footer;
        // Frees the rows and lets the grid handle the change; called outside the timing.
        auto closeFirst = [&] {
            rs.close();
            app.processEvents();
        };
        // Timed as one step: load, take the je footer text printed later, repaint the viewport at
        // once, then process pending events.
        auto loadAndShow = [&] {
            rs.openTable(db, "jjdata", "order by pid");
            footer = grid.footerText(7);
            grid.viewport()->repaint();
            app.processEvents();
        };
        // The bare read and the grid take turns, so that a busy moment of the machine favours
        // neither.
        std::vector<double> cRuns, gridRuns;
        for (int i = 0; i < runs; ++i) {
            cRuns.push_back(Bench::timeMs(cRead));
            gridRuns.push_back(Bench::timeMs(loadAndShow));
            // Each grid run starts from an empty record set, and the close itself is never timed.
            closeFirst();
        }
        const double cMs = Bench::best(cRuns);
        const double gridMs = Bench::best(gridRuns);
        // No prepare here, so after the first run each openTable replaces rows already loaded.
        const double refreshMs = bestMs(runs, loadAndShow); // the rows before are freed too
        // A record set with no grid, so queryMs and tableMs leave painting out; closing is the
        // untimed prepare step.
        RecordSet bare;
        const double queryMs = bestMs(
            runs, [&] { bare.openQuery(db, kSelect); }, [&] { bare.close(); });
        const double tableMs = bestMs(
            runs, [&] { bare.openTable(db, "jjdata", "order by pid"); }, [&] { bare.close(); });
        bare.close();

        // Baseline with no rows loaded, taken before the memory is measured.
        rs.close();
        app.processEvents();
        const long before = rssKb();
        const qint64 heapBefore = Bench::heapBytes();
        rs.openTable(db, "jjdata", "order by pid");
        grid.viewport()->repaint();
        app.processEvents();
        const long after = rssKb();
        // Heap growth over the load divided by rows, e.g. 16,000,000 bytes over 100,000 rows gives
        // 160 B per row.
        const double perRow = double(Bench::heapBytes() - heapBefore) / rows;

        std::printf("rows: %d, ten columns; best of %d runs\n", rows, runs);
        std::printf("bare SQLite C API (step, read every column): %8.1f ms\n", cMs);
        std::printf("bare QSqlQuery (forward-only, every value): %8.1f ms\n", qtMs);
        std::printf("RecordSet::openQuery (read-only):           %8.1f ms\n", queryMs);
        std::printf("RecordSet::openTable alone:                 %8.1f ms\n", tableMs);
        std::printf("RecordSet::openTable + DataGrid + sums:     %8.1f ms  (footer je %s)\n", gridMs,
                    qPrintable(footer));
        std::printf("the same as a refresh of the loaded grid:   %8.1f ms\n", refreshMs);
        // E.g. 150 ms against 100 ms prints 1.50x.
        std::printf("ratio to bare SQLite C API:  %.2fx\n", gridMs / cMs);
        std::printf("ratio to bare QSqlQuery:     %.2fx\n", gridMs / qtMs);
        std::printf("memory of the loaded rows:   %.1f MB (%.0f bytes per row, texts included)\n",
                    perRow * rows / (1024.0 * 1024.0), perRow);
        std::printf("  (resident size grew by %.1f MB: the allocator reuses what earlier runs freed)\n",
                    (after - before) / 1024.0);
        std::printf("(checksum %.0f)\n", checksum);
        // The table row uses the medians of the alternating runs, while the lines above print the
        // quickest runs.
        const double cMedian = Bench::median(cRuns), gridMedian = Bench::median(gridRuns);
        Bench::tableRow("grid, 100,000 rows, ten columns, sums", Bench::msText(gridMedian), Bench::msText(cMedian),
                        gridMedian / cMedian, "<= 1.5x, <= 160 B/row",
                        QByteArray::number(perRow, 'f', 0) + " B");
    }
    QSqlDatabase::removeDatabase("bench");
    return 0;
}
