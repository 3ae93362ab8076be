/*
 * Drives the master-data editor windows through their buttons, grid cells and keys against a fresh
 * TestDb: the spec, department and common-process editors, the spec/process catalogue TfrmJjgx,
 * the worker roster TfrmWorker, and the pickers TfrmSelGz and TfrmSelWorker. Grid editors expose a
 * RecordSet whose state (Browse, Edit, Insert) and rows are compared with what the database holds,
 * read back through t.scalar and t.count. Msg::Script records messages and takes yes/no answers
 * queued in the order the questions come. ModalScript callbacks, keyed by class name, act on each
 * modal dialog a window opens and return the result the window sees. Two tests open a second
 * TdmMain connection to change rows behind an open editor.
 */
#include "masterdata/Depart.h"
#include "masterdata/Jjgx.h"
#include "masterdata/JjgxDef.h"
#include "masterdata/JjgxMdy.h"
#include "masterdata/Jjgz.h"
#include "masterdata/SelGxDef.h"
#include "masterdata/SelGz.h"
#include "masterdata/SelWorker.h"
#include "masterdata/Worker.h"
#include "masterdata/WorkerMdy.h"
#include "shell/DataGrid.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/Operators.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Types a value over the current row's cell through the grid's cell editor, without leaving it.
void type(DataGrid *grid, const char *field, const QString &value)
{
    QVERIFY(typeInCell(grid, grid->recordSet()->currentRow(), field, value));
    QCOMPARE(editorText(grid), value);
}

QStringList column(RecordSet *rs, const char *field)
{
    // Reads one field of every row, in the record set's current order and filter, as text; the
    // tests compare these lists to check sorting, filtering and removed rows.
    QStringList values;
    for (int r = 0; r < rs->rowCount(); ++r)
        values << rs->value(r, rs->fieldIndex(field)).toString();
    return values;
}

int answerInput(const QString &text)
{
    Q_UNUSED(text);
    // Returns OK for the input dialog whatever was typed; the ModalScript callback fills the edit
    // first.
    return QDialog::Accepted;
}
} // namespace

// Each slot runs with its own TestDb; t.session() gives the editors an operator, so the audit and
// permission checks have someone to work for.
class TestMasterForms : public QObject {
    Q_OBJECT
private slots:
    void specEditorAddsWithProposedCode();
    void specEditorRefusesDuplicateAndKeepsInsert();
    void specCodeIsFixedOnceSaved();
    void specDelete();
    void departmentCodeChangeAndDelete();
    void modifyOnEmptyListStartsNewRow();
    void closingWithChanges();
    void typedTextGoesWithEveryCommand_data();
    void typedTextGoesWithEveryCommand();
    void typingPutsTheRowIntoEdit();
    void escapeCancelsTheRowThenClosesTheDialog();
    void enterMovesOnThroughRows();
    void searchPickerKeys();
    void workerPickerDepartments();
    void workerPickerShowsPersonalDataOnlyWithTheRoster();
    void catalogueAddModifyDelete();
    void catalogueSelectAndCopy();
    void catalogueLocate();
    void rosterAddModifyDelete();
    void departmentChangedElsewhere();
    void rosterChangedElsewhere();
};

void TestMasterForms::specEditorAddsWithProposedCode()
{
    TestDb t;
    // Codes 0001 and 0009, so the next proposal is 0010: the highest plus one at the same
    // four-digit width.
    for (const char *c : {"0001", "0009"})
        t.insert("jjgz", {{"gzcode", c}, {"gzname", "规格"}});
    TfrmJjgz w(t.session());
    QVERIFY(showActive(&w));
    auto *e = w.editor();
    // In Browse with nothing changed, Append is offered and Save is not.
    QVERIFY(child<QPushButton>(&w, "btnAppend")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "btnSave")->isEnabled());
    click(&w, "btnAppend");
    QCOMPARE(e->recordSet()->state(), RecordSet::State::Insert);
    QCOMPARE(e->recordSet()->value("gzcode").toString(), QString("0010"));
    // The new row is the third (index 2), with the code column current and its cell editor open.
    QCOMPARE(e->grid()->currentIndex(), e->grid()->model()->index(2, 0));
    QCOMPARE(editorText(e->grid()), QString("0010")); // the code takes typing now
    // While inserting, Append is off and Cancel is on.
    QVERIFY(!child<QPushButton>(&w, "btnAppend")->isEnabled());
    QVERIFY(child<QPushButton>(&w, "btnCancel")->isEnabled());
    type(e->grid(), "gzname", "衬衫");
    Msg::Script s;
    click(&w, "btnSave");
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(e->recordSet()->state(), RecordSet::State::Browse);
    QCOMPARE(t.scalar("select gzname from jjgz where gzcode='0010'").toString(), QString("衬衫"));

    // A stray code of another width sorts above the rest as text.
    t.insert("jjgz", {{"gzcode", "99"}, {"gzname", "x"}});
    click(&w, "btnAppend");
    // "99" sorts above "0010" as text, so it is taken as the highest: 99 + 1 = 100, padded to four
    // digits as 0100.
    QCOMPARE(e->recordSet()->value("gzcode").toString(), QString("0100"));
}

