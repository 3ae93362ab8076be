// The windows of the wage parameters, driven through their controls: a parameter typed and
// inserted into the formula editor and an unknown one found by its check, the list 工资参数 with
// its add / modify / delete cycle and refusals, and 最低工资检查.

#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/DBFun.h"
#include "store/RecordSet.h"
#include "store/SystemParams.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/Gzcs.h"
#include "wages/GzcsMdy.h"
#include "wages/GzgsMdy.h"
#include "wages/MonthPicker.h"
#include "wages/WageParams.h"
#include "wages/Zdgz.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>
#include <QtTest>

namespace {

void typeDate(QDateEdit *field, const QString &digits)
{
    QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
    field->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(field, digits);
}

// Replaces what the field holds by text typed from the keyboard.
void retype(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(field, text);
}

void chooseInList(QListWidget *list, const QString &entry)
{
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
}

QStringList rowsOf(DataGrid *grid)
{
    QStringList rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        rows << visibleRowTexts(grid, r).join('|');
    return rows;
}

} // namespace

class WageParamFormsTest : public QObject {
    Q_OBJECT

private slots:
    void editorInsertsParametersAndChecksThem();
    void listAddsModifiesAndDeletes();
    void unsavedValueAskedAboutOnEsc();
    void minimumWageWindow();
};

void WageParamFormsTest::editorInsertsParametersAndChecksThem()
{
    TestDb t;
    addItems(t, {"正常工时工资", "保底补差"});
    TfrmGzgsMdy d(t.db());
    showActive(&d);
    auto *params = child<QListWidget>(&d, "lstParam");
    QCOMPARE(params->count(), 12); // the nine examples and the three overtime rates
    QVERIFY(!params->findItems("[最低工资标准]", Qt::MatchExactly).isEmpty());
    auto *dest = child<QComboBox>(&d, "cboDest");
    dest->setFocus();
    QTest::keyClick(dest, Qt::Key_Down);
    QCOMPARE(dest->currentText(), QString("[f2]保底补差"));

    // Typed by hand, with a name no parameter has: the check finds it, at its place.
    auto *gs = child<QLineEdit>(&d, "edtGs");
    gs->setFocus();
    typeText(gs, "MAX(0, [最低工资] - f1)");
    Msg::Script s;
    click(&d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"发现以下问题：\n1. 公式中的参数[最低工资]（第8个字符）不在工资参数中，"
                                    "计算时该项目会被清空\n\n仍要保存吗？"});
    QCOMPARE(t.count("gzgs"), 0);
    QVERIFY(gs->hasFocus());
    QCOMPARE(gs->cursorPosition(), 7);

    // Put in from the list: at the caret, with its brackets.
    click(&d, "btnClear");
    typeText(gs, "MAX(0,  - f1)");
    gs->setCursorPosition(7);
    chooseInList(params, "[最低工资标准]");
    click(&d, "btnParam");
    QCOMPARE(gs->text(), QString("MAX(0, [最低工资标准] - f1)"));
    QVERIFY(gs->hasFocus());
    s.clear();
    click(&d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"保存成功"});
    QCOMPARE(t.scalar("select fname||'|'||gs||'|'||gsdesc from gzgs").toString(),
             QString("f2|MAX(0, [最低工资标准] - f1)|MAX(0, [最低工资标准] - 正常工时工资)"));
}

