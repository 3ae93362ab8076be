// Wage items, formulas and the formula check, against a fresh database.

#include "app/MainDM.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/DBFun.h"
#include "store/Sql.h"
#include "tests/support/TestDb.h"
#include "wages/FormulaCheck.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"

#include <QSqlRecord>
#include <QtTest>

namespace {

WageItem numeric(const QString &name)
{
    // A numeric item has type 0 and width "0"; its number and column are left for add to assign.
    return WageItem{0, QString(), name, 0, QStringLiteral("0")};
}

WageItem text(const QString &name, const QString &width)
{
    // A text item has type 1 and keeps the width as typed.
    return WageItem{0, QString(), name, 1, width};
}

// The server's case-insensitive text type keeps no length (the program checks lengths itself).
QStringList asStored(QStringList columns)
{
    // On the server, e.g. "varchar(12)" becomes "varchar"; otherwise the list is returned
    // unchanged.
    if (TestDb::onServer())
        columns.replaceInStrings(QRegularExpression(QStringLiteral(R"re(varchar\(\d+\))re")), QStringLiteral("varchar"));
    return columns;
}

// "name type default" of every wage item column, in table order.
QStringList itemColumns(TestDb &t)
{
    QStringList columns;
    // cid > 2 skips the first three columns, xyear, xmonth and wkcode; dflt_value is NULL for
    // columns without a default.
    SqlQuery q(t.db(), QStringLiteral("select name, type, dflt_value from pragma_table_info('gzdata') where cid > 2"));
    q.exec();
    while (q.next())
        columns << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    // A column without a default leaves a trailing space after its type, which is removed, so "f2
    // varchar(12) " becomes "f2 varchar(12)".
    columns.replaceInStrings(QRegularExpression(QStringLiteral(" $")), QString());
    return asStored(columns);
}

void addWageRow(TestDb &t)
{
    // One wage row for January 2015 is enough to make a deletion keep the item's column.
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}});
}

// Numbers the items 1, 2, 3 … with codes f1, f2, f3 … in the order given; text items get width
// "10" and numeric ones "0".
QList<WageItem> items(std::initializer_list<std::pair<const char *, int>> namesAndTypes)
{
    QList<WageItem> list;
    int n = 0;
    for (const auto &[name, type] : namesAndTypes) {
        ++n;
        list.append({n, QStringLiteral("f%1").arg(n), QString::fromUtf8(name), type, type ? "10" : "0"});
    }
    return list;
}

} // namespace

class WageSetupTest : public QObject {
    Q_OBJECT

private slots:
    void addCreatesColumns();
    void numberingAfterDelete_data();
    void numberingAfterDelete();
    void failingColumnLeavesNoItem();
    void itemRefusals_data();
    void itemRefusals();
    void modifyKeepsTypeAndColumn();
    void columnNamesAreStrict_data();
    void columnNamesAreStrict();
    void tamperedColumnNameNeverReachesSql();
    void textWidthIsHonouredFromTheItem();

    void descriptions_data();
    void descriptions();
    void descriptionOfNameHoldingItsOwnCode();
    void formulaNumbersAndList();
    void formulaRefusals();
    void changedSinceReadIsNotWritten_data();
    void changedSinceReadIsNotWritten();

    void findings_data();
    void findings();
    void findingsOfOneFormulaInOrder();
    void readersOfAnItem();
};

void WageSetupTest::addCreatesColumns()
{
    TestDb t;
    const WageItem first = WageItems::add(t.db(), numeric("基本工资"));
    QCOMPARE(first.xh, 1);
    QCOMPARE(first.fname, QString("f1"));
    const WageItem note = WageItems::add(t.db(), text("备注", "12"));
    // A width typed before switching to 数值型 is not kept.
    WageItems::add(t.db(), WageItem{0, QString(), "奖金", 0, "7"});
    QCOMPARE(note.fname, QString("f2"));
    QCOMPARE(itemColumns(t), asStored({"f1 float 0", "f2 varchar(12)", "f3 float 0"}));
    // The stored rows show the width 7 given with type 0 saved as 0.
    QCOMPARE(t.scalar("select group_concat(xh||fname||xmname||ftype||'/'||fsize, ' ') from gzxm").toString(),
             QString("1f1基本工资0/0 2f2备注1/12 3f3奖金0/0"));
    // Numeric columns default to 0 for the wage rows of a month.
    addWageRow(t);
    QCOMPARE(t.scalar("select f1 + f3 from gzdata").toDouble(), 0.0);
    // Unlike the numeric columns, the text column gets no default and stays NULL.
    QVERIFY(t.scalar("select f2 from gzdata").isNull());
    // The text column compares as the other text columns do.
    t.exec("update gzdata set f2='ABC'");
    // 'ABC' matches 'abc'.
    QCOMPARE(t.scalar("select count(*) from gzdata where f2='abc'").toInt(), 1);
}

