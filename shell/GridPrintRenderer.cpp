#include "shell/GridPrintRenderer.h"

#include "shell/PrintFonts.h"
#include "store/AppError.h"
#include "store/GridModel.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Lengths in screen pixels (96 per inch) at full size; the cells and rows scale together.
constexpr double kScreenDpi = 96.0;
constexpr double kCellFont = 12;      // 9 pt
constexpr double kCellPitch = 15;     // from one line of a cell to the next
constexpr double kRowHeight = 20, kTitleRowHeight = 22, kCellPadding = 3;
constexpr double kPageTitleFont = 21, kPageTitlePitch = 30, kTitleGap = 8;
constexpr double kHeaderFont = 11 * kScreenDpi / 72.0, kHeaderPitch = 20, kHeaderExtra = 2;
constexpr double kPageFooterFont = 11, kPageFooterHeight = 20;
constexpr double kClosingGap = 10;
constexpr double kLineWidth = 0.6;   // grid lines, about 0.16 mm
constexpr double kMaxUpscale = 1.25; // narrow grids get wider columns, not giant letters
constexpr int kMaxTitleLines = 3;
// A text wider than its column and this wraps inside its cell instead of widening the column.
constexpr double kTextWidth = 160;
// A column widened by hand on screen prints no wider than this (half a landscape page).
constexpr double kWidestGridColumn = 480;
// Text is measured a little generously, so that what was measured always fits when drawn at
// the device's own size (glyph widths round differently at every size).
constexpr double kMeasureSlack = 1.03;
constexpr double kEmAscent = 0.88; // share of the em box above the baseline in CJK faces

const QString kSong = QStringLiteral("宋体");

QFont songFont(double pixelSize, bool bold = false)
{
    QFont f = PrintFonts::font(kSong);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setBold(bold);
    return f;
}

// A number, a code or an amount: such text is never broken across lines.
bool isFigure(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?([0-9][0-9,]*(\\.[0-9]*)?|\\.[0-9]+)%?\\s*$"));
    return re.match(text).hasMatch();
}

QString withLineBreaks(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Text measured at a large reference size and scaled: widths in screen pixels for any size.
class Measure {
public:
    double width(const QString &text, double size, bool bold) const
    {
        if (text.isEmpty())
            return 0;
        QHash<QString, double> &cache = bold ? m_bold : m_regular;
        auto it = cache.constFind(text);
        if (it == cache.cend()) {
            const QFontMetricsF fm(songFont(kReference, bold));
            double w = 0;
            for (const QString &line : text.split(QLatin1Char('\n')))
                w = std::max(w, fm.horizontalAdvance(line));
            it = cache.insert(text, w);
        }
        return *it * size / kReference * kMeasureSlack;
    }

    // The lines the text takes in the width, broken as drawText() breaks it.
    int lines(const QString &text, double size, bool bold, double width) const
    {
        if (text.isEmpty())
            return 1;
        if (this->width(text, size, bold) <= width && !text.contains(QLatin1Char('\n')))
            return 1;
        QTextLayout layout(withLineBreaks(text), songFont(kReference, bold));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const double lineWidth = std::max(1.0, width / kMeasureSlack * kReference / size);
        int n = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            ++n;
        }
        layout.endLayout();
        return std::max(1, n);
    }

    // The narrowest width in which the text takes no more than maxLines lines.
    double widthForLines(const QString &text, double size, bool bold, int maxLines) const
    {
        const double full = width(text, size, bold);
        if (full <= 0 || maxLines <= 1)
            return full;
        double low = full / maxLines, high = full;
        if (lines(text, size, bold, low) <= maxLines)
            return low;
        while (high - low > 0.5) {
            const double mid = (low + high) / 2;
            (lines(text, size, bold, mid) <= maxLines ? high : low) = mid;
        }
        return high;
    }

private:
    static constexpr double kReference = 120;
    mutable QHash<QString, double> m_regular, m_bold;
};

