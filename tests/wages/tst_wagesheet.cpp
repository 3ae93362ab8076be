// The wage sheet in the core: preparing, loading, calculating, saving and regenerating a month.

#include "store/AppError.h"
#include "store/Sql.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

void addPiecework(TestDb &t, const QString &wkcode, const QString &dt, double sl, double je)
{
    static int pid = 0;
    t.insert("jjdata", {{"pid", ++pid}, {"dt", dt}, {"wkcode", wkcode}, {"sl", sl}, {"je", je}});
}

// Two departments, three employed workers and one who left.
void seedRoster(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    addWorker(t, "0003", "王五", "01");
    addWorker(t, "0001", "张三", "02");
    addWorker(t, "0002", "李四", "01");
    addWorker(t, "0004", "赵六", "01", 1);
}

QString shown(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'f', 2) : QStringLiteral("null");
}

// One item's values down the sheet: "0.00 null 12.50".
QString columnOf(const WageSheet &s, const QString &fname)
{
    QStringList out;
    const int i = s.itemIndex(fname);
    for (int r = 0; r < s.rowCount(); ++r)
        out << shown(s.value(r, i));
    return out.join(' ');
}

// The sheet's lines by code, and the roster as the database orders it by department and code.
QStringList codesOnSheet(const WageSheet &s)
{
    QStringList codes;
    for (int r = 0; r < s.rowCount(); ++r)
        codes << s.worker(r).wkcode;
    return codes;
}

QStringList rosterInDatabaseOrder(TestDb &t)
{
    QStringList codes;
    SqlQuery q(t.db(), "select wkcode from worker order by bmcode, wkcode");
    q.exec();
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

int rowOf(const WageSheet &s, const QString &wkcode)
{
    for (int r = 0; r < s.rowCount(); ++r)
        if (s.worker(r).wkcode == wkcode)
            return r;
    return -1;
}

// The stored records of a month, one line each, for comparing before and after.
QString stored(TestDb &t, int year, int month)
{
    QStringList cols;
    for (const WageItem &item : WageItems::list(t.db()))
        cols << QStringLiteral("quote(%1)").arg(item.fname);
    SqlQuery q(t.db(), QStringLiteral("select wkcode||' '||%1 from gzdata where xyear=%2 and xmonth=%3 order by wkcode")
                           .arg(cols.join("||' '||"))
                           .arg(year)
                           .arg(month));
    q.exec();
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    return lines.join('\n');
}

} // namespace

class WageSheetTest : public QObject {
    Q_OBJECT

private slots:
    void firstLoadPreparesTheMonth();
    void laterLoadsAddNothingRegenerateStartsAgain();
    void prepareIsAllOrNothing();
    void monthWithoutItemsIsRefused();
    void itemOrderDecidesWhatAFormulaSees();
    void firstFormulaByNumberIsUsed();
    void conditionsAndFailures_data();
    void conditionsAndFailures();
    void failedFormulaLeavesNullThatReadsZero();
    void pieceTotalsAreTheMonths();
    void codesInAnotherLetterCaseAreTheSameWorker();
    void linesInDepartmentAndCodeOrder();
    void yearToDateAddsAsTheDatabaseDoes();
    void largeMonthReadInTwoHalves();
    void textItemsAreWrittenAsText();
    void textThatIsNotANumberRefusesTheLoad();
    void failedSaveLeavesTheMonthAsItWas();
    void recordOfMissingWorkerIsDroppedBySave();
    void saveWritesTheSheetWhateverWasStored_data();
    void saveWritesTheSheetWhateverWasStored();
    void formulaResultsAreRoundedAsMoney_data();
    void formulaResultsAreRoundedAsMoney();
    void typedValues_data();
    void typedValues();
    void storedTextIsWrittenBackAsItWas();
    void valueWithTooManyDigitsRefusesTheLoad();
    void failuresAreCountedPerFormula();
    void readOnlyLoadWritesNothing();
};

void WageSheetTest::firstLoadPreparesTheMonth()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本工资", "计件工资"});
    addTextItem(t, "备注", 8);
    t.insert("worker", {{"wkcode", "0005"}, {"wkname", "孙七"}, {"bmcode", "09"}, {"state", 0}});

    WageSheet s(t.db());
    QVERIFY(!s.isLoaded());
    QCOMPARE(s.month(), (WageMonth{0, 0}));
    s.load({2015, 1});

    QCOMPARE(t.scalar("select group_concat(xh||fname||xmname||ftype||'/'||fsize, ' ') from gzxm_m"
                      " where xyear=2015 and xmonth=1")
                 .toString(),
             t.scalar("select group_concat(xh||fname||xmname||ftype||'/'||fsize, ' ') from gzxm").toString());
    // One record per employed worker; the one who left has none.
    QCOMPARE(t.scalar("select group_concat(wkcode, ',') from (select wkcode from gzdata order by wkcode) s").toString(),
             QString("0001,0002,0003,0005"));

    QCOMPARE(s.month(), (WageMonth{2015, 1}));
    QCOMPARE(s.itemCount(), 3);
    QStringList lines;
    for (int r = 0; r < s.rowCount(); ++r) {
        const SheetWorker &w = s.worker(r);
        lines << QStringList{w.bmcode, w.bmname, w.wkcode, w.wkname, w.sex}.join('|');
    }
    // Department code, then worker code; a department that does not exist has no name.
    QCOMPARE(lines, QStringList({"01|一车间|0002|李四|男", "01|一车间|0003|王五|男", "02|二车间|0001|张三|男",
                                 "09||0005|孙七|"}));
    QCOMPARE(columnOf(s, "f1"), QString("0.00 0.00 0.00 0.00"));
    QCOMPARE(columnOf(s, "f3"), QString("null null null null"));
}

