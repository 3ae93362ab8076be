// The fast row reader and writer, on whichever back end the suite runs on: what is written comes
// back exactly, of the types the rest of the program gets through Qt's drivers.
#include "store/AppError.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "tests/support/TestDb.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// One row of the test table in column order id, txt, num, big, dt; a null QVariant stands for SQL
// NULL and is bound with bindNull by writeSamples.
struct Sample {
    QVariant id, txt, num, big, dt;
};

// Texts that COPY and the placeholders must pass untouched; numbers that must not lose a bit.
const QList<Sample> &samples()
{
    // Built once and shared by every test; ids rise from 1 so that "order by id" gives the same
    // order. Row 2 is all NULL and row 5 has an empty txt, so NULL and empty text must stay apart.
    // Row 3's big is 2^53+1, which a double cannot hold. Rows 4 and 5 carry the qint64 extremes,
    // and rows 7 and 8 the smallest subnormal and the largest finite double.
    static const QList<Sample> rows{
        {1, "plain", 1.5, qint64(42), "2015-01-03 00:00:00"},
        {2, QVariant(), QVariant(), QVariant(), QVariant()},
        {3, "tab\there\nnew line\r\nback\\slash \\N \\. end", 0.1, qint64(9007199254740993), "2015-12-31 23:59:59"},
        {4, "计件工资 张三（车间）", 1.0 / 3, std::numeric_limits<qint64>::max(), "2016-02-29 12:00:00"},
        {5, "", -123456789.123456789, std::numeric_limits<qint64>::min() + 1, ""},
        {6, "\\", 1e-300, qint64(-1), "\\N"},
        {7, "'; drop table t; --", 4.9406564584124654e-324, qint64(0), "2015-01-03"},
        {8, "\t", 1.7976931348623157e308, qint64(1) << 40, "x"},
    };
    return rows;
}

// The txt column compares without letter case, which boundValues relies on. Column b gets the blob
// type of each back end and stays NULL until a test updates it.
void makeTable(TestDb &t)
{
    t.exec("create table t (id integer not null, txt varchar(60) collate nocase, num double, big bigint, dt datetime, "
           "b " + QString(TestDb::onServer() ? "bytea" : "blob") + ")");
}

// Binds by position in the order of the insert's column list. id is always bound as an integer and
// dt as text, never as a date. It opens no transaction, so callers decide whether the rows are
// committed together.
void writeSamples(const QSqlDatabase &db)
{
    RowWriter w(db, "insert into t(id, txt, num, big, dt) values(?, ?, ?, ?, ?)");
    for (const Sample &s : samples()) {
        w.bindInt(0, s.id.toLongLong());
        s.txt.isNull() ? w.bindNull(1) : w.bindText(1, s.txt.toString());
        s.num.isNull() ? w.bindNull(2) : w.bindDouble(2, s.num.toDouble());
        s.big.isNull() ? w.bindNull(3) : w.bindInt(3, s.big.toLongLong());
        s.dt.isNull() ? w.bindNull(4) : w.bindText(4, s.dt.toString());
        w.exec();
    }
}

// NULL equals only NULL. If either side is a double, both are compared as doubles and by sign bit,
// so 0.0 and -0.0 differ. Otherwise values compare by their string form, so 42 as an integer
// equals "42" as text, and callers check the type separately.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble() && std::signbit(a.toDouble()) == std::signbit(b.toDouble());
    if (a.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

} // namespace

// Each slot builds its own TestDb and table, so no test depends on rows left by another.
class TestRows : public QObject {
    Q_OBJECT
private slots:
    void writtenRowsReadBackExactly();
    void valuesAsTheDriverGivesThem();
    void boundValues();
    void columnsOfAnEmptyResult();
    void errors();
    void heldRowsBelongToTheTransaction();
    void manyRowsInBatches();
    void readerLeftEarlyOrCutShort();
};

