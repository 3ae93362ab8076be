// Values valid from a date: the one rule (the latest date on or before the day; nothing before
// the first), asked of a table with a key of two columns as a price book would keep it, of a
// whole day at once and inside a statement of one's own; and the wage parameters read through it.

#include "store/DatedValues.h"
#include "store/DbDate.h"
#include "store/Sql.h"
#include "store/WageParamValues.h"
#include "tests/support/TestDb.h"

#include <QtTest>

namespace {

// Describes the test table to DatedLookup: its name, the two key columns, the date column and the
// value columns. The value columns' order is the order of entry->values below, so values[0] is the
// price and values[1] is prov.
const DatedTable kPrices{"testprice", {"gzcode", "gxcode"}, "dt", {"price", "prov"}};

// prov defaults to 0, so only the July price, which passes 1, is marked provisional.
void addPrice(TestDb &t, const char *spec, const char *process, const QString &dt, double price, int prov = 0)
{
    t.insert("testprice", {{"gzcode", spec}, {"gxcode", process}, {"dt", dt}, {"price", price}, {"prov", prov}});
}

// A spec's process priced anew in July, another one only from March, and a third never.
void seedPrices(TestDb &t)
{
    // The nocase collation on both key columns is what lets the lower-case spec "a1" in the
    // lookups below find the rows stored as "A1".
    SqlQuery::run(t.db(), "create table testprice (gzcode varchar(20) collate nocase not null,"
                          " gxcode varchar(20) collate nocase not null, dt datetime not null,"
                          " price double precision not null, prov integer not null default 0)");
    addPrice(t, "A1", "01", "2015-01-01 00:00:00", 1.5);
    addPrice(t, "A1", "01", "2015-07-01 00:00:00", 1.8, 1);
    // Because a time of day counts on its own day, this price is found on 2015-03-01 itself, not
    // just from the next day. The "stored with a time" row and record 4 of insideAStatement both
    // rely on this.
    addPrice(t, "A1", "02", "2015-03-01 08:30:00", 0.4); // a time of day counts on its day
}

// Keeps only the date part, so found dates compare as plain text whatever time of day was stored.
QString day(const QDate &d)
{
    return d.toString("yyyy-MM-dd");
}

} // namespace

class TestDatedValues : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void oneSeriesOnADay_data();
    void oneSeriesOnADay();
    void everySeriesOnADay();
    void insideAStatement();
    void wageParameters();
};

// Each row gives a list of start dates, a day, and the index expected for that day. For example,
// with starts 2015-01-01 and 2015-07-01, the day 2015-06-30 gives 0 (the latest start on or before
// it). A day before every start, an empty list, or an invalid date gives -1.
void TestDatedValues::rule_data()
{
    QTest::addColumn<QList<QDate>>("dates");
    QTest::addColumn<QDate>("on");
    QTest::addColumn<int>("index");
    const QList<QDate> two{QDate(2015, 1, 1), QDate(2015, 7, 1)};
    QTest::newRow("none") << QList<QDate>{} << QDate(2015, 3, 1) << -1;
    QTest::newRow("before the first") << two << QDate(2014, 12, 31) << -1;
    QTest::newRow("on the first") << two << QDate(2015, 1, 1) << 0;
    QTest::newRow("between") << two << QDate(2015, 6, 30) << 0;
    QTest::newRow("on the second") << two << QDate(2015, 7, 1) << 1;
    QTest::newRow("long after") << two << QDate(2030, 1, 1) << 1;
    QTest::newRow("no day") << two << QDate() << -1;
}

void TestDatedValues::rule()
{
    QFETCH(QList<QDate>, dates);
    QFETCH(QDate, on);
    QFETCH(int, index);
    QCOMPARE(int(DatedValues::indexOn(dates, on)), index);
}