void WageSetupTest::numberingAfterDelete_data()
{
    // Rows give how many items to add, which one to delete, whether a wage row exists, the column
    // the next item gets, and the item columns left.
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("wageRows");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("columns");
    // The wage row keeps f3, so the next item goes after it, to f4.
    QTest::newRow("kept column f3 still counts") << 3 << 3 << true << "f4" << QStringList{"f1", "f2", "f3"};
    // Without wage rows f3 is dropped, and its number is free again.
    QTest::newRow("dropped last column is reused") << 3 << 3 << false << "f3" << QStringList{"f1", "f2"};
    // Dropping f5 of six leaves f6 as the last column, so the next item gets f7 and f5 is not
    // reused.
    QTest::newRow("dropped inner column") << 6 << 5 << false << "f7" << QStringList{"f1", "f2", "f3", "f4", "f6"};
}

void WageSetupTest::numberingAfterDelete()
{
    QFETCH(int, items);
    QFETCH(int, deleted);
    QFETCH(bool, wageRows);
    QFETCH(QString, next);
    QFETCH(QStringList, columns);
    TestDb t;
    for (int i = 1; i <= items; ++i)
        WageItems::add(t.db(), numeric(QStringLiteral("项目%1").arg(i)));
    if (wageRows)
        addWageRow(t);
    // One formula targets the deleted item and one targets f1; the second reads f2.
    Formulas::add(t.db(), {0, QStringLiteral("f%1").arg(deleted), {}, "JJe", {}, {}, {}});
    Formulas::add(t.db(), {0, "f1", {}, "f2*2", {}, {}, {}});

    // remove reports whether the column was kept or dropped, and the item row goes in both cases.
    QCOMPARE(WageItems::remove(t.db(), WageItems::find(t.db(), deleted)),
             wageRows ? WageItems::Removal::ColumnKept : WageItems::Removal::ColumnDropped);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from gzxm where xh=%1").arg(deleted)).toInt(), 0);
    QStringList names;
    for (const QString &c : itemColumns(t))
        names << c.section(' ', 0, 0);
    QCOMPARE(names, columns);
    QCOMPARE(WageItems::add(t.db(), numeric("新项目")).fname, next);
    // The deleted item's own formula goes with its column, so a reused number starts clean; a
    // kept column keeps its formula (hidden from the list with its item). Others stay.
    QCOMPARE(t.count("gzgs"), wageRows ? 2 : 1);
    // Either way only the f1 formula is listed.
    QCOMPARE(Formulas::list(t.db()).size(), 1);
}

void WageSetupTest::failingColumnLeavesNoItem()
{
    TestDb t;
    // A column f2 before the last column f1: the next number names a column that exists.
    t.exec("drop table gzdata");
    t.exec("create table gzdata (xyear integer, xmonth integer, wkcode varchar(20), f2 float, f1 float)");
    // One past the last column f1 is 1 + 1 = 2.
    QCOMPARE(NextWageFieldNo(t.db()), 2);
    try {
        WageItems::add(t.db(), numeric("津贴"));
        QFAIL("the column exists already");
    } catch (const DbError &e) {
        // The message is accepted in either of two wordings for a duplicate column.
        QVERIFY2(e.message().contains("duplicate column") || e.message().contains("already exists"),
                 qPrintable(e.message()));
    }
    // No item row is left behind when the column cannot be created, and the table keeps its two
    // columns.
    QCOMPARE(t.count("gzxm"), 0);
    QCOMPARE(itemColumns(t), (QStringList{"f2 float", "f1 float"}));
}

void WageSetupTest::itemRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no name") << "" << 0 << "0"
                             << "请填项目名称";
    // 51 characters is one past the 50 allowed; the next row has exactly 50 and is accepted.
    QTest::newRow("long name") << QString(51, QChar(u'长')) << 0 << "0"
                               << "项目名称不能超过50个字符";
    QTest::newRow("name of 50") << QString(50, QChar(u'长')) << 0 << "0"
                                << "";
    QTest::newRow("text width 0") << "备注" << 1 << "0"
                                  << "文本型项目的数据宽度应在1到255之间";
    QTest::newRow("text width empty") << "备注" << 1 << ""
                                      << "文本型项目的数据宽度应在1到255之间";
    QTest::newRow("text width 256") << "备注" << 1 << "256"
                                    << "文本型项目的数据宽度应在1到255之间";
    // The exponent form is refused with the same message as an out-of-range width.
    QTest::newRow("text width not a number") << "备注" << 1 << "1e3"
                                             << "文本型项目的数据宽度应在1到255之间";
    QTest::newRow("text width 255") << "备注" << 1 << "255"
                                    << "";
    // A numeric item's width is not checked, so "x" passes.
    QTest::newRow("numeric ignores width") << "奖金" << 0 << "x"
                                           << "";
}

void WageSetupTest::itemRefusals()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, width);
    QFETCH(QString, refusal);
    const WageItem item{0, QString(), name, type, width};
    // check and add must agree: an accepted item adds one gzxm row, and a refused one throws and
    // creates neither a row nor a column.
    QCOMPARE(WageItems::check(item), refusal);
    TestDb t;
    if (refusal.isEmpty()) {
        WageItems::add(t.db(), item);
        QCOMPARE(t.count("gzxm"), 1);
    } else {
        QVERIFY_THROWS_EXCEPTION(AppError, WageItems::add(t.db(), item));
        QCOMPARE(t.count("gzxm"), 0);
        QCOMPARE(itemColumns(t), QStringList());
    }
}

