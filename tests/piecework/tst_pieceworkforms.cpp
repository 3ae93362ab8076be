#include "masterdata/SelBm.h"
#include "masterdata/SelGx.h"
#include "masterdata/SelGz.h"
#include "masterdata/SelWorker.h"
#include "piecework/FilterPanel.h"
#include "piecework/JjData.h"
#include "piecework/JjDataMdy.h"
#include "piecework/JjDataSum.h"
#include "piecework/NumberEdit.h"
#include "piecework/PickEdit.h"
#include "piecework/PieceworkNames.h"
#include "shell/DataGrid.h"
#include "shell/ExcelExport.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/PdfText.h"
#include "tests/support/PreviewToPdf.h"
#include "tests/support/WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

void activate(QWidget *w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Clicks into a field, replaces its text by typing and presses Enter.
void typeEnter(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void doubleClickRow(DataGrid *grid, int row)
{
    const QPoint at = grid->visualRect(grid->model()->index(row, 2)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// A click lands on the text of a date field, as the mouse would: on its inner line edit. (A
// click sent to the date field itself counts as one on its step-down part.)
void clickInto(QDateEdit *field)
{
    QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
}

// Types a date into a date field from its first section on.
void typeDate(QDateEdit *field, const QString &digits)
{
    clickInto(field);
    field->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(field, digits);
}

void pressPickButton(PickEdit *field)
{
    QVERIFY(field->button());
    QTest::mouseClick(field->button(), Qt::LeftButton);
}

QList<qint64> pids(const RecordSet *rs)
{
    QList<qint64> out;
    for (int r = 0; r < rs->rowCount(); ++r)
        out << rs->value(r, "pid").toLongLong();
    return out;
}

QString footer(DataGrid *grid, const char *field)
{
    return grid->footerText(grid->columnIndex(field));
}

// The picker of a search field: the row with this code is chosen with the keyboard.
int chooseInSearchPicker(QDialog *d, const QString &code, const char *field)
{
    auto *rs = d->findChild<DataGrid *>("grid")->recordSet();
    auto *search = child<QLineEdit>(d, "edtSearch");
    for (int i = 0; i < rs->rowCount() && rs->value(field).toString() != code; ++i)
        QTest::keyClick(search, Qt::Key_Down);
    if (rs->value(field).toString() != code)
        return QDialog::Rejected;
    QTest::keyClick(search, Qt::Key_Return);
    return d->result();
}

// Ticks (multi-selection) or selects the nodes with these codes of a tree picker, then 选中.
int chooseInTree(QDialog *d, const QStringList &codes)
{
    d->show();
    auto *tv = child<QTreeWidget>(d, "tv");
    for (int i = 0; i < tv->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tv->topLevelItem(i);
        if (!codes.contains(item->data(0, Qt::UserRole).toString()))
            continue;
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualItemRect(item).center());
        if (item->data(0, Qt::CheckStateRole).isValid())
            QTest::keyClick(tv, Qt::Key_Space);
    }
    click(d, "btnOk");
    return d->result();
}

// The rows of the first sheet of an .xls file as a reader of its own sees them (xlrd), one line
// per row, cells joined by "|", numbers in their shortest form.
QString readXls(const QString &file)
{
    static const char *reader = R"(
import sys, xlrd
wb = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = wb.sheet_by_index(0)
for r in range(sh.nrows):
    cells = []
    for c in range(sh.ncols):
        v = sh.cell_value(r, c)
        if sh.cell_type(r, c) == xlrd.XL_CELL_DATE:
            cells.append(xlrd.xldate_as_datetime(v, wb.datemode).strftime('%Y-%m-%d'))
        else:
            cells.append(repr(v) if isinstance(v, float) else str(v))
    print('|'.join(cells))
)";
    // The system python3, which has the reader (python3-xlrd); another one may be first on PATH.
    const Cli::Result r = Cli::runProgram("/usr/bin/python3", {"-c", reader, file});
    if (r.exitCode != 0)
        qWarning().noquote() << r.err;
    return r.out;
}

Cli::Result runCli(const QStringList &args)
{
    return Cli::run(QStringList{"summary"} + args);
}

// An entry dialog in add mode over a register list of January 2015, which reads each saved record.
struct EntryFixture {
    TestDb t;
    RecordSet list;
    std::unique_ptr<TfrmJjDataMdy> dlg;

    EntryFixture()
    {
        SeedMasterData(t);
        PieceworkFilter f;
        f.period = Period::month({2015, 1});
        PieceworkRecords::openRegister(t.db(), f, std::make_shared<PieceworkNames>(PieceworkNames::load(t.db())), list);
        dlg = std::make_unique<TfrmJjDataMdy>(t.session());
        dlg->Mode = EditMode::Add;
        // As the register does: each saved record is read into the list.
        QObject::connect(dlg.get(), &TfrmJjDataMdy::saved, dlg.get(),
                         [this](const PieceworkRow &row) { PieceworkRecords::rereadRow(t.db(), list, row.pid); });
    }
    // Worker 0001, spec 01, process 02 (price 2), quantity 3, keyed in.
    void fill()
    {
        typeEnter(dlg->edtWorker, "0001");
        typeEnter(dlg->edtGz, "01");
        typeEnter(dlg->edtGx, "02");
        typeEnter(dlg->edtSl, "3");
    }
};

} // namespace

class TestPieceworkForms : public QObject {
    Q_OBJECT
private slots:
    void entryCodeFragments();
    void entryTakesAnExactCode();
    void entryRefusesNumbersItCannotRead();
    void closedMonthRefusesEntryAndDelete();
    void entryProcessNeedsSpecAndFollowsIt();
    void entryKeyboardSeries();
    void entryLocks_data();
    void entryLocks();
    void entryRefusesAndFailedSaveKeepsFields();
    void entrySavesWithCtrlS();
    void entryRoundsAmounts_data();
    void entryRoundsAmounts();
    void entryDateTypedBackwards();
    void entryAsksOnceAboutUnusualRecords();
    void entryRefusesAnEmptyQuantity_data();
    void entryRefusesAnEmptyQuantity();
    void entrySaysWhatWasNotFound();
    void entryTakesAWorkerByName();
    void entryDefectDeductionAsksPastTheMonth();
    void registerLoadsMonthWithTotals();
    void registerFilterPanel();
    void registerAddModifyDelete();
    void registerRefusesRecordsChangedElsewhere();
    void registerQueryModeAndColumnSettings();
    void registerKeys();
    void registerOperatorColumnAndQuantities();
    void registerPrint();
    void summaryModesInWindow();
    void summaryWindowAgreesWithCommandLine();
};

void TestPieceworkForms::entryCodeFragments()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    QCOMPARE(d->edtDt->date(), QDate(2015, 1, 3)); // the business date
    QVERIFY(d->chkWorker->isVisible() && d->chkWorker->isChecked() && !d->chkGx->isChecked());

    // One worker code contains 03: taken, and Enter moves on to the spec.
    typeEnter(d->edtWorker, "03");
    QCOMPARE(d->edtWorker->text(), QString("[0003]王五"));
    QCOMPARE(focused(), d->edtGz);

    // Several: the picker opens on the fragment, with the field emptied meanwhile.
    e.t.insert("worker", {{"wkcode", "0103"}, {"wkname", "赵六"}, {"bmcode", "02"}});
    ModalScript m;
    QString fieldWhileOpen = "?", search;
    m.on("TfrmSelWorker", [&](QDialog *p) {
        fieldWhileOpen = d->edtWorker->text();
        search = static_cast<TfrmSelWorker *>(p)->searchText();
        return chooseInSearchPicker(p, "0103", "wkcode");
    });
    typeEnter(d->edtWorker, "03");
    QCOMPARE(fieldWhileOpen, QString());
    QCOMPARE(search, QString("03"));
    QCOMPARE(d->edtWorker->text(), QString("[0103]赵六"));
    QCOMPARE(focused(), d->edtGz);

    // None: the field is emptied and keeps the focus.
    typeEnter(d->edtWorker, "99");
    QCOMPARE(d->edtWorker->text(), QString());
    QCOMPARE(focused(), d->edtWorker);

    // Enter in the empty field is the picker; cancelled, the field stays empty and focused.
    m.on("TfrmSelWorker", [](QDialog *) { return int(QDialog::Rejected); });
    QTest::keyClick(d->edtWorker, Qt::Key_Return);
    QCOMPARE(m.shown.size(), 2);
    QCOMPARE(focused(), d->edtWorker);

    // A bracketed code is taken as it is, with or without a name.
    typeEnter(d->edtWorker, "[0007]");
    QCOMPARE(d->edtWorker->text(), QString("[0007]"));
    QCOMPARE(focused(), d->edtGz);

    // The spec by its button; the process by a fragment with one match, priced from the catalogue.
    m.on("TfrmSelGz", [](QDialog *p) { return chooseInSearchPicker(p, "02", "gzcode"); });
    pressPickButton(d->edtGz);
    QCOMPARE(d->edtGz->text(), QString("[02]长裤"));
    typeEnter(d->edtGx, "2");
    QCOMPARE(d->edtGx->text(), QString("[02]缝制"));
    QCOMPARE(d->edtUnit->text(), QString("条"));
    QCOMPARE(d->edtPrice->value(), 2.5);
    QCOMPARE(focused(), d->edtPrice);
}

