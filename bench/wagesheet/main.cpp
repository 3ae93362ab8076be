// A month's wages for 5,000 workers and 40 items (20 with formulas, half of them reading JJe
// or JSl, some under a condition, the last one the cumulative individual income tax with YTD,
// YTDN and TAX over the year's five months saved before), over a year of 1.2 million piece-work
// rows: WageSheet's load + calculate + save against the floor, on the same database in the
// same run. The floor is the least work that gives the same result from the same stored data:
// the bare grouped statement over the month's rows of the piece-work totals (jjsum, kept by the
// database as records are written), with the income tax the year's earlier saved months that
// YTD and YTDN read, selected bare and summed per code in a hash (per worker the count and the
// sums of the items the tax formula names; SQLite's own grouping of them sorts first and takes
// about twice as long), the bare select of the month's stored rows of workers on the
// roster (the formulas read their typed values; which rows are stored decides what a save
// updates, inserts or deletes), and one transaction writing the 5,000 rows of 40 values back
// over the stored ones by rowid with a prepared statement (SQLite C API): the month has its
// rows, so the result needs them overwritten, not a new month inserted. The floors of earlier
// rounds (the same with the year's months grouped by the database; the totals, the year's months
// and the insert into an empty month; the totals and the insert; the month's records grouped
// themselves) are printed as further lines. Prints the times, the ratio and the memory the sheet
// takes. Build it in
// Release. --without-tax gives f40 a piece-work formula like the others and saves no earlier
// months: the same month without the income tax, for comparison.
//
//   build-bench/bench/bench_wagesheet [workers] [piece-work rows] [--without-tax]
//
// JJGZ_BENCH_KEEP_DB=FILE keeps the made database in FILE and uses it again when it is there (the
// data takes most of a minute to make; for profiling the calculation over and over).

#include "bench/support/Measure.h"
#include "bench/support/SqliteFloor.h"
#include "bench/support/WageMonthData.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"
#include "store/Transaction.h"
#include "wages/WageSheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <string>
#include <unordered_map>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {

using Bench::bestMs;
using Bench::check;
using Bench::exec;
using Bench::statusKb;
using Bench::kItems;
using Bench::kMonth;
using Bench::kTyped;
using Bench::kYear;

// The factory and its month; with the tax, January to May saved before, as the year's earlier
// months the tax reads.
void makeData(const QSqlDatabase &db, int workers, int pieceRows, bool withTax)
{
    Bench::makeFactory(db, workers, pieceRows);
    Bench::makeWageMonth(db, withTax);
    QStringList items;
    for (int k = 1; k <= kItems; ++k)
        items << QStringLiteral("f%1").arg(k);
    for (int m = 1; m < kMonth && withTax; ++m)
        SqlQuery::run(db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode,%1) select xyear,%2,wkcode,%1"
                                         " from gzdata where xyear=%3 and xmonth=%4")
                              .arg(items.join(','))
                              .arg(m)
                              .arg(kYear)
                              .arg(kMonth));
}

const char *kGrouped = "select wkcode, sum(je), sum(sl) from jjdata where dt >= ? and dt < ? group by wkcode";
// What YTD(f21), YTD(f1), YTD(f2), YTD(f40) and YTDN of the tax formula read.
const char *kYearToDate = "select wkcode, count(*), sum(f21), sum(f1), sum(f2), sum(f40) from gzdata"
                          " where xyear = ? and xmonth < ? group by wkcode";