void WageSheetTest::laterLoadsAddNothingRegenerateStartsAgain()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本工资"});
    WageSheet s(t.db());
    s.load({2015, 1});
    s.setValue(rowOf(s, "0001"), 0, 800);
    s.save();

    // A prepared month is only read: it loads while another program holds the write lock
    // (a write would wait for the lock and then fail).
    if (!TestDb::onServer()) {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(t.dm().databasePath());
        QVERIFY(other.open() && QSqlQuery(other).exec("begin immediate"));
        s.load({2015, 1});
        QSqlQuery(other).exec("rollback");
        other.close();
    }
    QSqlDatabase::removeDatabase("other");

    addWorker(t, "0009", "新人", "01");
    addItems(t, {"奖金"});
    s.load({2015, 1});
    QCOMPARE(s.rowCount(), 3);
    QCOMPARE(s.itemCount(), 1);
    QCOMPARE(t.count("gzxm_m"), 1);
    QCOMPARE(shown(s.value(rowOf(s, "0001"), 0)), QString("800.00"));

    s.regenerate({2015, 1}, s.version());
    QCOMPARE(s.rowCount(), 4);
    QCOMPARE(s.itemCount(), 2);
    QCOMPARE(columnOf(s, "f1"), QString("0.00 0.00 0.00 0.00"));
    QCOMPARE(t.scalar("select count(*) from gzdata where f1<>0").toInt(), 0);
}

void WageSheetTest::prepareIsAllOrNothing()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本工资"});
    t.exec("create trigger no_rows before insert on gzdata begin select raise(abort, 'disk on fire'); end");
    WageSheet s(t.db());
    QVERIFY_THROWS_EXCEPTION(DbError, s.load({2015, 1}));
    QCOMPARE(t.count("gzxm_m"), 0); // no snapshot without its records
    QVERIFY(!s.isLoaded());
}

void WageSheetTest::monthWithoutItemsIsRefused()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本工资"});
    WageSheet s(t.db());
    s.load({2015, 1});
    t.exec("delete from gzxm");
    try {
        s.load({2015, 2});
        QFAIL("loaded a month without items");
    } catch (const DbError &) {
        QFAIL("a database error instead of a refusal");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("2015-02月份没有工资项目，不能调出。请先在“工资项目定义”中增加项目"));
    }
    // The sheet still shows January, month and lines together.
    QCOMPARE(s.month(), (WageMonth{2015, 1}));
    QCOMPARE(s.rowCount(), 3);
}

void WageSheetTest::itemOrderDecidesWhatAFormulaSees()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"计件", "双倍", "前项"});
    addPiecework(t, "0001", "2015-01-10 00:00:00", 10, 300);
    addFormula(t, "f1", "JJe");
    addFormula(t, "f2", "f1*2"); // after f1: sees the new f1 at once
    addFormula(t, "f3", "f2+1");
    WageSheet s(t.db());
    s.load({2015, 1});
    s.calculate();
    const int r = rowOf(s, "0001");
    QCOMPARE(shown(s.value(r, 1)), QString("600.00"));
    QCOMPARE(shown(s.value(r, 2)), QString("601.00"));
    s.save();

    // Reading an item that comes later in the snapshot takes its old value: two runs.
    t.exec("update gzgs set fname='f1', gs='f3' where xh=1");
    t.exec("update gzgs set fname='f3', gs='JJe' where xh=3");
    s.load({2015, 1});
    s.calculate();
    QCOMPARE(shown(s.value(r, 0)), QString("601.00")); // f3 as it was
    QCOMPARE(shown(s.value(r, 2)), QString("300.00"));
    s.calculate();
    QCOMPARE(shown(s.value(r, 0)), QString("300.00"));
    QCOMPARE(shown(s.value(r, 1)), QString("600.00"));
}

void WageSheetTest::firstFormulaByNumberIsUsed()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"甲", "乙", "丙"});
    t.insert("gzgs", {{"xh", 9}, {"fname", "f3"}, {"gs", "99"}, {"con", ""}});
    t.insert("gzgs", {{"xh", 4}, {"fname", "f3"}, {"gs", "4"}, {"con", ""}});
    WageSheet s(t.db());
    s.load({2015, 1});
    QVERIFY(s.hasFormula(2));
    QVERIFY(!s.hasFormula(0));
    s.calculate();
    QCOMPARE(columnOf(s, "f3"), QString("4.00 4.00 4.00"));
}