// A code typed whole is taken, also when it begins longer codes (02 and 0201); a fragment that
// several codes contain opens the picker on the first of them, not on the first of the list.
void TestPieceworkForms::entryTakesAnExactCode()
{
    EntryFixture e;
    e.t.insert("jjgx", {{"gzcode", "01"}, {"gxcode", "0201"}, {"gxname", "缝合"}, {"unit", "件"}, {"price", 3.25}});
    e.t.insert("worker", {{"wkcode", "00011"}, {"wkname", "赵六"}, {"bmcode", "02"}});
    auto *d = e.dlg.get();
    activate(d);
    ModalScript m;
    QString startedOn;
    m.on("TfrmSelGx", [&](QDialog *p) {
        p->show();
        startedOn = child<QTreeWidget>(p, "tv")->currentItem()->data(0, Qt::UserRole).toString();
        QTest::keyClick(child<QTreeWidget>(p, "tv"), Qt::Key_Return);
        return p->result();
    });
    m.on("TfrmSelWorker", [](QDialog *) { return int(QDialog::Rejected); });
    typeEnter(d->edtWorker, "0001");
    QCOMPARE(d->edtWorker->text(), QString("[0001]张三"));
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "02");
    QCOMPARE(m.shown, QStringList());
    QCOMPARE(d->edtGx->text(), QString("[02]缝制"));
    QCOMPARE(d->edtPrice->value(), 2.0);
    typeEnter(d->edtGx, "0201");
    QCOMPARE(d->edtGx->text(), QString("[0201]缝合"));
    QCOMPARE(d->edtPrice->value(), 3.25);

    // 2 is in 02 and 0201: the picker starts on 02; Enter takes it.
    typeEnter(d->edtGx, "2");
    QCOMPARE(m.shown, QStringList({"TfrmSelGx"}));
    QCOMPARE(startedOn, QString("02"));
    QCOMPARE(d->edtGx->text(), QString("[02]缝制"));
}

// A number typed with a character a number cannot take is refused with a message and nothing is
// saved; it is not saved as the digits that were left.
void TestPieceworkForms::entryRefusesNumbersItCannotRead()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    e.fill();
    Msg::Script s;
    for (const char *typed : {"1,234.5", "1e3"}) {
        typeEnter(d->edtSl, typed);
        QCOMPARE(d->edtSl->text(), QString(typed)); // kept as typed, shown for correcting
        click(d, "btnYes");
        QCOMPARE(s.last(), QString("计件数量“%1”不是有效的数值").arg(typed));
        QCOMPARE(focused(), d->edtSl);
    }
    typeEnter(d->edtSl, "1.23456");
    click(d, "btnYes");
    QCOMPARE(s.last(), QString("数量最多4位小数"));
    QCOMPARE(e.t.count("jjdata"), 0);
    typeEnter(d->edtSl, "1234.5");
    click(d, "btnYes");
    QCOMPARE(e.t.scalar("select sl || ' ' || je from jjdata").toString(), QString("1234.5 2469.0"));
}

void TestPieceworkForms::entryProcessNeedsSpecAndFollowsIt()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    ModalScript m;
    QTest::mouseClick(d->edtGx, Qt::LeftButton);
    QTest::keyClick(d->edtGx, Qt::Key_Return);
    QCOMPARE(s.texts(), QStringList{"请先选择产品规格"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Information);
    QCOMPARE(focused(), d->edtGz);
    QVERIFY(m.shown.isEmpty());

    // Several processes match: the process picker of the spec, the fragment left in the field.
    typeEnter(d->edtGz, "01");
    QString fieldWhileOpen;
    m.on("TfrmSelGx", [&](QDialog *p) {
        auto *gx = static_cast<TfrmSelGx *>(p);
        fieldWhileOpen = d->edtGx->text();
        [&] {
            QCOMPARE(gx->GzCode, QString("01"));
            QCOMPARE(gx->GzText, QString("衬衫"));
            QVERIFY(!gx->MultiSelect);
        }();
        return chooseInTree(p, {"03"});
    });
    typeEnter(d->edtGx, "0");
    QCOMPARE(fieldWhileOpen, QString("0"));
    QCOMPARE(d->edtGx->text(), QString("[03]熨烫"));
    QCOMPARE(d->edtUnit->text(), QString("件"));
    QCOMPARE(d->edtPrice->value(), 0.5);

    // A price of the clerk's own: 1.23456 x 3 shows 3.70.
    QCOMPARE(focused(), d->edtPrice);
    QTest::keyClicks(d->edtPrice, "1.23456");
    QTest::keyClick(d->edtPrice, Qt::Key_Return);
    QTest::keyClicks(d->edtSl, "3");
    QCOMPARE(d->edtJe->text(), QString("3.70"));

    // Another spec: process, unit and price go, the amount follows.
    typeEnter(d->edtGz, "02");
    QCOMPARE(d->edtGx->text(), QString());
    QCOMPARE(d->edtUnit->text(), QString());
    QCOMPARE(d->edtPrice->value(), 0.0);
    QCOMPARE(d->edtJe->text(), QString("0.00"));
    QCOMPARE(m.shown, QStringList{"TfrmSelGx"});
}

