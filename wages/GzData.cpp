#include "wages/GzData.h"

#include "piecework/WorkerStatement.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/RecordSet.h"
#include "store/SystemParams.h"
#include "wages/MonthPicker.h"
#include "wages/PaySlipPreview.h"
#include "wages/PaySlips.h"
#include "wages/SheetTable.h"

#include <QAction>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Permission ids of the two print commands.
constexpr int kPaySlipPermission = 1301;
constexpr int kPaySheetPermission = 1303;

} // namespace

TfrmGzData::TfrmGzData(QSqlDatabase db, QDate businessDate, std::function<QString()> operatorName, QWidget *parent)
    : MdiChild(parent), m_db(db), m_operatorName(std::move(operatorName)), m_sheet(db)
{
    setObjectName(QStringLiteral("frmGzData"));
    setWindowTitle(QStringLiteral("工资数据录入"));

    using K = ToolIcons::Kind;
    const auto add = [this](const char *name, const char *caption, K icon) {
        return ToolBars::addButton(toolBar(), QString::fromLatin1(name), QString::fromUtf8(caption), icon);
    };
    QAction *load = add("btnLoad", "调出", K::Load);
    m_regenerate = add("btnRegenerate", "重新生成", K::Refresh);
    m_calc = add("btnCalc", "计算", K::Calculate);
    toolBar()->addSeparator();
    QAction *paySlip = add("btnPaySlip", "工资条", K::PaySlip);
    QAction *paySheet = add("btnPaySheet", "工资表", K::PaySheet);
    QAction *exportSheet = add("btnExport", "导出", K::Export);
    QAction *statement = add("btnStatement", "对账单", K::PaySlip);
    toolBar()->addSeparator();
    QAction *exit = add("btnExit", "退出", K::Exit);
    ConnectGuarded(load, &QAction::triggered, this, &TfrmGzData::btnLoadClick);
    ConnectGuarded(m_regenerate, &QAction::triggered, this, &TfrmGzData::btnRegenerateClick);
    ConnectGuarded(m_calc, &QAction::triggered, this, &TfrmGzData::btnCalcClick);
    ConnectGuarded(paySlip, &QAction::triggered, this, &TfrmGzData::btnPaySlipClick);
    ConnectGuarded(paySheet, &QAction::triggered, this, &TfrmGzData::btnPaySheetClick);
    ConnectGuarded(exportSheet, &QAction::triggered, this, &TfrmGzData::btnExportClick);
    ConnectGuarded(statement, &QAction::triggered, this, &TfrmGzData::btnStatementClick);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);

    // Title panel: "工资数据" and the month.
    edtDt = new MonthPicker(QStringLiteral("edtDt"), businessDate);
    QFrame *panel = MonthTitlePanel(QStringLiteral("工资数据"), edtDt);

    tmp = new RecordSet(this);
    tmp->beforePost = [this](RecordSet &rs) { return checkRow(rs); };
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(tmp);
    grid->setEditable(true);

    // Column choice and find, from the grid's context menu.
    m_setup = new QAction(QStringLiteral("项目显示设置..."), this);
    m_setup->setObjectName(QStringLiteral("mnuSetup"));
    ConnectGuarded(m_setup, &QAction::triggered, this, &TfrmGzData::btnSetupClick);
    auto *find = new QAction(QStringLiteral("查找...(Ctrl+F)"), this);
    find->setObjectName(QStringLiteral("mnuFind"));
    connect(find, &QAction::triggered, grid, &DataGrid::showFindDialog);
    m_statement = new QAction(QStringLiteral("员工对账单..."), this);
    m_statement->setObjectName(QStringLiteral("mnuStatement"));
    ConnectGuarded(m_statement, &QAction::triggered, this, &TfrmGzData::btnStatementClick);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, find](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(find);
        menu.addAction(m_setup);
        menu.addAction(m_statement);
        m_statement->setEnabled(tmp->isOpen() && tmp->currentRow() >= 0);
        m_setup->setEnabled(tmp->isOpen());
        menu.exec(grid->viewport()->mapToGlobal(at));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    setFocusProxy(edtDt);
}

