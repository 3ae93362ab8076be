// The month's wage calculation (5,000 workers, 40 items, a year of 1.2 million piece-work rows)
// and the piece-work register (January, about 100,000 rows) on an SQLite file and on a PostgreSQL
// server, with the same data. Each is measured against its own floor, the bare statements on the
// same engine through its own C library (sqlite3 / libpq): the grouped month query plus one
// transaction inserting the month's rows with a prepared statement (on the server also with one
// COPY, as the program sends them); the register's statement read row by row, every column.
// Quickest of several runs. Build it in Release.
//
//   build-bench/bench/bench_server "host=... dbname=... user=..." [workers] [piece-work rows] [register]
//
// With "register" last only the register is measured (for looking into it under a profiler).

#include "bench/support/Measure.h"
#include "bench/support/WageMonthData.h"
#include "piecework/PieceworkRecords.h"
#include "store/DatabaseConfig.h"
#include "store/DatabaseCopy.h"
#include "store/Period.h"
#include "store/RecordSet.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"
#include "wages/WageSheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

using Bench::bestMs;
using Bench::kItems;
using Bench::kMonth;
using Bench::kTyped;
using Bench::kYear;

// Reads the PGconn pointer held in the QVariant that the driver's handle() returns; measure only
// calls this for a QPSQL connection.
PGconn *pgHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    return *static_cast<PGconn *const *>(v.constData());
}

// Accepts command-ok and tuples-ok results. Any other status prints the statement and the server
// message to stderr and ends the process with exit code 1.
void pgExec(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(r);
}

// %1 and %2 become $1 and $2 on the server, or ? and ? on SQLite; the month is the half-open range
// [start, end).
const char *kGrouped = "select wkcode, sum(je), sum(sl) from jjdata where dt >= %1 and dt < %2 group by wkcode";

// Times in milliseconds, each the quickest of the runs; regRatioMedian is a ratio; readerOnly is
// set only in register-only mode, and floorMonthCopy only on the server.
struct Figures {
    double floorMonth = 0, floorMonthCopy = 0, sheet = 0, floorRegister = 0, reg = 0, regRatioMedian = 0, readerOnly = 0;
};