// Draws the text in the box, broken into lines no wider than the box when wrap is set, the
// lines pitch apart, the block centred vertically. Everything in device pixels.
void drawText(QPainter &p, const QRectF &box, const QString &text, const QFont &font, double pitch,
              Qt::Alignment align, bool wrap)
{
    if (text.isEmpty())
        return;
    QTextLayout layout(withLineBreaks(text), font, p.device());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QList<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrap ? box.width() : 1e9);
        lines << line;
    }
    const double size = font.pixelSize();
    const double top = box.top() + (box.height() - lines.size() * pitch) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTextLine &line = lines[i];
        const double free = box.width() - line.naturalTextWidth();
        const double x = align & Qt::AlignRight ? free : align & Qt::AlignHCenter ? free / 2 : 0;
        const double baseline = top + i * pitch + (pitch - size) / 2 + size * kEmAscent;
        line.setPosition(QPointF(box.left() + x, baseline - line.ascent()));
    }
    layout.endLayout();
    layout.draw(&p, QPointF(0, 0));
}

// The printable area of a page in screen pixels.
QSizeF printableSize(const QPageLayout &page)
{
    const QRectF r = page.paintRect(QPageLayout::Point);
    return r.size() * (kScreenDpi / 72.0);
}

} // namespace

QString PrintTable::headerText() const
{
    QString text = headerLine;
    for (auto it = substitutions.cbegin(); it != substitutions.cend(); ++it)
        text.replace(it.key(), it.value());
    return text;
}

PrintTable PrintTable::fromModel(const GridModel &model)
{
    PrintTable t;
    const QList<int> shown = model.visibleColumns();
    for (int c : shown) {
        const GridColumn &col = model.column(c);
        PrintColumn pc;
        pc.title = col.title;
        pc.field = col.field;
        pc.width = col.width;
        bool numeric = model.isNumeric(c);
        for (int r = 0; !numeric && r < std::min(model.rowCount(), 50); ++r)
            numeric = model.isNumericCell(r, c);
        pc.alignment = col.alignment ? col.alignment : (numeric ? Qt::AlignRight : Qt::AlignLeft);
        pc.footer = model.footerText(c);
        const bool sum = col.footer == GridColumn::Footer::Sum;
        pc.footerAlignment = col.footerAlignment ? col.footerAlignment : (sum ? Qt::AlignRight : Qt::AlignLeft);
        if (col.footer != GridColumn::Footer::None)
            t.hasFooter = true;
        t.columns << pc;
    }
    t.rowCount = model.rowCount();
    const GridModel *m = &model;
    t.cell = [m, shown](int row, int column) { return m->displayText(row, shown.value(column, -1)); };
    return t;
}

// Where everything goes, in screen pixels of the printable area.
struct GridPrintRenderer::Layout {
    double pageWidth = 0;
    double pageHeight = 0;
    double scale = 1;   // of the cell text, row heights and padding
    QList<double> base; // column widths at full size, before the page's scaling
    struct Part {
        QList<int> columns;
        double widthScale = 1; // printed width of a pixel of base width
    };
    QList<Part> parts;
    double pageTitleHeight = 0;
    double headerHeight = 0;
    double titleRowHeight = 0;
    QList<double> rowHeights;
    double footerHeight = 0;
    QList<double> closingHeights;
    double closingHeight = 0;
    QList<int> firstRow; // per block of rows (one page of each part)
    QList<int> rowCountOnPage;

    int pageCount() const { return int(firstRow.size() * parts.size()); }
};

GridPrintRenderer::GridPrintRenderer(const PrintTable &table) : m_table(table)
{
    PrintFonts::install();
}

