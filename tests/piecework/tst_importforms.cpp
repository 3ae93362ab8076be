// 计件数据导入 driven through its file field, list, choices and buttons; an exported register
// taken back in; the statement from the register and from the wage sheet.

#include "piecework/JjData.h"
#include "piecework/JjImport.h"
#include "piecework/PickEdit.h"
#include "reports/StatementPreview.h"
#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/PdfText.h"
#include "tests/support/PreviewToPdf.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzData.h"
#include "wages/WageSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// The program wires a window's 对账单 request to the statement preview (app/Forms.cpp); so do
// the tests that build the windows themselves.
template <class Form>
void wireStatement(Form *form, Session &session)
{
    // The form is the connection's context object, so the connection ends when the form is
    // destroyed; the session is captured by reference and must outlive the form, as each test's
    // TestDb does.
    QObject::connect(form, &Form::statementRequested, form,
                     [form, &session](const QString &wkcode, const WageMonth &month) {
                         PreviewWorkerStatement(form, session, wkcode, month);
                     });
}


// QIODevice::WriteOnly truncates, so a second call with the same name replaces the file's contents
// (enterReadsTheFileAgain relies on this). The QFile closes and flushes when it goes out of scope
// at return, before the caller reads the path.
QString writeCsv(const QTemporaryDir &dir, const QString &text, const char *name = "rows.csv")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    // A file that cannot be written stops the whole run through qFatal rather than failing a
    // single test.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
    return path;
}

// Keys are sent to whatever widget holds focus, as a user's keyboard would, so each key() call
// also checks that focus moved where the test expects.
QWidget *focused()
{
    return QApplication::focusWidget();
}

void key(int k)
{
    QTest::keyClick(focused(), Qt::Key(k));
}

// Reads one text per row the grid's model currently holds, so after the refused-only filter it
// returns just the filtered rows.
QStringList column(DataGrid *grid, const char *field)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->cellText(r, grid->columnIndex(field));
    return out;
}

// One row of jjdata, with fields in the order of the select in records().
struct Record {
    QString dt, gz, gx, wk;
    double price, sl, je;
    // The defaulted comparison checks all seven members, doubles exactly, which is what lets
    // QCOMPARE compare whole QList<Record> values.
    bool operator==(const Record &) const = default;
};

// Declared in the same namespace as Record, so QTest finds it by argument-dependent lookup and
// prints readable values when a list comparison fails.
char *toString(const Record &r)
{
    return QTest::toString(
        QStringLiteral("%1 %2/%3 %4 %5x%6=%7").arg(r.dt, r.gz, r.gx, r.wk).arg(r.price).arg(r.sl).arg(r.je));
}

QList<Record> records(TestDb &t)
{
    // Ordering by dt and then pid gives a fixed sequence, so the lists from before and after a
    // re-import can be compared element by element.
    SqlQuery q(t.db(), "select dt, gzcode, gxcode, wkcode, price, sl, je from jjdata order by dt, pid");
    q.exec();
    QList<Record> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble()});
    return out;
}

const QString kHeader = "日期,员工代码,产品规格,工序名称,数量,单价\n";

} // namespace

class TestImportForms : public QObject {
    Q_OBJECT
private slots:
    void keyboardDryRunRefusalsAndOnlyValid();
    void chooserAndFileImportedBefore();
    void enterReadsTheFileAgain();
    void unreadableFileKeepsTheField();
    void exportedRegisterComesBack_data();
    void exportedRegisterComesBack();
    void statementFromRegister();
    void statementFromWageSheet();
    void statementWagesNeedThePaySlipGrant_data();
    void statementWagesNeedThePaySlipGrant();
};

