// Repricing at volume: 100,000 records of one process of a spec over a year, among 100,000 of
// other processes, 500 workers. Timed, in turns, on the same database:
//
//  - preview: what a run would change, per worker and in all;
//  - 执行: the same run written (records, their old prices kept, the log entry), each run to the
//    other of two prices so that every run changes every record;
//  - floor: a bare "update jjdata set price, je where ..." of the same rows in one transaction
//    (the month totals' triggers fire for both).
//
//   build-rel/bench/bench_reprice [--runs N]

#include "bench/support/Measure.h"
#include "piecework/Repricing.h"
#include "store/AuditLog.h"
#include "store/MyFun.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kRecords = 100000;
constexpr int kWorkers = 500;

void generate(const QSqlDatabase &db)
{
    Schema::createDelivered(db, QString());
    Transaction t(db);
    SqlQuery::run(db, QStringLiteral("insert into jjgz(gzcode, gzname) values('0001', '衬衫')"));
    for (int p = 1; p <= 5; ++p)
        SqlQuery(db, QStringLiteral("insert into jjgx(gzcode, gxcode, gxname, unit, price) values('0001', :gx, :n, '件', 1.5)"))
            .bind(QStringLiteral(":gx"), PadWithZeros(p, 2))
            .bind(QStringLiteral(":n"), QStringLiteral("工序%1").arg(p))
            .exec();
    SqlQuery worker(db, QStringLiteral("insert into worker(wkcode, wkname, bmcode, state) values(:c, :n, '01', 0)"));
    for (int w = 0; w < kWorkers; ++w)
        worker.bind(QStringLiteral(":c"), PadWithZeros(w + 1, 4)).bind(QStringLiteral(":n"), QStringLiteral("员工%1").arg(w + 1)).exec();
    SqlQuery row(db, QStringLiteral("insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
                                    " values(:pid, :dt, '0001', :gx, :wk, 1.5, :sl, :je, 'bench')"));
    const QDate first(2015, 1, 1);
    for (int i = 0; i < 2 * kRecords; ++i) {
        const double sl = 1 + (i * 13) % 200;
        row.bind(QStringLiteral(":pid"), i + 1)
            .bind(QStringLiteral(":dt"), first.addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd 00:00:00")))
            .bind(QStringLiteral(":gx"), i % 2 ? PadWithZeros(2 + i % 4, 2) : QStringLiteral("01"))
            .bind(QStringLiteral(":wk"), PadWithZeros(1 + (i * 7919) % kWorkers, 4))
            .bind(QStringLiteral(":sl"), sl)
            .bind(QStringLiteral(":je"), RoundMoney(1.5 * sl))
            .exec();
    }
    t.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(dir.filePath(QStringLiteral("zt000.mdb")));
    if (!db.open())
        qFatal("cannot create the database");
    std::printf("generating %d records ...\n", 2 * kRecords);
    std::fflush(stdout);
    generate(db);
    AuditLog::setActor(db, QStringLiteral("bench"));

    RepriceRequest r{QStringLiteral("0001"), {QStringLiteral("01")}, QDate(2015, 1, 1), QDate(2015, 12, 31), false, 0};
    double price = 1.5;
    const auto nextPrice = [&] { return price = price == 1.6 ? 1.7 : 1.6; };

    std::vector<double> preview, execute, bare;
    qint64 changed = 0;
    for (int i = 0; i < runs; ++i) {
        r.price = nextPrice();
        preview.push_back(Bench::timeMs([&] { changed = Repricing::preview(db, r).all.records; }));
        execute.push_back(Bench::timeMs([&] { Repricing::execute(db, r, QStringLiteral("bench")); }));
        const double p = nextPrice();
        bare.push_back(Bench::timeMs([&] {
            Transaction t(db);
            SqlQuery(db, QStringLiteral("update jjdata set price = :p, je = round(:p2 * sl, 2) where gzcode = '0001'"
                                        " and gxcode in ('01') and dt >= '2015-01-01 00:00:00' and dt < '2016-01-01 00:00:00'"))
                .bind(QStringLiteral(":p"), p)
                .bind(QStringLiteral(":p2"), p)
                .exec();
            t.commit();
        }));
        std::printf("run %d: preview %.1f ms, execute %.1f ms, bare update %.1f ms (%lld records)\n", i + 1,
                    preview.back(), execute.back(), bare.back(), changed);
        std::fflush(stdout);
    }
    const double mp = Bench::median(preview), me = Bench::median(execute), mb = Bench::median(bare);
    Bench::tableRow("reprice 100,000 records: preview", Bench::msText(mp), Bench::msText(mb), mp / mb, "<= 2x");
    Bench::tableRow("reprice 100,000 records: execute", Bench::msText(me), Bench::msText(mb), me / mb, "<= 2x");
    db.close();
    return 0;
}