void WageSheetTest::conditionsAndFailures_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("expected"); // f2 of the three workers: 0002 (typed 5), 0003, 0001

    // 0002: quantity 150, amount 2000; 0003: quantity 80, amount 900; 0001: no piece-work.
    QTest::newRow("holds only for 150") << "JJe*0.1" << "JSl>=100" << "200.00 7.00 7.00";
    QTest::newRow("empty condition holds") << "JJe*0.1" << "" << "200.00 90.00 0.00";
    QTest::newRow("value 2 does not hold") << "1" << "(JSl>0)+(JJe>0)" << "5.00 7.00 7.00";
    QTest::newRow("failed condition does not hold") << "1" << "(JSl" << "5.00 7.00 7.00";
    QTest::newRow("rounded half away from zero") << "1234.567" << "" << "1234.57 1234.57 1234.57";
    QTest::newRow("rounded down") << "99.994" << "" << "99.99 99.99 99.99";
    QTest::newRow("failure empties even when the condition fails") << "1/0" << "0" << "null null null";
    QTest::newRow("unknown name fails") << "f9+1" << "" << "null null null";
    QTest::newRow("upper-case item code fails") << "F1+1" << "" << "null null null";
    QTest::newRow("text that reads as a number") << "\"12.346\"" << "" << "12.35 12.35 12.35";
    QTest::newRow("text that does not") << "\"abc\"" << "" << "null null null";
    QTest::newRow("empty row value reads 0") << "f3+1" << "" << "1.00 1.00 1.00";
}

void WageSheetTest::conditionsAndFailures()
{
    QFETCH(QString, formula);
    QFETCH(QString, condition);
    QFETCH(QString, expected);
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本", "奖金"});
    addTextItem(t, "备注", 10);
    addPiecework(t, "0002", "2015-01-05 00:00:00", 100, 1500);
    addPiecework(t, "0002", "2015-01-31 00:00:00", 50, 500);
    addPiecework(t, "0003", "2015-01-20 00:00:00", 80, 900);
    addFormula(t, "f2", formula, condition);
    WageSheet s(t.db());
    s.load({2015, 1});
    s.setValue(0, 1, 5); // typed for 0002
    s.setValue(1, 1, 7);
    s.setValue(2, 1, 7);
    s.calculate();
    QCOMPARE(columnOf(s, "f2"), expected);
}

void WageSheetTest::failedFormulaLeavesNullThatReadsZero()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"甲", "乙", "丙", "丁", "被除数", "除数", "后项"});
    addFormula(t, "f5", "100");
    addFormula(t, "f7", "f5/f6"); // f6 typed
    WageSheet s(t.db());
    s.load({2015, 1});
    s.setValue(0, 5, 4);
    s.calculate();
    QCOMPARE(columnOf(s, "f7"), QString("25.00 null null"));
    s.save();
    QCOMPARE(t.scalar("select count(*) from gzdata where f7 is null").toInt(), 2);

    // The next calculation reads the stored empty item as 0.
    t.exec("update gzgs set fname='f1', gs='f7+1' where xh=1");
    s.load({2015, 1});
    QCOMPARE(columnOf(s, "f7"), QString("25.00 null null"));
    s.calculate();
    QCOMPARE(columnOf(s, "f1"), QString("26.00 1.00 1.00"));
}

void WageSheetTest::pieceTotalsAreTheMonths()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"计件金额", "计件数量"});
    addFormula(t, "f1", "JJe");
    addFormula(t, "f2", "JSl");
    addPiecework(t, "0001", "2014-12-31 23:59:59", 1, 1000);
    addPiecework(t, "0001", "2015-01-01 00:00:00", 2, 10.25);
    addPiecework(t, "0001", "2015-01-31 18:00:00", 3, 20.5);
    addPiecework(t, "0001", "2015-02-01 00:00:00", 4, 2000);
    addPiecework(t, "0002", "2015-01-15", 5, 7); // a date without time of day still counts
    t.insert("jjdata", {{"pid", 900}, {"dt", "2015-01-15 00:00:00"}, {"wkcode", "0003"}, {"sl", 6}}); // no amount
    WageSheet s(t.db());
    s.load({2015, 1});
    s.calculate();
    QCOMPARE(columnOf(s, "f1"), QString("7.00 0.00 30.75")); // 0002, 0003, 0001
    QCOMPARE(columnOf(s, "f2"), QString("5.00 6.00 5.00"));

    // Worked out by hand: 0002 one record on the 15th; 0003 six pieces without an amount;
    // 0001 the 1st and the 31st, not the records either side of the month.
    const struct {
        const char *wkcode;
        double amount, quantity;
    } expected[] = {{"0002", 7, 5}, {"0003", 0, 6}, {"0001", 30.75, 5}};
    for (const auto &e : expected) {
        QCOMPARE(s.pieceAmount(rowOf(s, e.wkcode)), e.amount);
        QCOMPARE(s.pieceQuantity(rowOf(s, e.wkcode)), e.quantity);
    }
}

