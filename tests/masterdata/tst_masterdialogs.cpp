/*
 * Exercises the master-data modal dialogs against a fresh TestDb in each test: the process
 * add/modify dialog TfrmJjgxMdy, the worker dialog TfrmWorkerMdy, and the pickers TfrmSelGx,
 * TfrmSelGxDef and TfrmSelBm. Each test seeds tables with t.insert and builds a dialog on t.db().
 * It sets the dialog's inputs (spec text, proposed code, row, picker fields) before show(), then
 * acts through named child widgets with the FormDriver helpers child and click. A Msg::Script made
 * before a click collects the messages raised while it exists, so s.texts() lists them in order.
 * Results are checked both in the dialog's widgets and by reading the tables back.
 */
#include "masterdata/JjgxMdy.h"
#include "masterdata/SelBm.h"
#include "masterdata/SelGx.h"
#include "masterdata/SelGxDef.h"
#include "masterdata/WorkerMdy.h"
#include "shell/Msg.h"
#include "store/DBFun.h"
#include "store/SystemParams.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Returns row i of the picker's tree named "tv", where all three pickers list their entries;
// topLevelItem gives null past the end, so callers only index rows they seeded.
QTreeWidgetItem *node(QWidget *picker, int i)
{
    return child<QTreeWidget>(picker, "tv")->topLevelItem(i);
}
} // namespace

// Each private slot is one QtTest case, run in declaration order, and each builds its own TestDb
// so no case sees another's rows.
class TestMasterDialogs : public QObject {
    Q_OBJECT
private slots:
    void processAddCycle();
    void processAddRefusals();
    void processModify();
    void workerAddCycleWithAutoCodes();
    void workerAddCycleWithTypedCodes();
    void workerModifyUnknownSex();
    void workerModifyKeepsWhatItCannotShow();
    void processPickerMultiSelect();
    void processPickerSingleSelect();
    void commonProcessAndDepartmentPickers();
};

void TestMasterDialogs::processAddCycle()
{
    // Processes 01 and 02 under spec 0001, so NextProcessCode should propose 03, keeping the
    // two-digit width.
    TestDb t;
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "02"}, {"gxname", "缝纫"}});
    TfrmJjgxMdy d(t.db(), EditMode::Add, "0001");
    d.setSpecText("0001-衬衫");
    d.setProposedCode(NextProcessCode(t.db(), "0001"));
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Counts saved emissions; each successful save in the add cycle should emit exactly once.
    QSignalSpy saved(&d, &TfrmJjgxMdy::saved);
    auto *code = child<QLineEdit>(&d, "edtCode");
    auto *name = child<QLineEdit>(&d, "edtName");
    auto *unit = child<QLineEdit>(&d, "edtUnit");
    auto *price = child<QDoubleSpinBox>(&d, "edtPrice");
    QCOMPARE(code->text(), QString("03"));
    // Both locks start ticked, which is why the name and unit survive the first save below.
    QVERIFY(child<QCheckBox>(&d, "chkNameLock")->isChecked());
    QVERIFY(child<QCheckBox>(&d, "chkUnitLock")->isChecked());

    name->setText("锁边");
    unit->setText("件");
    // Five decimals, compared exactly against the stored price, so the dialog must not round below
    // that.
    price->setValue(0.12345);
    Msg::Script s;
    click(&d, "btnSave");
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(t.scalar("select price from jjgx where gxcode='03'").toDouble(), 0.12345);
    // Ready for the next: new code, locked texts kept, price reset, dialog still open.
    QCOMPARE(code->text(), QString("04"));
    QCOMPARE(name->text(), QString("锁边"));
    QCOMPARE(unit->text(), QString("件"));
    QCOMPARE(price->value(), 0.0);
    QVERIFY(code->hasFocus());
    QVERIFY(d.isVisible());

    // Unticking the name lock makes the next save clear the name while the still-ticked unit lock
    // keeps 件; that save writes 04 and proposes 05.
    QTest::mouseClick(child<QCheckBox>(&d, "chkNameLock"), Qt::LeftButton);
    click(&d, "btnSave");
    QCOMPARE(code->text(), QString("05"));
    QCOMPARE(name->text(), QString());
    QCOMPARE(unit->text(), QString("件"));

    // Only digits reach the code.
    code->clear();
    code->setFocus();
    // Letters and the dash are refused key by key, so "1a-2" leaves "12".
    QTest::keyClicks(code, "1a-2");
    QCOMPARE(code->text(), QString("12"));
    // Enter moves on and never saves.
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(name->hasFocus());
    // Four rows: 01 and 02 seeded, plus 03 and 04 saved; the typed 12 was never written.
    QCOMPARE(t.count("jjgx"), 4);
}

