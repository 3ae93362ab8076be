#include "wages/GzData.h"

#include "shell/Application.h"
#include "shell/ColumnFit.h"
#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/StatusLine.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/ClosedMonths.h"
#include "store/MonthVersion.h"
#include "store/Session.h"
#include "store/SystemParams.h"
#include "wages/MonthPicker.h"
#include "wages/PaySlipPreview.h"
#include "wages/PaySlips.h"
#include "wages/WageSheetModel.h"

#include <QAction>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("工资数据");

} // namespace

TfrmGzData::TfrmGzData(Session &session, QWidget *parent)
    : MdiChild(parent), m_db(session.database()), m_session(session), m_sheet(m_db),
      m_model(new WageSheetModel(&m_sheet, this))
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
    edtDt = new MonthPicker(QStringLiteral("edtDt"), session.BusinessDate());
    QFrame *panel = MonthTitlePanel(kTitle, edtDt);
    m_title = panel->findChild<QLabel *>(QStringLiteral("lblTitle"));

    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setGridModel(m_model);
    grid->setEditable(true);
    const auto typed = [this] { m_mayLoseTyped = false; };
    connect(&m_sheet, &WageSheet::valueChanged, this, typed);
    connect(&m_sheet, &WageSheet::valuesChanged, this, typed);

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
        m_statement->setEnabled(m_sheet.isLoaded() && grid->currentIndex().isValid());
        m_setup->setEnabled(m_sheet.isLoaded());
        addCommandsTo(&menu);
        menu.exec(grid->viewport()->mapToGlobal(at));
    });

    // The window's own status line: why the month needs calculating again, while it does.
    lblState = new QLabel;
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setStyleSheet(QStringLiteral("QLabel { color: #C00000; font-weight: bold; }"));
    lblState->setWordWrap(true);
    lblState->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    layout->addWidget(lblState);
    setFocusProxy(edtDt);
}

// The grid goes first: while the window's widgets are taken down the grid may still lay itself
// out and ask its model for rows, and the model reads the sheet, a member that is gone by the
// time the base class deletes the children.
TfrmGzData::~TfrmGzData()
{
    delete grid;
}

void TfrmGzData::setQueryMode(int mode)
{
    MdiChild::setQueryMode(mode);
    const bool query = mode != 0;
    m_calc->setVisible(!query);
    m_regenerate->setVisible(!query);
    grid->setEditable(!query);
}

QString TfrmGzData::section() const
{
    return QStringLiteral("GzData") + QString::number(queryMode());
}

QString TfrmGzData::loadedMonthText() const
{
    return WageMonthText(m_sheet.month());
}

bool TfrmGzData::hasUnsavedValues() const
{
    return m_sheet.isModified() || grid->hasTypedText();
}

bool TfrmGzData::mayDiscard()
{
    if (!hasUnsavedValues())
        return true;
    return Msg::ask(QStringLiteral("%1月份输入的数据还没有计算保存，要放弃这些数据吗？").arg(loadedMonthText()),
                    Msg::Default::No);
}

void TfrmGzData::activated()
{
    showState();
}

bool TfrmGzData::mayClose()
{
    // Asked once: the close that follows a "yes" does not ask again, unless more was typed.
    if (m_mayLoseTyped && !grid->hasTypedText())
        return true;
    if (!mayDiscard())
        return false;
    m_mayLoseTyped = true;
    return true;
}

void TfrmGzData::showState()
{
    if (!m_sheet.isLoaded())
        return;
    const WageMonth month = m_sheet.month();
    // Whether the month's wages are calculated on its piece-work as it is now, asked of the
    // database: piece-work entered anywhere since (another window, another PC, an import) shows
    // here when the window is next activated, loaded or calculated.
    const QString hint = MonthVersion::freshnessHint(m_sheet.freshness());
    // A closed month is only read: the title says so, the grid takes no typing.
    m_title->setText(QStringLiteral("%1（%2年%3月）%4%5")
                         .arg(kTitle)
                         .arg(month.year)
                         .arg(month.month)
                         .arg(m_sheet.isClosed() ? QStringLiteral("【已结账】") : QString(),
                              hint.isEmpty() ? QString() : QStringLiteral("【需重新计算】")));
    lblState->setText(hint);
    lblState->setVisible(!hint.isEmpty());
    if (m_baseTitle.isEmpty())
        m_baseTitle = windowTitle(); // as the main window named it (录入 or 查询)
    setWindowTitle(m_baseTitle + (hint.isEmpty() ? QString() : QStringLiteral(" - ") + hint));
    if (!hint.isEmpty() && hint != m_shownHint)
        ShowStatus(this, QStringLiteral("%1月份").arg(WageMonthText(month)) + hint);
    m_shownHint = hint;
}