void TestImportForms::keyboardDryRunRefusalsAndOnlyValid()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const QString path = writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n"
                                                 "2015-01-03,0009,衬衫,裁剪,10,\n"
                                                 "2015-01-04,0002,长裤,缝制,4,\n");
    TfrmJjImport dlg(t.session());
    QVERIFY(showActive(&dlg));
    // The dialog opens with focus in the file field, and 导入 stays disabled until a file has been
    // read.
    QCOMPARE(focused(), dlg.edtFile);
    QVERIFY(!dlg.btnImport->isEnabled());

    // A typed path and Enter: the file is read and checked, nothing written.
    QTest::keyClicks(dlg.edtFile, path);
    key(Qt::Key_Return);
    DataGrid *grid = dlg.rowGrid();
    QCOMPARE(column(grid, "line"), (QStringList{"第2行", "第3行", "第4行"}));
    QCOMPARE(column(grid, "outcome"), (QStringList{"可导入", "员工不存在", "可导入"}));
    // The worker code that was not found, 0009, is shown without a name. The known codes 0001 and
    // 0002 get their names appended.
    QCOMPARE(column(grid, "worker"), (QStringList{"0001 张三", "0009", "0002 李四"}));
    QCOMPARE(column(grid, "je"), (QStringList{"15.00", "", "10.00"}));
    // The footer sums only the rows that can be imported: 15.00 + 10.00 = 25.00. The refused row's
    // amount cell is blank. In the summary below, the quantity total 14 = 10 + 4 counts the same
    // two rows.
    QCOMPARE(grid->footerText(grid->columnIndex("je")), QString("25.00"));
    QCOMPARE(dlg.lblSummary->text(), QString("共3行：可导入2行，不能导入1行；可导入的数量合计 14，金额合计 25.00"));
    // Because a row was refused, focus lands on the list. In chooserAndFileImportedBefore, where
    // nothing is refused, it goes straight to 导入.
    QCOMPARE(focused(), grid); // a refusal to look at
    // Reading and checking the file is a dry run: jjdata stays empty.
    QCOMPARE(t.count("jjdata"), 0);

    // Only the refused rows, on request.
    QTest::mouseClick(dlg.chkRefusedOnly, Qt::LeftButton);
    QCOMPARE(column(grid, "line"), QStringList{"第3行"});
    // A second click on the same box restores all three rows.
    QTest::mouseClick(dlg.chkRefusedOnly, Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 3);

    // 导入 with a refused row writes nothing.
    Msg::Script msg;
    QTest::mouseClick(dlg.btnImport, Qt::LeftButton);
    QCOMPARE(msg.texts(),
             QStringList{"有1行不能导入，没有导入任何数据。请改正文件后重新选择，或者选中“只导入可导入的行”。"});
    QCOMPARE(t.count("jjdata"), 0);

    // Enter moves on from the list to the choices; Space ticks "只导入可导入的行"; Enter on 导入
    // imports after the question.
    msg.clear();
    grid->setFocus();
    key(Qt::Key_Return);
    QCOMPARE(focused(), dlg.chkRefusedOnly);
    key(Qt::Key_Return);
    QCOMPARE(focused(), dlg.chkOnlyValid);
    key(Qt::Key_Space);
    QVERIFY(dlg.chkOnlyValid->isChecked());
    // The Enter from the only-valid box skips 打印 and lands on 导入.
    key(Qt::Key_Return); // straight on to 导入 (打印 comes after it)
    QCOMPARE(focused(), dlg.btnImport);
    msg.answer(true);
    key(Qt::Key_Return);
    // The question and the confirmation both count only the 2 importable rows.
    QCOMPARE(msg.texts(), (QStringList{"确定要导入2行计件数据吗？", "已导入2行计件数据"}));
    QCOMPARE(t.count("jjdata"), 2);
    // Each written record carries the signed-in operator's name, here admin twice.
    QCOMPARE(t.scalar("select group_concat(opername) from jjdata").toString(), QString("admin,admin"));
    QCOMPARE(column(grid, "outcome"), (QStringList{"已导入", "员工不存在", "已导入"}));
    // After a successful import, 导入 is disabled and focus moves to 关闭, so the same report cannot
    // be written twice from this dialog.
    QVERIFY(!dlg.btnImport->isEnabled());
    QCOMPARE(focused(), dlg.btnClose);
}