void WageSheetTest::textItemsAreWrittenAsText()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本"});
    addTextItem(t, "工号牌", 8);
    WageSheet s(t.db());
    s.load({2015, 1});
    s.setValue(0, 1, 12.5);
    s.setValue(1, 1, 1234.57);
    s.save();
    QCOMPARE(t.scalar("select group_concat(typeof(f2)||':'||f2, ' ') from"
                      " (select f2 from gzdata where f2 is not null order by wkcode) s")
                 .toString(),
             QString("text:12.5 text:1234.57"));
    s.load({2015, 1});
    QCOMPARE(columnOf(s, "f2"), QString("12.50 1234.57 null"));

    // Too wide for the item: nothing is written.
    const QString before = stored(t, 2015, 1);
    QCOMPARE(s.checkValue(1, 123456789), QString("工号牌最多8个字符"));
    QCOMPARE(s.checkValue(1, 12345678), QString());
    QCOMPARE(s.checkValue(0, 123456789), QString());
    s.setValue(2, 1, 123456789);
    try {
        s.save();
        QFAIL("saved a text too wide for its item");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("员工[0001]张三：工号牌最多8个字符"));
    }
    QCOMPARE(stored(t, 2015, 1), before);
}

void WageSheetTest::textThatIsNotANumberRefusesTheLoad()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本"});
    addTextItem(t, "备注", 10);
    WageSheet s(t.db());
    s.load({2015, 1});
    t.exec("update gzdata set f2=' 12 ' where wkcode='0002'");
    s.load({2015, 1});
    QCOMPARE(columnOf(s, "f2"), QString("12.00 null null"));

    t.exec("update gzdata set f2='病假' where wkcode='0003'");
    try {
        s.load({2015, 1});
        QFAIL("loaded a value that is not a number");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("员工[0003]王五的“备注”存的是“病假”，不是数值。2015-01月份的工资数据不能调出，"
                                      "以免保存时把它清空，请先改正这项数据"));
    }
    QCOMPARE(t.scalar("select f2 from gzdata where wkcode='0003'").toString(), QString("病假"));
}

void WageSheetTest::failedSaveLeavesTheMonthAsItWas()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本", "奖金"});
    addFormula(t, "f2", "f1*0.1");
    WageSheet s(t.db());
    s.load({2015, 1});
    for (int r = 0; r < s.rowCount(); ++r)
        s.setValue(r, 0, 1000 * (r + 1));
    s.calculate();
    s.save();
    const QString before = stored(t, 2015, 1);

    // The write of the second of the three rows fails: the row written before it goes back too.
    // The save updates stored rows on SQLite and writes them anew on a server: either write fails.
    t.exec("create trigger half_way before update on gzdata when new.wkcode='0003'"
           " begin select raise(abort, 'disk full'); end");
    t.exec("create trigger half_way_new before insert on gzdata when new.wkcode='0003'"
           " begin select raise(abort, 'disk full'); end");
    for (int r = 0; r < s.rowCount(); ++r)
        s.setValue(r, 0, 1);
    s.calculate();
    QVERIFY_THROWS_EXCEPTION(DbError, s.save());
    QCOMPARE(stored(t, 2015, 1), before);
    QVERIFY(before.contains("0003 2000.0 200.0"));

    // The sheet still holds everything: once the fault is gone the save goes through.
    t.exec("drop trigger half_way");
    t.exec("drop trigger half_way_new");
    s.save();
    QCOMPARE(stored(t, 2015, 1), QString("0001 1.0 0.1\n0002 1.0 0.1\n0003 1.0 0.1"));
}

// The database compares codes without regard to letter case: the records, the year's earlier
// months and the month's own row may spell a worker's code otherwise than the sheet does, and
// the calculation and the save still find them, and only them.
void WageSheetTest::codesInAnotherLetterCaseAreTheSameWorker()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    addWorker(t, "K01", "张三", "01");
    addWorker(t, "K02", "李四", "01");
    addItems(t, {"基本", "计件", "累计"});
    addFormula(t, "f2", "JJe");
    addFormula(t, "f3", "YTD(f1) + 1000*YTDN");
    addPiecework(t, "K01", "2015-02-03 00:00:00", 1, 12.5);
    addPiecework(t, "k02", "2015-02-04 00:00:00", 1, 7);
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "K01"}, {"f1", 100}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "k02"}, {"f1", 40}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 2}, {"wkcode", "k01"}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 2}, {"wkcode", "K02"}});
    WageSheet s(t.db());
    s.load({2015, 2});
    QCOMPARE(s.rowCount(), 2);
    QVERIFY(s.calculate().isEmpty());
    QCOMPARE(columnOf(s, "f2"), QString("12.50 7.00"));
    QCOMPARE(columnOf(s, "f3"), QString("2100.00 2040.00"));
    // Another tool respells a stored code: the save still writes over that row.
    t.exec("update gzdata set wkcode='K01' where xyear=2015 and xmonth=2 and wkcode='k01'");
    s.save();
    QCOMPARE(t.scalar("select count(*) from gzdata where xyear=2015 and xmonth=2").toInt(), 2);
    QCOMPARE(t.scalar("select f2 from gzdata where xyear=2015 and xmonth=2 and wkcode='K01'").toDouble(), 12.5);
    QCOMPARE(t.scalar("select f3 from gzdata where xyear=2015 and xmonth=2 and wkcode='K01'").toDouble(), 2100.0);
    QCOMPARE(t.scalar("select f3 from gzdata where xyear=2015 and xmonth=2 and wkcode='K02'").toDouble(), 2040.0);
}