void WageSetupTest::modifyKeepsTypeAndColumn()
{
    TestDb t;
    WageItems::add(t.db(), text("备注", "12"));
    WageItems::add(t.db(), numeric("奖金"));
    // Item 1 is a text item; the modify asks for numeric type 0 and width "020".
    WageItems::modify(t.db(), WageItem{1, "f1", "说明", 0, "020"}, WageItems::find(t.db(), 1));
    // Item 2 is numeric; the modify asks for text type 1 and width "30".
    WageItems::modify(t.db(), WageItem{2, "f2", "奖励", 1, "30"}, WageItems::find(t.db(), 2));
    const QList<WageItem> list = WageItems::list(t.db());
    // The text item keeps type 1 and takes the width as 20, without the leading zero; the numeric
    // item below keeps type 0 and width 0.
    QCOMPARE(list[0].xmname + QString::number(list[0].ftype) + list[0].fsize, QString("说明120"));
    QCOMPARE(list[1].xmname + QString::number(list[1].ftype) + list[1].fsize, QString("奖励00"));
    // Neither column is altered: f1 stays varchar(12) although its item width is now 20.
    QCOMPARE(itemColumns(t), asStored({"f1 varchar(12)", "f2 float 0"}));
    // A text item cannot be given width 0.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             WageItems::modify(t.db(), WageItem{1, "f1", "说明", 1, "0"}, WageItems::find(t.db(), 1)));
    // Item 9 does not exist, so the row as read cannot match anything stored, and the change is
    // refused as stale.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, WageItems::modify(t.db(), WageItem{9, "f9", "无", 0, "0"},
                                                               WageItem{9, "f9", "无", 0, "0"}));
}

void WageSetupTest::columnNamesAreStrict_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // Valid names are a lowercase f followed by 1 to 9 ASCII digits without a leading zero.
    for (const char *good : {"f1", "f12", "f100", "f999999999"})
        QTest::newRow(good) << good << true;
    // Rejected: empty, no digits, zero or a leading zero, capital F, trailing characters or a
    // space, SQL text, ten digits, another column, and a full-width digit.
    for (const char *bad :
         {"", "f", "f0", "f01", "F1", "f1a", "ff1", "f-1", "f1 ", "f1;drop table gzxm", "f1234567890", "xyear", "f１"})
        QTest::newRow(bad) << QString::fromUtf8(bad) << false;
}

void WageSetupTest::columnNamesAreStrict()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // checkedItemColumn returns a valid name unchanged and throws AppError for anything else.
    QCOMPARE(WageItems::isItemColumnName(name), valid);
    if (valid)
        QCOMPARE(WageItems::checkedItemColumn(name), name);
    else
        QVERIFY_THROWS_EXCEPTION(AppError, WageItems::checkedItemColumn(name));
}

void WageSetupTest::tamperedColumnNameNeverReachesSql()
{
    TestDb t;
    // Item rows written straight into gzxm, one naming wkcode and one with SQL in its column name.
    t.insert("gzxm", {{"xh", 1}, {"fname", "wkcode"}, {"xmname", "坏"}, {"ftype", 0}, {"fsize", "0"}});
    t.insert("gzxm", {{"xh", 2}, {"fname", "f2 ; drop table worker"}, {"xmname", "坏"}, {"ftype", 0}, {"fsize", "0"}});
    // remove checks the column name before any SQL runs, so both are refused.
    QVERIFY_THROWS_EXCEPTION(AppError, WageItems::remove(t.db(), WageItems::find(t.db(), 1)));
    QVERIFY_THROWS_EXCEPTION(AppError, WageItems::remove(t.db(), WageItems::find(t.db(), 2)));
    // Both item rows remain, worker can still be counted and gzdata keeps wkcode, so no statement
    // ran.
    QCOMPARE(t.count("gzxm"), 2);
    QCOMPARE(t.count("worker"), 0); // the table is still there to count
    QVERIFY(t.db().record("gzdata").contains("wkcode"));
}

void WageSetupTest::textWidthIsHonouredFromTheItem()
{
    // A text item of width 4.
    const WageItem note{2, "f2", "备注", 1, "4"};
    // Four characters fit; the next line has five and is refused.
    QCOMPARE(WageItems::checkTextValue(note, "四个汉字"), QString());
    QCOMPARE(WageItems::checkTextValue(note, "五个汉字了"), QString("备注最多4个字符"));
    // Four characters outside the Basic Multilingual Plane are eight UTF-16 units but count as
    // four.
    QCOMPARE(WageItems::checkTextValue(note, "𠀀𠀀𠀀𠀀"), QString()); // characters, not UTF-16 units
    // Numeric items get no width check.
    QCOMPARE(WageItems::checkTextValue(WageItem{1, "f1", "奖金", 0, "0"}, "123456.78"), QString());
}