void TestRows::writtenRowsReadBackExactly()
{
    TestDb t;
    makeTable(t);
    {
        Transaction tx(t.db());
        writeSamples(t.db());
        tx.commit();
    }
    // The ordering makes the rows come back in the same order as samples().
    RowReader r(t.db(), "select id, txt, num, big, dt from t order by id");
    for (const Sample &s : samples()) {
        QVERIFY(r.next());
        const QVariantList want{s.id, s.txt, s.num, s.big, s.dt};
        for (int c = 0; c < want.size(); ++c)
            QVERIFY2(sameValue(r.value(c), want[c]),
                     qPrintable(QString("row %1 column %2: %3").arg(s.id.toInt()).arg(c).arg(r.value(c).toString())));
        // sameValue would let a double slip through: if the reader gave row 3's 2^53+1 as a double
        // it becomes 2^53, and the double comparison sees both sides as equal; comparing as qint64
        // catches the lost 1.
        QCOMPARE(r.value(3).toLongLong(), s.big.toLongLong()); // not through a double
    }
    // The reader must report the end after the last sample, and not produce an extra row.
    QVERIFY(!r.next());
    QVERIFY(!r.next()); // stays at the end
}

// The reader gives what Qt's driver gives for the same statement, type and value, so that the
// callers cannot tell which path read it; blobs and computed columns included.
void TestRows::valuesAsTheDriverGivesThem()
{
    TestDb t;
    makeTable(t);
    writeSamples(t.db());
    // The explicit length keeps the leading zero byte and everything after it; without it the
    // array would stop at the first byte.
    const QByteArray blob("\x00\x01\xff\\N\t\n 数", 12);
    SqlQuery(t.db(), "update t set b = :b where id = 3").bind(":b", blob).exec();

    // The second statement leaves out rows 4 and 5, which hold the qint64 extremes, so sum(big)
    // stays inside 64 bits; row 4's maximum plus row 8's 2^40 alone would overflow. The third
    // statement gives computed columns that have no declared type.
    const QStringList statements{
        "select id, txt, num, big, dt, b from t order by id",
        "select count(*), sum(id), sum(num), max(txt), min(dt), sum(big) from t where id <> 4 and id <> 5",
        "select id * 2, big / 2, -num, txt || 'x', coalesce(b, b) from t order by id",
    };
    for (const QString &sql : statements) {
        QSqlQuery q(t.db());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // Runs the same statement a second time through the reader, so each row can be checked
        // against the same row of Qt's query. This works because each statement either orders by
        // id or yields a single aggregate row.
        RowReader r(t.db(), sql);
        // The column counts must match before any row is read.
        QCOMPARE(r.columnCount(), q.record().count());
        int rows = 0;
        while (q.next()) {
            QVERIFY(r.next());
            ++rows;
            for (int c = 0; c < r.columnCount(); ++c) {
                const QVariant mine = r.value(c), qt = q.value(c);
                const QString where = QString("%1 / row %2 / column %3: %4 (%5) against %6 (%7)")
                                          .arg(sql)
                                          .arg(rows)
                                          .arg(c)
                                          .arg(mine.toString(), mine.typeName(), qt.toString(), qt.typeName());
                QVERIFY2(sameValue(mine, qt), qPrintable(where));
                // Qt's server driver alone gives a bigint that is not negative as unsigned.
                if (!qt.isNull())
                    QVERIFY2(mine.typeId() == qt.typeId() ||
                                 (mine.typeId() == QMetaType::LongLong && qt.typeId() == QMetaType::ULongLong),
                             qPrintable(where));
                // The declared column types are compared only on the server back end.
                if (TestDb::onServer())
                    QCOMPARE(r.metaType(c), q.record().field(c).metaType());
            }
        }
        // The reader must end at the same point as Qt's query. The row count guards against a loop
        // that never ran and so checked nothing.
        QVERIFY(!r.next());
        QVERIFY(rows > 0);
    }
    // The blob comes back byte for byte, including its zero byte and the backslash-N sequence.
    RowReader r(t.db(), "select b from t where id = 3");
    QVERIFY(r.next());
    QCOMPARE(r.value(0).toByteArray(), blob);
}

