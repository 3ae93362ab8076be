#include "shell/BandReport.h"
#include "shell/BandReportTemplate.h"

#include "shell/PrintFonts.h"

#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using BandReportText::kEpsilon;

namespace {

constexpr double kScreenDpi = 96.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
constexpr double kMinFontShare = 0.6; // text shrinks to fit down to this share of its size
constexpr double kMinFontPoints = 5;
// Columns are made wide enough that figures print at their full size and text at no less than
// this (or the object's own size when that is smaller): 7 pt is still read without a glass.
constexpr double kReadablePoints = 7;
constexpr double kMeasureSlack = 1.02; // widths measured a little generously
constexpr double kOneLineText = 40;    // mm: a text up to this long widens its column, a longer one wraps
constexpr double kLineSpacing = 1.2; // of the font size, for text on more than one line
constexpr double kEmAscent = 0.88;   // share of the em box above the baseline in CJK faces

QFont objectFont(const BandObject &o, double devicePerPoint, double share = 1)
{
    QFont f = PrintFonts::font(o.fontFamily);
    f.setPixelSize(std::max(1, int(std::lround(o.fontSize * share * devicePerPoint))));
    f.setBold(o.bold);
    return f;
}

bool isNumber(const QVariant &v)
{
    return v.isValid() && !v.isNull() && IsNumberValue(v);
}

// The text broken into lines no wider than width (when it may wrap), lines spaced at
// kLineSpacing times the font size: the CJK faces' own spacing is too loose for a small cell.
// False when a line is still too wide or the lines too high.
bool layOutText(QTextLayout &layout, const QSizeF &room, Qt::Alignment align, bool mayWrap, double *height)
{
    const double size = layout.font().pixelSize();
    const double spacing = size * kLineSpacing;
    QTextOption option;
    option.setWrapMode(mayWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    bool fits = true;
    QList<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(mayWrap ? room.width() : 1e9);
        fits = fits && line.naturalTextWidth() <= room.width() + 0.5;
        lines << line;
    }
    *height = lines.size() * spacing;
    // One line needs the height of its characters (the em box), more lines their spacing; a
    // lower box would cut the characters at the top and bottom.
    fits = fits && (lines.size() > 1 ? *height : size) <= room.height() + 0.5;
    // Each line centred in its spacing on the ideographs' em box, the block centred in the room.
    const double top = (room.height() - *height) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTextLine &line = lines[i];
        const double free = room.width() - line.naturalTextWidth();
        const double x = align & Qt::AlignRight ? free : align & Qt::AlignHCenter ? free / 2 : 0;
        const double baseline = top + i * spacing + (spacing - size) / 2 + size * kEmAscent;
        line.setPosition(QPointF(x, baseline - line.ascent()));
    }
    layout.endLayout();
    return fits;
}

// The whole text in the box: at the object's size when it fits, otherwise on further lines
// (when it may wrap), otherwise smaller, down to a limit. False when even that does not hold
// it whole (it is then drawn cut). Without a painter it only tells.
// The least share of its size a text of the object shrinks to.
double leastShare(const BandObject &o)
{
    return std::max(kMinFontShare, std::min(1.0, kMinFontPoints / o.fontSize));
}

bool drawFitted(QPainter *p, QPaintDevice *device, const QRectF &box, const QString &text, const BandObject &o,
                double perPoint, Qt::Alignment align, bool mayWrap)
{
    const double minShare = leastShare(o);
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator); // a new line where the text has one
    for (double share = 1;; share = std::max(minShare, share - 0.05)) {
        QTextLayout layout(lines, objectFont(o, perPoint, share), device);
        double height = 0;
        const bool fits = layOutText(layout, box.size(), align, false, &height) ||
                          (mayWrap && layOutText(layout, box.size(), align, true, &height));
        if (fits || share <= minShare) {
            if (!p)
                return fits;
            if (!fits && mayWrap)
                layOutText(layout, box.size(), align, true, &height);
            layout.draw(p, box.topLeft());
            return fits;
        }
    }
}