GridPrintRenderer::Layout GridPrintRenderer::layout(double pageWidth, double pageHeight) const
{
    Layout l;
    l.pageWidth = pageWidth;
    l.pageHeight = pageHeight;
    const Measure measure;
    const int columns = int(m_table.columns.size());
    const double pad = 2 * kCellPadding;
    auto cellText = [&](int r, int c) { return m_table.cell ? m_table.cell(r, c) : QString(); };
    auto boldRow = [&](int r) { return m_table.boldRow && m_table.boldRow(r); };

    // Full-size widths: the grid's width, the title on up to three lines, every figure whole
    // and every text whole up to kTextWidth (longer ones wrap).
    for (int c = 0; c < columns; ++c) {
        const PrintColumn &col = m_table.columns[c];
        const double grid = std::min(kWidestGridColumn, double(std::max(1, col.width)));
        const double cap = std::max(grid, kTextWidth);
        double w = std::max(grid, measure.widthForLines(col.title, kCellFont, false, kMaxTitleLines) + pad);
        auto fit = [&](const QString &text, bool bold) {
            const double need = measure.width(text, kCellFont, bold) + pad;
            w = std::max(w, isFigure(text) ? need : std::min(need, cap));
        };
        for (int r = 0; r < m_table.rowCount; ++r)
            fit(cellText(r, c), boldRow(r));
        if (m_table.hasFooter)
            fit(col.footer, m_table.boldFooter);
        l.base << w;
    }

    // One part across at the page's width when the text keeps a readable size; otherwise the
    // columns continue on further parts at the largest size that needs no more of them.
    double total = 0;
    for (double w : l.base)
        total += w;
    const double minScale = MinimumPoints / (kCellFont * 72.0 / kScreenDpi);
    if (total * minScale <= pageWidth || columns <= 1) {
        Layout::Part all;
        for (int c = 0; c < columns; ++c)
            all.columns << c;
        all.widthScale = total > 0 ? pageWidth / total : 1;
        l.scale = std::min(all.widthScale, kMaxUpscale);
        l.parts << all;
    } else {
        QList<int> keys, rest;
        for (int c = 0; c < columns; ++c)
            (m_table.repeatFields.contains(m_table.columns[c].field) && !m_table.columns[c].field.isEmpty() ? keys
                                                                                                            : rest)
                << c;
        auto split = [&](double scale, const QList<int> &keys, const QList<int> &rest) {
            double keyWidth = 0;
            for (int c : keys)
                keyWidth += l.base[c];
            const double room = pageWidth / scale - keyWidth;
            // Each part takes the next columns while they fit beside the repeated ones (one at
            // least, however wide).
            QList<Layout::Part> parts;
            double used = 0;
            for (int c : rest) {
                if (parts.isEmpty() || (used > 0 && used + l.base[c] > room + 1e-6)) {
                    parts.append(Layout::Part{keys, 1});
                    used = 0;
                }
                parts.last().columns << c;
                used += l.base[c];
            }
            return parts;
        };
        // The repeated columns must leave room for the widest other column beside them.
        double keyWidth = 0, widest = 0;
        for (int c : keys)
            keyWidth += l.base[c];
        for (int c : rest)
            widest = std::max(widest, l.base[c]);
        if (keyWidth + widest > pageWidth / minScale) {
            keys.clear();
            rest.clear();
            for (int c = 0; c < columns; ++c)
                rest << c;
        }
        const qsizetype fewest = split(minScale, keys, rest).size();
        double scale = minScale;
        for (double s = 1.0; s > minScale; s -= 0.01)
            if (split(s, keys, rest).size() <= fewest) {
                scale = s;
                break;
            }
        l.scale = scale;
        l.parts = split(scale, keys, rest);
        // Every part as wide as the page, within reason: a last part of two columns is not
        // stretched across the page.
        for (Layout::Part &part : l.parts) {
            double w = 0;
            for (int c : part.columns)
                w += l.base[c];
            part.widthScale = std::min(pageWidth / w, scale * kMaxUpscale);
        }
    }

    // Heights: the lines each cell takes at its full-size width, scaled.
    const double s = l.scale;
    auto linesIn = [&](const QString &text, bool bold, int c) {
        return isFigure(text) ? 1 : measure.lines(text, kCellFont, bold, l.base[c] - pad);
    };
    int titleLines = 1;
    for (int c = 0; c < columns; ++c)
        titleLines = std::max(titleLines, measure.lines(m_table.columns[c].title, kCellFont, false, l.base[c] - pad));
    l.titleRowHeight = (kTitleRowHeight + (titleLines - 1) * kCellPitch) * s;
    for (int r = 0; r < m_table.rowCount; ++r) {
        int lines = 1;
        for (int c = 0; c < columns; ++c)
            lines = std::max(lines, linesIn(cellText(r, c), boldRow(r), c));
        l.rowHeights << (kRowHeight + (lines - 1) * kCellPitch) * s;
    }
    if (m_table.hasFooter) {
        int lines = 1;
        for (int c = 0; c < columns; ++c)
            lines = std::max(lines, linesIn(m_table.columns[c].footer, m_table.boldFooter, c));
        l.footerHeight = (kRowHeight + (lines - 1) * kCellPitch) * s;
    }

    // The page's own lines wrap across the page.
    l.pageTitleHeight =
        measure.lines(m_table.title, kPageTitleFont, true, pageWidth) * kPageTitlePitch + kTitleGap;
    l.headerHeight = measure.lines(m_table.headerText(), kHeaderFont, false, pageWidth) * kHeaderPitch + kHeaderExtra;
    if (!m_table.closingLines.isEmpty()) {
        l.closingHeight = kClosingGap;
        for (const QString &line : m_table.closingLines) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            int lines = 1;
            for (const QString &part : parts)
                lines = std::max(lines, measure.lines(part, kHeaderFont, false, pageWidth / parts.size()));
            l.closingHeights << lines * kHeaderPitch + kHeaderExtra;
            l.closingHeight += l.closingHeights.last();
        }
    }

    // Rows down the pages; the footer row and the closing lines go under the last rows, or on a
    // page of their own when those leave too little room.
    int row = 0;
    for (int block = 0;; ++block) {
        double room = pageHeight - l.pageTitleHeight - kPageFooterHeight - l.titleRowHeight;
        if (block == 0 || m_table.headerOnEveryPage)
            room -= l.headerHeight;
        const int first = row;
        double used = 0;
        while (row < m_table.rowCount && (row == first || used + l.rowHeights[row] <= room + 1e-6))
            used += l.rowHeights[row++];
        l.firstRow << first;
        l.rowCountOnPage << row - first;
        if (row < m_table.rowCount)
            continue;
        const double needed = (m_table.hasFooter ? l.footerHeight : 0) + l.closingHeight;
        if (needed > 0 && room - used + 1e-6 < needed) {
            l.firstRow << row;
            l.rowCountOnPage << 0;
        }
        break;
    }
    return l;
}

