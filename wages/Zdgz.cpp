/*
 * Window for the minimum wage check. The constructor builds the toolbar, the month and item panel,
 * the grid and the summary, then fills the item choice for the picker's month and refills it
 * whenever the month changes. btnQueryClick runs MinimumWage::run for the chosen month and item,
 * keeps the result in m_check, rebuilds the in-memory record set and the grid columns from its
 * lines, and only then enables printing and export. Printing and export act only once m_shown is
 * set, and the print subtitle is read from m_check rather than from the picker, so changing the
 * month after a query leaves the printed heading matching the grid.
 */
#include "wages/Zdgz.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/GridPrint.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/FieldLimits.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/SystemParams.h"
#include "wages/MonthPicker.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

TfrmZdgz::TfrmZdgz(Session &session, QWidget *parent) : MdiChild(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmZdgz"));
    setWindowTitle(QStringLiteral("最低工资检查"));

    using K = ToolIcons::Kind;
    const auto add = [this](const char *name, const char *caption, K icon) {
        return ToolBars::addButton(toolBar(), QString::fromLatin1(name), QString::fromUtf8(caption), icon);
    };
    QAction *query = add("btnQuery", "查询", K::Query);
    m_print = add("btnPrint", "打印", K::Print);
    m_export = add("btnExport", "导出", K::Export);
    toolBar()->addSeparator();
    QAction *exit = add("btnExit", "退出", K::Exit);
    exit->setToolTip(QStringLiteral("退出（Esc）"));
    ConnectGuarded(query, &QAction::triggered, this, &TfrmZdgz::btnQueryClick);
    ConnectGuarded(m_print, &QAction::triggered, this, &TfrmZdgz::btnPrintClick);
    ConnectGuarded(m_export, &QAction::triggered, this, &TfrmZdgz::btnExportClick);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);
    // Printing and export stay disabled until a query succeeds, since before that there is no
    // check to show.
    for (QAction *a : {m_print, m_export})
        a->setEnabled(false);

    // Title panel: the month and the item on the left, the title in the middle.
    edtDt = new MonthPicker(QStringLiteral("edtDt"), session.BusinessDate());
    cboItem = new QComboBox;
    cboItem->setObjectName(QStringLiteral("cboItem"));
    cboItem->setMinimumContentsLength(8);
    cboItem->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("pnlTitle"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *monthLabel = new QLabel(QStringLiteral("工资月份"));
    monthLabel->setBuddy(edtDt);
    auto *itemLabel = new QLabel(QStringLiteral("正常工作时间工资"));
    itemLabel->setBuddy(cboItem);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(10, 4, 10, 4);
    pl->addWidget(monthLabel);
    pl->addWidget(edtDt);
    pl->addSpacing(16);
    pl->addWidget(itemLabel);
    pl->addWidget(cboItem);
    pl->addStretch(1);
    pl->addWidget(DialogParts::titleLabel(QStringLiteral("最低工资检查")));
    pl->addStretch(2);

    tmp = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(tmp);
    lblSummary = new QLabel;
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral("当月入职或离职的员工不足整月，只列出、不判断。补足差额可设“保底补差”项目，"
                                           "公式 MAX(0, [最低工资标准] - 正常工作时间工资项目)。"));
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    layout->addWidget(lblSummary);
    layout->addWidget(hint);
    setTabOrder(edtDt, cboItem);
    setTabOrder(cboItem, grid);
    setFocusProxy(edtDt);

    // The items offered depend on the month, so each date change refills the choice; fillItems
    // keeps the previous choice when the new month still has it.
    connect(edtDt, &QDateEdit::dateChanged, this, [this] { Guarded([&] { fillItems(); }); });
    // The first fill runs here because the picker already holds the business date before the
    // signal is connected.
    Guarded([&] { fillItems(); });
}

void TfrmZdgz::fillItems()
{
    // Read before clear(), which drops the current item and its data.
    const QString before = cboItem->currentData().toString();
    const QString remembered = MinimumWage::rememberedItem(m_db);
    cboItem->clear();
    for (const WageItem &item : MinimumWage::items(m_db, {edtDt->year(), edtDt->month()}))
        cboItem->addItem(item.xmname, item.fname);
    // An earlier choice wins over the remembered item; if the new month lacks it, the remembered
    // item is tried, then the first entry, then -1 for an empty list. Example: A was chosen, the
    // new month has B (remembered) but not A, so B is selected.
    int at = cboItem->findData(before.isEmpty() ? remembered : before);
    if (at < 0)
        at = cboItem->findData(remembered);
    cboItem->setCurrentIndex(at >= 0 ? at : (cboItem->count() > 0 ? 0 : -1));
}

QString TfrmZdgz::summaryText() const
{
    return lblSummary->text();
}

QString TfrmZdgz::printSubtitle() const
{
    // The month is zero-padded to two digits (3 gives "03") and the standard shows two decimals.
    return QStringLiteral("工资月份：%1年%2月    正常工作时间工资：%3    最低工资标准：%4    单位：%5")
        .arg(m_check.month.year)
        .arg(m_check.month.month, 2, 10, QLatin1Char('0'))
        .arg(m_check.item.xmname, QString::number(m_check.standard, 'f', 2), SystemParams::companyName(m_db));
}