// Builds the engine's own statements and the floor closures, then times floors and program in
// alternation; with registerOnly the month loop runs zero times.
Figures measure(const QSqlDatabase &db, int workers, int runs, bool registerOnly)
{
    const bool server = db.driverName() == QLatin1String("QPSQL");
    // gzdata's columns are xyear, xmonth, wkcode, then f1 to fkItems, with kItems + 3
    // placeholders; with two items these would be "$1,$2,$3,$4,$5" on the server and five question
    // marks on SQLite.
    QString columns = "xyear,xmonth,wkcode", marks;
    for (int k = 1; k <= kItems; ++k)
        columns += QStringLiteral(",f%1").arg(k);
    for (int k = 1; k <= kItems + 3; ++k)
        marks += (k > 1 ? QStringLiteral(",") : QString()) + (server ? QStringLiteral("$%1").arg(k) : QStringLiteral("?"));
    const QByteArray insertSql = QStringLiteral("insert into gzdata(%1) values(%2)").arg(columns, marks).toUtf8();
    const QByteArray grouped =
        QString::fromLatin1(kGrouped).arg(server ? "$1" : "?", server ? "$2" : "?").toUtf8();
    // Five-digit zero-padded codes, worker 0 giving 00001, encoded once outside any timing.
    std::vector<QByteArray> codes;
    for (int w = 0; w < workers; ++w)
        codes.push_back(QString::asprintf("%05d", w + 1).toUtf8());

    PieceworkFilter january;
    january.period = Period::month({kYear, 1});
    QVariantMap binds;
    // registerSql fills binds with the named values its statement uses.
    const QString registerSql = PieceworkRecords::registerSql(january, &binds);
    QString bareRegister = registerSql;
    QList<QByteArray> registerValues;
    {
        // The same statement with the engine's own placeholders, values in order of appearance.
        QRegularExpression ph(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
        int n = 0;
        QString out;
        qsizetype last = 0;
        // Each :name match becomes the next $n or ?, and its bound value, as UTF-8 text, is
        // appended in match order; the text between matches is copied. A name used twice gets two
        // placeholders and its value twice, e.g. "dt >= :a and dt < :b" becomes "dt >= $1 and dt <
        // $2" with values a, b.
        for (auto it = ph.globalMatch(registerSql); it.hasNext();) {
            const auto m = it.next();
            out += registerSql.mid(last, m.capturedStart() - last);
            out += server ? QStringLiteral("$%1").arg(++n) : QStringLiteral("?");
            registerValues << binds.value(m.captured()).toString().toUtf8();
            last = m.capturedEnd();
        }
        // The text after the last match is appended.
        bareRegister = out + registerSql.mid(last);
    }
    const QByteArray bareRegisterSql = bareRegister.toUtf8();

    // Set per engine below; floorMonthCopy stays empty on SQLite, which the timing loop tests
    // before using it.
    std::function<void()> floorMonth, floorMonthCopy, dropFloorRows, floorRegister;
    if (server) {
        // c is captured by value in every closure, so the connection must stay open while they
        // run.
        PGconn *c = pgHandle(db);
        // The month's piece-work totals, read as bare as the server allows.
        const auto readTotals = [=] {
            const char *p[2] = {"2015-06-01", "2015-07-01"};
            PGresult *r = PQexecParams(c, grouped.constData(), 2, nullptr, p, nullptr, nullptr, 0);
            double sum = 0;
            for (int i = 0; i < PQntuples(r); ++i)
                sum += atof(PQgetvalue(r, i, 1)) + atof(PQgetvalue(r, i, 2));
            PQclear(r);
            return sum;
        };
        floorMonth = [=] {
            readTotals();
            pgExec(c, "begin");
            // A new statement name on every run: "ins" followed by eight characters of a fresh
            // UUID.
            const QByteArray name = "ins" + QUuid::createUuid().toString(QUuid::Id128).left(8).toLatin1();
            PQclear(PQprepare(c, name.constData(), insertSql.constData(), kItems + 3, nullptr));
            std::vector<QByteArray> values(kItems + 3);
            std::vector<const char *> ptrs(kItems + 3);
            // Year 2099, month 1, the worker code, then item k as w * 0.5 + k with up to 17
            // significant digits, e.g. w = 3, k = 2 gives 3.5.
            for (int w = 0; w < workers; ++w) {
                values[0] = "2099";
                values[1] = "1";
                values[2] = codes[size_t(w)];
                for (int k = 0; k < kItems; ++k)
                    values[size_t(3 + k)] = QByteArray::number(w * 0.5 + k, 'g', 17);
                // The pointers are taken after the row's values are assigned, so they point at
                // this row's data.
                for (size_t i = 0; i < values.size(); ++i)
                    ptrs[i] = values[i].constData();
                PGresult *ir = PQexecPrepared(c, name.constData(), kItems + 3, ptrs.data(), nullptr, nullptr, 0);
                PQclear(ir);
            }
            pgExec(c, "commit");
            // The prepared statement is released after the commit.
            pgExec(c, QByteArray("deallocate " + name).constData());
        };
        // The same rows as the program now sends them: one COPY.
        floorMonthCopy = [=] {
            readTotals();
            pgExec(c, "begin");
            const QByteArray copy = "copy gzdata(" + columns.toUtf8() + ") from stdin";
            PGresult *r = PQexec(c, copy.constData());
            PQclear(r);
            QByteArray data;
            for (int w = 0; w < workers; ++w) {
                // One tab-separated text line per worker, e.g. 2099, 1, 00001, then the items,
                // built whole in memory and sent in a single PQputCopyData.
                data += "2099\t1\t" + codes[size_t(w)];
                for (int k = 0; k < kItems; ++k)
                    data += '\t' + QByteArray::number(w * 0.5 + k, 'g', 17);
                data += '\n';
            }
            PQputCopyData(c, data.constData(), int(data.size()));
            PQputCopyEnd(c, nullptr);
            // Reads results until libpq returns null, which it requires before the next command on
            // the connection.
            while (PGresult *end = PQgetResult(c))
                PQclear(end);
            pgExec(c, "commit");
        };
        // Used as the untimed prepare step, so the 2099 rows are deleted before every timed month
        // run, the first included.
        dropFloorRows = [=] { pgExec(c, "delete from gzdata where xyear=2099"); };
        // Every cell is decoded into a QString and its length counted, so the floor also pays for
        // decoding. An empty result ends the process with code 2.
        floorRegister = [=] {
            std::vector<const char *> p;
            for (const QByteArray &v : registerValues)
                p.push_back(v.constData());
            PGresult *r = PQexecParams(c, bareRegisterSql.constData(), int(p.size()), nullptr, p.data(), nullptr, nullptr, 0);
            qint64 bytes = 0;
            for (int i = 0; i < PQntuples(r); ++i)
                for (int f = 0; f < PQnfields(r); ++f)
                    bytes += QString::fromUtf8(PQgetvalue(r, i, f), PQgetlength(r, i, f)).size();
            PQclear(r);
            if (bytes == 0)
                std::exit(2);
        };
    } else {
        sqlite3 *h = SqliteHandle(db);
        // Runs the grouped query, then inserts one row per worker in one transaction with a single
        // prepared statement. SQLITE_STATIC is used because the captured codes live as long as the
        // closure.
        floorMonth = [=] {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, grouped.constData(), -1, &st, nullptr);
            sqlite3_bind_text(st, 1, "2015-06-01", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, "2015-07-01", -1, SQLITE_STATIC);
            double sum = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                sum += sqlite3_column_double(st, 1) + sqlite3_column_double(st, 2);
            sqlite3_finalize(st);
            sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
            sqlite3_prepare_v2(h, insertSql.constData(), -1, &st, nullptr);
            for (int w = 0; w < workers; ++w) {
                sqlite3_bind_int(st, 1, 2099);
                sqlite3_bind_int(st, 2, 1);
                sqlite3_bind_text(st, 3, codes[size_t(w)].constData(), -1, SQLITE_STATIC);
                // Parameters 1 to 3 hold year, month and code, so item k binds at 4 + k.
                for (int k = 0; k < kItems; ++k)
                    sqlite3_bind_double(st, 4 + k, w * 0.5 + k);
                sqlite3_step(st);
                // Reset lets the same statement run again; every parameter is rebound for the next
                // worker.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        };
        dropFloorRows = [=] { sqlite3_exec(h, "delete from gzdata where xyear=2099", nullptr, nullptr, nullptr); };
        floorRegister = [=] {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, bareRegisterSql.constData(), -1, &st, nullptr);
            // All register values bind as text, in the order the conversion above collected them.
            for (int i = 0; i < registerValues.size(); ++i)
                sqlite3_bind_text(st, i + 1, registerValues[i].constData(), -1, SQLITE_STATIC);
            qint64 bytes = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int f = 0; f < sqlite3_column_count(st); ++f)
                    bytes += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, f)),
                                               sqlite3_column_bytes(st, f))
                                 .size();
            sqlite3_finalize(st);
            if (bytes == 0)
                std::exit(2);
        };
    }

    Figures f;
    // 1e300 lets the first std::min take the measured time; floorMonthCopy is 0 on SQLite, where
    // it is never measured and its column prints "-".
    f.floorMonth = 1e300;
    f.floorMonthCopy = server ? 1e300 : 0;
    f.sheet = 1e300;
    // Each pass times one floor run with the 2099 rows dropped first, then one wage-sheet run with
    // a fresh WageSheet; the minimum over passes is kept.
    for (int i = 0; i < (registerOnly ? 0 : runs); ++i) {
        // Floor and program take turns, so that a busy moment of the machine favours neither.
        f.floorMonth = std::min(f.floorMonth, bestMs(1, floorMonth, dropFloorRows));
        if (floorMonthCopy)
            f.floorMonthCopy = std::min(f.floorMonthCopy, bestMs(1, floorMonthCopy, dropFloorRows));
        f.sheet = std::min(f.sheet, bestMs(1, [&] {
                               WageSheet sheet(db);
                               sheet.load({kYear, kMonth});
                               sheet.calculate();
                               sheet.save();
                           }));
    }
    // The register and its floor take turns too; besides the quickest of each, the median of
    // the ratios of the pairs, which a busy machine moves less than either time.
    f.floorRegister = f.reg = 1e300;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        // The floor goes first in each pair, then the program on the same statement and values.
        const double floorMs = Bench::timeMs(floorRegister);
        const double regMs = Bench::timeMs([&] {
            RecordSet list;
            // Reads with the named binds; an empty register ends the process with code 2.
            list.openQuery(db, registerSql, binds);
            if (list.rowCount() == 0)
                std::exit(2);
        });
        f.floorRegister = std::min(f.floorRegister, floorMs);
        f.reg = std::min(f.reg, regMs);
        ratios.push_back(regMs / floorMs);
    }
    std::sort(ratios.begin(), ratios.end());
    // The middle of the sorted ratios: index 2 of 5 runs, index 7 of 15.
    f.regRatioMedian = ratios[ratios.size() / 2];
    if (registerOnly) {
        // Where the time goes: the same statement through RowReader, every cell taken as a plain
        // value (as the record set takes it) but kept nowhere.
        f.readerOnly = bestMs(runs, [&] {
            // Summing the kinds only checks that some cell was read; a zero sum ends the process
            // with code 2.
            RowReader reader(db, registerSql, binds);
            qint64 seen = 0;
            while (reader.next())
                for (int c = 0; c < reader.columnCount(); ++c)
                    seen += reader.cell(c).kind;
            if (seen == 0)
                std::exit(2);
        });
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without a connection string, prints usage and returns 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_server CONNECTION [workers] [piece-work rows]\n");
        return 2;
    }
    const QString connection = QString::fromLocal8Bit(argv[1]);
    // Defaults are 5,000 workers and 1,200,000 piece-work rows.
    const int workers = argc > 2 ? atoi(argv[2]) : 5000;
    const int pieceRows = argc > 3 ? atoi(argv[3]) : 1200000;
    const bool registerOnly = argc > 4 && qstrcmp(argv[4], "register") == 0;
    // Fifteen runs in register-only mode, five otherwise.
    const int runs = registerOnly ? 15 : 5;
    QTemporaryDir dir;
    QSqlDatabase file = QSqlDatabase::addDatabase("QSQLITE", "file");
    file.setDatabaseName(dir.filePath("zt000.mdb"));
    // The SQLite file is built first; the server gets a copy of it below.
    file.open();
    QElapsedTimer made;
    made.start();
    Bench::makeFactory(file, workers, pieceRows);
    Bench::makeWageMonth(file, false);
    std::printf("data: %d workers, %d items (%d with formulas), %d piece-work rows (made in %.1f s)\n", workers, kItems,
                kItems - kTyped, pieceRows, made.nsecsElapsed() / 1e9);

    // The same data on the server, in a schema of its own, copied as migrate copies it.
    const QString schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // An admin connection creates the schema and drops it again at the end.
    DatabaseConfig admin;
    admin.server = true;
    admin.connection = connection;
    QString failure;
    if (!admin.openServer("admin", QString(), &failure)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    SqlQuery::run(QSqlDatabase::database("admin"), QStringLiteral("create schema %1").arg(schema));
    DatabaseConfig config = admin;
    // Appends a libpq options setting so unqualified table names resolve in the new schema first,
    // then in public.
    config.connection += QStringLiteral(" options='-c search_path=%1,public'").arg(schema);
    if (!config.openServer("server", QString(), &failure)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QSqlDatabase server = QSqlDatabase::database("server");
    made.restart();
    // copyIntoNew reports the tables that came out different; any of them ends the run with 1.
    if (const QStringList unlike = DatabaseCopy::copyIntoNew(file, server).unlike; !unlike.isEmpty()) {
        std::fprintf(stderr, "the copy differs: %s\n", qPrintable(unlike.join(", ")));
        return 1;
    }
    // Gives the server's planner statistics on the copied tables before measuring.
    SqlQuery::run(server, "analyze");
    std::printf("copied onto the server (COPY) and proved in %.1f s\n", made.nsecsElapsed() / 1e9);

    // Both engines are measured with the same workers and runs, SQLite first.
    const Figures s = measure(file, workers, runs, registerOnly);
    const Figures p = measure(server, workers, runs, registerOnly);
    std::printf("\n%-34s %10s %10s\n", "", "SQLite", "PostgreSQL");
    auto registerLines = [&] {
        std::printf("%-34s %8.0f ms %8.0f ms\n", "register floor (bare read)", s.floorRegister, p.floorRegister);
        std::printf("%-34s %8.0f ms %8.0f ms\n", "register read into the record set", s.reg, p.reg);
        std::printf("%-34s %9.2fx %9.2fx\n", "  ratio to its own floor", s.reg / s.floorRegister, p.reg / p.floorRegister);
        std::printf("%-34s %9.2fx %9.2fx\n", "  median ratio of paired runs", s.regRatioMedian, p.regRatioMedian);
        // The TABLE line carries the server's quickest register time, its floor and the median
        // paired ratio.
        std::printf("TABLE|register on a PostgreSQL server (January)|%.0f ms|%.0f ms|%.2fx|<= 1.3x|\n", p.reg,
                    p.floorRegister, p.regRatioMedian);
    };
    if (registerOnly) {
        registerLines();
        std::printf("%-34s %8.0f ms %8.0f ms\n", "  of it RowReader's cells alone", s.readerOnly, p.readerOnly);
        server.close();
        // The server connection is closed before the drop; cascade removes the schema's tables
        // with it.
        SqlQuery::run(QSqlDatabase::database("admin"), QStringLiteral("drop schema %1 cascade").arg(schema));
        return 0;
    }
    std::printf("%-34s %8.0f ms %8.0f ms\n", "month floor (query + insert)", s.floorMonth, p.floorMonth);
    std::printf("%-34s %8.0f ms %8.0f ms\n", "wage sheet load+calculate+save", s.sheet, p.sheet);
    std::printf("%-34s %9.2fx %9.2fx\n", "  ratio to its own floor", s.sheet / s.floorMonth, p.sheet / p.floorMonth);
    std::printf("%-34s %10s %8.0f ms\n", "month floor (query + COPY)", "-", p.floorMonthCopy);
    std::printf("%-34s %10s %9.2fx\n", "  ratio to the COPY floor", "", p.sheet / p.floorMonthCopy);
    registerLines();
    // Cross-engine ratios of the quickest runs, each over the SQLite time.
    std::printf("PostgreSQL / SQLite: wage sheet %.2fx, register %.2fx\n", p.sheet / s.sheet, p.reg / s.reg);

    server.close();
    SqlQuery::run(QSqlDatabase::database("admin"), QStringLiteral("drop schema %1 cascade").arg(schema));
    return 0;
}
