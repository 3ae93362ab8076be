// Pay day through its windows: 工资月份结账, the wage sheet and 结转下月 on a closed month,
// 银行代发文件, and the worker dialog's identity number question.

#include "masterdata/WorkerMdy.h"
#include "shell/DataGrid.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/ClosedMonths.h"
#include "store/DBFun.h"
#include "store/SystemParams.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzData.h"
#include "wages/Gzyf.h"
#include "wages/JzNext.h"
#include "wages/MonthClosing.h"
#include "wages/MonthPicker.h"
#include "wages/WageSheet.h"
#include "wages/Yhdf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace {

// January saved for two workers with cards (实发 typed), one without an account; February
// prepared and calculated.
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}, {"bankacc", "6222021234567894"}, {"state", 0}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李四"}, {"bmcode", "01"}, {"bankacc", "6222021234567902"}, {"state", 0}});
    t.insert("worker", {{"wkcode", "0003"}, {"wkname", "王五"}, {"bmcode", "01"}, {"state", 0}});
    // The formula puts f1 into f2, so each worker's 实发 equals the 基本工资 typed below; the bank-file
    // sums later rest on this.
    addItems(t, {"基本工资", "实发", "奖金", "扣款"});
    addFormula(t, "f2", "f1");
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    // Rows 0 to 2 get 1000, 1001 and 1002. Worker 0003 (no account) ends up with 1002.00, and the
    // two payable workers total 1000 + 1001 = 2001.00.
    for (int r = 0; r < 3; ++r)
        sheet.setValue(r, 0, 1000 + r);
    sheet.calculate();
    sheet.save();
    // February is calculated and saved as well, so the closing list has two months and 2015-02 is
    // the latest wage month the bank window starts on.
    WageSheet february(t.db());
    february.load({2015, 2});
    february.calculate();
    february.save();
}

// A missing item becomes an empty cell rather than being dropped, so the joined text keeps one
// field per column, e.g. "2015-01|未结账||||" for six columns.
QString gridRow(QTableWidget *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells.join('|');
}

// Clicks the centre of the row's first cell, so the selection comes through the viewport as a
// user's click would; item(row, 0) must exist.
void selectRow(QTableWidget *grid, int row)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
}

} // namespace

class PayDayFormsTest : public QObject {
    Q_OBJECT

private slots:
    void closeAndReopenThroughTheWindow();
    void closedMonthInTheWageSheetAndCarry();
    void bankFileWindow();
    void outOfDateMonthIsNotPaidWithoutAWord();
    void bankFileOffersNetPay_data();
    void bankFileOffersNetPay();
    void workerIdentityNumberIsAskedAbout();
    void screenshots();
};

