// The tax windows worked as a clerk works them: 个税申报文件 with its preview, its refusals and
// the file; the mapping of wage items typed with the keyboard; the person page; 年度收入纳税明细;
// and the worker dialog's document kind and leave date.

#include "masterdata/WorkerMdy.h"
#include "masterdata/WorkerRoster.h"
#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/RecordSet.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/TaxFixture.h"
#include "wages/Gssb.h"
#include "wages/MonthPicker.h"
#include "wages/Ndns.h"
#include "wages/TaxFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

QString gridRow(QTableWidget *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells.join('|');
}

// The dialog on March 2025: the month picker stepped from the latest month with the keyboard.
void toMarch(TfrmGssb &d)
{
    d.edtMonth->setFocus();
    while (d.edtMonth->month() != 3)
        QTest::keyClick(d.edtMonth, d.edtMonth->month() > 3 ? Qt::Key_Down : Qt::Key_Up);
}

} // namespace

class TaxFormsTest : public QObject {
    Q_OBJECT

private:
    void driveMapping(TfrmGssbMap *m);

private slots:
    void declarationFile();
    void mappingTypedWithTheKeyboard();
    void personPage();
    void yearWindow();
    void workerDocumentAndLeaveDate();
};

void TaxFormsTest::declarationFile()
{
    TestDb t;
    seedQuarter(t);
    TfrmGssb d(t.session());
    QVERIFY(showActive(&d));
    QCOMPARE(d.windowTitle(), QString("个税申报文件"));
    QCOMPARE(d.edtMonth->text(), QString("2025年03月")); // the latest wage month
    QCOMPARE(d.cboLayout->currentText(), QString("新版"));
    QCOMPARE(d.cboMapping->currentText(), QString("默认（按项目名称推定，尚未保存）"));
    QCOMPARE(d.grid->rowCount(), 4);
    QCOMPARE(gridRow(d.grid, 0), QString("0001|张三|居民身份证|440301199003071230|30000.00|948.00|948.00|"));
    QCOMPARE(gridRow(d.grid, 2), QString("0003|王五|居民身份证||0.00|0.00|0.00|本月没有收入，不申报"));
    QCOMPARE(d.lblCheck->text(),
             QString("可申报3人，本期收入合计43000.00元，已扣税额合计1012.80元；本月没有收入不申报1人；"
                     "2025-03还没有结账"));

    // A refused line: nothing is asked and no file is chosen.
    t.exec("update worker set sfid = '' where wkcode = '0001'");
    QTemporaryDir dir;
    const QString file = dir.filePath("正常工资薪金所得.xls");
    Msg::Script s;
    s.file(file);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); // 生成
    QTRY_COMPARE(s.texts(), QStringList{"有1行有问题，没有生成文件：\n[0001]张三：没有证件号码"});
    QCOMPARE(s.fileRequests, 0);
    QCOMPARE(d.lblCheck->text(),
             QString("可申报2人，本期收入合计13000.00元，已扣税额合计64.80元；本月没有收入不申报1人；"
                     "有问题1行；2025-03还没有结账"));
    d.chkSkipBad->setFocus();
    QTest::keyClick(d.chkSkipBad, Qt::Key_Space);
    QVERIFY(d.chkSkipBad->isChecked());
    s.clear();
    click(&d, "btnMake"); // not closed: No
    QCOMPARE(s.texts(), QStringList{"2025-03还没有结账，工资数据还可能改变。仍要生成个税申报文件吗？"});
    QVERIFY(!QFile::exists(file));
    s.clear();
    s.answer(true);
    click(&d, "btnMake");
    QCOMPARE(s.texts(), QStringList({"2025-03还没有结账，工资数据还可能改变。仍要生成个税申报文件吗？",
                                     "已生成个税申报文件：2人\n本期收入合计13000.00元\n已扣税额合计64.80元\n"
                                     "导入扣缴端后，请与扣缴端算出的合计核对。"}));
    QVERIFY(QFile::exists(file));
    // The proposal is stored and offered by its name from now on.
    QCOMPARE(d.cboMapping->currentText(), QString("默认"));
    TfrmGssb again(t.session());
    QCOMPARE(again.cboMapping->currentText(), QString("默认"));
    QCOMPARE(again.cboLayout->currentText(), QString("新版"));
}

