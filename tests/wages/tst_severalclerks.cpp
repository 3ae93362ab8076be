// Several clerks on one wage month: two connections to one database file (two copies of the
// program), the window and jjgz-cli. A save from a sheet loaded before another save of the
// month is refused and writes nothing; what was typed stays on the sheet.

#include "app/MainDM.h"
#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/MonthVersion.h"
#include "tests/support/CliRun.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzData.h"
#include "wages/MonthCarry.h"
#include "wages/WageSheet.h"

#include <QtTest>

namespace {

const QString kStale = QStringLiteral("2015-01月份的工资数据已被其他操作员修改，请重新调出");

// Two workers, 补贴 typed, 实发 = 补贴 + 100; December 2014 already has its month.
void seed(TestDb &t)
{
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    addItems(t, {"补贴", "实发"});
    addFormula(t, "f2", "f1+100");
    WageSheet::PrepareWageMonth(t.db(), {2014, 12});
    t.exec("update gzdata set f1=7 where xmonth=12");
}

// The other copy of the program: its own connection to the same file.
struct OtherClerk {
    OtherClerk() { ok = dm.ConnectDatabase(); }
    QSqlDatabase db() const { return dm.conZt(); }
    TdmMain dm;
    bool ok = false;
};

int rowOf(const WageSheet &s, const QString &wkcode)
{
    for (int r = 0; r < s.rowCount(); ++r)
        if (s.worker(r).wkcode == wkcode)
            return r;
    return -1;
}

// January's records: code, 补贴 and 实发 as stored.
QString january(TestDb &t)
{
    SqlQuery q(t.db(), "select group_concat(wkcode||' '||quote(f1)||' '||quote(f2), '\n') from"
                       " (select * from gzdata where xyear=2015 and xmonth=1 order by wkcode)");
    return q.scalar().toString();
}

} // namespace

class SeveralClerksTest : public QObject {
    Q_OBJECT
private slots:
    void secondStaleSaveIsRefused();
    void everyWriteOfTheMonthCounts_data();
    void everyWriteOfTheMonthCounts();
    void regenerateAndCarryGoByWhatWasSeen();
    void windowAgainstTwoCommandLines();
};

// B types 22 for 张三 and calculates; A, loaded before, types 11 for 李四 and calculates: A's
// save would put 张三's old value back. It is refused, B's 22 stays, A's 11 stays on A's sheet.
void SeveralClerksTest::secondStaleSaveIsRefused()
{
    TestDb t;
    seed(t);
    OtherClerk b;
    QVERIFY(b.ok);
    WageSheet sheetA(t.db());
    WageSheet sheetB(b.db());
    sheetA.load({2015, 1});
    sheetB.load({2015, 1});

    sheetB.setValue(rowOf(sheetB, "0001"), 0, 22);
    sheetB.calculate();
    sheetB.save();
    const QString afterB = january(t);
    QCOMPARE(afterB, QString("0001 22.0 122.0\n0002 0.0 100.0"));

    sheetA.setValue(rowOf(sheetA, "0002"), 0, 11);
    sheetA.calculate();
    try {
        sheetA.save();
        QFAIL("a stale save was written");
    } catch (const StaleDataError &e) {
        QCOMPARE(e.message(), kStale);
    }
    QCOMPARE(january(t), afterB);
    QCOMPARE(*sheetA.value(rowOf(sheetA, "0002"), 0), 11.0);
    QVERIFY(sheetA.isModified());

    // Loaded again, A sees B's value and its own save goes through; now B is the one behind.
    sheetA.load({2015, 1});
    sheetA.setValue(rowOf(sheetA, "0002"), 0, 11);
    sheetA.calculate();
    sheetA.save();
    QCOMPARE(january(t), QString("0001 22.0 122.0\n0002 11.0 111.0"));
    QVERIFY_THROWS_EXCEPTION(StaleDataError, sheetB.save());
    QVERIFY_THROWS_EXCEPTION(StaleDataError, sheetB.checkCurrent());
}

// Whatever writes the month after A loaded it makes A's save refused; writes to another
// month do not.
void SeveralClerksTest::everyWriteOfTheMonthCounts_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("refused");
    QTest::newRow("save") << "save" << true;
    QTest::newRow("regenerate") << "regenerate" << true;
    QTest::newRow("carry into it") << "carry" << true;
    QTest::newRow("save of another month") << "february" << false;
    QTest::newRow("load only") << "load" << false;
}