void PayDayFormsTest::closeAndReopenThroughTheWindow()
{
    TestDb t;
    seed(t);
    // A non-administrator with an empty password, used below to show that reopening is refused to
    // clerks.
    t.exec("insert into operator(operno, opername, pwd) values('002', '会计', '')");
    t.session().signIn("会计", QDate(2015, 2, 3));
    TfrmGzyf d(t.session());
    QVERIFY(showActive(&d));
    QCOMPARE(d.windowTitle(), QString("工资月份结账"));
    QCOMPARE(d.grid->rowCount(), 2);
    QCOMPARE(gridRow(d.grid, 0), QString("2015-01|未结账||||"));
    // Every message is captured; a question with no queued answer gets No, which the first 结账
    // click relies on to leave January open.
    Msg::Script s;
    selectRow(d.grid, 0);
    click(&d, "btnClose"); // No
    QVERIFY(!ClosedMonths::isClosed(t.db(), {2015, 1}));
    // One Yes is queued, so the second click asks the same question again, closes the month, then
    // reports it; hence the question appears twice in the captured texts.
    s.answer(true);
    click(&d, "btnClose");
    QCOMPARE(s.texts(), QStringList({"确认要将2015-01结账吗？结账后该月的工资数据和该月的计件数据都不能再修改。",
                                     "确认要将2015-01结账吗？结账后该月的工资数据和该月的计件数据都不能再修改。",
                                     "2015-01已结账"}));
    QVERIFY(ClosedMonths::isClosed(t.db(), {2015, 1}));
    QVERIFY2(gridRow(d.grid, 0).startsWith("2015-01|已结账|") && gridRow(d.grid, 0).endsWith("|会计|"),
             qPrintable(gridRow(d.grid, 0)));
    // The list refreshed on screen still fills its width: the last column takes what is left.
    const QHeaderView *header = d.grid->horizontalHeader();
    // The right edge of the last section must meet the viewport's right edge after the refresh.
    QCOMPARE(header->sectionViewportPosition(header->count() - 1) + header->sectionSize(header->count() - 1),
             header->viewport()->width());

    // Closed twice: refused. Reopened by a clerk: refused before any reason is asked for.
    s.clear();
    s.answer(true);
    // The month is already closed: the question is asked again and then "2015-01已结账" is reported,
    // which is messages[1] checked for its 提示 caption.
    click(&d, "btnClose");
    // Records each modal dialog that opens; an empty list after the clerk's click proves the
    // reason dialog never appeared.
    ModalScript m;
    click(&d, "btnReopen");
    QCOMPARE(s.texts(), QStringList({"确认要将2015-01结账吗？结账后该月的工资数据和该月的计件数据都不能再修改。",
                                     "2015-01已结账", "只有系统管理员才能反结账"}));
    QCOMPARE(s.messages[1].caption, QString("提示"));
    QVERIFY(m.shown.isEmpty());

    // The administrator gives the reason in the input dialog.
    t.session().signIn("admin", QDate(2015, 2, 3));
    s.clear();
    // The handler stands in for the dialog's own loop: it types the reason and returns Accepted as
    // the dialog result.
    m.on("TfrmInput", [](QDialog *dlg) {
        auto *input = static_cast<TfrmInput *>(dlg);
        typeText(input->Edit1, "漏发夜班补贴");
        return int(QDialog::Accepted);
    });
    selectRow(d.grid, 0);
    click(&d, "btnReopen");
    QCOMPARE(s.texts(), QStringList{"2015-01已反结账"});
    QVERIFY(!ClosedMonths::isClosed(t.db(), {2015, 1}));
    QVERIFY2(gridRow(d.grid, 0).endsWith("|admin|漏发夜班补贴"), qPrintable(gridRow(d.grid, 0)));
    // The reason is stored with the month's closing state, not only shown in the list.
    QCOMPARE(MonthClosing::state(t.db(), {2015, 1}).reason, QString("漏发夜班补贴"));

    // An open month is not reopened; an empty reason reopens nothing; 取消 says nothing.
    s.clear();
    // Row 0 is now open, so this click only says "2015-01未结账".
    click(&d, "btnReopen");
    // February is closed directly in the store so that a closed month is there to try an empty
    // reason on.
    MonthClosing::close(t.db(), {2015, 2}, "admin", QDateTime::currentDateTime());
    // Accepted with nothing typed: refused with "请输入反结账原因".
    m.on("TfrmInput", [](QDialog *) { return int(QDialog::Accepted); });
    selectRow(d.grid, 1);
    click(&d, "btnReopen");
    m.on("TfrmInput", [](QDialog *dlg) {
        auto *input = static_cast<TfrmInput *>(dlg);
        typeText(input->Edit1, "改错");
        QTest::keyClick(input->Edit1, Qt::Key_Escape);
        // Escape rejects the dialog, and its own result is passed back, so this third click
        // behaves as 取消 and adds no message.
        return dlg->result();
    });
    click(&d, "btnReopen");
    QCOMPARE(s.texts(), QStringList({"2015-01未结账", "请输入反结账原因"}));
    // Neither the empty reason nor the cancel reopened February.
    QVERIFY(ClosedMonths::isClosed(t.db(), {2015, 2}));
}