// YTD adds the year's earlier months as the database's sum() does, month after month, to the
// last bit (0.1 + 0.2 + 0.3 is not 0.3 + 0.2 + 0.1), skips empty values and counts their rows
// in YTDN; a code spelt otherwise in some month is the same worker. A value stored as text
// (by another tool) is read as SQLite reads it.
void WageSheetTest::yearToDateAddsAsTheDatabaseDoes()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    for (const char *code : {"K01", "K02", "K03", "K04"})
        addWorker(t, code, code, "01");
    addItems(t, {"基本", "差额", "次数"});
    addFormula(t, "f2", "(YTD(f1) - 0.6) * 10000000000000000");
    addFormula(t, "f3", "YTDN");
    const QList<std::tuple<int, const char *, QVariant>> earlier{
        {1, "K01", 0.1}, {2, "K01", 0.2}, {3, "K01", 0.3}, {1, "K02", 0.3}, {2, "k02", 0.2}, {3, "K02", 0.1},
        {1, "K03", QVariant()}, {2, "K03", 0.5}, {3, "K03", 0.1}, {1, "K04", 0.2}, {2, "K04", 0.4}};
    for (const auto &[month, code, f1] : earlier)
        t.insert("gzdata", {{"xyear", 2015}, {"xmonth", month}, {"wkcode", code}, {"f1", f1}});
    t.insert("gzdata", {{"xyear", 2014}, {"xmonth", 12}, {"wkcode", "K01"}, {"f1", 5}});
    WageSheet s(t.db());
    s.load({2015, 4});
    QVERIFY2(s.calculate().isEmpty(), qPrintable(s.failureLines().join("; ")));
    QCOMPARE(columnOf(s, "f2"), QString("1.11 0.00 0.00 1.11"));
    QCOMPARE(columnOf(s, "f3"), QString("4.00 4.00 4.00 3.00"));

    // Text in a number's column (a server refuses it): "0.2元" reads as 0.2, "病假" as 0.
    if (TestDb::onServer())
        return;
    t.exec("update gzdata set f1 = '0.2元' where xyear = 2015 and xmonth = 1 and wkcode = 'K04'");
    t.exec("update gzdata set f1 = '病假' where xyear = 2015 and xmonth = 1 and wkcode = 'K03'");
    s.load({2015, 4});
    QVERIFY2(s.calculate().isEmpty(), qPrintable(s.failureLines().join("; ")));
    QCOMPARE(columnOf(s, "f2"), QString("1.11 0.00 0.00 1.11"));
    QCOMPARE(columnOf(s, "f3"), QString("4.00 4.00 4.00 3.00"));
}

// Lines stand as the database orders department and code: no department first, departments
// that differ in letter case only as one, A-Z as a-z and nothing else folded.
void WageSheetTest::linesInDepartmentAndCodeOrder()
{
    TestDb t;
    for (const char *d : {"b1", "A2", "a10", "Ｂ0"})
        t.insert("depart", {{"bmcode", d}, {"bmname", d}});
    const QList<std::pair<QString, QVariant>> roster{
        {"w5", "b1"}, {"W1", "B1"}, {"x3", QVariant()}, {"A9", "a10"}, {"a0", "A2"}, {"Ｗ0", "b1"},
        {"10", "Ｂ0"}, {"9", "A2"},  {"w10", "b1"},       {"Z", QVariant()}, {"b", "a10"}};
    for (const auto &[code, dept] : roster)
        t.insert("worker", {{"wkcode", code}, {"wkname", code}, {"bmcode", dept}, {"sex", "男"}, {"state", 0}});
    addItems(t, {"基本"});
    WageSheet s(t.db());
    s.load({2015, 3});
    const QStringList shown = codesOnSheet(s);
    QCOMPARE(shown, rosterInDatabaseOrder(t));
    if (!TestDb::onServer()) // a server puts an empty department last
        QCOMPARE(shown.first(), QString("x3"));
}