void WageSetupTest::descriptions_data()
{
    QTest::addColumn<QStringList>("names"); // of f1, f2, ... (an empty name skips the number)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    // Names for f1, f10 and f12; the empty entries leave those numbers out of the list.
    const QStringList ten = {"A", "", "", "", "", "", "", "", "", "十号", "", "B"};
    // f10 must be replaced as a whole, not as f1 followed by 0.
    QTest::newRow("f10-f1") << ten << "f10-f1"
                            << "十号-A";
    QTest::newRow("f12+f1*JJe") << ten << "f12+f1*JJe"
                                << "B+A*计件金额";
    // JSl is described as 计件数量, and the comparison is kept.
    QTest::newRow("condition") << ten << "JSl>=100"
                               << "计件数量>=100";
    QTest::newRow("name holding a lower code") << QStringList{"A", "f1额"} << "f2+f1"
                                               << "A额+A";
    // Codes are matched by case, so F1 and jje are left as written.
    QTest::newRow("codes keep their case") << QStringList{"A"} << "F1+jje"
                                           << "F1+jje";
    QTest::newRow("empty") << QStringList{"A"} << ""
                           << "";
    // Function names, including YTDN and a lower-case ytd, stay as written while their item
    // arguments are replaced.
    QTest::newRow("functions keep their names") << ten << "MAX(0, TAX(YTD(f12)+f1 - 5000*YTDN) - ytd(f10))"
                                                << "MAX(0, TAX(YTD(B)+A - 5000*YTDN) - ytd(十号))";
}

void WageSetupTest::descriptions()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QString, description);
    QList<WageItem> list;
    // Items go into the list in reverse number order, so the description cannot depend on the list
    // being sorted.
    for (int i = names.size() - 1; i >= 0; --i) // any order in
        if (!names[i].isEmpty())
            list.append({i + 1, QStringLiteral("f%1").arg(i + 1), names[i], 0, "0"});
    QCOMPARE(Formulas::describe(text, list), description);
}

void WageSetupTest::descriptionOfNameHoldingItsOwnCode()
{
    // Replacing f3 by a name that contains f3 must still come to an end; the item before it is
    // described as usual.
    const QString d = Formulas::describe("f3+f1", {{1, "f1", "A", 0, "0"}, {3, "f3", "f3补贴", 0, "0"}});
    QVERIFY2(d.contains("补贴") && d.endsWith("+A"), qPrintable(d));
}

void WageSetupTest::formulaNumbersAndList()
{
    TestDb t;
    WageItems::add(t.db(), numeric("计件工资"));
    WageItems::add(t.db(), numeric("奖金"));
    // The first formula takes number 1, and an empty condition is allowed.
    QCOMPARE(Formulas::add(t.db(), {0, "f1", {}, "JJe", {}, "", {}}), 1);
    // A second formula for one item is stored too; the older one stays first.
    QCOMPARE(Formulas::add(t.db(), {0, "f1", {}, "  JJe*1.1 ", {}, " JSl>=100 ", {}}), 2);
    QCOMPARE(Formulas::add(t.db(), {0, "f2", {}, "f1*0.1", {}, {}, {}}), 3);
    // Number 2 is deleted, and the next add takes 4, so deleted numbers are not reused.
    Formulas::remove(t.db(), Formulas::find(t.db(), 2));
    QCOMPARE(Formulas::add(t.db(), {0, "f2", {}, "100", {}, {}, {}}), 4);
    // Modifying keeps the number and remakes the descriptions from today's names.
    WageItems::modify(t.db(), WageItem{1, "f1", "计件", 0, "0"}, WageItems::find(t.db(), 1));
    Formulas::modify(t.db(), {1, "f2", {}, "f1+JJe", {}, "f1>0", {}}, Formulas::find(t.db(), 1));
    // A formula whose item is gone stays stored but is not listed.
    t.insert("gzgs", {{"xh", 5}, {"fname", "f9"}, {"gs", "1"}});

    QStringList shown;
    for (const FormulaRow &f : Formulas::list(t.db()))
        shown << QStringList{QString::number(f.xh), f.fname, f.xmname, f.gs, f.gsdesc, f.con, f.condesc}.join('|');
    // Only 1, 3 and 4 are listed, all targeting f2 (奖金); formula 3 still describes f1 as 计件工资, the
    // name when it was added, because only formula 1 was modified.
    QCOMPARE(shown, (QStringList{"1|f2|奖金|f1+JJe|计件+计件金额|f1>0|计件>0", "3|f2|奖金|f1*0.1|计件工资*0.1||",
                                 "4|f2|奖金|100|100||"}));
    // Row 2 is gone, so the scalar is null and converts to an empty string.
    QCOMPARE(t.scalar("select gs || '/' || con from gzgs where xh=2").toString(), QString()); // deleted
    // The unlisted row 5 still counts, so the next number is 6.
    QCOMPARE(NextFormulaNo(t.db()), 6);
}