void TestMasterDialogs::processAddRefusals()
{
    TestDb t;
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}});
    TfrmJjgxMdy d(t.db(), EditMode::Add, "0001");
    d.show();
    Msg::Script s;
    // No proposed code was set, so code and name are both empty and the first refusal is the
    // missing-fields message.
    click(&d, "btnSave");
    // 01 is the seeded code, so this attempt hits the duplicate check instead.
    child<QLineEdit>(&d, "edtCode")->setText("01");
    child<QLineEdit>(&d, "edtName")->setText("再裁");
    click(&d, "btnSave");
    QCOMPARE(s.texts(), (QStringList{"请填写工序代码和名称", "工序代码已存在"}));
    // The duplicate refusal uses the error icon; the first message's icon is not checked here.
    QCOMPARE(s.messages[1].icon, Msg::Icon::Error);
    QCOMPARE(child<QLineEdit>(&d, "edtName")->text(), QString("再裁")); // unchanged
    QCOMPARE(t.count("jjgx"), 1);
}

void TestMasterDialogs::processModify()
{
    TestDb t;
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"unit", "件"}, {"price", 1}});
    TfrmJjgxMdy d(t.db(), EditMode::Modify, "0001");
    // Values in order spec, code, name, unit, price, matching the seeded row.
    d.setRow({"0001", "01", "裁剪", "件", 1});
    d.show();
    // In Modify the code is fixed and the name lock is hidden, since there is no add cycle to
    // carry text into.
    QVERIFY(!child<QLineEdit>(&d, "edtCode")->isEnabled());
    QVERIFY(!child<QCheckBox>(&d, "chkNameLock")->isVisible());
    // The price is not changed here: a new price is added with its day under 工价.
    QVERIFY(!child<QDoubleSpinBox>(&d, "edtPrice")->isEnabled());
    child<QLineEdit>(&d, "edtName")->setText("裁片");
    Msg::Script s;
    click(&d, "btnSave");
    // Unlike Add, a Modify save accepts and closes the dialog.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The name changes while the price reads back as 1.0, untouched by the disabled price box.
    QCOMPARE(t.scalar("select gxname || '/' || price from jjgx").toString(), QString("裁片/1.0"));
}

void TestMasterDialogs::workerAddCycleWithAutoCodes()
{
    TestDb t;
    // Worker 0012 makes NextWorkerCode propose 0013.
    t.insert("worker", {{"wkcode", "0012"}, {"wkname", "老王"}, {"bmcode", "001"}});
    // The department passed in, 002, is what the new row gets, not the seeded worker's 001.
    TfrmWorkerMdy d(t.db(), EditMode::Add, "002");
    d.setProposedCode(NextWorkerCode(t.db()));
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QString("0013"));
    child<QLineEdit>(&d, "edtName")->setText("张三");
    child<QComboBox>(&d, "cboSex")->setCurrentIndex(2);
    child<QLineEdit>(&d, "edtXl")->setText("高中");
    child<QDateEdit>(&d, "edtIndate")->setDate(QDate(2014, 3, 1));
    child<QComboBox>(&d, "cboGztp")->setCurrentIndex(1);
    child<QComboBox>(&d, "cboState")->setCurrentIndex(1);
    child<QLineEdit>(&d, "edtMm")->setText("夜班");
    Msg::Script s;
    click(&d, "btnSave");
    QVERIFY(s.messages.isEmpty());
    // Expects bmcode 002, sex 女 (index 2), xl 高中, gztp 1, state 1 and mm 夜班 in one string; the
    // date is not part of it.
    QCOMPARE(t.scalar("select bmcode||sex||xl||gztp||state||mm from worker where wkcode='0013'").toString(),
             QString("002女高中11夜班"));
    // After the save the next code 0014 is proposed, the name is cleared and the other fields stay
    // for the next entry.
    QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QString("0014"));
    QCOMPARE(child<QLineEdit>(&d, "edtName")->text(), QString());
    QCOMPARE(child<QComboBox>(&d, "cboSex")->currentText(), QString("女"));
    QCOMPARE(child<QLineEdit>(&d, "edtXl")->text(), QString("高中"));
    QCOMPARE(child<QDateEdit>(&d, "edtIndate")->date(), QDate(2014, 3, 1));
    QCOMPARE(child<QComboBox>(&d, "cboState")->currentIndex(), 1);
    QVERIFY(child<QLineEdit>(&d, "edtCode")->hasFocus());
}

