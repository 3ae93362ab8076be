/*
 * Checks the SQLite schema the program creates and upgrades: its tables, columns, types and
 * letter-case collation, its unique and date indexes, the rows a new file is given, the init-db
 * and passwd commands, the connection settings, refused connections, and upgrades from older
 * versions. Each slot builds its own file through TestDb, through Cli::run in a temporary
 * directory, or through a named QSQLITE connection with Schema::createVersion1 or
 * Schema::createAtVersion. It then connects through TdmMain::ConnectDatabaseFile, which is where
 * upgrades run, and reads the result with SqlQuery. Named connections are closed and dropped in an
 * inner scope before QSqlDatabase::removeDatabase, so the file is released before TdmMain opens
 * it.
 */
#include "app/MainDM.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/Operators.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Declared type of one column, lowercased, and its collation: "nocase" when the column's
// definition contains collate nocase, otherwise empty.
struct ColumnInfo {
    QString type;
    QString collation;
};

QMap<QString, ColumnInfo> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QMap<QString, ColumnInfo> cols;
    SqlQuery q(db, QStringLiteral("select name, type from pragma_table_info(:t)"));
    q.bind(":t", table).exec();
    while (q.next())
        cols.insert(q.value(0).toString(), {q.value(1).toString().toLower(), QString()});
    // The collation of each column, from the table's own definition split at its top-level commas.
    const QString sql = SqlQuery(db, "select sql from sqlite_master where type='table' and name=:t")
                            .bind(":t", table)
                            .scalar()
                            .toString()
                            .toLower();
    // Keeps the text between the first '(' and the last ')' of the statement: for "create table
    // a(x int, y varchar(20))" that is "x int, y varchar(20)".
    const QString body = sql.mid(sql.indexOf('(') + 1, sql.lastIndexOf(')') - sql.indexOf('(') - 1);
    // depth counts open parentheses, so the comma inside a type such as decimal(10,2) does not
    // split a definition; only a comma at depth zero ends one.
    int depth = 0;
    QString def;
    QStringList defs;
    for (QChar c : body) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            defs << def.trimmed();
            def.clear();
        } else {
            def += c;
        }
    }
    // The last definition has no comma after it, so it is added once the loop ends.
    defs << def.trimmed();
    for (const QString &d : defs) {
        // The first word of each trimmed, lowercased definition is the column name: "wkcode" from
        // "wkcode varchar(20) collate nocase not null".
        const QString name = d.section(' ', 0, 0);
        // The whole statement was lowercased above, so the collate check matches however the
        // schema spelled it.
        if (cols.contains(name))
            cols[name].collation = d.contains("collate nocase") ? "nocase" : "";
    }
    return cols;
}

} // namespace

// Qt Test runs each private slot as a test case; connectFailures_data supplies the rows that
// connectFailures runs once each.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void tablesAndColumns();
    void indexes();
    void deliveredRows();
    void initDbCommand();
    void passwdCommand();
    void connectionSettings();
    void connectFailures_data();
    void connectFailures();
    void olderVersionIsUpgraded();
    void upgradedFileIsLikeANewOne();
    void upgradeKeepsTheOlderFile();
    void upgradedInstallationGetsPayDayCommands();
    void upgradedInstallationGetsPaySlipFiles();
    void upgradedInstallationGetsWageParameters();
    void upgradedInstallationGetsTaxFiles();
    void upgradedInstallationGetsDashboard();
};