void TestMasterForms::specEditorRefusesDuplicateAndKeepsInsert()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    TfrmJjgz w(t.session());
    QVERIFY(showActive(&w));
    auto *e = w.editor();
    click(&w, "btnAppend");
    type(e->grid(), "gzcode", "0001");
    type(e->grid(), "gzname", "长裤");
    Msg::Script s;
    click(&w, "btnSave");
    // The duplicate is refused under the 提示 caption, the insert stays with its typed name, and
    // nothing is written.
    QCOMPARE(s.texts(), QStringList{"编码已存在"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(e->recordSet()->state(), RecordSet::State::Insert);
    QCOMPARE(e->recordSet()->value("gzname").toString(), QString("长裤"));
    QCOMPARE(t.count("jjgz"), 1);

    // The checks run in order: code, then name.
    type(e->grid(), "gzcode", "");
    type(e->grid(), "gzname", "");
    // Both fields empty: only the code message comes; the second save, with code 0002 and name
    // still empty, gives the name message.
    click(&w, "btnSave");
    type(e->grid(), "gzcode", "0002");
    click(&w, "btnSave");
    // mid(1) skips the duplicate message from the first save.
    QCOMPARE(s.texts().mid(1), (QStringList{"编码不能为空", "名称不能为空"}));
    click(&w, "btnCancel");
    // Cancel drops the insert, leaving only the seeded row.
    QCOMPARE(e->recordSet()->rowCount(), 1);
}

void TestMasterForms::specCodeIsFixedOnceSaved()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    TfrmJjgz w(t.session());
    QVERIFY(showActive(&w));
    auto *grid = w.editor()->grid();
    auto *model = grid->model();
    // On a stored spec the code column is read-only while the name column stays editable.
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    type(grid, "gzname", "男式衬衫");
    Msg::Script s;
    click(&w, "btnSave");
    QCOMPARE(t.scalar("select gzname from jjgz").toString(), QString("男式衬衫"));

    TfrmDepart d(t.session()); // departments keep their codes editable
    QVERIFY(showActive(&d));
    click(&d, "btnAppend");
    // No departments are seeded, so the appended row is row 0, and its code cell is editable.
    QVERIFY(d.editor()->grid()->model()->flags(d.editor()->grid()->model()->index(0, 0)) & Qt::ItemIsEditable);
}

void TestMasterForms::specDelete()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "0002"}, {"gzname", "长裤"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}});
    TfrmJjgz w(t.session());
    QVERIFY(showActive(&w));
    Msg::Script s;
    // Answers used in order: Yes to the first delete (then refused since 0001 is in use), No, then
    // Yes.
    s.answer(true).answer(false).answer(true);
    click(&w, "btnDelete"); // 0001 has a process
    QCOMPARE(s.texts(), (QStringList{"确定要删除吗？", "正在使用，不能删除！"}));
    w.editor()->recordSet()->locate("gzcode", "0002");
    click(&w, "btnDelete"); // No
    QCOMPARE(t.count("jjgz"), 2);
    click(&w, "btnDelete"); // Yes
    QCOMPARE(t.count("jjgz"), 1);
}

void TestMasterForms::departmentCodeChangeAndDelete()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "002"}, {"bmname", "缝纫车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "002"}});
    TfrmDepart w(t.session());
    QVERIFY(showActive(&w));
    auto *e = w.editor();
    Msg::Script s;
    // Typed onto the current row, 001, giving it the code of department 002.
    type(e->grid(), "bmcode", "002");
    click(&w, "btnSave");
    QCOMPARE(s.texts(), QStringList{"编码已存在"});
    type(e->grid(), "bmcode", "005");
    click(&w, "btnSave");
    // 001 became 005, so the table still holds two rows: 002 and 005.
    QCOMPARE(t.scalar("select count(*) from depart where bmcode in ('002', '005')").toInt(), 2);
    QCOMPARE(t.count("depart"), 2);

    // A department with workers: the database refuses, the editor says why, the row stays.
    e->recordSet()->locate("bmcode", "002");
    s.clear();
    // One Yes for the delete question; the refusal that follows is a plain message.
    s.answer(true);
    click(&w, "btnDelete");
    // Worker 0001 belongs to 002, so the delete fails in the database and the message gives the
    // reason.
    QCOMPARE(s.texts(), (QStringList{"确定要删除吗？", "删除失败，正在使用！"}));
    QCOMPARE(e->recordSet()->rowCount(), 2);
    // The change is in the operation log under the operator; the refused delete is not.
    const AuditRecord last = AuditLog::list(t.db(), {}).last();
    // The entry names the row by its new code and records the old and new codes in the detail.
    QCOMPARE(QStringList({last.kind, last.opername, last.object, last.detail}),
             (QStringList{"depart-modify", "admin", "[005]裁剪车间", "部门编码：001 → 005"}));
}

void TestMasterForms::modifyOnEmptyListStartsNewRow()
{
    TestDb t;
    TfrmDepart w(t.session());
    QVERIFY(showActive(&w));
    // Edit on an empty list starts an insert instead, with the first department code 001.
    click(&w, "btnEdit");
    QCOMPARE(w.editor()->recordSet()->state(), RecordSet::State::Insert);
    QCOMPARE(w.editor()->recordSet()->value("bmcode").toString(), QString("001"));
    Msg::Script s;
    s.answer(true);
    click(&w, "btnDelete"); // a new row only: dropped after the question
    QVERIFY(w.editor()->recordSet()->isEmpty());
    QCOMPARE(t.count("depart"), 0);
}