Qt::Alignment alignmentOf(const BandObject &o, bool numeric)
{
    switch (o.align) {
    case BandObject::Align::Left:
        break;
    case BandObject::Align::Center:
        return Qt::AlignHCenter;
    case BandObject::Align::Right:
        return Qt::AlignRight;
    case BandObject::Align::Auto:
        return numeric ? Qt::AlignRight : Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

// The object's text for a row and column: its fields replaced by the data's values, numbers
// through the object's format. numeric tells whether a field gave a number.
QString objectText(const BandObject &o, const BandReportData &data, int row, int column, bool *numeric)
{
    *numeric = false;
    QString text;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &m : BandReportText::nameField().globalMatch(o.text)) {
        text += o.text.mid(at, m.capturedStart() - at);
        const QVariant v = data.value ? data.value(m.captured(1), row, column) : QVariant();
        if (isNumber(v)) {
            *numeric = true;
            text += FormatValue(v, o.format);
        } else {
            text += FormatValue(v);
        }
        at = m.capturedEnd();
    }
    text += o.text.mid(at);
    return text;
}

// The narrowest box width (device pixels, padding included) in which the object shows the
// text whole: a figure, and a text up to kOneLineText long, on one line at full size; a longer
// text at a readable size at least, on as many lines as the object's height holds.
class WidthNeed {
public:
    WidthNeed(QPaintDevice *device, double perPoint, double perMm) : m_device(device), m_perPoint(perPoint), m_perMm(perMm)
    {
    }

    double operator()(const BandObject &o, const QString &text, bool numeric)
    {
        if (text.isEmpty())
            return 0;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
                                .arg(o.fontFamily)
                                .arg(o.fontSize)
                                .arg(o.bold)
                                .arg(o.padding)
                                .arg(o.height)
                                .arg(o.wrap)
                                .arg(numeric) +
                            text;
        auto it = m_cache.constFind(key);
        if (it == m_cache.cend())
            it = m_cache.insert(key, measure(o, text, numeric) + 2 * o.padding * m_perMm);
        return *it;
    }

private:
    double measure(const BandObject &o, const QString &text, bool numeric) const
    {
        QString lines = text;
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont full = objectFont(o, m_perPoint);
        double natural = 0;
        const QFontMetricsF fm(full, m_device);
        for (const QString &line : text.split(QLatin1Char('\n')))
            natural = std::max(natural, fm.horizontalAdvance(line) * kMeasureSlack);
        // A name or a short title keeps one line at its full size; only a long text wraps.
        if (numeric || !o.wrap || natural <= kOneLineText * m_perMm)
            return natural;
        // Readable, and no smaller than the text may shrink to when it is drawn: a large face
        // measured at 7 points would be drawn at six tenths of its size in a box too narrow.
        const double share = std::max(std::min(1.0, kReadablePoints / o.fontSize), leastShare(o));
        const QSizeF room(0, o.height * m_perMm);
        auto fits = [&](double width) {
            for (double sh : {1.0, share}) {
                QTextLayout layout(lines, objectFont(o, m_perPoint, sh), m_device);
                double height = 0;
                if (layOutText(layout, QSizeF(width / kMeasureSlack, room.height()), Qt::AlignLeft, true, &height))
                    return true;
            }
            return false;
        };
        if (fits(natural * share))
            return natural * share;
        double low = natural * share, high = natural;
        while (high - low > m_perMm * 0.2) {
            const double mid = (low + high) / 2;
            (fits(mid) ? high : low) = mid;
        }
        return high;
    }

    QPaintDevice *m_device;
    double m_perPoint;
    double m_perMm;
    QHash<QString, double> m_cache;
};

} // namespace

// Where everything goes, in device pixels of the paint rectangle.
struct BandReport::Layout {
    double perMm = 1;    // device pixels per millimetre
    double perPoint = 1; // device pixels per point
    double width = 0;    // printable area
    double height = 0;
    struct Cell {
        int column;
        double x, width;
    };
    QList<QList<Cell>> lines; // the column band's lines, the same for every row
    double slipWidth = 0;     // the widest line; the printable width without columns
    // One block of a row on a page: which part of the row's block it is.
    struct Piece {
        int row;
        int firstLine, lineCount; // lines of the column band
        bool master, footer;      // whether the master band / the footer band is in this piece
        double y;                 // top on its page
        bool cutBelow;            // a cut line follows on the same page
    };
    QList<QList<Piece>> pages;
};

