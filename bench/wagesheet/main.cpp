// A month's wages for 5,000 workers and 40 items (20 with formulas, half of them reading JJe
// or JSl, some under a condition, the last one the cumulative individual income tax with YTD,
// YTDN and TAX over the year's five months saved before), over a year of 1.2 million piece-work
// rows: WageSheet's load + calculate + save against the floor, on the same database in the
// same run. The floor is what the job cannot do without: one grouped query of the month's
// piece-work and one transaction inserting 5,000 rows of 40 values with a prepared statement
// (SQLite C API). Prints the times, the ratio and the memory the sheet takes. Build it in
// Release. --without-tax gives f40 a piece-work formula like the others and saves no earlier
// months: the same month without the income tax, for comparison.
//
//   build-bench/bench/bench_wagesheet [workers] [piece-work rows] [--without-tax]

#include "bench/support/Measure.h"
#include "bench/support/SqliteFloor.h"
#include "store/MyFun.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"
#include "store/Transaction.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

using Bench::check;
using Bench::exec;
using Bench::statusKb;

constexpr int kYear = 2015, kMonth = 6, kItems = 40, kTyped = 20;

// Quickest of several runs: the machine is shared, the quickest run is the least disturbed.
double bestMs(int runs, const std::function<void()> &fn, const std::function<void()> &after = {})
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (after)
            after();
    }
    return best;
}