// Compares the table names with the expected map in sorted order, then each table's column names
// in declared order, then checks that exactly the text columns are nocase, and finally pins the
// declared types of the jjdata columns.
void TestSchema::tablesAndColumns()
{
    TestDb t;
    const QMap<QString, QStringList> expected = {
        {"params", {"pid", "pvalue"}},
        {"operator", {"operno", "opername", "pwd"}},
        {"roles", {"roleid", "rolename", "flag"}},
        {"rolelist", {"opername", "roleid"}},
        {"depart", {"bmcode", "bmname"}},
        {"jjgz", {"gzcode", "gzname"}},
        {"jjgx", {"gzcode", "gxcode", "gxname", "unit", "price", "rwprice"}},
        {"jjgxdef", {"gxcode", "gxname", "unit"}},
        {"worker", {"wkcode", "wkname", "bmcode", "sex", "sfid", "xl", "addr", "phone", "indate", "bankacc", "gztp",
                    "state", "mm", "zjlx", "lzdate"}},
        {"jjdata", {"pid", "dt", "gzcode", "gxcode", "wkcode", "price", "sl", "je", "opername", "orderno", "provisional",
                    "teamid", "teamwt", "jbkind", "rkind", "reason"}},
        {"gzxm", {"xh", "fname", "xmname", "ftype", "fsize"}},
        {"gzxm_m", {"xyear", "xmonth", "xh", "fname", "xmname", "ftype", "fsize"}},
        {"gzgs", {"xh", "fname", "gs", "gsdesc", "con", "condesc"}},
        {"gzdata", {"xyear", "xmonth", "wkcode"}},
        {"gzyf", {"xyear", "xmonth", "ver", "state", "statedt", "opername", "reason", "calcfp"}},
        {"taxrate", {"tp", "js", "sx", "rate", "kcs"}},
        {"bklayout", {"name", "cols", "titlerow", "totals", "ftype"}},
        {"wageparam", {"name", "dt", "pvalue", "note"}},
        {"taxlayout", {"name", "kind", "sheet", "filename", "cols"}},
        {"taxmap", {"name", "map"}},
        {"taxperson", {"wkcode", "dt", "opername"}},
        {"jjprice", {"gzcode", "gxcode", "dt", "price", "provisional"}},
        {"reprice", {"batch", "dt", "opername", "gzcode", "gxcodes", "sdt", "edt", "bybook", "price", "n", "oldje", "newje"}},
        {"repriceline", {"batch", "pid", "dt", "wkcode", "gzcode", "gxcode", "sl", "oldprice", "oldje", "oldprov",
                         "newprice", "newje", "newprov"}},
        {"jjorder", {"orderno", "gzcode", "dt", "note", "opername"}},
        {"jjbundle", {"id", "orderno", "bundleno", "sl", "color", "size"}},
        {"jjclaim", {"bundleid", "gxcode", "pid", "wkcode", "dt", "opername"}},
        {"oplog", {"seq", "dt", "opername", "kind", "obj", "detail", "prevhash", "hash", "keyid"}},
        {"jjsum", {"ym", "wkcode", "gzcode", "gxcode", "n", "sl", "je", "odd"}},
        {"team", {"tmcode", "tmname"}},
        {"teammember", {"tmcode", "xh", "wkcode", "share"}},
        {"teamrec", {"tid", "dt", "gzcode", "gxcode", "tmcode", "price", "sl", "je", "split", "jbkind", "opername"}},
        {"jjreason", {"rscode", "rsname"}},
    };
    // Keeps the expected map honest: QMap silently keeps one entry for a key written twice, and
    // such a duplicate would lower this count.
    QCOMPARE(expected.size(), 33);
    QStringList tables;
    // sqlite_master also lists indexes and triggers; the type filter keeps only tables, in the
    // name order the sorted keys are compared in.
    SqlQuery q(t.db(), "select name from sqlite_master where type='table' order by name");
    q.exec();
    while (q.next())
        tables << q.value(0).toString();
    // QMap keys already come in QString order; sorting states the order compared against SQLite's,
    // and the two agree for these lowercase ASCII names.
    QStringList want = expected.keys();
    want.sort();
    QCOMPARE(tables, want);

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // QSqlDatabase::record lists the fields in table order, so a column moved within the
        // create statement also fails the comparison.
        const QSqlRecord rec = t.db().record(it.key());
        QStringList names;
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
        QCOMPARE(names, it.value());
        // Every text column compares without regard to letter case; numbers and dates are typed.
        const auto cols = columnsOf(t.db(), it.key());
        for (auto c = cols.cbegin(); c != cols.cend(); ++c) {
            // A column counts as text when its declared type is varchar(n) or text. Each text
            // column must be nocase and no other column may be, so a double marked nocase fails as
            // surely as a varchar without it; the message names table.column.
            const bool text = c->type.startsWith("varchar") || c->type == "text";
            QVERIFY2(text == (c->collation == "nocase"), qPrintable(it.key() + "." + c.key()));
        }
    }
    // The types are as declared and lowercased by columnsOf, so "varchar(20)" must match the
    // statement's spelling and length exactly.
    const auto jj = columnsOf(t.db(), "jjdata");
    QCOMPARE(jj["pid"].type, QString("integer"));
    QCOMPARE(jj["dt"].type, QString("datetime"));
    for (const char *c : {"gzcode", "gxcode", "wkcode", "opername"})
        QCOMPARE(jj[c].type, QString("varchar(20)"));
    QCOMPARE(jj["orderno"].type, QString("varchar(50)"));
    for (const char *c : {"price", "sl", "je"})
        QCOMPARE(jj[c].type, QString("double"));
}