void TestImportForms::chooserAndFileImportedBefore()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const QString path = writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n2015-01-04,0002,长裤,缝制,4,\n");
    {
        TfrmJjImport dlg(t.session());
        QVERIFY(showActive(&dlg));
        Msg::Script msg;
        // Sets the path the file chooser will return when the dialog asks for one.
        msg.file(path);
        // With the field empty, Enter opens the chooser instead of reading a path.
        key(Qt::Key_Return); // Enter in the empty file field: the chooser
        QCOMPARE(msg.fileRequests, 1);
        QCOMPARE(focused(), dlg.btnImport); // nothing refused: straight on to 导入
        msg.answer(true);
        key(Qt::Key_Return);
        QCOMPARE(t.count("jjdata"), 2);
    }
    // The same file again: recognised, asked about; No writes nothing.
    TfrmJjImport dlg(t.session());
    QVERIFY(showActive(&dlg));
    Msg::Script msg;
    msg.file(path);
    QTest::mouseClick(dlg.edtFile->button(), Qt::LeftButton);
    QCOMPARE(column(dlg.rowGrid(), "note"), (QStringList{"已有相同记录", "已有相同记录"}));
    QVERIFY(dlg.lblSummary->text().endsWith("；其中2行与已有记录相同"));
    msg.answer(false);
    QTest::mouseClick(dlg.btnImport, Qt::LeftButton);
    // With No, the question text reports how many rows match (2 of 2) and nothing is written.
    QCOMPARE(msg.texts(), QStringList{"这些计件数据已经导入过（2行都与已有记录相同），要再次导入吗？"});
    QCOMPARE(t.count("jjdata"), 2);
    msg.clear();
    msg.answer(true);
    QTest::mouseClick(dlg.btnImport, Qt::LeftButton);
    QCOMPARE(msg.last(), QString("已导入2行计件数据"));
    // With Yes, identical records are written again, so the count doubles from 2 to 4.
    QCOMPARE(t.count("jjdata"), 4);
}

// Enter on the path read before reads the file again (corrected meanwhile), and the tick of
// "只导入可导入的行" stays; another file starts without it.
void TestImportForms::enterReadsTheFileAgain()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const QString path = writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n2015-01-03,0009,衬衫,裁剪,10,\n");
    TfrmJjImport dlg(t.session());
    QVERIFY(showActive(&dlg));
    Msg::Script msg;
    QTest::keyClicks(dlg.edtFile, path);
    key(Qt::Key_Return);
    QCOMPARE(column(dlg.rowGrid(), "outcome"), (QStringList{"可导入", "员工不存在"}));
    QTest::mouseClick(dlg.chkOnlyValid, Qt::LeftButton);
    QVERIFY(dlg.chkOnlyValid->isChecked());

    // The same path is rewritten: the refused 0009 row becomes a valid 0002 row.
    writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n2015-01-03,0002,衬衫,裁剪,10,\n");
    dlg.edtFile->setFocus();
    key(Qt::Key_Return);
    // Enter on an unchanged path rereads the file without the chooser, and the earlier tick
    // survives the reread.
    QCOMPARE(msg.fileRequests, 0); // no chooser: the same path is read again
    QCOMPARE(column(dlg.rowGrid(), "outcome"), (QStringList{"可导入", "可导入"}));
    QVERIFY(dlg.chkOnlyValid->isChecked());
    QCOMPARE(focused(), dlg.btnImport);

    // A copy with identical content under another name still counts as another file, so the tick
    // is cleared. No message appears.
    const QString other = QDir(dir.path()).filePath("other.csv");
    QVERIFY(QFile::copy(path, other));
    dlg.edtFile->setFocus();
    dlg.edtFile->selectAll();
    QTest::keyClicks(dlg.edtFile, other);
    key(Qt::Key_Return);
    QVERIFY(!dlg.chkOnlyValid->isChecked());
    QVERIFY(msg.messages.isEmpty());
}