BandReport::Layout BandReport::layout(QPagedPaintDevice *device, const BandReportData &data) const
{
    Layout l;
    const int dpi = device->logicalDpiX();
    const QRect paint = device->pageLayout().paintRectPixels(dpi);
    l.perMm = dpi / kMmPerInch;
    l.perPoint = dpi / kPointsPerInch;
    l.width = paint.width();
    l.height = paint.height();

    // The column band across, continued on a further line where a column would pass the
    // right edge. Columns may be narrowed a little (shrinkToFit) when that saves a line: a
    // slip whose last column alone took a second line is hard to read.
    // A column is as wide as in the grid at the template's scale, and at least as wide as its
    // widest value needs (WidthNeed): a five-digit amount never shrinks to fit a narrow column.
    WidthNeed need(device, l.perPoint, l.perMm);
    QList<double> widths; // device pixels at the template's scale
    QList<double> needs;  // the least each column may have
    for (int c = 0; c < data.columnCount; ++c) {
        const double px = data.columnWidth ? std::max(0.0, data.columnWidth(c)) : 0;
        double least = 0;
        for (const BandObject &o : m_column.objects) {
            for (int row = 0; row < data.rowCount; ++row) {
                bool numeric = false;
                const QString text = objectText(o, data, row, c, &numeric);
                least = std::max(least, need(o, text, numeric));
            }
        }
        needs << least;
        // A width the template sets for the column is printed as it stands.
        const double mm = data.columnWidthMm ? data.columnWidthMm(c) : 0;
        widths << std::max(least, mm > 0 ? mm * l.perMm : px / kScreenDpi * kMmPerInch * m_columnScale * l.perMm);
    }
    auto lineUp = [&](double scale) {
        QList<QList<Layout::Cell>> lines;
        double x = 0;
        for (int c = 0; c < data.columnCount; ++c) {
            const double w = std::min(l.width, std::max(needs[c], widths[c] * scale));
            if (lines.isEmpty() || (x + w > l.width + 0.5 && x > 0)) {
                lines.append(QList<Layout::Cell>());
                x = 0;
            }
            lines.last().append({c, x, w});
            x += w;
        }
        return lines;
    };
    l.lines = lineUp(1);
    for (double scale = 0.995; scale >= m_shrinkToFit - kEpsilon && l.lines.size() > 1; scale -= 0.005) {
        QList<QList<Layout::Cell>> fewer = lineUp(scale);
        if (fewer.size() < l.lines.size()) {
            l.lines = fewer;
            break;
        }
    }
    if (l.lines.isEmpty())
        l.lines.append(QList<Layout::Cell>()); // the band still prints once, as a band without columns would
    for (const QList<Layout::Cell> &cells : l.lines)
        if (!cells.isEmpty())
            l.slipWidth = std::max(l.slipWidth, cells.last().x + cells.last().width);
    if (l.slipWidth <= 0)
        l.slipWidth = l.width;
    // The title line spans the slip: a slip of few columns is widened (up to the page) so that
    // each text placed by share keeps its full size on one line beside the others.
    for (const Band *band : {&m_master, &m_footer})
        for (const BandObject &o : band->objects) {
            if (!o.widthPercent || o.width <= 0)
                continue;
            for (int row = 0; row < data.rowCount; ++row) {
                bool numeric = false;
                const QString text = objectText(o, data, row, -1, &numeric);
                BandObject oneLine = o;
                oneLine.wrap = false;
                l.slipWidth = std::max(l.slipWidth, need(oneLine, text, numeric) / (o.width / 100));
                if (o.names().isEmpty())
                    break;
            }
        }
    l.slipWidth = std::min(l.slipWidth, l.width);

    const double master = m_master.height * l.perMm;
    const double footer = m_footer.height * l.perMm;
    const double line = m_column.height * l.perMm;
    const double lineGap = m_lineGap * l.perMm;
    const double cutGap = m_cutGap * l.perMm;
    const int lines = int(l.lines.size());
    const double block = master + lines * line + (lines - 1) * lineGap + footer;

    // Rows are stacked down the page, a cut gap between two; a row's block that does not fit
    // in what is left of the page starts the next page. Only a block taller than a whole page
    // is divided, between two lines of its column band.
    l.pages.append(QList<Layout::Piece>());
    double y = 0;
    auto newPage = [&] {
        l.pages.append(QList<Layout::Piece>());
        y = 0;
    };
    for (int row = 0; row < data.rowCount; ++row) {
        // A page of as many slips as the template allows is full.
        if (m_slipsPerPage > 0 && std::count_if(l.pages.last().cbegin(), l.pages.last().cend(), [](const Layout::Piece &p) {
                                      return p.master;
                                  }) >= m_slipsPerPage)
            newPage();
        if (!l.pages.last().isEmpty()) {
            l.pages.last().last().cutBelow = true;
            y += cutGap;
        }
        if (y + block > l.height + 0.5) {
            if (!l.pages.last().isEmpty()) {
                l.pages.last().last().cutBelow = false;
                newPage();
            }
        }
        if (y + block <= l.height + 0.5) {
            l.pages.last().append({row, 0, lines, true, true, y, false});
            y += block;
            continue;
        }
        // Taller than a page: as many lines as fit on each page.
        int first = 0;
        bool withMaster = true;
        while (first < lines) {
            double h = withMaster ? master : 0;
            int count = 0;
            while (first + count < lines) {
                const double next = h + (count > 0 ? lineGap : 0) + line;
                const bool last = first + count + 1 == lines;
                if (next + (last ? footer : 0) > l.height + 0.5 && count > 0)
                    break;
                h = next;
                ++count;
            }
            const bool withFooter = first + count == lines;
            if (withFooter)
                h += footer;
            l.pages.last().append({row, first, count, withMaster, withFooter, y, false});
            first += count;
            withMaster = false;
            y += h;
            if (first < lines)
                newPage();
        }
    }
    return l;
}