// Checks two unique keys by inserting duplicates, then reads SQLite's query plans to see that two
// queries over jjdata use the named indexes.
void TestSchema::indexes()
{
    TestDb t;
    // Uniqueness the editors rely on is also kept by the database.
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}});
    // A second gzdata row with the same year, month and worker is refused, and t.insert reports
    // that as DbError; the next insert, differing only in month, is accepted, so the key includes
    // the month.
    QVERIFY_THROWS_EXCEPTION(DbError, t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}}));
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 2}, {"wkcode", "0001"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}});
    // The same gzcode and gxcode pair is refused, while the insert after it shows that the same
    // gxcode under another gzcode is accepted.
    QVERIFY_THROWS_EXCEPTION(DbError, t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}}));
    t.insert("jjgx", {{"gzcode", "0002"}, {"gxcode", "01"}});

    // The date range of a month uses the date index.
    SqlQuery plan(t.db(), "explain query plan select * from jjdata where dt >= :a and dt < :b");
    // Column 3 of each explain query plan row is its detail text, which names the index a search
    // uses; the details of all rows are joined and searched for the index name.
    plan.bind(":a", "2015-01-01 00:00:00").bind(":b", "2015-02-01 00:00:00").exec();
    QString detail;
    while (plan.next())
        detail += plan.value(3).toString();
    QVERIFY2(detail.contains("ix_jjdata_dt"), qPrintable(detail));

    // An order's records of a period are found by their order number.
    SqlQuery order(t.db(), "explain query plan select sl from jjdata where orderno = :o and dt >= :a and dt < :b");
    // Both orderno and dt are indexed, so this pins which index the planner picks for a query that
    // filters on both.
    order.bind(":o", "SC-1").bind(":a", "2015-01-01").bind(":b", "2016-01-01").exec();
    detail.clear();
    while (order.next())
        detail += order.value(3).toString();
    QVERIFY2(detail.contains("ix_jjdata_orderno"), qPrintable(detail));
}

// Checks what a new file holds when created with the admin password "geheim": the version stamp,
// the params rows, one admin operator with a hashed password, and the whole permission catalogue.
void TestSchema::deliveredRows()
{
    TestDb t("geheim");
    QCOMPARE(Schema::version(t.db()), Schema::CurrentVersion);
    QMap<int, QString> params;
    SqlQuery p(t.db(), "select pid, pvalue from params order by pid");
    p.exec();
    while (p.next())
        params.insert(p.value(0).toInt(), p.value(1).toString());
    // Exactly these pids exist, and pids 3, 4 and 9 to 19 do not, so adding or removing a
    // delivered parameter changes this list.
    QCOMPARE(params.keys(), (QList<int>{1, 2, 5, 6, 7, 8, 20, 21, 22, 23, 24}));
    QCOMPARE(params[20], QString()); // no bank file item paid yet
    QCOMPARE(params[21], QString("sfid")); // pay slip files open with the identity number's tail
    QCOMPARE(params[22], QString()); // no minimum wage check made yet
    QCOMPARE(params[23], QString("新版")); // the tax file's layout until another is used
    QCOMPARE(params[24], QString());     // no mapping of wage items stored yet
    // Pids 1, 2, 5 and 6 need only a positive whole number; toInt gives 0 for text that is not a
    // number, so such a value fails too.
    for (int pid : {1, 2, 5, 6})
        QVERIFY(params[pid].toInt() > 0);
    QCOMPARE(params[7], QString("1"));

    const auto ops = Operators::list(t.db());
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops[0].opername, QString("admin"));
    // The stored value is an argon2id encoded hash, not the plain text; the checks after it also
    // show the comparison is case-sensitive, as "Geheim" is refused.
    const QString stored = t.scalar("select pwd from operator").toString();
    QVERIFY(stored.startsWith("$argon2id$"));
    QVERIFY(!stored.contains("geheim"));
    QVERIFY(Operators::checkPassword(t.db(), ops[0].operno, "geheim"));
    QVERIFY(!Operators::checkPassword(t.db(), ops[0].operno, "Geheim"));

    // All 37 permission ids a new file must hold, in the ascending order the query below returns
    // them.
    const QList<int> ids = {1,    1001, 1003, 1005, 1007, 1009, 1011, 1013, 1301, 1303, 1305, 1307, 1309, 1311, 1313,
                            1315, 1317, 1319, 1503, 1505, 1509, 1511, 1512, 1513, 1515, 1517, 1519, 1701, 1703,
                            1705, 1901, 1903, 1905, 1907, 1909, 2101, 2105};
    QList<int> roles;
    SqlQuery r(t.db(), "select roleid, rolename, flag from roles order by roleid");
    r.exec();
    // Each delivered role also needs a name that is not blank and flag 0.
    while (r.next()) {
        roles << r.value(0).toInt();
        QVERIFY(!r.value(1).toString().trimmed().isEmpty());
        QCOMPARE(r.value(2).toInt(), 0);
    }
    QCOMPARE(roles, ids);
    QCOMPARE(t.scalar("select rolename from roles where roleid=1505").toString(), QString("计件工序设置"));
}