// The mapping dialog, as the clerk works it from 对应设置....
void TaxFormsTest::driveMapping(TfrmGssbMap *m)
{
    QVERIFY(showActive(m));
    // The proposal, not stored yet, is a change: closing asks, 否 by default keeps it open.
    Msg::Script s;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(s.texts(), QStringList{"项目对应关系已修改，不保存就关闭吗？"});
    QVERIFY(m->isVisible());
    // 本期免税收入 (the second row) takes 子女教育 and 赡养老人 (the sixth and seventh item).
    m->grid->setFocus();
    m->grid->setCurrentCell(0, 1);
    QTest::keyClick(m->grid, Qt::Key_Down);
    QCOMPARE(m->grid->item(m->grid->currentRow(), 0)->text(), QString("本期免税收入"));
    m->lstItems->setFocus();
    m->lstItems->setCurrentRow(5);
    QTest::keyClick(m->lstItems, Qt::Key_Space);
    QTest::keyClick(m->lstItems, Qt::Key_Down);
    QTest::keyClick(m->lstItems, Qt::Key_Space);
    QCOMPARE(m->grid->item(1, 1)->text(), QString("[f6]子女教育 + [f7]赡养老人"));
    m->cboName->setFocus();
    m->cboName->lineEdit()->selectAll();
    typeText(m->cboName->lineEdit(), "含免税");
    s.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(s.texts(), QStringList{"项目对应关系“含免税”已保存"});
    QVERIFY(!m->isModified());
    s.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // nothing unsaved: closes without a question
    QCOMPARE(s.texts(), QStringList());
}

void TaxFormsTest::mappingTypedWithTheKeyboard()
{
    TestDb t;
    seedQuarter(t);
    TfrmGssb d(t.session());
    QVERIFY(showActive(&d));
    ModalScript modal;
    modal.on("TfrmGssbMap", [&](QDialog *dialog) {
        driveMapping(static_cast<TfrmGssbMap *>(dialog));
        return int(QDialog::Rejected);
    });
    click(&d, "btnMapping");
    QCOMPARE(modal.shown, QStringList{"TfrmGssbMap"});
    const TaxFile::Mapping stored = TaxFile::mapping(t.db(), "含免税");
    QCOMPARE(stored.itemsOf("本期免税收入"), QStringList({"f6", "f7"}));
    QCOMPARE(stored.itemsOf("本期收入"), QStringList{"f1"});
    // The window uses it at once: 张三's deductions now count twice, so his taxes differ.
    QCOMPARE(d.cboMapping->currentText(), QString("含免税"));
    QVERIFY(d.lblCheck->text().contains("提示"));
}

