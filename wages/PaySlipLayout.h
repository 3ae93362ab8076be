#pragma once

#include "shell/BandReport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The font of a text on the slip.
struct SlipFont {
    QString family = QStringLiteral("宋体");
    double size = 10; // points
    bool bold = false;
    bool operator==(const SlipFont &) const = default;
};

// A text box of the slip's title line or footer: free text with fields ([company], [month],
// [wkcode], [wkname], [bmname]), placed from the left and as wide as a share of the slip's
// width ("40%") or a length in millimetres.
struct SlipBox {
    QString text;
    double x = 0;
    bool xPercent = true;
    double width = -1; // -1: to the slip's right edge
    bool widthPercent = true;
    SlipFont font;
    QString align = QStringLiteral("left"); // left, center, right
    bool operator==(const SlipBox &) const = default;
};

// A pay slip template as the template window changes it. It works on the JSON document itself,
// so that whatever the window does not show (frames, fills, padding, objects written by hand)
// is kept as the file had it; toText() writes it back in the file's form (docs/PAYSLIP-TEMPLATE.md).
//
//   PaySlipLayout l = PaySlipLayout::fromText(text);    // a text parseTemplate accepted
//   l.setFields({{"wkname", 0}, {"f3", 25}});           // the slip's columns, in order
//   l.setFont(PaySlipLayout::Cell::Value, {"宋体", 12, true});
//   l.setSlipsPerPage(4);
//   PaySlips::parseTemplate(l.toText(), file);          // what printing will read
class PaySlipLayout {
public:
    PaySlipLayout() = default;
    // Throws AppError when the text is not a JSON object.
    static PaySlipLayout fromText(const QByteArray &text);
    QByteArray toText() const;

    // --- The page.
    // "A3", "A4", "A5", "B5", "Letter"; empty for a size given in millimetres.
    QString pageSize() const;
    void setPageSize(const QString &size);
    bool landscape() const;
    void setLandscape(bool landscape);
    // At most this many slips on a page; 0: as many as fit.
    int slipsPerPage() const;
    void setSlipsPerPage(int count);
    // The space between two slips, where the cut line runs (mm).
    double gap() const;
    void setGap(double mm);
    // dash, dot, solid, none.
    QString cutStyle() const;
    void setCutStyle(const QString &style);

    // --- The table of the slip: a column per field, its title above its value.
    // The template's own columns; empty: those the wage sheet shows, in its order.
    QList<BandField> fields() const;
    // An empty list makes the slips follow the wage sheet again.
    void setFields(const QList<BandField> &fields);

    // The title row ([head]) and the value row ([cell]) of the table.
    enum class Cell { Head, Value };
    SlipFont font(Cell cell) const;
    void setFont(Cell cell, const SlipFont &font);
    // The row's height (mm); the rows below move with it.
    double height(Cell cell) const;
    void setHeight(Cell cell, double mm);
    // The number format of the values ("0.00", "#,##0.00"; empty: as the number is).
    QString valueFormat() const;
    void setValueFormat(const QString &format);

    // --- The title line above the table and the footer under it.
    enum class Band { Title, Footer };
    QList<SlipBox> boxes(Band band) const;
    void setBox(Band band, int index, const SlipBox &box);
    // A new box at the right end of the band (a band without height gets one).
    void addBox(Band band, const SlipBox &box);
    void removeBox(Band band, int index);
    // The box and its neighbour to the right (index + 1) change places: the one on the right
    // starts where the left one started and the other follows it, each keeping its width.
    void swapBoxes(Band band, int index);
    double bandHeight(Band band) const;
    // Every box of the band grows or shrinks with it.
    void setBandHeight(Band band, double mm);

private:
    QJsonValue at(const QStringList &path) const;
    void setAt(const QStringList &path, const QJsonValue &value);
    QString bandKey(Band band) const;
    int cellObject(Cell cell) const; // index in column.objects, -1 when none
    QJsonObject boxJson(const SlipBox &box, const QJsonObject &kept) const;

    QJsonObject m_doc;
};
