#include "piecework/Orders.h"
#include "piecework/Scd.h"
#include "piecework/ScdMdy.h"
#include "piecework/Scjd.h"
#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/RecordSet.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/WindowDriver.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
}

// The bundles the dialog's table shows, "no:count:color:size" per row, the empty last row too.
QStringList tableRows(QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join(':');
    }
    return rows;
}

// Types into a cell of the table as a clerk does: the cell, the text, Tab on.
void typeInTable(QTableWidget *table, int row, int column, const QString &text)
{
    table->setFocus();
    table->setCurrentCell(row, column); // a cell made current opens its editor
    typeText(focused(), text);
    press(Qt::Key_Tab);
}

OrderRow seedOrder(TestDb &t)
{
    QString refusal;
    OrderRow o{"A1", "01", QDate(2015, 1, 3), QString(), QString(), Orders::generate(45, 20, 1, {}, {}, &refusal)};
    return Orders::save(t.db(), EditMode::Add, o);
}

} // namespace

class TestOrderForms : public QObject {
    Q_OBJECT
private slots:
    void typeGenerateSaveReopen();
    void claimedBundleStaysAndProgress();
    void printTicketsAndCards();
};

// An order typed with the keyboard: number, spec, note, then "共 45 件，每扎 20 件" generated and one
// more bundle typed into the table's empty row; Ctrl+S saves, the list shows it, 修改 reopens it.
void TestOrderForms::typeGenerateSaveReopen()
{
    TestDb t;
    SeedMasterData(t);
    TfrmScd w(t.session());
    QVERIFY(showActive(&w));
    Msg::Script msg;
    ModalScript m;
    int result = -1;
    m.on("TfrmScdMdy", [&](QDialog *d) {
        auto *dlg = static_cast<TfrmScdMdy *>(d);
        showActive(dlg);
        auto *no = child<QLineEdit>(dlg, "edtOrderNo");
        no->setFocus();
        typeText(no, "A1");
        press(Qt::Key_Return);
        [&] { QCOMPARE(focused()->objectName(), QString("cboSpec")); }();
        press(Qt::Key_Down); // the first spec, 01-衬衫
        press(Qt::Key_Return);
        press(Qt::Key_Return); // the date stays the business date
        typeText(focused(), "春季款");
        press(Qt::Key_Return);
        [&] { QCOMPARE(focused()->objectName(), QString("edtTotal")); }();
        typeText(focused(), "45");
        press(Qt::Key_Return);
        typeText(focused(), "20");
        press(Qt::Key_Return);
        typeText(focused(), "红");
        press(Qt::Key_Return);
        press(Qt::Key_Return); // no size
        [&] { QCOMPARE(focused()->objectName(), QString("btnGenerate")); }();
        press(Qt::Key_Return);
        auto *table = child<QTableWidget>(dlg, "tblBundles");
        [&] { QCOMPARE(tableRows(table), (QStringList{"1:20:红:", "2:20:红:", "3:5:红:", ":::"})); }();
        typeInTable(table, 3, 0, "9");
        typeInTable(table, 3, 1, "7");
        [&] { QCOMPARE(child<QLabel>(dlg, "lblTotal")->text(), QString("共4扎，52件")); }();
        press(Qt::Key_S, Qt::ControlModifier);
        return result = dlg->result();
    });
    tool(w, "btnAdd");
    QVERIFY2(msg.texts().isEmpty(), qPrintable(msg.texts().join('|')));
    QCOMPARE(m.shown, QStringList{"TfrmScdMdy"});
    QCOMPARE(result, int(QDialog::Accepted));
    const std::optional<OrderRow> saved = Orders::find(t.db(), "A1");
    QVERIFY(saved);
    QCOMPARE(saved->gzcode, QString("01"));
    QCOMPARE(saved->dt, QDate(2015, 1, 3));
    QCOMPARE(saved->note, QString("春季款"));
    QCOMPARE(saved->quantity(), 52.0);
    QCOMPARE(saved->bundles.last().bundleno, 9);
    QCOMPARE(visibleRowTexts(w.orderGrid(), 0),
             (QStringList{"A1", "2015-01-03", "01", "衬衫", "4", "52", "春季款", "admin"}));

    // Reopened: the number fixed, the bundles as saved; Esc without a change closes at once.
    m.on("TfrmScdMdy", [&](QDialog *d) {
        showActive(d);
        [&] {
            QVERIFY(child<QLineEdit>(d, "edtOrderNo")->isReadOnly());
            QCOMPARE(child<QComboBox>(d, "cboSpec")->currentData().toString(), QString("01"));
            QCOMPARE(tableRows(child<QTableWidget>(d, "tblBundles")),
                     (QStringList{"1:20:红:", "2:20:红:", "3:5:红:", "9:7::", ":::"}));
        }();
        press(Qt::Key_Escape);
        return d->result();
    });
    tool(w, "btnModify");
    QVERIFY(msg.messages.isEmpty());
}

