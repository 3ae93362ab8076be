// 个人所得税税率表, driven through its grids and buttons: what it shows, what it refuses, the
// question about a wrong quick deduction, adding and deleting bands; and its place in the menu.

#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "wages/TaxRate.h"
#include "wages/TaxRates.h"

#include <QMessageBox>
#include <QTimer>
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

// Answers the real message boxes shown while it lives from the keyboard, one key a box in
// turn (Esc once the keys are used up), and keeps each box's text.
class BoxKeys {
public:
    explicit BoxKeys(QList<int> keys) : m_keys(std::move(keys))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            texts << box->text();
            QTest::keyClick(box, Qt::Key(m_keys.isEmpty() ? int(Qt::Key_Escape) : m_keys.takeFirst()));
        });
        m_poll.start(10);
    }

    QStringList texts;

private:
    QList<int> m_keys;
    QTimer m_poll;
};

} // namespace

class TaxRateFormTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheStoredTables();
    void refusesTablesThatCannotBeTaxedWith_data();
    void refusesTablesThatCannotBeTaxedWith();
    void asksAboutAJumpAndSaves();
    void addsAndDeletesBands();
    void closingAsksAboutChanges_data();
    void closingAsksAboutChanges();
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

void TaxRateFormTest::closingAsksAboutChanges_data()
{
    QTest::addColumn<QString>("field"); // of the second band of the bonus table; empty: nothing typed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");    // the cell left with Enter
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<QList<int>>("keys"); // the answers, a key a box
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("stored"); // the typed deduction is stored

    const QString question = "数据已修改，是否保存？";
    QTest::newRow("Esc, 是: stored") << "kcs" << "210" << true << "Esc" << QList<int>{Qt::Key_Y}
                                     << QStringList{question, "保存成功"} << true << true;
    QTest::newRow("Esc, 否: dropped") << "kcs" << "210" << true << "Esc" << QList<int>{Qt::Key_N}
                                     << QStringList{question} << true << false;
    QTest::newRow("Esc, 取消: stays") << "kcs" << "210" << true << "Esc" << QList<int>{Qt::Key_Escape}
                                     << QStringList{question} << false << false;
    QTest::newRow("取消 with the text still typed, 是") << "kcs" << "210" << false << "btnCancel"
                                                      << QList<int>{Qt::Key_Y} << QStringList{question, "保存成功"}
                                                      << true << true;
    QTest::newRow("close box, 是 refused: stays") << "rate" << "101" << true << "close"
                                                << QList<int>{Qt::Key_Y, Qt::Key_Return}
                                                << QStringList{question, "月度税率表（全年一次性奖金）：第2级的税率应在0到100之间"}
                                                << false << false;
    QTest::newRow("Esc first takes back the typing") << "kcs" << "210" << false << "Esc" << QList<int>{}
                                                     << QStringList{} << false << false;
    // The program closing its dialogs (the database file replaced) stores nothing it held.
    QTest::newRow("closed by the program") << "kcs" << "210" << true << "program" << QList<int>{} << QStringList{}
                                           << true << false;
    QTest::newRow("nothing changed: no question") << "" << "" << false << "Esc" << QList<int>{} << QStringList{}
                                                  << true << false;
}

// Stored with a wrong quick deduction in the bonus table's second band; the clerk types the
// right one (210) and closes the window.
void TaxRateFormTest::closingAsksAboutChanges()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, closeBy);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, boxes);
    QFETCH(bool, closed);
    QFETCH(bool, stored);
    TestDb t;
    TaxTables before = TaxTables::delivered();
    before.bonus.bands[1].deduction = 200;
    TaxRates::save(t.db(), before);
    TfrmTaxRate d(t.session());
    QVERIFY(showActive(&d));
    if (!field.isEmpty()) {
        QLineEdit *e = typeInCell(d.bonusGrid(), 1, field, typed);
        QVERIFY(e);
        if (enter)
            QTest::keyClick(e, Qt::Key_Return);
    }
    BoxKeys answers(keys);
    if (closeBy == "Esc") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (closeBy == "btnCancel") {
        auto *cancel = child<QPushButton>(&d, "btnCancel");
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, Qt::Key_Space);
    } else if (closeBy == "close") {
        d.close();
    } else {
        d.reject();
    }
    QCOMPARE(answers.texts, boxes);
    QCOMPARE(!d.isVisible(), closed);
    if (closed)
        QCOMPARE(d.result(), int(stored ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(TaxRates::read(t.db()), stored ? TaxTables::delivered() : before);
    if (!closed && field == "kcs" && enter) // kept in the window
        QCOMPARE(d.tables().bonus.bands[1].deduction, 210.0);
}

QTEST_MAIN(TaxRateFormTest)
#include "tst_taxrateform.moc"