void TestMasterForms::closingWithChanges()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    {
        // An untouched new row goes without a question.
        TfrmDepart w(t.session());
        QVERIFY(showActive(&w));
        click(&w, "btnAppend");
        Msg::Script s;
        // close() returns true when the window may close; here no question is asked.
        QVERIFY(w.close());
        QVERIFY(s.messages.isEmpty());
        QCOMPARE(t.count("depart"), 1);
    }
    {
        // Yes with an empty name: refused, the window stays with the row in edit.
        TfrmDepart w(t.session());
        QVERIFY(showActive(&w));
        // Typing an empty name onto row 001 puts it into edit with a change to save.
        type(w.editor()->grid(), "bmname", "");
        Msg::Script s;
        s.answer(true);
        // The Yes answer tries to save, the empty name is refused, and close() returns false.
        QVERIFY(!w.close());
        QCOMPARE(s.texts(), (QStringList{"数据已修改，是否保存？", "名称不能为空"}));
        QVERIFY(w.editor()->recordSet()->isEditing());
        // No drops the change.
        s.answer(false);
        // The queued No discards the change, so the stored name stays.
        QVERIFY(w.close());
        QCOMPARE(t.scalar("select bmname from depart").toString(), QString("裁剪车间"));
    }
}

// Text typed into a cell and not yet committed (no Enter, no Tab) belongs to the row whatever
// the user does next: commands take it first, 取消 and 删除 drop it with the row's changes.
void TestMasterForms::typedTextGoesWithEveryCommand_data()
{
    // Each row names a command and, for its question if any, the answer; the rest are the expected
    // outcomes.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("savedName"); // of department 001; empty: deleted
    QTest::addColumn<QStringList>("codes"); // the grid's rows afterwards
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<RecordSet::State>("state");
    QTest::addColumn<QString>("shownText"); // in the cell editor; empty: window closed
    const QStringList both{"001", "002"};
    const QStringList none;
    const QStringList closing{"数据已修改，是否保存？"};
    const QStringList deleting{"确定要删除吗？"};
    using S = RecordSet::State;
    // The row is in edit while text is typed, so 添加 is not offered: the text stays.
    QTest::newRow("添加") << "btnAppend" << false << "裁剪车间" << both << none << S::Edit << "总装车间";
    QTest::newRow("保存") << "btnSave" << false << "总装车间" << both << none << S::Browse << "总装车间";
    QTest::newRow("取消") << "btnCancel" << false << "裁剪车间" << both << none << S::Browse << "裁剪车间";
    // Yes deletes 001 with its typed text; the current row moves to 002, whose name the editor
    // then shows.
    QTest::newRow("删除") << "btnDelete" << true << "" << QStringList{"002"} << deleting << S::Browse << "缝纫车间";
    // No keeps the row in edit with the typed text still in the editor.
    QTest::newRow("删除 否") << "btnDelete" << false << "裁剪车间" << both << deleting << S::Edit << "总装车间";
    // 退出 with Yes saves the typed name before closing; with No the window closes and nothing is
    // written.
    QTest::newRow("退出 是") << "btnExit" << true << "总装车间" << both << closing << S::Browse << "";
    QTest::newRow("退出 否") << "btnExit" << false << "裁剪车间" << both << closing << S::Browse << "";
    // Moving to another row, by click or by locate, commits and saves the typed text first.
    QTest::newRow("点击下一行") << "row 1" << false << "总装车间" << both << none << S::Browse << "缝纫车间";
    QTest::newRow("定位") << "locate" << false << "总装车间" << both << none << S::Browse << "缝纫车间";
}

void TestMasterForms::typedTextGoesWithEveryCommand()
{
    QFETCH(QString, command);
    QFETCH(bool, answer);
    QFETCH(QString, savedName);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, messages);
    QFETCH(RecordSet::State, state);
    QFETCH(QString, shownText);
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "002"}, {"bmname", "缝纫车间"}});
    TfrmDepart w(t.session());
    QVERIFY(showActive(&w));
    DataGrid *grid = w.editor()->grid();
    RecordSet *rs = w.editor()->recordSet();
    // Typed into row 0 without Enter or Tab, so the text is only in the cell editor.
    QVERIFY(typeInCell(grid, 0, "bmname", "总装车间"));

    Msg::Script s;
    // The single answer is used only by rows whose command asks a question.
    s.answer(answer);
    if (command == "row 1")
        clickCell(grid, 1, 1);
    else if (command == "locate")
        QVERIFY(rs->locate("bmcode", "002")); // as the commands of other windows move the rows
    else
        click(&w, command.toLatin1().constData());

    QCOMPARE(s.texts(), messages);
    QCOMPARE(t.scalar("select bmname from depart where bmcode='001'").toString(), savedName);
    QCOMPARE(column(rs, "bmcode"), codes);
    QCOMPARE(rs->state(), state);
    // An empty shownText stands for a closed window, so visibility is checked against it.
    QCOMPARE(w.isVisible(), !shownText.isEmpty());
    if (w.isVisible()) { // the editor stays, on the grid's current row
        QVERIFY(cellEditor(grid));
        QCOMPARE(editorText(grid), shownText);
        // The grid's current row must follow the record set's, and focus must be back in the cell
        // editor.
        QCOMPARE(grid->currentIndex().row(), rs->currentRow());
        QCOMPARE(QApplication::focusWidget(), cellEditor(grid));
    }
}