void TestDatedValues::oneSeriesOnADay_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("process");
    QTest::addColumn<QDate>("on");
    // "found" is either the start date, price and provisional flag of the entry chosen, or the
    // refusal text when there is no entry.
    QTest::addColumn<QString>("found"); // from, price, provisional; or the refusal
    QTest::newRow("first price") << "A1"
                                 << "01" << QDate(2015, 6, 30) << "2015-01-01 1.5 0";
    QTest::newRow("new price on its first day") << "A1"
                                                << "01" << QDate(2015, 7, 1) << "2015-07-01 1.8 1";
    // On 2016-01-01 the July price is still the latest one, and the lower-case key finds it
    // through the nocase columns.
    QTest::newRow("key in other letter case") << "a1"
                                              << "01" << QDate(2016, 1, 1) << "2015-07-01 1.8 1";
    QTest::newRow("stored with a time") << "A1"
                                        << "02" << QDate(2015, 3, 1) << "2015-03-01 0.4 0";
    QTest::newRow("before the first") << "A1"
                                      << "02" << QDate(2015, 2, 28)
                                      << "工序A1/02在2015-02-28没有有效的值（最早的值从2015-03-01起）";
    // With no row for the key at all, the refusal only says the labelled series does not exist.
    QTest::newRow("no value at all") << "A1"
                                     << "03" << QDate(2015, 2, 28) << "没有工序A1/03";
}

void TestDatedValues::oneSeriesOnADay()
{
    QFETCH(QString, spec);
    QFETCH(QString, process);
    QFETCH(QDate, on);
    QFETCH(QString, found);
    TestDb t;
    seedPrices(t);
    DatedLookup lookup(t.db(), kPrices);
    // Asked twice: the prepared statements are used again.
    for (int round = 0; round < 2; ++round) {
        // A result that tests true carries the entry; otherwise its refusal text is what gets
        // compared.
        const DatedResult r = lookup.on({spec, process}, on, QStringLiteral("工序%1/%2").arg(spec, process));
        QCOMPARE(r ? QStringLiteral("%1 %2 %3")
                         .arg(day(r.entry->from))
                         .arg(r.entry->values[0].toDouble())
                         .arg(r.entry->values[1].toInt())
                   : r.refusal,
                 found);
    }
}

// allOn gives each key's entry valid on that day and leaves out keys not yet started. On
// 2015-02-01 only A1/01 is valid, because A1/02 starts in March. firstDates gives each key's
// earliest start, and series gives one key's entries in date order.
void TestDatedValues::everySeriesOnADay()
{
    TestDb t;
    seedPrices(t);
    DatedLookup lookup(t.db(), kPrices);
    // The value is left out when an entry carries none, which is the form expected for the
    // firstDates entries.
    const auto text = [](const QList<DatedEntry> &entries) {
        QStringList out;
        for (const DatedEntry &e : entries)
            out << e.key[0].toString() + "/" + e.key[1].toString() + " " + day(e.from) +
                       (e.values.isEmpty() ? QString() : " " + e.values[0].toString());
        return out;
    };
    QCOMPARE(text(lookup.allOn(QDate(2015, 2, 1))), QStringList{"A1/01 2015-01-01 1.5"});
    QCOMPARE(text(lookup.allOn(QDate(2015, 8, 1))), (QStringList{"A1/01 2015-07-01 1.8", "A1/02 2015-03-01 0.4"}));
    QCOMPARE(text(lookup.allOn(QDate(2014, 1, 1))), QStringList{});
    QCOMPARE(text(lookup.firstDates()), (QStringList{"A1/01 2015-01-01", "A1/02 2015-03-01"}));
    QCOMPARE(text(lookup.series({"A1", "01"})), (QStringList{"A1/01 2015-01-01 1.5", "A1/01 2015-07-01 1.8"}));
}

