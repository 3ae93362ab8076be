/*
 * Exercises the store's helper functions against a fresh TestDb in each slot: parameters, next
 * codes and numbers, existence and usage checks, wage months, permissions, code search,
 * transactions and the Chinese wording of engine errors. Each slot seeds rows with t.insert, calls
 * one helper and compares its result with fixed expectations. The two SQLite-only slots open extra
 * QSqlDatabase connections to the same file under UUID names. Each such connection is closed in an
 * inner scope before removeDatabase, so no handle outlives its name. The error slot lowers the
 * process file-size limit and the SIGXFSZ handling for a while, and puts both back before
 * comparing.
 */
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/DBFun.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/Transaction.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QUuid>
#include <QtTest>
#include <csignal>
#include <future>
#include <sys/resource.h>
#include <thread>

class TestDbFun : public QObject {
    Q_OBJECT
private slots:
    void params();
    void nextCode_data();
    void nextCode();
    void nextProcessAndWorkerCodes();
    void incrementCode_data();
    void incrementCode();
    void existenceAndUsage();
    void processHasChildren_data();
    void processHasChildren();
    void nextWageFieldNo();
    void nextNumbers();
    void wageMonths();
    void hasPermission();
    void findByCode();
    void quotesSelectTheRightRows();
    void transactionRollsBack();
    void transactionWaitsForAnotherWriter();
    void engineErrorsInPlainChinese();
};

void TestDbFun::params()
{
    // ReadParam gives an empty string for an id with no row, and WriteParam only updates rows that
    // already exist.
    TestDb t;
    QCOMPARE(ReadParam(t.db(), ParamId::SpecCodeWidth), QString("4"));
    QCOMPARE(ReadParam(t.db(), ParamId(99)), QString()); // no row
    // The quote inside the value comes back unchanged.
    WriteParam(t.db(), ParamId::CompanyName, "某某服装厂 'A'");
    QCOMPARE(ReadParam(t.db(), ParamId::CompanyName), QString("某某服装厂 'A'"));
    WriteParam(t.db(), ParamId(99), "x"); // a missing row is not created
    QCOMPARE(t.scalar("select count(*) from params where pid=99").toInt(), 0);
}

// Each row gives a code width, the stored codes, and the next code expected. Traced: with width 4
// and 0001 and 0009, the highest is 0009, so the next is 10 padded to 0010. In text order "99"
// sorts above "0010", so 99 is taken as the highest and gives 0100. "A1" is highest but is no
// number, so counting restarts at 0001. An empty width pads nothing, and a width of 2 does not cut
// 100 down.
void TestDbFun::nextCode_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty table") << "4" << QStringList{} << "0001";
    QTest::newRow("after 0009") << "4" << QStringList{"0001", "0009"} << "0010";
    QTest::newRow("stray 99 sorts above 0010") << "4" << QStringList{"0001", "0010", "99"} << "0100";
    QTest::newRow("not a number restarts") << "4" << QStringList{"0001", "A1"} << "0001";
    QTest::newRow("empty width") << "" << QStringList{"7"} << "8";
    QTest::newRow("wider than width") << "2" << QStringList{"99"} << "100";
}

void TestDbFun::nextCode()
{
    QFETCH(QString, width);
    QFETCH(QStringList, codes);
    QFETCH(QString, expected);
    TestDb t;
    // NextCode reads its width from the parameter named by its last argument, so the width is
    // written there first.
    WriteParam(t.db(), ParamId::SpecCodeWidth, width);
    for (const QString &c : codes)
        t.insert("jjgz", {{"gzcode", c}, {"gzname", "规格" + c}});
    QCOMPARE(NextCode(t.db(), "jjgz", "gzcode", ParamId::SpecCodeWidth), expected);
}

void TestDbFun::nextProcessAndWorkerCodes()
{
    TestDb t;
    QCOMPARE(NextProcessCode(t.db(), "0001"), QString("01"));
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "02"}});
    t.insert("jjgx", {{"gzcode", "0002"}, {"gxcode", "07"}});
    // Only processes of spec 0001 count, so 0002's code 07 does not push the result past 03.
    QCOMPARE(NextProcessCode(t.db(), "0001"), QString("03"));
    QCOMPARE(NextWorkerCode(t.db()), QString("0001"));
    t.insert("worker", {{"wkcode", "0012"}, {"wkname", "张三"}});
    QCOMPARE(NextWorkerCode(t.db()), QString("0013"));
    // A table name carrying a second statement makes NextCode throw DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, NextCode(t.db(), "jjgz; drop table jjgz", "gzcode", ParamId::SpecCodeWidth));
}