void TfrmGzData::setQueryMode(int mode)
{
    MdiChild::setQueryMode(mode);
    const bool query = mode != 0;
    m_calc->setVisible(!query);
    m_regenerate->setVisible(!query);
    grid->setEditable(!query);
    tmp->setReadOnly(query);
}

QString TfrmGzData::section() const
{
    return QStringLiteral("GzData") + QString::number(queryMode());
}

QString TfrmGzData::loadedMonthText() const
{
    return WageMonthText(m_sheet.month());
}

// A text item's value must fit its width once written as text; refused where it is typed.
bool TfrmGzData::checkRow(RecordSet &rs)
{
    if (m_filling)
        return true;
    for (int i = 0; i < m_sheet.itemCount(); ++i) {
        if (!m_sheet.items()[i].isText())
            continue;
        const QVariant v = rs.value(rs.currentRow(), SheetTable::FixedFields + i);
        const QString refusal = m_sheet.checkValue(i, v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()));
        if (!refusal.isEmpty()) {
            Msg::refuse(refusal);
            return false;
        }
    }
    return true;
}

void TfrmGzData::showSheet()
{
    const int row = tmp->isOpen() ? tmp->currentRow() : -1;
    const QModelIndex cell = grid->currentIndex();

    m_filling = true;
    tmp->disableControls();
    try {
        SheetTable::fill(m_sheet, *tmp);
    } catch (...) {
        m_filling = false;
        tmp->enableControls();
        throw;
    }
    m_filling = false;
    if (tmp->rowCount() > 0)
        tmp->setCurrentRow(0);
    tmp->enableControls();
    tmp->setReadOnly(queryMode() != 0);

    grid->setColumns(SheetTable::columns(m_sheet));
    ApplyColumnVisibility(section(), grid);

    // Back where the user was when the same month is shown again.
    if (row > 0 && row < tmp->rowCount())
        tmp->setCurrentRow(row);
    if (cell.isValid() && cell.column() < grid->gridColumnCount() && grid->isColumnVisible(cell.column()) &&
        tmp->currentRow() >= 0)
        grid->setCurrentIndex(grid->model()->index(tmp->currentRow(), cell.column()));
}

void TfrmGzData::takeTypedValues()
{
    for (int r = 0; r < tmp->rowCount() && r < m_sheet.rowCount(); ++r)
        for (int i = 0; i < m_sheet.itemCount(); ++i) {
            const QVariant v = tmp->value(r, SheetTable::FixedFields + i);
            m_sheet.setValue(r, i, v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()));
        }
}

void TfrmGzData::btnLoadClick()
{
    const QDate d = edtDt->date();
    if (!Msg::tryOrRefuse([&] { m_sheet.load(d.year(), d.month()); }))
        return;
    grid->setCurrentIndex(QModelIndex());
    showSheet();
    // Typing starts in the first item the clerk types.
    for (int c = SheetTable::FixedFields; c < grid->gridColumnCount() && tmp->rowCount() > 0; ++c)
        if (grid->isColumnVisible(c) && (grid->model()->index(0, c).flags() & Qt::ItemIsEditable)) {
            grid->setCurrentIndex(grid->model()->index(0, c));
            break;
        }
    grid->setFocus();
}

void TfrmGzData::btnRegenerateClick()
{
    if (queryMode() != 0)
        return;
    const QDate d = edtDt->date();
    const WageMonth month{d.year(), d.month()};
    // The month is named: what goes is the month in the picker, whatever the sheet shows.
    if (!Msg::ask(QStringLiteral("要重新生成%1月份工资数据吗？").arg(WageMonthText(month))))
        return;
    if (!Msg::tryOrRefuse([&] { m_sheet.regenerate(month.year, month.month); }))
        return;
    grid->setCurrentIndex(QModelIndex());
    showSheet();
}