// The row goes into edit with the first key typed, so that 保存 and 取消 can be pressed at
// once; it counts as changed only when what is stored differs.
void TestMasterForms::typingPutsTheRowIntoEdit()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    TfrmJjgz w(t.session());
    QVERIFY(showActive(&w));
    DataGrid *grid = w.editor()->grid();
    RecordSet *rs = w.editor()->recordSet();
    QSignalSpy states(rs, &RecordSet::stateChanged);
    // Clicking the name cell opens its editor; End only moves the caret and leaves the row in
    // Browse.
    clickCell(grid, 0, 1);
    QLineEdit *e = cellEditor(grid);
    QVERIFY(e);
    QTest::keyClick(e, Qt::Key_End);
    QCOMPARE(rs->state(), RecordSet::State::Browse);
    QTest::keyClicks(e, "s");
    // The first typed key puts the row into edit, with exactly one state change.
    QCOMPARE(rs->state(), RecordSet::State::Edit);
    QCOMPARE(states.count(), 1);
    for (const char *b : {"btnSave", "btnCancel"})
        QVERIFY2(child<QPushButton>(&w, b)->isEnabled(), b);
    for (const char *b : {"btnAppend", "btnEdit"})
        QVERIFY2(!child<QPushButton>(&w, b)->isEnabled(), b);
    // The typed text is still only in the editor, so nothing counts as modified yet.
    QVERIFY(!rs->modified());
    QTest::keyClicks(e, "x");
    // Further typing raises no second state change.
    QCOMPARE(states.count(), 1);

    // Typed back to what it was: nothing changed, so leaving asks nothing and writes nothing.
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, Qt::Key_Backspace);
    Msg::Script s;
    QVERIFY(w.close());
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(t.scalar("select gzname from jjgz").toString(), QString("衬衫"));

    // A new row passed through with Enter, its name left empty, is still untouched.
    TfrmJjgz again(t.session());
    QVERIFY(showActive(&again));
    grid = again.editor()->grid();
    click(&again, "btnAppend");
    // With 0001 stored, the new row's code is proposed as 0002.
    QCOMPARE(again.editor()->recordSet()->value("gzcode").toString(), QString("0002"));
    // Return moves from the code column to the name column.
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    QCOMPARE(grid->currentIndex().column(), 1);
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    // Passing the empty name with Return leaves the new row unmodified, so closing asks nothing
    // and writes nothing.
    QVERIFY(!again.editor()->recordSet()->modified());
    QVERIFY(again.close());
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(t.count("jjgz"), 1);
}

// Esc in a cell cancels the row's edit or insert with the typed text; with nothing to cancel
// it closes the editor, the common-process dialog as 退出 does and the MDI editors too.
void TestMasterForms::escapeCancelsTheRowThenClosesTheDialog()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("jjgxdef", {{"gxcode", "001"}, {"gxname", "熨烫"}, {"unit", "件"}});
    // One script for the whole test, so each emptiness check covers every step before it.
    Msg::Script s;
    {
        TfrmDepart w(t.session());
        QVERIFY(showActive(&w));
        DataGrid *grid = w.editor()->grid();
        RecordSet *rs = w.editor()->recordSet();
        QLineEdit *e = typeInCell(grid, 0, "bmname", "总装车间");
        // Esc reverts the row to its stored name and leaves Browse, with the cell editor still
        // open on the old text.
        QTest::keyClick(e, Qt::Key_Escape);
        QCOMPARE(rs->state(), RecordSet::State::Browse);
        QCOMPARE(rs->value("bmname").toString(), QString("裁剪车间"));
        QVERIFY(cellEditor(grid));
        QCOMPARE(editorText(grid), QString("裁剪车间"));

        click(&w, "btnAppend");
        typeInCell(grid, 1, "bmname", "包装车间");
        QCOMPARE(rs->state(), RecordSet::State::Insert);
        // Esc on an insert drops the new row, leaving only 001, with focus back in the cell
        // editor.
        QTest::keyClick(cellEditor(grid), Qt::Key_Escape);
        QCOMPARE(rs->state(), RecordSet::State::Browse);
        QCOMPARE(column(rs, "bmcode"), QStringList{"001"});
        QVERIFY(cellEditor(grid));
        QCOMPARE(QApplication::focusWidget(), cellEditor(grid));

        QTest::keyClick(cellEditor(grid), Qt::Key_Escape); // nothing to cancel: the window closes
        QVERIFY(!w.isVisible());
        QCOMPARE(rs->state(), RecordSet::State::Browse);
    }
    QVERIFY(s.messages.isEmpty());
    QCOMPARE(t.scalar("select bmname from depart").toString(), QString("裁剪车间"));

    // TfrmJjgxDef is a dialog on t.db(), so closing is checked through its result.
    TfrmJjgxDef d(t.db());
    QVERIFY(showActive(&d));
    DataGrid *grid = d.editor()->grid();
    QLineEdit *e = typeInCell(grid, 0, "unit", "套");
    // The first Esc only cancels the edit; the second, with nothing to cancel, rejects the dialog.
    QTest::keyClick(e, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    QCOMPARE(d.editor()->recordSet()->state(), RecordSet::State::Browse);
    QTest::keyClick(cellEditor(grid), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(s.messages.isEmpty());

    // Esc from outside the grid with typed text: the question of 退出.
    QVERIFY(showActive(&d));
    typeInCell(grid, 0, "unit", "套");
    // Esc sent to the exit button, not the cell editor, so it is handled like 退出.
    QTest::keyClick(child<QPushButton>(&d, "btnExit"), Qt::Key_Escape);
    QCOMPARE(s.texts(), QStringList{"数据已修改，是否保存？"});
    QVERIFY(!d.isVisible());
    // No answer is queued for the question, and the stored unit stays 件.
    QCOMPARE(t.scalar("select unit from jjgxdef").toString(), QString("件"));
}

// Enter moves on from cell to cell; past the last column it goes on to the next row, and past
// the last row it saves the row and starts a new one.
void TestMasterForms::enterMovesOnThroughRows()
{
    TestDb t;
    t.insert("jjgxdef", {{"gxcode", "0001"}, {"gxname", "熨烫"}, {"unit", "件"}});
    TfrmJjgxDef d(t.db());
    QVERIFY(showActive(&d));
    DataGrid *grid = d.editor()->grid();
    RecordSet *rs = d.editor()->recordSet();
    Msg::Script s;
    click(&d, "btnAppend");
    // The appended row is row 1, starting at the code column.
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 0));
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
    typeText(cellEditor(grid), "锁边");
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 2));
    typeText(cellEditor(grid), "米");
    // The keypad Enter on the last column saves 0002 and starts a new insert at row 2 with code
    // 0003.
    QTest::keyClick(cellEditor(grid), Qt::Key_Enter);
    QCOMPARE(t.scalar("select gxname || '/' || unit from jjgxdef where gxcode='0002'").toString(),
             QString("锁边/米"));
    QCOMPARE(rs->state(), RecordSet::State::Insert);
    QCOMPARE(grid->currentIndex(), grid->model()->index(2, 0));
    QCOMPARE(editorText(grid), QString("0003"));
    // An untouched new row is not followed by another: Enter stays in its last cell.
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    // Three Returns go from column 0 to 2 and then stay there, since this new row is untouched.
    QCOMPARE(grid->currentIndex(), grid->model()->index(2, 2));
    QCOMPARE(rs->rowCount(), 3);
    QVERIFY(cellEditor(grid));

    // The last column of an earlier row: on to the next row, the row saved.
    typeInCell(grid, 0, "unit", "套");
    // Typing into row 0 dropped the untouched row 2, so two rows remain.
    QCOMPARE(rs->rowCount(), 2); // the untouched new row went
    QTest::keyClick(cellEditor(grid), Qt::Key_Return);
    // Return in row 0's last column saves the unit and moves to row 1, column 0.
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 0));
    QCOMPARE(t.scalar("select unit from jjgxdef where gxcode='0001'").toString(), QString("套"));
    QVERIFY(cellEditor(grid));
    QVERIFY(s.messages.isEmpty());
}

