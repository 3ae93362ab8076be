// Statements with bound values, on whichever back end the suite runs on. On the server a statement
// prepared once is kept for the connection and used again by the next query of the same text:
// what comes back must be what a new statement would give, whatever happened to the connection
// or the tables in between.
#include "store/AppError.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "tests/support/TestDb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

const char *const kById = "select id, txt from t where id = :id";

void makeTable(TestDb &t, int rows)
{
    t.exec("create table t (id integer not null primary key, txt varchar(20) collate nocase)");
    for (int id = 1; id <= rows; ++id)
        t.insert("t", {{"id", id}, {"txt", QString("r%1").arg(id)}});
}

QString textOf(const QSqlDatabase &db, int id)
{
    SqlQuery q(db, kById);
    q.bind(":id", id).exec();
    return q.next() ? q.value(1).toString() : QString();
}

} // namespace

class TestSqlQuery : public QObject {
    Q_OBJECT
private slots:
    void sameTextNestedInItsOwnLoop();
    void aValueLeftOutIsNull();
    void tableChangedUnderAKeptStatement();
    void failedStatementInATransaction();
    void connectionLostOrMadeAgain();
};

// A look-up inside a loop over the result of the same statement: each has its own rows, on the
// first round (both prepared) and on the next (both kept from before).
void TestSqlQuery::sameTextNestedInItsOwnLoop()
{
    TestDb t;
    makeTable(t, 3);
    for (int round = 0; round < 2; ++round) {
        QStringList seen;
        SqlQuery outer(t.db(), "select id, txt from t where id >= :id order by id");
        outer.bind(":id", 1).exec();
        while (outer.next()) {
            SqlQuery inner(t.db(), "select id, txt from t where id >= :id order by id");
            inner.bind(":id", outer.value(0).toInt() + 1).exec();
            QStringList after;
            while (inner.next())
                after << inner.value(1).toString();
            seen << outer.value(1).toString() + ">" + after.join(',');
        }
        QCOMPARE(seen, QStringList({"r1>r2,r3", "r2>r3", "r3>"}));
    }
}

// A statement used again does not keep the values the last user bound.
void TestSqlQuery::aValueLeftOutIsNull()
{
    TestDb t;
    const char *sql = "select coalesce(:a, 'none') || '/' || coalesce(:b, 'none')";
    QCOMPARE(SqlQuery(t.db(), sql).bind(":a", "x").bind(":b", "y").scalar().toString(), QString("x/y"));
    QCOMPARE(SqlQuery(t.db(), sql).bind(":a", "z").scalar().toString(), QString("z/none"));
}

// A column added under a statement whose result has every column: through this program (the
// kept statements are let go) and behind its back (as another program would: the server refuses
// the old plan, and the statement is prepared again).
void TestSqlQuery::tableChangedUnderAKeptStatement()
{
    TestDb t;
    makeTable(t, 2);
    const char *all = "select * from t where id = :id";
    const auto count = [&] {
        SqlQuery q(t.db(), all);
        q.bind(":id", 1).exec();
        return q.next() ? q.raw().record().count() : -1;
    };
    QCOMPARE(count(), 2);
    t.exec("alter table t add column extra integer");
    QCOMPARE(count(), 3);
    QSqlQuery behind(t.db());
    QVERIFY(behind.exec("alter table t add column more integer"));
    QCOMPARE(count(), 4);
    QCOMPARE(textOf(t.db(), 2), QString("r2"));
}

// A statement refused inside a transaction (a key taken twice): the error is the database's, the
// transaction is undone, and the same statement works afterwards.
void TestSqlQuery::failedStatementInATransaction()
{
    TestDb t;
    makeTable(t, 1);
    const char *insert = "insert into t(id, txt) values(:id, :txt)";
    SqlQuery(t.db(), insert).bind(":id", 2).bind(":txt", "r2").exec(); // kept from here on
    QString error;
    try {
        Transaction tx(t.db());
        SqlQuery(t.db(), insert).bind(":id", 3).bind(":txt", "r3").exec();
        SqlQuery(t.db(), insert).bind(":id", 1).bind(":txt", "again").exec();
        tx.commit();
    } catch (const DbError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains("unique", Qt::CaseInsensitive) || error.contains("duplicate", Qt::CaseInsensitive),
             qPrintable(error));
    QCOMPARE(t.count("t"), 2);
    {
        Transaction tx(t.db());
        SqlQuery(t.db(), insert).bind(":id", 3).bind(":txt", "r3").exec();
        tx.commit();
    }
    QCOMPARE(textOf(t.db(), 3), QString("r3"));
}

// The server ends the connection (as a restart does), or the connection is closed and opened
// again: statements kept for the old one are not used on the new one, also when the first thing
// the new one does is a transaction.
void TestSqlQuery::connectionLostOrMadeAgain()
{
    if (!TestDb::onServer())
        QSKIP("a server connection");
    TestDb t;
    makeTable(t, 3);
    QCOMPARE(textOf(t.db(), 1), QString("r1"));
    QVERIFY_THROWS_EXCEPTION(DbError, SqlQuery(t.db(), "select pg_terminate_backend(pg_backend_pid()) where 1 = :one")
                                          .bind(":one", 1)
                                          .scalar());
    QVERIFY(t.db().isOpen());
    QCOMPARE(textOf(t.db(), 2), QString("r2"));

    QSqlDatabase db = t.db();
    db.close();
    QVERIFY(db.open());
    {
        Transaction tx(db);
        SqlQuery(db, "update t set txt = :txt where id = :id").bind(":txt", "R1").bind(":id", 1).exec();
        QCOMPARE(textOf(db, 1), QString("R1"));
        QCOMPARE(textOf(db, 3), QString("r3"));
        tx.commit();
    }
    QCOMPARE(textOf(db, 1), QString("R1"));
}

QTEST_GUILESS_MAIN(TestSqlQuery)
#include "tst_sqlquery.moc"
