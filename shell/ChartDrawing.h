#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>

#include <QtCharts/QChart>

class QCoreApplication;
class QPainter;
class QPagedPaintDevice;
struct ChartTable;

// Draws a ChartTable with Qt Charts, one way everywhere: in the window's chart view, on paper,
// and into PNG and PDF files (also from jjgz-cli, without a screen). Qt Charts draws on
// QtWidgets' graphics scene, so this lives in the chart library, never in the core.
//
// The chart itself carries the bars, axes and legend. The heading (title, subtitle, notes) is
// the table's and is laid out apart from it, wrapped to the width: the window shows it in
// labels above the chart, a page or a picture draws it above the chart (paint()). Axis labels
// are never shortened with "...".
//
//   QChart *chart = ChartDrawing::build(table);   // for a QChartView, which takes it
//   ChartDrawing::writePng(table, "daily.png", {1200, 800});
namespace ChartDrawing {

// The size of a picture unless asked for another.
inline constexpr QSize DefaultSize{1200, 800};

// A new chart of a table with categories (the caller or the view it is given to owns it). Every
// bar set carries the index of its table series as property "series" (-1: a set that only
// keeps the place of another axis's bars, or names the accent colour in the legend).
QChart *build(const ChartTable &table);

// The table's category of a bar set's index (bars lie from the top down, so their sets count
// from the bottom up).
int categoryOf(const ChartTable &table, int barIndex);

// Where the middle of a bar is in the chart's scene, after the chart has its size: what a
// person clicking the bar points at.
QPointF barCentre(const ChartTable &table, QChart *chart, int series, int category);

// The heading and the chart (or, without categories, the empty text) into rect of the
// painter's device: a page, a picture.
void paint(const ChartTable &table, QPainter &painter, const QRectF &rect);

// The pages of a print or PDF: one table a page, landscape, 1 cm margins.
void paintPages(const QList<ChartTable> &tables, QPagedPaintDevice &device);

// Files, each replacing an existing one only when complete. Throw AppError when writing fails.
void writePng(const ChartTable &table, const QString &fileName, const QSize &size = DefaultSize);
void writePdf(const ChartTable &table, const QString &fileName);

// The application object of a program without windows that draws charts (Qt Charts needs the
// widgets' one); the caller chooses the platform (offscreen) first.
std::unique_ptr<QCoreApplication> application(int &argc, char **argv);

} // namespace ChartDrawing