void TestPieceworkForms::entryKeyboardSeries()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    // The date is one stop: Enter goes on to the worker.
    clickInto(d->edtDt);
    QTest::keyClick(d->edtDt, Qt::Key_Return);
    QCOMPARE(focused(), d->edtWorker);
    QTest::keyClicks(d->edtWorker, "0001");
    QTest::keyClick(d->edtWorker, Qt::Key_Return);
    QTest::keyClicks(d->edtGz, "01");
    QTest::keyClick(d->edtGz, Qt::Key_Return);
    QTest::keyClicks(d->edtGx, "02");
    QTest::keyClick(d->edtGx, Qt::Key_Return);
    QCOMPARE(focused(), d->edtPrice);
    QTest::keyClicks(d->edtPrice, "1.23456"); // the catalogue's price is selected: typed over
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClicks(d->edtSl, "3");
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), d->btnYes);
    QTest::keyClick(focused(), Qt::Key_Return); // Enter on 保存 saves
    QVERIFY(s.messages.isEmpty());

    QCOMPARE(e.t.scalar("select pid||'|'||dt||'|'||wkcode||'|'||gzcode||'|'||gxcode||'|'||price||'|'||sl||'|'||je||'|'||"
                        "opername from jjdata")
                 .toString(),
             QString("1|2015-01-03 00:00:00|0001|01|02|1.23456|3.0|3.7|admin"));
    // In the register's list at once.
    QCOMPARE(pids(&e.list), QList<qint64>{1});

    // Ready for the next record with the default locks: worker and date kept.
    QCOMPARE(d->edtWorker->text(), QString("[0001]张三"));
    QCOMPARE(d->edtGz->text(), QString());
    QCOMPARE(d->edtGx->text(), QString());
    QCOMPARE(d->edtUnit->text(), QString());
    QCOMPARE(d->edtPrice->value(), 0.0);
    QCOMPARE(d->edtSl->text(), QString("0"));
    QCOMPARE(d->edtJe->text(), QString("0.00"));
    QCOMPARE(focused(), d->edtGz);

    // The next one, typed from the product spec field on; a quantity with decimals; an emptied price is 0.
    typeEnter(d->edtGz, "02");
    typeEnter(d->edtGx, "1");
    QTest::keyClick(d->edtPrice, Qt::Key_Backspace);
    QTest::keyClick(d->edtPrice, Qt::Key_Return);
    QCOMPARE(d->edtPrice->text(), QString("0.00000"));
    QTest::keyClicks(d->edtSl, "2.5");
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(d->edtSl->text(), QString("2.5"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(e.t.scalar("select price||'|'||sl||'|'||je||'|'||typeof(price) from jjdata where pid=2").toString(),
             QString("0.0|2.5|0.0|real"));

    // Esc closes the dialog.
    QTest::keyClick(focused(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
}

void TestPieceworkForms::entryLocks_data()
{
    QTest::addColumn<bool>("clickWorkerLock");
    QTest::addColumn<bool>("clickProcessLock");
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("process");
    QTest::addColumn<QString>("focus");
    QTest::newRow("worker locked (start)") << false << false << "[0001]张三" << "" << "" << "edtGz";
    // Locking the process unlocks the worker.
    QTest::newRow("process locked") << false << true << "" << "[01]衬衫" << "[02]缝制" << "edtWorker";
    QTest::newRow("nothing locked") << true << false << "" << "" << "" << "edtWorker";
}

void TestPieceworkForms::entryLocks()
{
    QFETCH(bool, clickWorkerLock);
    QFETCH(bool, clickProcessLock);
    QFETCH(QString, worker);
    QFETCH(QString, spec);
    QFETCH(QString, process);
    QFETCH(QString, focus);
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    if (clickWorkerLock)
        QTest::mouseClick(d->chkWorker, Qt::LeftButton);
    if (clickProcessLock)
        QTest::mouseClick(d->chkGx, Qt::LeftButton);
    QVERIFY(!(d->chkWorker->isChecked() && d->chkGx->isChecked()));
    e.fill();
    click(d, "btnYes");
    QCOMPARE(e.t.count("jjdata"), 1);
    QCOMPARE(d->edtWorker->text(), worker);
    QCOMPARE(d->edtGz->text(), spec);
    QCOMPARE(d->edtGx->text(), process);
    QCOMPARE(d->edtUnit->text(), process.isEmpty() ? QString() : QString("件"));
    QCOMPARE(d->edtPrice->value(), process.isEmpty() ? 0.0 : 2.0);
    QCOMPARE(d->edtSl->value(), 0.0);
    QCOMPARE(d->edtJe->value(), 0.0);
    QCOMPARE(d->edtDt->date(), QDate(2015, 1, 3));
    QCOMPARE(focused()->objectName(), focus);
}

// Ctrl+S is 保存 from any field; a refusal puts the focus on the field at fault.
void TestPieceworkForms::entrySavesWithCtrlS()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    QVERIFY(child<QPushButton>(d, "btnYes")->toolTip().contains("Ctrl+S"));
    e.fill();
    d->edtGx->setText("[99]无此工序");
    d->edtSl->setFocus();
    QTest::keyClick(d->edtSl, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(s.texts(), QStringList{"工序不存在"});
    QCOMPARE(focused(), static_cast<QWidget *>(d->edtGx));
    typeEnter(d->edtGx, "02");
    typeEnter(d->edtSl, "3");
    d->edtSl->setFocus();
    s.clear();
    QTest::keyClick(d->edtSl, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(s.messages.isEmpty(), qPrintable(s.texts().join(",")));
    QCOMPARE(e.t.count("jjdata"), 1);
}

void TestPieceworkForms::entryRefusesAndFailedSaveKeepsFields()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    typeEnter(d->edtWorker, "[0008]");
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "02");
    click(d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"员工不存在"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QCOMPARE(d->edtWorker->text(), QString("[0008]"));
    QCOMPARE(e.t.count("jjdata"), 0);
    QCOMPARE(focused(), static_cast<QWidget *>(d->edtWorker)); // back where it is corrected

    // The database refuses the insert: the message, no row in the list, every field kept.
    typeEnter(d->edtWorker, "0002");
    typeEnter(d->edtSl, "4");
    e.t.exec("create trigger full before insert on jjdata begin select raise(abort, '磁盘已满'); end");
    s.clear();
    click(d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"保存失败(磁盘已满)"});
    QCOMPARE(s.messages[0].caption, QString("错误"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QCOMPARE(e.list.rowCount(), 0);
    QCOMPARE(e.list.state(), RecordSet::State::Browse);
    QCOMPARE(d->edtWorker->text(), QString("[0002]李四"));
    QCOMPARE(d->edtGx->text(), QString("[02]缝制"));
    QCOMPARE(d->edtSl->value(), 4.0);
    QCOMPARE(d->edtJe->text(), QString("8.00"));
    QVERIFY(d->isVisible());

    // Once the database takes it again, the same fields save.
    e.t.exec("drop trigger full");
    s.clear();
    click(d, "btnYes");
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(e.t.scalar("select wkcode||'|'||je from jjdata").toString(), QString("0002|8.0"));
    QCOMPARE(pids(&e.list), QList<qint64>{1});
}

void TestPieceworkForms::entryRoundsAmounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("sl");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    // Half a fen goes up, as an accountant rounds: the product first to 15 significant digits.
    QTest::newRow("0.005 x 3") << "0.005" << "3" << "0.02" << 0.02;
    QTest::newRow("291.65 x 0.1") << "291.65" << "0.1" << "29.17" << 29.17;
    QTest::newRow("0.815 x -5") << "0.815" << "-5" << "-4.08" << -4.08;
    QTest::newRow("1.005") << "1.005" << "1" << "1.01" << 1.01;
    QTest::newRow("2.675") << "2.675" << "1" << "2.68" << 2.68;
    QTest::newRow("12345678.905") << "12345678.905" << "1" << "12345678.91" << 12345678.91;
    QTest::newRow("1234.567") << "1234.567" << "1" << "1234.57" << 1234.57;
    QTest::newRow("99.994") << "99.994" << "1" << "99.99" << 99.99;
    QTest::newRow("-0.125") << "-0.125" << "1" << "-0.13" << -0.13;
}

void TestPieceworkForms::entryRoundsAmounts()
{
    QFETCH(QString, price);
    QFETCH(QString, sl);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    typeEnter(d->edtWorker, "0001");
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "02");
    QCOMPARE(focused(), d->edtPrice);
    QTest::keyClicks(d->edtPrice, price);
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClicks(d->edtSl, sl);
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(d->edtJe->text(), shown);
    QCOMPARE(focused(), d->btnYes);
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(e.t.scalar("select je from jjdata").toDouble(), stored);
}

// Back into the date with Shift+Tab, or by a click on its day: the whole date is selected and
// the date typed replaces it (it once went in from the day on: 20150102 gave 2015-01-20).
void TestPieceworkForms::entryDateTypedBackwards()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    d->edtWorker->setFocus();
    QTest::keyClick(d->edtWorker, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), d->edtDt);
    QTest::keyClicks(d->edtDt, "20150102");
    QTest::keyClick(d->edtDt, Qt::Key_Return);
    QCOMPARE(d->edtDt->date(), QDate(2015, 1, 2));
    QCOMPARE(focused(), d->edtWorker);

    auto *text = d->edtDt->findChild<QLineEdit *>();
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 4, text->height() / 2));
    QTest::keyClicks(d->edtDt, "20150103");
    QCOMPARE(d->edtDt->date(), QDate(2015, 1, 3));
}

