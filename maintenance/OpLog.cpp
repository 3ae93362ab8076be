/*
 * Lists audit log entries in a child window and lets the user filter, read, verify, print and
 * export them. The constructor builds the toolbar, the filter fields and the grid. btnQueryClick
 * reads the filters, fetches matching records from AuditLog::list and rebuilds the in-memory
 * RecordSet the grid shows. Detail, print and export all read that RecordSet and do nothing while
 * it is closed, as it is before the first query. Enter on the grid is caught in eventFilter and,
 * like a double click, leads to btnDetailClick.
 */
#include "maintenance/OpLog.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/EnterMovesOn.h"
#include "shell/FormFields.h"
#include "shell/GridPrint.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/AuditLog.h"
#include "store/DisplayFormat.h"
#include "store/Operators.h"
#include "store/RecordSet.h"
#include "store/Session.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Item 0 of both combo boxes; btnQueryClick compares the operator box against it by text, because
// that box is editable, and the kind box by index.
const QString kAll = QStringLiteral("（全部）");

} // namespace

TfrmOpLog::TfrmOpLog(Session &session, QWidget *parent) : MdiChild(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmOpLog"));
    setWindowTitle(QStringLiteral("操作日志"));

    using K = ToolIcons::Kind;
    QToolBar *bar = toolBar();
    // Each toolbar action made with this helper runs its slot through ConnectGuarded; only Exit
    // below uses a plain connect.
    auto tool = [&](const char *name, const char *caption, K icon, void (TfrmOpLog::*slot)()) {
        ConnectGuarded(ToolBars::addButton(bar, QString::fromLatin1(name), QString::fromUtf8(caption), icon),
                       &QAction::triggered, this, slot);
    };
    tool("btnQuery", "查询", K::Query, &TfrmOpLog::btnQueryClick);
    QAction *detail = ToolBars::addButton(bar, QStringLiteral("btnDetail"), QStringLiteral("详细"), K::Locate);
    // Enter on a row of the list does the same.
    detail->setToolTip(QStringLiteral("详细（Enter，%1）").arg(detail->shortcut().toString(QKeySequence::NativeText)));
    ConnectGuarded(detail, &QAction::triggered, this, &TfrmOpLog::btnDetailClick);
    tool("btnVerify", "校验", K::Settings, &TfrmOpLog::btnVerifyClick);
    tool("btnPrint", "打印", K::Print, &TfrmOpLog::btnPrintClick);
    tool("btnExport", "导出", K::Export, &TfrmOpLog::btnExportClick);
    bar->addSeparator();
    connect(ToolBars::addButton(bar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit), &QAction::triggered,
            this, &MdiChild::closeWindow);

    // Without a valid business date the system date is used. The range opens on the first of that
    // month, so a date of the 15th filters from the 1st to the 15th.
    const QDate today = session.BusinessDate().isValid() ? session.BusinessDate() : QDate::currentDate();
    edtSDT = FormFields::dateField(QStringLiteral("edtSDT"), QDate(today.year(), today.month(), 1));
    edtEDT = FormFields::dateField(QStringLiteral("edtEDT"), today);
    cboOper = new QComboBox;
    cboOper->setObjectName(QStringLiteral("cboOper"));
    cboOper->setEditable(true); // a name no longer in the operator list is found too
    cboOper->addItem(kAll);
    // Operators follow kAll in the order Operators::list returns them.
    for (const OperatorRow &op : Operators::list(m_db))
        cboOper->addItem(op.opername);
    cboKind = new QComboBox;
    cboKind->setObjectName(QStringLiteral("cboKind"));
    cboKind->addItem(kAll);
    // The kind texts follow kAll, so any index above 0 is a real kind.
    cboKind->addItems(AuditLog::kindTexts());
    edtText = new QLineEdit;
    edtText->setObjectName(QStringLiteral("edtText"));

    auto *filters = new QWidget;
    filters->setObjectName(QStringLiteral("pnlFilter"));
    auto *fields = new QGridLayout(filters);
    fields->setContentsMargins(8, 6, 8, 6);
    FormFields::addLabelled(fields, 0, 0, QStringLiteral("起始日期："), edtSDT);
    FormFields::addLabelled(fields, 0, 1, QStringLiteral("终止日期："), edtEDT);
    FormFields::addLabelled(fields, 0, 2, QStringLiteral("操作员："), cboOper);
    FormFields::addLabelled(fields, 1, 0, QStringLiteral("类别："), cboKind);
    FormFields::addLabelled(fields, 1, 1, QStringLiteral("内容包含："), edtText);
    // Column 6 takes all spare width and columns 1, 3 and 5 are at least 150 wide, so the filters
    // keep their widths and stay on the left.
    fields->setColumnStretch(6, 1);
    for (int c = 1; c < 6; c += 2)
        fields->setColumnMinimumWidth(c, 150);
    setTabOrder(edtSDT, edtEDT);
    setTabOrder(edtEDT, cboOper);
    setTabOrder(cboOper, cboKind);
    setTabOrder(cboKind, edtText);
    InstallEnterMovesOn(filters);

    // Owned by the window; it stays closed, and the grid empty, until the first query.
    m_table = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_table);
    grid->addColumn(QStringLiteral("seq"), QStringLiteral("序号"), 60);
    grid->addColumn(QStringLiteral("dt"), QStringLiteral("时间"), 140);
    grid->addColumn(QStringLiteral("opername"), QStringLiteral("操作员"), 80);
    grid->addColumn(QStringLiteral("kind"), QStringLiteral("类别"), 110);
    grid->addColumn(QStringLiteral("obj"), QStringLiteral("对象"), 160);
    // These field names must match the fields btnQueryClick adds, or a column has no data.
    grid->addColumn(QStringLiteral("detail"), QStringLiteral("内容"), 420);

    // A long entry is read whole in its own view: Enter or a double click on the list.
    grid->installEventFilter(this);
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmOpLog::btnDetailClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filters);
    layout->addWidget(grid, 1);
    // Focusing the window puts the cursor in the start date.
    setFocusProxy(edtSDT);
}

