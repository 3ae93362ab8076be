#include "shell/ColumnFit.h"

#include "shell/DataGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QStyle>
#include <QRegularExpression>

namespace {

// Room beside the footer's text: its margins (4 each side) and the grid lines.
constexpr int kFooterRoom = 10;
constexpr int kTitleLines = 3;
constexpr int kWidestForTitle = 400;

bool isNumberText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?([0-9][0-9,]*(\\.[0-9]*)?|\\.[0-9]+)\\s*$"));
    return re.match(text).hasMatch();
}

} // namespace

void FitNumberColumns(DataGrid *grid)
{
    if (!grid || !grid->model())
        return;
    const QFontMetrics cells(grid->font());
    QFont boldFont = grid->font();
    boldFont.setBold(true);
    const QFontMetrics footer(boldFont);
    // Room beside a cell's text: the item delegate's margins and the grid lines.
    const int cellRoom = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 2;
    const int rows = grid->model()->rowCount();
    for (int c = 0; c < grid->gridColumnCount(); ++c) {
        int widest = 0;
        bool numbers = false;
        bool other = false;
        for (int r = 0; r < rows && !other; ++r) {
            const QString text = grid->cellText(r, c);
            if (text.isEmpty())
                continue;
            if (!isNumberText(text))
                other = true;
            numbers = true;
            widest = std::max(widest, cells.horizontalAdvance(text) + cellRoom);
        }
        if (other || !numbers)
            continue;
        const QString total = grid->footerText(c);
        if (isNumberText(total))
            widest = std::max(widest, footer.horizontalAdvance(total) + kFooterRoom);
        GridColumn column = grid->column(c);
        // A title may wrap onto three lines in the header; a longer one widens its column.
        for (int w = std::max(widest, column.width); grid->titleLines(c, w) > kTitleLines && w < kWidestForTitle; w += 4)
            widest = w + 4;
        if (widest > column.width) {
            column.width = widest;
            grid->setColumn(c, column);
        }
    }
}

void FitColumnsToContents(QTableView *table)
{
    table->resizeColumnsToContents();
    QHeaderView *header = table->horizontalHeader();
    if (header->stretchLastSection()) {
        header->setStretchLastSection(false);
        header->setStretchLastSection(true);
    }
}