void PayDayFormsTest::closedMonthInTheWageSheetAndCarry()
{
    TestDb t;
    seed(t);
    TfrmGzData w(t.session());
    QVERIFY(showActive(&w));
    Msg::Script s;
    tool(w, "btnLoad");
    DataGrid *grid = child<DataGrid>(&w, "grid");
    // Loaded open, then closed by someone else: the calculation is refused, nothing saved.
    MonthClosing::close(t.db(), {2015, 1}, "admin", QDateTime::currentDateTime());
    // A snapshot of January's stored rows; each refusal below must leave them unchanged.
    const QString stored = monthRecords(t.db(), {2015, 1});
    typeInCell(grid, 0, "f1", "5000");
    // Return commits the typed cell so that a pending edit exists when 计算 is pressed.
    QTest::keyClick(grid, Qt::Key_Return);
    s.answer(true);
    tool(w, "btnCalc");
    QCOMPARE(s.texts(), QStringList{"2015-01已结账，不能计算"});
    QCOMPARE(monthRecords(t.db(), {2015, 1}), stored);

    // Loaded closed: said in the title, nothing typed, nothing regenerated.
    s.clear();
    s.answer(true);
    // The queued Yes answers the question about giving up the typed 5000.
    tool(w, "btnLoad"); // the typed value is given up
    QCOMPARE(child<QLabel>(&w, "lblTitle")->text(), QString("工资数据（2015年1月）【已结账】"));
    const QModelIndex cell = grid->model()->index(0, grid->columnIndex("f1"));
    // The model itself marks the cell read-only; the keystroke check below shows no editor opens
    // either.
    QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
    clickCell(grid, 0, grid->columnIndex("f1"));
    QTest::keyClicks(grid, "7");
    QVERIFY(!cellEditor(grid));
    // Still row 0's seeded 1000, formatted to two decimals.
    QCOMPARE(grid->cellText(0, grid->columnIndex("f1")), QString("1000.00"));
    s.clear();
    // A Yes is queued, yet only the two refusals are captured: both actions are refused before any
    // question is asked.
    s.answer(true);
    tool(w, "btnRegenerate");
    tool(w, "btnCalc");
    QCOMPARE(s.texts(), QStringList({"2015-01已结账，不能重新生成", "2015-01已结账，不能计算"}));
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(monthRecords(t.db(), {2015, 1}), stored);

    // Carried into: refused before any question.
    TfrmJzNext carry(t.session());
    QVERIFY(showActive(&carry));
    // The target starts on 2015-03; each Down steps back one month, 2015-03 to 2015-02 to 2015-01.
    carry.targetPicker()->setFocus(); // from the latest month, 2015-02, into the one after
    QTest::keyClick(carry.targetPicker(), Qt::Key_Down);
    QTest::keyClick(carry.targetPicker(), Qt::Key_Down); // 2015-01
    QCOMPARE(carry.sourcePicker()->text() + carry.targetPicker()->text(), QString("2015年02月2015年01月"));
    s.clear();
    click(&carry, "btnOk");
    // Refused before any confirmation, and the month's rows stay as stored.
    QCOMPARE(s.texts(), QStringList{"2015-01已结账，不能结转到该月"});
    QCOMPARE(monthRecords(t.db(), {2015, 1}), stored);
}