// Each row gives a code and the code one above it. Leading zeros keep the width (0099 to 0100),
// and a code grows when it must (9 to 10). An empty code starts at 1, padded to the process code
// width. Text that is no number gives an empty string.
void TestDbFun::incrementCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("keeps width") << "0099"
                                 << "0100";
    QTest::newRow("grows") << "9"
                           << "10";
    QTest::newRow("empty uses the process width") << ""
                                                  << "001";
    QTest::newRow("not a number") << "A1"
                                  << "";
}

void TestDbFun::incrementCode()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    TestDb t;
    // Setting the process width to 3 is what makes the empty case come out as 001.
    WriteParam(t.db(), ParamId::ProcessCodeWidth, "3");
    QCOMPARE(IncrementCode(t.db(), code), expected);
}

void TestDbFun::existenceAndUsage()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李四"}});
    t.insert("worker", {{"wkcode", "0003"}, {"wkname", "王五"}});
    t.insert("jjdata", {{"pid", 1}, {"gzcode", "0001"}, {"gxcode", "01"}, {"wkcode", "0001"}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0002"}});

    QVERIFY(SpecExists(t.db(), "0001"));
    QVERIFY(!SpecExists(t.db(), "0002"));
    QVERIFY(ProcessExists(t.db(), "0001", "01"));
    QVERIFY(!ProcessExists(t.db(), "0002", "01"));
    QVERIFY(WorkerExists(t.db(), "0003"));
    QVERIFY(!WorkerExists(t.db(), "0004"));
    // A worker counts as in use when either a piece-work row or a wage row names them.
    QVERIFY(WorkerInUse(t.db(), "0001")); // piece-work
    QVERIFY(WorkerInUse(t.db(), "0002")); // wages
    QVERIFY(!WorkerInUse(t.db(), "0003"));
    QVERIFY(SpecHasProcesses(t.db(), "0001"));
    QVERIFY(!SpecHasProcesses(t.db(), "0002"));
    QVERIFY(ProcessInUse(t.db(), "0001", "01"));
    QVERIFY(!ProcessInUse(t.db(), "0001", "02"));
}

// ProcessHasChildren is true when another process of the same spec starts with the code and is
// longer: 01 has 0101. The "0_" and "%" rows show these characters are matched literally; as
// wildcards they would find 0101 or every code.
void TestDbFun::processHasChildren_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");
    QTest::newRow("parent") << "01" << true;
    QTest::newRow("child") << "0101" << false;
    QTest::newRow("other") << "02" << false;
    QTest::newRow("wildcard is not a wildcard") << "0_" << false;
    QTest::newRow("percent") << "%" << false;
}

void TestDbFun::processHasChildren()
{
    QFETCH(QString, code);
    QFETCH(bool, expected);
    TestDb t;
    for (const char *c : {"01", "0101", "02"})
        t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", c}});
    // This 0201 belongs to another spec, so 02 under spec 0001 has no child.
    t.insert("jjgx", {{"gzcode", "0002"}, {"gxcode", "0201"}}); // another spec
    QCOMPARE(ProcessHasChildren(t.db(), "0001", code), expected);
}

void TestDbFun::nextWageFieldNo()
{
    TestDb t;
    QCOMPARE(NextWageFieldNo(t.db()), 1);
    t.exec("alter table gzdata add f5 float default 0");
    t.exec("alter table gzdata add f6 varchar(20)");
    // The result is one above the number of the highest fN field, not a count. With f5 and f6 it
    // is 7, and it stays 7 after f5 is dropped.
    QCOMPARE(NextWageFieldNo(t.db()), 7);
    t.exec("alter table gzdata drop f5");
    QCOMPARE(NextWageFieldNo(t.db()), 7);
    t.exec("alter table gzdata drop f6");
    QCOMPARE(NextWageFieldNo(t.db()), 1); // wkcode is last again
}

void TestDbFun::nextNumbers()
{
    TestDb t;
    QCOMPARE(NextFormulaNo(t.db()), 1);
    QCOMPARE(NextPieceworkId(t.db()), 1);
    t.insert("gzgs", {{"xh", 4}, {"fname", "f1"}});
    t.insert("jjdata", {{"pid", 41}});
    t.insert("jjdata", {{"pid", 7}});
    // Both numbers are the highest stored plus one: pids 41 and 7 give 42, and formula 4 gives 5.
    QCOMPARE(NextFormulaNo(t.db()), 5);
    QCOMPARE(NextPieceworkId(t.db()), 42);
}