void WageSetupTest::formulaRefusals()
{
    TestDb t;
    // A blank formula is refused even when it has a condition.
    QCOMPARE(Formulas::check({0, "f1", {}, " ", {}, "JSl>1", {}}), QString("公式不能为空"));
    QCOMPARE(Formulas::check({0, "", {}, "JJe", {}, {}, {}}), QString("请选择工资项目"));
    QCOMPARE(Formulas::check({0, "f1", {}, "JJe", {}, {}, {}}), QString());
    // add runs the same check and writes nothing.
    QVERIFY_THROWS_EXCEPTION(AppError, Formulas::add(t.db(), {0, "f1", {}, "", {}, {}, {}}));
    QCOMPARE(t.count("gzgs"), 0);
}

// Clerk A opened item 2 or formula 1; clerk B, on another connection, changed or deleted it
// (and took the freed number for a new item). A's save would rename B's item or put the old
// formula back: refused, nothing written.
void WageSetupTest::changedSinceReadIsNotWritten_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("iDelete");
    QTest::newRow("item renamed, then modified") << "item" << "rename" << false;
    QTest::newRow("item renamed, then deleted") << "item" << "rename" << true;
    QTest::newRow("item deleted and its number reused, then modified") << "item" << "reuse" << false;
    QTest::newRow("item deleted and its number reused, then deleted") << "item" << "reuse" << true;
    QTest::newRow("formula changed, then modified") << "formula" << "change" << false;
    QTest::newRow("formula deleted, then deleted") << "formula" << "delete" << true;
}

void WageSetupTest::changedSinceReadIsNotWritten()
{
    QFETCH(QString, what);
    QFETCH(QString, other);
    QFETCH(bool, iDelete);
    TestDb t;
    WageItems::add(t.db(), numeric("计件工资"));
    WageItems::add(t.db(), numeric("奖金"));
    Formulas::add(t.db(), {0, "f1", {}, "JJe", {}, {}, {}});
    const WageItem item = WageItems::find(t.db(), 2);
    // Formula 1 as read before the other connection changes anything.
    const FormulaRow formula = Formulas::list(t.db()).first();

    // A second data module opens its own connection to the same database, acting as clerk B.
    TdmMain b;
    QVERIFY(b.ConnectDatabase());
    const QSqlDatabase db2 = b.conZt();
    if (other == "rename") {
        WageItems::modify(db2, WageItem{2, "f2", "全勤奖", 0, "0"}, WageItems::find(db2, 2));
    } else if (other == "reuse") {
        WageItems::remove(db2, WageItems::find(db2, 2)); // no wage month yet: the column goes
        // The freed number goes to a new item, so number 2 and f2 now belong to 扣款.
        QCOMPARE(WageItems::add(db2, numeric("扣款")).fname, QString("f2"));
    } else if (other == "change") {
        Formulas::modify(db2, {1, "f1", {}, "JJe*1.1", {}, {}, {}}, Formulas::find(db2, 1));
    } else {
        Formulas::remove(db2, Formulas::find(db2, 1));
    }
    // Every item as number, code and name, and every formula as number, code and text, read
    // through this test's connection.
    const auto stored = [&] {
        return t.scalar("select (select group_concat(xh||fname||xmname, ' ') from gzxm)||'|'||"
                        "coalesce((select group_concat(xh||fname||gs, ' ') from gzgs), '')")
            .toString();
    };
    const QString before = stored();

    try {
        // Each branch writes from the copy read before the other connection's change.
        if (what == "item")
            iDelete ? void(WageItems::remove(t.db(), item))
                    : WageItems::modify(t.db(), WageItem{2, "f2", "奖金二", 0, "0"}, item);
        else
            iDelete ? Formulas::remove(t.db(), formula)
                    : Formulas::modify(t.db(), {1, "f1", {}, "JJe*2", {}, {}, {}}, formula);
        QFAIL("what was changed since it was read was written over");
    } catch (const StaleDataError &e) {
        // The refusal text is the same for items and formulas, and for modify and delete.
        QCOMPARE(e.message(), QString("记录已被其他操作员修改，请刷新"));
    }
    // The refused call changed nothing.
    QCOMPARE(stored(), before);
}