// A day after the business date or before its month shows red with a note and is asked about
// once before it is saved, as is a worker who has left; the rest of a series goes on without a
// question.
void TestPieceworkForms::entryAsksOnceAboutUnusualRecords()
{
    EntryFixture e;
    e.t.exec("update worker set state=1 where wkcode='0002'");
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    QCOMPARE(d->lblDtNote->text(), QString());
    const QColor normal = d->edtDt->palette().color(QPalette::Text);

    d->edtDt->setFocus();
    QTest::keyClicks(d->edtDt, "20150120");
    QCOMPARE(d->lblDtNote->text(), QString("晚于业务日期"));
    QVERIFY(d->edtDt->palette().color(QPalette::Text) != normal);
    e.fill();
    click(d, "btnYes"); // No
    QCOMPARE(s.texts(), QStringList{"日期2015-01-20晚于业务日期2015-01-03，仍要保存吗？"});
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(e.t.count("jjdata"), 0);
    QCOMPARE(focused(), d->edtDt);
    s.answer(true);
    click(d, "btnYes");
    QCOMPARE(e.t.count("jjdata"), 1);
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "01");
    typeEnter(d->edtSl, "1");
    click(d, "btnYes"); // the same day: not asked again
    QCOMPARE(s.messages.size(), 2);
    QCOMPARE(e.t.count("jjdata"), 2);

    // Before the business date's month; back in it the note goes.
    d->edtDt->setFocus();
    QTest::keyClicks(d->edtDt, "20141231");
    QCOMPARE(d->lblDtNote->text(), QString("不在业务日期的月份"));
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "01");
    typeEnter(d->edtSl, "1");
    s.answer(false);
    click(d, "btnYes");
    QCOMPARE(s.last(), QString("日期2014-12-31不在业务日期2015-01-03所在的月份，仍要保存吗？"));
    d->edtDt->setFocus();
    QTest::keyClicks(d->edtDt, "20150103");
    QCOMPARE(d->lblDtNote->text(), QString());
    QCOMPARE(d->edtDt->palette().color(QPalette::Text), normal);

    // A worker who has left: asked once, then the series goes on.
    typeEnter(d->edtWorker, "0002");
    s.clear();
    click(d, "btnYes"); // No
    QCOMPARE(s.texts(), QStringList{"该员工已离职，仍要保存吗？"});
    QCOMPARE(e.t.count("jjdata"), 2);
    s.answer(true);
    click(d, "btnYes");
    QCOMPARE(e.t.scalar("select count(*) from jjdata where wkcode='0002'").toInt(), 1);
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "01");
    typeEnter(d->edtSl, "1");
    click(d, "btnYes");
    QCOMPARE(s.messages.size(), 2);
    QCOMPARE(e.t.scalar("select count(*) from jjdata where wkcode='0002'").toInt(), 2);
}

void TestPieceworkForms::entryRefusesAnEmptyQuantity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("emptied") << "";
    QTest::newRow("0") << "0";
    QTest::newRow("0.0000") << "0.0000";
}

void TestPieceworkForms::entryRefusesAnEmptyQuantity()
{
    QFETCH(QString, typed);
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    e.fill();
    typeEnter(d->edtSl, typed);
    click(d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"数量不能为0"});
    QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    QCOMPARE(e.t.count("jjdata"), 0);
    QCOMPARE(focused(), d->edtSl);
    QCOMPARE(d->edtGx->text(), QString("[02]缝制"));
}

// A code or name that finds nothing empties the field and says so beside it, without a box; the
// note goes as soon as the field changes.
void TestPieceworkForms::entrySaysWhatWasNotFound()
{
    EntryFixture e;
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    typeEnter(d->edtWorker, "99");
    QCOMPARE(d->edtWorker->text(), QString());
    QCOMPARE(d->lblWorkerNote->text(), QString("未找到“99”"));
    QCOMPARE(focused(), d->edtWorker);
    typeEnter(d->edtWorker, "0001");
    QCOMPARE(d->lblWorkerNote->text(), QString());
    typeEnter(d->edtGz, "12345678901");
    QCOMPARE(d->lblGzNote->text(), QString("未找到“12345678…”"));
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "7");
    QCOMPARE(d->lblGxNote->text(), QString("未找到“7”"));
    QCOMPARE(d->edtGx->text(), QString());
    QVERIFY(s.messages.isEmpty());
}

// A name that finds one worker is taken; a name several share opens the picker on it.
void TestPieceworkForms::entryTakesAWorkerByName()
{
    EntryFixture e;
    e.t.insert("worker", {{"wkcode", "0009"}, {"wkname", "张三丰"}, {"bmcode", "01"}});
    auto *d = e.dlg.get();
    activate(d);
    typeEnter(d->edtWorker, "王五");
    QCOMPARE(d->edtWorker->text(), QString("[0003]王五"));
    QCOMPARE(focused(), d->edtGz);
    ModalScript m;
    QString search;
    m.on("TfrmSelWorker", [&](QDialog *p) {
        search = static_cast<TfrmSelWorker *>(p)->searchText();
        return chooseInSearchPicker(p, "0009", "wkcode");
    });
    typeEnter(d->edtWorker, "张三");
    QCOMPARE(search, QString("张三"));
    QCOMPARE(d->edtWorker->text(), QString("[0009]张三丰"));
}

void TestPieceworkForms::registerLoadsMonthWithTotals()
{
    TestDb t;
    SeedMasterData(t);
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    auto day = [](const QDate &d) { return d.toString("yyyy-MM-dd"); };
    AddRecord(t, 6, day(today), "01", "02", "0002", 2, 3, 6);
    AddRecord(t, 2, day(first), "02", "01", "0001", 1.2, 5, 6);
    AddRecord(t, 3, day(first.addDays(-1)), "01", "01", "0001", 1.5, 100, 150);
    AddRecord(t, 4, day(today.addDays(1)), "01", "01", "0001", 1.5, 100, 150);
    AddRecord(t, 5, day(first), "01", "03", "0009", 0.5, 2, 1); // worker since deleted

    TfrmJjData w(t.session());
    w.setQueryMode(0);
    w.show();
    QVERIFY(w.records()->isEmpty()); // the opener runs the query
    w.RunQuery();
    QCOMPARE(w.filters()->edtSDT->date(), first);
    QCOMPARE(w.filters()->edtEDT->date(), today);
    QCOMPARE(pids(w.records()), (QList<qint64>{2, 5, 6}));
    auto *grid = w.recordGrid();
    QCOMPARE(visibleRowTexts(grid, 0),
             (QStringList{FormatValue(first), "裁剪车间", "张三", "长裤", "裁剪", "条", "1.20000", "5", "6.00", "", ""}));
    QCOMPARE(visibleRowTexts(grid, 1),
             (QStringList{FormatValue(first), "", "", "衬衫", "熨烫", "件", "0.50000", "2", "1.00", "", ""}));
    QCOMPARE(footer(grid, "gxcode"), QString("合计："));
    QCOMPARE(footer(grid, "sl"), QString("10"));
    QCOMPARE(footer(grid, "je"), QString("13.00"));

    // A worker moved to another department shows the new one on his old records.
    t.exec("update worker set bmcode='02' where wkcode='0001'");
    tool(&w, "btnRefresh");
    QCOMPARE(grid->cellText(0, grid->columnIndex("bmname")), QString("缝纫车间"));
}

