/*
 * Builds the 生产看板 window: a toolbar, the piece-work filter panel and one tab per dashboard kind,
 * each holding a ChartPanel that draws the chart Dashboard::build made for it. 刷新 copies the
 * fields into m_shownFilter, marks every chart stale in m_fresh and builds only the current tab;
 * the other tabs are built from that same kept filter when next opened, so fields edited after 刷新
 * reach no chart until the next 刷新. A click on a bar or row looks up the kept links of that tab's
 * chart and emits registerRequested. Print, save and export all work on the current panel's table.
 */
#include "reports/Sckb.h"

#include "piecework/FilterPanel.h"
#include "piecework/PickEdit.h"
#include "shell/Application.h"
#include "shell/ChartDrawing.h"
#include "shell/ChartPanel.h"
#include "shell/DataGrid.h"
#include "shell/ExcelExport.h"
#include "shell/GridPrint.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/StatusLine.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/PermissionId.h"
#include "store/Session.h"
#include "wages/WageItems.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Reading the charts of a year takes a moment: the cursor says so.
struct Busy {
    // The override cursor is set here and restored in the destructor, so it comes back even when
    // building a chart throws.
    Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Busy() { QApplication::restoreOverrideCursor(); }
};

// Adds the key's native text to the tip, e.g. "…（Ctrl+S）", and returns the action so the call
// wraps a tool() call.
QAction *keyed(QAction *a, const QKeySequence &key, const QString &tip)
{
    a->setShortcut(key);
    a->setToolTip(QStringLiteral("%1（%2）").arg(tip, key.toString(QKeySequence::NativeText)));
    return a;
}

} // namespace

// m_kinds fixes the tab order; the loop below appends to m_panels, m_charts and m_fresh together,
// so index i of each list and tab i all stand for the same kind.
TfrmSckb::TfrmSckb(Session &session, QWidget *parent)
    : MdiChild(parent), m_session(session), m_db(session.database()), m_kinds(Dashboard::kinds())
{
    setObjectName(QStringLiteral("frmSckb"));
    setWindowTitle(QStringLiteral("生产看板"));

    using K = ToolIcons::Kind;
    QToolBar *bar = toolBar();
    auto tool = [&](const char *name, const char *caption, K icon, void (TfrmSckb::*slot)()) {
        QAction *a = ToolBars::addButton(bar, QString::fromLatin1(name), QString::fromUtf8(caption), icon);
        ConnectGuarded(a, &QAction::triggered, this, slot);
        return a;
    };
    tool("btnRefresh", "刷新", K::Refresh, &TfrmSckb::btnRefreshClick);
    bar->addSeparator();
    tool("btnPrint", "打印", K::Print, &TfrmSckb::btnPrintClick);
    keyed(tool("btnSavePicture", "保存图片", K::Save, &TfrmSckb::btnSavePictureClick),
          QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("把图表保存为PNG图片或PDF文件"));
    m_numbers = keyed(tool("btnNumbers", "数据表", K::Summary, &TfrmSckb::btnNumbersClick),
                      QKeySequence(Qt::CTRL | Qt::Key_T), QStringLiteral("图表与它的数字互换"));
    m_numbers->setCheckable(true);
    keyed(tool("btnExport", "导出", K::Export, &TfrmSckb::btnExportClick), QKeySequence(Qt::CTRL | Qt::Key_E),
          QStringLiteral("把图表的数字导出为Excel文件"));
    bar->addSeparator();
    QAction *exit = ToolBars::addButton(bar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit);
    exit->setToolTip(QStringLiteral("退出（Esc）"));
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);

    m_filters = new PieceworkFilterPanel(m_db, nullptr, QString(), nullptr, PieceworkFilterPanel::Coded::SpecAndDepart);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabCharts"));
    // Made before the loop because the departments page puts it in its row; fillItems fills it
    // once the loop is done.
    cboItem = new QComboBox;
    cboItem->setObjectName(QStringLiteral("cboItem"));
    cboItem->setMinimumContentsLength(10);
    cboItem->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (qsizetype i = 0; i < m_kinds.size(); ++i) {
        const DashboardKind kind = m_kinds[i];
        auto *panel = new ChartPanel;
        panel->setObjectName(QStringLiteral("chart") + Dashboard::name(kind));
        m_panels << panel;
        m_charts << DashboardChart();
        m_fresh << false;
        QWidget *page = panel;
        // Only the wage chart's tab wraps its panel in a page with the item box above it; every
        // other tab is the panel itself.
        if (kind == DashboardKind::Departments) {
            page = new QWidget;
            auto *row = new QHBoxLayout;
            row->setContentsMargins(8, 6, 8, 0);
            auto *label = new QLabel(QStringLiteral("工资项目"));
            label->setBuddy(cboItem);
            row->addWidget(label);
            row->addWidget(cboItem);
            row->addStretch(1);
            auto *v = new QVBoxLayout(page);
            v->setContentsMargins(0, 0, 0, 0);
            v->addLayout(row);
            v->addWidget(panel, 1);
        }
        const int tab = m_tabs->addTab(page, Dashboard::caption(kind));
        // Ctrl+1 ... Ctrl+5 choose a chart from anywhere in the window.
        const QKeySequence key(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i)));
        m_tabs->setTabToolTip(tab, QStringLiteral("%1（%2）").arg(Dashboard::caption(kind),
                                                                 key.toString(QKeySequence::NativeText)));
        auto *shortcut = new QShortcut(key, this);
        // The shortcut works while focus is anywhere inside this window, not from other windows.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, tab] { m_tabs->setCurrentIndex(tab); });
        // Captures the index rather than the chart, so a click reads the links of the chart built
        // last; the bounds check ignores clicks while the chart is not built yet and its links are
        // empty.
        ConnectGuarded(panel, &ChartPanel::barActivated, this, [this, i](int series, int category) {
            const QList<QList<std::optional<PieceworkFilter>>> &links = m_charts[i].barLinks;
            if (series < links.size() && category < links[series].size())
                openBehind(links[series][category]);
        });
        ConnectGuarded(panel, &ChartPanel::rowActivated, this, [this, i](int row) {
            if (row < m_charts[i].rowLinks.size())
                openBehind(m_charts[i].rowLinks[row]);
        });
    }
    fillItems();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PieceHeading(QStringLiteral("生产看板")));
    layout->addWidget(m_filters);
    layout->addWidget(m_tabs, 1);
    setTabOrder(m_filters->edtBm, m_tabs);

    // Before the first 刷新 switching tabs builds nothing; afterwards a tab is built only when it is
    // stale, so going back to a tab already built does not read it again.
    ConnectGuarded(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab >= 0 && m_shownOnce && !m_fresh[tab])
            showKind(m_kinds[tab]);
    });
    // Another item is another chart at once: the wage chart is quick to make.
    ConnectGuarded(cboItem, &QComboBox::currentIndexChanged, this, [this] {
        // Only the item is written into the kept filter; its dates, department, spec and order
        // stay as at the last 刷新.
        m_shownFilter.wageItem = cboItem->currentData().toString();
        const qsizetype i = m_kinds.indexOf(DashboardKind::Departments);
        m_fresh[i] = false;
        if (m_shownOnce && currentKind() == DashboardKind::Departments)
            showKind(DashboardKind::Departments);
    });
}