void WageSetupTest::findings_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("xh");                // of the checked formula; 0 not saved yet
    QTest::addColumn<QStringList>("formulas");  // "xh:fname" of the formulas in gzgs
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("texts");
    // Positions are 1-based character positions; 0 marks a finding about the whole formula or
    // condition.
    QTest::addColumn<QList<int>>("positions");
    // Items: f1 基本工资, f2 计件工资, f3 备注 (text), f4 奖金.
    const QString keeps = "条件不成立时，%1保留原有的值（输入的值、上次计算的值或从上月结转来的值），不会清零；"
                          "要在条件不成立时得0，可去掉条件，把公式写成IIF(条件, 公式, 0)";
    // The note that the value is kept when the condition does not hold, for the usual target f4.
    const QString keepsF4 = keeps.arg("[f4]奖金");
    const QStringList none;
    // JJe is the piece-rate amount and needs no item.
    QTest::newRow("correct") << "f2" << "(f1*1.5)+JJe" << "" << 0 << none << "正确" << none << QList<int>{};
    QTest::newRow("a constant") << "f4" << "100" << "" << 0 << none << "正确" << none << QList<int>{};
    // The typed value of a later item is there in the first run: nothing to say.
    QTest::newRow("reads a later item that has no formula")
        << "f1" << "f4*0.5+f2" << "" << 0 << QStringList{"2:f3"} << "正确" << none << QList<int>{};
    // Formula 3 targets f1 and reads f4 and f2, which other formulas compute and which come after
    // f1, so on the first run only their last values are there.
    QTest::newRow("reads a later item that has a formula")
        << "f1" << "f4*0.5" << "f2>0" << 3 << QStringList{"1:f4", "2:f2", "3:f1"} << "需要计算两次"
        << QStringList{"公式读取的[f4]奖金排在[f1]基本工资之后，计算时只能取到它上次的值，需要计算两次",
                       "条件读取的[f2]计件工资排在[f1]基本工资之后，计算时只能取到它上次的值，需要计算两次",
                       keeps.arg("[f1]基本工资")}
        << QList<int>{1, 1, 0};
    // Reading the target itself adds up over runs, e.g. f4+100 adds another 100 each time.
    QTest::newRow("reads itself") << "f4" << "f4+100" << "" << 0 << none << "读取自身"
                                  << QStringList{"公式读取了目标项目[f4]奖金自己的值，每次计算都在上次的结果上再算一遍，"
                                                 "例如f4+100每计算一次就多加100"}
                                  << QList<int>{1};
    // A condition on the item's own value (set it once) is fine.
    QTest::newRow("condition reads itself")
        << "f4" << "100" << "f4=0" << 0 << none << "条件不成立时保留原值" << QStringList{keepsF4} << QList<int>{0};
    // Formula 9 for f4 loses to formula 4, since only the smallest number for a target is used.
    QTest::newRow("an earlier formula comes first")
        << "f4" << "100" << "" << 9 << QStringList{"4:f4", "9:f4", "12:f4"} << "不会被采用"
        << QStringList{"项目[f4]奖金已有序号更小的公式（序号4），计算时只用序号最小的那个公式，这个公式永远不会被采用"}
        << QList<int>{0};
    QTest::newRow("the first of several") << "f4" << "100" << "" << 4 << QStringList{"4:f4", "9:f4"} << "正确" << none
                                          << QList<int>{};
    // An unsaved formula, number 0, comes after every stored one, so 9 is used instead.
    QTest::newRow("a new formula comes after the stored ones")
        << "f4" << "100" << "" << 0 << QStringList{"9:f4"} << "不会被采用"
        << QStringList{"项目[f4]奖金已有序号更小的公式（序号9），计算时只用序号最小的那个公式，这个公式永远不会被采用"}
        << QList<int>{0};
    // The formula as stored had another target: the editor changes it to f4.
    QTest::newRow("its own stored row does not count") << "f4" << "100" << "" << 9 << QStringList{"9:f1"} << "正确"
                                                       << none << QList<int>{};
    // In "f1/(2-2)+JJe" position 3 is the "/".
    QTest::newRow("division by a constant 0")
        << "f4" << "f1/(2-2)+JJe" << "" << 0 << none << "除数为0"
        << QStringList{"公式第3个字符处的除数总是0，计算总是失败，计算时该项目会被清空"} << QList<int>{3};
    // The DIV divisor 0.5 becomes 0; position 4 is the D of DIV.
    QTest::newRow("DIV truncates 0.5 to 0")
        << "f4" << "f1 DIV 0.5" << "" << 0 << none << "除数为0"
        << QStringList{"公式第4个字符处的除数总是0，计算总是失败，计算时该项目会被清空"} << QList<int>{4};
    QTest::newRow("division by 0 in a condition")
        << "f4" << "f1" << "f2/0>1" << 0 << none << "除数为0"
        << QStringList{"条件第3个字符处的除数总是0，计算总是失败，这个公式永远不会被采用", keepsF4}
        << QList<int>{3, 0};
    // A divisor read from an item may be non-zero, so there is no finding.
    QTest::newRow("a division by a value is fine") << "f4" << "f1/f2" << "" << 0 << none << "正确" << none
                                                   << QList<int>{};
    // Position 7 is the "*" that joins a string and an integer.
    QTest::newRow("an operation on constants that fails")
        << "f4" << "f1+\"元\"*2" << "" << 0 << none << "总是失败"
        << QStringList{"公式计算总是失败（第7个字符：“*”不能用于字符串和整数），计算时该项目会被清空"} << QList<int>{7};
    QTest::newRow("a text") << "f4" << "\"100元\"" << "" << 0 << none << "总是失败"
                            << QStringList{"公式的值总是100元，不是数值，计算时该项目会被清空"} << QList<int>{0};
    QTest::newRow("syntax error") << "f4" << "(f1*2" << "" << 0 << none << "语法错误"
                                  << QStringList{"公式第6个字符有错：缺少“)”"} << QList<int>{6};
    QTest::newRow("syntax error in condition") << "f4" << "f1" << "JSl>=" << 0 << none << "语法错误"
                                               << QStringList{"条件第6个字符有错：缺少操作数", keepsF4}
                                               << QList<int>{6, 0};
    // F1 fails on its case, f9 and f5 are not among the four items, and jje fails on its case too.
    QTest::newRow("unknown names")
        << "f4" << "F1+f9+jje" << "f5>0" << 0 << none << "未知名称"
        << QStringList{"公式中的“F1”（第1个字符）既不是工资项目，也不是JJe、JSl或JJeJB，计算时该项目会被清空",
                       "公式中的“f9”（第4个字符）既不是工资项目，也不是JJe、JSl或JJeJB，计算时该项目会被清空",
                       "公式中的“jje”（第7个字符）既不是工资项目，也不是JJe、JSl或JJeJB，计算时该项目会被清空",
                       "条件中的“f5”（第1个字符）既不是工资项目，也不是JJe、JSl或JJeJB，条件永远不会成立", keepsF4}
        << QList<int>{1, 4, 7, 1, 0};
    // A text item cannot be a formula's target.
    QTest::newRow("text target") << "f3" << "f1" << "" << 0 << none << "目标为文本型"
                                 << QStringList{"目标项目[f3]备注是文本型项目，不应由公式计算"} << QList<int>{0};
    QTest::newRow("condition that holds") << "f4" << "JJe*0.1" << "JSl>=100" << 0 << none << "条件不成立时保留原值"
                                          << QStringList{keepsF4} << QList<int>{0};
    QTest::newRow("constant condition that holds")
        << "f4" << "100" << "2>1" << 0 << none << "条件不成立时保留原值" << QStringList{keepsF4} << QList<int>{0};
    // A constant condition holds only when its value is 1, so neither 0 nor 2 ever holds.
    QTest::newRow("condition 0")
        << "f4" << "f1" << "0" << 0 << none << "条件永不成立"
        << QStringList{"条件“0”不含任何项目，值总是0，只有值为1时条件才成立，这个公式永远不会被采用", keepsF4}
        << QList<int>{0, 0};
    QTest::newRow("condition 2")
        << "f4" << "f1" << "2" << 0 << none << "条件永不成立"
        << QStringList{"条件“2”不含任何项目，值总是2，只有值为1时条件才成立，这个公式永远不会被采用", keepsF4}
        << QList<int>{0, 0};
    // Position 2 is the "/" of "1/0".
    QTest::newRow("condition that always fails")
        << "f4" << "f1" << "1/0" << 0 << none << "条件永不成立"
        << QStringList{"条件“1/0”不含任何项目，计算总是失败（除数为零），这个公式永远不会被采用", keepsF4}
        << QList<int>{2, 0};
    QTest::newRow("condition with names that always fails")
        << "f4" << "f1" << "f1>0 AND \"a\"*2" << 0 << none << "条件永不成立"
        << QStringList{"条件计算总是失败（第13个字符：“*”不能用于字符串和整数），这个公式永远不会被采用", keepsF4}
        << QList<int>{13, 0};

    // The functions.
    QTest::newRow("cumulative tax: YTD of the item itself reads earlier months")
        << "f4" << "MAX(0, TAX(YTD(f1)+f1 - 5000*YTDN) - YTD(f4))" << "" << 0 << none << "正确" << none
        << QList<int>{};
    QTest::newRow("IIF instead of a condition") << "f4" << "IIF(JSl>=100, JJe*0.1, 0)" << "" << 0 << none << "正确"
                                                << none << QList<int>{};
    // ROUND takes two arguments; the finding points at its first character.
    QTest::newRow("wrong number of arguments") << "f4" << "ROUND(f1)" << "" << 0 << none << "语法错误"
                                               << QStringList{"公式第1个字符有错：ROUND需要2个参数：ROUND(数值, 小数位数)"}
                                               << QList<int>{1};
    // YTD accepts only an item code, so JJe and the unknown f9 are both refused.
    QTest::newRow("YTD of no item")
        << "f4" << "YTD(JJe)+YTD(f9)" << "" << 0 << none << "未知名称"
        << QStringList{"公式中的YTD(JJe)（第1个字符）：YTD的参数必须是工资项目，“JJe”不是，计算时该项目会被清空",
                       "公式中的YTD(f9)（第10个字符）：YTD的参数必须是工资项目，“f9”不是，计算时该项目会被清空"}
        << QList<int>{1, 10};
    QTest::newRow("YTD of a text item")
        << "f4" << "f1+YTD(f3)" << "" << 0 << none << "累计文本型项目"
        << QStringList{"公式中的YTD(f3)（第4个字符）：[f3]备注是文本型项目，YTD不能累计，计算时该项目会被清空"}
        << QList<int>{4};
    // The first IIF has a bare value as its condition, while the second compares and passes.
    QTest::newRow("IIF whose condition is no comparison")
        << "f4" << "IIF(f2, f1, 0) + IIF(f2<>0, f1, 0)" << "" << 0 << none << "IIF条件不是比较"
        << QStringList{"公式第5个字符处IIF的第一个参数不是比较：只有它的值为1时才取第二个参数，为2等其他值时都取"
                       "第三个参数；请写成比较，如IIF(f3<>0, …)"}
        << QList<int>{5};
    // A constant 0 divisor in one IIF branch is not reported, since that branch is not always the
    // one taken.
    QTest::newRow("a branch with a constant 0 divisor is not always taken")
        << "f4" << "IIF(f2>0, f1/0, 0)" << "" << 0 << none << "正确" << none << QList<int>{};
}