void TestPieceworkForms::registerFilterPanel()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, "2015-01-05", "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, "2015-01-05", "02", "01", "0001", 1.2, 5, 6);
    AddRecord(t, 3, "2015-01-06", "01", "02", "0002", 2, 3, 6);
    AddRecord(t, 4, "2015-01-31", "01", "03", "0003", 0.5, 2, 1);
    AddRecord(t, 5, "2015-02-01", "01", "01", "0001", 1.5, 1, 1.5);
    TfrmJjData w(t.session());
    w.setQueryMode(0);
    activate(&w);
    auto *f = w.filters();

    // The dates are typed; the end day counts whole.
    typeDate(f->edtSDT, "20150101");
    typeDate(f->edtEDT, "20150131");
    QCOMPARE(f->edtSDT->date(), QDate(2015, 1, 1));
    QCOMPARE(f->edtEDT->date(), QDate(2015, 1, 31));
    // Enter moves on through the panel, each date one stop.
    clickInto(f->edtSDT);
    QTest::keyClick(f->edtSDT, Qt::Key_Return);
    QCOMPARE(focused(), f->edtEDT);
    QTest::keyClick(f->edtEDT, Qt::Key_Return);
    QCOMPARE(focused(), f->cboOrder);
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), f->edtGz);

    // The process filter needs a spec first.
    Msg::Script s;
    ModalScript m;
    QTest::mouseClick(f->edtGx, Qt::LeftButton);
    QTest::keyClick(f->edtGx, Qt::Key_Return);
    QCOMPARE(s.texts(), QStringList{"请先选择产品规格"});
    QCOMPARE(focused(), f->edtGz);

    // Enter in the empty spec field picks, then moves on; the process filter takes several.
    m.on("TfrmSelGz", [](QDialog *p) { return chooseInSearchPicker(p, "01", "gzcode"); });
    m.on("TfrmSelGx", [](QDialog *p) {
        [&] {
            QVERIFY(static_cast<TfrmSelGx *>(p)->MultiSelect);
            QCOMPARE(static_cast<TfrmSelGx *>(p)->GzText, QString("衬衫"));
        }();
        return chooseInTree(p, {"01", "03"});
    });
    QTest::keyClick(f->edtGz, Qt::Key_Return);
    QCOMPARE(f->edtGz->text(), QString("衬衫"));
    QCOMPARE(focused(), f->edtGx);
    QTest::keyClick(f->edtGx, Qt::Key_Return);
    QCOMPARE(f->edtGx->text(), QString("裁剪,熨烫"));
    QCOMPARE(f->processCodes(), (QStringList{"01", "03"}));
    QCOMPARE(focused(), f->edtBm);
    tool(&w, "btnRefresh");
    QCOMPARE(pids(w.records()), (QList<qint64>{1, 4}));

    // Backspace clears only its own filter: the processes then count in every spec.
    QTest::mouseClick(f->edtGz, Qt::LeftButton);
    QTest::keyClick(f->edtGz, Qt::Key_Backspace);
    QCOMPARE(f->edtGz->text(), QString());
    QCOMPARE(f->edtGx->text(), QString("裁剪,熨烫"));
    tool(&w, "btnRefresh");
    QCOMPARE(pids(w.records()), (QList<qint64>{1, 2, 4}));

    // Department and worker by their buttons; Delete clears.
    m.on("TfrmSelBm", [](QDialog *p) { return chooseInTree(p, {"01"}); });
    m.on("TfrmSelWorker", [](QDialog *p) { return chooseInSearchPicker(p, "0003", "wkcode"); });
    pressPickButton(f->edtBm);
    QCOMPARE(f->edtBm->text(), QString("裁剪车间"));
    tool(&w, "btnRefresh");
    QCOMPARE(pids(w.records()), (QList<qint64>{1, 2, 4}));
    pressPickButton(f->edtWorker);
    QCOMPARE(f->edtWorker->text(), QString("王五"));
    tool(&w, "btnRefresh");
    QCOMPARE(pids(w.records()), QList<qint64>{4});
    QTest::mouseClick(f->edtWorker, Qt::LeftButton);
    QTest::keyClick(f->edtWorker, Qt::Key_Delete);
    QTest::mouseClick(f->edtGx, Qt::LeftButton);
    QTest::keyClick(f->edtGx, Qt::Key_Delete);
    tool(&w, "btnRefresh");
    QCOMPARE(pids(w.records()), (QList<qint64>{1, 2, 4}));
    QCOMPARE(s.texts(), QStringList{"请先选择产品规格"});

    // The production order typed narrows the list with the other filters.
    t.exec("update jjdata set orderno='SC-7' where pid in (2, 3)");
    QTest::mouseClick(f->cboOrder->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(f->cboOrder->lineEdit(), "sc-7");
    tool(&w, "btnRefresh");
    QCOMPARE(pids(w.records()), QList<qint64>{2});
}