// A bundle one of whose stubs was claimed (its record there) cannot be taken out: the dialog says
// why and keeps what was typed; Esc then asks before dropping it. 生产进度 shows who did what.
void TestOrderForms::claimedBundleStaysAndProgress()
{
    TestDb t;
    SeedMasterData(t);
    const OrderRow o = seedOrder(t);
    AddRecord(t, 1, "2015-01-03 09:15:00", "01", "02", "0001", 2, 20, 40);
    t.exec("update jjdata set orderno = 'A1' where pid = 1");
    t.insert("jjclaim", {{"bundleid", o.bundles[1].id},
                         {"gxcode", "02"},
                         {"pid", 1},
                         {"wkcode", "0001"},
                         {"dt", "2015-01-03 09:15:00"},
                         {"opername", "admin"}});
    TfrmScd w(t.session());
    QVERIFY(showActive(&w));
    QCOMPARE(w.currentOrderNo(), QString("A1"));

    Msg::Script msg;
    ModalScript m;
    m.on("TfrmScdMdy", [&](QDialog *d) {
        showActive(d);
        auto *table = child<QTableWidget>(d, "tblBundles");
        table->setFocus();
        table->setCurrentCell(1, 0);
        QTest::mouseClick(child<QPushButton>(d, "btnDeleteRow"), Qt::LeftButton);
        press(Qt::Key_S, Qt::ControlModifier);
        [&] {
            QCOMPARE(msg.texts(), QStringList{"第2扎已领取1张工序票，不能删除"});
            QVERIFY(d->result() != QDialog::Accepted);
            QCOMPARE(table->rowCount(), 3); // what was typed stays
        }();
        msg.clear();
        msg.answer(false); // 否: close without saving
        press(Qt::Key_Escape);
        [&] { QCOMPARE(msg.texts(), QStringList{Msg::SaveChangesQuestion}); }();
        return d->result();
    });
    tool(w, "btnModify");
    QCOMPARE(Orders::find(t.db(), "A1")->bundles.size(), 3);

    msg.clear();
    msg.answer(true);
    tool(w, "btnDelete");
    QCOMPARE(msg.texts(), (QStringList{"确定要删除生产单A1（3扎）吗？", "生产单A1已领取1张工序票（第2扎1张），不能删除"}));
    QVERIFY(Orders::find(t.db(), "A1"));

    QStringList cells;
    QString unfinished;
    m.on("TfrmScjd", [&](QDialog *d) {
        auto *dlg = static_cast<TfrmScjd *>(d);
        QTableWidget *grid = dlg->cellGrid();
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList line{grid->verticalHeaderItem(r)->text()};
            for (int c = 0; c < grid->columnCount(); ++c)
                line << (grid->item(r, c) ? grid->item(r, c)->text() : QString("-"));
            cells << line.join('|');
        }
        QTableWidget *p = dlg->processGrid();
        cells << QStringList{p->item(1, 3)->text(), p->item(1, 5)->text(), p->item(1, 6)->text()}.join('|');
        unfinished = dlg->unfinishedText();
        return int(QDialog::Rejected);
    });
    tool(w, "btnProgress");
    QCOMPARE(cells, (QStringList{"01 裁剪|-|-|-", "02 缝制|-|张三|-", "03 熨烫|-|-|-", "20|25|1/3"}));
    QCOMPARE(unfinished, QString("未完成的扎（3扎）：第1、2、3扎"));
}

// 打印菲票 asks which bundles and previews the current order's tickets; a bundle the order lacks is
// refused and nothing is previewed. 打印员工卡 previews the workers' cards. (Their keys, Ctrl+P and
// Ctrl+Shift+K, are checked with every window's in tst_keys.)
void TestOrderForms::printTicketsAndCards()
{
    TestDb t;
    SeedMasterData(t);
    seedOrder(t);
    TfrmScd w(t.session());
    QVERIFY(showActive(&w));
    QCOMPARE(w.currentOrderNo(), QString("A1"));

    Msg::Script msg;
    ModalScript m;
    QString typed;
    QStringList asked;
    int previews = 0;
    m.on("TfrmInput", [&](QDialog *d) {
        showActive(d);
        asked << d->windowTitle();
        typeText(focused(), typed);
        press(Qt::Key_Return);
        return d->result();
    });
    m.on("QPrintPreviewDialog", [&](QDialog *) {
        ++previews;
        return int(QDialog::Rejected);
    });

    typed = "1-2";
    tool(w, "btnTickets");
    QCOMPARE(asked, QStringList{"打印菲票"});
    QCOMPARE(previews, 1);
    QVERIFY(msg.texts().isEmpty());

    typed = "9";
    tool(w, "btnTickets");
    QCOMPARE(previews, 1);
    QCOMPARE(msg.texts().size(), 1);

    msg.clear();
    tool(w, "btnCards");
    QCOMPARE(previews, 2);
    QVERIFY(msg.texts().isEmpty());
}

QTEST_MAIN(TestOrderForms)
#include "tst_orderforms.moc"
