/*
 * Window for the annual income and tax detail. btnQueryClick reloads the mapping list and runs
 * TaxYear::run for the year in the spinner, with the chosen mapping and the last tax layout. It
 * then rebuilds the worker list from the result and calls fillGrid, which fills the in-memory
 * RecordSet tmp from TaxYear::lines. m_year holds the last successful query, and m_loaded keeps
 * printing, exporting and refilling on a worker change idle until one has succeeded. The grid, the
 * printout and the export all follow the worker chosen in cboWorker, where empty data means every
 * worker.
 */
#include "wages/Ndns.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/FieldLimits.h"
#include "store/GridModel.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/SystemParams.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Used as the window title, the panel title and the print preview's title.
const QString kTitle = QStringLiteral("年度收入纳税明细");
} // namespace

TfrmNdns::TfrmNdns(Session &session, QWidget *parent) : MdiChild(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmNdns"));
    setWindowTitle(kTitle);

    using K = ToolIcons::Kind;
    const auto add = [this](const char *name, const char *caption, K icon) {
        return ToolBars::addButton(toolBar(), QString::fromLatin1(name), QString::fromUtf8(caption), icon);
    };
    QAction *query = add("btnQuery", "查询", K::Query);
    m_print = add("btnPrint", "打印", K::Print);
    m_export = add("btnExport", "导出", K::Export);
    toolBar()->addSeparator();
    QAction *exit = add("btnExit", "退出", K::Exit);
    ConnectGuarded(query, &QAction::triggered, this, &TfrmNdns::btnQueryClick);
    ConnectGuarded(m_print, &QAction::triggered, this, &TfrmNdns::btnPrintClick);
    ConnectGuarded(m_export, &QAction::triggered, this, &TfrmNdns::btnExportClick);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);
    // Printing and exporting stay off until a query has filled m_year.
    m_print->setEnabled(false);
    m_export->setEnabled(false);

    edtYear = new QSpinBox;
    edtYear->setObjectName(QStringLiteral("edtYear"));
    // QSpinBox clamps setValue to this range, so a business date outside 1990–2100 starts at the
    // nearer end.
    edtYear->setRange(1990, 2100);
    edtYear->setValue(session.BusinessDate().year());
    edtYear->setSuffix(QStringLiteral("年"));
    cboMapping = new QComboBox;
    cboMapping->setObjectName(QStringLiteral("cboMapping"));
    // The mapping stored in the TaxFileMapping parameter is preselected when it is still among the
    // saved names.
    fillMappings(ReadParam(m_db, ParamId::TaxFileMapping));
    cboWorker = new QComboBox;
    cboWorker->setObjectName(QStringLiteral("cboWorker"));
    // Empty data here means every worker, both in shownWorkers and in fillGrid's filter.
    cboWorker->addItem(QStringLiteral("全部员工"), QString());
    cboWorker->setMinimumContentsLength(12);
    cboWorker->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("pnlTitle"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(10, 4, 10, 4);
    const auto labelled = [pl](const QString &text, QWidget *field) {
        auto *l = new QLabel(text);
        l->setBuddy(field);
        pl->addWidget(l);
        pl->addWidget(field);
        pl->addSpacing(8);
    };
    labelled(QStringLiteral("年度"), edtYear);
    labelled(QStringLiteral("项目对应"), cboMapping);
    labelled(QStringLiteral("员工"), cboWorker);
    pl->addStretch(1);
    pl->addWidget(DialogParts::titleLabel(kTitle));
    pl->addStretch(1);

    tmp = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(tmp);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    setFocusProxy(edtYear);
    // Refills only after a query. btnQueryClick rebuilds this list under a signal blocker, so the
    // rebuild does not trigger this handler.
    connect(cboWorker, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loaded)
            fillGrid();
    });
}

void TfrmNdns::fillMappings(const QString &select)
{
    // Blocked while the list is rebuilt, so clearing and refilling emit no change.
    const QSignalBlocker block(cboMapping);
    cboMapping->clear();
    const QStringList names = TaxFile::mappingNames(m_db);
    // With nothing saved, one entry with empty data is offered, and btnQueryClick then proposes a
    // mapping from the wage items. When select matches no name, the first entry added stays
    // current.
    if (names.isEmpty())
        cboMapping->addItem(QStringLiteral("%1（按项目名称推定，尚未保存）").arg(TaxFile::DefaultMappingName),
                            QString());
    for (const QString &n : names) {
        cboMapping->addItem(n, n);
        if (n == select)
            cboMapping->setCurrentIndex(cboMapping->count() - 1);
    }
}