TfrmSckb::~TfrmSckb() = default;

ChartPanel *TfrmSckb::panel(DashboardKind kind) const
{
    // indexOf gives -1 for a kind not in the list, and value() then returns a null panel.
    return m_panels.value(m_kinds.indexOf(kind));
}

ChartPanel *TfrmSckb::currentPanel() const
{
    return m_panels.value(m_tabs->currentIndex());
}

DashboardKind TfrmSckb::currentKind() const
{
    // With no current tab the kind falls back to Daily.
    return m_kinds.value(m_tabs->currentIndex(), DashboardKind::Daily);
}

DashboardFilter TfrmSckb::chartFilter() const
{
    const PieceworkFilter f = m_filters->filter();
    DashboardFilter d;
    d.period = f.period;
    d.bmcode = f.bmcode;
    d.gzcode = f.gzcode;
    d.orderno = f.orderno;
    d.wageItem = cboItem->currentData().toString();
    return d;
}

void TfrmSckb::fillItems()
{
    // The refill keeps the item chosen before it; the signal blocker stops clear() and addItem()
    // from firing currentIndexChanged, which would rebuild the wage chart for each step.
    const QString kept = cboItem->currentData().toString();
    const QSignalBlocker quiet(cboItem);
    cboItem->clear();
    for (const WageItem &item : Dashboard::wageItems(m_db))
        cboItem->addItem(item.xmname, item.fname);
    int at = cboItem->findData(kept.isEmpty() ? Dashboard::defaultWageItem(m_db) : kept);
    // The kept item may have gone from the refreshed list; then the default item, and when that is
    // empty too the box is left with no choice, which gives an empty wageItem and so the chart's
    // default.
    if (at < 0)
        at = cboItem->findData(Dashboard::defaultWageItem(m_db));
    cboItem->setCurrentIndex(at);
}

void TfrmSckb::showEvent(QShowEvent *event)
{
    MdiChild::showEvent(event);
    // The month so far, as soon as the window opens.
    if (!m_shownOnce)
        Guarded([this] { btnRefreshClick(); });
}

void TfrmSckb::btnRefreshClick()
{
    const DashboardFilter f = chartFilter();
    // The period is checked before anything is changed, so a refusal leaves the charts and the
    // kept filter as they were.
    if (!f.period.isValid()) {
        Msg::refuse(QStringLiteral("起始日期不能晚于终止日期"));
        m_filters->edtSDT->setFocus();
        return;
    }
    // The items are read again from the database, and the filter is taken after that because the
    // refill can change the chosen item.
    fillItems();
    m_shownFilter = chartFilter();
    m_shownOnce = true;
    // Every tab is marked stale so each is rebuilt with the new filter when opened.
    for (qsizetype i = 0; i < m_fresh.size(); ++i)
        m_fresh[i] = false;
    showKind(currentKind());
}

