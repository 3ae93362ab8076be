/*
 * Builds the grid-and-buttons editor around a RecordSet opened on the spec's table, ordered by
 * code. The record set is hooked so that a new row gets the proposed code, every post passes
 * checkRow, and every written row is logged. The buttons drive the record set, whose stateChanged
 * signal re-enables them. A stale-row refusal sets a flag that the next 取消 uses to read the table
 * again, and a stale delete rereads at once. CodeTableWindow hosts the editor as an MDI child and
 * asks confirmClose before closing.
 */
#include "masterdata/CodeTableEditor.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/RecordSet.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

CodeTableEditor::CodeTableEditor(QSqlDatabase db, const CodeTableSpec &spec, QWidget *parent)
    : QWidget(parent), m_db(std::move(db)), m_spec(spec)
{
    // The record set is parented to the editor, so it lives exactly as long as the hooks that
    // point back into it.
    m_rs = new RecordSet(this);
    m_grid = new DataGrid;
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setRecordSet(m_rs);
    for (const CodeTableColumn &c : spec.columns)
        m_grid->addColumn(c.field, c.title, c.width);
    m_grid->setEditable(true);
    m_grid->setAllowAppend(true);

    auto *frame = new QGroupBox(spec.frameCaption);
    frame->setObjectName(QStringLiteral("grpList"));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_grid);

    // Buttons are not auto-default and take focus only by Tab, so clicking one leaves keyboard
    // focus in the grid.
    auto makeButton = [](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setMinimumSize(84, 30);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    btnAppend = makeButton("btnAppend", "添加");
    btnEdit = makeButton("btnEdit", "修改");
    btnDelete = makeButton("btnDelete", "删除");
    btnSave = makeButton("btnSave", "保存");
    btnCancel = makeButton("btnCancel", "取消");
    btnClose = makeButton("btnExit", "退出");
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton *b : {btnAppend, btnEdit, btnDelete, btnSave, btnCancel, btnClose})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    // Tab from the grid lands on what comes next: 保存 while a row is being edited (添加 and
    // 修改 are off then), 添加 while browsing (保存 and 取消 are off).
    setTabOrder(m_grid, btnSave);
    setTabOrder(btnSave, btnCancel);
    setTabOrder(btnCancel, btnAppend);
    setTabOrder(btnAppend, btnEdit);
    setTabOrder(btnEdit, btnDelete);
    setTabOrder(btnDelete, btnClose);

    // The minimum width is the sum of the column widths plus 200; for departments, 142 plus 408
    // gives 750 by 420.
    int width = 0;
    for (const CodeTableColumn &c : spec.columns)
        width += c.width;
    setMinimumSize(width + 200, 420);

    // These hooks capture this, which is why the destructor clears them.
    m_rs->onNewRecord = [this](RecordSet &rs) { rs.setValue(m_spec.codeField, ProposedCode(m_db, m_spec)); };
    m_rs->beforePost = [this](RecordSet &rs) { return checkRow(rs); };
    m_rs->onRowWritten = [this](RecordSet &, const RecordSet::RowWrite &w) {
        LogCodeRowWrite(m_db, m_spec, w.before, w.after);
    };
    connect(m_rs, &RecordSet::stateChanged, this, &CodeTableEditor::updateButtons);
    // A row someone else changed since it was read is refused when saved; the typed values stay
    // until 取消, which then reads the table again.
    connect(m_rs, &RecordSet::staleRowRefused, this, [this] { m_rereadWanted = true; });

    ConnectGuarded(btnAppend, &QPushButton::clicked, this, &CodeTableEditor::btnAppendClick);
    ConnectGuarded(btnEdit, &QPushButton::clicked, this, &CodeTableEditor::btnEditClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &CodeTableEditor::btnDeleteClick);
    ConnectGuarded(btnSave, &QPushButton::clicked, this, &CodeTableEditor::btnSaveClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &CodeTableEditor::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &CodeTableEditor::closeRequested);

    // updateButtons runs once after opening, so the buttons match the starting state even before
    // any stateChanged arrives.
    m_rs->openTable(m_db, spec.table, QStringLiteral("order by %1").arg(spec.codeField));
    updateButtons();
}

CodeTableEditor::~CodeTableEditor()
{
    // The hooks reach into this editor; the record set must not call them any more.
    m_rs->onNewRecord = nullptr;
    m_rs->beforePost = nullptr;
    m_rs->onRowWritten = nullptr;
}

