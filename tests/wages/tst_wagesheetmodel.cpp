// The wage sheet's table face: what the grid shows and types into, its 合计 row, and the model
// contract under QAbstractItemModelTester while the document changes underneath.

#include "store/GridModel.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/WageSheet.h"
#include "wages/WageSheetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// 一车间 0002 李四, 0003 王五; 二车间 0001 张三. Items 基本 (typed), 奖金 = f1*0.1, 卡号 (text).
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    addWorker(t, "0003", "王五", "01");
    addWorker(t, "0001", "张三", "02");
    addWorker(t, "0002", "李四", "01");
    addItems(t, {"基本", "奖金"});
    addTextItem(t, "卡号", 19);
    addFormula(t, "f2", "f1*0.1");
}

QStringList footer(const GridModel &m)
{
    QStringList texts;
    for (int c : m.visibleColumns())
        texts << m.footerText(c);
    return texts;
}

} // namespace

class WageSheetModelTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheDocument();
    void typingGoesThroughTheValueCheck();
    void totalsRow();
};

void WageSheetModelTest::followsTheDocument()
{
    TestDb t;
    seed(t);
    WageSheet sheet(t.db());
    WageSheetModel model(&sheet);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.isOpen());
    QCOMPARE(model.rowCount(), 0);

    sheet.load({2015, 1});
    QCOMPARE(model.rowCount(), 3);
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, QStringList({"部门代码", "部门名称", "员工代码", "员工姓名", "性别", "基本", "奖金", "卡号"}));
    QCOMPARE(model.column(0).tag, 1);
    QVERIFY(!model.column(0).visible);
    QCOMPARE(model.index(2, 3).data().toString(), QString("张三"));
    QCOMPARE(model.index(0, 5).data().toString(), QString("0.00"));
    QCOMPARE(model.index(0, 7).data(Qt::UserRole), QVariant()); // an empty text item

    // Only the items without a formula take typing.
    model.setEditable(true);
    for (int c = 0; c < model.columnCount(); ++c)
        QCOMPARE(bool(model.index(0, c).flags() & Qt::ItemIsEditable), c == 5 || c == 7);

    // A value set on the document shows at once, and so does a calculation.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    sheet.setValue(1, 0, 1000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), model.index(1, 5));
    sheet.calculate();
    QCOMPARE(model.index(1, 6).data().toString(), QString("100.00"));

    // Another month: new rows and columns.
    t.exec("delete from gzxm where fname='f3'");
    addWorker(t, "0009", "新人", "02");
    sheet.load({2015, 2});
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.index(3, 2).data().toString(), QString("0009"));
}

void WageSheetModelTest::typingGoesThroughTheValueCheck()
{
    TestDb t;
    seed(t);
    WageSheet sheet(t.db());
    WageSheetModel model(&sheet);
    model.setEditable(true);
    sheet.load({2015, 1});
    const QModelIndex basic = model.index(0, 5);
    QVERIFY(model.setData(basic, "291.655"));
    QCOMPARE(*sheet.value(0, 0), 291.66);
    QCOMPARE(basic.data(Qt::EditRole).toString(), QString("291.66"));
    QVERIFY(sheet.isModified());

    try {
        model.setData(model.index(0, 7), "6222020200112233445");
        QFAIL("a card number was changed into another number");
    } catch (const CellRefusal &e) {
        QCOMPARE(e.message(), QString("卡号最多15位有效数字"));
    }
    QVERIFY(!sheet.value(0, 2));
    // A formula's item is not typed into, whatever is asked.
    QVERIFY(!model.setData(model.index(0, 6), "5"));
    QCOMPARE(*sheet.value(0, 1), 0.0);
}

// Sums of the numeric items, rounded as money; none for a text item; "合计" under the first
// column shown, whichever that is.
void WageSheetModelTest::totalsRow()
{
    TestDb t;
    seed(t);
    WageSheet sheet(t.db());
    WageSheetModel model(&sheet);
    QVERIFY(footer(model).isEmpty());
    sheet.load({2015, 1});
    QVERIFY(model.hasFooter());
    sheet.setValue(0, 0, 0.1);
    sheet.setValue(1, 0, 0.2);
    sheet.setValue(2, 0, 1234567.005);
    sheet.setValue(0, 2, 12);
    sheet.calculate();
    QCOMPARE(footer(model), QStringList({"合计", "", "", "", "1234567.31", "123456.73", ""}));
    model.setColumnVisible(1, false);
    model.setColumnVisible(2, false);
    QCOMPARE(footer(model), QStringList({"合计", "", "1234567.31", "123456.73", ""}));
}

QTEST_GUILESS_MAIN(WageSheetModelTest)
#include "tst_wagesheetmodel.moc"
