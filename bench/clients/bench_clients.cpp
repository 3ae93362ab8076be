// Many scanning stations on one server: each client scans its worker's card and then stubs of
// bundle tickets one at a time through the scanning station's own path (ScanStation: the stub
// read, the worker and the bundle checked, the book's price, the record and its claim saved in
// one transaction), all clients at once. Each station scans its own process of every bundle of
// one order. Prints the records per second of all of them together and the 50th and 95th
// percentile time of one scan, and checks afterwards that no save was lost or doubled (the count
// and the distinct ids of the records, and one claim for each). Build it in Release.
//
//   build-rel/bench/bench_clients "host=... dbname=... user=..." [clients] [records per client]
//
// The data goes into a schema of its own on the server, dropped at the end.

#include "bench/support/WageMonthData.h"
#include "piecework/ScanCodes.h"
#include "piecework/Scanning.h"
#include "store/DatabaseConfig.h"
#include "store/DatabaseCopy.h"
#include "store/DatedValues.h"
#include "store/DbDate.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QSqlDatabase openSchema(const QString &connection, const QString &schema, const QString &name)
{
    DatabaseConfig config;
    config.server = true;
    config.connection = connection + QStringLiteral(" options='-c search_path=%1,public'").arg(schema);
    QString failure;
    if (!config.openServer(name, QString(), &failure)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        std::exit(1);
    }
    return QSqlDatabase::database(name);
}