// Records priced by the price valid on each record's own date, in one statement.
void TestDatedValues::insideAStatement()
{
    TestDb t;
    seedPrices(t);
    SqlQuery::run(t.db(), "create table testrec (id integer, dt datetime, gzcode varchar(20) collate nocase,"
                          " gxcode varchar(20) collate nocase)");
    const struct {
        int id;
        const char *dt, *process;
    } records[] = {{1, "2014-12-31 00:00:00", "01"},
                   {2, "2015-06-30 17:00:00", "01"},
                   {3, "2015-07-01 00:00:00", "01"},
                   {4, "2015-03-01 09:00:00", "02"}};
    for (const auto &r : records)
        t.insert("testrec", {{"id", r.id}, {"dt", r.dt}, {"gzcode", "a1"}, {"gxcode", r.process}});
    // validCondition builds the join condition for alias p against the row date r.dt. Traced:
    // record 1 (2014-12-31) matches no price and reads as 无; record 2 (June 30, 17:00) gets 1.5;
    // record 3 gets the July price 1.8; record 4 (March 1, 09:00) gets 0.4, priced at 08:30 that
    // same day.
    SqlQuery q(t.db(), "select r.id, p.price from testrec r left join testprice p on p.gzcode = r.gzcode and"
                       " p.gxcode = r.gxcode and " +
                           DatedLookup::validCondition(kPrices, "p", "r.dt") + " order by r.id");
    q.exec();
    QStringList got;
    while (q.next())
        got << q.value(0).toString() + "=" + (q.value(1).isNull() ? QString("无") : q.value(1).toString());
    QCOMPARE(got, (QStringList{"1=无", "2=1.5", "3=1.8", "4=0.4"}));
}

void TestDatedValues::wageParameters()
{
    TestDb t;
    // The delivered examples hold from long ago; a new limit from July.
    t.insert("wageparam", {{"name", "社保基数上限"}, {"dt", DbDateText(QDate(2015, 7, 1))}, {"pvalue", 25000}});
    t.insert("wageparam", {{"name", "夜班津贴"}, {"dt", DbDateText(QDate(2015, 7, 1))}, {"pvalue", 15}});
    QString why;
    // Before July the delivered value applies. From July 1 the row inserted above replaces it.
    QCOMPARE(WageParamValues::valueOn(t.db(), "社保基数上限", QDate(2015, 6, 1), &why), std::optional<double>(22311));
    QCOMPARE(WageParamValues::valueOn(t.db(), "社保基数上限", QDate(2015, 7, 1), &why), std::optional<double>(25000));
    // 夜班津贴 starts only in July, so on June 1 there is no value, and why gives the earliest start.
    QVERIFY(!WageParamValues::valueOn(t.db(), "夜班津贴", QDate(2015, 6, 1), &why));
    QCOMPARE(why, QString("工资参数“夜班津贴”在2015-06-01没有有效的值（最早的值从2015-07-01起）"));
    // A name with no rows at all gets the shorter refusal that only says it does not exist.
    QVERIFY(!WageParamValues::valueOn(t.db(), "夜班补贴", QDate(2015, 6, 1), &why));
    QCOMPARE(why, QString("没有工资参数“夜班补贴”"));

    // A month's values read at once say the same.
    const WageParamValues::ValuesOn june(t.db(), QDate(2015, 6, 1));
    QCOMPARE(june.value("社保基数上限"), std::optional<double>(22311));
    QCOMPARE(june.value("养老个人比例"), std::optional<double>(0.08));
    QVERIFY(!june.value("夜班津贴", &why));
    QCOMPARE(why, QString("工资参数“夜班津贴”在2015-06-01没有有效的值（最早的值从2015-07-01起）"));
    // known separates a name that exists but has no value on the day from a name with no rows at
    // all.
    QVERIFY(june.known("夜班津贴"));
    QVERIFY(!june.known("夜班补贴"));
    // The delivered names (the three overtime rates among them) and 夜班津贴.
    QCOMPARE(WageParamValues::names(t.db()).size(), 13);
}

QTEST_GUILESS_MAIN(TestDatedValues)
#include "tst_datedvalues.moc"