void TestDbFun::wageMonths()
{
    TestDb t;
    // With no wage data at all, the month of the day given is returned.
    QCOMPARE(LatestWageMonth(t.db(), QDate(2015, 3, 9)), (WageMonth{2015, 3}));
    for (auto [y, m] : {std::pair{2014, 11}, {2014, 12}, {2015, 1}}) {
        t.insert("gzdata", {{"xyear", y}, {"xmonth", m}, {"wkcode", "0001"}});
        t.insert("gzxm_m", {{"xyear", y}, {"xmonth", m}, {"xh", 1}, {"fname", "f1"}});
    }
    QCOMPARE(LatestWageMonth(t.db(), QDate(2015, 3, 9)), (WageMonth{2015, 1}));
    QVERIFY(WageMonthExists(t.db(), {2014, 12}));
    QVERIFY(!WageMonthExists(t.db(), {2014, 10}));
    // Deleting a month removes its rows from both gzdata and gzxm_m and leaves the other two
    // months untouched.
    DeleteWageMonth(t.db(), {2014, 12});
    QVERIFY(!WageMonthExists(t.db(), {2014, 12}));
    QCOMPARE(t.count("gzdata"), 2);
    QCOMPARE(t.count("gzxm_m"), 2);
}

void TestDbFun::hasPermission()
{
    TestDb t;
    t.insert("rolelist", {{"opername", "王会计"}, {"roleid", 1001}});
    for (const char *admin : {"admin", "Admin", "ADMIN", "aDmIn"})
        QVERIFY(HasPermission(t.db(), admin, PermissionId::PieceSummary));
    QVERIFY(HasPermission(t.db(), "王会计", PermissionId::PieceEntry));
    QVERIFY(!HasPermission(t.db(), "王会计", PermissionId::WageEntry));
    // Only the exact name admin is privileged; a longer name or an empty one gets nothing.
    QVERIFY(!HasPermission(t.db(), "administrator", PermissionId::PieceEntry));
    QVERIFY(!HasPermission(t.db(), "", PermissionId::PieceEntry));
}

void TestDbFun::findByCode()
{
    TestDb t;
    t.insert("worker", {{"wkcode", "0102"}, {"wkname", "李四"}});
    t.insert("worker", {{"wkcode", "0101"}, {"wkname", "张三"}});
    t.insert("worker", {{"wkcode", "0201"}, {"wkname", "王五"}});
    QString code = "keep", name = "keep";
    // The search matches codes that contain the text anywhere, so "01" finds 0102, 0101 and 0201,
    // and "010" finds only the first two. The count of matches is returned.
    QCOMPARE(FindWorkerByCode(t.db(), "01", &code, &name), 3);
    QCOMPARE(FindWorkerByCode(t.db(), "010", &code, &name), 2);
    // Of the two matches, 0101 is reported although 0102 was inserted first.
    QCOMPARE(code, QString("0101"));
    QCOMPARE(name, QString("张三"));
    code = name = "keep";
    QCOMPARE(FindWorkerByCode(t.db(), "9", &code, &name), 0);
    QCOMPARE(code, QString("keep")); // untouched without a match

    t.insert("jjgz", {{"gzcode", "A-01"}, {"gzname", "衬衫"}});
    QCOMPARE(FindSpecByCode(t.db(), "a-0", &code, &name), 1); // letter case does not matter
    QCOMPARE(name, QString("衬衫"));

    t.insert("jjgx", {{"gzcode", "A-01"}, {"gxcode", "01"}, {"gxname", "裁剪"}});
    t.insert("jjgx", {{"gzcode", "B"}, {"gxcode", "01"}, {"gxname", "别的"}});
    // "1" is found inside "01", but only among the processes of spec A-01, so B's process 01 is
    // not counted.
    QCOMPARE(FindProcessByCode(t.db(), "A-01", "1", &code, &name), 1);
    QCOMPARE(name, QString("裁剪"));
}

