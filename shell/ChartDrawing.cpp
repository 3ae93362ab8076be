/*
 * Turns a ChartTable into a Qt Charts QChart and draws it, under the table's heading, onto a
 * painter's device, a PNG image or a PDF page. build() makes one bar series per value axis it
 * uses, and uses two axes only when the chart is not stacked and both carry series. It then adds
 * the category and value axes, and for horizontal charts with few categories it adds value labels
 * that move whenever the plot area changes. Horizontal charts list categories from the bottom up,
 * so build(), categoryOf() and barPoint() each map table category c to bar n-1-c. paintPages(),
 * writePng() and writePdf() all go through paint(), which lays out at a logical width, draws the
 * heading and renders a temporary chart from build().
 */
#include "shell/ChartDrawing.h"

#include "shell/ChartTable.h"
#include "shell/PrintFonts.h"
#include "store/AppError.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <memory>
#include <vector>

namespace ChartDrawing {

namespace {

// Colours that stay apart from one another on screen and on paper, one per series in order.
const QColor kColours[] = {QColor(0x2F, 0x6E, 0xBA), QColor(0x3C, 0xA0, 0x5A), QColor(0x8E, 0x5C, 0xB8),
                           QColor(0x1B, 0x9E, 0xA8), QColor(0xC9, 0xA2, 0x27), QColor(0xD0, 0x4E, 0x6F),
                           QColor(0x6B, 0x7F, 0x99), QColor(0x9B, 0x6A, 0x3F), QColor(0x5B, 0xB3, 0xE6),
                           QColor(0x7F, 0xA8, 0x3A), QColor(0xA0, 0xA0, 0xA0)};
// The colour of the accented bars of series 0 (their selected colour), and of the square that
// names them in the legend.
const QColor kAccent(0xE0, 0x7B, 0x22);

// The logical width pictures and pages are laid out at; a larger device scales it up whole.
constexpr double kLayoutWidth = 1400;
// Most categories that carry their value as a label beside the bar.
constexpr int kLabelledBars = 40;
// Columns whose labels stand upright beyond this many.
constexpr int kUprightLabelsFrom = 14;

QColor colourOf(int series)
{
    // With eleven colours, series 11 cycles back to the first colour and series 12 takes the
    // second.
    constexpr int n = int(sizeof(kColours) / sizeof(kColours[0]));
    return kColours[series % n];
}

QFont chartFont(double pixels, bool bold = false)
{
    PrintFonts::install();
    QFont f = PrintFonts::font(QStringLiteral("黑体"));
    // The pixel size is truncated, so 13.7 becomes 13.
    f.setPixelSize(int(pixels));
    f.setBold(bold);
    return f;
}

QAbstractBarSeries *newSeries(ChartTable::Kind kind)
{
    switch (kind) {
    case ChartTable::Kind::Columns:
        return new QBarSeries;
    case ChartTable::Kind::StackedColumns:
        return new QStackedBarSeries;
    case ChartTable::Kind::Bars:
        return new QHorizontalBarSeries;
    case ChartTable::Kind::StackedBars:
        return new QHorizontalStackedBarSeries;
    }
    // Reached only for a kind outside the four cases, which then draws as plain columns.
    return new QBarSeries;
}

double valueAt(const ChartSeries &s, int category)
{
    // A series shorter than the category list counts as 0 for the missing categories: three values
    // asked for category 5 give 0.
    return category < s.values.size() ? s.values[category] : 0.0;
}

// The lowest and highest value an axis must show: bars start at 0; stacks add up.
std::pair<double, double> extent(const ChartTable &t, int axis)
{
    // Both ends start at 0, so all-positive data still has lo 0. For a category with values 3, -2
    // and 4, a stacked table gives up 7 and down -2, and an unstacked one gives up 4 and down -2.
    double lo = 0, hi = 0;
    for (int c = 0; c < t.categories.size(); ++c) {
        double up = 0, down = 0;
        for (const ChartSeries &s : t.series) {
            if (s.axis != axis)
                continue;
            const double v = valueAt(s, c);
            if (t.stacked()) {
                (v >= 0 ? up : down) += v;
            } else {
                up = std::max(up, v);
                down = std::min(down, v);
            }
        }
        hi = std::max(hi, up);
        lo = std::min(lo, down);
    }
    return {lo, hi};
}

QValueAxis *valueAxis(const ChartTable &t, int axis, bool labelled)
{
    auto *a = new QValueAxis;
    a->setTitleText(t.valueTitles[axis]);
    auto [lo, hi] = extent(t, axis);
    // All-zero data still gets the range 0 to 1 instead of an empty one.
    if (lo == 0 && hi == 0)
        hi = 1;
    // Room beyond the longest bar for its value.
    if (labelled) {
        // With lo 0 and hi 100, hi becomes 115. A negative lo widens from the already-raised hi:
        // lo -10 and hi 100 give hi 116.5 and lo -28.975.
        hi += (hi - lo) * 0.15;
        if (lo < 0)
            lo -= (hi - lo) * 0.15;
    }
    a->setRange(lo, hi);
    a->applyNiceNumbers();
    // The format is chosen after the nice numbers have set the range: a span of 10 or more shows
    // whole numbers, a smaller span two decimals.
    a->setLabelFormat(a->max() - a->min() >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    a->setTruncateLabels(false);
    return a;
}

void styleAxis(QAbstractAxis *a)
{
    a->setLabelsFont(chartFont(13));
    a->setTitleFont(chartFont(13, true));
    a->setTruncateLabels(false);
}

// The rectangle of the heading's lines at width w, in the order title, subtitle, notes.
struct Heading {
    QString text;
    QFont font;
    double height = 0;
};

QList<Heading> headingLines(const ChartTable &t, double width)
{
    QList<Heading> lines;
    const auto add = [&](const QString &text, const QFont &font) {
        if (text.isEmpty())
            return;
        const QFontMetricsF fm(font);
        // The height comes from the word-wrapped box in a very tall rectangle at the given width,
        // plus 4 pixels between lines. Empty texts were skipped above, so they leave no blank
        // line.
        const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, text);
        lines << Heading{text, font, r.height() + 4};
    };
    add(t.title, chartFont(24, true));
    add(t.subtitle, chartFont(14));
    for (const QString &n : t.notes)
        add(n, chartFont(14));
    return lines;
}

// A point on a bar in the chart's own coordinates: across its middle, at the given share of its
// length from where it starts (0.5 its middle, 1 its end).
QPointF barPoint(const ChartTable &t, QChart *chart, int series, int category, double share)
{
    const int n = int(t.categories.size());
    // Horizontal bars count from the bottom, so with 5 categories category 0 is bar 4.
    const int bar = t.horizontal() ? n - 1 - category : category;
    for (QAbstractSeries *as : chart->series()) {
        auto *bs = qobject_cast<QAbstractBarSeries *>(as);
        if (!bs)
            continue;
        const QList<QBarSet *> sets = bs->barSets();
        for (qsizetype j = 0; j < sets.size(); ++j) {
            if (sets[j]->property("series").toInt() != series)
                continue;
            // Several bar series share each category's room in their order.
            int count = 0, index = 0;
            for (QAbstractSeries *other : chart->series())
                if (qobject_cast<QAbstractBarSeries *>(other)) {
                    if (other == bs)
                        index = count;
                    ++count;
                }
            const double room = 1.0 / count;
            // Along is the position on the category axis, where each bar index is the middle of
            // its slot. With two bar series and index 1, room is 0.5, so along = bar + 0.5 + 0.25
            // - 0.5 = bar + 0.25.
            double along = bar + room * index + room / 2 - 0.5;
            const double own = valueAt(t.series[series], category);
            double value = own * share;
            // In a stack the point starts from the earlier series whose values have the same sign
            // as this one, so a positive segment ends at the earlier positives plus its own value.
            if (t.stacked()) {
                for (int s = 0; s < series; ++s)
                    if (const double v = valueAt(t.series[s], category); (v >= 0) == (own >= 0))
                        value += v;
            } else {
                const double k = double(sets.size());
                // Side-by-side sets share the series' bar width within its room. With k = 3 sets,
                // set 0 moves left by one set's width and set 2 moves right by one.
                along += (double(j) - (k - 1) / 2) * bs->barWidth() * room / k;
            }
            const QPointF at = t.horizontal() ? QPointF(value, along) : QPointF(along, value);
            return chart->mapToPosition(at, bs);
        }
    }
    // The null point is returned when no bar set carries that series index.
    return QPointF();
}

// The value of each bar beside its end, in its series' format (amounts with their two decimals,
// which the chart's own labels would not keep), moved along whenever the plot changes size. The
// labels take no mouse: hovering and clicking reach the bars under them.
void labelBars(const ChartTable &t, QChart *chart)
{
    struct Label {
        QGraphicsSimpleTextItem *item;
        int series, category;
        double value;
    };
    // The labels and a copy of the table are shared pointers held by the lambda below. The
    // connection keeps that lambda after this function returns and after the caller's table is
    // gone.
    auto labels = std::make_shared<std::vector<Label>>();
    const QFont font = chartFont(12);
    for (int s = 0; s < t.series.size(); ++s)
        for (int c = 0; c < t.categories.size(); ++c) {
            const double v = valueAt(t.series[s], c);
            auto *item = new QGraphicsSimpleTextItem(t.valueText(s, v), chart);
            item->setFont(font);
            item->setAcceptedMouseButtons(Qt::NoButton);
            item->setAcceptHoverEvents(false);
            item->setZValue(10);
            labels->push_back({item, s, c, v});
        }
    const auto table = std::make_shared<ChartTable>(t);
    const auto place = [chart, table, labels] {
        for (const Label &l : *labels) {
            const QPointF end = barPoint(*table, chart, l.series, l.category, 1.0);
            const QRectF box = l.item->boundingRect();
            // Positive values sit 4 pixels past the bar's end. Negative ones sit 4 pixels before
            // it, shifted left by their own width.
            const double x = l.value >= 0 ? end.x() + 4 : end.x() - 4 - box.width();
            l.item->setPos(x, end.y() - box.height() / 2);
        }
    };
    // With chart as the context object, the connection ends when the chart is destroyed. The call
    // below places the labels once before any resize.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, place);
    place();
}

} // namespace

int categoryOf(const ChartTable &table, int barIndex)
{
    // Its own inverse: with 5 categories, index 0 gives category 4 and category 4 gives index 0.
    return table.horizontal() ? int(table.categories.size()) - 1 - barIndex : barIndex;
}

QChart *build(const ChartTable &t)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(6, 6, 6, 6));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(chartFont(13));
    // A single series needs no legend unless the accent entry has to be named.
    chart->legend()->setVisible(t.series.size() > 1 || !t.accented.isEmpty());

    const int n = int(t.categories.size());
    const bool horizontal = t.horizontal();
    bool axisUsed[2] = {false, false};
    for (const ChartSeries &s : t.series)
        axisUsed[s.axis == 1 ? 1 : 0] = true;
    // Bars on two value axes (a day's amount and pieces): one bar series per axis; the chart
    // puts the bars of several bar series side by side. Stacks share one axis.
    const bool twoAxes = axisUsed[0] && axisUsed[1] && !t.stacked();
    // Value labels appear only on horizontal charts with at most 40 categories.
    const bool labelled = horizontal && n <= kLabelledBars;

    QList<QAbstractBarSeries *> barSeries;
    for (int axis = 0; axis < (twoAxes ? 2 : 1); ++axis) {
        QAbstractBarSeries *bs = newSeries(t.kind);
        // Records which value axis this bar series attaches to later: its own on two axes,
        // otherwise the only axis its series use.
        bs->setProperty("axis", twoAxes ? axis : (axisUsed[0] ? 0 : 1));
        for (int s = 0; s < t.series.size(); ++s) {
            const ChartSeries &ts = t.series[s];
            if (twoAxes && (ts.axis == 1 ? 1 : 0) != axis)
                continue;
            auto *set = new QBarSet(ts.name);
            set->setProperty("series", s);
            set->setColor(colourOf(s));
            // Above 60 categories each bar's border takes the fill colour instead of white.
            set->setBorderColor(n > 60 ? colourOf(s) : Qt::white);
            for (int i = 0; i < n; ++i)
                set->append(valueAt(ts, categoryOf(t, i)));
            // Accents apply only to the first series, and their table categories are converted to
            // bar indexes.
            if (s == 0 && !t.accented.isEmpty()) {
                set->setSelectedColor(kAccent);
                QList<int> bars;
                for (int c : t.accented)
                    bars << (horizontal ? n - 1 - c : c);
                set->selectBars(bars);
            }
            bs->append(set);
        }
        // Bar width is 0.8 of the category slot on two axes, 0.6 for a single series and 0.7 for
        // several.
        bs->setBarWidth(twoAxes ? 0.8 : (t.series.size() == 1 ? 0.6 : 0.7));
        chart->addSeries(bs);
        barSeries << bs;
    }
    // The accent colour in the legend: a series without points whose marker is a square of it
    // (another bar series would take half of every category's room).
    if (!t.accented.isEmpty()) {
        auto *legendOnly = new QScatterSeries;
        legendOnly->setName(t.accentName);
        legendOnly->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        legendOnly->setColor(kAccent);
        legendOnly->setBorderColor(kAccent);
        chart->addSeries(legendOnly);
    }

    // The category axis: each category labelled, or ranges of them (the months of a long
    // period of days).
    QAbstractAxis *categories;
    // Range labels are used only on vertical charts. A range whose last category is 30 ends at
    // 30.5, that category's right edge, and the first range starts at -0.5.
    if (!t.categoryRanges.isEmpty() && !horizontal) {
        auto *ranges = new QCategoryAxis;
        ranges->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
        ranges->setRange(-0.5, n - 0.5);
        for (const ChartTable::Range &r : t.categoryRanges)
            ranges->append(r.label, r.last + 0.5);
        ranges->setStartValue(-0.5);
        categories = ranges;
    } else {
        auto *axis = new QBarCategoryAxis;
        QStringList labels = t.categories;
        if (horizontal)
            std::reverse(labels.begin(), labels.end());
        axis->append(labels);
        // More than 14 vertical categories turn their labels upright.
        if (!horizontal && n > kUprightLabelsFrom)
            axis->setLabelsAngle(-90);
        categories = axis;
    }
    categories->setTitleText(t.categoryTitle);
    styleAxis(categories);
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    for (QAbstractBarSeries *bs : barSeries)
        bs->attachAxis(categories);

    QValueAxis *values[2] = {nullptr, nullptr};
    for (int axis = 0; axis < 2; ++axis) {
        // An unstacked chart that uses axis 0 needs no separate axis 1: all of its series share
        // axis 0.
        if (!axisUsed[axis] || (!twoAxes && axis == 1 && axisUsed[0]))
            continue;
        values[axis] = valueAxis(t, axis, labelled);
        styleAxis(values[axis]);
        const Qt::Alignment side =
            horizontal ? (axis == 0 ? Qt::AlignBottom : Qt::AlignTop) : (axis == 0 ? Qt::AlignLeft : Qt::AlignRight);
        chart->addAxis(values[axis], side);
    }
    for (QAbstractBarSeries *bs : barSeries) {
        const int axis = bs->property("axis").isValid() ? bs->property("axis").toInt() : 0;
        // Falls back to the other value axis when its own was not created.
        bs->attachAxis(values[axis] ? values[axis] : values[axis == 0 ? 1 : 0]);
    }
    if (labelled)
        labelBars(t, chart);
    return chart;
}