// Runs init-db in a temporary directory with the password read from a file, then checks the file
// made, that the data folder holds nothing else, that a second run refuses to overwrite, the empty
// password given without a terminal or file, and that a password option on the command line is
// rejected.
void TestSchema::initDbCommand()
{
    QTemporaryDir dir;
    QFile pwd(dir.filePath("pw.txt"));
    QVERIFY(pwd.open(QIODevice::WriteOnly));
    // The file holds a space and non-ASCII characters followed by a newline; the login below uses
    // the text without the newline, so init-db drops the line end but keeps the inner space.
    pwd.write("s3cret 密码\n");
    pwd.close();

    QCOMPARE(Cli::run({"init-db", "--dir", dir.path(), "--admin-password-file", pwd.fileName()}).exitCode, 0);
    // AppPaths::databaseFileIn gives the file's path under the directory; the listing below shows
    // it is data/zt000.mdb.
    const QString db = AppPaths::databaseFileIn(dir.path());
    QVERIFY(QFile::exists(db));
    // Only the database may remain in the data folder, so a journal or temporary file left by
    // creation fails this.
    QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::Files), QStringList{"zt000.mdb"}); // no leftovers
    {
        // The scope ends dm before the file's bytes are read for the overwrite check.
        TdmMain dm;
        QVERIFY(dm.ConnectDatabaseFile(db));
        QVERIFY(Operators::checkPassword(dm.conZt(), "001", "s3cret 密码"));
    }

    // An existing file is never overwritten.
    const QByteArray before = [&] { QFile f(db); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const Cli::Result again = Cli::run({"init-db", "--dir", dir.path()});
    // Exit code 1 with a stderr message containing 已存在 is the refusal; the file is then compared
    // byte for byte.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("已存在"), qPrintable(again.err));
    QFile f(db);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);

    // Without a terminal and without a file the password is empty.
    QTemporaryDir dir2;
    QCOMPARE(Cli::run({"init-db", "--dir", dir2.path()}).exitCode, 0);
    TdmMain dm;
    QVERIFY(dm.ConnectDatabaseFile(AppPaths::databaseFileIn(dir2.path())));
    // The empty password now signs admin in, as operator number 001.
    QVERIFY(Operators::checkPassword(dm.conZt(), "001", ""));

    // The password is never taken from the command line.
    QCOMPARE(Cli::run({"init-db", "--dir", dir2.path(), "--admin-password", "x"}).exitCode, 2);
}

// Sets a new admin password from a file, naming the operator in upper case as ADMIN, then checks
// the exact error for an unknown operator and that only the new password signs in.
void TestSchema::passwdCommand()
{
    QTemporaryDir dir;
    QCOMPARE(Cli::run({"init-db", "--dir", dir.path()}).exitCode, 0);
    QFile pwd(dir.filePath("pw.txt"));
    QVERIFY(pwd.open(QIODevice::WriteOnly));
    pwd.write("neu\n");
    pwd.close();
    // The operator is found as ADMIN although stored as admin, and its password changes, as the
    // login checks at the end show.
    QCOMPARE(Cli::run({"passwd", "ADMIN", "--dir", dir.path(), "--password-file", pwd.fileName()}).exitCode, 0);
    // The second run alone gets this copy of the environment, with admin's new password added
    // under JJGZ_PASSWORD.
    QProcessEnvironment signedIn = QProcessEnvironment::systemEnvironment();
    signedIn.insert("JJGZ_PASSWORD", "neu"); // admin's password now
    const Cli::Result nobody =
        Cli::run({"passwd", "nobody", "--dir", dir.path(), "--password-file", pwd.fileName()}, signedIn);
    // The whole stderr text is compared, so the ERROR: prefix, the quoted name and the final
    // newline must all match.
    QCOMPARE(nobody.err, QString("ERROR: 没有名为 nobody 的操作员\n"));
    TdmMain dm;
    QVERIFY(dm.ConnectDatabaseFile(AppPaths::databaseFileIn(dir.path())));
    QVERIFY(Operators::checkPassword(dm.conZt(), "001", "neu"));
    // The empty password given by init-db no longer signs in.
    QVERIFY(!Operators::checkPassword(dm.conZt(), "001", ""));
}