void TestMasterForms::searchPickerKeys()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "0002"}, {"gzname", "长衬衫"}});
    // A name with a single quote, for the quoted search below.
    t.insert("jjgz", {{"gzcode", "1003"}, {"gzname", "O'Neil 裤"}});
    TfrmSelGz p(t.db());
    p.show();
    QVERIFY(QTest::qWaitForWindowActive(&p));
    auto *search = child<QLineEdit>(&p, "edtSearch");
    QCOMPARE(p.recordSet()->rowCount(), 3);
    search->setFocus();
    QTest::keyClicks(search, "000"); // the list follows every keystroke
    QCOMPARE(column(p.recordSet(), "gzcode"), (QStringList{"0001", "0002"}));
    // Down moves the grid's current row to 0002 while focus stays in the search box.
    QTest::keyClick(search, Qt::Key_Down);
    QVERIFY(search->hasFocus());
    QCOMPARE(p.recordSet()->currentRow(), 1);
    // F2 moves focus to the grid and F1 moves it back.
    QTest::keyClick(search, Qt::Key_F2);
    QVERIFY(child<DataGrid>(&p, "grid")->hasFocus());
    QTest::keyClick(child<DataGrid>(&p, "grid"), Qt::Key_F1);
    QVERIFY(search->hasFocus());
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(p.result(), int(QDialog::Accepted));
    QCOMPARE(p.GzCode + p.GzName, QString("0002长衬衫"));

    // A preset text filters at once; a quote finds names with a quote; no hit: Enter does nothing.
    TfrmSelGz q(t.db());
    // Set before show, the text filters at once: only the name with a quote matches.
    q.setSearchText("'");
    QCOMPARE(column(q.recordSet(), "gzcode"), QStringList{"1003"});
    q.setSearchText("无此规格");
    q.show();
    // No rows match, so Return does not accept and the picker stays.
    QTest::keyClick(child<QLineEdit>(&q, "edtSearch"), Qt::Key_Return);
    QVERIFY(q.isVisible());
}

void TestMasterForms::workerPickerDepartments()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "002"}, {"bmname", "缝纫车间"}});
    t.insert("worker", {{"wkcode", "0101"}, {"wkname", "张三"}, {"bmcode", "001"}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李01"}, {"bmcode", "002"}, {"state", 1}});
    t.insert("worker", {{"wkcode", "0003"}, {"wkname", "王五"}, {"bmcode", "002"}});
    TfrmSelWorker p(t.db());
    p.show();
    QVERIFY(QTest::qWaitForWindowActive(&p));
    // Rows are ordered by code as text: 0002, 0003, 0101.
    QCOMPARE(column(p.recordSet(), "wkcode"), (QStringList{"0002", "0003", "0101"}));
    p.setSearchText("01");
    QCOMPARE(column(p.recordSet(), "wkcode"), (QStringList{"0002", "0101"})); // code or name, left too
    auto *tree = child<QTreeWidget>(&p, "tv");
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("[002]缝纫车间"));
    // Clicking department 002's row lists its workers and drops the search filter: 0003 comes back
    // though it has no 01 in code or name.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(1)).center());
    QCOMPARE(column(p.recordSet(), "wkcode"), (QStringList{"0002", "0003"}));
    QCOMPARE(p.searchText(), QString("01")); // the search box keeps its text
    // F3 moves from the tree to the grid, F2 from the grid back to the tree.
    QTest::keyClick(tree, Qt::Key_F3);
    QVERIFY(child<DataGrid>(&p, "grid")->hasFocus());
    QTest::keyClick(child<DataGrid>(&p, "grid"), Qt::Key_F2);
    QVERIFY(tree->hasFocus());
    click(&p, "btnOk");
    // OK takes the current row, here the first listed worker, 0002.
    QCOMPARE(p.WkCode + p.WkName, QString("0002李01"));
}