void TaxFormsTest::personPage()
{
    TestDb t;
    seedQuarter(t);
    t.exec("update worker set indate = '2025-03-03 00:00:00' where wkcode = '0002'");
    t.insert("taxperson", {{"wkcode", "0001"}, {"dt", "2025-01-10 09:00:00"}, {"opername", "admin"}});
    t.insert("taxperson", {{"wkcode", "0002"}, {"dt", "2025-01-10 09:00:00"}, {"opername", "admin"}});
    TfrmGssb d(t.session());
    QVERIFY(showActive(&d));
    toMarch(d);
    d.tabs->setCurrentIndex(1);
    // Proposed: 李四 (hired in March, registered before), 王五 and 赵六 (never registered).
    QStringList ticked;
    for (int r = 0; r < d.gridPersons->rowCount(); ++r)
        if (d.gridPersons->item(r, 0)->checkState() == Qt::Checked)
            ticked << d.gridPersons->item(r, 0)->text();
    QCOMPARE(ticked, QStringList({"0002", "0003", "0004"}));
    QCOMPARE(d.lblPersons->text(), QString("已选3人，其中有问题2人"));
    QCOMPARE(gridRow(d.gridPersons, 1), QString("0002|李四|居民身份证|11010519491231002X|女|1949-12-31|2025-03-03||"
                                                "2025-01-10 09:00|"));
    // The keyboard unticks the two refused ones.
    d.gridPersons->setFocus();
    d.gridPersons->setCurrentCell(2, 0);
    QTest::keyClick(d.gridPersons, Qt::Key_Space);
    QTest::keyClick(d.gridPersons, Qt::Key_Down);
    QTest::keyClick(d.gridPersons, Qt::Key_Space);
    QCOMPARE(d.lblPersons->text(), QString("已选1人"));
    QTemporaryDir dir;
    const QString file = dir.filePath("人员"); // .xls is added
    Msg::Script s;
    s.file(file);
    QTest::keyClick(d.gridPersons, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(s.texts(), QStringList{"已生成人员信息采集文件：1人"});
    QVERIFY(QFile::exists(file + ".xls"));
    QVERIFY(d.gridPersons->item(1, 8)->text().startsWith(QDate::currentDate().toString("yyyy-MM-dd")));
    // Nothing ticked: said, nothing written.
    click(&d, "btnNone");
    s.clear();
    click(&d, "btnMakePersons");
    QCOMPARE(s.texts(), QStringList{"请选择员工"});
}

void TaxFormsTest::yearWindow()
{
    TestDb t;
    seedQuarter(t);
    TfrmNdns w(t.session());
    QVERIFY(showActive(&w));
    w.edtYear->setFocus();
    QCOMPARE(w.edtYear->value(), 2015); // the business date's year
    w.edtYear->selectAll();
    QTest::keyClicks(w.edtYear, "2024");
    Msg::Script s;
    tool(w, "btnQuery");
    QCOMPARE(s.texts(), QStringList{"2024年没有工资数据"});
    QCOMPARE(w.memoryTable()->isOpen(), false);
    w.edtYear->selectAll();
    QTest::keyClicks(w.edtYear, "2025");
    tool(w, "btnQuery");
    QCOMPARE(w.memoryTable()->rowCount(), 4 * 13);
    QCOMPARE(w.cboWorker->count(), 5);
    w.cboWorker->setFocus();
    QTest::keyClick(w.cboWorker, Qt::Key_Down); // [0001]张三
    QCOMPARE(w.memoryTable()->rowCount(), 13);
    QCOMPARE(w.memoryTable()->value(12, "c4").toString(), QString("合计"));
    QCOMPARE(w.memoryTable()->value(12, "c5").toDouble(), 90000.0);
    QCOMPARE(w.memoryTable()->value(12, "c13").toString(),
             QString("全年应纳税所得额43350.00元，应纳税额1815.00元，已扣1815.00元，相符"));
    ModalScript previews;
    tool(w, "btnPrint");
    QCOMPARE(previews.shown, QStringList{"QPrintPreviewDialog"});
}

void TaxFormsTest::workerDocumentAndLeaveDate()
{
    TestDb t;
    t.insert(
        "worker",
        {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "01"}, {"state", 0}, {"indate", "2020-01-01 00:00:00"}});
    TfrmWorkerMdy d(t.db(), EditMode::Modify, "01");
    d.setRow(WorkerRoster::find(t.db(), "0001"));
    QVERIFY(showActive(&d));
    auto *kind = child<QComboBox>(&d, "cboZjlx");
    auto *state = child<QComboBox>(&d, "cboState");
    auto *left = child<QDateEdit>(&d, "edtLzdate");
    QCOMPARE(kind->currentText(), QString("居民身份证")); // nothing stored
    QVERIFY(!left->isEnabled());
    kind->setFocus();
    while (kind->currentText() != "外国护照")
        QTest::keyClick(kind, Qt::Key_Down);
    QTest::keyClicks(child<QLineEdit>(&d, "edtSfid"), "E12345678");
    state->setFocus();
    QTest::keyClick(state, Qt::Key_Down); // 离职: dated today
    QVERIFY(left->isEnabled());
    QCOMPARE(left->date(), QDate::currentDate());
    Msg::Script s; // a passport number is not checked as an identity card's
    click(&d, "btnSave");
    QCOMPARE(s.texts(), QStringList());
    const WorkerRow saved = WorkerRoster::find(t.db(), "0001");
    QCOMPARE(saved.zjlx, QString("外国护照"));
    QCOMPARE(saved.sfid, QString("E12345678"));
    QCOMPARE(saved.lzdate, QDate::currentDate());
}

QTEST_MAIN(TaxFormsTest)
#include "tst_taxforms.moc"