QPointF barCentre(const ChartTable &t, QChart *chart, int series, int category)
{
    // barPoint() gives chart coordinates, and the view works in the scene's.
    return chart->mapToScene(barPoint(t, chart, series, category, 0.5));
}

void paint(const ChartTable &t, QPainter &painter, const QRectF &rect)
{
    // Layout never shrinks below 1400 logical units: a 2800-wide target gives scale 2 and an area
    // 1400 wide, while a 1200-wide one keeps scale 1 at its own width.
    const double scale = std::max(1.0, rect.width() / kLayoutWidth);
    const QRectF area(0, 0, rect.width() / scale, rect.height() / scale);
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(area, Qt::white);

    double y = 8;
    painter.setPen(Qt::black);
    for (const Heading &h : headingLines(t, area.width() - 20)) {
        painter.setFont(h.font);
        painter.drawText(QRectF(10, y, area.width() - 20, h.height), Qt::TextWordWrap | Qt::AlignHCenter, h.text);
        y += h.height;
    }
    // The plot fills what the heading leaves, at least 1 unit high.
    const QRectF plot(0, y + 4, area.width(), std::max(1.0, area.height() - y - 4));
    if (t.isEmpty()) {
        painter.setFont(chartFont(20));
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, t.emptyText);
    } else {
        // The scene is local, so the chart built for this one paint is destroyed when the branch
        // ends.
        QGraphicsScene scene;
        QChart *chart = build(t);
        scene.addItem(chart); // the scene owns it
        chart->setGeometry(QRectF(QPointF(0, 0), plot.size()));
        scene.setSceneRect(QRectF(QPointF(0, 0), plot.size()));
        scene.render(&painter, plot, scene.sceneRect());
    }
    painter.restore();
}

void paintPages(const QList<ChartTable> &tables, QPagedPaintDevice &device)
{
    QPainter painter(&device);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // Every table after the first starts a new page.
        if (i > 0)
            device.newPage();
        // Each table fills the whole printable area in device pixels.
        paint(tables[i], painter, QRectF(0, 0, device.width(), device.height()));
    }
}

void writePng(const ChartTable &table, const QString &fileName, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter ends with its block, before the image is saved.
        QPainter painter(&image);
        paint(table, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QSaveFile file(fileName);
    // Any failed step throws with the native path. Only a successful commit replaces the existing
    // file.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
}

void writePdf(const ChartTable &table, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
    {
        // The writer's block closes before commit, so the PDF is finished when the file is
        // committed.
        QPdfWriter writer(&file);
        writer.setTitle(table.title);
        writer.setCreator(QStringLiteral("工资管理系统"));
        // The page is A4 landscape at 300 dpi with 10 mm margins.
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        paintPages({table}, writer);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
}

std::unique_ptr<QCoreApplication> application(int &argc, char **argv)
{
    // Returns a full QApplication, not the bare core one, because Qt Charts needs the widgets'
    // application object.
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace ChartDrawing