int GridPrintRenderer::pageCount(QPagedPaintDevice *device) const
{
    const QSizeF size = printableSize(device->pageLayout());
    return layout(size.width(), size.height()).pageCount();
}

int GridPrintRenderer::partCount(const QPageLayout &page) const
{
    const QSizeF size = printableSize(page);
    return int(layout(size.width(), size.height()).parts.size());
}

double GridPrintRenderer::cellPoints(const QPageLayout &page) const
{
    const QSizeF size = printableSize(page);
    return layout(size.width(), size.height()).scale * kCellFont * 72.0 / kScreenDpi;
}

QPageLayout::Orientation GridPrintRenderer::orientation(const QList<PrintTable> &tables, const QPageLayout &page)
{
    QPageLayout portrait = page;
    portrait.setOrientation(QPageLayout::Portrait);
    for (const PrintTable &table : tables)
        if (GridPrintRenderer(table).partCount(portrait) > 1)
            return QPageLayout::Landscape;
    return QPageLayout::Portrait;
}

QPageLayout GridPrintRenderer::pageLayout(const QList<PrintTable> &tables)
{
    QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                     QPageLayout::Millimeter);
    page.setOrientation(orientation(tables, page));
    return page;
}

void GridPrintRenderer::render(QPagedPaintDevice *device) const
{
    QPainter p(device);
    if (!p.isActive())
        throw AppError(QStringLiteral("打印设备无法使用"));
    paint(p, device, true);
}

void GridPrintRenderer::renderAll(QPagedPaintDevice *device, const QList<PrintTable> &tables)
{
    QPainter p(device);
    if (!p.isActive())
        throw AppError(QStringLiteral("打印设备无法使用"));
    bool first = true;
    for (const PrintTable &table : tables) {
        GridPrintRenderer(table).paint(p, device, first);
        first = false;
    }
}

