#include "shell/ColumnFit.h"

#include "shell/DataGrid.h"
#include "store/GridModel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace {

// Room beside the footer's text: its margins (4 each side) and the grid lines.
constexpr int kFooterRoom = 10;
constexpr int kTitleLines = 3;
constexpr int kWidestForTitle = 400;
// Longer runs of Chinese characters may break, in halves.
constexpr int kLongestWord = 6;

const QChar kJoiner(0x2060);

// Room beside a cell's text: the item delegate's margins and the grid lines.
int cellRoom(const DataGrid *grid)
{
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 2;
}

// Characters a CJK text takes about twice the room of a Latin one: a text of fewer than half the
// longest one's weight is never the widest, and is not measured.
int weight(const QString &text)
{
    int w = 0;
    for (const QChar c : text)
        w += c.unicode() < 0x2E80 ? 1 : 2;
    return w;
}

bool isCjk(QChar c)
{
    return c.unicode() >= 0x2E80 && c.isLetterOrNumber();
}

// The joined form of one run of word characters.
void appendRun(QString *out, const QString &run)
{
    if (run.size() > kLongestWord && isCjk(run.front())) {
        const qsizetype half = (run.size() + 1) / 2;
        appendRun(out, run.left(half));
        appendRun(out, run.mid(half));
        return;
    }
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (i > 0)
            *out += kJoiner;
        *out += run.at(i);
    }
}

// The width the column needs for its title: its widest word, and no more than three lines.
int titleWidth(const DataGrid *grid, int column, int width)
{
    const QString title = grid->gridModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title.isEmpty())
        return 0;
    const QFontMetrics fm(grid->horizontalHeader()->font());
    const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid->horizontalHeader()) + 2;
    // Wrapped at every break it allows, the title is as wide as its widest word.
    int wanted = fm.boundingRect(QRect(0, 0, 1, 100000), Qt::AlignLeft | Qt::TextWordWrap, WordsKeptTogether(title))
                     .width() +
                 margin + 2;
    for (int w = std::max(wanted, width); grid->titleLines(column, w) > kTitleLines && w < kWidestForTitle; w += 4)
        wanted = w + 4;
    return wanted;
}

// Widens the column to need (a text column to WidestText at most).
void widen(DataGrid *grid, int column, int need)
{
    if (!grid->gridModel()->isNumeric(column))
        need = std::min(need, std::max(WidestText, grid->column(column).width));
    grid->widenColumn(column, need);
}

int footerWidth(const DataGrid *grid, int column)
{
    const QString total = grid->gridModel()->footerText(column);
    if (total.isEmpty())
        return 0;
    QFont bold = grid->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(total) + kFooterRoom;
}

int cellsWidth(const DataGrid *grid, int column, int first, int last)
{
    const GridModel *model = grid->gridModel();
    const QFontMetrics cells(grid->font());
    const int room = cellRoom(grid);
    // A column drawn by a delegate of its own (another font, bold findings) is measured by it.
    const bool ownDelegate = grid->itemDelegateForColumn(column) != nullptr;
    int widest = 0, heaviest = 0;
    // A column repeats its texts (names, units, departments): each is laid out once.
    QSet<QString> measured;
    measured.reserve(last - first + 1);
    for (int r = first; r <= last; ++r) {
        const QString text = model->displayText(r, column);
        if (text.isEmpty())
            continue;
        const int w = weight(text);
        if (2 * w < heaviest)
            continue;
        heaviest = std::max(heaviest, w);
        if (ownDelegate) {
            widest = std::max(widest, grid->sizeHintForIndex(model->index(r, column)).width() + 2);
            continue;
        }
        if (measured.contains(text))
            continue;
        measured.insert(text);
        widest = std::max(widest, cells.horizontalAdvance(text) + room);
    }
    return widest;
}

} // namespace

QString WordsKeptTogether(const QString &title)
{
    QString out, run;
    for (const QChar c : title) {
        // A word is a run of letters and digits of one kind: Chinese, or Latin and digits.
        if (c.isLetterOrNumber() && (run.isEmpty() || isCjk(run.back()) == isCjk(c))) {
            run += c;
            continue;
        }
        appendRun(&out, run);
        run.clear();
        if (c.isLetterOrNumber())
            run += c;
        else
            out += c;
    }
    appendRun(&out, run);
    return out;
}

void FitColumns(DataGrid *grid)
{
    if (!grid || !grid->gridModel())
        return;
    const int rows = grid->gridModel()->rowCount();
    for (int c = 0; c < grid->gridColumnCount(); ++c) {
        int need = std::max(footerWidth(grid, c), rows > 0 ? cellsWidth(grid, c, 0, rows - 1) : 0);
        need = std::max(need, titleWidth(grid, c, std::max(need, grid->column(c).width)));
        widen(grid, c, need);
    }
}

void FitCells(DataGrid *grid, int first, int last, int left, int right)
{
    if (!grid || !grid->gridModel())
        return;
    const int rows = grid->gridModel()->rowCount();
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    left = std::max(left, 0);
    right = std::min(right, grid->gridColumnCount() - 1);
    if (first > last)
        return;
    for (int c = left; c <= right; ++c)
        widen(grid, c, cellsWidth(grid, c, first, last));
}

void FitFooters(DataGrid *grid)
{
    if (!grid || !grid->gridModel())
        return;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        widen(grid, c, footerWidth(grid, c));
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