// A month of a few thousand lines is read in two halves by code, the upper half on a second
// connection: the halves meet exactly once per row however the codes' letters are cased, and
// what each line holds (a number, an empty value, a text as stored, a value that refuses the
// load) is as one read would give it.
void WageSheetTest::largeMonthReadInTwoHalves()
{
    if (TestDb::onServer())
        QSKIP("a server's month is read whole");
    TestDb t;
    for (const char *d : {"d1", "D2", "d3"})
        t.insert("depart", {{"bmcode", d}, {"bmname", d}});
    // Codes w0001..w2400, every third with a capital W, so that the middle of the month as the
    // database orders codes falls among codes of both cases.
    t.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2400)"
           " insert into worker(wkcode, wkname, bmcode, sex, state)"
           " select case when i % 3 = 0 then 'W' else 'w' end || substr('000' || i, -4), 'n' || i,"
           " case i % 4 when 0 then null when 1 then 'd1' when 2 then 'D2' else 'd3' end, '女', 0 from n");
    addItems(t, {"基本"});
    addTextItem(t, "工号", 10);
    WageSheet s(t.db());
    s.load({2015, 1});
    t.exec("update gzdata set f1 = cast(substr(wkcode, 2) as integer) * 0.5 where cast(substr(wkcode, 2) as integer) % 7 <> 0");
    t.exec("update gzdata set f1 = null where cast(substr(wkcode, 2) as integer) % 7 = 0");
    t.exec("update gzdata set f2 = '007' where wkcode in ('W1200', 'w2399', 'w0001')");
    s.load({2015, 1});

    QCOMPARE(codesOnSheet(s), rosterInDatabaseOrder(t));
    for (int r = 0; r < s.rowCount(); ++r) {
        const int number = s.worker(r).wkcode.mid(1).toInt();
        const std::optional<double> expected = number % 7 == 0 ? std::nullopt : std::optional<double>(number * 0.5);
        QCOMPARE(s.value(r, 0), expected);
    }
    for (const char *code : {"W1200", "w2399", "w0001"})
        QCOMPARE(s.cellText(rowOf(s, code), 1), QString("007"));
    s.setValue(rowOf(s, "w0002"), 0, 3);
    s.save();
    QCOMPARE(t.scalar("select count(*) from gzdata where xyear = 2015 and xmonth = 1").toInt(), 2400);
    QCOMPARE(t.scalar("select group_concat(quote(f2)) from gzdata where f2 is not null").toString(),
             QString("'007','007','007'"));
    QCOMPARE(t.scalar("select f1 from gzdata where wkcode = 'w0002'").toDouble(), 3.0);

    // A value that is not a number in either half refuses the load with its worker.
    for (const char *code : {"w0005", "w2398"}) {
        t.exec(QString("update gzdata set f2 = '病假' where wkcode = '%1'").arg(code));
        try {
            s.load({2015, 1});
            QFAIL("loaded a value that is not a number");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QString("员工[%1]").arg(code)), qPrintable(e.message()));
        }
        t.exec(QString("update gzdata set f2 = null where wkcode = '%1'").arg(code));
    }
}

void WageSheetTest::recordOfMissingWorkerIsDroppedBySave()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本"});
    WageSheet s(t.db());
    s.load({2015, 1});
    s.load({2015, 2});
    t.exec("delete from worker where wkcode='0003'");
    s.load({2015, 1});
    QCOMPARE(s.rowCount(), 2);
    QCOMPARE(t.scalar("select count(*) from gzdata where xyear=2015 and xmonth=1").toInt(), 3);
    s.save();
    QCOMPARE(t.scalar("select group_concat(wkcode) from (select wkcode from gzdata where xyear=2015 and xmonth=1"
                      " order by wkcode) s")
                 .toString(),
             QString("0001,0002"));
    // Only the saved month changes.
    QCOMPARE(t.scalar("select count(*) from gzdata where xyear=2015 and xmonth=2").toInt(), 3);
}

