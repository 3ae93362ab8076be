#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class GridModel;

// A sheet to save as an Excel file: titles over columns, then the rows. A cell is a number
// (a numeric QVariant), a date (QDate or QDateTime: a real spreadsheet date, which sorts and
// counts as one), text (QString) or empty (null or empty text).
struct ExportColumn {
    QString title;
    int width = 64;        // pixels on screen
    // Excel number format for the column's numbers ("0.00"); empty: General. ExcelTextFormat
    // ("@") makes a text column: every cell of it, numbers too, is stored as text, and so is
    // what is later typed into it (identity numbers, codes with leading zeros).
    QString numberFormat;
};

struct ExportTable {
    QList<ExportColumn> columns;
    QList<QVariantList> rows;
    // A line written under the last row: a grid's totals (footerOf), on request; empty: none.
    QVariantList footer;
    // False: no line of titles, the rows start at the top (a file another program reads in).
    bool titleRow = true;
    // The sheet's name in the workbook; empty: "Sheet" + its number. At most 31 characters,
    // none of []:*?/\ (what the spreadsheets accept).
    QString sheetName;
    // The title row stays in view while the rows scroll (a frozen pane under it).
    bool freezeTitleRow = false;

    // What a grid shows: its visible columns in order with their titles, and all rows of its
    // model. Numeric cells give numbers, a column of dates gives dates (ExcelDateFormat), all
    // others the text the grid shows.
    static ExportTable fromModel(const GridModel &model);
    // The grid's footer line for its visible columns: sums as numbers, rounded as the footer
    // shows them; texts ("合计") as text. Empty when the grid has no footer. Only the windows
    // whose export is a report ask for it: an exported register must import again as it is.
    static QVariantList footerOf(const GridModel &model);

    // The rows and, when there is one, the footer line after them: what the writers write.
    QList<QVariantList> lines() const;
};

// The number format of date columns: 2015-01-03, as the program shows dates.
inline const QString ExcelDateFormat = QStringLiteral("yyyy-mm-dd");
// The format of text columns.
inline const QString ExcelTextFormat = QStringLiteral("@");
// A date cell, and its day number in the 1900 date system of the spreadsheets (days since
// 1899-12-30; the time of day as the fraction).
bool IsDateCell(const QVariant &value);
double ExcelDayNumber(const QVariant &value);

enum class ExcelFormat { Xls, Xlsx };

// The format a file name asks for: ".xlsx" (any letter case) is Xlsx, everything else Xls.
ExcelFormat ExcelFormatOf(const QString &fileName);

// Writes the table to the file, replacing an existing file only once the new one is complete
// (a temporary file in the same folder is renamed over it). Throws AppError when it fails;
// the old file is then left as it was.
void WriteExcelFile(const QString &fileName, const ExportTable &table, ExcelFormat format);
// A workbook of several sheets, one per table, in order.
void WriteExcelFile(const QString &fileName, const QList<ExportTable> &sheets, ExcelFormat format);

// The workbook of a .xls file: BIFF8 records of the "Workbook" stream, before they go into the
// compound file. More than 65535 rows continue on further sheets, each with the titles again
// (named after their sheet with "(2)", "(3)", ... added). Throws AppError for more than 256
// columns, which the format cannot hold, and for a sheet name the spreadsheets refuse.
QByteArray Biff8Workbook(const ExportTable &table);
QByteArray Biff8Workbook(const QList<ExportTable> &sheets);

// The refusal of a sheet name, or empty text.
QString CheckSheetName(const QString &name);

// The two writers behind WriteExcelFile; they write the named file directly.
void WriteXlsFile(const QString &fileName, const QList<ExportTable> &sheets);
void WriteXlsxFile(const QString &fileName, const QList<ExportTable> &sheets);