void TestMasterDialogs::workerAddCycleWithTypedCodes()
{
    TestDb t;
    // Turning automatic worker codes off leaves the code box empty at open.
    WriteParam(t.db(), ParamId::AutoWorkerCode, "0");
    TfrmWorkerMdy d(t.db(), EditMode::Add, "001");
    d.show();
    QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QString());
    child<QLineEdit>(&d, "edtCode")->setText("A7");
    child<QLineEdit>(&d, "edtName")->setText("李四");
    Msg::Script s;
    click(&d, "btnSave");
    QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QString("A7")); // the saved code stays
    child<QLineEdit>(&d, "edtName")->setText("王五");
    // Same code A7 again, so the second save is refused.
    click(&d, "btnSave");
    QCOMPARE(s.texts(), QStringList{"员工代码已存在"});
    click(&d, "btnCancel");
    // Cancelling after a successful save still gives Rejected; the one saved row stays in the
    // table.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(t.count("worker"), 1);
}

void TestMasterDialogs::workerModifyUnknownSex()
{
    TestDb t;
    // A stored sex that the combo does not list shows as no selection (-1); gztp 1 shows as 按月.
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "001"}, {"sex", "未知"}, {"gztp", 1}});
    TfrmWorkerMdy d(t.db(), EditMode::Modify, "001");
    d.setRow(WorkerRoster::find(t.db(), "0001"));
    d.show();
    QCOMPARE(child<QComboBox>(&d, "cboSex")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&d, "cboGztp")->currentText(), QString("按月"));
    Msg::Script s;
    click(&d, "btnSave");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // With no sex selected, the unlisted stored value is not written back and reads back empty.
    QCOMPARE(t.scalar("select sex from worker").toString(), QString());
    QCOMPARE(t.scalar("select gztp from worker").toInt(), 1);
}

void TestMasterDialogs::workerModifyKeepsWhatItCannotShow()
{
    TestDb t;
    // gztp 2 has no combo entry and state is set to NULL, so both combos open with no selection.
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "001"}, {"gztp", 2}});
    t.exec("update worker set state = null");
    // quote() prints an empty text as '' and a NULL as NULL, and coalesce shows a NULL state as
    // NULL, so the result tells '' apart from NULL.
    const QString stored = "select wkname || '|' || gztp || '|' || coalesce(state, 'NULL') || '|' || "
                           "quote(sex) || quote(sfid) || quote(xl) || quote(addr) || quote(phone) || "
                           "quote(bankacc) || quote(mm) from worker";
    // Two passes on the same row: the second starts from what the first saved, so its name gains a
    // second "Li".
    for (const bool pick : {false, true}) {
        TfrmWorkerMdy d(t.db(), EditMode::Modify, "001");
        d.setRow(WorkerRoster::find(t.db(), "0001"));
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(child<QComboBox>(&d, "cboGztp")->currentIndex(), -1); // 2 has no entry
        QCOMPARE(child<QComboBox>(&d, "cboState")->currentIndex(), -1);
        auto *name = child<QLineEdit>(&d, "edtName");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, "Li");
        if (pick) { // the user chooses 按月 and 在职 with the arrow keys
            auto *gztp = child<QComboBox>(&d, "cboGztp");
            gztp->setFocus();
            // From no selection the first Down lands on index 0 and the second on 1, stored as
            // gztp 1; one Down on state gives index 0, stored as 0.
            QTest::keyClick(gztp, Qt::Key_Down);
            QTest::keyClick(gztp, Qt::Key_Down);
            auto *state = child<QComboBox>(&d, "cboState");
            state->setFocus();
            QTest::keyClick(state, Qt::Key_Down);
        }
        Msg::Script s;
        click(&d, "btnSave");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Unpicked lists keep the stored values, empty texts are '' and never NULL.
        QCOMPARE(t.scalar(stored).toString(),
                 pick ? QString("张三LiLi|1|0|''''''''''''''") : QString("张三Li|2|NULL|''''''''''''''"));
    }
}

