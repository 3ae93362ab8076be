// Piece-work import of 100,000 rows (a month of a big shop) against the floor, in one run on
// one database: the floor is a bare transaction inserting the same rows, already priced, with
// a prepared statement (SQLite C API). Measured:
//
//  - dry run: reading the file, finding the columns, checking and pricing every row and
//    looking for records already in the register (PieceworkImport::dryRun);
//  - import: "导入" after the dry run - inside the transaction the master data read again and
//    found unchanged (so every row checks as it did), then the rows written
//    (PieceworkImport::write);
//  - the same after someone added a worker between the dry run and "导入": every row is put
//    through the checks again before it is written.
//
// The file is what the register exports (.xls, names rather than codes, the rows continued on
// a second sheet); the same rows as CSV with codes and as .xlsx are read too, for comparison.
// The database holds 5,000 workers, 200 specs of 20 processes, and 420,000 earlier records,
// 20,000 of them in the month imported. Rounds alternate which of floor and program runs first;
// medians and the quickest runs are shown, with their ratios. Build in Release:
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DJJGZ_BENCH=ON -DJJGZ_TESTS=OFF
//   cmake --build build-bench -j2 --target bench_import
//   build-bench/bench/bench_import [--rows N] [--runs N] [--server "host=... dbname=... user=..."]
//
// With --server the same database is copied into a new schema on that PostgreSQL server (as its
// owner) and the import timed there too, against the program's own import on SQLite; meanwhile a
// second connection saves one record of the imported month every 50 ms, and the longest any of
// its saves waited is shown: the import holds nothing another clerk needs but for its last write.

#include "app/MainDM.h"
#include "bench/support/Measure.h"
#include "bench/support/SqliteFloor.h"
#include "piecework/PieceworkImport.h"
#include "shell/ExcelExport.h"
#include "piecework/PieceworkRecords.h"
#include "store/DatabaseConfig.h"
#include "store/DatabaseCopy.h"
#include "store/MyFun.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

using Bench::best;
using Bench::check;
using Bench::exec;
using Bench::median;

constexpr int kDepartments = 100;
constexpr int kWorkers = 5000;
constexpr int kSpecs = 200;
constexpr int kProcesses = 20;
constexpr int kEarlierRows = 400000;  // January to May
constexpr int kSameMonthRows = 20000; // June, already in the register
const QDate kMonth(2015, 6, 1);

QString workerCode(int w)
{
    return PadWithZeros(w + 1, 5);
}
QString workerName(int w)
{
    return QStringLiteral("员工%1").arg(w + 1);
}
QString specCode(int s)
{
    return PadWithZeros(s + 1, 4);
}
QString specName(int s)
{
    return QStringLiteral("规格%1").arg(s + 1);
}
QString processCode(int p)
{
    return PadWithZeros(p + 1, 2);
}
QString processName(int s, int p)
{
    static const char *const names[] = {"裁剪", "缝制", "熨烫", "钉扣", "锁眼", "包装", "质检", "整烫", "上领", "绱袖"};
    return QString::fromUtf8(names[p % 10]) + QString::number(p / 10 + 1) + (s % 2 ? QString() : QStringLiteral("A"));
}
double priceOf(int s, int p)
{
    return 0.1 + ((s * 31 + p * 7) % 97) * 0.01725;
}

// One row of the file, priced as the import prices it.
struct Row {
    QString dt;
    int w, s, p;
    double price, sl, je;
};