// Values with quotes are bound, never pasted into statements: they select exactly the rows
// they name instead of failing or matching others.
void TestDbFun::quotesSelectTheRightRows()
{
    TestDb t;
    const QString odd = "O'Brien' or '1'='1";
    t.insert("worker", {{"wkcode", "0'1"}, {"wkname", "x"}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "y"}});
    QVERIFY(WorkerExists(t.db(), "0'1"));
    QVERIFY(!WorkerExists(t.db(), odd));
    QString code, name;
    // The lone quote is searched as text and finds the one code that contains it.
    QCOMPARE(FindWorkerByCode(t.db(), "'", &code, &name), 1);
    QCOMPARE(code, QString("0'1"));
    t.insert("rolelist", {{"opername", odd}, {"roleid", 1001}});
    QVERIFY(HasPermission(t.db(), odd, PermissionId::PieceEntry));
    QVERIFY(!HasPermission(t.db(), "O'Brien", PermissionId::PieceEntry));
    QVERIFY(!ProcessHasChildren(t.db(), "'", "' or 1=1 --"));
}

// When the statement throws, the Transaction is destroyed without commit during unwinding, so the
// depart row inserted before it is gone.
void TestDbFun::transactionRollsBack()
{
    TestDb t;
    try {
        Transaction tr(t.db());
        t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
        t.exec("insert into nosuchtable values(1)");
        tr.commit();
        QFAIL("the statement should have failed");
    } catch (const DbError &) {
    }
    QCOMPARE(t.count("depart"), 0);
    {
        Transaction tr(t.db());
        t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
        tr.commit();
    }
    QCOMPARE(t.count("depart"), 1);
}