// 身份证号, 地址, 电话 and 银行帐号 are shown to whoever may open the roster, and to no one else.
void TestMasterForms::workerPickerShowsPersonalDataOnlyWithTheRoster()
{
    TestDb t;
    // A new operator 录入员 with no grants yet.
    Operators::create(t.db(), "002", "录入员", "");
    const auto titles = [&] {
        // A fresh picker on each call, so the columns follow the session's grants at that moment.
        TfrmSelWorker p(t.db(), TfrmSelWorker::personalDataFor(t.session()));
        const QAbstractItemModel *m = child<DataGrid>(&p, "grid")->model();
        QStringList list;
        for (int c = 0; c < m->columnCount(); ++c)
            list << m->headerData(c, Qt::Horizontal).toString();
        return list;
    };
    // Signed in without the roster right: six columns, none of the personal ones.
    t.session().signIn("录入员", QDate(2015, 1, 3));
    QCOMPARE(titles(), (QStringList{"员工代码", "员工姓名", "性别", "学历", "入职日期", "备注"}));
    // Granting the Workers permission adds the four personal columns in their places.
    Roles::saveGrants(t.db(), "录入员", {RoleId(PermissionId::Workers)}, {});
    QCOMPARE(titles(), (QStringList{"员工代码", "员工姓名", "性别", "身份证号", "学历", "地址", "电话", "入职日期",
                                    "银行帐号", "备注"}));
}

void TestMasterForms::catalogueAddModifyDelete()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "0002"}, {"gzname", "长裤"}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}, {"price", 2}});
    // 0101 is a child code of 01 and sorts between 01 and 02 as text.
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "0101"}, {"gxname", "裁领"}, {"price", 1}});
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "02"}, {"gxname", "缝纫"}, {"price", 3}});
    TfrmJjgx w(t.session());
    w.show();
    // The first spec is selected at open and shown as code-name.
    QCOMPARE(w.specText(), QString("0001-衬衫"));
    QCOMPARE(column(w.processes(), "gxcode"), (QStringList{"01", "0101", "02"}));
    // Prices are shown with five decimals.
    QCOMPARE(w.processGrid()->cellText(0, 3), QString("2.00000"));

    ModalScript m;
    m.on("TfrmJjgxMdy", [](QDialog *d) {
        auto *dlg = static_cast<TfrmJjgxMdy *>(d);
        if (dlg->Mode == EditMode::Add) {
            // QCOMPARE returns from its enclosing function on failure, so it sits in an
            // immediately called void lambda inside this int-returning callback.
            [&] { QCOMPARE(child<QLineEdit>(d, "edtCode")->text(), QString("03")); }();
            child<QLineEdit>(d, "edtName")->setText("熨烫");
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
            return int(QDialog::Rejected); // the add cycle ends with 取消
        }
        child<QLineEdit>(d, "edtName")->setText("精裁");
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        return d->result();
    });
    Msg::Script s;
    tool(&w, "btnAdd");
    // The add cycle saved 03 before being cancelled, and the list shows it.
    QCOMPARE(column(w.processes(), "gxcode"), (QStringList{"01", "0101", "02", "03"}));
    w.processes()->locate("gxcode", "01");
    tool(&w, "btnModify");
    QCOMPARE(w.processes()->value("gxname").toString(), QString("精裁"));
    QCOMPARE(w.processes()->value("gxcode").toString(), QString("01")); // moved to the edited row

    // Delete: a parent is refused (information), a used process too (error, first).
    s.answer(true).answer(true).answer(true).answer(false);
    tool(&w, "btnDelete");
    t.insert("jjdata", {{"pid", 1}, {"gzcode", "0001"}, {"gxcode", "01"}});
    tool(&w, "btnDelete");
    QCOMPARE(s.texts(), (QStringList{"确认要删除工序吗？", "包含下级编码，不允许删除", "确认要删除工序吗？",
                                     "正在使用，无法删除！"}));
    // The child-code refusal uses the information icon, the in-use one the error icon.
    QCOMPARE(s.messages[1].icon, Msg::Icon::Information);
    QCOMPARE(s.messages[3].icon, Msg::Icon::Error);
    w.processes()->locate("gxcode", "0101");
    tool(&w, "btnDelete"); // Yes
    // After 0101 is deleted, the queued No keeps the current row.
    tool(&w, "btnDelete"); // No
    QCOMPARE(column(w.processes(), "gxcode"), (QStringList{"01", "02", "03"}));
    // 01, 02 and 03 remain stored under 0001.
    QCOMPARE(t.scalar("select count(*) from jjgx where gzcode='0001'").toInt(), 3);
}

