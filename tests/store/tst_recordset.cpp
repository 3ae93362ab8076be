#include "app/MainDM.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/DisplayFormat.h"
#include "store/RecordSet.h"
#include "store/RecordSetModel.h"
#include "store/Sql.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestRecordSet : public QObject {
    Q_OBJECT

private:
    static void seedDeparts(TestDb &t)
    {
        t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
        t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    }
    static QString departName(TestDb &t, const QString &code)
    {
        SqlQuery q(t.db(), "select bmname from depart where bmcode=:c");
        return q.bind(":c", code).scalar().toString();
    }

private slots:
    // Two editors on two connections to one file: a row the other one changed or deleted after
    // it was read is neither updated nor deleted; rows as stored in any form (a date without its
    // time, nulls, numbers in text) are written again and again without a false refusal.
    void rowsChangedElsewhereAreNotWritten()
    {
        TestDb t;
        seedDeparts(t);
        t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"indate", "2014-05-06"}, {"gztp", QVariant()},
                            {"phone", 123}});
        TdmMain other;
        QVERIFY(other.ConnectDatabase());
        RecordSet a, b;
        a.openTable(t.db(), "depart", "order by bmcode");
        b.openTable(other.conZt(), "depart", "order by bmcode");
        QSignalSpy refused(&a, &RecordSet::staleRowRefused);

        QVERIFY(b.edit());
        b.setValue("bmname", "乙改");
        QVERIFY(b.post());
        QVERIFY(a.edit());
        a.setValue("bmname", "甲改");
        try {
            a.post();
            QFAIL("a row changed elsewhere was written over");
        } catch (const StaleDataError &e) {
            QCOMPARE(e.message(), QString("记录已被其他操作员修改，请刷新"));
        }
        QCOMPARE(refused.count(), 1);
        QCOMPARE(a.state(), RecordSet::State::Edit);
        QCOMPARE(a.value("bmname").toString(), QString("甲改"));
        QCOMPARE(departName(t, "01"), QString("乙改"));

        // Deleted elsewhere: neither updated nor deleted here.
        b.setCurrentRow(1);
        b.deleteRow();
        a.cancel();
        a.setCurrentRow(1);
        QVERIFY_THROWS_EXCEPTION(StaleDataError, a.deleteRow());
        QCOMPARE(a.rowCount(), 2);
        QVERIFY(a.edit());
        a.setValue("bmname", "x");
        QVERIFY_THROWS_EXCEPTION(StaleDataError, a.post());
        a.cancel();

        // Read again, A's own saves follow one another; then B is the one behind.
        a.requery();
        for (const char *name : {"甲一", "甲二"}) {
            QVERIFY(a.edit());
            a.setValue("bmname", name);
            QVERIFY(a.post());
        }
        QCOMPARE(departName(t, "01"), QString("甲二"));
        b.setCurrentRow(0);
        QVERIFY(b.edit());
        b.setValue("bmname", "乙二");
        QVERIFY_THROWS_EXCEPTION(StaleDataError, b.post());

        RecordSet w;
        w.openTable(t.db(), "worker");
        for (const char *name : {"张三丰", "张三"}) {
            QVERIFY(w.edit());
            w.setValue("wkname", name);
            QVERIFY(w.post());
        }
        QCOMPARE(t.scalar("select wkname||indate||coalesce(cast(gztp as varchar(10)), 'NULL')||phone from worker").toString(),
                 QString("张三2014-05-06NULL123"));
    }

    // Append with a proposed code, refused post, database refusal, then a good post.
    void insertCycle()
    {
        TestDb t;
        seedDeparts(t);
        RecordSet rs;
        rs.openTable(t.db(), "depart", "order by bmcode");
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.currentRow(), 0);

        bool allow = false;
        rs.onNewRecord = [](RecordSet &r) { r.setValue("bmcode", "02"); };
        rs.beforePost = [&](RecordSet &) { return allow; };
        QSignalSpy states(&rs, &RecordSet::stateChanged);

        QVERIFY(rs.append());
        QCOMPARE(rs.state(), RecordSet::State::Insert);
        QCOMPARE(rs.currentRow(), 2);
        QCOMPARE(rs.value("bmcode").toString(), QString("02"));
        QVERIFY(!rs.modified()); // the proposed code is not a change
        rs.setValue("bmname", "三车间");
        QVERIFY(rs.modified());

        QVERIFY(!rs.post());
        QCOMPARE(rs.state(), RecordSet::State::Insert);
        QCOMPARE(rs.value("bmname").toString(), QString("三车间"));
        QCOMPARE(t.count("depart"), 2);

        // The unique index refuses code 02: the error comes through, the row stays as typed.
        allow = true;
        QVERIFY_THROWS_EXCEPTION(DbError, rs.post());
        QCOMPARE(rs.state(), RecordSet::State::Insert);
        QCOMPARE(rs.value("bmcode").toString(), QString("02"));

        rs.setValue("bmcode", "03");
        QVERIFY(rs.post());
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QVERIFY(!rs.modified());
        QCOMPARE(departName(t, "03"), QString("三车间"));
        QCOMPARE(states.count(), 2); // insert, browse
    }

    // Cancel restores values; moving away posts a changed row, drops an untouched new one, and
    // stays put when the post is refused.
    void editCancelAndMove()
    {
        TestDb t;
        seedDeparts(t);
        RecordSet rs;
        rs.openTable(t.db(), "depart", "order by bmcode");

        QVERIFY(rs.edit());
        rs.setValue("bmname", "改名");
        QCOMPARE(rs.oldValue("bmname").toString(), QString("一车间"));
        rs.cancel();
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QCOMPARE(rs.value("bmname").toString(), QString("一车间"));
        QCOMPARE(departName(t, "01"), QString("一车间"));

        // Untouched edit: moving cancels it without writing.
        QVERIFY(rs.edit());
        QVERIFY(rs.setCurrentRow(1));
        QCOMPARE(rs.state(), RecordSet::State::Browse);

        // Refused post keeps the row current and in edit.
        rs.beforePost = [](RecordSet &r) { return !r.value("bmname").toString().isEmpty(); };
        QVERIFY(rs.edit());
        rs.setValue("bmname", "");
        QVERIFY(!rs.setCurrentRow(0));
        QCOMPARE(rs.currentRow(), 1);
        QCOMPARE(rs.state(), RecordSet::State::Edit);

        rs.setValue("bmname", "新二车间");
        QVERIFY(rs.setCurrentRow(0));
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QCOMPARE(departName(t, "02"), QString("新二车间"));

        // An untouched new row disappears when the grid moves away from it.
        QVERIFY(rs.last());
        QVERIFY(rs.append());
        QCOMPARE(rs.rowCount(), 3);
        QVERIFY(rs.setCurrentRow(0));
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.currentRow(), 0);
        QCOMPARE(t.count("depart"), 2);

        // Edit on an empty set starts a new row.
        RecordSet empty;
        empty.openTable(t.db(), "jjgz");
        QVERIFY(empty.edit());
        QCOMPARE(empty.state(), RecordSet::State::Insert);
        QCOMPARE(empty.rowCount(), 1);
    }

    // A viewer's text still being typed goes into the row before the set acts: it decides
    // whether leaving a new row posts or drops it, and a refusal stops every action.
    // Cancel and delete drop it instead.
    void typedTextComesFirst()
    {
        TestDb t;
        seedDeparts(t);
        RecordSet rs;
        rs.onNewRecord = [](RecordSet &r) { r.setValue("bmcode", "03"); };
        rs.openTable(t.db(), "depart", "order by bmcode");
        QString typed; // what a cell editor of the name column holds
        bool refuse = false;
        connect(&rs, &RecordSet::typedTextWanted, this, [&](bool *accepted) {
            if (refuse) {
                *accepted = false;
            } else if (!typed.isEmpty()) {
                QVERIFY(rs.edit());
                rs.setValue("bmname", std::exchange(typed, QString()));
            }
        });
        QSignalSpy dropped(&rs, &RecordSet::typedTextDropped);

        QVERIFY(rs.last());
        QVERIFY(rs.append());
        typed = "三车间";
        QVERIFY(rs.setCurrentRow(0)); // the new row is posted, not dropped as untouched
        QCOMPARE(departName(t, "03"), QString("三车间"));
        QCOMPARE(rs.currentRow(), 0);
        QCOMPARE(rs.value("bmcode").toString(), QString("01"));

        typed = "总装";
        refuse = true;
        QVERIFY(!rs.append());
        QVERIFY(!rs.setCurrentRow(1));
        QVERIFY(!rs.post());
        rs.sort({"bmname"});
        QCOMPARE(rs.rowCount(), 3);
        QCOMPARE(rs.currentRow(), 0);
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QCOMPARE(dropped.count(), 0);

        refuse = false;
        QVERIFY(rs.post());
        QCOMPARE(departName(t, "01"), QString("总装"));
        QVERIFY(rs.edit());
        rs.cancel();
        rs.deleteRow();
        QCOMPARE(dropped.count(), 2);
    }

    // Writes are keyed by rowid: of two identical rows only the current one changes or goes.
    // Database defaults show after an insert; dates are stored in the one text form.
    void writesByRowid()
    {
        TestDb t;
        t.exec("create table twin (wkcode varchar(20), sl double, dt datetime)");
        for (int i = 0; i < 2; ++i)
            t.insert("twin", {{"wkcode", "0001"}, {"sl", 1.0}});
        RecordSet rs;
        rs.openTable(t.db(), "twin");
        QVERIFY(rs.setCurrentRow(1));
        QVERIFY(rs.edit());
        rs.setValue("sl", "2.5");
        rs.setValue("dt", QDate(2015, 1, 3));
        QVERIFY(rs.post());
        // One of the two equal rows changed, not both.
        QCOMPARE(t.scalar("select count(*) from twin where sl=1.0").toInt(), 1);
        QCOMPARE(t.scalar("select count(*) from twin where sl=2.5").toInt(), 1);
        QCOMPARE(t.scalar("select dt from twin where sl=2.5").toString(), QString("2015-01-03 00:00:00"));
        QCOMPARE(rs.value("dt").toDate(), QDate(2015, 1, 3));
        QCOMPARE(rs.field(rs.fieldIndex("dt")).type, FieldType::Date);

        rs.deleteRow();
        QCOMPARE(t.count("twin"), 1);
        QCOMPARE(t.scalar("select sl from twin").toDouble(), 1.0);
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.currentRow(), 0);

        RecordSet gx;
        gx.openTable(t.db(), "jjgx");
        QVERIFY(gx.append());
        gx.setValue("gzcode", "01");
        gx.setValue("gxcode", "01");
        QVERIFY(gx.post());
        QCOMPARE(gx.value("price").toDouble(), 0.0);
        QVERIFY(gx.value("price").isValid());
    }

    // Calculated fields are filled by the hook and never written.
    void calculatedFields()
    {
        TestDb t;
        t.insert("jjdata", {{"pid", 1}, {"wkcode", "0001"}});
        RecordSet rs;
        rs.addCalculatedField("bmname", FieldType::Text, 4);
        rs.onCalcFields = [](RecordSet &r, int row) {
            r.setCalcValue(row, "bmname", "车间" + r.value(row, "wkcode").toString());
        };
        rs.openTable(t.db(), "jjdata");
        QCOMPARE(rs.value("bmname").toString(), QString("车间")); // cut to 4 bytes
        QVERIFY(rs.append());
        rs.setValue("pid", 2);
        rs.setValue("wkcode", "x");
        QVERIFY(rs.post());
        QCOMPARE(rs.value("bmname").toString(), QString("车间"));
        QCOMPARE(t.count("jjdata"), 2);
    }

    void gbTruncation_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ascii") << 4 << "abcdef" << "abcd";
        QTest::newRow("chinese") << 4 << "张三李" << "张三";
        QTest::newRow("no half char") << 3 << "张三" << "张";
        QTest::newRow("mixed") << 3 << "a张b" << "a张";
        QTest::newRow("mixed short") << 2 << "a张" << "a";
        QTest::newRow("fits") << 10 << "短文本" << "短文本";
        QTest::newRow("surrogate pair") << 3 << QString("a") + QString::fromUcs4(U"\U0001F600") + "b"
                                        << QString("a") + QString::fromUcs4(U"\U0001F600");
        QTest::newRow("no limit") << 0 << QString(300, 'x') << QString(300, 'x');
    }
    void gbTruncation()
    {
        QFETCH(int, size);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        RecordSet rs;
        rs.addField("t", FieldType::Text, size);
        rs.open();
        QVERIFY(rs.append());
        rs.setValue("t", input);
        QCOMPARE(rs.value("t").toString(), stored);
    }

    // Conversions into memory fields; appendFromQuery copies by field name.
    void memoryTable()
    {
        TestDb t;
        t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三丰"}, {"bmcode", "01"}});
        t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李四"}, {"bmcode", "01"}});
        RecordSet rs;
        rs.addField("wkname", FieldType::Text, 4);
        rs.addField("wkcode", FieldType::Text, 20);
        rs.addField("je", FieldType::Float);
        rs.addField("dt", FieldType::Date);
        rs.open();
        QCOMPARE(rs.appendFromQuery(t.db(), "select wkcode,'' as x,wkname,2.5 as je,'2015-02-01 00:00:00' as dt "
                                            "from worker where bmcode=:bm order by wkcode",
                                    {{":bm", "01"}}),
                 2);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(0, "wkname").toString(), QString("张三"));
        QCOMPARE(rs.value(1, "je").toDouble(), 2.5);
        QCOMPARE(rs.value(1, "dt").toDate(), QDate(2015, 2, 1));

        // A value that is no number stops the load after the rows before it.
        QVERIFY_THROWS_EXCEPTION(ConversionError,
                                 rs.appendFromQuery(t.db(), "select wkcode, wkname as je from worker order by wkcode"));
        QCOMPARE(rs.rowCount(), 2);
        QVERIFY(rs.append());
        rs.setValue("wkcode", "x");
        QVERIFY(rs.post());
        QCOMPARE(rs.value(2, "wkcode").toString(), QString("x"));
        rs.cancel();
        QVERIFY(rs.first());

        QVERIFY(rs.edit());
        rs.setValue("je", "");
        QVERIFY(rs.value("je").isNull());
        rs.setValue("je", " 12.50 ");
        QCOMPARE(rs.value("je").toDouble(), 12.5);
        QVERIFY_THROWS_EXCEPTION(ConversionError, rs.setValue("je", "abc"));
        QVERIFY_THROWS_EXCEPTION(ConversionError, rs.setValue("dt", "2015-13-45"));
        QCOMPARE(rs.value("je").toDouble(), 12.5);
        QVERIFY(rs.post());
        QVERIFY_THROWS_EXCEPTION(AppError, rs.setValue("je", 1)); // browsing
    }

    // Rows put in by an appender are stored as setValue stores them, and viewers hear one reset.
    void appendedRows()
    {
        RecordSet rs;
        rs.addField("wkname", FieldType::Text, 4);
        rs.addField("je", FieldType::Float);
        rs.addField("n", FieldType::Integer);
        rs.addField("dt", FieldType::Date);
        rs.addField("note", FieldType::Text);
        rs.open();
        int resets = 0, changes = 0;
        connect(&rs, &RecordSet::resetDone, this, [&] { ++resets; });
        connect(&rs, &RecordSet::rowInserted, this, [&] { ++changes; });
        connect(&rs, &RecordSet::rowChanged, this, [&] { ++changes; });
        {
            RecordSet::Appender add(rs);
            add.text(0, "张三丰");          // cut to 4 GB2312 bytes
            add.number(1, 12.5);
            add.number(2, 2.6);             // rounded into the whole number
            add.text(3, "2015-02-01");      // read as the date
            add.endRow();
            add.text(0, QString());         // empty text, not null
            add.value(1, " 3.25 ");
            add.endRow();
            QVERIFY_THROWS_EXCEPTION(ConversionError, add.value(3, "2015-13-45"));
            add.text(0, "未完"); // a row not ended goes with the appender
        }
        QCOMPARE(resets, 1);
        QCOMPARE(changes, 0);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.currentRow(), 0);
        QCOMPARE(rs.value(0, "wkname").toString(), QString("张三"));
        QCOMPARE(rs.value(0, "je").toDouble(), 12.5);
        QCOMPARE(rs.value(0, "n").toLongLong(), 3);
        QCOMPARE(rs.value(0, "dt").toDate(), QDate(2015, 2, 1));
        QVERIFY(rs.value(0, "note").isNull());
        QVERIFY(!rs.value(1, "wkname").isNull());
        QCOMPARE(rs.value(1, "wkname").toString(), QString());
        QCOMPARE(rs.value(1, "je").toDouble(), 3.25);
        QVERIFY(rs.value(1, "dt").isNull());
        // The rows are the set's own like any other: sorted, edited, appended to.
        rs.sort({"je"});
        QCOMPARE(rs.value(0, "je").toDouble(), 3.25);
        QVERIFY(rs.append());
        rs.setValue("note", "x");
        QVERIFY(rs.post());
        QCOMPARE(rs.rowCount(), 3);
    }

    void sortRows()
    {
        RecordSet rs;
        rs.addField("bm", FieldType::Text);
        rs.addField("wk", FieldType::Text);
        rs.addField("n", FieldType::Float);
        rs.open();
        const QList<QVariantList> rows = {
            {"02", "b", 1}, {"01", "B", 2}, {"01", "a", 3}, {"01", QVariant(), 4}, {"01", "A", 5}, {"10", "c", 6}};
        for (const QVariantList &r : rows) {
            QVERIFY(rs.append());
            rs.setValue("bm", r[0]);
            rs.setValue("wk", r[1]);
            rs.setValue("n", r[2]);
            QVERIFY(rs.post());
        }
        QVERIFY(rs.setCurrentRow(2)); // n = 3
        rs.sort({"bm", "wk"});
        QStringList order;
        for (int r = 0; r < rs.rowCount(); ++r)
            order << rs.value(r, "n").toString();
        // Empty first, then "a" and "A" as equal (kept in their order), then "B" ...
        QCOMPARE(order.join(','), QString("4,3,5,2,1,6"));
        QCOMPARE(rs.value("n").toInt(), 3);
        rs.sort({"n"});
        QCOMPARE(rs.value(0, "n").toInt(), 1);
    }

    void locate_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("row"); // -1: not found, current row unchanged
        QTest::newRow("exact text") << QStringList{"wkname"} << QVariantList{"李四"} << 0 << 1;
        QTest::newRow("case counts") << QStringList{"wkname"} << QVariantList{"bob"} << 0 << -1;
        QTest::newRow("case ignored") << QStringList{"wkname"} << QVariantList{"bob"} << int(RecordSet::CaseInsensitive)
                                      << 2;
        QTest::newRow("partial") << QStringList{"wkname"} << QVariantList{"张"} << int(RecordSet::PartialKey) << 0;
        QTest::newRow("no partial") << QStringList{"wkname"} << QVariantList{"张"} << 0 << -1;
        QTest::newRow("number as text") << QStringList{"n"} << QVariantList{"2.50"} << 0 << 1;
        QTest::newRow("two fields") << QStringList{"wkname", "n"} << QVariantList{"Bob", 3} << 0 << 2;
        QTest::newRow("two fields miss") << QStringList{"wkname", "n"} << QVariantList{"Bob", 2} << 0 << -1;
        QTest::newRow("not a number") << QStringList{"n"} << QVariantList{"x"} << 0 << -1;
    }
    void locate()
    {
        QFETCH(QStringList, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(int, row);
        RecordSet rs;
        rs.addField("wkname", FieldType::Text);
        rs.addField("n", FieldType::Float);
        rs.open();
        const QList<QVariantList> rows = {{"张三", 1}, {"李四", 2.5}, {"Bob", 3}, {"王五", 4}};
        for (const QVariantList &r : rows) {
            QVERIFY(rs.append());
            rs.setValue("wkname", r[0]);
            rs.setValue("n", r[1]);
        }
        QVERIFY(rs.post());
        QCOMPARE(rs.currentRow(), 3);
        const bool found = rs.locate(fields, values, RecordSet::LocateOptions(options));
        QCOMPARE(found, row >= 0);
        QCOMPARE(rs.currentRow(), row >= 0 ? row : 3);
    }

    // Nothing stays open after reading, so the schema can change under an open record set;
    // read-only sets refuse writes.
    void queryIsReadFully()
    {
        TestDb t;
        t.exec("create table scratch (a integer)");
        t.exec("insert into scratch values (1)");
        t.exec("insert into scratch values (2)");
        RecordSet rs;
        rs.openQuery(t.db(), "select a from scratch where a>=:m order by a", {{":m", 1}});
        QCOMPARE(rs.rowCount(), 2);
        t.exec("drop table scratch");
        QCOMPARE(rs.value(1, "a").toInt(), 2);
        QVERIFY(rs.isReadOnly());
        QVERIFY_THROWS_EXCEPTION(AppError, rs.edit());
        QVERIFY_THROWS_EXCEPTION(AppError, rs.append());
        QVERIFY_THROWS_EXCEPTION(DbError, rs.requery());
        QVERIFY(!rs.isOpen());

        // Kinds come from the declared column types; expressions keep what they give, and a
        // stored value that does not fit its type is shown as it is.
        t.exec("create table kinds (n integer, d datetime, x double)");
        t.exec("insert into kinds values (1, '2015-01-03 00:00:00', 1.5)");
        t.exec("insert into kinds values (2, 'not a date', 2.5)");
        RecordSetModel model;
        model.setRecordSet(&rs);
        rs.openQuery(t.db(), "select n, d, x, x * 2 as y, 'a' || n as z from kinds order by n");
        QCOMPARE(rs.field(1).type, FieldType::Date);
        QCOMPARE(rs.field(2).type, FieldType::Float);
        // SQLite does not type an expression; the server does.
        QCOMPARE(rs.field(3).type, TestDb::onServer() ? FieldType::Float : FieldType::Variant);
        QCOMPARE(rs.value(0, "d").toDate(), QDate(2015, 1, 3));
        QCOMPARE(rs.value(1, "d").toString(), QString("not a date"));
        QCOMPARE(model.displayText(0, 1), QString("2015-01-03"));
        QVERIFY(model.isNumericCell(0, 3));
        QVERIFY(!model.isNumericCell(0, 4));
    }

    // One row read again after it was saved elsewhere: in place, at the end when it is new, gone
    // when it was deleted; the row becomes current and viewers hear of that row only (a reset
    // would lose their scroll place). A value that does not fit its field is kept as stored.
    void refreshOneRow()
    {
        TestDb t;
        t.exec("create table scratch (k integer, d datetime, n varchar(10))");
        t.exec("insert into scratch values (1, '2015-01-03 00:00:00', 'a')");
        t.exec("insert into scratch values (2, '2015-01-04 00:00:00', 'b')");
        RecordSet rs;
        rs.openQuery(t.db(), "select k, d, n from scratch order by k");
        const QString one = "select k, d, n from scratch where k=:k";
        QSignalSpy reset(&rs, &RecordSet::aboutToReset);
        QSignalSpy inserted(&rs, &RecordSet::rowInserted);
        QSignalSpy changed(&rs, &RecordSet::rowChanged);
        QSignalSpy removed(&rs, &RecordSet::rowRemoved);

        t.exec("insert into scratch values (0, '2014-12-31 00:00:00', 'new')");
        QCOMPARE(rs.refreshRow("k", 0, t.db(), one, {{":k", 0}}), 2);
        QCOMPARE(rs.currentRow(), 2);
        QCOMPARE(rs.value(2, "n").toString(), QString("new"));
        QCOMPARE(rs.value(2, "d").toDate(), QDate(2014, 12, 31));
        QCOMPARE(inserted.size(), 1);

        t.exec("update scratch set n='changed', d='not a date' where k=1");
        QCOMPARE(rs.refreshRow("k", 1, t.db(), one, {{":k", 1}}), 0);
        QCOMPARE(rs.value(0, "n").toString(), QString("changed"));
        QCOMPARE(rs.value(0, "d").toString(), QString("not a date"));
        QCOMPARE(changed.size(), 1);

        t.exec("delete from scratch where k=2");
        QCOMPARE(rs.refreshRow("k", 2, t.db(), one, {{":k", 2}}), -1);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.currentRow(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(reset.size(), 0);
        QVERIFY(rs.isReadOnly());

        RecordSet table;
        table.openTable(t.db(), "scratch");
        QVERIFY_THROWS_EXCEPTION(AppError, table.refreshRow("k", 1, t.db(), one, {{":k", 1}}));
    }

    // Rows are kept by column and texts that repeat are kept once: every cell still reads back
    // exactly as stored (kind, letter case, null against empty), and changing one cell of a
    // shared text changes no other.
    void cellsReadBackAsStored()
    {
        TestDb t;
        t.exec("create table cells (n integer, code varchar(10), no varchar(20), dt datetime, x double)");
        const QStringList codes{"a01", "A01", "车间", "", "a01 "};
        t.db().transaction();
        SqlQuery ins(t.db(), "insert into cells values (:n, :code, :no, :dt, :x)");
        // More distinct order numbers than a look-up of repeated texts is kept for.
        for (int i = 0; i < 20000; ++i) {
            ins.bind(":n", i)
                .bind(":code", i % 6 == 5 ? QVariant() : QVariant(codes[i % 6]))
                .bind(":no", i % 7 == 0 ? QString("NO1") : QString("NO%1").arg(i))
                .bind(":dt", i % 2 ? QString("2015-03-%1 08:30:15").arg(1 + i % 28, 2, 10, QChar('0'))
                                   : QString("2015-03-%1").arg(1 + i % 28, 2, 10, QChar('0')))
                .bind(":x", i % 3 ? QVariant(i * 0.5) : QVariant(i))
                .exec();
        }
        t.db().commit();
        RecordSet rs;
        rs.openTable(t.db(), "cells", "order by n");
        QCOMPARE(rs.rowCount(), 20000);
        for (int i : {0, 1, 2, 3, 4, 5, 7, 4097, 16387, 16401, 19999}) {
            const QVariant code = rs.value(i, "code");
            if (i % 6 == 5) {
                QVERIFY(!code.isValid());
            } else {
                QCOMPARE(code.typeId(), QMetaType::QString);
                QCOMPARE(code.toString(), codes[i % 6]);
                QVERIFY(!code.toString().isNull());
            }
            QCOMPARE(rs.value(i, "no").toString(), i % 7 == 0 ? QString("NO1") : QString("NO%1").arg(i));
            const QVariant n = rs.value(i, "n");
            QCOMPARE(n.typeId(), QMetaType::LongLong);
            QCOMPARE(n.toLongLong(), i);
            const QVariant x = rs.value(i, "x");
            QCOMPARE(x.typeId(), QMetaType::Double);
            QCOMPARE(x.toDouble(), i % 3 ? i * 0.5 : double(i));
            const QVariant dt = rs.value(i, "dt");
            QCOMPARE(dt.typeId(), QMetaType::QDateTime);
            QCOMPARE(dt.toDateTime().timeSpec(), Qt::UTC);
            QCOMPARE(dt.toDateTime(), QDateTime(QDate(2015, 3, 1 + i % 28), i % 2 ? QTime(8, 30, 15) : QTime(0, 0), Qt::UTC));
        }

        // Rows 0 and 6 share "a01": the edit of one is written and read back, the other stays.
        QVERIFY(rs.setCurrentRow(6));
        QVERIFY(rs.edit());
        rs.setValue("code", "b02");
        QVERIFY(rs.post());
        QCOMPARE(rs.value(6, "code").toString(), QString("b02"));
        QCOMPARE(rs.value(0, "code").toString(), QString("a01"));
        QCOMPARE(rs.value(12, "code").toString(), QString("a01"));
        rs.sort({"code", "n"});
        // Null first, then empty text, then letter case ignored with the rows kept in order.
        QVERIFY(!rs.value(3332, "code").isValid());
        QCOMPARE(rs.value(3333, "code").toString(), QString(""));
        QCOMPARE(rs.value(6666, "code").toString(), QString("a01"));
        QCOMPARE(rs.value(6667, "code").toString(), QString("A01"));
        QCOMPARE(rs.value(16666, "code").toString(), QString("b02"));
        QCOMPARE(rs.currentRow(), 16666);
        QVERIFY(rs.first());
        QVERIFY(!rs.locate("code", "B02"));
        QVERIFY(rs.locate("code", "B02", RecordSet::CaseInsensitive));
        QCOMPARE(rs.currentRow(), 16666);
    }

    // Cells written over again and again (a recalculation each time the sheet changes) keep
    // their latest values and leave those of the other rows alone.
    void cellsWrittenOverKeepLatest()
    {
        RecordSet rs;
        rs.addField("name", FieldType::Text);
        rs.addField("v", FieldType::Variant);
        rs.addCalculatedField("label", FieldType::Text);
        rs.open();
        for (const char *name : {"甲", "乙", "丙"}) {
            QVERIFY(rs.append());
            rs.setValue("name", name);
            QVERIFY(rs.post());
        }
        int round = 0;
        rs.onCalcFields = [&round](RecordSet &r, int row) {
            r.setCalcValue(row, "label", QString("%1-%2").arg(r.value(row, "name").toString()).arg(round));
        };
        for (round = 0; round < 1500; ++round)
            rs.recalc();
        for (int r = 0; r < 3; ++r)
            QCOMPARE(rs.value(r, "label").toString(), QString("%1-1499").arg(QStringList{"甲", "乙", "丙"}[r]));
        QVERIFY(rs.setCurrentRow(1));
        QVERIFY(rs.edit());
        rs.setValue("name", "丁");
        rs.setValue("v", QDate(2015, 1, 2));
        rs.cancel();
        QCOMPARE(rs.value(1, "name").toString(), QString("乙"));
        QVERIFY(!rs.value(1, "v").isValid());
        rs.deleteRow();
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(1, "name").toString(), QString("丙"));
        QCOMPARE(rs.value(1, "label").toString(), QString("丙-1499"));
    }

    void formatFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 3.70368 << "0.00" << "3.70";
        QTest::newRow("five decimals") << 1.0 << "0.00000" << "1.00000";
        QTest::newRow("whole, half up") << 2.5 << "0" << "3";
        QTest::newRow("whole, negative half") << -2.5 << "0" << "-3";
        QTest::newRow("no negative zero") << -0.001 << "0.00" << "0.00";
        QTest::newRow("money rounding") << 99.995 << "0.00" << "100.00";
        QTest::newRow("grouping") << 1234567.891 << "#,##0.00" << "1,234,567.89";
        QTest::newRow("optional digits") << 3.0 << "0.##" << "3";
        QTest::newRow("optional digits kept") << 3.14159 << "0.##" << "3.14";
        QTest::newRow("general") << 1000000.0 << "" << "1000000";
        QTest::newRow("general sum") << 0.1 + 0.2 << "" << "0.3";
        QTest::newRow("literal text") << 5.0 << "0.0元" << "5.0元";
    }
    void formatFloat()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(FormatFloat(value, format), text);
    }

    // The model follows every change of the record set consistently; footers follow at once.
    void modelFollowsRecordSet()
    {
        TestDb t;
        t.insert("jjdata", {{"pid", 1}, {"wkcode", "0001"}, {"sl", 2.0}, {"je", 1.25}});
        t.insert("jjdata", {{"pid", 2}, {"wkcode", "0002"}, {"sl", 3.0}, {"je", 2.5}});
        RecordSet rs;
        RecordSetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecordSet(&rs);
        QList<GridColumn> cols{GridColumn("wkcode", "员工", 80), GridColumn("sl", "数量", 60),
                               GridColumn("je", "金额", 120, "0.00"), GridColumn("nosuch", "无", 10)};
        cols[0].footer = GridColumn::Footer::Text;
        cols[0].footerText = "合计：";
        cols[1].footer = GridColumn::Footer::Sum;
        cols[2].footer = GridColumn::Footer::Sum;
        cols[2].footerFormat = "0.00";
        model.setColumns(cols);
        model.setEditable(true);
        rs.setFieldText("wkcode", [](int, const QVariant &v) { return "W" + v.toString(); });
        rs.openTable(t.db(), "jjdata", "order by pid");

        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("数量"));
        QCOMPARE(model.index(0, 0).data().toString(), QString("W0001"));
        QCOMPARE(model.index(0, 2).data().toString(), QString("1.25"));
        QCOMPARE(model.index(0, 3).data().toString(), QString());
        QCOMPARE(model.footerText(0), QString("合计："));
        QCOMPARE(model.footerText(1), QString("5"));
        QCOMPARE(model.footerText(2), QString("3.75"));
        QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));

        // Typing into the second row moves there, starts the edit and updates the sums.
        QVERIFY(model.setData(model.index(1, 1), "4.5"));
        QCOMPARE(rs.currentRow(), 1);
        QCOMPARE(rs.state(), RecordSet::State::Edit);
        QCOMPARE(model.footerText(1), QString("6.5"));
        QVERIFY(model.setData(model.index(1, 1), "4.50")); // same value: nothing new
        QVERIFY(rs.post());

        QVERIFY(rs.append());
        QCOMPARE(model.rowCount(), 3);
        rs.setValue("pid", 3);
        rs.setValue("je", 10);
        QCOMPARE(model.footerText(2), QString("13.75"));
        rs.cancel();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.footerText(2), QString("3.75"));

        rs.sort({"sl"});
        QCOMPARE(model.index(0, 0).data().toString(), QString("W0001"));
        rs.deleteRow();
        QCOMPARE(model.rowCount(), 1);
        rs.disableControls();
        QVERIFY(rs.first());
        QVERIFY(rs.edit());
        rs.setValue("sl", 100);
        QVERIFY(rs.post());
        rs.enableControls();
        QCOMPARE(model.footerText(1), QString("100"));
        rs.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.footerText(1), QString("0"));
    }
};

QTEST_GUILESS_MAIN(TestRecordSet)
#include "tst_recordset.moc"
