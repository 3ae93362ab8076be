#pragma once

#include <QColor>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QPagedPaintDevice;

// What a banded report prints, supplied by its caller: the data rows (the master band runs
// once per row), the columns (the column band repeats across once per column inside each
// row's band), the width of each column, and the values of the names the template uses.
struct BandReportData {
    int rowCount = 0;
    int columnCount = 0;
    // Width of column c (0-based) in screen pixels, 96 to the inch, as a grid shows it.
    std::function<double(int column)> columnWidth;
    // When given and above 0: the width of column c in millimetres as printed (a width the
    // template itself sets), instead of columnWidth at the template's scale.
    std::function<double(int column)> columnWidthMm;
    // The value of a name for a row; column is -1 outside the column band. A null value
    // prints as nothing; numbers go through the object's number format.
    std::function<QVariant(const QString &name, int row, int column)> value;
    // The names the caller answers; a template that uses any other is refused. columnNames
    // are the ones that only have a value inside the column band ("head", "cell").
    QStringList names;
    QStringList columnNames;
};

// One printed object of a band: text with [name] fields, in a box that may be framed and
// filled. Positions and sizes in millimetres from the band's top left; in the column band the
// box takes the column's place and width.
struct BandObject {
    QString text;
    double x = 0;
    double y = 0;
    double width = -1; // master bands: -1 reaches the right edge of the slip
    double height = 0;
    // x and width given as per cent of the slip's width (the widest line of the column band)
    // instead of millimetres, so that a title line spans the table under it.
    bool xPercent = false;
    bool widthPercent = false;
    QString fontFamily;
    double fontSize = 10; // points
    bool bold = false;
    enum class Align { Left, Center, Right, Auto } align = Align::Left; // Auto: numbers right, text centred
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    int frame = 0; // Side flags
    double frameWidth = 0.2;
    QColor fill;      // invalid: no fill
    QString format;   // number format of the values ("0.00")
    bool wrap = true; // text may take more than one line; numbers never do
    double padding = 1;

    // The [name] fields of the text, in order.
    QStringList names() const;
};

struct Band {
    double height = 0;
    QList<BandObject> objects;
};

// A column the template names for its column band ("fields"): which column of the data, in
// the template's order, and its width in millimetres (0: the data's own width).
struct BandField {
    QString field;
    double width = 0;
};

// A text the report would not print whole: too long or too high for its box even at the
// smallest size it may shrink to. where names the object ("column.objects[2]").
struct BandCut {
    QString where;
    QString text;
    int row = 0;
    int column = -1; // -1 outside the column band
};

// A report template: the page, the master band (the top of each row's block), the column
// band repeating across (continued on further lines when the columns pass the page's right
// edge), the master footer band under the columns, and the cut line between two rows' blocks.
// Blocks never break across pages unless one alone is taller than a page.
class BandReport {
public:
    // Reads a template file. what names the kind of template in messages ("工资条模板").
    // Throws AppError naming the file: when it is missing, unreadable or damaged.
    static BandReport load(const QString &fileName, const QString &what = QStringLiteral("报表模板"));
    // The same for template text already read; fileName and what only go into messages.
    static BandReport parse(const QByteArray &text, const QString &fileName,
                            const QString &what = QStringLiteral("报表模板"));

    QString fileName() const { return m_fileName; }
    QPageLayout pageLayout() const { return m_page; }
    const Band &master() const { return m_master; }
    const Band &column() const { return m_column; }
    const Band &masterFooter() const { return m_footer; }
    // The columns the template names, in its order; empty: every column of the data.
    const QList<BandField> &fields() const { return m_fields; }
    // At most this many rows' blocks on a page; 0: as many as fit.
    int slipsPerPage() const { return m_slipsPerPage; }
    // Every name the template uses.
    QStringList names() const;
    // Names used by the objects of the column band.
    QStringList columnBandNames() const;

    // The message a fault of this template is shown with.
    QString faultText(const QString &fault) const;

    // Throws AppError (faultText) when the template uses names the data does not answer, or
    // column names outside the column band. render() checks this first.
    void check(const BandReportData &data) const;

    // Paints every page on the device, which carries its page size and margins (the
    // template's, unless the user changed them in the preview). Throws AppError.
    void render(QPagedPaintDevice *device, const BandReportData &data) const;

    // Writes a PDF of the template's page layout; an existing file is replaced only once the
    // new one is complete, and a failure leaves no partial file. Throws AppError.
    void writePdf(const QString &pdfFile, const BandReportData &data, const QString &title) const;
    // The same PDF in memory.
    QByteArray pdf(const BandReportData &data, const QString &title) const;

    // Every text that render() would not print whole on the device (an amount, a name or a
    // title is never printed cut: a caller refuses to print or to keep such a template).
    // Empty when everything fits.
    QList<BandCut> cutTexts(QPagedPaintDevice *device, const BandReportData &data) const;

private:
    struct Layout;
    Layout layout(QPagedPaintDevice *device, const BandReportData &data) const;
    // The box of a master or footer band object whose band starts at top.
    QRectF bandBox(const BandObject &o, const Layout &l, double top) const;

    QString m_fileName;
    QString m_what;
    QPageLayout m_page;
    Band m_master;
    Band m_column;
    double m_lineGap = 0;     // between lines of the column band
    double m_columnScale = 1; // printed width of a screen pixel of column width
    double m_shrinkToFit = 1; // columns may narrow down to this share to save a line
    QList<BandField> m_fields;
    int m_slipsPerPage = 0;
    Band m_footer;
    double m_cutGap = 0;
    Qt::PenStyle m_cutStyle = Qt::NoPen;
    double m_cutWidth = 0.2;
};