// A record dated in a closed wage month would change its JJe: not added, moved or deleted.
void TestPieceworkForms::closedMonthRefusesEntryAndDelete()
{
    EntryFixture e;
    AddRecord(e.t, 1, "2015-01-03", "01", "01", "0001", 1.5, 4, 6);
    e.t.exec("insert into gzyf(xyear, xmonth, ver, state) values(2015, 1, 0, 1)");
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    e.fill();
    click(d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"2015-01已结账，不能增加计件数据"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(e.t.count("jjdata"), 1);
    typeDate(d->edtDt, "20150201");
    s.clear();
    s.answer(true); // a day after the business date is asked about, and then saved
    click(d, "btnYes");
    QCOMPARE(s.texts(), QStringList{"日期2015-02-01晚于业务日期2015-01-03，仍要保存吗？"});
    QCOMPARE(e.t.count("jjdata"), 2);

    // The register opens on this month: closed too.
    const QDate today = QDate::currentDate();
    AddRecord(e.t, 9, today.toString("yyyy-MM-dd"), "01", "01", "0001", 1.5, 4, 6);
    e.t.insert("gzyf", {{"xyear", today.year()}, {"xmonth", today.month()}, {"ver", 0}, {"state", 1}});
    TfrmJjData w(e.t.session());
    w.setQueryMode(0);
    activate(&w);
    w.RunQuery();
    QCOMPARE(pids(w.records()), QList<qint64>{9});
    s.clear();
    s.answer(true);
    tool(&w, "btnDelete");
    QCOMPARE(s.texts().size(), 2);
    QVERIFY(s.texts()[0].startsWith("确定要删除这条计件数据吗？\n日期：" + today.toString("yyyy-MM-dd")));
    QCOMPARE(s.texts()[1], today.toString("yyyy-MM") + "已结账，不能删除计件数据");
    QCOMPARE(e.t.count("jjdata"), 3);
    QCOMPARE(pids(w.records()), QList<qint64>{9});
}

void TestPieceworkForms::registerAddModifyDelete()
{
    TestDb t;
    SeedMasterData(t);
    t.session().signIn("录入员", QDate(2015, 1, 3));
    // Stored amount differs from price x quantity; keyed in by someone else.
    AddRecord(t, 1, QDate::currentDate().toString("yyyy-MM-dd"), "01", "01", "0001", 1.5, 4, 9.99, "李会计");
    TfrmJjData w(t.session());
    w.setQueryMode(0);
    activate(&w);
    w.RunQuery();
    auto *grid = w.recordGrid();

    // Modify by double click: the stored amount is kept when price and quantity are untouched.
    ModalScript m;
    QStringList seen;
    m.on("TfrmJjDataMdy", [&](QDialog *p) {
        auto *d = static_cast<TfrmJjDataMdy *>(p);
        activate(d);
        seen << d->windowTitle() << d->edtWorker->text() << d->edtGz->text() << d->edtGx->text()
             << d->edtUnit->text() << d->edtJe->text() << (d->chkWorker->isVisible() ? "locks" : "no locks");
        typeEnter(d->edtWorker, "0002");
        click(d, "btnYes");
        return d->result();
    });
    doubleClickRow(grid, 0);
    QCOMPARE(seen, (QStringList{"修改计件数据", "[0001]张三", "[01]衬衫", "[01]裁剪", "件", "9.99", "no locks"}));
    QCOMPARE(t.scalar("select wkcode||'|'||je||'|'||opername from jjdata").toString(), QString("0002|9.99|李会计"));
    QCOMPARE(grid->cellText(0, grid->columnIndex("wkcode")), QString("李四"));

    // Touching the quantity recomputes the amount.
    m.on("TfrmJjDataMdy", [&](QDialog *p) {
        auto *d = static_cast<TfrmJjDataMdy *>(p);
        activate(d);
        typeEnter(d->edtSl, "2");
        click(d, "btnYes");
        return d->result();
    });
    tool(&w, "btnModify");
    QCOMPARE(t.scalar("select sl||'|'||je||'|'||opername from jjdata").toString(), QString("2.0|3.0|李会计"));
    QCOMPARE(footer(grid, "je"), QString("3.00"));

    // Added records show at the end of the list, whatever their date (the business date here).
    t.insert("worker", {{"wkcode", "0004"}, {"wkname", "孙八"}, {"bmcode", "02"}});
    m.on("TfrmJjDataMdy", [&](QDialog *p) {
        auto *d = static_cast<TfrmJjDataMdy *>(p);
        activate(d);
        seen = QStringList{d->windowTitle()};
        typeEnter(d->edtWorker, "0004"); // added after the list was read: its name is looked up
        typeEnter(d->edtGz, "02");
        typeEnter(d->edtGx, "2");
        typeEnter(d->edtSl, "4");
        click(d, "btnYes");
        return int(QDialog::Rejected);
    });
    tool(&w, "btnAdd");
    QCOMPARE(seen, QStringList{"增加计件数据"});
    QCOMPARE(pids(w.records()), (QList<qint64>{1, 2}));
    QCOMPARE(visibleRowTexts(grid, 1),
             (QStringList{"2015-01-03", "缝纫车间", "孙八", "长裤", "缝制", "条", "2.50000", "4", "10.00", "", ""}));
    QCOMPARE(t.scalar("select opername from jjdata where pid=2").toString(), QString("录入员"));
    QCOMPARE(footer(grid, "je"), QString("13.00"));

    // Delete asks first, naming the record (否 by default); a refused delete keeps the row.
    Msg::Script s;
    s.answer(false);
    tool(&w, "btnDelete");
    QCOMPARE(s.texts(), QStringList{"确定要删除这条计件数据吗？\n日期：2015-01-03  员工：[0004]孙八\n"
                                    "工序：[02]缝制（长裤）  数量：4  金额：10.00"});
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(s.messages[0].defaultButton, Msg::Default::No);
    QCOMPARE(t.count("jjdata"), 2);
    t.exec("create trigger keep before delete on jjdata begin select raise(abort, 'locked'); end");
    s.answer(true);
    tool(&w, "btnDelete");
    QCOMPARE(s.texts().last(), QString("删除失败，正在使用！"));
    QCOMPARE(s.messages.last().icon, Msg::Icon::Error);
    QCOMPARE(w.records()->rowCount(), 2);
    t.exec("drop trigger keep");
    s.answer(true);
    tool(&w, "btnDelete");
    QCOMPARE(t.scalar("select group_concat(pid) from jjdata").toString(), QString("1"));
    QCOMPARE(pids(w.records()), QList<qint64>{1});
}

// Register B (another program on the same file) changed the quantity from 4 to 5 after this
// register read the list: the correction typed here and the delete are refused with nothing
// written; the dialog keeps what was typed; after 刷新 both work on what is stored.
void TestPieceworkForms::registerRefusesRecordsChangedElsewhere()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, QDate::currentDate().toString("yyyy-MM-dd"), "01", "01", "0001", 1.5, 4, 6);
    TfrmJjData w(t.session());
    w.setQueryMode(0);
    activate(&w);
    w.RunQuery();
    TdmMain b;
    QVERIFY(b.ConnectDatabase());
    SqlQuery::run(b.conZt(), "update jjdata set sl=5, je=7.5 where pid=1");

    ModalScript m;
    Msg::Script s;
    QString typed;
    m.on("TfrmJjDataMdy", [&](QDialog *p) {
        auto *d = static_cast<TfrmJjDataMdy *>(p);
        activate(d);
        typeEnter(d->edtSl, "6");
        click(d, "btnYes");
        typed = d->edtSl->text();
        return d->result();
    });
    tool(&w, "btnModify");
    QCOMPARE(s.texts(), QStringList{"记录已被其他操作员修改，请刷新"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(typed, QString("6"));
    QCOMPARE(t.scalar("select sl||'|'||je from jjdata").toString(), QString("5.0|7.5"));

    s.clear();
    s.answer(true);
    tool(&w, "btnDelete");
    QCOMPARE(s.texts().size(), 2);
    QVERIFY(s.texts()[0].startsWith("确定要删除这条计件数据吗？"));
    QCOMPARE(s.texts()[1], QString("记录已被其他操作员修改，请刷新"));
    QCOMPARE(t.count("jjdata"), 1);

    tool(&w, "btnRefresh");
    tool(&w, "btnModify");
    QCOMPARE(t.scalar("select sl||'|'||je from jjdata").toString(), QString("6.0|9.0"));
    s.answer(true);
    tool(&w, "btnDelete");
    QCOMPARE(t.count("jjdata"), 0);
}

void TestPieceworkForms::registerQueryModeAndColumnSettings()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 1, QDate::currentDate().toString("yyyy-MM-dd"), "01", "01", "0001", 1.5, 4, 6);
    WriteConfig("JjData1", "col1", "0");
    TfrmJjData w(t.session());
    w.setQueryMode(1);
    w.show();
    w.RunQuery();
    for (const char *name : {"actbtnAdd", "actbtnModify", "actbtnDelete"})
        QVERIFY(!child<QAction>(w.toolBar(), name)->isVisible());
    QVERIFY(child<QAction>(w.toolBar(), "actbtnRefresh")->isVisible());
    QVERIFY(!w.recordGrid()->isColumnVisible(1));
    ModalScript m;
    auto *grid = w.recordGrid();
    doubleClickRow(grid, 0);
    QVERIFY(m.shown.isEmpty()); // query mode only looks

    TfrmJjData entry(t.session());
    entry.setQueryMode(0);
    QVERIFY(entry.recordGrid()->isColumnVisible(1)); // settings per mode
    QVERIFY(child<QAction>(entry.toolBar(), "actbtnAdd")->isVisible());
}

// On the list: Enter and F2 correct the current record, Delete deletes it after the question;
// in query mode they do nothing.
void TestPieceworkForms::registerKeys()
{
    TestDb t;
    SeedMasterData(t);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    AddRecord(t, 1, today, "01", "01", "0001", 1.5, 4, 6);
    AddRecord(t, 2, today, "01", "02", "0002", 2, 1, 2);
    SqlQuery::run(t.db(), "update jjdata set jbkind = 2 where pid = 2"); // made on a rest day
    TfrmJjData w(t.session());
    w.setQueryMode(0);
    activate(&w);
    w.RunQuery();
    auto *grid = w.recordGrid();
    // Overtime apart, under the kind of record.
    QCOMPARE(footer(grid, "rkind"), QString("其中加班：数量1，金额2.00"));
    clickCell(grid, 1, 2);
    ModalScript m;
    QStringList opened;
    m.on("TfrmJjDataMdy", [&](QDialog *p) {
        opened << static_cast<TfrmJjDataMdy *>(p)->edtWorker->text();
        return int(QDialog::Rejected);
    });
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2})
        QTest::keyClick(grid, Qt::Key(key));
    QCOMPARE(opened, (QStringList{"[0002]李四", "[0002]李四", "[0002]李四"}));

    Msg::Script s;
    QTest::keyClick(grid, Qt::Key_Delete); // No
    QCOMPARE(s.texts().size(), 1);
    QVERIFY(s.texts()[0].startsWith("确定要删除这条计件数据吗？\n"));
    QCOMPARE(t.count("jjdata"), 2);
    s.answer(true);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(t.scalar("select group_concat(pid) from jjdata").toString(), QString("1"));
    QCOMPARE(footer(grid, "rkind"), QString());
    QVERIFY(child<QToolButton>(w.toolBar(), "btnModify")->toolTip().contains("F2"));

    TfrmJjData query(t.session());
    query.setQueryMode(1);
    activate(&query);
    query.RunQuery();
    s.clear();
    clickCell(query.recordGrid(), 0, 2);
    for (const int key : {Qt::Key_Return, Qt::Key_F2, Qt::Key_Delete})
        QTest::keyClick(query.recordGrid(), Qt::Key(key));
    QCOMPARE(opened.size(), 3);
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(t.count("jjdata"), 1);
}