// Every connection writes through a rollback journal deleted at commit, flushes fully, and waits
// for another writer instead of failing at once.
void TestSchema::connectionSettings()
{
    QTemporaryDir dir;
    QCOMPARE(Cli::run({"init-db", "--dir", dir.path()}).exitCode, 0);
    const QString file = AppPaths::databaseFileIn(dir.path());
    TdmMain dm;
    QVERIFY(dm.ConnectDatabaseFile(file));
    // SQLite reports the journal mode as lowercase text; "delete" means the journal file is
    // removed at each commit.
    QCOMPARE(SqlQuery(dm.conZt(), "pragma journal_mode").scalar().toString(), QString("delete"));
    QCOMPARE(SqlQuery(dm.conZt(), "pragma synchronous").scalar().toInt(), 2); // full
    // busy_timeout in milliseconds must equal the TdmMain constant, so changing one without the
    // other fails.
    QCOMPARE(SqlQuery(dm.conZt(), "pragma busy_timeout").scalar().toInt(), TdmMain::BusyTimeoutMs);
    // While dm still holds the connection, a write-ahead log would leave a -wal file beside the
    // database; its absence agrees with the delete journal mode.
    QVERIFY(!QFile::exists(file + "-wal"));
}

// Four kinds of file that must refuse a connection, each with a fragment its error text must
// contain. Content "-" is a marker that connectFailures handles, not bytes to write.
void TestSchema::connectFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");
    // The missing row writes nothing; the error must name the missing file.
    QTest::newRow("missing") << QByteArray() << "找不到数据库文件";
    // Text repeated 200 times makes a non-empty file that does not begin with the SQLite header,
    // and the error must call it not a database.
    QTest::newRow("foreign") << QByteArray("这不是数据库，只是一段文字。\n").repeated(200) << "not a database";
    // The SQLite header text and its terminating zero byte, then 8192 bytes of one repeated value,
    // so the header matches but the rest is no valid database. Its reason is empty, and every
    // string contains the empty string, so any non-empty error passes.
    QByteArray damaged("SQLite format 3");
    damaged.append('\0');
    damaged.append(QByteArray(8192, '\x5a'));
    QTest::newRow("damaged") << damaged << "";
    // A real SQLite file with one unrelated table, which must be refused for lacking the program's
    // tables.
    QTest::newRow("empty sqlite file") << QByteArray("-") << "缺少数据表";
}

// Prepares the row's file, records its bytes, tries to connect, and checks that the attempt failed
// with an error containing the row's fragment, that the user's message is wrapped in 连接数据库库失败( and
// ), and that the file was neither created nor changed.
void TestSchema::connectFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = AppPaths::databaseFileIn(dir.path());
    // The data folder is made in every row, so the missing row concerns the file alone, not its
    // folder.
    QDir(dir.path()).mkpath("data");
    // Three ways to prepare: "-" makes a foreign SQLite file through Qt, other non-empty content
    // is written as raw bytes, and empty content leaves no file.
    if (content == "-") {
        // A valid SQLite database that is not ours.
        const QString name = "foreign";
        {
            // A separately named connection, closed and released within this scope so that
            // removeDatabase finds no handle still using the name.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            SqlQuery::run(db, "create table t(x)");
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    } else if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray before;
    // For the missing row the open fails and before stays empty.
    if (QFile f(path); f.open(QIODevice::ReadOnly))
        before = f.readAll();

    TdmMain dm;
    QVERIFY(!dm.ConnectDatabaseFile(path));
    QVERIFY(!dm.isConnected());
    QVERIFY(!dm.lastConnectError().isEmpty());
    QVERIFY2(dm.lastConnectError().contains(reason), qPrintable(dm.lastConnectError()));
    QVERIFY(dm.connectFailureMessage().startsWith("连接数据库库失败("));
    QVERIFY(dm.connectFailureMessage().endsWith(")"));
    // Nothing is created or changed.
    QCOMPARE(QFile::exists(path), !content.isEmpty());
    QFile after(path);
    // When there is no file the open fails and no byte comparison is made.
    if (after.open(QIODevice::ReadOnly))
        QCOMPARE(after.readAll(), before);
}