void WageSheetTest::saveWritesTheSheetWhateverWasStored_data()
{
    // SQL run after the sheet is loaded, behind its back (as another tool would, without
    // raising the month's version), and the month as the save leaves it.
    QTest::addColumn<QString>("behind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QString() << "0001 1.0 0.1\n0002 2.0 0.2\n0003 3.0 0.3";
    QTest::newRow("a row deleted") << "delete from gzdata where wkcode='0002'"
                                   << "0001 1.0 0.1\n0002 2.0 0.2\n0003 3.0 0.3";
    QTest::newRow("a row of a lost worker added")
        << "insert into gzdata(xyear,xmonth,wkcode,f1) values(2015,1,'0009',7)"
        << "0001 1.0 0.1\n0002 2.0 0.2\n0003 3.0 0.3";
    // The last row gives way to another worker's, which takes its rowid: the rowids the sheet
    // was loaded with no longer name its lines.
    QTest::newRow("a row replaced under its rowid")
        << "delete from gzdata where wkcode='0003'; insert into gzdata(xyear,xmonth,wkcode,f1) values(2015,1,'0009',7)"
        << "0001 1.0 0.1\n0002 2.0 0.2\n0003 3.0 0.3";
    // An item added after the month was prepared is not on its sheet: its column is written as
    // for a new row, whatever it held.
    QTest::newRow("an item added since")
        << "alter table gzdata add f3 float default 0; update gzdata set f3=5"
        << "0001 1.0 0.1 0.0\n0002 2.0 0.2 0.0\n0003 3.0 0.3 0.0";
}

void WageSheetTest::saveWritesTheSheetWhateverWasStored()
{
    QFETCH(QString, behind);
    QFETCH(QString, expected);
    if (TestDb::onServer())
        QSKIP("reads SQLite's rowids and table catalogue; the other saves of this test run on the server");
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本", "奖金"});
    addFormula(t, "f2", "f1*0.1");
    WageSheet s(t.db());
    s.load({2015, 1});
    const QString rowids = t.scalar("select group_concat(rowid) from gzdata").toString();
    for (const QString &sql : behind.split("; ", Qt::SkipEmptyParts))
        t.exec(sql);
    for (int r = 0; r < s.rowCount(); ++r)
        s.setValue(r, 0, s.worker(r).wkcode.toInt());
    s.calculate();
    s.save();

    QStringList cols{"wkcode"};
    for (const QString &c : QStringList{"f1", "f2", "f3"})
        if (t.scalar(QStringLiteral("select count(*) from pragma_table_info('gzdata') where name='%1'").arg(c)).toInt())
            cols << QStringLiteral("quote(%1)").arg(c);
    QCOMPARE(t.scalar(QStringLiteral("select group_concat(line, char(10)) from (select %1 as line from gzdata"
                                     " where xyear=2015 and xmonth=1 order by wkcode)")
                          .arg(cols.join("||' '||")))
                 .toString(),
             expected);
    // A save rewrites the month's rows where they lie, so that it costs the same however many
    // months the file holds.
    if (behind.isEmpty())
        QCOMPARE(t.scalar("select group_concat(rowid) from gzdata").toString(), rowids);
}

void WageSheetTest::formulaResultsAreRoundedAsMoney_data()
{
    QTest::addColumn<double>("f1");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.005 x 3") << 0.005 << "f1*3" << "0.02";
    QTest::newRow("291.65 x 0.1") << 291.65 << "f1*0.1" << "29.17";
    QTest::newRow("0.815 x -5") << 0.815 << "f1*-5" << "-4.08";
    QTest::newRow("1.005") << 1.005 << "f1" << "1.01";
    QTest::newRow("2.675") << 2.675 << "f1" << "2.68";
    QTest::newRow("12345678.905") << 12345678.905 << "f1" << "12345678.91";
    QTest::newRow("1234.567") << 1234.567 << "f1" << "1234.57";
    QTest::newRow("99.994") << 99.994 << "f1" << "99.99";
    QTest::newRow("-0.125") << -0.125 << "f1" << "-0.13";
}

// Rounded as an accountant rounds, and stored so.
void WageSheetTest::formulaResultsAreRoundedAsMoney()
{
    QFETCH(double, f1);
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    TestDb t;
    seedRoster(t);
    addItems(t, {"基数", "结果"});
    addFormula(t, "f2", formula);
    WageSheet s(t.db());
    s.load({2015, 1});
    s.setValue(0, 0, f1);
    s.calculate();
    s.save();
    QCOMPARE(t.scalar("select f2 from gzdata where wkcode='0002'").toDouble(), expected.toDouble());
    QCOMPARE(QString::number(*s.value(0, 1), 'f', 2), expected);
}

void WageSheetTest::typedValues_data()
{
    QTest::addColumn<QString>("fname");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("value"); // as held afterwards
    QTest::newRow("rounded as money") << "f1" << "1.005" << "" << "1.01";
    QTest::newRow("blanks around") << "f1" << " -2.675 " << "" << "-2.68";
    QTest::newRow("empty is empty") << "f1" << "" << "" << "null";
    QTest::newRow("15 digits") << "f1" << "123456789.012345" << "" << "123456789.01";
    QTest::newRow("16 digits") << "f1" << "1234567890.123456" << "基本最多15位有效数字" << "7.00";
    QTest::newRow("card number") << "f2" << "6222020200112233445" << "卡号最多15位有效数字" << "7.00";
    QTest::newRow("trailing zeros do not count") << "f2" << "12000000000000000000.00" << "卡号超出范围" << "7.00";
    QTest::newRow("largest") << "f1" << "-1000000000000" << "" << "-1000000000000.00";
    QTest::newRow("beyond") << "f1" << "1000000000000.01" << "基本超出范围" << "7.00";
    QTest::newRow("text item width") << "f2" << "123456789" << "卡号最多8个字符" << "7.00";
    QTest::newRow("no number") << "f1" << "-" << "“-”不是有效的数值。" << "7.00";
    QTest::newRow("exponent") << "f1" << "1e5" << "“1e5”不是有效的数值。" << "7.00";
}

// Checked where they are typed: refused with the reason, the value held unchanged.
void WageSheetTest::typedValues()
{
    QFETCH(QString, fname);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, value);
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本"});
    addTextItem(t, "卡号", 8);
    WageSheet s(t.db());
    s.load({2015, 1});
    const int item = s.itemIndex(fname);
    s.setValue(0, item, 7);
    std::optional<double> v = 7;
    const QString why = s.typedValue(item, typed, &v);
    QCOMPARE(why, refusal);
    if (why.isEmpty())
        s.setValue(0, item, v);
    QCOMPARE(shown(s.value(0, item)), value);
}

// What "计算" does not calculate goes back exactly as it was stored; what changed is written
// in its shortest form. Only a changed value makes the sheet differ from the database.
void WageSheetTest::storedTextIsWrittenBackAsItWas()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本"});
    addTextItem(t, "工号", 10);
    addFormula(t, "f1", "f2*2");
    WageSheet s(t.db());
    s.load({2015, 1});
    t.exec("update gzdata set f2='007' where wkcode='0001'");
    t.exec("update gzdata set f2=' 12.50 ' where wkcode='0002'");
    t.exec("update gzdata set f2='3' where wkcode='0003'");
    QSignalSpy modified(&s, &WageSheet::modifiedChanged);
    s.load({2015, 1});
    QVERIFY(!s.isModified());
    s.setValue(rowOf(s, "0003"), 1, 3); // the same value: nothing changes
    QVERIFY(!s.isModified());
    s.setValue(rowOf(s, "0002"), 1, 12.5);
    QVERIFY(!s.isModified());
    s.setValue(rowOf(s, "0003"), 1, 1000000);
    QVERIFY(s.isModified());
    s.calculate();
    QCOMPARE(columnOf(s, "f1"), QString("25.00 2000000.00 14.00")); // 0002, 0003, 0001
    s.save();
    QVERIFY(!s.isModified());
    QCOMPARE(modified.count(), 2);
    QCOMPARE(t.scalar("select group_concat(quote(f2), ' ') from (select f2 from gzdata order by wkcode) s").toString(),
             QString("'007' ' 12.50 ' '1000000'"));
}