// 录入员 is offered in the column settings, off until switched on. Quantities show up to four
// decimals wherever they show (a quantity of 1.005 once showed as 1 in the dialog); dates read
// 2015-01-03.
void TestPieceworkForms::registerOperatorColumnAndQuantities()
{
    TestDb t;
    SeedMasterData(t);
    const QDate today = QDate::currentDate();
    AddRecord(t, 1, today.toString("yyyy-MM-dd"), "01", "01", "0001", 2, 1.005, 2.01, "李会计");
    AddRecord(t, 2, today.toString("yyyy-MM-dd"), "01", "01", "0001", 2, 2.0001, 4, "王出纳");
    TfrmJjData w(t.session());
    w.setQueryMode(0);
    activate(&w);
    w.RunQuery();
    auto *grid = w.recordGrid();
    const int oper = grid->columnIndex("opername");
    QCOMPARE(grid->column(oper).title, QString("录入员"));
    QVERIFY(!grid->isColumnVisible(oper));
    QCOMPARE(grid->cellText(0, grid->columnIndex("sl")), QString("1.005"));
    QCOMPARE(grid->cellText(1, grid->columnIndex("sl")), QString("2.0001"));
    QCOMPARE(footer(grid, "sl"), QString("3.0051"));
    QCOMPARE(grid->cellText(0, 0), today.toString("yyyy-MM-dd"));

    ModalScript m;
    m.on("TfrmSetup", [&](QDialog *p) {
        p->show();
        auto *list = child<QListWidget>(p, "list");
        QListWidgetItem *item = list->item(oper);
        [&] {
            QCOMPARE(item->text(), QString("录入员"));
            QCOMPARE(item->checkState(), Qt::Unchecked);
        }();
        list->setFocus();
        list->setCurrentItem(item);
        QTest::keyClick(list, Qt::Key_Space);
        return int(QDialog::Accepted);
    });
    tool(&w, "btnSetup");
    QVERIFY(grid->isColumnVisible(oper));
    QCOMPARE(grid->cellText(0, oper), QString("李会计"));
    QCOMPARE(ReadConfig("JjData0", QString("col%1").arg(oper), ""), QString("1"));

    QString shown;
    m.on("TfrmJjDataMdy", [&](QDialog *p) {
        shown = static_cast<TfrmJjDataMdy *>(p)->edtSl->text();
        return int(QDialog::Rejected);
    });
    clickCell(grid, 0, 2);
    tool(&w, "btnModify");
    QCOMPARE(shown, QString("1.005"));
}

void TestPieceworkForms::registerPrint()
{
    TestDb t;
    SeedMasterData(t);
    SystemParams::setCompanyName(t.db(), "甲乙服装厂");
    const QDate today = QDate::currentDate();
    AddRecord(t, 1, today.toString("yyyy-MM-dd"), "01", "01", "0001", 1.5, 4, 6);
    AddRecord(t, 2, today.toString("yyyy-MM-dd"), "01", "02", "0009", 2, 2, 4);
    TfrmJjData w(t.session());
    w.setQueryMode(0);
    w.show();
    w.RunQuery();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("register.pdf");
    ModalScript m;
    previewToPdf(m, pdf);
    tool(&w, "btnPrint");
    const QString text = PdfText::read(pdf);
    QVERIFY2(text.contains("计件数据一览表"), qPrintable(text));
    const QString subtitle = "日期：" + QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd") + "至" +
                             today.toString("yyyy-MM-dd") + "\\s+单位：甲乙服装厂";
    QVERIFY2(QRegularExpression(subtitle).match(text).hasMatch(), qPrintable(text));
    QVERIFY(text.contains("张三") && text.contains("缝制"));
    QVERIFY2(QRegularExpression("合计：\\s+6\\s+10\\.00").match(text).hasMatch(), qPrintable(text));

    // The export holds what the grid shows: names, not codes.
    const ExportTable sheet = w.recordGrid()->exportTable();
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.rows[0].mid(1, 4), (QVariantList{"裁剪车间", "张三", "衬衫", "裁剪"}));
    Msg::Script s;
    s.file(dir.filePath("register.xls"), "Excel Files(*.xls)");
    tool(&w, "btnExport");
    // Read back: titles, then what the grid shows, numbers as numbers, dates as dates.
    const QString day = today.toString("yyyy-MM-dd");
    QCOMPARE(readXls(dir.filePath("register.xls")).split('\n', Qt::SkipEmptyParts),
             (QStringList{"日期|部门名称|员工姓名|产品规格|工序名称|单位|单价|数量|金额|暂定工价|类别",
                          day + "|裁剪车间|张三|衬衫|裁剪|件|1.5|4.0|6.0||", day + "|||衬衫|缝制|件|2.0|2.0|4.0||"}));
}

void TestPieceworkForms::summaryModesInWindow()
{
    TestDb t;
    SeedMasterData(t);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    AddRecord(t, 1, today, "01", "01", "0001", 1.5, 10, 15);
    AddRecord(t, 2, today, "02", "01", "0009", 1.2, 5, 6);
    TfrmJjDataSum w(t.session());
    activate(&w);
    auto *grid = w.summaryGrid();
    QVERIFY(!w.table()->isOpen()); // nothing until 查询
    QCOMPARE(visibleColumnTitles(grid), (QStringList{"日期", "数量", "金额", "加班数量", "加班金额"}));
    tool(&w, "btnQuery");
    QCOMPARE(w.table()->rowCount(), 1);

    // The mode by keyboard: the grid empties and shows the mode's columns.
    w.typeBox()->setFocus();
    QTest::keyClick(w.typeBox(), Qt::Key_Down);
    QTest::keyClick(w.typeBox(), Qt::Key_Down);
    QCOMPARE(w.typeBox()->currentText(), QString("按产品"));
    QVERIFY(!w.table()->isOpen());
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(visibleColumnTitles(grid), (QStringList{"产品规格", "数量", "金额", "加班数量", "加班金额"}));
    tool(&w, "btnQuery");
    QCOMPARE(visibleRowTexts(grid, 0), (QStringList{"衬衫", "10", "15.00", "0", "0.00"}));
    QCOMPARE(visibleRowTexts(grid, 1), (QStringList{"长裤", "5", "6.00", "0", "0.00"}));
    QCOMPARE(footer(grid, "je"), QString("21.00"));

    QTest::keyClick(w.typeBox(), Qt::Key_Down);
    QTest::keyClick(w.typeBox(), Qt::Key_Down);
    QCOMPARE(visibleColumnTitles(grid),
             (QStringList{"部门名称", "员工代码", "员工姓名", "产品规格", "工序名称", "单位", "类别", "数量", "金额",
                          "加班数量", "加班金额"}));
    tool(&w, "btnQuery");
    QCOMPARE(visibleRowTexts(grid, 0),
             (QStringList{"", "0009", "", "长裤", "裁剪", "条", "", "5", "6.00", "0", "0.00"}));
    QCOMPARE(visibleRowTexts(grid, 1),
             (QStringList{"裁剪车间", "0001", "张三", "衬衫", "裁剪", "件", "", "10", "15.00", "0", "0.00"}));
    QCOMPARE(footer(grid, "gxname"), QString("合计："));
}