// Turns a new TestDb back into a version 0 file by dropping taxrate, removing role 1513 and
// clearing user_version, then connects through TdmMain. It also checks that a file stamped above
// the program's version is refused, and that a cleared stamp over complete tables keeps the users'
// edits.
void TestSchema::olderVersionIsUpgraded()
{
    // An installation of the first release, with its rows.
    TestDb t;
    t.exec("drop table taxrate");
    t.exec("delete from roles where roleid = 1513");
    t.exec("pragma user_version = 0");
    TdmMain dm;
    // The connection opens AppPaths::databaseFile(), the file TestDb was changed through above.
    QVERIFY(dm.ConnectDatabaseFile(AppPaths::databaseFile()));
    QCOMPARE(Schema::version(dm.conZt()), Schema::CurrentVersion);
    // It gains the tax tables as delivered and the permission to edit them.
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from taxrate").scalar().toInt(), 14);
    QCOMPARE(SqlQuery(dm.conZt(), "select rolename from roles where roleid = 1513").scalar().toString(),
             QString("个人所得税税率表"));
    // The count equals the delivered list, so 1513 is added back without any role doubled.
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from roles").scalar().toInt(),
             int(Schema::deliveredRoles().size())); // every delivered permission
    // Stamping one above CurrentVersion imitates a file written by a newer program; a second
    // TdmMain must refuse it with a message containing 版本.
    SqlQuery::run(dm.conZt(), QStringLiteral("pragma user_version = %1").arg(Schema::CurrentVersion + 1));
    TdmMain newer;
    QVERIFY(!newer.ConnectDatabaseFile(AppPaths::databaseFile()));
    QVERIFY(newer.lastConnectError().contains("版本"));

    // A file stamped lower than its tables (the stamp reset) keeps the tax tables it holds.
    TestDb reset;
    // One user edit to a tax rate row, then the stamp cleared: the upgrade must neither recreate
    // nor refill taxrate, so kcs stays 2500 and the count stays 14.
    reset.exec("update taxrate set kcs = 2500 where tp = 0 and js = 2");
    reset.exec("pragma user_version = 0");
    TdmMain again;
    QVERIFY2(again.ConnectDatabaseFile(AppPaths::databaseFile()), qPrintable(again.lastConnectError()));
    QCOMPARE(Schema::version(again.conZt()), Schema::CurrentVersion);
    QCOMPARE(SqlQuery(again.conZt(), "select count(*) from taxrate").scalar().toInt(), 14);
    QCOMPARE(SqlQuery(again.conZt(), "select kcs from taxrate where tp = 0 and js = 2").scalar().toDouble(), 2500.0);
    // Role 1513, already present, is not inserted a second time.
    QCOMPARE(SqlQuery(again.conZt(), "select count(*) from roles where roleid = 1513").scalar().toInt(), 1);
}

// A file of the first release, brought up to date at connection, has the structure of a new
// file: the same tables, columns, indexes and triggers, statement for statement.
void TestSchema::upgradedFileIsLikeANewOne()
{
    // The stamp of a new file must equal latestVersion() before the two structures are compared.
    QCOMPARE(Schema::CurrentVersion, Schema::latestVersion());
    // One line per schema object, "type name sql", with runs of whitespace collapsed by
    // simplified(), so layout differences in stored statements pass but any changed word does not.
    // coalesce gives empty text for objects without stored sql, such as SQLite's automatic
    // indexes.
    const auto structure = [](const QSqlDatabase &db) {
        QStringList lines;
        SqlQuery q(db, QStringLiteral("select type, name, coalesce(sql, '') from sqlite_master order by type, name"));
        q.exec();
        while (q.next())
            lines << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') +
                         q.value(2).toString().simplified();
        return lines;
    };
    TestDb fresh;
    const QStringList expected = structure(fresh.db());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // Builds the first-release schema in a plain file, with no upgrade run, and closes it
        // before TdmMain opens the same path.
        Schema::createVersion1(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    TdmMain dm;
    QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
    QCOMPARE(Schema::version(dm.conZt()), Schema::CurrentVersion);
    // The full sqlite_master listing after the upgrade must equal the fresh file's, line for line.
    QCOMPARE(structure(dm.conZt()), expected);
}

// The file an older program made is kept, private and unchanged, before the upgrade that
// would lock that program out; a copy that cannot be made refuses the upgrade instead.
void TestSchema::upgradeKeepsTheOlderFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zt000.mdb"));
    // One below current, so connecting needs an upgrade and therefore a copy of the file first.
    const int older = Schema::CurrentVersion - 1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        Schema::createAtVersion(db, older);
        Schema::deliver(db, QString());
        SqlQuery::run(db, "insert into depart(bmcode, bmname) values('01', '裁剪车间')");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    // The copy sits beside the file, named with the older version: if older were 11, zt000.mdb
    // would be kept as zt000.before-upgrade-v11.mdb.
    const QString copy = dir.filePath(QStringLiteral("zt000.before-upgrade-v%1.mdb").arg(older));
    // The name Schema::upgradeCopyFile gives must match that pattern exactly.
    QCOMPARE(Schema::upgradeCopyFile(path, older), copy);

    // The copy's name taken by a folder: no copy, so no upgrade.
    QVERIFY(QDir().mkdir(copy));
    {
        // With a folder at the copy's path no copy can be made, so connecting must fail with an
        // error containing 数据库未升级.
        TdmMain dm;
        QVERIFY(!dm.ConnectDatabaseFile(path));
        QVERIFY2(dm.lastConnectError().contains("数据库未升级"), qPrintable(dm.lastConnectError()));
    }
    QVERIFY(QDir().rmdir(copy));
    // The failed attempt leaves no partial file named with .part beside the copy's path.
    QVERIFY(!QFile::exists(copy + ".part"));

    {
        TdmMain dm;
        QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
        QCOMPARE(Schema::version(dm.conZt()), Schema::CurrentVersion);
    }
    // The copy must have no read or write bit for group or others; only the owner's bits may be
    // set.
    QCOMPARE(QFile::permissions(copy) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        // The copy keeps the older stamp and the department row written before the upgrade.
        QCOMPARE(Schema::version(db), older);
        QCOMPARE(SqlQuery(db, "select bmname from depart where bmcode = '01'").scalar().toString(), QString("裁剪车间"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));

    // A file of the current version is opened as it is, with no copy.
    QVERIFY(QFile::remove(copy));
    TdmMain again;
    QVERIFY(again.ConnectDatabaseFile(path));
    // With the copy removed and the file now current, a further connect makes no new copy.
    QVERIFY(!QFile::exists(copy));
}

// An installation of the version before closing and bank files: its catalogue gains the two
// commands (its own names and switches kept), the delivered layout and the item parameter.
void TestSchema::upgradedInstallationGetsPayDayCommands()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v2.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v2"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        Schema::createAtVersion(db, 2);
        Schema::deliver(db, QString());
        // Roles 1007 and 1309 are removed to imitate version 2, and 2101 is renamed and flagged to
        // show that the upgrade keeps an installation's own values.
        SqlQuery::run(db, "delete from roles where roleid in (1007, 1309)");
        SqlQuery::run(db, "update roles set rolename='帮助', flag=1 where roleid=2101");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v2"));
    TdmMain dm;
    QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
    // roleid||rolename||flag joins each row into one string such as 1007 with its name and flag 0,
    // and group_concat joins the rows with commas; the expected text has both removed roles back
    // with flag 0 and 2101 as the installation left it.
    QCOMPARE(SqlQuery(dm.conZt(), "select group_concat(roleid||rolename||flag, ',') from roles where roleid in (1007, 1309, 2101)")
                 .scalar()
                 .toString(),
             QString("1007工资月份结账0,1309银行代发文件0,2101帮助1"));
    // The delivered bank file layout named 通用 exists once.
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from bklayout where name='通用'").scalar().toInt(), 1);
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from params where pid=20").scalar().toInt(), 1);
}