void makeData(const QSqlDatabase &db, int workers, int pieceRows, bool withTax)
{
    sqlite3 *h = SqliteHandle(db);
    Schema::createDelivered(db, QStringLiteral("bench"));
    exec(h, "begin");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(h, "insert into depart(bmcode,bmname) values(?,?)", -1, &st, nullptr), h, "depart");
    for (int d = 0; d < 50; ++d) {
        const QByteArray code = QString::asprintf("%03d", d + 1).toUtf8();
        const QByteArray name = QStringLiteral("车间%1").arg(d + 1).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(st), h, "depart");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_prepare_v2(h, "insert into worker(wkcode,wkname,bmcode,sex,state) values(?,?,?,?,?)", -1, &st,
                             nullptr),
          h, "worker");
    for (int w = 0; w < workers + workers / 20; ++w) {
        const QByteArray code = QString::asprintf("%05d", w + 1).toUtf8();
        const QByteArray name = QStringLiteral("员工%1").arg(w + 1).toUtf8();
        const QByteArray dept = QString::asprintf("%03d", w % 50 + 1).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, dept.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, w % 3 ? "男" : "女", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 5, w < workers ? 0 : 1); // a few have left
        check(sqlite3_step(st), h, "worker");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // A year of piece-work, spread over every day and every worker.
    check(sqlite3_prepare_v2(h, "insert into jjdata(pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername) "
                                "values(?,?,?,?,?,?,?,?,'管理员')",
                             -1, &st, nullptr),
          h, "jjdata");
    const QDate first(kYear, 1, 1);
    for (int i = 0; i < pieceRows; ++i) {
        const QByteArray dt = (first.addDays(i % 365).toString("yyyy-MM-dd") + " 00:00:00").toUtf8();
        const QByteArray wk = QString::asprintf("%05d", (i * 7919) % workers + 1).toUtf8();
        const QByteArray gz = QString::asprintf("%04d", i % 40).toUtf8();
        const QByteArray gx = QString::asprintf("%02d", i % 30).toUtf8();
        const double price = 0.1 + (i % 97) * 0.01725, sl = 1 + i % 50;
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_text(st, 2, dt.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, gz.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, gx.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, wk.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 6, price);
        sqlite3_bind_double(st, 7, sl);
        sqlite3_bind_double(st, 8, RoundMoney(price * sl));
        check(sqlite3_step(st), h, "jjdata");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(h, "commit");

    // 40 items: f1..f20 typed, f21..f40 calculated; nine of those read JJe or JSl, six have a
    // condition, and f40 is the month's income tax: f21 the pay, f1 and f2 what is deducted.
    for (int k = 1; k <= kItems; ++k)
        WageItems::add(db, WageItem{0, QString(), QStringLiteral("项目%1").arg(k), 0, "0"});
    if (withTax)
        Formulas::add(db, FormulaRow{0, QStringLiteral("f%1").arg(kItems), {},
                                     QStringLiteral("MAX(0, TAX(YTD(f21)+f21 - 5000*YTDN - YTD(f1)-f1 - YTD(f2)-f2) - "
                                                    "YTD(f%1))")
                                         .arg(kItems),
                                     {}, {}, {}});
    for (int k = kTyped + 1; k <= (withTax ? kItems - 1 : kItems); ++k) {
        const int j = k - kTyped;
        QString gs, con;
        if (j % 2 == 0)
            gs = j % 4 == 0 ? QStringLiteral("JJe*0.%1+f%2").arg(j).arg(j) : QStringLiteral("JSl*0.05+f%1*1.1").arg(j);
        else
            gs = QStringLiteral("(f%1+f%2)*1.05-f%3/2").arg(j).arg(j + 1).arg(k - 1);
        if (j % 3 == 0)
            con = j % 2 ? QStringLiteral("f%1>500 AND f%2<>0").arg(j).arg(j + 1) : QStringLiteral("JSl>=100");
        Formulas::add(db, FormulaRow{0, QStringLiteral("f%1").arg(k), {}, gs, {}, con, {}});
    }
    WageSheet::PrepareWageMonth(db, kYear, kMonth);
    QStringList typed;
    for (int k = 1; k <= kTyped; ++k)
        typed << QStringLiteral("f%1=round(abs(random())/1e15,2)").arg(k);
    SqlQuery::run(db, QStringLiteral("update gzdata set %1").arg(typed.join(',')));
    // January to May saved before, as the year's earlier months the tax reads.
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int workers = argc > 1 ? atoi(argv[1]) : 5000;
    const int pieceRows = argc > 2 ? atoi(argv[2]) : 1200000;
    const bool withTax = !(argc > 3 && std::strcmp(argv[3], "--without-tax") == 0);
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(dir.filePath("zt000.mdb"));
        db.open();
        QElapsedTimer made;
        made.start();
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
        QString columns = "xyear,xmonth,wkcode", marks = "?,?,?";
        for (int k = 1; k <= kItems; ++k) {
            columns += QStringLiteral(",f%1").arg(k);
            marks += ",?";
        }
        const QByteArray insertSql = QStringLiteral("insert into gzdata(%1) values(%2)").arg(columns, marks).toUtf8();
        std::vector<QByteArray> codes;
        for (int w = 0; w < workers; ++w)
            codes.push_back(QString::asprintf("%05d", w + 1).toUtf8());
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
        const double insertMs = bestMs(runs, floorInsert, dropFloorRows);
        const double qtInsertMs = bestMs(runs, qtInsert, dropFloorRows);
        floorInsert();
        const double deleteMs = bestMs(runs, deleteMonth, floorInsert);
        dropFloorRows();

        // The wage sheet: the work of "调出" then "计算".
        double loadMs = 1e300, calcMs = 1e300, saveMs = 1e300, totalMs = 1e300;
        const long rssBefore = statusKb("VmRSS:");
        long sheetKb = 0;
        double floorMs = 1e300;
        std::vector<double> floorRuns, sheetRuns; // for the medians
        for (int i = 0; i < runs; ++i) {
            // Floor and sheet take turns, so that a busy moment of the machine favours neither.
            floorRuns.push_back(bestMs(1, [&] { floorQuery(); floorInsert(); }, dropFloorRows));
            floorMs = std::min(floorMs, floorRuns.back());
            WageSheet sheet(db);
            QElapsedTimer t;
            t.start();
            sheet.load(kYear, kMonth);
            const double l = t.nsecsElapsed() / 1e6;
            const bool failed = !sheet.calculate().isEmpty();
            const double c = t.nsecsElapsed() / 1e6;
            if (failed) {
                std::fprintf(stderr, "formulas failed: %s\n", sheet.failureLines().join('\n').toUtf8().constData());
                return 1;
            }
            sheet.save();
            const double s = t.nsecsElapsed() / 1e6;
            loadMs = std::min(loadMs, l);
            calcMs = std::min(calcMs, c - l);
            saveMs = std::min(saveMs, s - c);
            totalMs = std::min(totalMs, s);
            sheetRuns.push_back(s);
            sheetKb = std::max(sheetKb, statusKb("VmRSS:") - rssBefore);
            if (i == 0 && sheet.rowCount() != workers) {
                std::fprintf(stderr, "sheet has %d rows, expected %d\n", sheet.rowCount(), workers);
                return 1;
            }
            // The grouped totals are those a query per worker finds, bit for bit.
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
                    if (sqlite3_column_double(st, 0) != sheet.pieceAmount(r) ||
                        sqlite3_column_double(st, 1) != sheet.pieceQuantity(r)) {
                        std::fprintf(stderr, "piece-work totals differ for %s\n", code.constData());
                        return 1;
                    }
                    sqlite3_finalize(st);
                }
        }
        const long rows = SqlQuery(db, "select count(*) from gzdata where xyear=2015 and xmonth=6").scalar().toLongLong();

        std::printf("best of %d runs, wall clock\n", runs);
        std::printf("floor: grouped query %.1f ms + insert of %d rows x %d values %.1f ms = %.1f ms together\n",
                    queryMs, workers, kItems, insertMs, floorMs);
        std::printf("for comparison: the insert through QSqlQuery %.1f ms; deleting a month's %d rows %.1f ms\n",
                    qtInsertMs, workers, deleteMs);
        std::printf("WageSheet: load %.1f ms, calculate %.1f ms, save %.1f ms; load + calculate + save %.1f ms\n",
                    loadMs, calcMs, saveMs, totalMs);
        std::printf("ratio to the floor: %.2fx\n", totalMs / floorMs);
        std::printf("medians of %d runs: floor %.1f ms, WageSheet %.1f ms, ratio %.2fx\n", runs,
                    Bench::median(floorRuns), Bench::median(sheetRuns),
                    Bench::median(sheetRuns) / Bench::median(floorRuns));
        std::printf("memory: %.1f MB more resident while a sheet is loaded; peak resident %.1f MB; %ld rows saved\n",
                    sheetKb / 1024.0, statusKb("VmHWM:") / 1024.0, rows);
        std::printf("(checksum %.0f)\n", checksum);
    }
    QSqlDatabase::removeDatabase("bench");
    return 0;
}