void TfrmSckb::showKind(DashboardKind kind)
{
    const qsizetype i = m_kinds.indexOf(kind);
    Busy busy;
    // If build throws, m_fresh[i] is not set and the panel keeps its previous table.
    m_charts[i] = Dashboard::build(m_db, kind, m_shownFilter);
    m_fresh[i] = true;
    m_panels[i]->setTable(m_charts[i].table);
}

void TfrmSckb::openBehind(const std::optional<PieceworkFilter> &filter)
{
    // No filter means the bar or row merges several processes or departments, so there is no
    // single register to open.
    if (!filter) {
        ShowStatus(this, QStringLiteral("这一条合并了多项，各项的数字见数据表"));
        return;
    }
    // The register lists single records: more than the charts show.
    if (!m_session.hasPermission(PermissionId::PieceQuery)) {
        Msg::refuse(QStringLiteral("本功能无操作权限"));
        return;
    }
    emit registerRequested(*filter);
}

void TfrmSckb::btnPrintClick()
{
    ChartPanel *p = currentPanel();
    if (!p || !p->hasTable())
        return;
    // A local copy, captured by reference in both lambdas; it outlives them because the preview
    // runs modally within this function.
    const ChartTable table = p->table();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setDocName(table.title);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("frmPrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    ConnectGuarded(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&table](QPrinter *printer) { ChartDrawing::paintPages({table}, *printer); });
    AddSavePdfButton(&preview, table.title,
                     [&table](const QString &file) { ChartDrawing::writePdf(table, file); });
    ExecModal(&preview);
}

void TfrmSckb::btnSavePictureClick()
{
    ChartPanel *p = currentPanel();
    if (!p || !p->hasTable())
        return;
    const QString png = QStringLiteral("PNG图片(*.png)");
    const QString pdf = QStringLiteral("PDF文件(*.pdf)");
    QString chosen;
    // The proposed file is the chart's title with .png, in the program's directory.
    QString name = Msg::saveFileName(QStringLiteral("保存图片"),
                                     QDir(AppPaths::exeDir()).filePath(p->table().title + QStringLiteral(".png")),
                                     {png, pdf}, &chosen);
    if (name.isEmpty())
        return;
    // The name's own ending decides; without one, the type chosen in the dialog.
    bool asPdf = name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    if (!asPdf && !name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        asPdf = chosen == pdf;
        name += asPdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    }
    try {
        if (asPdf)
            ChartDrawing::writePdf(p->table(), name);
        else
            ChartDrawing::writePng(p->table(), name);
    } catch (const AppError &e) {
        Msg::saveFailed(e.message());
        return;
    }
    ShowStatus(this, QStringLiteral("已保存到") + QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
}

void TfrmSckb::btnNumbersClick()
{
    const bool numbers = m_numbers->isChecked();
    // Applied to every panel, so switching tabs keeps the same view.
    for (ChartPanel *p : m_panels)
        p->showNumbers(numbers);
    if (numbers && currentPanel())
        currentPanel()->numbersGrid()->setFocus();
}

void TfrmSckb::btnExportClick()
{
    ChartPanel *p = currentPanel();
    // The numbers grid must be open, since the export is read from it rather than from the chart
    // table.
    if (!p || !p->hasTable() || !p->numbersGrid()->isOpen())
        return;
    const QString xlsx = QStringLiteral("Excel 2007+ (*.xlsx)");
    const QString xls = QStringLiteral("Excel Files(*.xls)");
    QString chosen;
    QString name = Msg::saveFileName(QStringLiteral("导出"),
                                     QDir(AppPaths::exeDir()).filePath(p->table().title + QStringLiteral(".xlsx")),
                                     {xlsx, xls}, &chosen);
    if (name.isEmpty())
        return;
    // ".xlsx" does not end with ".xls", so only a name ending in exactly .xls gives the old
    // format; e.g. "看板" with the xls type becomes "看板.xls".
    bool asXls = name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive);
    if (!asXls && !name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        asXls = chosen == xls;
        name += asXls ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
    }
    DataGrid *grid = p->numbersGrid();
    try {
        ExportTable table = grid->exportTable();
        // The footer comes from the grid's model when it has one, so the file carries the same
        // totals as the grid.
        if (grid->gridModel())
            table.footer = ExportTable::footerOf(*grid->gridModel());
        WriteExcelFile(name, table, asXls ? ExcelFormat::Xls : ExcelFormat::Xlsx);
    } catch (const AppError &e) {
        Msg::saveFailed(e.message());
        return;
    }
    ShowStatus(this, QStringLiteral("已导出到") + QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
}