void WageSetupTest::findings()
{
    QFETCH(QString, target);
    QFETCH(QString, formula);
    QFETCH(QString, condition);
    QFETCH(int, xh);
    QFETCH(QStringList, formulas);
    QFETCH(QString, summary);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, positions);
    QList<FormulaRow> stored;
    for (const QString &f : formulas)
        stored.append({f.section(':', 0, 0).toInt(), f.section(':', 1), QString(), "1", QString(), QString(),
                       QString()});
    const QList<FormulaFinding> found =
        CheckFormula({xh, target, QString(), formula, QString(), condition, QString()},
                     items({{"基本工资", 0}, {"计件工资", 0}, {"备注", 1}, {"奖金", 0}}), stored);
    QStringList foundTexts;
    QList<int> foundPositions;
    for (const FormulaFinding &f : found) {
        foundTexts << f.text;
        foundPositions << f.position;
    }
    QCOMPARE(foundTexts, texts);
    QCOMPARE(foundPositions, positions);
    // In every row the summary is the short text of the first finding, or 正确 when there is none.
    QCOMPARE(CheckSummary(found), summary);
}

void WageSetupTest::findingsOfOneFormulaInOrder()
{
    // Most serious first, whatever part of the formula it is in.
    const QList<FormulaFinding> found =
        CheckFormula({5, "f1", QString(), "f1+f2+f9+f1/0", QString(), "3", QString()},
                     items({{"备注", 1}, {"奖金", 0}}), {{1, "f2", "", "1", "", "", ""}, {2, "f1", "", "1", "", "", ""}});
    QStringList kinds;
    for (const FormulaFinding &f : found)
        kinds << f.shortText() + (f.isError() ? "!" : "") + (f.isNote() ? "?" : "");
    QCOMPARE(kinds, (QStringList{"未知名称!", "除数为0!", "不会被采用", "目标为文本型", "读取自身", "需要计算两次",
                                 "条件永不成立", "条件不成立时保留原值?"}));
    // Eight findings, numbered and joined, give seven line breaks.
    QCOMPARE(FindingsText(found).count('\n'), 7);
    QVERIFY(FindingsText(found).startsWith("1. 公式中的“f9”"));
    // An empty formula gives no findings at all.
    QVERIFY(CheckFormula({0, "f1", "", "", "", "", ""}, items({{"备注", 0}}), {}).isEmpty());
}