void GridPrintRenderer::paint(QPainter &p, QPagedPaintDevice *device, bool startsDocument) const
{
    const QSizeF size = printableSize(device->pageLayout());
    const Layout l = layout(size.width(), size.height());
    // Drawn in device pixels: fonts at the device's own size, not scaled from screen sizes.
    const double k = device->logicalDpiX() / kScreenDpi;
    const double s = l.scale;
    const double pad = kCellPadding * s * k;
    const QFont titleFont = songFont(kPageTitleFont * k, true);
    const QFont headerFont = songFont(kHeaderFont * k);
    const QFont cellFont = songFont(kCellFont * s * k);
    const QFont boldCellFont = songFont(kCellFont * s * k, true);
    QFont pageFooterFont = PrintFonts::font(QStringLiteral("MS Sans Serif"));
    pageFooterFont.setPixelSize(std::max(1, int(std::lround(kPageFooterFont * k))));
    const QPen gridPen(Qt::black, kLineWidth * k);

    const int blocks = int(l.firstRow.size());
    const int parts = int(l.parts.size());
    const int pages = l.pageCount();
    int page = 0;
    for (int block = 0; block < blocks; ++block) {
        for (int partIndex = 0; partIndex < parts; ++partIndex, ++page) {
            const Layout::Part &part = l.parts[partIndex];
            if (page > 0 || !startsDocument) {
                if (!device->newPage())
                    throw AppError(QStringLiteral("打印设备无法换页"));
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(Qt::black);

            double y = 0;
            drawText(p, QRectF(0, 0, l.pageWidth * k, (l.pageTitleHeight - kTitleGap) * k), m_table.title, titleFont,
                     kPageTitlePitch * k, Qt::AlignHCenter, true);
            y = l.pageTitleHeight;
            if (block == 0 || m_table.headerOnEveryPage) {
                drawText(p, QRectF(0, y * k, l.pageWidth * k, l.headerHeight * k), m_table.headerText(), headerFont,
                         kHeaderPitch * k, Qt::AlignLeft, true);
                y += l.headerHeight;
            }

            QList<double> xs{0};
            for (int c : part.columns)
                xs << xs.last() + l.base[c] * part.widthScale * k;
            auto drawRow = [&](double top, double height, const QFont &font,
                               const std::function<QString(int)> &text,
                               const std::function<Qt::Alignment(int)> &align, bool titles) {
                for (int i = 0; i < part.columns.size(); ++i) {
                    const int c = part.columns[i];
                    const QRectF cell(xs[i], top * k, xs[i + 1] - xs[i], height * k);
                    p.setPen(gridPen);
                    p.drawRect(cell);
                    p.setPen(Qt::black);
                    const QString t = text(c);
                    drawText(p, cell.adjusted(pad, 0, -pad, 0), t, font, kCellPitch * s * k, align(c),
                             titles || !isFigure(t));
                }
            };

            drawRow(
                y, l.titleRowHeight, cellFont, [&](int c) { return m_table.columns[c].title; },
                [](int) { return Qt::AlignHCenter; }, true);
            y += l.titleRowHeight;
            const int first = l.firstRow[block];
            for (int r = first; r < first + l.rowCountOnPage[block]; ++r) {
                const bool bold = m_table.boldRow && m_table.boldRow(r);
                drawRow(
                    y, l.rowHeights[r], bold ? boldCellFont : cellFont,
                    [&](int c) { return m_table.cell ? m_table.cell(r, c) : QString(); },
                    [&](int c) { return m_table.columns[c].alignment & Qt::AlignHorizontal_Mask; }, false);
                y += l.rowHeights[r];
            }
            const bool lastBlock = block == blocks - 1;
            if (lastBlock && m_table.hasFooter) {
                drawRow(
                    y, l.footerHeight, m_table.boldFooter ? boldCellFont : cellFont,
                    [&](int c) { return m_table.columns[c].footer; },
                    [&](int c) { return m_table.columns[c].footerAlignment & Qt::AlignHorizontal_Mask; }, false);
                y += l.footerHeight;
            }
            if (lastBlock && partIndex == parts - 1 && !m_table.closingLines.isEmpty()) {
                y += kClosingGap;
                for (int i = 0; i < m_table.closingLines.size(); ++i) {
                    const QStringList cols = m_table.closingLines[i].split(QLatin1Char('\t'));
                    const double w = l.pageWidth / cols.size();
                    for (int j = 0; j < cols.size(); ++j)
                        drawText(p, QRectF(j * w * k, y * k, w * k, l.closingHeights[i] * k), cols[j], headerFont,
                                 kHeaderPitch * k, Qt::AlignLeft, true);
                    y += l.closingHeights[i];
                }
            }

            p.setFont(pageFooterFont);
            p.drawText(QRectF(0, (l.pageHeight - kPageFooterHeight) * k, l.pageWidth * k, kPageFooterHeight * k),
                       Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("第%1页 共%2页").arg(page + 1).arg(pages));
        }
    }
}

void GridPrintRenderer::writePdf(const QString &fileName, const PrintTable &table)
{
    writePdf(fileName, QList<PrintTable>{table});
}

void GridPrintRenderer::writePdf(const QString &fileName, const QList<PrintTable> &tables)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
    {
        QPdfWriter writer(&file);
        writer.setTitle(tables.isEmpty() ? QString() : tables.first().title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        writer.setResolution(300);
        writer.setPageLayout(pageLayout(tables));
        renderAll(&writer, tables);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
}