void CodeTableEditor::updateButtons()
{
    // 删除 is never disabled here. In a state that is neither browsing nor editing, both button
    // groups are off.
    const bool browsing = m_rs->state() == RecordSet::State::Browse;
    const bool editing = m_rs->isEditing();
    btnAppend->setEnabled(browsing);
    btnEdit->setEnabled(browsing);
    btnSave->setEnabled(editing);
    btnCancel->setEnabled(editing);
    // A saved product spec keeps its code; only a new row takes one.
    const bool codeFixed = m_rs->state() != RecordSet::State::Insert;
    // Only specs that forbid editing a saved code toggle the column, and only when its read-only
    // flag actually differs.
    if (!m_spec.codeEditableAfterSave && m_grid->column(0).readOnly != codeFixed)
        m_grid->setColumnReadOnly(0, codeFixed);
}

bool CodeTableEditor::checkRow(RecordSet &rs)
{
    QMap<QString, QString> values;
    for (const CodeTableColumn &c : m_spec.columns)
        values.insert(c.field, rs.value(c.field).toString());
    const bool inserting = rs.state() == RecordSet::State::Insert;
    // oldValue is the code as read, so a row read as 05 and saved as 05 skips the duplicate query.
    const QString refusal = CheckCodeRow(m_db, m_spec, inserting, rs.oldValue(m_spec.codeField).toString(), values);
    if (refusal.isEmpty())
        return true;
    // Returning false makes the post fail, so the row stays in edit with the typed values.
    Msg::refuse(refusal);
    return false;
}

void CodeTableEditor::btnAppendClick()
{
    // When append does not start a row, nothing moves. Otherwise focus goes to the code cell of
    // the new row.
    if (!m_rs->append())
        return;
    m_grid->setFocus();
    m_grid->setCurrentIndex(m_grid->model()->index(m_rs->currentRow(), 0));
}

void CodeTableEditor::btnEditClick()
{
    m_rs->edit(); // on an empty list this starts a new row
    m_grid->setFocus();
}

void CodeTableEditor::btnSaveClick()
{
    // post runs checkRow through beforePost first; a refusal leaves the row in edit.
    m_rs->post();
}

void CodeTableEditor::btnCancelClick()
{
    m_rs->cancel();
    // The table is read again only after a save was refused as stale.
    if (m_rereadWanted)
        reread();
}

void CodeTableEditor::reread()
{
    // The code is taken before requery moves the current row. A null code, as on an empty table,
    // skips locate.
    const QVariant code = m_rs->value(m_spec.codeField);
    m_rereadWanted = false;
    m_rs->requery();
    if (!code.isNull())
        m_rs->locate(m_spec.codeField, code);
}

void CodeTableEditor::btnDeleteClick()
{
    if (m_rs->isEmpty())
        return;
    if (!Msg::ask(QStringLiteral("确定要删除吗？"), Msg::Default::No))
        return;
    // The user is asked first, and the guard is checked only after a yes.
    const QString refusal = CheckCodeRowDelete(m_db, m_spec, m_rs->value(m_spec.codeField).toString());
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    try {
        m_rs->deleteRow();
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
        reread();
    } catch (const DbError &) {
        // Only departments turn a database refusal into a message; other specs pass the error on.
        if (m_spec.deleteGuard != CodeTableSpec::DeleteGuard::DatabaseRefusal)
            throw;
        Msg::refuse(DepartDeleteFailedText());
    }
}

bool CodeTableEditor::confirmClose()
{
    bool ok = true;
    // The window may close only when the guarded block finished and ok stayed true, so a refused
    // post keeps it open.
    const bool guarded = Guarded([&] {
        if (!m_rs->takeTypedText()) {
            ok = false;
            return;
        }
        if (!m_rs->isEditing())
            return;
        if (!m_rs->modified()) {
            // A row in edit that nobody changed is dropped without asking.
            m_rs->cancel(); // an untouched new row goes without a question
            return;
        }
        if (Msg::ask(Msg::SaveChangesQuestion))
            ok = m_rs->post();
        else
            m_rs->cancel();
    });
    return guarded && ok;
}

CodeTableWindow::CodeTableWindow(QSqlDatabase db, const CodeTableSpec &spec, QWidget *parent) : MdiChild(parent)
{
    setWindowTitle(spec.caption);
    // Keeps the window at normal size when activated.
    setActivatesNormal(true);
    m_editor = new CodeTableEditor(std::move(db), spec, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    connect(m_editor, &CodeTableEditor::closeRequested, this, &MdiChild::closeWindow);
}

void CodeTableWindow::showEvent(QShowEvent *event)
{
    MdiChild::showEvent(event);
    // The frame is moved to the top left each time the window is shown.
    if (QMdiSubWindow *frame = subWindow())
        frame->move(0, 0);
}

bool CodeTableWindow::mayClose()
{
    return m_editor->confirmClose();
}