void BandReport::render(QPagedPaintDevice *device, const BandReportData &data) const
{
    check(data);
    PrintFonts::install();
    const Layout l = layout(device, data);
    QPainter p(device);
    if (!p.isActive())
        throw AppError(QStringLiteral("打印设备无法使用"));
    p.setRenderHint(QPainter::Antialiasing, false);

    auto drawObject = [&](const BandObject &o, const QRectF &box, int row, int column) {
        if (o.fill.isValid())
            p.fillRect(box, o.fill);
        bool numeric = false;
        const QString text = objectText(o, data, row, column, &numeric);
        if (!text.isEmpty()) {
            const double pad = o.padding * l.perMm;
            p.save();
            p.setClipRect(box);
            p.setPen(Qt::black);
            drawFitted(&p, device, box.adjusted(pad, 0, -pad, 0), text, o, l.perPoint, alignmentOf(o, numeric),
                       o.wrap && !numeric);
            p.restore();
        }
        if (o.frame) {
            p.setPen(QPen(Qt::black, std::max(1.0, o.frameWidth * l.perMm), Qt::SolidLine, Qt::SquareCap));
            if (o.frame & BandObject::Top)
                p.drawLine(box.topLeft(), box.topRight());
            if (o.frame & BandObject::Bottom)
                p.drawLine(box.bottomLeft(), box.bottomRight());
            if (o.frame & BandObject::Left)
                p.drawLine(box.topLeft(), box.bottomLeft());
            if (o.frame & BandObject::Right)
                p.drawLine(box.topRight(), box.bottomRight());
        }
    };

    auto drawBand = [&](const Band &band, double top, int row) {
        for (const BandObject &o : band.objects)
            drawObject(o, bandBox(o, l, top), row, -1);
    };

    const double master = m_master.height * l.perMm;
    const double line = m_column.height * l.perMm;
    const double lineGap = m_lineGap * l.perMm;
    const double cutGap = m_cutGap * l.perMm;

    for (qsizetype page = 0; page < l.pages.size(); ++page) {
        if (page > 0 && !device->newPage())
            throw AppError(QStringLiteral("打印设备无法换页"));
        for (const Layout::Piece &piece : l.pages[page]) {
            double y = piece.y;
            if (piece.master) {
                drawBand(m_master, y, piece.row);
                y += master;
            }
            for (int i = piece.firstLine; i < piece.firstLine + piece.lineCount; ++i) {
                if (i > piece.firstLine)
                    y += lineGap;
                for (const Layout::Cell &cell : l.lines[i])
                    for (const BandObject &o : m_column.objects)
                        drawObject(o, QRectF(cell.x, y + o.y * l.perMm, cell.width, o.height * l.perMm), piece.row,
                                   cell.column);
                y += line;
            }
            if (piece.footer) {
                drawBand(m_footer, y, piece.row);
                y += m_footer.height * l.perMm;
            }
            if (piece.cutBelow && m_cutStyle != Qt::NoPen) {
                p.setPen(QPen(Qt::black, std::max(1.0, m_cutWidth * l.perMm), m_cutStyle, Qt::FlatCap));
                const double cy = y + cutGap / 2;
                p.drawLine(QPointF(0, cy), QPointF(l.width, cy));
            }
        }
    }
}