void WageParamFormsTest::listAddsModifiesAndDeletes()
{
    TestDb t; // business date 2015-01-03
    addItems(t, {"基本工资"});
    WageParams::add(t.db(), {"社保基数上限", QDate(2015, 7, 1), 25000, "7月起"});
    TfrmGzcs w(t.session());
    showActive(&w);
    DataGrid *grid = w.valueGrid();
    QCOMPARE(visibleColumnTitles(grid), (QStringList{"参数名称", "起始日期", "数值", "适用期间", "备注"}));
    QStringList rows = rowsOf(grid);
    QCOMPARE(rows.size(), 13); // the nine examples, the three overtime rates and a later value
    const qsizetype upper =
        rows.indexOf("社保基数上限|2000-01-01|22311|2000-01-01至2015-06-30（当前）|示例数值，请按当地标准修改");
    QVERIFY2(upper >= 0, qPrintable(rows.join('\n')));
    QCOMPARE(rows[upper + 1], QString("|2015-07-01|25000|2015-07-01起|7月起")); // the name once per group
    QVERIFY(rows.contains("失业个人比例|2000-01-01|0.005|2000-01-01起（当前）|示例数值，请按当地标准修改"));

    // 增加 from the keyboard, on the row of 社保基数上限: the name is proposed.
    clickCell(grid, int(upper), 1);
    ModalScript m;
    Msg::Script s;
    m.on("TfrmGzcsMdy", [&](QDialog *d) {
        showActive(d);
        [&] {
            QCOMPARE(d->windowTitle(), QString("增加参数值"));
            auto *name = child<QComboBox>(d, "cboName");
            auto *from = child<QDateEdit>(d, "edtFrom");
            auto *value = child<QLineEdit>(d, "edtValue");
            QCOMPARE(name->currentText(), QString("社保基数上限"));
            QCOMPARE(from->date(), QDate(2015, 1, 1));
            click(d, "btnYes"); // no value
            retype(name->lineEdit(), "基本工资");
            retype(value, "15");
            click(d, "btnYes");
            retype(name->lineEdit(), "夜班津贴");
            typeDate(from, "20150701");
            retype(child<QLineEdit>(d, "edtNote"), "试行");
            click(d, "btnYes");
            QVERIFY(d->isVisible()); // on to the next value
            QCOMPARE(value->text(), QString());
            retype(value, "16");
            click(d, "btnYes"); // the same day again
            typeDate(from, "20150801");
            click(d, "btnYes");
            QTest::keyClick(d, Qt::Key_Escape); // nothing typed since: no question
        }();
        return d->result();
    });
    QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m.shown, QStringList{"TfrmGzcsMdy"});
    QCOMPARE(s.texts(), (QStringList{"请填数值", "“基本工资”是工资项目[f1]基本工资的名称，不能作参数名称", "保存成功",
                                     "工资参数“夜班津贴”在2015-07-01已有一个值，同一天只能有一个值", "保存成功"}));
    QCOMPARE(w.values()->rowCount(), 15);
    QCOMPARE(visibleRowTexts(grid, w.values()->currentRow()).join('|'), QString("|2015-08-01|16|2015-08-01起|"));

    // 修改 (F2): the value of the current row; the name stays.
    s.clear();
    m.on("TfrmGzcsMdy", [&](QDialog *d) {
        showActive(d);
        [&] {
            QCOMPARE(d->windowTitle(), QString("修改参数值"));
            QVERIFY(!child<QComboBox>(d, "cboName")->isEnabled());
            QCOMPARE(child<QLineEdit>(d, "edtValue")->text(), QString("16"));
            retype(child<QLineEdit>(d, "edtValue"), "18.5");
            click(d, "btnYes");
        }();
        return d->result();
    });
    QTest::keyClick(grid, Qt::Key_F2);
    QCOMPARE(s.texts(), QStringList{"保存成功"});
    QCOMPARE(visibleRowTexts(grid, w.values()->currentRow()).join('|'), QString("|2015-08-01|18.5|2015-08-01起|"));

    // 删除 (Delete), after the question.
    s.clear();
    s.answer(true);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(s.texts().size(), 1);
    QVERIFY(s.texts().front().startsWith("确定要删除工资参数“夜班津贴”自2015-08-01起的值18.5吗？"));
    QVERIFY(!WageParams::find(t.db(), "夜班津贴", QDate(2015, 8, 1)));
    QCOMPARE(WageParams::find(t.db(), "夜班津贴", QDate(2015, 7, 1))->value, 15.0);
    QCOMPARE(w.values()->rowCount(), 14);

    // The last value of a parameter a formula reads: the question names the formula.
    addFormula(t, "f1", "[夜班津贴]*2");
    w.OpenList("夜班津贴", QDate(2015, 7, 1));
    s.clear();
    s.answer(false);
    QTest::keyClick(grid, Qt::Key_Delete);
    QVERIFY2(s.texts().front().contains("这是它唯一的值，删除后以下公式计算时会失败：\n  序号1：f1 = [夜班津贴]*2"),
             qPrintable(s.texts().front()));
    QCOMPARE(w.values()->rowCount(), 14);
    QCOMPARE(t.scalar("select count(*) from oplog where kind like 'wageparam-%'").toInt(), 5);
}