// An installation of the version before pay slip files: its catalogue gains 工资条格式 and the
// password rule starts at the identity number's tail; a rule set already is kept.
void TestSchema::upgradedInstallationGetsPaySlipFiles()
{
    // Runs twice: without a pid 21 row, and with one already set to wkcode.
    for (const bool ruleSet : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("v6.mdb"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v6"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            Schema::createAtVersion(db, 6);
            Schema::deliver(db, QString());
            // Removing role 1319 imitates the catalogue of version 6.
            SqlQuery::run(db, "delete from roles where roleid = 1319");
            if (ruleSet)
                SqlQuery::run(db, "insert into params(pid, pvalue) values(21, 'wkcode')");
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v6"));
        TdmMain dm;
        QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
        QCOMPARE(SqlQuery(dm.conZt(), "select rolename from roles where roleid = 1319").scalar().toString(),
                 QString("工资条格式"));
        // group_concat over every pid 21 row makes a duplicate visible: two rows would give
        // "wkcode,sfid" instead of "wkcode".
        QCOMPARE(SqlQuery(dm.conZt(), "select group_concat(pvalue) from params where pid = 21").scalar().toString(),
                 QString(ruleSet ? "wkcode" : "sfid"));
    }
}

// An installation made before wage parameters (without their table, commands and remembered
// item) gains the table with the delivered examples, the two commands and the item; one stamped
// lower than its tables keeps the values its users entered and gets no example twice.
void TestSchema::upgradedInstallationGetsWageParameters()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // Starts from a current file, removes the wage parameter table, its two roles and pid 22,
        // then clears the stamp, so the upgrade sees an older file without them.
        Schema::createAtVersion(db, Schema::CurrentVersion);
        Schema::deliver(db, QString());
        SqlQuery::run(db, "drop table wageparam");
        SqlQuery::run(db, "delete from roles where roleid in (1315, 1517)");
        SqlQuery::run(db, "delete from params where pid = 22");
        SqlQuery::run(db, "pragma user_version = 0");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    {
        TdmMain dm;
        QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
        QCOMPARE(SqlQuery(dm.conZt(), "select group_concat(roleid||rolename, ',') from roles where roleid in (1315, 1517)")
                     .scalar()
                     .toString(),
                 QString("1315最低工资检查,1517工资参数"));
        // The nine examples and the three overtime rates of piece-work.
        QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from wageparam").scalar().toInt(), 12);
        // The delivered example for 养老个人比例 must come back as the double 0.08.
        QCOMPARE(SqlQuery(dm.conZt(), "select pvalue from wageparam where name='养老个人比例'").scalar().toDouble(), 0.08);
        QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from params where pid=22").scalar().toInt(), 1);
        // The users set their own figures; the stamp is then reset.
        SqlQuery::run(dm.conZt(), "update wageparam set pvalue=2690, note='' where name='最低工资标准'");
        SqlQuery::run(dm.conZt(), "insert into wageparam(name, dt, pvalue) values('最低工资标准', '2025-01-01 00:00:00', 2800)");
        SqlQuery::run(dm.conZt(), "delete from wageparam where name='公积金个人比例'");
        SqlQuery::run(dm.conZt(), QStringLiteral("pragma user_version = 0"));
    }
    TdmMain again;
    QVERIFY2(again.ConnectDatabaseFile(path), qPrintable(again.lastConnectError()));
    // The 最低工资标准 values in date order: the edited 2690 and the added 2800, printed by SQLite as
    // reals, with no example inserted beside them.
    QCOMPARE(SqlQuery(again.conZt(), "select group_concat(pvalue, ',') from (select pvalue from wageparam"
                                     " where name='最低工资标准' order by dt)")
                 .scalar()
                 .toString(),
             QString("2690.0,2800.0"));
    // A name with no value at all gets its example again: the formulas of the set need it.
    QCOMPARE(SqlQuery(again.conZt(), "select count(*) from wageparam").scalar().toInt(), 13);
    // Both roles exist once each; the second upgrade added neither again.
    QCOMPARE(SqlQuery(again.conZt(), "select count(*) from roles where roleid in (1315, 1517)").scalar().toInt(), 2);
}