void TfrmGzData::showLoaded()
{
    ApplyColumnVisibility(section(), grid);
    showState();
    grid->setEditable(queryMode() == 0 && !m_sheet.isClosed());
    // Typing starts in the first item the clerk types.
    for (int c = WageSheetModel::FixedColumns; c < grid->gridColumnCount() && m_sheet.rowCount() > 0; ++c)
        if (grid->isColumnVisible(c) && (m_model->index(0, c).flags() & Qt::ItemIsEditable)) {
            grid->setCurrentIndex(m_model->index(0, c));
            break;
        }
    if (!grid->currentIndex().isValid() && m_sheet.rowCount() > 0)
        grid->setCurrentIndex(m_model->index(0, WageSheetModel::FixedColumns - 1));
    // The keys go where the cursor shows: into that cell, its value selected.
    grid->focusCurrentCell();
}

void TfrmGzData::btnLoadClick()
{
    if (!mayDiscard())
        return;
    const QDate d = edtDt->date();
    const WageMonth month{d.year(), d.month()};
    const bool query = queryMode() != 0;
    // Query mode never writes; entry mode makes a month only when the clerk means to.
    if (!WageMonthExists(m_db, month)) {
        if (query) {
            Msg::inform(WageSheet::noDataText(month));
            return;
        }
        if (!mayChangeWages())
            return;
        if (!Msg::ask(QStringLiteral("%1月份还没有工资数据，要新建吗？").arg(WageMonthText(month))))
            return;
    }
    const auto prepare = query ? WageSheet::Prepare::Never : WageSheet::Prepare::IfNeeded;
    if (!Msg::tryOrRefuse([&] { m_sheet.load(month, prepare); }))
        return;
    showLoaded();
}

void TfrmGzData::btnRegenerateClick()
{
    if (queryMode() != 0 || !mayChangeWages())
        return;
    const QDate d = edtDt->date();
    const WageMonth month{d.year(), d.month()};
    if (ClosedMonths::isClosed(m_db, month)) {
        Msg::refuse(ClosedMonths::refusal(month, QStringLiteral("重新生成")));
        return;
    }
    // Typed values of another month go too; those of this month the question names.
    if (m_sheet.isLoaded() && m_sheet.month() != month && !mayDiscard())
        return;
    // The month as the clerk decides about it: the sheet's when it shows the month, otherwise as
    // it is now. A save in between refuses the regeneration.
    const int read = m_sheet.isLoaded() && m_sheet.month() == month ? m_sheet.version()
                                                                    : MonthVersion::read(m_db, month);
    // The month is named: what goes is the month in the picker, whatever the sheet shows.
    if (!Msg::ask(QStringLiteral("要重新生成%1月份工资数据吗？该月已输入和计算的工资数据都将清除。")
                      .arg(WageMonthText(month)),
                  Msg::Default::No))
        return;
    if (!Msg::tryOrRefuse([&] { m_sheet.regenerate(month, read); }))
        return;
    showLoaded();
}

void TfrmGzData::btnCalcClick()
{
    if (queryMode() != 0 || !m_sheet.isLoaded() || m_sheet.rowCount() == 0)
        return;
    // What is still being typed belongs to the sheet; a refused value stops here.
    if (!grid->commitEditor() || !mayChangeWages())
        return;
    if (ClosedMonths::isClosed(m_db, m_sheet.month())) {
        Msg::refuse(ClosedMonths::refusal(m_sheet.month(), QStringLiteral("计算")));
        return;
    }
    // Not asked when the sheet could not be saved anyway.
    if (!Msg::tryOrRefuse([&] { m_sheet.checkCurrent(); }))
        return;
    if (!Msg::ask(QStringLiteral("确认要计算%1月份工资并保存吗？").arg(loadedMonthText())))
        return;
    calculateAndSave();
}

bool TfrmGzData::mayChangeWages()
{
    // Asked of whoever is signed in now, when the command is given.
    if (m_session.hasPermission(PermissionId::WageEntry))
        return true;
    Msg::refuse(QStringLiteral("本功能无操作权限"));
    return false;
}