bool TfrmOpLog::eventFilter(QObject *watched, QEvent *event)
{
    // Only a plain Enter or Return counts, from either keypad, since KeypadModifier is masked out:
    // Ctrl+Enter keeps the Control bit and goes on to the grid. Returning true keeps the grid from
    // also handling the key.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            Guarded([this] { btnDetailClick(); });
            return true;
        }
    }
    return MdiChild::eventFilter(watched, event);
}

QString TfrmOpLog::detailText(int row) const
{
    // A closed table or a row outside 0 to rowCount()-1 gives an empty string rather than reading
    // a missing row.
    if (!m_table->isOpen() || row < 0 || row >= m_table->rowCount())
        return QString();
    const auto value = [&](const char *field) { return m_table->value(row, QString::fromLatin1(field)).toString(); };
    // Every full-width semicolon in the detail gets a line break after it, so "a；b" is shown as
    // "a；" and "b" on two lines.
    return QStringLiteral("序号：%1\n时间：%2\n操作员：%3\n类别：%4\n对象：%5\n\n内容：\n%6")
        .arg(value("seq"), value("dt"), value("opername"), value("kind"), value("obj"),
             value("detail").replace(QStringLiteral("；"), QStringLiteral("；\n")));
}

void TfrmOpLog::btnDetailClick()
{
    // Nothing opens before a query or when the list has no current row.
    const int row = m_table->isOpen() ? m_table->currentRow() : -1;
    if (row < 0)
        return;
    // The dialog lives on the stack; the widgets put in its layout become its children and are
    // deleted with it when this method returns.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmOpLogDetail"));
    dialog.setWindowTitle(QStringLiteral("操作日志详细内容"));
    auto *text = new QPlainTextEdit(detailText(row));
    text->setObjectName(QStringLiteral("edtDetail"));
    text->setReadOnly(true);
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text, 1);
    layout->addLayout(buttons);
    dialog.resize(560, 380);
    text->setFocus();
    ExecModal(&dialog);
}

void TfrmOpLog::btnQueryClick()
{
    // Equal dates are allowed and cover that single day.
    if (edtSDT->date() > edtEDT->date()) {
        Msg::refuse(QStringLiteral("起始日期不能晚于终止日期"));
        return;
    }
    AuditFilter filter;
    filter.from = edtSDT->date();
    filter.to = edtEDT->date();
    // The trimmed text is used as typed, so a name no longer in the list still filters; only the
    // exact kAll text means every operator.
    if (const QString name = cboOper->currentText().trimmed(); name != kAll)
        filter.opername = name;
    if (cboKind->currentIndex() > 0)
        filter.kind = cboKind->currentText();
    filter.text = edtText->text().trimmed();
    const QList<AuditRecord> rows = AuditLog::list(m_db, filter);

    // The table is rebuilt on each query: closed, emptied of fields, then given six fields in the
    // order used by the setValue indices 0 to 5 below.
    m_table->close();
    m_table->clearFields();
    m_table->addField(QStringLiteral("seq"), FieldType::Integer);
    m_table->addField(QStringLiteral("dt"), FieldType::Text, 19);
    m_table->addField(QStringLiteral("opername"), FieldType::Text);
    m_table->addField(QStringLiteral("kind"), FieldType::Text);
    m_table->addField(QStringLiteral("obj"), FieldType::Text);
    m_table->addField(QStringLiteral("detail"), FieldType::Text);
    m_table->open();
    // Controls stay disabled while the rows are appended, and both the normal path and the failure
    // path enable them again.
    m_table->disableControls();
    try {
        for (const AuditRecord &r : rows) {
            m_table->append();
            m_table->setValue(0, r.seq);
            m_table->setValue(1, r.dt);
            m_table->setValue(2, r.opername);
            // Records hold the kind's key; the list shows its text.
            m_table->setValue(3, AuditLog::textOfKey(r.kind));
            m_table->setValue(4, r.object);
            m_table->setValue(5, r.detail);
            m_table->post();
        }
    } catch (...) {
        m_table->enableControls();
        m_table->close();
        throw;
    }
    // The first row is made current so Detail and Enter work at once; the list cannot be edited.
    m_table->first();
    m_table->enableControls();
    m_table->setReadOnly(true);
    grid->setFocus();
}

void TfrmOpLog::btnVerifyClick()
{
    // The same verdict text is shown either way; check.ok only chooses an information or an error
    // message.
    const AuditCheck check = AuditLog::verify(m_db);
    if (check.ok)
        Msg::inform(AuditLog::verdict(check));
    else
        Msg::error(AuditLog::verdict(check));
}

QString TfrmOpLog::printSubtitle() const
{
    return QStringLiteral("日期：") + FormatValue(edtSDT->date()) + QStringLiteral("至") + FormatValue(edtEDT->date());
}

void TfrmOpLog::btnPrintClick()
{
    // A closed table means no query has run, and nothing is printed.
    if (m_table->isOpen())
        PrintGridPreview(grid, QStringLiteral("操作日志"), printSubtitle());
}

void TfrmOpLog::btnExportClick()
{
    if (m_table->isOpen())
        ExportGridToExcel(grid);
}