void TestImportForms::unreadableFileKeepsTheField()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    TfrmJjImport dlg(t.session());
    QVERIFY(showActive(&dlg));
    Msg::Script msg;
    // A path that does not exist: the dialog shows a 提示 message naming it, returns focus to the
    // field with the text kept, and builds no report.
    const QString missing = dir.filePath("nowhere.xls");
    QTest::keyClicks(dlg.edtFile, missing);
    key(Qt::Key_Return);
    QCOMPARE(msg.texts(), QStringList{"文件不存在：" + missing});
    QCOMPARE(msg.messages.first().caption, QString("提示"));
    QCOMPARE(focused(), dlg.edtFile);
    QVERIFY(!dlg.hasReport());
    QVERIFY(!dlg.btnImport->isEnabled());
    msg.clear();
    QTest::mouseClick(dlg.btnClose, Qt::LeftButton);
    // Closing still works after the failed read.
    QVERIFY(!dlg.isVisible());
}

void TestImportForms::exportedRegisterComesBack_data()
{
    // Each data row gives the file name and the save-dialog filter the scripted chooser returns,
    // covering both Excel formats.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("filter");
    QTest::newRow(".xls") << "register.xls"
                          << "Excel Files(*.xls)";
    QTest::newRow(".xlsx") << "register.xlsx"
                           << "Excel 2007+ (*.xlsx)";
}

void TestImportForms::exportedRegisterComesBack()
{
    QFETCH(QString, file);
    QFETCH(QString, filter);
    TestDb t;
    SeedMasterData(t);
    // The dates are built from the current date, so all four records fall within the current
    // month.
    const QDate today = QDate::currentDate();
    const QString day1 = QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd");
    const QString dayN = today.toString("yyyy-MM-dd");
    AddRecord(t, 1, day1, "01", "01", "0001", 1.5, 10, 15);
    // Each amount is stored already rounded to two places: 2.125 × 3 = 6.375 is stored as 6.38.
    // Likewise 1.23456 × 7.5 = 9.2592 becomes 9.26 and 0.5 × 0.25 = 0.125 becomes 0.13.
    AddRecord(t, 2, day1, "01", "02", "0002", 2.125, 3, 6.38);
    AddRecord(t, 3, dayN, "02", "01", "0003", 1.23456, 7.5, 9.26);
    AddRecord(t, 4, dayN, "01", "03", "0001", 0.5, 0.25, 0.13);
    // Snapshot taken before export, for comparison after the round trip.
    const QList<Record> before = records(t);

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    {
        TfrmJjData w(t.session());
        w.setQueryMode(0);
        w.show();
        w.RunQuery();
        Msg::Script msg;
        // Scripts the save dialog's answer, both path and filter, before the export button is
        // pressed.
        msg.file(path, filter);
        tool(w, "btnExport");
        // The register window is destroyed at the end of this block, before the file is read back.
        QVERIFY(QFileInfo::exists(path));
    }

    // Taken back in while its records are still there: every row is recognised.
    TfrmJjImport dlg(t.session());
    QVERIFY(showActive(&dlg));
    QVERIFY(dlg.openFile(path));
    // All 4 rows are importable, and all 4 match existing records.
    QCOMPARE(dlg.report().good, 4);
    QCOMPARE(dlg.report().duplicates, 4);

    // Into a register without them: the same records, amounts worked out anew.
    t.exec("delete from jjdata");
    // The same dialog reads the file again after the table is emptied, so no duplicates remain.
    QVERIFY(dlg.openFile(path));
    QCOMPARE(dlg.report().duplicates, 0);
    Msg::Script msg;
    msg.answer(true);
    QTest::mouseClick(dlg.btnImport, Qt::LeftButton);
    QCOMPARE(msg.last(), QString("已导入4行计件数据"));
    // The records come back equal field for field, including the amounts. The recomputed amounts
    // must therefore round exactly as the stored ones did, for example 9.26 and 0.13.
    QCOMPARE(records(t), before);
}