void PayDayFormsTest::bankFileWindow()
{
    TestDb t;
    seed(t);
    t.session().signIn("admin", QDate(2015, 2, 3));
    TfrmYhdf d(t.session());
    QVERIFY(showActive(&d));
    QCOMPARE(d.windowTitle(), QString("银行代发文件"));
    // The latest wage month; with no item paid before and none named 实发工资, the last numeric one.
    QCOMPARE(d.edtMonth->text(), QString("2015年02月"));
    d.edtMonth->setFocus();
    // Down moves the month back to 2015-01, which reloads the rows and the item choice.
    QTest::keyClick(d.edtMonth, Qt::Key_Down);
    // No saved item and none named 实发工资, so the last numeric item of 基本工资, 实发, 奖金, 扣款 is chosen.
    QCOMPARE(d.cboItem->currentText(), QString("扣款"));
    QTest::keyClick(d.cboItem, Qt::Key_Up);
    // Two steps up from 扣款: 奖金, then 实发.
    QTest::keyClick(d.cboItem, Qt::Key_Up);
    QCOMPARE(d.cboItem->currentText(), QString("实发"));
    QCOMPARE(d.cboLayout->currentText(), QString("通用"));
    QCOMPARE(d.grid->rowCount(), 3);
    QCOMPARE(gridRow(d.grid, 2), QString("0003|王五|一车间||1002.00|没有银行帐号"));
    // Only the two rows with an account are counted: 2 people, 1000.00 + 1001.00 = 2001.00; the
    // row without an account is counted as a problem.
    QCOMPARE(d.lblCheck->text(), QString("可发放2人，合计2001.00元；有问题1行；2015-01还没有结账"));

    QTemporaryDir dir;
    const QString file = dir.filePath("代发.xlsx");
    Msg::Script s;
    // The save-file dialog is answered with this path instead of being shown.
    s.file(file);
    click(&d, "btnMake");
    // With a bad row and 跳过 unchecked, nothing is written and the bad rows are listed.
    QCOMPARE(s.texts(), QStringList{"有1行有问题，没有生成文件：\n[0003]王五：没有银行帐号"});
    // Clicked four pixels in from the left, at mid-height, so the click lands on the check
    // indicator.
    QTest::mouseClick(d.chkSkipBad, Qt::LeftButton, {}, QPoint(4, d.chkSkipBad->height() / 2));
    QVERIFY(d.chkSkipBad->isChecked());
    s.clear();
    // The unclosed-month question is answered No, so no file appears.
    click(&d, "btnMake"); // not closed: No
    QCOMPARE(s.texts(), QStringList{"2015-01还没有结账，工资数据还可能改变。仍要生成代发文件吗？"});
    QVERIFY(!QFile::exists(file));
    s.clear();
    s.answer(true);
    click(&d, "btnMake");
    QCOMPARE(s.texts(), QStringList({"2015-01还没有结账，工资数据还可能改变。仍要生成代发文件吗？",
                                     "已生成银行代发文件：2人，合计2001.00元"}));
    QVERIFY(QFile::exists(file));

    // The item paid is the one offered next time.
    TfrmYhdf again(t.session());
    QCOMPARE(again.cboItem->currentText(), QString("实发"));
}