void TestPieceworkForms::summaryWindowAgreesWithCommandLine()
{
    TestDb t;
    SeedMasterData(t);
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    // A month of varied records, some of a worker since deleted, some outside the range.
    int pid = 0;
    const char *workers[] = {"0001", "0002", "0003", "0009"};
    const char *specs[] = {"01", "02"};
    const char *processes[] = {"01", "02", "03"};
    for (QDate d = first.addDays(-2); d <= today.addDays(1); d = d.addDays(1)) {
        for (int i = 0; i < 6; ++i) {
            ++pid;
            const double price = 0.1 * (pid % 7 + 1), sl = pid % 5 + 0.5;
            AddRecord(t, pid, d.toString("yyyy-MM-dd"), specs[pid % 2], processes[pid % 3], workers[pid % 4], price, sl,
                      RoundFixed(2, price * sl));
        }
    }
    TfrmJjDataSum w(t.session());
    activate(&w);
    auto *grid = w.summaryGrid();
    for (int mode = 0; mode < 5; ++mode) {
        w.typeBox()->setFocus();
        while (w.typeBox()->currentIndex() != mode)
            QTest::keyClick(w.typeBox(), Qt::Key_Down);
        tool(&w, "btnQuery");
        const char *by[] = {"date", "worker", "spec", "process", "worker+process"};
        const Cli::Result cli = runCli({"--from", first.toString("yyyy-MM-dd"), "--to", today.toString("yyyy-MM-dd"),
                                   "--by", by[mode], "--dir", t.dir()});
        QCOMPARE(cli.err, QString());
        QCOMPARE(cli.exitCode, 0);
        QStringList lines = cli.out.split('\n');
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.takeFirst(), QString("dt,bmcode,bmname,wkcode,wkname,gzcode,gzname,gxcode,gxname,unit,sl,je,rkind,jbsl,jbje"));
        QCOMPARE(lines.size(), grid->model()->rowCount());
        QVERIFY(lines.size() > 1);
        double sl = 0, je = 0;
        for (int r = 0; r < lines.size(); ++r) {
            const QStringList f = lines[r].split(',');
            QCOMPARE(f.size(), 15);
            auto cell = [&](const char *field) { return grid->cellText(r, grid->columnIndex(field)); };
            QCOMPARE(f[0].isEmpty() ? QString() : FormatValue(QDate::fromString(f[0], "yyyy-MM-dd")), cell("dt"));
            QCOMPARE(f[2], cell("bmname"));
            QCOMPARE(f[3], cell("wkcode"));
            QCOMPARE(f[4], cell("wkname"));
            QCOMPARE(f[6], cell("gzname"));
            QCOMPARE(f[8], cell("gxname"));
            QCOMPARE(f[9], cell("unit"));
            QCOMPARE(f[10].toDouble(), cell("sl").toDouble());
            QCOMPARE(f[11], cell("je"));
            sl += f[10].toDouble();
            je += f[11].toDouble();
        }
        QCOMPARE(FormatValue(sl), footer(grid, "sl"));
        QCOMPARE(FormatFloat(je, "0.00"), footer(grid, "je"));
    }

    // The same filters on both sides.
    ModalScript m;
    m.on("TfrmSelGz", [](QDialog *p) { return chooseInSearchPicker(p, "01", "gzcode"); });
    m.on("TfrmSelGx", [](QDialog *p) { return chooseInTree(p, {"01", "03"}); });
    m.on("TfrmSelBm", [](QDialog *p) { return chooseInTree(p, {"01"}); });
    pressPickButton(w.filters()->edtGz);
    pressPickButton(w.filters()->edtGx);
    pressPickButton(w.filters()->edtBm);
    tool(&w, "btnQuery");
    const Cli::Result cli = runCli({"--from", first.toString("yyyy-MM-dd"), "--to", today.toString("yyyy-MM-dd"), "--by",
                               "worker+process", "--spec", "01", "--process", "01,03", "--dept", "01", "--dir",
                               t.dir()});
    QStringList lines = cli.out.trimmed().split('\n').mid(1);
    QCOMPARE(lines.size(), grid->model()->rowCount());
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList f = lines[r].split(',');
        QCOMPARE(f[3], grid->cellText(r, grid->columnIndex("wkcode")));
        QCOMPARE(f[7], w.table()->value(r, "gxcode").toString());
        QCOMPARE(f[11], grid->cellText(r, grid->columnIndex("je")));
    }

    // Wrong arguments: the usage, exit code 2.
    for (const QStringList &args : {QStringList{"--from", "2015-01-01", "--to", "2015-01-31", "--by", "month"},
                                    QStringList{"--to", "2015-01-31", "--by", "date"},
                                    QStringList{"--from", "2015-13-01", "--to", "2015-01-31", "--by", "date"}}) {
        const Cli::Result bad = runCli(args + QStringList{"--dir", t.dir()});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.startsWith("ERROR: "), qPrintable(bad.err));
        QCOMPARE(bad.out, QString());
    }
}

// A deduction typed by keyboard alone: Alt+L to the kind, the reason next in the Enter chain, the
// pieces typed as a count. Past what the worker made of the process in the month it asks first
// (default 否): 否 saves nothing, 是 saves.
void TestPieceworkForms::entryDefectDeductionAsksPastTheMonth()
{
    EntryFixture e;
    AddRecord(e.t, 1, "2015-01-02", "01", "02", "0001", 2, 5, 10);
    auto *d = e.dlg.get();
    activate(d);
    Msg::Script s;
    typeEnter(d->edtWorker, "0001");
    typeEnter(d->edtGz, "01");
    typeEnter(d->edtGx, "02");
    QCOMPARE(focused(), d->edtPrice);
    QVERIFY(!d->cboReason->isEnabled());
    QTest::keyClick(d, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(focused(), d->cboKind);
    QTest::keyClick(d->cboKind, Qt::Key_Down);
    QTest::keyClick(d->cboKind, Qt::Key_Down);
    QCOMPARE(d->cboKind->currentText(), QString("次品扣款"));
    QVERIFY(d->cboReason->isEnabled());
    // Without a reason it is refused, at the reason.
    typeEnter(d->edtSl, "6");
    QCOMPARE(d->edtJe->text(), QString("-12.00"));
    click(d, "btnYes");
    QCOMPARE(s.last(), QString("请选择次品原因"));
    QCOMPARE(focused(), d->cboReason);
    QTest::keyClick(d->cboReason, Qt::Key_Down);
    QCOMPARE(d->cboReason->currentText(), QString("尺寸不符"));
    QTest::keyClick(d->cboReason, Qt::Key_Return);
    QCOMPARE(focused(), d->edtPrice);
    QCOMPARE(d->edtPrice->value(), 2.0);
    QTest::keyClick(d->edtPrice, Qt::Key_Return);
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), d->btnYes);

    s.clear();
    QTest::keyClick(focused(), Qt::Key_Return); // 保存; the question answered 否
    QCOMPARE(s.texts(), QStringList{"该员工本月该工序做了5，已扣0，本次扣6，超出1。\n仍要保存吗？"});
    QCOMPARE(s.messages[0].defaultButton, Msg::Default::No);
    QCOMPARE(e.t.count("jjdata"), 1);
    QCOMPARE(focused(), d->edtSl);

    s.answer(true);
    click(d, "btnYes");
    QCOMPARE(e.t.scalar("select sl||'|'||je||'|'||rkind||'|'||reason from jjdata where pid<>1").toString(),
             QString("-6.0|-12.0|2|尺寸不符"));
    // In the register's list (opened before the earlier record was made) with its kind and reason.
    QCOMPARE(e.list.rowCount(), 1);
    QCOMPARE(PieceworkRecords::rowAt(e.list, 0).reason, QString("尺寸不符"));
    QCOMPARE(e.list.fieldText(0, e.list.fieldIndex("rkind")), QString("次品扣款（尺寸不符）"));
}

QTEST_MAIN(TestPieceworkForms)
#include "tst_pieceworkforms.moc"
