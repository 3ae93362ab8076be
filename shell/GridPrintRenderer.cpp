#include "shell/GridPrintRenderer.h"

#include "store/AppError.h"
#include "store/GridModel.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace {

// Sizes in screen pixels (96 per inch); the painter scales them to the device.
constexpr double kScreenDpi = 96.0;
constexpr double kTitleHeight = 30, kTitleGap = 8, kHeaderLineHeight = 22, kPageFooterHeight = 20;
constexpr double kRowHeight = 20, kTitleRowHeight = 22, kCellPadding = 3;
constexpr double kClosingGap = 10, kClosingLineHeight = 22;
constexpr double kMaxUpscale = 1.25; // narrow grids get wider columns, not giant letters

const QString kSong = QStringLiteral("宋体");

void ensureSongFace()
{
    // 宋体 is a Windows face; the serif CJK face installed with the program stands in for it.
    if (QFont::substitutes(kSong).isEmpty())
        QFont::insertSubstitutions(kSong, {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
}

QFont songFont(double pixelSize, bool bold = false)
{
    QFont f(kSong);
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setBold(bold);
    f.setStyleHint(QFont::Serif);
    return f;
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

struct GridPrintRenderer::Layout {
    double deviceScale = 1; // device units per screen pixel
    double pageWidth = 0;   // screen pixels
    double pageHeight = 0;
    double widthScale = 1; // grid pixels -> page pixels, horizontally
    double sizeScale = 1;  // grid pixels -> page pixels, for heights and fonts
    double titleHeight = 0;
    double titleRowHeight = 0; // two lines when a column title is wider than its column
    bool wrapTitles = false;
    QList<int> firstRow; // per page
    QList<int> rowCountOnPage;
};

GridPrintRenderer::GridPrintRenderer(const PrintTable &table) : m_table(table)
{
    ensureSongFace();
}

GridPrintRenderer::Layout GridPrintRenderer::layout(QPagedPaintDevice *device) const
{
    Layout l;
    const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    l.deviceScale = device->logicalDpiX() / kScreenDpi;
    l.pageWidth = paint.width() / l.deviceScale;
    l.pageHeight = paint.height() / l.deviceScale;

    double total = 0;
    for (const PrintColumn &c : m_table.columns)
        total += std::max(1, c.width);
    l.widthScale = total > 0 ? l.pageWidth / total : 1;
    l.sizeScale = std::min(l.widthScale, kMaxUpscale);
    l.titleHeight = kTitleHeight + kTitleGap;

    const double rowH = kRowHeight * l.sizeScale;
    // A column title wider than its column goes on two lines rather than losing its end.
    const QFontMetricsF fm(songFont(12 * l.sizeScale));
    for (const PrintColumn &c : m_table.columns)
        l.wrapTitles = l.wrapTitles || fm.horizontalAdvance(c.title) >
                                           std::max(1, c.width) * l.widthScale - 2 * kCellPadding * l.sizeScale;
    l.titleRowHeight = kTitleRowHeight * l.sizeScale + (l.wrapTitles ? fm.height() : 0);
    const double titleRowH = l.titleRowHeight;
    int row = 0;
    for (int page = 0;; ++page) {
        double room = l.pageHeight - l.titleHeight - kPageFooterHeight - titleRowH;
        if (page == 0 || m_table.headerOnEveryPage)
            room -= kHeaderLineHeight;
        const int fit = std::max(1, int(room / rowH));
        const int rows = std::min(fit, m_table.rowCount - row);
        l.firstRow << row;
        l.rowCountOnPage << rows;
        row += rows;
        if (row < m_table.rowCount)
            continue;
        // The footer row and the closing lines go under the last rows, or on a page of their
        // own when those leave too little room.
        const double left = room - rows * rowH;
        const double needed = (m_table.hasFooter ? rowH : 0) + closingHeight();
        if (needed > 0 && left + 1e-6 < needed) {
            l.firstRow << row;
            l.rowCountOnPage << 0;
        }
        break;
    }
    return l;
}

int GridPrintRenderer::pageCount(QPagedPaintDevice *device) const
{
    return int(layout(device).firstRow.size());
}

double GridPrintRenderer::closingHeight() const
{
    if (m_table.closingLines.isEmpty())
        return 0;
    return kClosingGap + m_table.closingLines.size() * kClosingLineHeight;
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
    const Layout l = layout(device);
    p.save();
    p.scale(l.deviceScale, l.deviceScale);

    const int pages = int(l.firstRow.size());
    const QFont titleFont = songFont(21, true);
    const QFont headerFont = songFont(11 * kScreenDpi / 72.0);
    const QFont pageFooterFont = [] {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPixelSize(11);
        return f;
    }();
    const QFont cellFont = songFont(12 * l.sizeScale);
    const QFont boldCellFont = songFont(12 * l.sizeScale, true);
    const double rowH = kRowHeight * l.sizeScale;
    const double titleRowH = l.titleRowHeight;
    const double pad = kCellPadding * l.sizeScale;

    QList<double> xs{0};
    for (const PrintColumn &c : m_table.columns)
        xs << xs.last() + std::max(1, c.width) * l.widthScale;

    auto drawRow = [&](double y, double h, const std::function<QString(int)> &text,
                       const std::function<Qt::Alignment(int)> &align, bool wrap = false) {
        for (int c = 0; c < m_table.columns.size(); ++c) {
            const QRectF cell(xs[c], y, xs[c + 1] - xs[c], h);
            p.drawRect(cell);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            if (wrap) {
                p.save();
                p.setClipRect(cell);
                p.drawText(inner, int(align(c) | Qt::AlignVCenter | Qt::TextWordWrap), text(c));
                p.restore();
                continue;
            }
            const QString t = p.fontMetrics().elidedText(text(c), Qt::ElideRight, int(inner.width()));
            p.drawText(inner, int(align(c) | Qt::AlignVCenter), t);
        }
    };

    for (int page = 0; page < pages; ++page) {
        if (page > 0 || !startsDocument)
            device->newPage();
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);

        double y = 0;
        p.setFont(titleFont);
        p.drawText(QRectF(0, 0, l.pageWidth, l.titleHeight - kTitleGap), Qt::AlignHCenter | Qt::AlignVCenter,
                   m_table.title);
        y = l.titleHeight;
        if (page == 0 || m_table.headerOnEveryPage) {
            p.setFont(headerFont);
            p.drawText(QRectF(0, y, l.pageWidth, kHeaderLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       m_table.headerText());
            y += kHeaderLineHeight;
        }

        p.setFont(cellFont);
        drawRow(
            y, titleRowH, [&](int c) { return m_table.columns[c].title; }, [](int) { return Qt::AlignHCenter; },
            l.wrapTitles);
        y += titleRowH;
        const int first = l.firstRow[page];
        for (int r = first; r < first + l.rowCountOnPage[page]; ++r) {
            const bool bold = m_table.boldRow && m_table.boldRow(r);
            if (bold)
                p.setFont(boldCellFont);
            drawRow(
                y, rowH, [&](int c) { return m_table.cell ? m_table.cell(r, c) : QString(); },
                [&](int c) { return m_table.columns[c].alignment & Qt::AlignHorizontal_Mask; });
            if (bold)
                p.setFont(cellFont);
            y += rowH;
        }
        if (page == pages - 1 && m_table.hasFooter) {
            if (m_table.boldFooter)
                p.setFont(boldCellFont);
            drawRow(
                y, rowH, [&](int c) { return m_table.columns[c].footer; },
                [&](int c) { return m_table.columns[c].footerAlignment & Qt::AlignHorizontal_Mask; });
            y += rowH;
        }
        if (page == pages - 1 && !m_table.closingLines.isEmpty()) {
            p.setFont(headerFont);
            y += kClosingGap;
            for (const QString &line : m_table.closingLines) {
                const QStringList parts = line.split(QLatin1Char('\t'));
                const double w = l.pageWidth / parts.size();
                for (int i = 0; i < parts.size(); ++i) {
                    const QRectF box(i * w, y, w, kClosingLineHeight);
                    const QString t = p.fontMetrics().elidedText(parts[i], Qt::ElideRight, int(box.width()));
                    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, t);
                }
                y += kClosingLineHeight;
            }
        }

        p.setFont(pageFooterFont);
        p.drawText(QRectF(0, l.pageHeight - kPageFooterHeight, l.pageWidth, kPageFooterHeight),
                   Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("第%1页 共%2页").arg(page + 1).arg(pages));
    }
    p.restore();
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
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        renderAll(&writer, tables);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
}