// Piece-work changed after 计算: 结账 refuses the month before asking anything, and the bank file
// asks first, naming why (否 by default); the file's name gets the layout's extension, and another
// is refused. A month closed before it has ended is asked about first.
void PayDayFormsTest::outOfDateMonthIsNotPaidWithoutAWord()
{
    TestDb t;
    seed(t);
    t.session().signIn("admin", QDate(2015, 2, 3));
    // Piece-work for worker 0001 dated in January after January was calculated (je 10 = price 2 ×
    // sl 5), which marks January as changed since its calculation.
    t.insert("jjdata", {{"pid", 1}, {"dt", "2015-01-30 00:00:00"}, {"wkcode", "0001"}, {"gzcode", "01"},
                        {"gxcode", "01"}, {"price", 2}, {"sl", 5}, {"je", 10}});
    Msg::Script s;
    {
        TfrmGzyf d(t.session());
        QVERIFY(showActive(&d));
        QCOMPARE(gridRow(d.grid, 0), QString("2015-01|未结账|计件数据在计算后有变动|||"));
        QCOMPARE(gridRow(d.grid, 1), QString("2015-02|未结账||||"));
        selectRow(d.grid, 0);
        click(&d, "btnClose"); // refused before anything is asked
        // Refused with an error icon and no question asked.
        QCOMPARE(s.texts(), QStringList{"2015-01月份计件数据在计算后有变动，请先计算"});
        QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
        QVERIFY(!ClosedMonths::isClosed(t.db(), {2015, 1}));
    }

    TfrmYhdf d(t.session());
    QVERIFY(showActive(&d));
    d.edtMonth->setFocus();
    QTest::keyClick(d.edtMonth, Qt::Key_Down);
    QTest::keyClick(d.cboItem, Qt::Key_Up);
    QTest::keyClick(d.cboItem, Qt::Key_Up);
    QCOMPARE(d.cboItem->currentText(), QString("实发"));
    QVERIFY2(d.lblCheck->text().endsWith("；2015-01还没有结账；计件数据在计算后有变动，请重新计算"), qPrintable(d.lblCheck->text()));
    QTest::mouseClick(d.chkSkipBad, Qt::LeftButton, {}, QPoint(4, d.chkSkipBad->height() / 2));
    QTemporaryDir dir;
    s.clear();
    // The stale-data question comes first and defaults to 否; answering No ends there, as the zero
    // file requests show.
    click(&d, "btnMake"); // No: nothing is written, nothing else asked
    const QString stale("2015-01月份计件数据在计算后有变动，表中的工资不是按现在的计件数据算出的。仍要生成代发文件吗？");
    QCOMPARE(s.texts(), QStringList{stale});
    QCOMPARE(s.messages[0].defaultButton, Msg::Default::No);
    QCOMPARE(s.fileRequests, 0);
    s.clear();
    // Two Yeses pass the stale-data and unclosed-month questions before the file name is asked.
    s.answer(true).answer(true).file(dir.filePath("代发.csv"));
    click(&d, "btnMake");
    QCOMPARE(s.texts().last(), QString("文件名的扩展名应为.xlsx（Excel文件(.xlsx)）：代发.csv"));
    // The .csv name is refused and no file of any name is written.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    s.clear();
    // A name without an extension gets the layout's .xlsx added.
    s.answer(true).answer(true).file(dir.filePath("代发"));
    click(&d, "btnMake");
    QCOMPARE(s.texts().last(), QString("已生成银行代发文件：2人，合计2001.00元"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"代发.xlsx"});

    // A month that has not ended yet.
    const QDate today = QDate::currentDate();
    // On a month's last day the rest is skipped, as it needs a current month with days still left.
    if (today.day() == today.daysInMonth())
        return;
    // A saved sheet for today's month, which sorts after 2015 and is therefore the last row of the
    // closing list.
    WageSheet now(t.db());
    now.load({today.year(), today.month()});
    now.calculate();
    now.save();
    TfrmGzyf close(t.session());
    QVERIFY(showActive(&close));
    selectRow(close.grid, close.grid->rowCount() - 1);
    s.clear();
    click(&close, "btnClose"); // No
    // The single question, answered No by default, and the month stays open.
    QCOMPARE(s.texts().size(), 1);
    QVERIFY2(s.texts().first().startsWith("本月还未结束：") && s.texts().first().endsWith("确认要提前结账吗？"),
             qPrintable(s.texts().first()));
    QCOMPARE(s.messages[0].defaultButton, Msg::Default::No);
    QVERIFY(!ClosedMonths::isClosed(t.db(), {today.year(), today.month()}));
}

void PayDayFormsTest::bankFileOffersNetPay_data()
{
    QTest::addColumn<QStringList>("items"); // numeric, then the text item 备注
    QTest::addColumn<QString>("saved");     // the item the last file paid
    QTest::addColumn<QString>("offered");
    // A numeric item named 实发工资 is offered when nothing was saved.
    QTest::newRow("net pay by its name") << QStringList{"计件工资", "实发工资", "扣款"} << "" << "实发工资";
    // Without that name, the last numeric item; the text item 备注 added after it is passed over.
    QTest::newRow("else the last numeric") << QStringList{"计件工资", "奖金", "扣款"} << "" << "扣款";
    // f1 is the first item added, 计件工资; a saved choice wins over the 实发工资 name.
    QTest::newRow("the saved choice") << QStringList{"计件工资", "实发工资"} << "f1" << "计件工资";
    // f9 names no item, so the choice falls back to the 实发工资 name.
    QTest::newRow("a saved item gone") << QStringList{"计件工资", "实发工资", "扣款"} << "f9" << "实发工资";
}

