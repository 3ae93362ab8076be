#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class GridModel;

// A grid as it is printed: page title, one line of text above the grid, column titles, rows
// and the footer row.
struct PrintColumn {
    QString title;
    int width = 64;              // screen pixels; the printout scales all columns to the page width
    Qt::Alignment alignment = Qt::AlignLeft;
    QString footer;
    Qt::Alignment footerAlignment = Qt::AlignLeft;
};

struct PrintTable {
    QString title;                                     // page header, centred, 宋体 bold 21 px
    QString headerLine = QStringLiteral("  %[v1]");    // above the grid, 宋体 11 pt, first page (see below)
    QHash<QString, QString> substitutions;             // "%[v1]" -> the window's subtitle
    QList<PrintColumn> columns;
    int rowCount = 0;
    std::function<QString(int row, int column)> cell;  // shown text of a cell
    bool hasFooter = false;
    std::function<bool(int row)> boldRow;              // rows printed in bold (subtotals); none if unset
    bool boldFooter = false;
    bool headerOnEveryPage = false;                    // the header line above the grid on every page
    // Lines under the grid and its footer, on the last page (or on a further one when it is
    // full), 宋体 11 pt: notes, signature lines. A tab divides a line into columns of equal width;
    // an empty line leaves a gap.
    QStringList closingLines;

    // The header line with every placeholder replaced.
    QString headerText() const;

    // What a grid shows: its visible columns with titles, widths, alignment and display
    // formats, all rows, and its footer. The model must outlive the table.
    static PrintTable fromModel(const GridModel &model);
};

// Lays a PrintTable out on pages: 1 cm margins (taken from the device's page layout), the
// title and page numbers on every page, the header line on the first page, column titles
// repeated on every page and the footer row after the last row. The same renderer draws the
// print preview and writes PDF files.
class GridPrintRenderer {
public:
    explicit GridPrintRenderer(const PrintTable &table);

    // Paints every page on the device (which must already carry its page size and margins).
    void render(QPagedPaintDevice *device) const;
    int pageCount(QPagedPaintDevice *device) const;

    // Writes an A4 PDF file (replacing an existing one only once complete). Throws AppError.
    static void writePdf(const QString &fileName, const PrintTable &table);

    // Several tables one after the other on the same device, each from a new page and with
    // its own page numbers (one statement per worker in one file).
    static void renderAll(QPagedPaintDevice *device, const QList<PrintTable> &tables);
    static void writePdf(const QString &fileName, const QList<PrintTable> &tables);

private:
    struct Layout;
    Layout layout(QPagedPaintDevice *device) const;
    void paint(QPainter &p, QPagedPaintDevice *device, bool startsDocument) const;
    double closingHeight() const;
    const PrintTable &m_table;
};