void BandReport::writePdf(const QString &pdfFile, const BandReportData &data, const QString &title) const
{
    check(data);
    const QString shown = QDir::toNativeSeparators(pdfFile);
    // Written beside the file under a temporary name and renamed when complete.
    QSaveFile file(pdfFile);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        writer.setResolution(300);
        writer.setPageLayout(m_page);
        render(&writer, data);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1（%2）").arg(shown, file.errorString()));
}

QRectF BandReport::bandBox(const BandObject &o, const Layout &l, double top) const
{
    const double x = o.xPercent ? o.x / 100 * l.slipWidth : o.x * l.perMm;
    // Left open, an object reaches the slip's right edge, or the page's when it starts right of
    // the slip.
    const double right = x < l.slipWidth - l.perMm ? l.slipWidth : l.width;
    const double w = o.width < 0 ? right - x : o.widthPercent ? o.width / 100 * l.slipWidth : o.width * l.perMm;
    return QRectF(x, top + o.y * l.perMm, std::min(w, l.width - x), o.height * l.perMm);
}

QByteArray BandReport::pdf(const BandReportData &data, const QString &title) const
{
    check(data);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        writer.setResolution(300);
        writer.setPageLayout(m_page);
        render(&writer, data);
    }
    return buffer.data();
}

// The boxes are those render() draws, row by row; a box's place on its page does not change
// what fits in it.
QList<BandCut> BandReport::cutTexts(QPagedPaintDevice *device, const BandReportData &data) const
{
    check(data);
    PrintFonts::install();
    const Layout l = layout(device, data);
    QList<BandCut> cuts;
    QHash<QString, bool> known; // the same text in a box of the same size fits the same way
    auto test = [&](const BandObject &o, const QString &where, const QRectF &box, int row, int column) {
        bool numeric = false;
        const QString text = objectText(o, data, row, column, &numeric);
        if (text.isEmpty())
            return;
        const double pad = o.padding * l.perMm;
        const QRectF room = box.adjusted(pad, 0, -pad, 0);
        const QString key = QStringLiteral("%1|%2|%3|").arg(where).arg(room.width()).arg(room.height()) + text;
        auto it = known.constFind(key);
        if (it == known.cend())
            it = known.insert(key, room.width() > 0 && drawFitted(nullptr, device, room, text, o, l.perPoint,
                                                                  alignmentOf(o, numeric), o.wrap && !numeric));
        if (!*it)
            cuts.append({where, text, row, column});
    };
    auto testBand = [&](const Band &band, const QString &name, int row) {
        for (qsizetype i = 0; i < band.objects.size(); ++i)
            test(band.objects[i], QStringLiteral("%1.objects[%2]").arg(name).arg(i + 1),
                 bandBox(band.objects[i], l, 0), row, -1);
    };
    for (int row = 0; row < data.rowCount; ++row) {
        testBand(m_master, QStringLiteral("master"), row);
        for (const QList<Layout::Cell> &cells : l.lines)
            for (const Layout::Cell &cell : cells)
                for (qsizetype i = 0; i < m_column.objects.size(); ++i) {
                    const BandObject &o = m_column.objects[i];
                    test(o, QStringLiteral("column.objects[%1]").arg(i + 1),
                         QRectF(cell.x, o.y * l.perMm, cell.width, o.height * l.perMm), row, cell.column);
                }
        testBand(m_footer, QStringLiteral("masterFooter"), row);
    }
    return cuts;
}
