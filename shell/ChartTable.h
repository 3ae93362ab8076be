#pragma once

#include "store/GridColumn.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct ExportTable;

// The numbers of one chart and how it is drawn. The core makes it; the chart library draws it
// on screen, on paper and into PNG and PDF files (shell/ChartDrawing), and the same table is
// the grid of numbers behind the chart, its Excel file and its CSV. Nothing in it needs a
// widget, so jjgz-cli and the tests read it as they read any table.
//
// Bars: one value per category and series. Columns stand on a horizontal axis of categories;
// bars lie along a vertical one (the first category at the top). Stacked kinds pile the
// series of a category onto one another.
struct ChartSeries {
    QString name;           // in the legend and the hover text
    QList<double> values;   // one per category
    int axis = 0;           // 0 the value axis on the left (below for bars), 1 the one on the right
    QString format;         // display format of its values ("0.00"; empty: up to 15 digits)
};

struct ChartTable {
    enum class Kind { Columns, StackedColumns, Bars, StackedBars };
    Kind kind = Kind::Columns;

    QString title;        // "每日产量"
    QString subtitle;     // the period and the filters
    QStringList notes;    // further lines under the subtitle, each whole
    QString emptyText;    // shown in place of the bars when there are no categories

    QStringList categories;  // the axis labels, in order; unique
    QStringList categoryTips; // a fuller text per category for the hover text; empty: the labels
    // Long axes of days label ranges of categories instead of each one (a month under its days).
    struct Range {
        QString label;
        int first = 0;
        int last = 0;
    };
    QList<Range> categoryRanges;
    QString categoryTitle;   // title of the category axis; empty: none
    QString valueTitles[2];  // titles of the value axes

    QList<ChartSeries> series;
    // Bars drawn in the accent colour (categories of series 0), named in the legend as accentName.
    QList<int> accented;
    QString accentName;

    // The numbers behind the chart, as its grid shows them and its files hold them.
    QList<GridColumn> columns;
    QList<QVariantList> rows;

    bool isEmpty() const { return categories.isEmpty(); }
    bool horizontal() const { return kind == Kind::Bars || kind == Kind::StackedBars; }
    bool stacked() const { return kind == Kind::StackedColumns || kind == Kind::StackedBars; }
    // The hover text of a bar: category, series and value ("2015-01-05  金额：1234.50").
    QString barText(int series, int category) const;
    // A value as its series shows it.
    QString valueText(int series, double value) const;

    // The grid of numbers for an Excel file: the columns with their titles, the rows.
    ExportTable exportTable() const;
    // The grid as CSV (RFC 4180 quoting, UTF-8, lines ending in "\n"): the titles, then the rows,
    // numbers in their column's format, dates as yyyy-MM-dd.
    QString csv() const;
};