void TfrmNdns::btnQueryClick()
{
    // Mappings saved meanwhile in 个税申报文件 are offered too.
    fillMappings(cboMapping->currentData().toString());
    const QString name = cboMapping->currentData().toString();
    TaxYear y;
    // When this fails, m_year and the grid keep the previous year.
    if (!Msg::tryOrRefuse([&] {
            const TaxFile::Mapping mapping =
                name.isEmpty() ? TaxFile::proposedMapping(WageItems::list(m_db)) : TaxFile::mapping(m_db, name);
            y = TaxYear::run(m_db, edtYear->value(), TaxLayouts::find(m_db, TaxFile::lastLayout(m_db)), mapping);
        }))
        return;
    // An empty year is refused, and the window keeps showing what it showed before.
    if (y.workers.isEmpty()) {
        Msg::refuse(QStringLiteral("%1年没有工资数据").arg(edtYear->value()));
        return;
    }
    m_year = y;
    m_loaded = true;
    // The chosen worker is looked up by code in the new year. When that worker is missing, the
    // first item added, "全部员工", stays current.
    const QString chosen = cboWorker->currentData().toString();
    {
        const QSignalBlocker block(cboWorker);
        cboWorker->clear();
        cboWorker->addItem(QStringLiteral("全部员工"), QString());
        for (const TaxYear::Worker &w : m_year.workers) {
            cboWorker->addItem(QStringLiteral("[%1]%2").arg(w.wkcode, w.wkname), w.wkcode);
            if (w.wkcode == chosen)
                cboWorker->setCurrentIndex(cboWorker->count() - 1);
        }
    }
    fillGrid();
    m_print->setEnabled(true);
    m_export->setEnabled(true);
    grid->setFocus();
}

QList<const TaxYear::Worker *> TfrmNdns::shownWorkers() const
{
    // The pointers point into m_year.workers, so they are only good until the next query replaces
    // m_year.
    const QString code = cboWorker->currentData().toString();
    QList<const TaxYear::Worker *> shown;
    for (const TaxYear::Worker &w : m_year.workers)
        if (code.isEmpty() || w.wkcode == code)
            shown << &w;
    return shown;
}

void TfrmNdns::fillGrid()
{
    const QStringList titles = m_year.titles();
    tmp->close();
    tmp->clearFields();
    // 员工代码, 姓名, 证件类型, 证件号码, 月份: text; then the amounts and the tax; the check.
    for (int i = 0; i < titles.size(); ++i) {
        // Columns 5 up to the one before last are amounts: with 20 titles, c5–c18 are floats,
        // while c0–c4 and the check c19 are text.
        const bool amount = i >= 5 && i < titles.size() - 1;
        tmp->addField(QStringLiteral("c%1").arg(i), amount ? FieldType::Float : FieldType::Text, amount ? 0 : 200);
    }
    tmp->open();
    // Rows are appended with the controls disabled. On a throw, the set is left closed and its
    // controls enabled again before the exception goes on.
    tmp->disableControls();
    const QString code = cboWorker->currentData().toString();
    try {
        for (const QStringList &line : m_year.lines()) {
            // Column 0 is the worker code, the same filter that shownWorkers applies.
            if (!code.isEmpty() && line.value(0) != code)
                continue;
            tmp->append();
            for (int i = 0; i < line.size(); ++i) {
                const bool amount = i >= 5 && i < titles.size() - 1;
                if (!amount)
                    tmp->setValue(i, line[i]);
                else if (!line[i].isEmpty())
                    tmp->setValue(i, line[i].toDouble());
            }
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

    // Text columns as wide as their widest text: a name or a check is never shown cut.
    const QFontMetrics fm(grid->font());
    // The widths are measured over the same filtered lines that fill the grid.
    QList<int> widths(titles.size(), 0);
    for (const QStringList &line : m_year.lines())
        if (code.isEmpty() || line.value(0) == code)
            for (int i = 0; i < line.size() && i < widths.size(); ++i)
                widths[i] = std::max(widths[i], fm.horizontalAdvance(line[i]));
    QList<GridColumn> columns;
    for (int i = 0; i < titles.size(); ++i) {
        const bool amount = i >= 5 && i < titles.size() - 1;
        // Text columns get their widest text or title plus 16, and at least 50; amounts get a
        // fixed 90 with two decimals.
        const int text = std::max(widths[i], fm.horizontalAdvance(titles[i])) + 16;
        columns << GridColumn(QStringLiteral("c%1").arg(i), titles[i], amount ? 90 : std::max(50, text),
                              amount ? QStringLiteral("0.00") : QString());
    }
    grid->setColumns(columns);
    // The year's line of each worker stands out from the months.
    if (GridModel *model = grid->gridModel())
        model->setRowColour([this](int row) {
            // Read from tmp at paint time: a row whose month column c4 holds 合计 gets the blue, and
            // every other row the default colour.
            return tmp->value(row, QStringLiteral("c4")).toString() == QStringLiteral("合计") ? QColor(0x00, 0x40, 0x99)
                                                                                              : QColor();
        });
}

void TfrmNdns::btnPrintClick()
{
    if (!m_loaded)
        return;
    const QString company = SystemParams::companyName(m_db);
    QList<PrintTable> tables;
    // One print table per worker shown, so choosing one worker prints only that worker's pages.
    for (const TaxYear::Worker *w : shownWorkers())
        tables << m_year.printTable(*w, company);
    PrintTablesPreview(this, tables, kTitle);
}

void TfrmNdns::btnExportClick()
{
    // Exports the grid as filtered, so the worker choice applies here too.
    if (m_loaded)
        ExportGridToExcel(grid);
}