void TestMasterForms::catalogueSelectAndCopy()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "0002"}, {"gzname", "长裤"}});
    // Spec 0001 holds 0102, so the two picked common processes get 0103 and 0104.
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "0102"}, {"gxname", "裁剪"}});
    t.insert("jjgxdef", {{"gxcode", "001"}, {"gxname", "锁边,包缝"}, {"unit", "件"}});
    t.insert("jjgxdef", {{"gxcode", "002"}, {"gxname", "熨烫"}, {"unit", "套"}});
    TfrmJjgx w(t.session());
    w.show();
    ModalScript m;
    m.on("TfrmSelGxDef", [](QDialog *d) {
        d->show();
        auto *tree = child<QTreeWidget>(d, "tv");
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(child<QPushButton>(d, "btnOk"), Qt::LeftButton);
        return d->result();
    });
    m.on("TfrmSelGz", [](QDialog *d) {
        [&] { QCOMPARE(d->windowTitle(), QString("请选择从哪一个产品规格复制工序")); }();
        // Only 衬衫 (0001) matches the search, so OK takes it as the source to copy from.
        static_cast<TfrmSelGz *>(d)->setSearchText("衬衫");
        QTest::mouseClick(child<QPushButton>(d, "btnOk"), Qt::LeftButton);
        return d->result();
    });
    Msg::Script s;
    tool(&w, "btnSelect");
    QCOMPARE(column(w.processes(), "gxcode"), (QStringList{"0102", "0103", "0104"}));
    // Names are copied whole, comma included, and units come from the common processes.
    QCOMPARE(column(w.processes(), "gxname"), (QStringList{"裁剪", "锁边,包缝", "熨烫"}));
    QCOMPARE(column(w.processes(), "unit").last(), QString("套"));

    tool(&w, "btnCopy"); // the target has processes: refused, no picker
    QCOMPARE(s.texts(), QStringList{"已存在工序，不能复制，请先删除！"});
    // shown counts the dialogs opened by class name; the refusal comes before any picker opens.
    QCOMPARE(m.shown.count("TfrmSelGz"), 0);

    auto *tree = child<QTreeWidget>(&w, "tvSpec");
    // Spec 0002 has no processes, so copying from 0001 is allowed and gives the same codes.
    tree->setCurrentItem(tree->topLevelItem(1));
    QVERIFY(w.processes()->isEmpty());
    tool(&w, "btnCopy");
    QCOMPARE(column(w.processes(), "gxcode"), (QStringList{"0102", "0103", "0104"}));
    QCOMPARE(t.scalar("select count(*) from jjgx where gzcode='0002'").toInt(), 3);
}

void TestMasterForms::catalogueLocate()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    for (const char *c : {"01", "02", "03"})
        t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", c}, {"gxname", "x"}});
    TfrmJjgx w(t.session());
    w.show();
    // Captured by reference, so changing it later changes what the callback types.
    QString typed = "02";
    ModalScript m;
    m.on("TfrmInput", [&](QDialog *d) {
        auto *in = static_cast<TfrmInput *>(d);
        [&] {
            QCOMPARE(in->windowTitle(), QString("工序输入"));
            QCOMPARE(in->Label1->text(), QString("请输入工序代码"));
        }();
        in->Edit1->setText(typed);
        return answerInput(typed);
    });
    tool(&w, "btnLocate");
    // The entered code 02 makes that row current.
    QCOMPARE(w.processes()->value("gxcode").toString(), QString("02"));
    typed = "09"; // not in the list: the grid stays
    tool(&w, "btnLocate");
    QCOMPARE(w.processes()->value("gxcode").toString(), QString("02"));
}

void TestMasterForms::rosterAddModifyDelete()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("worker", {{"wkcode", "0012"}, {"wkname", "老王"}, {"bmcode", "001"}, {"gztp", 1}, {"state", 1}});
    TfrmWorker w(t.session());
    w.show();
    // The first department is selected at open and shown as code-name.
    QCOMPARE(w.departText(), QString("001-裁剪车间"));
    auto *grid = w.workerGrid();
    // gztp 1 and state 1 are shown as the texts 按月 and 离职.
    QCOMPARE(grid->cellText(0, grid->columnIndex("gztp")), QString("按月"));
    QCOMPARE(grid->cellText(0, grid->columnIndex("state")), QString("离职"));

    ModalScript m;
    m.on("TfrmWorkerMdy", [](QDialog *d) {
        auto *dlg = static_cast<TfrmWorkerMdy *>(d);
        if (dlg->Mode == EditMode::Add) {
            [&] { QCOMPARE(child<QLineEdit>(d, "edtCode")->text(), QString("0013")); }();
            child<QLineEdit>(d, "edtName")->setText("张三");
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
            [&] { QCOMPARE(child<QLineEdit>(d, "edtCode")->text(), QString("0014")); }();
            child<QLineEdit>(d, "edtName")->setText("李四");
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
            // Two workers are saved in one add cycle, then it ends with 取消.
            return int(QDialog::Rejected);
        }
        child<QLineEdit>(d, "edtName")->setText("王老五");
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        return d->result();
    });
    Msg::Script s;
    tool(&w, "btnAdd");
    QCOMPARE(column(w.workers(), "wkcode"), (QStringList{"0012", "0013", "0014"}));
    QCOMPARE(w.workers()->currentRow(), 2); // the last row after the series
    w.workers()->locate("wkcode", "0012");
    tool(&w, "btnModify");
    QCOMPARE(w.workers()->value("wkname").toString(), QString("王老五"));

    // A jjdata row refers to 0012, so deleting it is refused.
    t.insert("jjdata", {{"pid", 1}, {"wkcode", "0012"}});
    tool(&w, "btnDelete");
    QCOMPARE(s.texts(), QStringList{"该员工存在相关信息，不能删除"}); // no question first
    w.workers()->locate("wkcode", "0013");
    s.answer(true);
    tool(&w, "btnDelete");
    // The question names the worker to be deleted.
    QCOMPARE(s.texts().last(), QString("确认要删除员工：张三吗？"));
    // 0013 is gone; 0012 and 0014 remain.
    QCOMPARE(column(w.workers(), "wkcode"), (QStringList{"0012", "0014"}));
}

