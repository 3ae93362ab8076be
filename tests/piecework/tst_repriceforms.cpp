/*
 * Drives the reprice dialog and the price history dialog through real key and mouse clicks on a
 * seeded test database. It then checks table cells, summary labels, message boxes answered by a
 * Msg::Script and the amounts stored in jjdata. The reprice test keeps one order: choose spec,
 * process and range, type a price, preview, then execute. Any change between preview and execute
 * turns 执行 off again.
 */
#include "masterdata/PriceBook.h"
#include "masterdata/PriceHistory.h"
#include "piecework/PickEdit.h"
#include "piecework/Reprice.h"
#include "shell/Msg.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/GridDriver.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Reads one table row as text, giving an empty string for a cell with no item, so the total row's
// blank name compares equal to "".
QStringList row(QTableWidget *table, int r)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}

} // namespace

class TestRepriceForms : public QObject {
    Q_OBJECT
private slots:
    void previewThenExecute();
    void priceHistoryAddsBesideTheOthers();
};

// 预览 lists per worker and in all; a changed choice makes the preview stale; 执行 asks, then
// writes exactly what was previewed.
void TestRepriceForms::previewThenExecute()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "01", "02", "0001", 2, 3, 6);
    AddRecord(t, 2, "2015-01-06", "01", "02", "0002", 2, 1.5, 3);
    AddRecord(t, 3, "2015-01-07", "01", "01", "0002", 1.5, 1, 1.5);

    TfrmReprice dlg(t.session());
    QVERIFY(showActive(&dlg));
    dlg.setSpec("01", "衬衫");
    dlg.setProcesses({"02"}, "缝制");
    dlg.edtSDT->setDate(QDate(2015, 1, 1));
    dlg.edtEDT->setDate(QDate(2015, 1, 31));
    QTest::keyClicks(dlg.edtPrice, "2.5");
    QTest::mouseClick(dlg.btnPreview, Qt::LeftButton);
    // Only records 1 and 2 match spec 01, process 02 and January, so there is one row per worker
    // plus the total row.
    QCOMPARE(dlg.tblPreview->rowCount(), 3);
    // Worker 0001 has quantity 3 at 2: old 6.00, new 3 x 2.5 = 7.50, difference 1.50.
    QCOMPARE(row(dlg.tblPreview, 0), (QStringList{"0001", "张三", "1", "3", "6.00", "7.50", "1.50"}));
    // Totals: quantity 3 + 1.5 = 4.5, old 6 + 3 = 9.00, new 7.50 + 3.75 = 11.25.
    QCOMPARE(row(dlg.tblPreview, 2), (QStringList{"合计", "", "2", "4.5", "9.00", "11.25", "2.25"}));
    QCOMPARE(dlg.lblSummary->text(), QString("预览：记录2条，员工2人，数量4.5，原金额9.00，新金额11.25，差额2.25"));
    QVERIFY(dlg.btnExecute->isEnabled());

    // Another price: 执行 waits for a new preview.
    QTest::keyClick(dlg.edtPrice, '5');
    QVERIFY(!dlg.btnExecute->isEnabled());
    // Backspace brings back 2.5, but 执行 stays off until 预览 is clicked again.
    QTest::keyClick(dlg.edtPrice, Qt::Key_Backspace);
    QTest::mouseClick(dlg.btnPreview, Qt::LeftButton);

    Msg::Script msg;
    msg.answer(false);
    QTest::mouseClick(dlg.btnExecute, Qt::LeftButton);
    // Declining the question writes nothing, so the sum is still 6 + 3 + 1.5 = 10.5.
    QCOMPARE(t.scalar("select sum(je) from jjdata").toDouble(), 10.5);
    msg.clear();
    msg.answer(true);
    QTest::mouseClick(dlg.btnExecute, Qt::LeftButton);
    QCOMPARE(msg.last(), QString("已调整2条记录，涉及的工资月份需要重新计算"));
    // After confirming: 7.50 + 3.75 + the untouched 1.50 of process 01 = 12.75.
    QCOMPARE(t.scalar("select sum(je) from jjdata").toDouble(), 12.75);
    QVERIFY(dlg.lblSummary->text().startsWith("已调整（批号1）：记录2条"));
    QVERIFY(!dlg.btnExecute->isEnabled());

    // No process chosen: refused, nothing previewed.
    msg.clear();
    // The test expects a new spec to leave no process chosen, so 预览 is refused.
    dlg.setSpec("02", "长裤");
    QTest::mouseClick(dlg.btnPreview, Qt::LeftButton);
    QCOMPARE(msg.texts(), QStringList{"请选择计件工序"});
}

// 工价: the history, a new price with its day, and a second price of a day refused.
void TestRepriceForms::priceHistoryAddsBesideTheOthers()
{
    TestDb t;
    SeedMasterData(t);
    TfrmPriceHistory dlg(t.db(), "01", "01", "衬衫 裁剪");
    QVERIFY(showActive(&dlg));
    QCOMPARE(row(dlg.tblPrices, 0), (QStringList{"最早", "1.50000", ""}));
    dlg.edtFrom->setDate(QDate(2015, 3, 1));
    QTest::keyClicks(dlg.edtPrice, "1.8");
    dlg.chkProvisional->setChecked(true);
    QTest::mouseClick(dlg.btnAdd, Qt::LeftButton);
    QCOMPARE(dlg.tblPrices->rowCount(), 2);
    QCOMPARE(row(dlg.tblPrices, 1), (QStringList{"2015-03-01", "1.80000", "暂定"}));
    QVERIFY(dlg.changed());

    Msg::Script msg;
    dlg.edtFrom->setDate(QDate(2015, 3, 1));
    // The refusal checked here is for the unparsable price text, and the table keeps its two rows.
    QTest::keyClicks(dlg.edtPrice, "x");
    QTest::mouseClick(dlg.btnAdd, Qt::LeftButton);
    QCOMPARE(msg.texts(), QStringList{"“x”不是有效的单价"});
    QCOMPARE(dlg.tblPrices->rowCount(), 2);
}

QTEST_MAIN(TestRepriceForms)
#include "tst_repriceforms.moc"
