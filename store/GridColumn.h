#pragma once

#include <QColor>
#include <QString>

// One column of a grid over a record set: which field it shows and how. Grids, their Excel
// export and their printout all read the same description.
struct GridColumn {
    enum class Footer { None, Text, Sum };

    QString field;              // record set field shown (by name)
    QString title;              // column title, shown centred
    int width = 64;             // pixels
    QString format;             // display format: "0.00", "0.00000", "0"; "yyyy-MM-dd" for dates
    Qt::Alignment alignment;    // empty: numbers right, everything else left
    bool readOnly = false;      // no typing in this column even in an editable grid
    bool visible = true;
    int tag = 0;                // 0: the user decides visibility; 1: the window does (fixed)
    bool hiddenByDefault = false; // Tag 0: hidden until the user switches it on
    QColor background;          // invalid: the grid's own colour

    Footer footer = Footer::None;
    QString footerText;         // Footer::Text
    QString footerFormat;       // Footer::Sum; empty gives the general number form
    Qt::Alignment footerAlignment; // empty: sums right, texts left

    GridColumn() = default;
    GridColumn(const QString &field, const QString &title, int width, const QString &format = QString())
        : field(field), title(title), width(width), format(format)
    {
    }
};