// An installation of the version before the tax files: its workers gain a document kind and a
// leave date (empty), the catalogue the two commands, and the delivered layouts come in by name
// beside a layout of its own name kept as it was.
void TestSchema::upgradedInstallationGetsTaxFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v6.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v6"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        Schema::createAtVersion(db, 6);
        Schema::deliver(db, QString());
        SqlQuery::run(db, "delete from roles where roleid in (1311, 1313)");
        SqlQuery::run(db, "insert into worker(wkcode, wkname, state) values('0001', '张三', 1)");
        // A taxlayout table made by the installation itself, holding a layout named 新版, so the
        // upgrade must keep that table and its row.
        SqlQuery::run(db, "create table taxlayout(name varchar(50) collate nocase not null, kind integer not null"
                          " default 0, sheet varchar(31) collate nocase, filename varchar(100) collate nocase,"
                          " cols text collate nocase)");
        SqlQuery::run(db, "insert into taxlayout(name, kind, sheet, filename, cols) values('新版', 0, '自己的', 'a.xls', '[]')");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v6"));
    TdmMain dm;
    QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
    QCOMPARE(Schema::version(dm.conZt()), Schema::CurrentVersion);
    // The new worker columns zjlx and lzdate are null for a worker who existed before.
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from worker where wkcode = '0001' and zjlx is null and lzdate is null")
                 .scalar()
                 .toInt(),
             1);
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from roles where roleid in (1311, 1313)").scalar().toInt(), 2);
    QCOMPARE(SqlQuery(dm.conZt(), "select sheet from taxlayout where name = '新版'").scalar().toString(), QString("自己的"));
    // The table ends with three rows, the kept 新版 among them.
    QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from taxlayout").scalar().toInt(), 3);
    // pid 23 names 新版, the same layout a new file is given.
    QCOMPARE(SqlQuery(dm.conZt(), "select pvalue from params where pid = 23").scalar().toString(), QString("新版"));
}

// An installation of the version before 生产看板: its catalogue gains the permission, off for
// everyone but admin until granted; a name it gave the id already is kept.
void TestSchema::upgradedInstallationGetsDashboard()
{
    // Runs twice: with role 1317 missing, and with 1317 already present under the name 看板.
    for (const bool named : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("before.mdb"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("before"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            Schema::createAtVersion(db, 11); // the version before 生产看板
            Schema::deliver(db, QString());
            SqlQuery::run(db, "delete from roles where roleid = 1317");
            if (named)
                SqlQuery::run(db, "insert into roles(roleid, rolename, flag) values(1317, '看板', 0)");
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("before"));
        TdmMain dm;
        QVERIFY2(dm.ConnectDatabaseFile(path), qPrintable(dm.lastConnectError()));
        // group_concat over every 1317 row makes a duplicate visible as comma-joined names.
        QCOMPARE(SqlQuery(dm.conZt(), "select group_concat(rolename) from roles where roleid = 1317").scalar().toString(),
                 QString(named ? "看板" : "生产看板"));
        // No rolelist row holds 1317 after the upgrade.
        QCOMPARE(SqlQuery(dm.conZt(), "select count(*) from rolelist where roleid = 1317").scalar().toInt(), 0);
    }
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
