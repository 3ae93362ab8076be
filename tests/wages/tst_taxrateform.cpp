// 个人所得税税率表, driven through its grids and buttons: what it shows, what it refuses, the
// question about a wrong quick deduction, adding and deleting bands; and its place in the menu.

#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "wages/TaxRate.h"
#include "wages/TaxRates.h"

#include <QtTest>

namespace {

QStringList rows(DataGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << visibleRowTexts(grid, r).join(' ');
    return out;
}

// Types into a cell and leaves it with Enter, as a clerk does.
void enter(DataGrid *grid, int row, const QString &field, const QString &text)
{
    if (QLineEdit *e = typeInCell(grid, row, field, text))
        QTest::keyClick(e, Qt::Key_Return);
}

} // namespace

class TaxRateFormTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheStoredTables();
    void refusesTablesThatCannotBeTaxedWith_data();
    void refusesTablesThatCannotBeTaxedWith();
    void asksAboutAJumpAndSaves();
    void addsAndDeletesBands();
};

void TaxRateFormTest::showsTheStoredTables()
{
    TestDb t;
    TfrmTaxRate d(t.session());
    QVERIFY(showActive(&d));
    QCOMPARE(d.windowTitle(), QString("个人所得税税率表"));
    QCOMPARE(visibleColumnTitles(d.cumulativeGrid()), (QStringList{"级数", "上限", "税率(%)", "速算扣除数"}));
    QCOMPARE(rows(d.cumulativeGrid()),
             (QStringList{"1 36000 3 0", "2 144000 10 2520", "3 300000 20 16920", "4 420000 25 31920",
                          "5 660000 30 52920", "6 960000 35 85920", "7  45 181920"}));
    QCOMPARE(rows(d.bonusGrid()), (QStringList{"1 3000 3 0", "2 12000 10 210", "3 25000 20 1410", "4 35000 25 2660",
                                               "5 55000 30 4410", "6 80000 35 7160", "7  45 15160"}));
    // The band's number is not typed.
    clickCell(d.cumulativeGrid(), 0, 0);
    QVERIFY(!cellEditor(d.cumulativeGrid()));
}

void TaxRateFormTest::refusesTablesThatCannotBeTaxedWith_data()
{
    QTest::addColumn<bool>("bonus");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("bounds that do not rise") << false << 2 << "sx" << "144000"
                                             << "综合所得（累计预扣）：第3级的上限应大于第2级的上限";
    QTest::newRow("a closed last band") << true << 6 << "sx" << "100000"
                                        << "月度税率表（全年一次性奖金）：最后一级不能有上限：超过上一级上限的收入都按最后一级计税";
    QTest::newRow("an open band before the last") << false << 0 << "sx" << ""
                                                  << "综合所得（累计预扣）：第1级的上限不能为空（只有最后一级不设上限）";
    QTest::newRow("a rate over 100") << true << 1 << "rate" << "101" << "月度税率表（全年一次性奖金）：第2级的税率应在0到100之间";
    QTest::newRow("a rate below 0") << false << 3 << "rate" << "-1" << "综合所得（累计预扣）：第4级的税率应在0到100之间";
}

void TaxRateFormTest::refusesTablesThatCannotBeTaxedWith()
{
    QFETCH(bool, bonus);
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    TestDb t;
    TfrmTaxRate d(t.session());
    QVERIFY(showActive(&d));
    enter(bonus ? d.bonusGrid() : d.cumulativeGrid(), row, field, typed);
    Msg::Script s;
    click(&d, "btnYes");
    QCOMPARE(s.texts(), QStringList{refusal});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QVERIFY(d.isVisible());
    QCOMPARE(TaxRates::read(t.db()), TaxTables::delivered());
}

void TaxRateFormTest::asksAboutAJumpAndSaves()
{
    TestDb t;
    TfrmTaxRate d(t.session());
    QVERIFY(showActive(&d));
    // Not a number: refused in the cell, which keeps what was typed.
    {
        Msg::Script s;
        enter(d.bonusGrid(), 1, "kcs", "-");
        QCOMPARE(s.texts(), QStringList{"“-”不是有效的数值。"});
        QCOMPARE(editorText(d.bonusGrid()), QString("-"));
    }
    // A wrong quick deduction: at 3000 band 1 gives 90.00, band 2 with 200 gives 100.00.
    enter(d.bonusGrid(), 1, "kcs", "200");
    Msg::Script s;
    s.answer(false).answer(true);
    click(&d, "btnYes");
    QCOMPARE(s.last(), QString("以下上限两侧算出的税额相差超过0.01，速算扣除数可能有误：\n"
                               "月度税率表（全年一次性奖金）：上限3000处，按第1级算税额为90.00，按第2级算为100.00，"
                               "相差超过0.01，请检查速算扣除数\n"
                               "月度税率表（全年一次性奖金）：上限12000处，按第2级算税额为1000.00，按第3级算为990.00，"
                               "相差超过0.01，请检查速算扣除数\n\n仍要保存吗？"));
    QCOMPARE(TaxRates::read(t.db()), TaxTables::delivered()); // No: nothing stored
    QVERIFY(d.isVisible());
    click(&d, "btnYes");
    QCOMPARE(s.texts().mid(1), (QStringList{s.texts().front(), "保存成功"}));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    TaxTables expected = TaxTables::delivered();
    expected.bonus.bands[1].deduction = 200;
    QCOMPARE(TaxRates::read(t.db()), expected);
}

void TaxRateFormTest::addsAndDeletesBands()
{
    TestDb t;
    TfrmTaxRate d(t.session());
    QVERIFY(showActive(&d));
    DataGrid *grid = d.bonusGrid();
    // A band after the current one, numbered in place; the bands after it move on.
    clickCell(grid, 5, 1);
    click(&d, "btnAdd");
    QCOMPARE(grid->model()->rowCount(), 8);
    QCOMPARE(grid->currentIndex(), grid->model()->index(6, 1));
    enter(grid, 6, "sx", "100000");
    enter(grid, 6, "rate", "40");
    enter(grid, 6, "kcs", "11160");
    QCOMPARE(rows(grid).mid(5), (QStringList{"6 80000 35 7160", "7 100000 40 11160", "8  45 15160"}));
    // The first grid is untouched by the buttons while the second is in use.
    QCOMPARE(d.cumulativeGrid()->model()->rowCount(), 7);
    // Deleting the first band: the others move up and are numbered anew.
    clickCell(grid, 0, 2);
    click(&d, "btnDelete");
    QCOMPARE(rows(grid).first(), QString("1 12000 10 210"));
    QCOMPARE(grid->model()->rowCount(), 7);

    Msg::Script s;
    s.answer(true);
    click(&d, "btnYes");
    QCOMPARE(s.last(), QString("保存成功"));
    QCOMPARE(TaxRates::read(t.db()).bonus.bands.size(), 7);
    QCOMPARE(TaxRates::read(t.db()).bonus.bands[5], (TaxBand{100000.0, 40, 11160}));
    // 恢复默认 brings back the delivered tables, to be saved again.
    TfrmTaxRate again(t.session());
    QVERIFY(showActive(&again));
    Msg::Script back;
    back.answer(true);
    click(&again, "btnDefault");
    QCOMPARE(rows(again.bonusGrid()).size(), 7);
    QCOMPARE(again.tables(), TaxTables::delivered());
}

QTEST_MAIN(TaxRateFormTest)
#include "tst_taxrateform.moc"
