#pragma once

#include "shell/BandReport.h"
#include "shell/GridPrintRenderer.h"
#include "store/GridColumn.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class GridModel;

// One column of the slips: its title and width as the wage sheet's grid has them.
struct PaySlipColumn {
    QString title;
    int width = 60; // screen pixels
};

// A wage month as the pay slips print it: one slip per worker row, each with the titles of
// the columns above the row's values.
struct PaySlipTable {
    int year = 0;
    int month = 0;
    QString company;
    QList<PaySlipColumn> columns;
    int rowCount = 0;
    // The value of a column in a row as the sheet holds it (a number, text or null), not as
    // the grid shows it: the template formats it.
    std::function<QVariant(int row, int column)> value;

    // The sheet's rows with every column switched on in the column settings, in the grid's
    // order and at its widths, whether or not it fits in the window. The model must outlive
    // the table.
    static PaySlipTable fromSheet(const GridModel &sheet, int year, int month, const QString &company);
};

namespace PaySlips {

// rep/gzbar.frf in the application folder; when the folder has none, the one installed beside
// the program (when that exists; otherwise the folder's, which is then reported missing).
QString templateFile(const QString &appDir);
QString defaultTemplateFile();

// Reads the slip template. Throws AppError naming the file when it is missing or damaged, or
// when its column band has no [head] or no [cell] (slips without titles or values).
BandReport loadTemplate(const QString &fileName);

// What the template is given: "head" (the column's title) and "cell" (its raw value) in the
// column band; "company" and "month" ("2015年3月") anywhere.
BandReportData reportData(const PaySlipTable &table);

// "2015年3月": year and month in decimal, no leading zeros.
QString monthText(int year, int month);

// The slips as a PDF file through the template; nothing is left behind on failure.
void writePdf(const QString &pdfFile, const PaySlipTable &table, const QString &templateFile);

} // namespace PaySlips

// The pay sheet is the wage grid printed whole with this title and line above it.
namespace PaySheet {

QString title(); // "工资发放表"
// "工资月份：2015年3月    单位：甲乙厂"
QString subtitle(int year, int month, const QString &company);

// The fields whose columns say whose row it is: department, worker code, worker name. A pay
// sheet too wide for one page repeats them on every further page of its columns.
QStringList repeatFields();

// The pay sheet as it is printed, from the grid's table (PrintTable::fromModel, or the grid's
// own): its title, the month and company line, the columns to repeat. The window's "工资表"
// and "jjgz-cli paysheet" both print this.
PrintTable printTable(PrintTable grid, int year, int month, const QString &company);

} // namespace PaySheet