// Deleting an item: the formulas that read it, and only those.
void WageSetupTest::readersOfAnItem()
{
    TestDb t;
    for (const char *name : {"基本工资", "计件工资", "奖金"})
        WageItems::add(t.db(), numeric(name));
    WageItems::add(t.db(), numeric("f3"));  // f4, named like the code of f3
    for (int i = 5; i <= 10; ++i)
        WageItems::add(t.db(), numeric(QString("项%1").arg(i)));
    const auto add = [&](const char *fname, const char *gs, const char *con = "") {
        FormulaRow f;
        f.fname = fname;
        f.gs = gs;
        f.con = con;
        return Formulas::add(t.db(), f);
    };
    add("f1", "f3*0.1");            // 1: reads f3
    add("f2", "f30+f31+$f3");       // 2: f30, f31 and a hexadecimal number
    add("f5", "JJe", "f3>0");       // 3: the condition reads f3
    add("f6", "(f3*2");             // 4: does not parse, still reads f3
    add("f7", "\"f3\"+f10");        // 5: f3 only in text... which the evaluator does not read
    add("f3", "100");               // 6: the item's own formula reads nothing
    add("f8", "TAX(YTD(f3))");      // 7: the sum of f3 over the year
    QList<int> readers;
    for (const FormulaRow &f : Formulas::readersOf(t.db(), "f3"))
        readers << f.xh;
    // Formulas 1, 3, 4 and 7 read f3; 2, 5 and 6 do not.
    QCOMPARE(readers, (QList<int>{1, 3, 4, 7}));
    // Only formula 5 reads f10.
    QCOMPARE(Formulas::readersOf(t.db(), "f10").size(), 1);
    // f9, the item 项9, is read by no formula.
    QVERIFY(Formulas::readersOf(t.db(), "f9").isEmpty());
}

QTEST_GUILESS_MAIN(WageSetupTest)
#include "tst_wagesetup.moc"