void PayDayFormsTest::bankFileOffersNetPay()
{
    QFETCH(QStringList, items);
    QFETCH(QString, saved);
    QFETCH(QString, offered);
    TestDb t;
    addItems(t, items);
    addTextItem(t, "备注", 6);
    WriteParam(t.db(), ParamId::BankFileItem, saved);
    // No seed data and no show: the choice is made when the window is built.
    TfrmYhdf d(t.session());
    QCOMPARE(d.cboItem->currentText(), offered);
}

void PayDayFormsTest::workerIdentityNumberIsAskedAbout()
{
    TestDb t;
    TfrmWorkerMdy d(t.db(), EditMode::Add, "01");
    QVERIFY(showActive(&d));
    auto *code = child<QLineEdit>(&d, "edtCode");
    auto *sfid = child<QLineEdit>(&d, "edtSfid");
    QTest::mouseClick(code, Qt::LeftButton);
    // Ctrl+A selects whatever code the dialog filled in, so the typed 0101 replaces it.
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(code, "0101");
    typeText(child<QLineEdit>(&d, "edtName"), "张三");
    // Eighteen digits with a wrong final check digit.
    QTest::keyClicks(sfid, "440301199003071231");
    Msg::Script s;
    click(&d, "btnSave"); // No
    QCOMPARE(s.texts(), QStringList{"身份证号校验位不正确。仍要保存吗？"});
    QCOMPARE(t.count("worker"), 0);
    // After No, nothing is saved and focus goes back to the identity number to be corrected.
    QVERIFY(sfid->hasFocus());

    // Sound number, sex chosen against it.
    QTest::keyClick(sfid, Qt::Key_Backspace);
    // The last digit becomes 0, which passes the check; the 17th digit, 3, is odd, so the number
    // stands for 男.
    QTest::keyClick(sfid, Qt::Key_0);
    auto *sex = child<QComboBox>(&d, "cboSex");
    sex->setFocus();
    QTest::keyClick(sex, Qt::Key_Down);
    // Two Downs from the start of the list land on 女, which disagrees with the number.
    QTest::keyClick(sex, Qt::Key_Down);
    QCOMPARE(sex->currentText(), QString("女"));
    s.clear();
    click(&d, "btnSave");
    QCOMPARE(s.texts(), QStringList{"性别为女，与身份证号（男）不符。仍要保存吗？"});
    s.clear();
    s.answer(true);
    click(&d, "btnSave");
    // SQLite's || joins the stored number and sex, showing both were saved as typed.
    QCOMPARE(t.scalar("select sfid||sex from worker").toString(), QString("440301199003071230女"));
}

void PayDayFormsTest::screenshots()
{
    // Screenshots are only written when a folder is given in this environment variable.
    const QString dir = qEnvironmentVariable("JJGZ_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("JJGZ_SHOT_DIR not set");
    TestDb t;
    seed(t);
    // A fixed closing time, so the list's text is the same in every shot.
    MonthClosing::close(t.db(), {2015, 1}, "admin", QDateTime(QDate(2015, 2, 3), QTime(9, 30)));
    TfrmGzyf months(t.session());
    QVERIFY(showActive(&months));
    QVERIFY(months.grab().save(dir + "/gzyf.png"));
    TfrmYhdf bank(t.session());
    QVERIFY(showActive(&bank));
    bank.edtMonth->setFocus();
    // Down moves the bank window to 2015-01 so the shot shows January's rows.
    QTest::keyClick(bank.edtMonth, Qt::Key_Down);
    QVERIFY(bank.grab().save(dir + "/yhdf.png"));
    TfrmYhdfLayout layout(t.db(), "通用");
    QVERIFY(showActive(&layout));
    QVERIFY(layout.grab().save(dir + "/yhdflayout.png"));
}

QTEST_MAIN(PayDayFormsTest)
#include "tst_paydayforms.moc"
