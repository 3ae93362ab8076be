/*
 * Builds the 计件数据汇总 window: a toolbar, a filter panel that holds the grouping box, and a grid
 * bound to a RecordSet that PieceworkSummary::run fills. The grid declares every possible column
 * once. cboTypeChange then shows only the columns the chosen grouping uses, moves the "合计：" footer
 * label to a visible column, and closes the record set, so rows of one grouping never sit under
 * another's columns. The constructor calls cboTypeChange itself so the first layout matches the
 * initial grouping. Print and export work on the grid, and the print subtitle takes the filter
 * panel's start and end dates.
 */
#include "piecework/JjDataSum.h"

#include "masterdata/SelWorker.h"
#include "piecework/FilterPanel.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/DisplayFormat.h"
#include "store/RecordSet.h"
#include "store/Session.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

TfrmJjDataSum::TfrmJjDataSum(Session &session, QWidget *parent) : MdiChild(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmJjDataSum"));
    setWindowTitle(QStringLiteral("计件数据汇总"));

    using K = ToolIcons::Kind;
    QToolBar *bar = toolBar();
    // Wires one toolbar action to a slot through ConnectGuarded; 退出 below is connected with a
    // plain connect to closeWindow instead.
    auto tool = [&](const char *name, const char *caption, K icon, void (TfrmJjDataSum::*slot)()) {
        ConnectGuarded(ToolBars::addButton(bar, QString::fromLatin1(name), QString::fromUtf8(caption), icon),
                       &QAction::triggered, this, slot);
    };
    tool("btnQuery", "查询", K::Query, &TfrmJjDataSum::btnQueryClick);
    tool("btnPrint", "打印", K::Print, &TfrmJjDataSum::btnPrintClick);
    tool("btnExport", "导出", K::Export, &TfrmJjDataSum::btnExportClick);
    bar->addSeparator();
    connect(ToolBars::addButton(bar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit), &QAction::triggered,
            this, &MdiChild::closeWindow);

    cboType = new QComboBox;
    cboType->setObjectName(QStringLiteral("cboType"));
    // mode() turns the box's index straight into a SummaryMode, so the captions must come in the
    // same order as the enum's values.
    cboType->addItems(PieceworkSummary::modeCaptions());
    cboType->setCurrentIndex(0);
    cboType->setMinimumWidth(120);
    m_filters = new PieceworkFilterPanel(m_db, cboType, QStringLiteral("汇总方式"));
    // Worker details in the filter panel appear only when the session's personal-data setting for
    // the worker picker is Shown.
    m_filters->setWorkerDetailsShown(TfrmSelWorker::personalDataFor(session) == TfrmSelWorker::PersonalData::Shown);

    m_table = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_table);
    grid->addColumn(QStringLiteral("dt"), QStringLiteral("日期"), 100);
    grid->addColumn(QStringLiteral("bmname"), QStringLiteral("部门名称"), 100);
    grid->addColumn(QStringLiteral("wkcode"), QStringLiteral("员工代码"), 80);
    grid->addColumn(QStringLiteral("wkname"), QStringLiteral("员工姓名"), 80);
    grid->addColumn(QStringLiteral("gzname"), QStringLiteral("产品规格"), 100);
    grid->setFooterText(grid->addColumn(QStringLiteral("gxname"), QStringLiteral("工序名称"), 211),
                        QStringLiteral("合计："), Qt::AlignRight);
    grid->addColumn(QStringLiteral("unit"), QStringLiteral("单位"), 60);
    // Rework and deductions are rows of their own where the rows are processes.
    grid->addColumn(QStringLiteral("rkind"), QStringLiteral("类别"), 130);
    // Quantity totals use the quantity format; amount totals always show two decimals.
    grid->setFooterSum(grid->addColumn(QStringLiteral("sl"), QStringLiteral("数量"), 100, DisplayFormats::Quantity),
                       DisplayFormats::Quantity);
    grid->setFooterSum(grid->addColumn(QStringLiteral("je"), QStringLiteral("金额"), 100, DisplayFormats::Amount),
                       QStringLiteral("0.00"));
    // The overtime part of quantity and amount, apart (they are counted in 数量 and 金额 too).
    grid->setFooterSum(grid->addColumn(QStringLiteral("jbsl"), QStringLiteral("加班数量"), 100, DisplayFormats::Quantity),
                       DisplayFormats::Quantity);
    grid->setFooterSum(grid->addColumn(QStringLiteral("jbje"), QStringLiteral("加班金额"), 100, DisplayFormats::Amount),
                       QStringLiteral("0.00"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PieceHeading(QStringLiteral("计件数据汇总")));
    layout->addWidget(m_filters);
    layout->addWidget(grid, 1);

    ConnectGuarded(cboType, &QComboBox::currentIndexChanged, this, &TfrmJjDataSum::cboTypeChange);
    // Called once by hand: setCurrentIndex(0) ran before the connect above, so no change signal
    // set the first layout.
    cboTypeChange();
}

SummaryMode TfrmJjDataSum::mode() const
{
    // Clamps the index to 0..4, so an empty box (index -1) gives mode 0 and any index past 4 gives
    // mode 4.
    return SummaryMode(qBound(0, cboType->currentIndex(), 4));
}

void TfrmJjDataSum::cboTypeChange()
{
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        grid->setColumnVisible(c, PieceworkSummary::fieldShown(mode(), grid->column(c).field));
    // The totals line says what it is in every grouping, on screen and on paper: "合计：" beside
    // the totals, under the process name where it is shown, else under the last column shown
    // before the quantity.
    const int sl = grid->columnIndex(QStringLiteral("sl"));
    // If gxname is hidden, the scan below walks left from the column just before sl and takes the
    // first visible one; if only dt is visible there, the label goes to column 0. If nothing
    // before sl is visible, label stays -1 and no column gets the text.
    int label = grid->isColumnVisible(grid->columnIndex(QStringLiteral("gxname"))) ? grid->columnIndex(QStringLiteral("gxname")) : -1;
    if (label < 0)
        for (int c = sl - 1; c >= 0; --c)
            if (grid->isColumnVisible(c)) {
                label = c;
                break;
            }
    // Every column before the quantity is rewritten, not only the new label column, so the label
    // column of the previous grouping loses its text.
    for (int c = 0; c < sl; ++c) {
        GridColumn col = grid->column(c);
        col.footer = c == label ? GridColumn::Footer::Text : GridColumn::Footer::None;
        col.footerText = c == label ? QStringLiteral("合计：") : QString();
        col.footerAlignment = Qt::AlignRight;
        grid->setColumn(c, col);
    }
    // The rows of another grouping would not fit the columns: empty until the next query.
    m_table->close();
}

void TfrmJjDataSum::RunSummary()
{
    // Replaces the record set's rows with the totals for the current grouping and the panel's
    // filter.
    PieceworkSummary::run(m_db, mode(), m_filters->filter(), *m_table);
}

void TfrmJjDataSum::btnQueryClick()
{
    RunSummary();
}

QString TfrmJjDataSum::printSubtitle() const
{
    return QStringLiteral("日期：") + FormatValue(m_filters->edtSDT->date()) + QStringLiteral("至") +
           FormatValue(m_filters->edtEDT->date());
}

void TfrmJjDataSum::btnPrintClick()
{
    PrintGridPreview(grid, QStringLiteral("计件数据汇总表"), printSubtitle());
}

void TfrmJjDataSum::btnExportClick()
{
    ExportGridToExcel(grid);
}