void TestMasterDialogs::processPickerMultiSelect()
{
    TestDb t;
    // Three processes under spec 0001.
    for (const char *c : {"01", "02", "03"})
        t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", c}, {"gxname", QString("工序") + c}});
    TfrmSelGx p(t.db());
    p.GzCode = "0001";
    p.GzText = "衬衫";
    p.MultiSelect = true;
    p.show();
    // The group title carries GzText, not GzCode.
    QCOMPARE(child<QGroupBox>(&p, "grpList")->title(), QString("工序列表(所属产品规格：衬衫)"));
    QCOMPARE(node(&p, 0)->text(0), QString("[01]工序01"));
    click(&p, "btnOk"); // nothing ticked: stays open
    QVERIFY(p.isVisible());
    node(&p, 2)->setCheckState(0, Qt::Checked);
    node(&p, 0)->setCheckState(0, Qt::Checked);
    child<QTreeWidget>(&p, "tv")->setCurrentItem(node(&p, 1)); // selected but not ticked
    click(&p, "btnOk");
    QCOMPARE(p.result(), int(QDialog::Accepted));
    // Ticked rows are collected in list order, 01 before 03, though 03 was ticked first; codes and
    // names are joined with commas.
    QCOMPARE(p.GxCode, QString("01,03"));
    QCOMPARE(p.GxName, QString("工序01,工序03"));
}

void TestMasterDialogs::processPickerSingleSelect()
{
    TestDb t;
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}});
    TfrmSelGx p(t.db());
    p.GzCode = "0002"; // a spec without processes
    p.show();
    // A spec with no processes gives an empty list, and OK then leaves the picker open.
    QCOMPARE(child<QTreeWidget>(&p, "tv")->topLevelItemCount(), 0);
    click(&p, "btnOk");
    QVERIFY(p.isVisible());

    TfrmSelGx q(t.db());
    q.GzCode = "0001";
    q.show();
    QVERIFY(node(&q, 0)->data(0, Qt::CheckStateRole).isNull()); // no check boxes
    child<QTreeWidget>(&q, "tv")->setCurrentItem(node(&q, 0));
    QTest::keyClick(child<QTreeWidget>(&q, "tv"), Qt::Key_Return); // default button
    QCOMPARE(q.result(), int(QDialog::Accepted));
    // The current row's code and name, with nothing joined, in single select.
    QCOMPARE(q.GxCode + q.GxName, QString("01裁剪"));
}

void TestMasterDialogs::commonProcessAndDepartmentPickers()
{
    TestDb t;
    // A name holding a comma, for the chosenTexts check below.
    t.insert("jjgxdef", {{"gxcode", "001"}, {"gxname", "锁边,包缝"}, {"unit", "件"}});
    t.insert("jjgxdef", {{"gxcode", "002"}, {"gxname", "熨烫"}, {"unit", "套"}});
    TfrmSelGxDef p(t.db());
    p.setMultiSelect(true);
    p.show();
    QCOMPARE(node(&p, 1)->text(0), QString("熨烫")); // names only
    node(&p, 0)->setCheckState(0, Qt::Checked);
    node(&p, 1)->setCheckState(0, Qt::Checked);
    click(&p, "btnOk");
    // Codes and units follow the list order and are joined with commas.
    QCOMPARE(p.GxCode, QString("001,002"));
    QCOMPARE(p.GxUnit, QString("件,套"));
    // The lists keep a comma inside a name from shifting the entries.
    QCOMPARE(p.chosenTexts(), (QStringList{"锁边,包缝", "熨烫"}));

    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    TfrmSelBm b(t.db());
    b.show();
    // Waits for the window to be shown so the item has a laid-out rectangle to click.
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QCOMPARE(node(&b, 0)->text(0), QString("[001]裁剪车间"));
    auto *tree = child<QTreeWidget>(&b, "tv");
    const QPoint at = tree->visualItemRect(node(&b, 0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    // A single click selects the row; the double click on the same point accepts with it.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(b.result(), int(QDialog::Accepted));
    QCOMPARE(b.BmCode + b.BmName, QString("001裁剪车间"));
}

QTEST_MAIN(TestMasterDialogs)
#include "tst_masterdialogs.moc"
