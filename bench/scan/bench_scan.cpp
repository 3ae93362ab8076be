// 扫码录入 at volume: a factory of 500 workers with 100,000 piece-work records of the year, an
// order of 100 bundles of a spec with 10 processes. A thousand stubs are scanned into the window
// one after another, as a scanner types them (the code's keys, then Enter), each saved before the
// next, a worker's card before every fifty. Timed: from Enter to the record in the window's list,
// painted. Floor: the same record and claim written by two bare inserts in one transaction; beside
// it the entry dialog's save of one typed record (the same insert path, without the claim).
//
//   build-rel/bench/bench_scan

#include "bench/support/Measure.h"
#include "bench/support/WageMonthData.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/Scan.h"
#include "piecework/ScanCodes.h"
#include "store/AppPaths.h"
#include "app/MainDM.h"
#include "store/MyFun.h"
#include "store/Session.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWorkers = 500;
constexpr int kRows = 100000;
constexpr int kBundles = 100;
constexpr int kProcesses = 10;

void generate(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("cannot create %s", qPrintable(path));
    Bench::makeFactory(db, kWorkers, kRows);
    Transaction t(db);
    SqlQuery::run(db, "insert into jjgz(gzcode, gzname) values('0001', '衬衫')");
    for (int p = 1; p <= kProcesses; ++p)
        SqlQuery(db, "insert into jjgx(gzcode, gxcode, gxname, unit, price) values('0001', :gx, :n, '件', :p)")
            .bind(":gx", PadWithZeros(p, 2))
            .bind(":n", QStringLiteral("工序%1").arg(p))
            .bind(":p", 0.35 + p * 0.1)
            .exec();
    SqlQuery::run(db, "insert into jjorder(orderno, gzcode, dt) values('SC001', '0001', '2015-12-01 00:00:00')");
    for (int b = 1; b <= kBundles; ++b)
        SqlQuery(db, "insert into jjbundle(id, orderno, bundleno, sl) values(:id, 'SC001', :no, 20)")
            .bind(":id", 1000 + b)
            .bind(":no", b)
            .exec();
    t.commit();
    db.close();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    AppPaths::setExeDir(tmp.path());
    std::printf("generating %d workers, %d records, %d bundles x %d processes ...\n", kWorkers, kRows, kBundles,
                kProcesses);
    std::fflush(stdout);
    {
        generate(AppPaths::databaseFile());
        QSqlDatabase::removeDatabase("gen");
    }
    TdmMain dm;
    if (!dm.ConnectDatabase())
        qFatal("%s", qPrintable(dm.connectFailureMessage()));
    dm.session().signIn("admin", QDate(2015, 12, 31));
    const QSqlDatabase db = dm.conZt();

    TfrmScan window(dm.session());
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowExposed(&window);
    QLineEdit *line = window.codeEdit();
    QTableWidget *list = window.recordList();

    std::vector<double> scans;
    int stub = 0;
    for (int b = 1; b <= kBundles; ++b) {
        for (int p = 1; p <= kProcesses; ++p, ++stub) {
            if (stub % 50 == 0) {
                QTest::keyClicks(line, ScanCodes::card(QString::asprintf("%05d", stub / 50 + 1)));
                QTest::keyClick(line, Qt::Key_Return);
            }
            QTest::keyClicks(line, ScanCodes::stub(1000 + b, PadWithZeros(p, 2)));
            const int before = list->rowCount();
            scans.push_back(Bench::timeMs([&] {
                QTest::keyClick(line, Qt::Key_Return);
                window.repaint(); // the record on screen
            }));
            if (list->rowCount() == before && before < 200)
                qFatal("stub %d not saved: %s", stub, qPrintable(window.messageText()));
        }
    }
    const qint64 saved = SqlQuery(db, "select count(*) from jjclaim").scalar().toLongLong();

    // Floor: the same writes, bare.
    std::vector<double> bare;
    SqlQuery::run(db, "create table benchclaim as select * from jjclaim where 0");
    for (int i = 0; i < 1000; ++i)
        bare.push_back(Bench::timeMs([&] {
            Transaction t(db);
            SqlQuery(db, "insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername, orderno)"
                         " values(:pid, '2015-12-31 00:00:00', '0001', '01', '00001', 0.45, 20, 9, 'admin', 'SC001')")
                .bind(":pid", 900000 + i)
                .exec();
            SqlQuery(db, "insert into benchclaim(bundleid, gxcode, pid, wkcode, dt, opername)"
                         " values(1001, '01', :pid, '00001', '2015-12-31 10:00:00', 'admin')")
                .bind(":pid", 900000 + i)
                .exec();
            t.commit();
        }));
    // The entry dialog's save of one record (the same insert path, its log entry, no claim).
    std::vector<double> typed;
    for (int i = 0; i < 300; ++i) {
        PieceworkRow row;
        row.dt = QDate(2015, 12, 31);
        row.gzcode = QStringLiteral("0001");
        row.gxcode = QStringLiteral("01");
        row.wkcode = QStringLiteral("00002");
        row.price = 0.45;
        row.sl = 20;
        typed.push_back(Bench::timeMs([&] { PieceworkRecords::save(db, EditMode::Add, row, QStringLiteral("admin")); }));
    }
    std::printf("the entry dialog's save of one record: median %.2f ms\n", Bench::median(typed));
    std::vector<double> sorted = scans;
    std::sort(sorted.begin(), sorted.end());
    const double m = Bench::median(scans), mb = Bench::median(bare);
    std::printf("%lld stubs saved; Enter to the record on screen: median %.2f ms, 90%% %.2f ms, slowest %.2f ms;"
                " bare inserts median %.2f ms\n",
                saved, m, sorted[sorted.size() * 9 / 10], sorted.back(), mb);
    Bench::tableRow("scan: Enter to the record on screen (1,000 stubs)", Bench::msText(m), Bench::msText(mb), m / mb,
                    "< 20 ms");
    return 0;
}