void TestImportForms::statementFromRegister()
{
    TestDb t;
    SeedMasterData(t);
    const QDate today = QDate::currentDate();
    const QString day1 = QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd");
    AddRecord(t, 1, day1, "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, day1, "01", "02", "0002", 2, 3, 6);
    AddRecord(t, 3, today.toString("yyyy-MM-dd"), "02", "01", "0001", 1.2, 5, 6);
    TfrmJjData w(t.session());
    wireStatement(&w, t.session());
    w.setQueryMode(1);
    QVERIFY(showActive(&w));
    w.RunQuery();
    DataGrid *grid = w.recordGrid();

    QTemporaryDir dir;
    const QString pdf = dir.filePath("statement.pdf");
    ModalScript m;
    // The preview dialog is routed to the PDF path, and m.shown records the class name of each
    // modal dialog opened.
    previewToPdf(m, pdf);
    clickCell(grid, 1, grid->columnIndex("gxcode")); // 李四's record
    tool(w, "btnStatement");
    // Exactly one modal dialog, the print preview, is opened per statement.
    QCOMPARE(m.shown, QStringList{"QPrintPreviewDialog"});
    QString text = PdfText::read(pdf);
    QVERIFY2(text.contains("员工：0002 李四"), qPrintable(text));

    // 张三's statement has the same totals as the register narrowed to him.
    clickCell(grid, 0, grid->columnIndex("gxcode"));
    // The second statement overwrites the same PDF, so the text read next is 张三's only.
    tool(w, "btnStatement");
    text = PdfText::read(pdf);
    QVERIFY2(text.contains("员工：0001 张三"), qPrintable(text));
    // 张三 (0001) has two records: quantities 10 + 5 = 15 and amounts 15 + 6 = 21.00. 李四's record is
    // excluded.
    QVERIFY2(QRegularExpression("本月合计\\s+15\\s+21\\.00").match(text).hasMatch(), qPrintable(text));
    // The wage month in the heading is the current year and month.
    QVERIFY(text.contains(QStringLiteral("工资月份：%1年%2月").arg(today.year()).arg(today.month())));
}

void TestImportForms::statementFromWageSheet()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-03", "01", "01", "0002", 1.5, 10, 15);
    AddRecord(t, 2, "2015-01-04", "02", "02", "0002", 2.5, 2, 5);
    addItems(t, {"计件工资"});
    // f1 is defined by the formula JJe. For 李四 it must come to 15 + 5 = 20.00, the same as the
    // statement's piece-work total.
    addFormula(t, "f1", "JJe");
    TfrmGzData w(t.session());
    wireStatement(&w, t.session());
    QVERIFY(showActive(&w));
    Msg::Script msg;
    // The first scripted Yes answers the question about loading a new month. The second answers
    // the one raised by 计算.
    msg.answer(true); // the month is new: made on the clerk's word
    tool(w, "btnLoad");
    msg.answer(true);
    tool(w, "btnCalc");
    DataGrid *grid = child<DataGrid>(&w, "grid");
    // The row is found by worker code rather than by position, so the test does not depend on the
    // sheet's row order.
    int row = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->cellText(r, grid->columnIndex("wkcode")) == "0002")
            row = r;
    QVERIFY(row >= 0);
    clickCell(grid, row, grid->columnIndex("wkname"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath("statement.pdf");
    ModalScript m;
    previewToPdf(m, pdf);
    tool(w, "btnStatement");
    const QString text = PdfText::read(pdf);
    QVERIFY2(text.contains("员工：0002 李四"), qPrintable(text));
    // Quantities 10 + 2 = 12 and amounts 15 + 5 = 20.00 across both of 0002's records.
    QVERIFY2(QRegularExpression("本月合计\\s+12\\s+20\\.00").match(text).hasMatch(), qPrintable(text));
    QVERIFY2(text.contains("计件工资：20.00"), qPrintable(text)); // as the sheet calculated it
    QCOMPARE(grid->cellText(row, grid->columnIndex("f1")), QString("20.00"));
}

// The wage part of a 对账单 is printed for an operator granted what 工资条 needs (1301), from the
// wage window and from the register alike; 工资数据查询 (1305) or 计件数据录入 (1001) alone give
// the piece-work and a line saying why the wages are missing.
void TestImportForms::statementWagesNeedThePaySlipGrant_data()
{
    // Each row gives the window the statement is requested from, the role ids granted to the
    // operator, and whether the wage line is expected.
    QTest::addColumn<bool>("fromWageWindow");
    QTest::addColumn<QList<int>>("grants");
    QTest::addColumn<bool>("wagesShown");
    QTest::newRow("wage query only") << true << QList<int>{1305} << false;
    QTest::newRow("wage query and pay slips") << true << QList<int>{1305, 1301} << true;
    QTest::newRow("piece-work entry only") << false << QList<int>{1001} << false;
    QTest::newRow("piece-work entry and pay slips") << false << QList<int>{1001, 1301} << true;
}

void TestImportForms::statementWagesNeedThePaySlipGrant()
{
    QFETCH(bool, fromWageWindow);
    QFETCH(QList<int>, grants);
    QFETCH(bool, wagesShown);
    TestDb t;
    SeedMasterData(t);
    const QDate today = QDate::currentDate();
    AddRecord(t, 1, today.toString("yyyy-MM-dd"), "01", "01", "0002", 1.5, 10, 15);
    addItems(t, {"计件工资"});
    addFormula(t, "f1", "JJe");
    // The wage sheet for the current month is loaded, calculated and saved directly, so wages
    // exist before the restricted operator signs in.
    WageSheet sheet(t.db());
    sheet.load({today.year(), today.month()});
    sheet.calculate();
    sheet.save();
    t.insert("operator", {{"operno", "002"}, {"opername", "会计"}, {"pwd", ""}});
    for (int id : grants)
        t.insert("rolelist", {{"opername", "会计"}, {"roleid", id}});
    // The operator is signed in as 会计, so the statement is governed by that operator's grants and
    // not by the seeded account's.
    t.session().signIn("会计", today);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("statement.pdf");
    ModalScript m;
    previewToPdf(m, pdf);
    Msg::Script msg;
    if (fromWageWindow) {
        TfrmGzData w(t.session());
        wireStatement(&w, t.session());
        w.setQueryMode(1);
        QVERIFY(showActive(&w));
        tool(w, "btnLoad");
        DataGrid *grid = child<DataGrid>(&w, "grid");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->cellText(r, grid->columnIndex("wkcode")) == "0002")
                clickCell(grid, r, grid->columnIndex("wkname"));
        tool(w, "btnStatement");
    } else {
        TfrmJjData w(t.session());
        wireStatement(&w, t.session());
        w.setQueryMode(0);
        QVERIFY(showActive(&w));
        w.RunQuery();
        // Row 0 is taken, since 0002's record is the only one seeded in this test.
        clickCell(w.recordGrid(), 0, w.recordGrid()->columnIndex("gxcode"));
        tool(w, "btnStatement");
    }
    QCOMPARE(m.shown, QStringList{"QPrintPreviewDialog"});
    const QString text = PdfText::read(pdf);
    QVERIFY2(text.contains("员工：0002 李四"), qPrintable(text));
    // The piece-work totals are printed whatever the grants are: 10 pieces for 15.00.
    QVERIFY2(QRegularExpression("本月合计\\s+10\\s+15\\.00").match(text).hasMatch(), qPrintable(text));
    // Exactly one of the wage line and the explanatory line appears, depending on whether 1301 was
    // granted.
    QCOMPARE(text.contains("计件工资：15.00"), wagesShown);
    QCOMPARE(text.contains("本对账单只含计件数据：当前操作员没有打印工资条的权限，不列工资项目"), !wagesShown);
}

// QTEST_MAIN supplies main() and the application object the widgets need. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestImportForms)
#include "tst_importforms.moc"