void TfrmZdgz::btnQueryClick()
{
    // An index of -1 happens when the month has no items to offer.
    if (cboItem->currentIndex() < 0) {
        Msg::refuse(QStringLiteral("请选择正常工作时间工资的工资项目"));
        cboItem->setFocus();
        return;
    }
    const QString fname = cboItem->currentData().toString();
    MinimumWageCheck check;
    // Refused: the check on the grid stays as it was.
    if (!Msg::tryOrRefuse([&] { check = MinimumWage::run(m_db, {edtDt->year(), edtDt->month()}, fname); }))
        return;
    // The item is stored for the next check only after a successful run.
    MinimumWage::rememberItem(m_db, fname);
    m_check = check;
    m_shown = true;

    tmp->close();
    tmp->clearFields();
    tmp->addField(QStringLiteral("bmname"), FieldType::Text, 2 * FieldLimits::DepartName);
    tmp->addField(QStringLiteral("wkcode"), FieldType::Text, 2 * FieldLimits::Code);
    tmp->addField(QStringLiteral("wkname"), FieldType::Text, 2 * FieldLimits::WorkerName);
    tmp->addField(QStringLiteral("pay"), FieldType::Float);
    tmp->addField(QStringLiteral("standard"), FieldType::Float);
    tmp->addField(QStringLiteral("shortfall"), FieldType::Float);
    tmp->addField(QStringLiteral("note"), FieldType::Text, 200);
    tmp->open();
    // Appends run with controls disabled; the catch re-enables them and closes the set before
    // rethrowing, so the grid is not left detached.
    tmp->disableControls();
    try {
        for (const MinimumWageLine &l : std::as_const(m_check.lines)) {
            tmp->append();
            tmp->setValue(0, l.bmname);
            tmp->setValue(1, l.wkcode);
            tmp->setValue(2, l.wkname);
            // Pay and shortfall are optional; when absent the fields stay unset, so lines listed
            // without a judgement show blanks instead of zeros.
            if (l.pay)
                tmp->setValue(3, *l.pay);
            // The same standard is written on every row, because the check has one standard for
            // the month.
            tmp->setValue(4, m_check.standard);
            if (l.shortfall)
                tmp->setValue(5, *l.shortfall);
            tmp->setValue(6, l.note);
            tmp->post();
        }
    } catch (...) {
        tmp->enableControls();
        tmp->close();
        throw;
    }
    // The cursor goes back to the first row before controls are re-enabled, so the grid opens at
    // the top.
    tmp->first();
    tmp->enableControls();
    tmp->setReadOnly(true);

    QList<GridColumn> columns;
    // Names and notes are shown whole: each text column as wide as its longest text.
    const QFontMetrics metrics(grid->font());
    // Each width is the larger of the fallback and every line's text width plus 16 pixels of
    // padding. Example: fallback 90 and a longest name measuring 120 gives 136.
    const auto widthOf = [&](int fallback, const std::function<QString(const MinimumWageLine &)> &text) {
        int width = fallback;
        for (const MinimumWageLine &l : std::as_const(m_check.lines))
            width = std::max(width, metrics.horizontalAdvance(text(l)) + 16);
        return width;
    };
    GridColumn dept(QStringLiteral("bmname"), QStringLiteral("部门名称"),
                    widthOf(90, [](auto &l) { return l.bmname; }));
    GridColumn code(QStringLiteral("wkcode"), QStringLiteral("员工代码"),
                    widthOf(70, [](auto &l) { return l.wkcode; }));
    GridColumn name(QStringLiteral("wkname"), QStringLiteral("员工姓名"),
                    widthOf(80, [](auto &l) { return l.wkname; }));
    name.footer = GridColumn::Footer::Text;
    name.footerText = QStringLiteral("合计");
    // The pay column is headed with the chosen item's own name.
    GridColumn pay(QStringLiteral("pay"), m_check.item.xmname, 90, QStringLiteral("0.00"));
    GridColumn standard(QStringLiteral("standard"), QStringLiteral("最低工资标准"), 90, QStringLiteral("0.00"));
    GridColumn shortfall(QStringLiteral("shortfall"), QStringLiteral("差额"), 80, QStringLiteral("0.00"));
    // Only the shortfall is summed in the footer; the name column carries the 合计 label.
    shortfall.footer = GridColumn::Footer::Sum;
    shortfall.footerFormat = QStringLiteral("0.00");
    GridColumn note(QStringLiteral("note"), QStringLiteral("备注"), widthOf(300, [](auto &l) { return l.note; }));
    columns << dept << code << name << pay << standard << shortfall << note;
    grid->setColumns(columns);

    lblSummary->setText(m_check.summaryText());
    for (QAction *a : {m_print, m_export})
        a->setEnabled(true);
    grid->setFocus();
}

void TfrmZdgz::btnPrintClick()
{
    // The slots are public and can be called directly, so m_shown guards against printing before
    // any query, independent of the disabled action.
    if (m_shown)
        PrintGridPreview(grid, QStringLiteral("最低工资检查"), printSubtitle());
}

void TfrmZdgz::btnExportClick()
{
    if (m_shown)
        ExportGridToExcel(grid, true);
}