// One station: waits for "go" on its standard input, then scans its worker's card and its
// process's stub of each bundle one by one and prints the time of each scan in microseconds,
// one a line.
int station(const QString &connection, const QString &schema, int index, int records)
{
    QSqlDatabase db = openSchema(connection, schema, QStringLiteral("station"));
    ScanStation scanner(db, QStringLiteral("admin"), QDate(Bench::kYear, 3, 2));
    const QString card = ScanCodes::card(QString::asprintf("%05d", index + 1));
    const QString process = QString::asprintf("%02d", index + 1);
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    if (const ScanOutcome chosen = scanner.scan(card); chosen.kind != ScanOutcome::Kind::Worker) {
        std::fprintf(stderr, "the card was refused: %s\n", qPrintable(chosen.message));
        return 1;
    }
    std::vector<qint64> micros;
    micros.reserve(size_t(records));
    for (int b = 1; b <= records; ++b) {
        const QString stub = ScanCodes::stub(b, process);
        QElapsedTimer t;
        t.start();
        const ScanOutcome saved = scanner.scan(stub);
        micros.push_back(t.nsecsElapsed() / 1000);
        if (saved.kind != ScanOutcome::Kind::Saved) {
            std::fprintf(stderr, "a stub was refused: %s\n", qPrintable(saved.message));
            return 1;
        }
    }
    for (const qint64 us : micros)
        std::printf("%lld\n", static_cast<long long>(us));
    return 0;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args[1] == QLatin1String("--station"))
        return station(args[2], args[3], args[4].toInt(), args[5].toInt());
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_clients CONNECTION [clients] [records per client]\n");
        return 2;
    }
    const QString connection = args[1];
    const int clients = args.size() > 2 ? args[2].toInt() : 20;
    const int records = args.size() > 3 ? args[3].toInt() : 500;

    // The factory: the workers, one spec with a priced process for each station, one order of as
    // many bundles as each station scans; no records yet.
    QTemporaryDir dir;
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("file"));
        file.setDatabaseName(dir.filePath(QStringLiteral("zt000.mdb")));
        file.open();
        Bench::makeFactory(file, std::max(clients, 50), 0);
        Transaction t(file);
        SqlQuery::run(file, QStringLiteral("insert into jjgz(gzcode, gzname) values('0001', '衬衫')"));
        for (int k = 1; k <= clients; ++k) {
            const QString gx = QString::asprintf("%02d", k);
            SqlQuery(file, QStringLiteral("insert into jjgx(gzcode, gxcode, gxname, unit, price)"
                                          " values('0001', :gx, :n, '件', 1.5)"))
                .bind(QStringLiteral(":gx"), gx)
                .bind(QStringLiteral(":n"), QStringLiteral("工序%1").arg(k))
                .exec();
            SqlQuery(file, QStringLiteral("insert into jjprice(gzcode, gxcode, dt, price, provisional)"
                                          " values('0001', :gx, :d, 1.5, 0)"))
                .bind(QStringLiteral(":gx"), gx)
                .bind(QStringLiteral(":d"), DbDateText(DatedValues::earliest()))
                .exec();
        }
        SqlQuery(file, QStringLiteral("insert into jjorder(orderno, gzcode, dt) values('SC001', '0001', :d)"))
            .bind(QStringLiteral(":d"), DbDateText(QDate(Bench::kYear, 3, 1)))
            .exec();
        SqlQuery bundle(file, QStringLiteral("insert into jjbundle(id, orderno, bundleno, sl) values(:id, 'SC001', :no, 20)"));
        for (int b = 1; b <= records; ++b)
            bundle.bind(QStringLiteral(":id"), b).bind(QStringLiteral(":no"), b).exec();
        t.commit();
    }
    const QString schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    DatabaseConfig admin;
    admin.server = true;
    admin.connection = connection;
    QString failure;
    if (!admin.openServer(QStringLiteral("admin"), QString(), &failure)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    SqlQuery::run(QSqlDatabase::database(QStringLiteral("admin")), QStringLiteral("create schema %1").arg(schema));
    {
        QSqlDatabase server = openSchema(connection, schema, QStringLiteral("server"));
        if (const QStringList unlike = DatabaseCopy::copyIntoNew(QSqlDatabase::database(QStringLiteral("file")), server).unlike;
            !unlike.isEmpty()) {
            std::fprintf(stderr, "the copy differs: %s\n", qPrintable(unlike.join(QStringLiteral(", "))));
            return 1;
        }
    }

    std::vector<std::unique_ptr<QProcess>> stations;
    for (int k = 0; k < clients; ++k) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--station"), connection, schema, QString::number(k), QString::number(records)});
        if (!p->waitForStarted())
            qFatal("a station did not start");
        stations.push_back(std::move(p));
    }
    // Every station connected and waiting before the clock starts.
    for (auto &p : stations) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(60000))
                qFatal("a station did not connect: %s", p->readAllStandardError().constData());
        p->readLine();
    }
    QElapsedTimer wall;
    wall.start();
    // Written through at once: a QProcess sends what it was given only when it is waited on.
    for (auto &p : stations) {
        p->write("go\n");
        p->waitForBytesWritten();
    }
    std::vector<double> ms;
    int failedStations = 0;
    for (auto &p : stations) {
        if (!p->waitForFinished(-1) || p->exitCode() != 0) {
            ++failedStations;
            std::fprintf(stderr, "a station failed: %s\n", p->readAllStandardError().constData());
            continue;
        }
        for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                ms.push_back(line.toDouble() / 1000.0);
    }
    const double seconds = wall.nsecsElapsed() / 1e9;

    QSqlDatabase server = openSchema(connection, schema, QStringLiteral("check"));
    const qint64 stored = SqlQuery(server, QStringLiteral("select count(*) from jjdata")).scalar().toLongLong();
    const qint64 distinct = SqlQuery(server, QStringLiteral("select count(distinct pid) from jjdata")).scalar().toLongLong();
    const qint64 claims = SqlQuery(server, QStringLiteral("select count(*) from jjclaim c join jjdata d on d.pid = c.pid"))
                              .scalar()
                              .toLongLong();
    const qint64 expected = qint64(clients) * records;
    std::printf("%d stations x %d stubs scanned, each saved alone: %.0f records/s in all (%.1f s)\n", clients, records,
                double(ms.size()) / seconds, seconds);
    std::printf("one scan: p50 %.1f ms, p95 %.1f ms, max %.1f ms (target p95 50 ms)\n", percentile(ms, 0.5),
                percentile(ms, 0.95), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    const bool whole = stored == expected && distinct == expected && claims == expected && failedStations == 0;
    std::printf("records stored %lld, distinct ids %lld, claims %lld, expected %lld: %s\n",
                static_cast<long long>(stored), static_cast<long long>(distinct), static_cast<long long>(claims),
                static_cast<long long>(expected), whole ? "none lost or doubled" : "WRONG");
    std::printf("TABLE|%d stations scanning at once: one scan saved, p95|%.1f ms|||<= 50 ms|\n", clients,
                percentile(ms, 0.95));
    std::printf("TABLE|  the same: records per second in all, none lost|%.0f/s|||%s|\n", double(ms.size()) / seconds,
                whole ? "count, ids and claims checked" : "LOST OR DOUBLED");
    server.close();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    SqlQuery::run(QSqlDatabase::database(QStringLiteral("admin")), QStringLiteral("set client_min_messages = warning"));
    SqlQuery::run(QSqlDatabase::database(QStringLiteral("admin")), QStringLiteral("drop schema %1 cascade").arg(schema));
    return whole ? 0 : 1;
}