void TfrmGzData::btnCalcClick()
{
    if (queryMode() != 0 || !m_sheet.isLoaded() || !tmp->isOpen() || tmp->isEmpty())
        return;
    // What is still being typed belongs to the sheet; a refused value stops here.
    if (!tmp->takeTypedText() || !tmp->post())
        return;
    if (!Msg::ask(QStringLiteral("确认要计算%1月份工资并保存吗？").arg(loadedMonthText())))
        return;

    takeTypedValues();
    // Shown only when the work goes on for more than half a second.
    const int rows = m_sheet.rowCount();
    QProgressDialog progress(QStringLiteral("正在计算%1月份工资...").arg(loadedMonthText()), QString(), 0, 2 * rows,
                             this);
    progress.setObjectName(QStringLiteral("dlgProgress"));
    progress.setWindowTitle(QStringLiteral("计算"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    m_sheet.calculate([&progress](int done, int) { progress.setValue(done); });
    progress.setLabelText(QStringLiteral("正在保存%1月份工资...").arg(loadedMonthText()));
    QString failure;
    try {
        m_sheet.save([&progress, rows](int done, int) { progress.setValue(rows + done); });
    } catch (const AppError &e) {
        failure = e.message();
    }
    progress.close();
    // The sheet shows the calculated values either way: after a failed save "计算" can run again.
    showSheet();
    if (!failure.isEmpty()) {
        Msg::saveFailed(failure);
        return;
    }
    Msg::inform(QStringLiteral("计算完毕"));
}

// --- Pay slips and pay sheet
// Pay slips: every column switched on in the column settings goes on the slips, in the grid's
// order and at its widths, not only those that fit in the window now, and each slip carries
// the values of the memory table as they are (typed ones included), unformatted: the slip
// template formats them.
void TfrmGzData::btnPaySlipClick()
{
    if (!HasPermission(m_db, operatorName(), kPaySlipPermission)) {
        Msg::refuse(QStringLiteral("本功能无操作权限"));
        return;
    }
    if (!m_sheet.isLoaded() || !tmp->isOpen())
        return;
    grid->commitEditor();
    QList<GridColumn> columns;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        columns << grid->column(c);
    const WageMonth month = loadedMonth();
    PreviewPaySlips(this,
                    PaySlipTable::fromSheet(*tmp, columns, month.year, month.month, SystemParams::companyName(m_db)));
}

void TfrmGzData::btnPaySheetClick()
{
    if (!HasPermission(m_db, operatorName(), kPaySheetPermission)) {
        Msg::refuse(QStringLiteral("本功能无操作权限"));
        return;
    }
    if (!m_sheet.isLoaded() || !tmp->isOpen())
        return;
    const WageMonth month = loadedMonth();
    grid->commitEditor();
    PrintTablesPreview(this,
                       {PaySheet::printTable(grid->printTable(QString(), QString()), month.year, month.month,
                                             SystemParams::companyName(m_db))},
                       PaySheet::title());
}
// --- end of the print commands

void TfrmGzData::btnExportClick()
{
    ExportGridToExcel(grid);
}

void TfrmGzData::btnSetupClick()
{
    if (tmp->isOpen())
        ShowColumnSetup(section(), grid);
}

// --- 对账单 (tool bar and the grid's context menu): the statement of the current row's worker
// for the loaded month, as saved (what "计算" last wrote), with every piece-work record behind it.
void TfrmGzData::btnStatementClick()
{
    if (!m_sheet.isLoaded() || !tmp->isOpen() || tmp->currentRow() < 0)
        return;
    const WageMonth month = m_sheet.month();
    const WorkerStatement statement =
        WorkerStatement::load(m_db, month.year, month.month, tmp->value(QStringLiteral("wkcode")).toString());
    PrintTablesPreview(this, {statement.printTable(SystemParams::companyName(m_db))}, QStringLiteral("员工对账单"));
}
