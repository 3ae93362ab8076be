#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class RecordSetModel;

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
    QString headerLine = QStringLiteral("  %[v1]");    // above the grid, 宋体 11 pt, first page
    QHash<QString, QString> substitutions;             // "%[v1]" -> the window's subtitle
    QList<PrintColumn> columns;
    int rowCount = 0;
    std::function<QString(int row, int column)> cell;  // shown text of a cell
    bool hasFooter = false;

    // The header line with every placeholder replaced.
    QString headerText() const;

    // What a grid shows: its visible columns with titles, widths, alignment and display
    // formats, all rows, and its footer. The model must outlive the table.
    static PrintTable fromModel(const RecordSetModel &model);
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

private:
    struct Layout;
    Layout layout(QPagedPaintDevice *device) const;
    const PrintTable &m_table;
};