void makeMasterData(sqlite3 *h)
{
    exec(h, "begin");
    sqlite3_stmt *st = nullptr;
    auto text = [&](int i, const QString &v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    check(sqlite3_prepare_v2(h, "insert into depart(bmcode,bmname) values(?,?)", -1, &st, nullptr), h, "depart");
    for (int d = 0; d < kDepartments; ++d) {
        text(1, PadWithZeros(d + 1, 3));
        text(2, QStringLiteral("车间%1").arg(d + 1));
        check(sqlite3_step(st), h, "depart");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_prepare_v2(h, "insert into worker(wkcode,wkname,bmcode,state) values(?,?,?,0)", -1, &st, nullptr), h,
          "worker");
    for (int w = 0; w < kWorkers; ++w) {
        text(1, workerCode(w));
        text(2, workerName(w));
        text(3, PadWithZeros(w % kDepartments + 1, 3));
        check(sqlite3_step(st), h, "worker");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_prepare_v2(h, "insert into jjgz(gzcode,gzname) values(?,?)", -1, &st, nullptr), h, "jjgz");
    for (int s = 0; s < kSpecs; ++s) {
        text(1, specCode(s));
        text(2, specName(s));
        check(sqlite3_step(st), h, "jjgz");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(
        sqlite3_prepare_v2(h, "insert into jjgx(gzcode,gxcode,gxname,unit,price) values(?,?,?,?,?)", -1, &st, nullptr),
        h, "jjgx");
    for (int s = 0; s < kSpecs; ++s)
        for (int p = 0; p < kProcesses; ++p) {
            text(1, specCode(s));
            text(2, processCode(p));
            text(3, processName(s, p));
            text(4, QStringLiteral("件"));
            sqlite3_bind_double(st, 5, priceOf(s, p));
            check(sqlite3_step(st), h, "jjgx");
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    exec(h, "commit");
}

// Each worker works on a few processes of one or two specs.
Row rowFor(int i, const QDate &day)
{
    Row r;
    r.w = int((qint64(i) * 7919) % kWorkers);
    r.s = (r.w * 3 + (i % 2)) % kSpecs;
    r.p = (r.w + i / kWorkers) % kProcesses;
    r.dt = day.toString(QStringLiteral("yyyy-MM-dd"));
    r.price = priceOf(r.s, r.p);
    r.sl = 1 + (i * 13) % 200;
    r.je = RoundMoney(r.price * r.sl);
    return r;
}

// The bare insert of rows, in one transaction, pids from firstPid.
void bareInsert(sqlite3 *h, const std::vector<Row> &rows, qint64 firstPid)
{
    exec(h, "begin");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(h,
                             "insert into jjdata(pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername) "
                             "values(?,?,?,?,?,?,?,?,?)",
                             -1, &st, nullptr),
          h, "insert");
    qint64 pid = firstPid;
    for (const Row &r : rows) {
        const QByteArray dt = (r.dt + QStringLiteral(" 00:00:00")).toUtf8();
        const QByteArray gz = specCode(r.s).toUtf8(), gx = processCode(r.p).toUtf8(), wk = workerCode(r.w).toUtf8();
        sqlite3_bind_int64(st, 1, pid++);
        sqlite3_bind_text(st, 2, dt.constData(), int(dt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, gz.constData(), int(gz.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, gx.constData(), int(gx.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, wk.constData(), int(wk.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 6, r.price);
        sqlite3_bind_double(st, 7, r.sl);
        sqlite3_bind_double(st, 8, r.je);
        sqlite3_bind_text(st, 9, "bench", 5, SQLITE_STATIC);
        check(sqlite3_step(st), h, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(h, "commit");
}

ExportTable registerExport(const std::vector<Row> &rows)
{
    ExportTable t;
    const struct {
        const char *title;
        const char *format;
    } columns[] = {{"日期", ""}, {"部门名称", ""},    {"员工姓名", ""}, {"产品规格", ""}, {"工序名称", ""},
                   {"单位", ""}, {"单价", "0.00000"}, {"数量", ""},     {"金额", "0.00"}};
    for (const auto &c : columns)
        t.columns << ExportColumn{QString::fromUtf8(c.title), 80, QString::fromLatin1(c.format)};
    t.rows.reserve(qsizetype(rows.size()));
    for (const Row &r : rows) {
        const QDate d = QDate::fromString(r.dt, QStringLiteral("yyyy-MM-dd"));
        t.rows << QVariantList{d.toString(QStringLiteral("yyyy/M/d")),
                               QStringLiteral("车间%1").arg(r.w % kDepartments + 1),
                               workerName(r.w),
                               specName(r.s),
                               processName(r.s, r.p),
                               QStringLiteral("件"),
                               r.price,
                               r.sl,
                               r.je};
    }
    return t;
}

void writeCsv(const QString &path, const std::vector<Row> &rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray out = QStringLiteral("日期,员工代码,产品规格,工序代码,数量\n").toUtf8();
    for (const Row &r : rows)
        out += (r.dt + ',' + workerCode(r.w) + ',' + specCode(r.s) + ',' + processCode(r.p) + ',' +
                QString::number(r.sl) + '\n')
                   .toUtf8();
    f.write(out);
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// The server half of the comparison: the prepared database copied into a schema of its own on
// the server, the import timed there, another clerk saving meanwhile; the schema dropped after.
struct ServerRun {
    std::vector<double> importMs;
    double longestSaveWait = 0;
    int saves = 0;
    int failedSaves = 0;
    QString failure;
};

ServerRun importOnServer(const QString &connection, const QSqlDatabase &source, const QString &xls, int runs)
{
    ServerRun out;
    const QString schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    DatabaseConfig config;
    config.server = true;
    config.connection = connection;
    QString why;
    if (!config.openServer(QStringLiteral("bench-admin"), QString(), &why)) {
        out.failure = why;
        return out;
    }
    QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("bench-admin"), false);
    SqlQuery::run(admin, QStringLiteral("create schema %1").arg(schema));
    config.connection += QStringLiteral(" options='-c search_path=%1,public'").arg(schema);
    {
        QString failure;
        if (!config.openServer(QStringLiteral("bench-copy"), QString(), &failure)) {
            out.failure = failure;
        } else {
            QSqlDatabase copy = QSqlDatabase::database(QStringLiteral("bench-copy"), false);
            try {
                const DatabaseCopy::Proof proof = DatabaseCopy::copyIntoNew(source, copy);
                if (!proof.unlike.isEmpty())
                    out.failure = proof.unlike.join(QStringLiteral(", "));
            } catch (const std::exception &e) {
                out.failure = QString::fromUtf8(e.what());
            }
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-copy"));
    }
    if (out.failure.isEmpty()) {
        TdmMain dm;
        if (!dm.ConnectServer(config)) {
            out.failure = dm.lastConnectError();
        } else {
            const QSqlDatabase db = dm.conZt();
            const qint64 before = SqlQuery(db, QStringLiteral("select max(pid) from jjdata")).scalar().toLongLong();
            std::atomic<bool> importing{false}, done{false};
            std::atomic<qint64> longestUs{0};
            std::atomic<int> saves{0}, failed{0};
            // Another clerk at another PC: one record of the imported month, saved again and again.
            QThread *clerk = QThread::create([&] {
                TdmMain other;
                if (!other.ConnectServer(config))
                    return;
                const PieceworkRow row{0, kMonth.addDays(3), specCode(0), processCode(0), workerCode(0), 1.5, 2, 0, {}};
                while (!done) {
                    if (!importing) {
                        QThread::msleep(5);
                        continue;
                    }
                    QElapsedTimer t;
                    t.start();
                    try {
                        PieceworkRecords::save(other.conZt(), EditMode::Add, row, QStringLiteral("clerk"));
                    } catch (const std::exception &) {
                        ++failed;
                    }
                    const qint64 us = t.nsecsElapsed() / 1000;
                    if (us > longestUs)
                        longestUs = us;
                    ++saves;
                    QThread::msleep(50);
                }
            });
            clerk->start();
            for (int round = 0; round < runs; ++round) {
                QElapsedTimer t;
                t.start();
                importing = true;
                ImportReport report = PieceworkImport::dryRun(db, xls);
                PieceworkImport::write(db, report, QStringLiteral("bench"), false);
                importing = false;
                out.importMs.push_back(ms(t));
                SqlQuery(db, QStringLiteral("delete from jjdata where pid > :p")).bind(QStringLiteral(":p"), before).exec();
            }
            done = true;
            clerk->wait();
            delete clerk;
            out.longestSaveWait = double(longestUs) / 1000.0;
            out.saves = saves;
            out.failedSaves = failed;
        }
    }
    SqlQuery::run(admin, QStringLiteral("drop schema %1 cascade").arg(schema));
    {
        // The roles of the schema's operators and permissions are the server's.
        SqlQuery roles(admin, QStringLiteral("select rolname from pg_roles where starts_with(rolname, current_database() || '_' || :s || '_')"));
        roles.bind(QStringLiteral(":s"), schema).exec();
        QStringList names;
        while (roles.next())
            names << roles.value(0).toString();
        for (const QString &r : names)
            SqlQuery::run(admin, QStringLiteral("drop role \"%1\"").arg(r));
    }
    admin.close();
    return out;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000, runs = 5;
    QString server;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--rows") == 0)
            rows = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--runs") == 0)
            runs = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--server") == 0)
            server = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    const QString dbPath = QDir(dir.path()).filePath(QStringLiteral("data/zt000.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(dbPath);
        db.open();
        Schema::createDelivered(db, QStringLiteral("bench"));
        makeMasterData(SqliteHandle(db));
        // Earlier records, and some of the month already entered by hand.
        std::vector<Row> earlier;
        earlier.reserve(kEarlierRows + kSameMonthRows);
        for (int i = 0; i < kEarlierRows; ++i)
            earlier.push_back(rowFor(i, QDate(2015, 1, 1).addDays(i % 151)));
        for (int i = 0; i < kSameMonthRows; ++i) {
            Row r = rowFor(i + 17, kMonth.addDays(i % 30));
            r.sl += 1000; // never equal to a row of the file
            r.je = RoundMoney(r.price * r.sl);
            earlier.push_back(r);
        }
        bareInsert(SqliteHandle(db), earlier, 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));

    TdmMain dm;
    if (!dm.ConnectDatabaseFile(dbPath)) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.lastConnectError()));
        return 1;
    }
    const QSqlDatabase db = dm.conZt();
    sqlite3 *h = SqliteHandle(db);
    const qint64 firstPid = kEarlierRows + kSameMonthRows + 1;

    std::vector<Row> file;
    file.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        file.push_back(rowFor(i, kMonth.addDays(i % 30)));
    const QString xls = QDir(dir.path()).filePath(QStringLiteral("register.xls"));
    const QString xlsx = QDir(dir.path()).filePath(QStringLiteral("register.xlsx"));
    const QString csv = QDir(dir.path()).filePath(QStringLiteral("codes.csv"));
    {
        const ExportTable table = registerExport(file);
        WriteExcelFile(xls, table, ExcelFormat::Xls);
        WriteExcelFile(xlsx, table, ExcelFormat::Xlsx);
        writeCsv(csv, file);
    }
    std::printf("database: %d workers, %d specs x %d processes, %d records (%d in %s)\n", kWorkers, kSpecs, kProcesses,
                kEarlierRows + kSameMonthRows, kSameMonthRows, qPrintable(kMonth.toString("yyyy-MM")));
    std::printf("file: %d rows as the register exports them (.xls %.1f MB, names, two sheets)\n\n", rows,
                QFileInfo(xls).size() / 1e6);

    // Sanity: the import reads what the floor writes.
    {
        const ImportReport r = PieceworkImport::dryRun(db, xls);
        if (r.good != rows || r.duplicates != 0) {
            std::fprintf(stderr, "unexpected dry run: %d good, %d refused, %d duplicates\n", r.good, r.refused,
                         r.duplicates);
            for (const ImportRow &row : r.rows)
                if (!row.ok()) {
                    std::fprintf(stderr, "%s\n", qPrintable(r.lineText(row)));
                    break;
                }
            return 1;
        }
    }
    const auto cleanUp = [&] {
        const QByteArray sql = QStringLiteral("delete from jjdata where pid >= %1").arg(firstPid).toUtf8();
        exec(h, sql.constData());
    };

    std::vector<double> floorMs, dryMs, writeMs;
    for (int round = 0; round < runs; ++round) {
        const auto floorRun = [&] {
            QElapsedTimer t;
            t.start();
            bareInsert(h, file, firstPid);
            floorMs.push_back(ms(t));
            cleanUp();
        };
        const auto programRun = [&] {
            QElapsedTimer t;
            t.start();
            ImportReport report = PieceworkImport::dryRun(db, xls);
            dryMs.push_back(ms(t));
            t.restart();
            PieceworkImport::write(db, report, QStringLiteral("bench"), false);
            writeMs.push_back(ms(t));
            cleanUp();
        };
        if (round % 2 == 0) {
            floorRun();
            programRun();
        } else {
            programRun();
            floorRun();
        }
    }
    const double f = median(floorMs), d = median(dryMs), w = median(writeMs);
    std::printf("%-44s %9s %9s\n", "", "median", "quickest");
    std::printf("%-44s %7.0f ms %7.0f ms\n", "floor: bare insert in one transaction", f, best(floorMs));
    std::printf("%-44s %7.0f ms %7.0f ms   ratio %.2f (quickest %.2f)\n", "dry run (.xls: read, check, duplicates)", d,
                best(dryMs), d / f, best(dryMs) / best(floorMs));
    std::printf("%-44s %7.0f ms %7.0f ms   ratio %.2f (quickest %.2f)\n", "import (check again, write, commit)", w,
                best(writeMs), w / f, best(writeMs) / best(floorMs));
    std::printf("%-44s %7.0f ms %13s ratio %.2f\n", "both together", d + w, "", (d + w) / f);
    {
        std::vector<double> times;
        for (int i = 0; i < std::max(1, runs / 2); ++i) {
            ImportReport report = PieceworkImport::dryRun(db, xls);
            exec(h, "insert into worker(wkcode,wkname,bmcode,state) values('X0001','临时工','001',0)");
            QElapsedTimer t;
            t.start();
            PieceworkImport::write(db, report, QStringLiteral("bench"), false);
            times.push_back(ms(t));
            cleanUp();
            exec(h, "delete from worker where wkcode = 'X0001'");
        }
        std::printf("%-44s %7.0f ms %7.0f ms   ratio %.2f\n", "import, master data changed (rows rechecked)",
                    median(times), best(times), median(times) / f);
    }
    Bench::tableRow("import of 100,000 rows (the write)", Bench::msText(w), Bench::msText(f), w / f, "<= 1.2x");
    Bench::tableRow("  with its dry run (.xls read and checked)", Bench::msText(d + w), Bench::msText(f), (d + w) / f,
                    "");

    if (!server.isEmpty()) {
        const ServerRun run = importOnServer(server, db, xls, std::max(1, runs / 2));
        if (!run.failure.isEmpty()) {
            std::fprintf(stderr, "server: %s\n", qPrintable(run.failure));
            return 1;
        }
        const double onServer = median(run.importMs);
        std::printf("%-44s %7.0f ms %7.0f ms   against SQLite's %.0f ms: ratio %.2f\n",
                    "import on the server (dry run and write)", onServer, best(run.importMs), d + w, onServer / (d + w));
        std::printf("%-44s %7.0f ms (%d saves, %d failed)\n", "  another clerk's longest save meanwhile",
                    run.longestSaveWait, run.saves, run.failedSaves);
        Bench::tableRow("import on the server, against SQLite's", Bench::msText(onServer), Bench::msText(d + w),
                        onServer / (d + w), "<= 2x");
    }

    // The other kinds of file, for comparison (dry run only).
    for (const auto &[name, path] : {std::pair{".xlsx (names)", xlsx}, std::pair{".csv (codes, UTF-8)", csv}}) {
        std::vector<double> times;
        for (int i = 0; i < std::max(1, runs / 2); ++i) {
            QElapsedTimer t;
            t.start();
            const ImportReport r = PieceworkImport::dryRun(db, path);
            times.push_back(ms(t));
            if (r.good != rows)
                std::fprintf(stderr, "%s: %d good of %d\n", name, r.good, rows);
        }
        const QByteArray label = QByteArray("dry run of the same rows as ") + name;
        std::printf("%-44s %7.0f ms %7.0f ms   ratio %.2f\n", label.constData(), median(times), best(times),
                    median(times) / f);
    }
    return 0;
}
