#pragma once

#include <QHash>
#include <QList>
#include <QPageLayout>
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
    QString field;               // the field the column shows; names the columns that repeat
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
    // A table too wide for one page at a readable size continues its columns on further pages;
    // each of them repeats, at its left, the columns that show these fields (the ones that say
    // whose row it is), in the table's order.
    QStringList repeatFields;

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
//
// Nothing is cut: a column is at least as wide as its widest number and its title on up to
// three lines; a longer text wraps inside its cell and the row grows; the title, the header
// line and the closing lines wrap across the page. The grid is scaled to the page width, its
// text no smaller than MinimumPoints. A grid that does not fit across the page at that size
// continues its columns on further pages (with the repeatFields columns again at their left),
// at the largest size that needs no more of them; over, then down: the pages of the same rows
// follow one another.
class GridPrintRenderer {
public:
    // The smallest cell text (points): a row of figures in 7 pt is still read without a glass,
    // the size of the small print of a bank statement. The cells are 9 pt at full size.
    static constexpr double MinimumPoints = 7.0;

    explicit GridPrintRenderer(const PrintTable &table);

    // Paints every page on the device (which must already carry its page size and margins).
    void render(QPagedPaintDevice *device) const;
    int pageCount(QPagedPaintDevice *device) const;

    // How many pages across the table takes on the page: 1 when its columns fit at a readable size.
    int partCount(const QPageLayout &page) const;
    // The cell text size (points) the table is printed in on the page.
    double cellPoints(const QPageLayout &page) const;

    // Portrait, or landscape when some table's columns do not fit across the portrait page at
    // a readable size. The page layout of a print preview and of writePdf is chosen so.
    static QPageLayout::Orientation orientation(const QList<PrintTable> &tables, const QPageLayout &page);
    // A4 with 1 cm margins, turned as orientation() says.
    static QPageLayout pageLayout(const QList<PrintTable> &tables);

    // Writes an A4 PDF file (replacing an existing one only once complete). Throws AppError.
    static void writePdf(const QString &fileName, const PrintTable &table);

    // Several tables one after the other on the same device, each from a new page and with
    // its own page numbers (one statement per worker in one file).
    static void renderAll(QPagedPaintDevice *device, const QList<PrintTable> &tables);
    static void writePdf(const QString &fileName, const QList<PrintTable> &tables);

private:
    struct Layout;
    Layout layout(double pageWidth, double pageHeight) const;
    void paint(QPainter &p, QPagedPaintDevice *device, bool startsDocument) const;
    const PrintTable &m_table;
};