void WageParamFormsTest::unsavedValueAskedAboutOnEsc()
{
    TestDb t;
    TfrmGzcsMdy d(t.db(), QDate(2015, 1, 3));
    showActive(&d);
    retype(child<QComboBox>(&d, "cboName")->lineEdit(), "夜班津贴");
    QTest::keyClick(child<QComboBox>(&d, "cboName")->lineEdit(), Qt::Key_Return); // Enter moves on
    QVERIFY(child<QDateEdit>(&d, "edtFrom")->hasFocus());
    typeText(child<QLineEdit>(&d, "edtValue"), "15");
    Msg::Script s;
    s.answer(false); // 否: nothing saved, closed
    QTest::keyClick(child<QLineEdit>(&d, "edtValue"), Qt::Key_Escape);
    QCOMPARE(s.texts(), QStringList{Msg::SaveChangesQuestion});
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(t.scalar("select count(*) from wageparam where name='夜班津贴'").toInt(), 0);
}

void WageParamFormsTest::minimumWageWindow()
{
    TestDb t; // business date 2015-01-03
    SystemParams::setCompanyName(t.db(), "红星服装厂");
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "缝纫车间"}});
    addItems(t, {"基本工资", "计件工资"});
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}, {"f1", 3000}, {"f2", 1200.5}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0002"}, {"f1", 1000}, {"f2", 2600}});

    auto w = std::make_unique<TfrmZdgz>(t.session());
    showActive(w.get());
    QComboBox *item = w->itemChoice();
    QCOMPARE(item->count(), 2);
    QCOMPARE(item->currentText(), QString("基本工资"));
    item->setFocus();
    QTest::keyClick(item, Qt::Key_Down);
    Msg::Script s;
    tool(w.get(), "btnQuery");
    QCOMPARE(s.texts(), QStringList());
    QCOMPARE(rowsOf(w->resultGrid()), (QStringList{"缝纫车间|0001|张三|1200.50|2490.00|1289.50|"}));
    QCOMPARE(w->summaryText(), QString("2015-01月份：最低工资标准2490.00，检查2人，低于标准1人，不足整月未判断0人"));
    QCOMPARE(
        w->printSubtitle(),
        QString("工资月份：2015年01月    正常工作时间工资：计件工资    最低工资标准：2490.00    单位：红星服装厂"));
    QCOMPARE(ReadParam(t.db(), ParamId::MinimumWageItem), QString("f2"));

    // A month without wage data is refused; the check shown stays.
    w->monthPicker()->setDate(QDate(2015, 2, 1));
    tool(w.get(), "btnQuery");
    QCOMPARE(s.texts(), QStringList{"2015-02月份没有工资数据"});
    QCOMPARE(w->resultGrid()->model()->rowCount(), 1);

    // The next check starts with the item compared last.
    w.reset();
    TfrmZdgz again(t.session());
    QCOMPARE(again.itemChoice()->currentText(), QString("计件工资"));
}

QTEST_MAIN(WageParamFormsTest)
#include "tst_wageparamforms.moc"