void TestRows::boundValues()
{
    TestDb t;
    makeTable(t);
    writeSamples(t.db());
    const QByteArray blob("\x00zero\x00", 6);
    SqlQuery(t.db(), "update t set b = :b where id = 1").bind(":b", blob).exec();
    // binds maps placeholder names to values. ids lists the expected results in the order they
    // come back, and an empty list means no rows.
    struct Case {
        const char *name;
        QString sql;
        QVariantMap binds;
        QList<int> ids;
    };
    // A comparison with a bound NULL is never true, so it matches nothing. A bound name that the
    // statement never uses is ignored rather than refused. The case with text in quotes checks
    // that a placeholder inside a string literal is not replaced.
    const QList<Case> cases{
        {"name used twice", "select id from t where id = :a or id = :a + 1 order by id", {{":a", 3}}, {3, 4}},
        {"placeholder-like text in quotes stays text",
         "select id from t where txt <> ':a ?' and id = :a", {{":a", 1}}, {1}},
        {"letter case ignored", "select id from t where txt = :t", {{":t", "PLAIN"}}, {1}},
        {"Chinese and control characters", "select id from t where txt = :t or txt = :u order by id",
         {{":t", samples()[3].txt}, {":u", samples()[2].txt}}, {3, 4}},
        {"like with the text bound", "select id from t where txt like '%' || :t || '%'", {{":t", "张三"}}, {4}},
        {"a double exactly", "select id from t where num = :n", {{":n", 1.0 / 3}}, {4}},
        {"a big integer exactly", "select id from t where big = :n", {{":n", qint64(9007199254740993)}}, {3}},
        {"a date", "select id from t where dt >= :from and dt < :to", {{":from", QDate(2015, 12, 31)}, {":to", QDate(2016, 1, 1)}}, {3}},
        {"a blob", "select id from t where b = :b", {{":b", blob}}, {1}},
        {"null matches nothing", "select id from t where txt = :t", {{":t", QVariant()}}, {}},
        {"a value not asked for is let be", "select id from t where id = :a", {{":a", 2}, {":other", 5}}, {2}},
    };
    for (const Case &c : cases) {
        RowReader r(t.db(), c.sql, c.binds);
        QList<int> ids;
        while (r.next())
            ids << r.value(0).toInt();
        // The lists are compared whole, so the order of the ids counts as well as which ids
        // appear.
        QVERIFY2(ids == c.ids, c.name);
    }
}

void TestRows::columnsOfAnEmptyResult()
{
    TestDb t;
    makeTable(t);
    // The filter matches nothing, yet the reader must still describe the columns.
    RowReader r(t.db(), "select id, txt, dt, num * 2 as twice from t where id = :id", {{":id", 1}});
    QCOMPARE(r.columnCount(), 4);
    QCOMPARE(r.columnName(3), QString("twice"));
    QCOMPARE(r.declaredType(2), QString("datetime"));
    QVERIFY(r.declaredType(1).startsWith("varchar"));
    // A computed column has no declared type, so the reader gives an empty string.
    QCOMPARE(r.declaredType(3), QString());
    QVERIFY(!r.next());
    // With no current row, value gives a null QVariant rather than failing.
    QCOMPARE(r.value(0), QVariant());
}

void TestRows::errors()
{
    TestDb t;
    makeTable(t);
    // A statement the database refuses: its own words.
    QString read;
    // The refusal may come when the reader is built or at the first next; both sit inside the try.
    try {
        RowReader r(t.db(), "select nosuchcolumn from t");
        r.next();
    } catch (const DbError &e) {
        read = e.message();
    }
    QVERIFY2(read.contains("nosuchcolumn"), qPrintable(read));

    // A refused row undoes the transaction it was written in, whenever it is found (on the server
    // the rows go in together): nothing of it is kept.
    t.exec("create unique index t_id on t(id)");
    QString written;
    try {
        Transaction tx(t.db());
        RowWriter w(t.db(), "insert into t(id, txt) values(?, ?)");
        // The second 2 breaks the unique index. Depending on the back end, it may be reported at
        // that exec, at flush, or at commit.
        for (int id : {1, 2, 2, 3}) {
            w.bindInt(0, id);
            w.bindText(1, "x");
            w.exec();
        }
        w.flush();
        tx.commit();
    } catch (const DbError &e) {
        written = e.message();
    }
    QVERIFY2(written.contains("unique", Qt::CaseInsensitive) || written.contains("duplicate"), qPrintable(written));
    // Unwinding destroys tx without a commit, so ids 1 and 2, written before the duplicate, are
    // undone as well.
    QCOMPARE(t.count("t"), 0);
    // The connection is usable afterwards.
    writeSamples(t.db());
    QCOMPARE(t.count("t"), samples().size());

    // Found only at the commit: the commit refuses, nothing is kept.
    t.exec("delete from t");
    written.clear();
    try {
        // This time there is no flush, so the duplicate 7 may reach the database only when commit
        // sends the held rows.
        Transaction tx(t.db());
        RowWriter w(t.db(), "insert into t(id, txt) values(?, ?)");
        for (int id : {7, 7}) {
            w.bindInt(0, id);
            w.bindText(1, "x");
            w.exec();
        }
        tx.commit();
    } catch (const DbError &e) {
        written = e.message();
    }
    QVERIFY(!written.isEmpty());
    QCOMPARE(t.count("t"), 0);

    // A statement other than a plain insert runs at once and says so there.
    RowWriter update(t.db(), "update t set num = ? where id = ?");
    // Text is bound to a double column. Only the server is required to refuse it at exec; on the
    // other back end the outcome is not checked.
    update.bindText(0, "not a number");
    update.bindInt(1, 1);
    if (TestDb::onServer())
        QVERIFY_THROWS_EXCEPTION(DbError, update.exec());
}