// Another program renamed department 001 and deleted 002 after this editor read the table: the
// rename typed here and the delete are refused, nothing is written, the typed name stays until
// 取消, which shows the table as it is.
void TestMasterForms::departmentChangedElsewhere()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "002"}, {"bmname", "缝纫车间"}});
    TfrmDepart w(t.session());
    QVERIFY(showActive(&w));
    auto *e = w.editor();
    // A second connection to the same database, as another program would use.
    TdmMain other;
    QVERIFY(other.ConnectDatabase());
    SqlQuery::run(other.conZt(), "update depart set bmname='裁剪一车间' where bmcode='001'");
    SqlQuery::run(other.conZt(), "delete from depart where bmcode='002'");

    Msg::Script s;
    // Typed onto row 001, which has been renamed elsewhere since the read.
    type(e->grid(), "bmname", "下料车间");
    click(&w, "btnSave");
    QCOMPARE(s.texts(), QStringList{"记录已被其他操作员修改，请刷新"});
    QCOMPARE(s.messages[0].caption, QString("提示"));
    QCOMPARE(e->recordSet()->state(), RecordSet::State::Edit);
    QCOMPARE(e->recordSet()->value("bmname").toString(), QString("下料车间"));
    // Nothing written: the database still holds only the other connection's rename.
    QCOMPARE(t.scalar("select group_concat(bmcode||bmname) from depart").toString(), QString("001裁剪一车间"));
    click(&w, "btnCancel");
    // Cancel reads the table again: 002 is gone and 001 has its new name.
    QCOMPARE(column(e->recordSet(), "bmname"), QStringList{"裁剪一车间"});

    // Renamed once more elsewhere: the delete is refused the same way, the list read again.
    SqlQuery::run(other.conZt(), "update depart set bmname='裁剪二车间' where bmcode='001'");
    s.clear();
    s.answer(true);
    // Yes to the question, then the conflict stops the delete and the list is read again.
    click(&w, "btnDelete");
    QCOMPARE(s.texts(), (QStringList{"确定要删除吗？", "记录已被其他操作员修改，请刷新"}));
    QCOMPARE(column(e->recordSet(), "bmname"), QStringList{"裁剪二车间"});
    QCOMPARE(t.count("depart"), 1);
}

// Another program changed worker 0012's phone after the roster was read: the rename typed in
// the modify dialog and the delete are refused with nothing written, and the roster shows the
// worker as stored; the next modify goes through.
void TestMasterForms::rosterChangedElsewhere()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("worker", {{"wkcode", "0012"}, {"wkname", "老王"}, {"bmcode", "001"}, {"gztp", 0}, {"state", 0}});
    TfrmWorker w(t.session());
    QVERIFY(showActive(&w));
    TdmMain other;
    QVERIFY(other.ConnectDatabase());
    // Only the phone changes, a column the rename does not touch, yet the save below is refused.
    SqlQuery::run(other.conZt(), "update worker set phone='13800000000' where wkcode='0012'");

    ModalScript m;
    Msg::Script s;
    bool stayedOpen = false;
    m.on("TfrmWorkerMdy", [&](QDialog *d) {
        auto *name = child<QLineEdit>(d, "edtName");
        name->setFocus();
        name->selectAll();
        typeText(name, "王老五");
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        // Checked right after the save click: not accepted, and the typed name still in the box.
        stayedOpen = d->result() != QDialog::Accepted && name->text() == "王老五";
        return d->result();
    });
    tool(&w, "btnModify");
    QCOMPARE(s.texts(), QStringList{"记录已被其他操作员修改，请刷新"});
    QVERIFY(stayedOpen);
    QCOMPARE(t.scalar("select wkname||phone from worker").toString(), QString("老王13800000000"));
    // The roster shows the worker as now stored, with the new phone.
    QCOMPARE(w.workers()->value("phone").toString(), QString("13800000000"));

    // A further change after the reread, so the delete meets a stale row again.
    SqlQuery::run(other.conZt(), "update worker set mm='调岗' where wkcode='0012'");
    s.clear();
    s.answer(true);
    tool(&w, "btnDelete");
    QCOMPARE(s.texts(), (QStringList{"确认要删除员工：老王吗？", "记录已被其他操作员修改，请刷新"}));
    QCOMPARE(t.count("worker"), 1);

    s.clear();
    // The same callback types 王老五 again; this time the save goes through and keeps the other
    // connection's phone and mm.
    tool(&w, "btnModify");
    QVERIFY(s.texts().isEmpty());
    QCOMPARE(t.scalar("select wkname||phone||mm from worker").toString(), QString("王老五13800000000调岗"));
}

QTEST_MAIN(TestMasterForms)
#include "tst_masterforms.moc"