void SeveralClerksTest::everyWriteOfTheMonthCounts()
{
    QFETCH(QString, other);
    QFETCH(bool, refused);
    TestDb t;
    seed(t);
    OtherClerk b;
    QVERIFY(b.ok);
    WageSheet sheetA(t.db());
    sheetA.load({2015, 1});
    sheetA.setValue(0, 0, 5);

    WageSheet sheetB(b.db());
    const auto saveAValue = [&sheetB](int month) {
        sheetB.load({2015, month});
        sheetB.setValue(1, 0, 3);
        sheetB.save();
    };
    if (other == "save") {
        saveAValue(1);
    } else if (other == "regenerate") {
        sheetB.load({2015, 1});
        sheetB.regenerate({2015, 1}, sheetB.version());
    } else if (other == "carry") {
        QCOMPARE(MonthCarry::carry(b.db(), {2014, 12}, {2015, 1}, true, MonthVersion::read(b.db(), {2015, 1})), 2);
    } else if (other == "february") {
        saveAValue(2);
    } else {
        sheetB.load({2015, 1});
    }
    const QString before = january(t);
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(StaleDataError, sheetA.save());
        QCOMPARE(january(t), before);
    } else {
        sheetA.save();
        QVERIFY(january(t).startsWith("0001 5.0"));
    }
}

// Regenerating and carrying into a month replace it on the clerk's word; a save in between the
// question and the work is not replaced unseen.
void SeveralClerksTest::regenerateAndCarryGoByWhatWasSeen()
{
    TestDb t;
    seed(t);
    OtherClerk b;
    QVERIFY(b.ok);
    WageSheet sheetA(t.db());
    sheetA.load({2015, 1});
    const int seenByA = sheetA.version();
    WageSheet sheetB(b.db());
    sheetB.load({2015, 1});
    sheetB.setValue(0, 0, 22);
    sheetB.save();
    const QString afterB = january(t);

    try {
        sheetA.regenerate({2015, 1}, seenByA);
        QFAIL("a stale regeneration was done");
    } catch (const StaleDataError &e) {
        QCOMPARE(e.message(), kStale);
    }
    QCOMPARE(january(t), afterB);
    try {
        MonthCarry::carry(t.db(), {2014, 12}, {2015, 1}, true, seenByA);
        QFAIL("a stale carry was done");
    } catch (const StaleDataError &e) {
        QCOMPARE(e.message(), MonthCarry::TargetChanged);
    }
    QCOMPARE(january(t), afterB);

    // With what is there now, both go ahead.
    QCOMPARE(MonthCarry::carry(t.db(), {2014, 12}, {2015, 1}, true, MonthVersion::read(t.db(), {2015, 1})), 2);
    QCOMPARE(january(t), QString("0001 7.0 0.0\n0002 7.0 0.0"));
}

// The window has 2015-01 loaded with 11 typed when "jjgz-cli calc" saves the month: "计算" in
// the window is refused without asking, nothing is written, the 11 stays in its cell. Loaded
// again and typed again, it is refused once more after "jjgz-cli regenerate" from a second
// command line; the third time it saves.
void SeveralClerksTest::windowAgainstTwoCommandLines()
{
    TestDb t;
    seed(t);
    WageSheet::PrepareWageMonth(t.db(), {2015, 1});
    TfrmGzData w(t.session());
    QVERIFY(showActive(&w));
    DataGrid *grid = child<DataGrid>(&w, "grid");
    Msg::Script s;
    tool(w, "btnLoad");
    QVERIFY(typeInCell(grid, 1, "f1", "11"));

    const Cli::Result calc = Cli::run({"calc", "2015-01", "--dir", t.dir()});
    QCOMPARE(calc.exitCode, 0);
    const QString afterCalc = january(t);
    QCOMPARE(afterCalc, QString("0001 0.0 100.0\n0002 0.0 100.0"));

    s.clear();
    tool(w, "btnCalc");
    QCOMPARE(s.texts(), QStringList{kStale});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QCOMPARE(january(t), afterCalc);
    QCOMPARE(grid->cellText(1, grid->columnIndex("f1")), QString("11.00"));

    // 调出 again (the typed 11 is given up on the clerk's word), typed again.
    s.clear();
    s.answer(true);
    tool(w, "btnLoad");
    QCOMPARE(s.texts(), QStringList{"2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？"});
    QVERIFY(typeInCell(grid, 1, "f1", "11"));
    const Cli::Result regenerate = Cli::run({"regenerate", "2015-01", "--dir", t.dir()});
    QCOMPARE(regenerate.exitCode, 0);
    s.clear();
    tool(w, "btnCalc");
    QCOMPARE(s.texts(), QStringList{kStale});
    QCOMPARE(january(t), QString("0001 0.0 0.0\n0002 0.0 0.0"));

    s.clear();
    s.answer(true);
    tool(w, "btnLoad");
    QVERIFY(typeInCell(grid, 1, "f1", "11"));
    s.clear();
    s.answer(true);
    tool(w, "btnCalc");
    QCOMPARE(s.texts(), QStringList({"确认要计算2015-01月份工资并保存吗？", "计算完毕"}));
    QCOMPARE(january(t), QString("0001 0.0 100.0\n0002 11.0 111.0"));

    // The command line is refused the same way when the window saved between its load and its
    // save; a calc that starts after the window's save simply takes it in.
    QCOMPARE(Cli::run({"calc", "2015-01", "--dir", t.dir()}).exitCode, 0);
    QCOMPARE(january(t), QString("0001 0.0 100.0\n0002 11.0 111.0"));
}

QTEST_MAIN(SeveralClerksTest)
#include "tst_severalclerks.moc"