void TestDbFun::transactionWaitsForAnotherWriter()
{
    if (TestDb::onServer())
        QSKIP("SQLite's write lock; the server's row locks are tested with several clients");
    // Another program writes for half a second (a connection of its own, in a thread of its own).
    TestDb t;
    // The promise makes the main thread wait until the other connection holds its write lock, so
    // the save below surely meets that lock.
    std::promise<void> holding;
    std::thread other([path = AppPaths::databaseFile(), &holding] {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            db.open();
            // begin immediate takes the write lock at once, before any write is made.
            QSqlQuery(db).exec("begin immediate");
            QSqlQuery(db).exec("insert into depart(bmcode, bmname) values('009', '其他程序')");
            holding.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            QSqlQuery(db).exec("commit");
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    holding.get_future().wait();
    // A save that reads before it writes, as most do (the next number, then the insert): it waits
    // for the other writer instead of failing with "database is locked".
    QString failure;
    try {
        Transaction tr(t.db());
        // The read sees neither other row, so next is 1 and the code is 001, distinct from the
        // other program's 009. Two rows are then expected once both commit.
        const int next = t.scalar("select count(*) from depart").toInt() + 1;
        t.insert("depart", {{"bmcode", QString("%1").arg(next, 3, 10, QChar('0'))}, {"bmname", "裁剪车间"}});
        tr.commit();
    } catch (const DbError &e) {
        failure = e.message();
    }
    // The thread is joined before checking, so its commit has finished.
    other.join();
    QCOMPARE(failure, QString());
    QCOMPARE(t.count("depart"), 2);
}

namespace {
// The text of the error a statement meets on a connection of its own to path.
QString failureOn(const QString &path, const QString &options, const QString &sql)
{
    // A UUID connection name keeps this connection apart from TestDb's. The fixed texts "cannot
    // open" and "no error" show which of the other outcomes happened.
    const QString name = QUuid::createUuid().toString();
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open())
            return "cannot open: " + db.lastError().text();
        try {
            SqlQuery(db, sql).scalar();
            text = "no error";
        } catch (const DbError &e) {
            text = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return text;
}
} // namespace

void TestDbFun::engineErrorsInPlainChinese()
{
    if (TestDb::onServer())
        QSKIP("SQLite's own failures of a file");
    TestDb t;
    const QString path = AppPaths::databaseFile();

    // TestDb's connection holds an exclusive lock. With a busy timeout of 0 the second connection
    // fails at once instead of waiting.
    t.exec("begin exclusive");
    QCOMPARE(failureOn(path, "QSQLITE_BUSY_TIMEOUT=0", "select count(*) from worker"),
             QString("数据库正被其他程序占用，请稍后再试(database is locked)"));
    t.exec("rollback");

    QCOMPARE(failureOn(path, "QSQLITE_OPEN_READONLY", "delete from worker"),
             QString("数据库文件是只读的，不能写入(attempt to write a readonly database)"));

    // A write past a file size limit (or a disk quota) comes back as an I/O error, not as
    // "disk full".
    {
        // SIGXFSZ is ignored so that writing past the limit returns an error instead of ending the
        // process. The limit is set to the file's current size, so any growth fails.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(QFileInfo(path).size());
        setrlimit(RLIMIT_FSIZE, &limited);
        QString text, atCommit;
        try {
            t.exec("insert into params(pid, pvalue) values(101, zeroblob(200000))");
        } catch (const DbError &e) {
            text = e.message();
        }
        // In a transaction the pages wait in memory: the file grows, and fails, at the commit.
        try {
            Transaction tr(t.db());
            t.exec("insert into params(pid, pvalue) values(101, zeroblob(200000))");
            tr.commit();
        } catch (const DbError &e) {
            atCommit = e.message();
        }
        // The limit and the handler are restored before the comparisons, which return early on
        // failure.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(text, QString("读写数据库文件出错，磁盘可能已满或有故障(disk I/O error)"));
        QCOMPARE(atCommit, QString("读写数据库文件出错，磁盘可能已满或有故障(disk I/O error)"));
        // Neither insert left its row behind.
        QCOMPARE(t.scalar("select count(*) from params where pid = 101").toInt(), 0);
    }

    // Capping the page count at the current count makes any new page fail with SQLite's own full
    // error. That is reported as disk full, not as an I/O error.
    const int pages = t.scalar("pragma page_count").toInt();
    t.scalar(QString("pragma max_page_count = %1").arg(pages));
    try {
        t.exec("insert into params(pid, pvalue) values(100, zeroblob(200000))");
        QFAIL("the insert should not fit");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QString("磁盘已满，数据未能写入(database or disk is full)"));
    }

    const QString foreign = QDir(t.dir()).filePath("foreign.mdb");
    {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes do not start with SQLite's header, so opening or reading the file is refused
        // as not a database.
        f.write(QByteArray("PK\x03\x04 not a database").repeated(200));
    }
    QCOMPARE(failureOn(foreign, QString(), "select count(*) from sqlite_master"),
             QString("数据库文件已损坏或不是本系统的数据库(file is not a database)"));

    // Statements run straight on SQLite (the wage sheet's reading and writing) say it the same
    // way: a damaged page of the worker table read through RowReader, a full disk met by RowWriter.
    {
        // Works on a copy so the test database stays whole. The worker table's root page number
        // and the page size are read first.
        const QString damaged = QDir(t.dir()).filePath("damaged.mdb");
        QFile::copy(path, damaged);
        int root = 0, size = 0;
        {
            const QString name = QUuid::createUuid().toString();
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
                db.setDatabaseName(damaged);
                db.open();
                root = SqlQuery(db, "select rootpage from sqlite_master where name = 'worker'").scalar().toInt();
                size = SqlQuery(db, "pragma page_size").scalar().toInt();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QFile f(damaged);
        // Pages are numbered from 1, so the root page starts at (root - 1) * size. Overwriting it
        // with filler bytes damages the table that RowReader reads.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(qint64(root - 1) * size));
        f.write(QByteArray(size, '\xA5'));
        f.close();
        const QString name = QUuid::createUuid().toString();
        QString read;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(damaged);
            db.open();
            try {
                RowReader r(db, "select wkname from worker");
                while (r.next()) {
                }
            } catch (const DbError &e) {
                read = e.message();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(read, QString("数据库文件已损坏或不是本系统的数据库(database disk image is malformed)"));
    }
    {
        const int pages = t.scalar("pragma page_count").toInt();
        t.scalar(QString("pragma max_page_count = %1").arg(pages));
        QString written;
        try {
            RowWriter w(t.db(), "insert into params(pid, pvalue) values(?, zeroblob(200000))");
            w.bindInt(0, 102);
            w.exec();
        } catch (const DbError &e) {
            written = e.message();
        }
        // The page cap is lifted again so the connection can grow in later statements.
        t.scalar("pragma max_page_count = 1073741823");
        QCOMPARE(written, QString("磁盘已满，数据未能写入(database or disk is full)"));
    }

    // A damaged page is found while reading; the engine says so with its own code.
    QCOMPARE(SqlErrorText(QSqlError("", "database disk image is malformed", QSqlError::StatementError, "11")),
             QString("数据库文件已损坏或不是本系统的数据库(database disk image is malformed)"));
    // Everything else keeps the engine's own words.
    QCOMPARE(failureOn(path, QString(), "select * from nosuchtable"), QString("no such table: nosuchtable"));
}

QTEST_GUILESS_MAIN(TestDbFun)
#include "tst_dbfun.moc"
