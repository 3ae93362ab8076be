#include "wages/GzSum.h"

#include "shell/Application.h"
#include "shell/ColumnFit.h"
#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/FieldLimits.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/SystemParams.h"
#include "wages/MonthPicker.h"
#include "wages/PaySlips.h"
#include "wages/WageSummary.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// config.ini section of the grid's column settings.
const QString kSection = QStringLiteral("GzSum");
// The fields before the items: bmcode, bmname.
constexpr int kFixedFields = 2;

} // namespace

TfrmGzSum::TfrmGzSum(Session &session, QWidget *parent) : MdiChild(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmGzSum"));
    setWindowTitle(QStringLiteral("工资数据汇总"));

    using K = ToolIcons::Kind;
    const auto add = [this](const char *name, const char *caption, K icon) {
        return ToolBars::addButton(toolBar(), QString::fromLatin1(name), QString::fromUtf8(caption), icon);
    };
    QAction *query = add("btnQuery", "查询", K::Query);
    m_print = add("btnPrint", "打印", K::Print);
    m_setup = add("btnSetup", "设置", K::Settings);
    m_export = add("btnExport", "导出", K::Export);
    toolBar()->addSeparator();
    QAction *exit = add("btnExit", "退出", K::Exit);
    ConnectGuarded(query, &QAction::triggered, this, &TfrmGzSum::btnQueryClick);
    ConnectGuarded(m_print, &QAction::triggered, this, &TfrmGzSum::btnPrintClick);
    ConnectGuarded(m_setup, &QAction::triggered, this, &TfrmGzSum::btnSetupClick);
    ConnectGuarded(m_export, &QAction::triggered, this, &TfrmGzSum::btnExportClick);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);
    // Printing, the column settings and the export need a month on the grid.
    for (QAction *a : {m_print, m_setup, m_export})
        a->setEnabled(false);

    // Title panel: the month on the left, "工资汇总表" in the middle.
    edtDt = new MonthPicker(QStringLiteral("edtDt"), session.BusinessDate());
    QFrame *panel = MonthTitlePanel(QStringLiteral("工资汇总表"), edtDt);

    tmp = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(tmp);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    setFocusProxy(edtDt);
}

QString TfrmGzSum::printSubtitle() const
{
    // The month and company line of the pay sheet, whose printing the summary shares.
    return PaySheet::subtitle(m_month, SystemParams::companyName(m_db));
}

void TfrmGzSum::btnQueryClick()
{
    const QDate d = edtDt->date();
    WageSummary summary;
    // Refused: the month on the grid stays as it was.
    if (!Msg::tryOrRefuse([&] { summary = WageSummary::run(m_db, {d.year(), d.month()}); }))
        return;

    tmp->close();
    tmp->clearFields();
    tmp->addField(QStringLiteral("bmcode"), FieldType::Text, 2 * FieldLimits::Code);
    tmp->addField(QStringLiteral("bmname"), FieldType::Text, 2 * FieldLimits::DepartName);
    for (const WageItem &item : summary.items())
        tmp->addField(item.fname, FieldType::Float);
    tmp->open();
    tmp->disableControls();
    try {
        for (int r = 0; r < summary.rowCount(); ++r) {
            tmp->append();
            tmp->setValue(0, summary.row(r).bmcode);
            tmp->setValue(1, summary.row(r).bmname);
            for (int i = 0; i < summary.itemCount(); ++i)
                if (const std::optional<double> v = summary.sum(r, i))
                    tmp->setValue(kFixedFields + i, *v);
            tmp->post();
        }
    } catch (...) {
        tmp->enableControls();
        tmp->close();
        throw;
    }
    tmp->first();
    tmp->enableControls();
    tmp->setReadOnly(true);
    m_month = summary.month();
    m_summary = summary;

    QList<GridColumn> columns;
    GridColumn code(QStringLiteral("bmcode"), QStringLiteral("部门代码"), 70);
    code.visible = false;
    code.tag = 1; // never shown; the column settings leave it alone
    GridColumn name(QStringLiteral("bmname"), QStringLiteral("部门名称"), 70);
    // The month's totals under the departments: the cash the clerk has to draw.
    name.footer = GridColumn::Footer::Text;
    name.footerText = QStringLiteral("合计");
    columns << code << name;
    for (const WageItem &item : summary.items()) {
        GridColumn c(item.fname, item.xmname, 60, QStringLiteral("0.00"));
        c.footer = GridColumn::Footer::Sum;
        c.footerFormat = QStringLiteral("0.00");
        columns << c;
    }
    grid->setColumns(columns);
    ApplyColumnVisibility(kSection, grid);

    for (QAction *a : {m_print, m_setup, m_export})
        a->setEnabled(true);
    grid->setFocus();
}

// The columns the grid shows, through the same pages as "jjgz-cli wagesum --pdf".
void TfrmGzSum::btnPrintClick()
{
    if (!tmp->isOpen())
        return;
    QStringList shown;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->isColumnVisible(c))
            shown << grid->column(c).field;
    PrintTablesPreview(this, {m_summary.printTable(SystemParams::companyName(m_db), shown)}, WageSummary::title());
}

void TfrmGzSum::btnSetupClick()
{
    if (tmp->isOpen())
        ShowColumnSetup(kSection, grid);
}

void TfrmGzSum::btnExportClick()
{
    // The summary is a report: its export ends with the month's totals.
    ExportGridToExcel(grid, true);
}