void WageSheetTest::valueWithTooManyDigitsRefusesTheLoad()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本"});
    addTextItem(t, "卡号", 20);
    WageSheet s(t.db());
    s.load({2015, 1});
    t.exec("update gzdata set f2='622202020011223' where wkcode='0002'"); // 15 digits: kept
    s.load({2015, 1});
    QCOMPARE(*s.value(0, 1), 622202020011223.0);
    for (const char *stored : {"6222020200112233445", "1.2345678901234567e3"}) {
        t.exec(QStringLiteral("update gzdata set f2='%1' where wkcode='0003'").arg(stored));
        try {
            s.load({2015, 1});
            QFAIL("loaded a value a number cannot hold");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("员工[0003]王五的“卡号”存的是“%1”，超过15位有效数字，数值不能准确保存。"
                                                 "2015-01月份的工资数据不能调出，请先改正这项数据")
                                      .arg(stored));
        }
    }
    QCOMPARE(t.scalar("select f2 from gzdata where wkcode='0003'").toString(), QString("1.2345678901234567e3"));
}

// Each failing formula once per reason, with how many workers it failed for; a condition that
// fails counts as not holding and is named too. Every failure empties the item.
void WageSheetTest::failuresAreCountedPerFormula()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本", "除数", "奖金", "补贴", "津贴", "高温费", "全勤奖"});
    addFormula(t, "f3", "f1/f2");                 // f2 is 0 for two workers
    addFormula(t, "f4", "f9+1");                  // no such item this month
    addFormula(t, "f5", "JJE*2");                 // JJe misspelt
    addFormula(t, "f6", "f1*1000000000");         // beyond the largest amount for one worker
    addFormula(t, "f7", "100", "f2/f2=1");        // fails where f2 is 0
    WageSheet s(t.db());
    s.load({2015, 1});
    for (int r = 0; r < s.rowCount(); ++r)
        s.setValue(r, 6, 50);
    s.setValue(0, 0, 2000); // 0002
    s.setValue(0, 1, 4);
    s.setValue(1, 0, 900); // 0003
    const QList<FormulaFailure> &failures = s.calculate();
    QCOMPARE(failures.size(), 5);
    QCOMPARE(s.failureLines(),
             QStringList({"奖金 = f1/f2：除数为零（2名员工，该项已清空）",
                          "补贴 = f9+1：本月没有工资项目“f9”（3名员工，该项已清空）",
                          "津贴 = JJE*2：不认识的名称“JJE”（工资项目写作f加序号，计件金额JJe，计件数量JSl，计件加班金额JJeJB）"
                          "（3名员工，该项已清空）",
                          "高温费 = f1*1000000000：结果超出范围（1名员工，该项已清空）",
                          "全勤奖 的条件 f2/f2=1：除数为零（2名员工，按条件不成立处理）"}));
    QCOMPARE(columnOf(s, "f3"), QString("500.00 null null"));
    QCOMPARE(columnOf(s, "f6"), QString("null 900000000000.00 0.00"));
    QCOMPARE(columnOf(s, "f7"), QString("100.00 50.00 50.00"));

    // A clean run leaves no failures behind.
    t.exec("delete from gzgs");
    s.load({2015, 1});
    QVERIFY(s.calculate().isEmpty());
    QVERIFY(s.failureLines().isEmpty());
}

// Reading a month writes nothing: a month without records is refused, one carried forward
// without a snapshot shows the items its snapshot would take.
void WageSheetTest::readOnlyLoadWritesNothing()
{
    TestDb t;
    seedRoster(t);
    addItems(t, {"基本", "奖金"});
    WageSheet s(t.db());
    try {
        s.load({2015, 2}, WageSheet::Prepare::Never);
        QFAIL("read a month without data");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("2015-02月份没有工资数据"));
    }
    QCOMPARE(t.count("gzxm_m") + t.count("gzdata"), 0);
    QVERIFY(!s.isLoaded());

    t.exec("insert into gzdata(xyear,xmonth,wkcode,f1) values(2015,3,'0001',800)");
    s.load({2015, 3}, WageSheet::Prepare::Never);
    QCOMPARE(s.itemCount(), 2);
    QCOMPARE(columnOf(s, "f1"), QString("800.00"));
    QCOMPARE(t.count("gzxm_m"), 0);
}

QTEST_GUILESS_MAIN(WageSheetTest)
#include "tst_wagesheet.moc"
