#include "shell/Setup.h"
#include "shell/Application.h"

#include "shell/DataGrid.h"
#include "shell/ExcelExport.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/StatusLine.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/MyFun.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString colKey(int index)
{
    return QStringLiteral("col") + QString::number(index);
}

// The operator's own choice for the column; without one, config.ini's (what the installation
// chose for everyone); without that, shown unless the window offers the column hidden.
bool shownInSettings(const QString &section, DataGrid *grid, int column)
{
    if (const std::optional<bool> own = grid->savedVisibility(column))
        return *own;
    const QString byDefault = grid->column(column).hiddenByDefault ? QStringLiteral("0") : QStringLiteral("1");
    return ReadConfig(section, colKey(column), byDefault) == QLatin1String("1");
}
} // namespace

void ApplyColumnVisibility(const QString &section, DataGrid *grid)
{
    if (!grid)
        return;
    for (int c = 0; c < grid->gridColumnCount(); ++c) {
        if (grid->columnTag(c) != 0)
            continue;
        grid->setColumnVisible(c, shownInSettings(section, grid, c));
    }
}

TfrmSetup::TfrmSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("项目显示设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto *group = new QGroupBox(QStringLiteral("项目列表"));
    list = new QListWidget;
    list->setObjectName(QStringLiteral("list"));
    // Two columns as a check list box has them: items run down, then on in the next column.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setFixedSize(420, 300);
    list->setGridSize(QSize((420 - 2 * list->frameWidth()) / 2, list->fontMetrics().height() + 8));
    QFont f = list->font();
    f.setBold(true);
    list->setFont(f);
    QPalette pal = list->palette();
    pal.setColor(QPalette::Text, Qt::blue);
    list->setPalette(pal);
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(list);
    // The window's own columns again: widths, order and which are shown, as they were before
    // this operator changed them.
    btnDefault = new QPushButton(QStringLiteral("恢复默认(&R)"));
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnDefault->setToolTip(QStringLiteral("恢复默认的列宽、列顺序和显示的列（Alt+R）"));
    btnDefault->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDefault);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ConnectGuarded(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    // A tick changed by mouse or keyboard.
    ConnectGuarded(list, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            listClick();
    });
}

void TfrmSetup::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmSetup::FormShow()
{
    m_filling = true;
    list->clear();
    if (Grid) {
        for (int c = 0; c < Grid->gridColumnCount(); ++c) {
            auto *item = new QListWidgetItem(Grid->column(c).title, list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(shownInSettings(Section, Grid, c) ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_filling = false;
}

// Every non-fixed column takes its tick. The choice is the operator's (kept with the grid's
// layout); config.ini's keys stay what the installation chose for everyone.
void TfrmSetup::listClick()
{
    if (!Grid)
        return;
    for (int i = 0; i < list->count() && i < Grid->gridColumnCount(); ++i) {
        if (Grid->columnTag(i) == 1)
            continue;
        const bool shown = list->item(i)->checkState() == Qt::Checked;
        if (!Grid->keepsLayout()) {
            // No one signed in to keep it for: the installation's setting, as before.
            Grid->setColumnVisible(i, shown);
            WriteConfig(Section, colKey(i), shown ? QStringLiteral("1") : QStringLiteral("0"));
            continue;
        }
        if (shown == Grid->isColumnVisible(i) && !Grid->savedVisibility(i))
            continue;
        Grid->setColumnVisible(i, shown);
        Grid->rememberVisibility(i, shown);
    }
}

void TfrmSetup::btnDefaultClick()
{
    if (!Grid)
        return;
    Grid->restoreDefaultLayout();
    ApplyColumnVisibility(Section, Grid);
    FormShow();
    list->setFocus();
}

void ShowColumnSetup(const QString &section, DataGrid *grid)
{
    TfrmSetup dialog; // no owner: centred on the screen
    dialog.Section = section;
    dialog.Grid = grid;
    ExecModal(&dialog);
}

void ExportGridToExcel(DataGrid *grid, bool withTotals)
{
    if (!grid || !grid->isOpen())
        return;
    const QString xlsFilter = QStringLiteral("Excel Files(*.xls)");
    const QString xlsxFilter = QStringLiteral("Excel 2007+ (*.xlsx)");
    QString filter;
    QString name = Msg::saveFileName(QStringLiteral("另存为"), AppPaths::exeDir(), {xlsFilter, xlsxFilter}, &filter);
    if (name.isEmpty())
        return;
    const bool xlsx = filter == xlsxFilter;
    const QString suffix = xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    if (!name.endsWith(suffix, Qt::CaseSensitive))
        name += suffix;
    try {
        grid->commitEditor();
        ExportTable table = grid->exportTable();
        if (withTotals && grid->gridModel())
            table.footer = ExportTable::footerOf(*grid->gridModel());
        WriteExcelFile(name, table, xlsx ? ExcelFormat::Xlsx : ExcelFormat::Xls);
    } catch (const AppError &e) {
        Msg::saveFailed(e.message());
        return;
    }
    // Where the file went, without a box to answer.
    ShowStatus(grid, QStringLiteral("已导出到") + QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
}