void TestRows::heldRowsBelongToTheTransaction()
{
    TestDb t;
    makeTable(t);
    {
        // tx is never committed, so leaving the block rolls back every row written in it.
        Transaction tx(t.db());
        RowWriter w(t.db(), "insert into t(id, txt) values(?, ?)");
        for (int id = 1; id <= 3; ++id) {
            w.bindInt(0, id);
            w.bindText(1, "x");
            w.exec();
        }
        // A statement in the transaction sees them.
        QCOMPARE(SqlQuery(t.db(), "select count(*) from t").scalar().toInt(), 3);
        // Row 4 is held after the count, and the reader below must still see it; a new statement
        // on the connection makes the held rows reach the table first.
        w.bindInt(0, 4);
        w.exec();
        RowReader r(t.db(), "select count(*) from t");
        QVERIFY(r.next());
        QCOMPARE(r.value(0).toInt(), 4);
        // Row 5 is still held when the block ends, and it must be rolled back with the rest.
        w.bindInt(0, 5);
        w.exec();
        // Given up: none stays, the one held last included.
    }
    QCOMPARE(t.count("t"), 0);
    {
        Transaction tx(t.db());
        RowWriter w(t.db(), "insert into t(id) values(?)");
        w.bindInt(0, 1);
        w.exec();
        // The commit must send the held row before it commits, or the row would be lost.
        tx.commit(); // committed while the writer still holds the row
    }
    QCOMPARE(t.count("t"), 1);
}

void TestRows::manyRowsInBatches()
{
    TestDb t;
    makeTable(t);
    const int n = 30000; // several batches
    // arg replaces every %1, so all four copies get the row number. The tab and backslash in each
    // copy test escaping over many batches.
    const QString text = QString("第%1行\t\\ ").repeated(4);
    {
        Transaction tx(t.db());
        RowWriter w(t.db(), "insert into t(id, txt, num) values(?, ?, ?)");
        for (int i = 0; i < n; ++i) {
            w.bindInt(0, i);
            w.bindText(1, text.arg(i));
            // The double is computed the same way as in the check below, so exact equality holds.
            w.bindDouble(2, i * 0.1);
            w.exec();
        }
        tx.commit();
    }
    RowReader r(t.db(), "select id, txt, num from t order by id");
    int i = 0;
    while (r.next()) {
        QCOMPARE(r.value(0).toInt(), i);
        // A single check per row keeps the loop short over 30000 rows, and the message names the
        // first row that differs.
        if (r.value(1).toString() != text.arg(i) || r.value(2).toDouble() != i * 0.1)
            QFAIL(qPrintable(QString("row %1: %2 %3").arg(i).arg(r.value(1).toString()).arg(r.value(2).toDouble())));
        ++i;
    }
    QCOMPARE(i, n);
}

void TestRows::readerLeftEarlyOrCutShort()
{
    TestDb t;
    makeTable(t);
    writeSamples(t.db());
    {
        // The reader is destroyed while rows remain unread.
        RowReader r(t.db(), "select id from t order by id");
        QVERIFY(r.next());
    }
    // Left after one row: the connection carries the next statement.
    QCOMPARE(t.count("t"), samples().size());

    // A statement run on the connection while rows are still coming must not leave the reader
    // ending early as if the result were whole.
    RowReader r(t.db(), "select id from t order by id");
    // After one row, another statement runs on the same connection while the reader is still open.
    QVERIFY(r.next());
    int seen = 1;
    bool failed = false;
    try {
        // It is acceptable for either the interleaved count or the continued read to throw. What
        // the test rules out is a reader that stops quietly with fewer rows than the table holds.
        t.count("t");
        while (r.next())
            ++seen;
    } catch (const DbError &) {
        failed = true;
    }
    QVERIFY(failed || seen == samples().size());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