bool TfrmGzData::calculateAndSave()
{
    if (!mayChangeWages())
        return false;
    // A month saved by someone else since it was loaded cannot be saved from this sheet: said
    // before anything is calculated, the sheet left as it is.
    if (!Msg::tryOrRefuse([&] { m_sheet.checkCurrent(); }))
        return false;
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
    try {
        m_sheet.calculate([&progress](int done, int) { progress.setValue(done); });
    } catch (const ClosedMonthError &e) {
        progress.close();
        Msg::refuse(e.message());
        return false;
    }
    progress.setLabelText(QStringLiteral("正在保存%1月份工资...").arg(loadedMonthText()));
    try {
        m_sheet.save([&progress, rows](int done, int) { progress.setValue(rows + done); });
    } catch (const AppError &e) {
        // The sheet shows the calculated values either way: after a failed save "计算" can run
        // again.
        progress.close();
        Msg::saveFailed(e);
        return false;
    }
    progress.close();
    showState();
    // What YTD could not see goes with the box either way: the month is calculated as saved.
    const QStringList notes = m_sheet.yearNotes();
    const QString noted = notes.isEmpty() ? QString() : QStringLiteral("\n\n注意：\n") + notes.join('\n');
    if (!m_sheet.failures().isEmpty()) {
        Msg::error(QStringLiteral("工资已计算并保存，但以下公式计算失败：\n") + m_sheet.failureLines().join('\n') +
                   noted);
        return true;
    }
    Msg::inform(QStringLiteral("计算完毕") + noted);
    return true;
}

// --- Pay slips and pay sheet
// Both print the sheet as calculated and saved: values typed since would stand beside results
// calculated without them.
bool TfrmGzData::savedBeforePrinting()
{
    if (!grid->commitEditor())
        return false;
    if (!m_sheet.isModified())
        return true;
    if (queryMode() != 0 ||
        !Msg::ask(QStringLiteral("%1月份输入的数据还没有计算保存，要先计算并保存吗？").arg(loadedMonthText())))
        return false;
    return calculateAndSave();
}

bool TfrmGzData::mayPrintStale(const QString &what)
{
    const MonthVersion::Freshness f = m_sheet.freshness();
    showState();
    return f == MonthVersion::Freshness::Current ||
           Msg::ask(MonthVersion::staleQuestion(m_sheet.month(), f, what), Msg::Default::No);
}

// Pay slips: every column switched on in the column settings goes on the slips, in the grid's
// order and at its widths, not only those that fit in the window now (unless the template
// names its own columns), and each slip carries the sheet's values as they are, unformatted:
// the slip template formats them. The preview chooses the template and sends the slips as files.
void TfrmGzData::btnPaySlipClick()
{
    if (!m_session.hasPermission(PrintWagesPermission)) {
        Msg::refuse(QStringLiteral("本功能无操作权限"));
        return;
    }
    if (!m_sheet.isLoaded() || !savedBeforePrinting() || !mayPrintStale(QStringLiteral("打印工资条")))
        return;
    const WageMonth month = loadedMonth();
    PreviewPaySlips(this, PaySlipTable::fromSheet(*m_model, month, SystemParams::companyName(m_db)), m_db);
}

void TfrmGzData::btnPaySheetClick()
{
    if (!m_session.hasPermission(PermissionId::PieceSummary)) {
        Msg::refuse(QStringLiteral("本功能无操作权限"));
        return;
    }
    if (!m_sheet.isLoaded() || !savedBeforePrinting() || !mayPrintStale(QStringLiteral("打印工资表")))
        return;
    const WageMonth month = loadedMonth();
    grid->commitEditor();
    PrintTablesPreview(
        this, {PaySheet::printTable(grid->printTable(QString(), QString()), month, SystemParams::companyName(m_db))},
        PaySheet::title());
}
// --- end of the print commands

void TfrmGzData::btnExportClick()
{
    ExportGridToExcel(grid);
}

void TfrmGzData::btnSetupClick()
{
    if (m_sheet.isLoaded())
        ShowColumnSetup(section(), grid);
}

// --- 对账单 (tool bar and the grid's context menu): the statement of the current row's worker
// for the loaded month, as saved (what "计算" last wrote), with every piece-work record behind it.
void TfrmGzData::btnStatementClick()
{
    // The grid's row as shown (it may be sorted); the sheet's row behind it.
    const int row = m_model->sheetRow(grid->currentIndex().row());
    if (!m_sheet.isLoaded() || row < 0 || row >= m_sheet.rowCount())
        return;
    emit statementRequested(m_sheet.worker(row).wkcode, m_sheet.month());
}