const char *kGroupedTotals = "select wkcode, cast(sum(je) as bigint), cast(sum(sl) as bigint), cast(sum(odd) as bigint)"
                             " from jjsum where ym = ? group by wkcode";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int workers = argc > 1 ? atoi(argv[1]) : 5000;
    const int pieceRows = argc > 2 ? atoi(argv[2]) : 1200000;
    const bool withTax = !(argc > 3 && std::strcmp(argv[3], "--without-tax") == 0);
    QTemporaryDir dir;
    {
        const QString kept = qEnvironmentVariable("JJGZ_BENCH_KEEP_DB");
        const bool reuse = !kept.isEmpty() && QFile::exists(kept);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(kept.isEmpty() ? dir.filePath("zt000.mdb") : kept);
        db.open();
        QElapsedTimer made;
        made.start();
        if (!reuse)
            makeData(db, workers, pieceRows, withTax);
        std::printf("data: %d workers, %d items (%d with formulas, %s), %d piece-work rows in %d (made in %.1f s)\n",
                    workers, kItems, kItems - kTyped,
                    withTax ? "one the income tax over 5 saved months" : "no income tax", pieceRows, kYear,
                    made.nsecsElapsed() / 1e9);
        sqlite3 *h = SqliteHandle(db);

        {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, (QByteArray("explain query plan ") + kGrouped).constData(), -1, &st, nullptr),
                  h, "plan");
            while (sqlite3_step(st) == SQLITE_ROW)
                std::printf("plan of the grouped query: %s\n", sqlite3_column_text(st, 3));
            sqlite3_finalize(st);
        }

        // The floor.
        double checksum = 0;
        const auto floorQuery = [&] {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, kGrouped, -1, &st, nullptr), h, "grouped");
            sqlite3_bind_text(st, 1, "2015-06-01", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, "2015-07-01", -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW)
                checksum += sqlite3_column_double(st, 1) + sqlite3_column_double(st, 2);
            sqlite3_finalize(st);
        };
        const auto totalsQuery = [&] {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, kGroupedTotals, -1, &st, nullptr), h, "grouped totals");
            sqlite3_bind_int(st, 1, kYear * 100 + kMonth);
            while (sqlite3_step(st) == SQLITE_ROW)
                checksum += double(sqlite3_column_int64(st, 1) + sqlite3_column_int64(st, 2) + sqlite3_column_int64(st, 3));
            sqlite3_finalize(st);
        };
        const auto yearQuery = [&] {
            if (!withTax)
                return;
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, kYearToDate, -1, &st, nullptr), h, "year to date");
            sqlite3_bind_int(st, 1, kYear);
            sqlite3_bind_int(st, 2, kMonth);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 1; c <= 5; ++c)
                    checksum += sqlite3_column_double(st, c);
            sqlite3_finalize(st);
        };
        QString columns = "xyear,xmonth,wkcode", marks = "?,?,?";
        for (int k = 1; k <= kItems; ++k) {
            columns += QStringLiteral(",f%1").arg(k);
            marks += ",?";
        }
        const QByteArray insertSql = QStringLiteral("insert into gzdata(%1) values(%2)").arg(columns, marks).toUtf8();
        std::vector<QByteArray> codes;
        for (int w = 0; w < workers; ++w)
            codes.push_back(QString::asprintf("%05d", w + 1).toUtf8());
        // The year's earlier months read without grouping and summed per code here: the least
        // that gives the year's sums (SQLite's grouping sorts the rows first and takes twice as
        // long). The floor takes this one; the grouped statement above is the last stop's.
        std::unordered_map<std::string, std::array<double, 5>> yearSums; // count, then the four sums
        const auto yearPlainQuery = [&] {
            if (!withTax)
                return;
            yearSums.clear();
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, "select wkcode, f21, f1, f2, f40 from gzdata where xyear = ? and xmonth < ?", -1,
                                     &st, nullptr),
                  h, "year to date, rows");
            sqlite3_bind_int(st, 1, kYear);
            sqlite3_bind_int(st, 2, kMonth);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const char *code = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                std::array<double, 5> &sums = yearSums[std::string(code, size_t(sqlite3_column_bytes(st, 0)))];
                sums[0] += 1;
                for (int c = 1; c <= 4; ++c)
                    sums[size_t(c)] += sqlite3_column_double(st, c);
            }
            sqlite3_finalize(st);
            for (const auto &[code, sums] : yearSums)
                checksum += sums[1];
        };
        const auto floorInsert = [&] {
            exec(h, "begin");
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, insertSql.constData(), -1, &st, nullptr), h, "insert");
            for (int w = 0; w < workers; ++w) {
                sqlite3_bind_int(st, 1, 2099);
                sqlite3_bind_int(st, 2, 1);
                sqlite3_bind_text(st, 3, codes[size_t(w)].constData(), -1, SQLITE_STATIC);
                for (int k = 0; k < kItems; ++k)
                    sqlite3_bind_double(st, 4 + k, w * 0.5 + k);
                check(sqlite3_step(st), h, "insert");
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            exec(h, "commit");
        };
        const auto dropFloorRows = [&] { exec(h, "delete from gzdata where xyear=2099"); };
        // The month's stored rows read bare, and written back over themselves by rowid in one
        // transaction: the least a calculation can read and write of a month that has its rows.
        QString itemColumns, sets;
        for (int k = 1; k <= kItems; ++k) {
            itemColumns += QStringLiteral(",d.f%1").arg(k);
            sets += QStringLiteral("%1f%2=?").arg(k > 1 ? "," : "").arg(k);
        }
        const QByteArray rowsSql = (QStringLiteral("select d.rowid, d.wkcode") + itemColumns +
                                    QStringLiteral(" from gzdata d inner join worker w on w.wkcode = d.wkcode"
                                                   " where d.xyear = ? and d.xmonth = ?"))
                                       .toUtf8();
        const QByteArray updateSql = QStringLiteral("update gzdata set %1 where rowid=?").arg(sets).toUtf8();
        std::vector<sqlite3_int64> storedRowids;
        std::vector<double> storedValues;
        const auto monthRowsQuery = [&] {
            storedRowids.clear();
            storedValues.clear();
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, rowsSql.constData(), -1, &st, nullptr), h, "month's rows");
            sqlite3_bind_int(st, 1, kYear);
            sqlite3_bind_int(st, 2, kMonth);
            while (sqlite3_step(st) == SQLITE_ROW) {
                storedRowids.push_back(sqlite3_column_int64(st, 0));
                checksum += sqlite3_column_bytes(st, 1);
                for (int k = 0; k < kItems; ++k) // an empty value is written back empty
                    storedValues.push_back(sqlite3_column_type(st, 2 + k) == SQLITE_NULL
                                               ? std::numeric_limits<double>::quiet_NaN()
                                               : sqlite3_column_double(st, 2 + k));
            }
            sqlite3_finalize(st);
        };
        const auto monthRowsUpdate = [&] {
            exec(h, "begin");
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, updateSql.constData(), -1, &st, nullptr), h, "update");
            for (size_t r = 0; r < storedRowids.size(); ++r) {
                for (int k = 0; k < kItems; ++k) {
                    const double v = storedValues[r * kItems + size_t(k)];
                    if (std::isnan(v))
                        sqlite3_bind_null(st, 1 + k);
                    else
                        sqlite3_bind_double(st, 1 + k, v);
                }
                sqlite3_bind_int64(st, kItems + 1, storedRowids[r]);
                check(sqlite3_step(st), h, "update");
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            exec(h, "commit");
        };
        // For comparison only: the same insert through Qt's prepared query, and the delete of a
        // month's rows that a save does before it inserts.
        const auto qtInsert = [&] {
            Transaction t(db);
            QSqlQuery q(db);
            q.prepare(QString::fromUtf8(insertSql));
            for (int w = 0; w < workers; ++w) {
                q.bindValue(0, 2099);
                q.bindValue(1, 1);
                q.bindValue(2, QString::fromUtf8(codes[size_t(w)]));
                for (int k = 0; k < kItems; ++k)
                    q.bindValue(3 + k, w * 0.5 + k);
                q.exec();
            }
            t.commit();
        };
        const auto deleteMonth = [&] {
            exec(h, "begin");
            exec(h, "delete from gzdata where xyear=2099");
            exec(h, "commit");
        };
        const int runs = 7;
        const double queryMs = bestMs(runs, floorQuery);
        const double totalsQueryMs = bestMs(runs, totalsQuery);
        const double yearQueryMs = bestMs(runs, yearQuery);
        const double yearPlainMs = bestMs(runs, yearPlainQuery);
        const double insertMs = bestMs(runs, floorInsert, dropFloorRows);
        const double rowsQueryMs = bestMs(runs, monthRowsQuery);
        const double updateMs = bestMs(runs, monthRowsUpdate);
        const double qtInsertMs = bestMs(runs, qtInsert, dropFloorRows);
        floorInsert();
        const double deleteMs = bestMs(runs, deleteMonth, floorInsert);
        dropFloorRows();

        // The wage sheet: the work of "调出" then "计算".
        double loadMs = 1e300, calcMs = 1e300, saveMs = 1e300, totalMs = 1e300;
        double totalsMs = 1e300, formulasMs = 1e300; // the two parts of the calculation
        std::vector<double> formulaRuns;
        double formulaCpuMs = 1e300;
        const long rssBefore = statusKb("VmRSS:");
        long sheetKb = 0;
        double floorMs = 1e300, groupedFloorMs = 1e300, insertFloorMs = 1e300, totalsFloorMs = 1e300, oldFloorMs = 1e300;
        std::vector<double> floorRuns, groupedFloorRuns, insertFloorRuns, totalsFloorRuns, oldFloorRuns,
            sheetRuns; // for the medians
        // Processor time of this thread (the database works in it too): on a busy machine the
        // wall clock also counts the time others had the processor. The sheet reads the year's
        // earlier months on a second connection in a thread of its own, beside the piece-work
        // totals, and asks for workers without a record beside loading the rows: that time is
        // not in this thread's (the wall clock, which the ratio takes, waits for it).
        std::vector<double> floorCpu, sheetCpu, loadCpu, readCpu, saveCpu;
        std::vector<std::array<double, 3>> phaseRuns; // load, calculate, save
        for (int i = 0; i < runs; ++i) {
            // Floors and sheet take turns, so that a busy moment of the machine favours none.
            floorRuns.push_back(bestMs(
                1,
                [&] {
                    const double from = Bench::cpuMs();
                    totalsQuery();
                    yearPlainQuery();
                    monthRowsQuery();
                    monthRowsUpdate();
                    floorCpu.push_back(Bench::cpuMs() - from);
                },
                [] {}));
            floorMs = std::min(floorMs, floorRuns.back());
            groupedFloorRuns.push_back(bestMs(
                1,
                [&] {
                    totalsQuery();
                    yearQuery();
                    monthRowsQuery();
                    monthRowsUpdate();
                },
                [] {}));
            groupedFloorMs = std::min(groupedFloorMs, groupedFloorRuns.back());
            insertFloorRuns.push_back(bestMs(1, [&] { totalsQuery(); yearQuery(); floorInsert(); }, dropFloorRows));
            insertFloorMs = std::min(insertFloorMs, insertFloorRuns.back());
            totalsFloorRuns.push_back(bestMs(1, [&] { totalsQuery(); floorInsert(); }, dropFloorRows));
            totalsFloorMs = std::min(totalsFloorMs, totalsFloorRuns.back());
            oldFloorRuns.push_back(bestMs(1, [&] { floorQuery(); floorInsert(); }, dropFloorRows));
            oldFloorMs = std::min(oldFloorMs, oldFloorRuns.back());
            WageSheet sheet(db);
            QElapsedTimer t;
            const double cpuStart = Bench::cpuMs();
            t.start();
            sheet.load({kYear, kMonth});
            const double l = t.nsecsElapsed() / 1e6;
            const double cpuLoaded = Bench::cpuMs();
            double linesFrom = 0, linesTo = 0, cpuFrom = 0, cpuTo = 0;
            const bool failed = !sheet.calculate([&](int done, int total) {
                                          if (done == 0) {
                                              linesFrom = t.nsecsElapsed() / 1e6;
                                              cpuFrom = Bench::cpuMs();
                                          }
                                          if (done == total) {
                                              linesTo = t.nsecsElapsed() / 1e6;
                                              cpuTo = Bench::cpuMs();
                                          }
                                      }).isEmpty();
            const double c = t.nsecsElapsed() / 1e6;
            totalsMs = std::min(totalsMs, linesFrom - l);
            formulasMs = std::min(formulasMs, linesTo - linesFrom);
            formulaRuns.push_back(linesTo - linesFrom);
            formulaCpuMs = std::min(formulaCpuMs, cpuTo - cpuFrom);
            if (failed) {
                std::fprintf(stderr, "formulas failed: %s\n", sheet.failureLines().join('\n').toUtf8().constData());
                return 1;
            }
            const double cpuCalculated = Bench::cpuMs();
            sheet.save();
            const double s = t.nsecsElapsed() / 1e6;
            const double cpuSaved = Bench::cpuMs();
            sheetCpu.push_back(cpuSaved - cpuStart);
            loadCpu.push_back(cpuLoaded - cpuStart);
            readCpu.push_back(cpuFrom - cpuLoaded);
            saveCpu.push_back(cpuSaved - cpuCalculated);
            loadMs = std::min(loadMs, l);
            calcMs = std::min(calcMs, c - l);
            saveMs = std::min(saveMs, s - c);
            totalMs = std::min(totalMs, s);
            sheetRuns.push_back(s);
            phaseRuns.push_back({l, c - l, s - c});
            sheetKb = std::max(sheetKb, statusKb("VmRSS:") - rssBefore);
            if (i == 0 && sheet.rowCount() != workers) {
                std::fprintf(stderr, "sheet has %d rows, expected %d\n", sheet.rowCount(), workers);
                return 1;
            }
            // The grouped totals are those a query per worker finds, to the fen and the
            // ten-thousandth (the sheet's are exact sums of the stored amounts, the query's sums
            // of doubles).
            if (i == 0)
                for (int r = 0; r < sheet.rowCount(); r += 97) {
                    sqlite3_stmt *st = nullptr;
                    sqlite3_prepare_v2(h,
                                       "select coalesce(sum(je),0), coalesce(sum(sl),0) from jjdata"
                                       " where wkcode=? and dt>='2015-06-01' and dt<'2015-07-01'",
                                       -1, &st, nullptr);
                    const QByteArray code = sheet.worker(r).wkcode.toUtf8();
                    sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_STATIC);
                    sqlite3_step(st);
                    if (RoundMoney(sqlite3_column_double(st, 0)) != sheet.pieceAmount(r) ||
                        RoundFixed(4, sqlite3_column_double(st, 1)) != sheet.pieceQuantity(r)) {
                        std::fprintf(stderr, "piece-work totals differ for %s\n", code.constData());
                        return 1;
                    }
                    sqlite3_finalize(st);
                }
        }
        const long rows = SqlQuery(db, "select count(*) from gzdata where xyear=2015 and xmonth=6").scalar().toLongLong();

        std::printf("best of %d runs, wall clock\n", runs);
        std::printf("floor: grouped query of the month's totals %.1f ms + the year's earlier months read and summed"
                    " per code %.1f ms + select of the month's rows %.1f ms + update of those %zu rows x %d values"
                    " %.1f ms = %.1f ms together\n",
                    totalsQueryMs, yearPlainMs, rowsQueryMs, storedRowids.size(), kItems, updateMs, floorMs);
        std::printf("floor with the year's months grouped by the database (%.1f ms) instead: %.1f ms together\n",
                    yearQueryMs, groupedFloorMs);
        std::printf("floor with the insert into an empty month: the totals, the year's months + insert of %d rows"
                    " x %d values %.1f ms = %.1f ms together\n",
                    workers, kItems, insertMs, insertFloorMs);
        std::printf("floor of the last round: the month's totals + the insert = %.1f ms together\n", totalsFloorMs);
        std::printf("old floor: grouped query of the month's records %.1f ms + the insert = %.1f ms together\n",
                    queryMs, oldFloorMs);
        std::printf("for comparison: the insert through QSqlQuery %.1f ms; deleting a month's %d rows %.1f ms\n",
                    qtInsertMs, workers, deleteMs);
        std::printf("WageSheet: load %.1f ms, calculate %.1f ms, save %.1f ms; load + calculate + save %.1f ms\n",
                    loadMs, calcMs, saveMs, totalMs);
        std::printf("calculate: piece-work and year totals read %.1f ms, formulas over the lines %.1f ms"
                    " (%d formulas x %d lines; median %.1f ms, processor time %.1f ms)\n",
                    totalsMs, formulasMs, kItems - kTyped, workers, Bench::median(formulaRuns), formulaCpuMs);
        std::printf("ratio to the floor: %.2fx\n", totalMs / floorMs);
        std::printf("medians of %d runs: floor %.1f ms, WageSheet %.1f ms, ratio %.2fx;"
                    " with the year's months grouped by the database %.1f ms, ratio %.2fx;"
                    " with the insert into an empty month %.1f ms, ratio %.2fx;"
                    " last round's floor %.1f ms, ratio %.2fx; old floor %.1f ms, ratio %.2fx\n",
                    runs, Bench::median(floorRuns), Bench::median(sheetRuns),
                    Bench::median(sheetRuns) / Bench::median(floorRuns), Bench::median(groupedFloorRuns),
                    Bench::median(sheetRuns) / Bench::median(groupedFloorRuns), Bench::median(insertFloorRuns),
                    Bench::median(sheetRuns) / Bench::median(insertFloorRuns), Bench::median(totalsFloorRuns),
                    Bench::median(sheetRuns) / Bench::median(totalsFloorRuns), Bench::median(oldFloorRuns),
                    Bench::median(sheetRuns) / Bench::median(oldFloorRuns));
        std::printf("each run, floor / WageSheet (ms):");
        for (size_t r = 0; r < sheetRuns.size(); ++r)
            std::printf(" %.1f/%.1f (%.1f+%.1f+%.1f)", floorRuns[r], sheetRuns[r], phaseRuns[r][0], phaseRuns[r][1],
                        phaseRuns[r][2]);
        std::printf("\n");
        std::printf("processor time of the main thread, medians: floor %.1f ms, WageSheet %.1f ms"
                    " (load %.1f, totals read %.1f, save %.1f), ratio %.2fx\n",
                    Bench::median(floorCpu), Bench::median(sheetCpu), Bench::median(loadCpu), Bench::median(readCpu),
                    Bench::median(saveCpu), Bench::median(sheetCpu) / Bench::median(floorCpu));
        std::printf("memory: %.1f MB more resident while a sheet is loaded; peak resident %.1f MB; %ld rows saved\n",
                    sheetKb / 1024.0, statusKb("VmHWM:") / 1024.0, rows);
        std::printf("(checksum %.0f)\n", checksum);
        Bench::tableRow(withTax ? "month calculation (5,000 x 40 items, 1.2 M rows)"
                                : "month calculation, without the income tax",
                        Bench::msText(Bench::median(sheetRuns)), Bench::msText(Bench::median(floorRuns)),
                        Bench::median(sheetRuns) / Bench::median(floorRuns), "<= 1.2x");
        Bench::tableRow("  against the floor with the year's months grouped by the database",
                        Bench::msText(Bench::median(sheetRuns)), Bench::msText(Bench::median(groupedFloorRuns)),
                        Bench::median(sheetRuns) / Bench::median(groupedFloorRuns), "(last stop)");
        Bench::tableRow("  against the floor with the insert into an empty month", Bench::msText(Bench::median(sheetRuns)),
                        Bench::msText(Bench::median(insertFloorRuns)),
                        Bench::median(sheetRuns) / Bench::median(insertFloorRuns), "(last round)");
        Bench::tableRow("  against the totals + insert floor", Bench::msText(Bench::median(sheetRuns)),
                        Bench::msText(Bench::median(totalsFloorRuns)),
                        Bench::median(sheetRuns) / Bench::median(totalsFloorRuns), "(earlier rounds)");
        Bench::tableRow("  against the old floor (grouping the records)", Bench::msText(Bench::median(sheetRuns)),
                        Bench::msText(Bench::median(oldFloorRuns)),
                        Bench::median(sheetRuns) / Bench::median(oldFloorRuns), "(earlier rounds)");
        Bench::tableRow("  its formulas (100,000 runs; processor time)", Bench::msText(formulaCpuMs), "", 0,
                        "<= 30 ms");
    }
    QSqlDatabase::removeDatabase("bench");
    return 0;
}
