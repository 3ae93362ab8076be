#pragma once

#include "shell/BandReport.h"
#include "shell/GridPrintRenderer.h"
#include "store/GridColumn.h"
#include "store/WageMonth.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class GridModel;

// One column of the slips: its title and width as the wage sheet's grid has them.
struct PaySlipColumn {
    QString title;
    int width = 60;    // screen pixels
    QString field;     // the sheet's field: bmname, wkcode, wkname, sex, f1, f2, ...
    bool shown = true; // switched on in the wage sheet's column settings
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

    // The sheet's rows with every column the user may switch on, in the grid's order and at its
    // widths, each marked shown as the column settings have it, whether or not it fits in the
    // window. The model must outlive the table.
    static PaySlipTable fromSheet(const GridModel &sheet, const WageMonth &month, const QString &company);

    // The column showing the field, -1 when none does.
    int columnOf(const QString &field) const;
    // The row's value of a field (wkcode, wkname, ...) as text; empty when the table has none.
    QString text(int row, const QString &field) const;
    // The same month with only the row: one worker's slip.
    PaySlipTable oneRow(int row) const;
};

namespace PaySlips {

// rep/gzbar.frf in the application folder; when the folder has none, the one installed beside
// the program (when that exists; otherwise the folder's, which is then reported missing).
QString templateFile(const QString &appDir);
QString defaultTemplateFile();

// Reads the slip template. Throws AppError naming the file when it is missing or damaged, or
// when its column band has no [head] or no [cell] (slips without titles or values), or names a
// column the wage sheet does not have.
BandReport loadTemplate(const QString &fileName);
// The same for template text not (yet) in a file; fileName goes into the messages.
BandReport parseTemplate(const QByteArray &text, const QString &fileName);

// The fields a template's column band may name, with their titles: the worker's columns
// (部门名称, 员工代码, 员工姓名, 性别); items are fN, titled by the month.
QStringList workerFields();
QString workerFieldTitle(const QString &field);
bool isItemField(const QString &field);

// What the template is given: "head" (the column's title) and "cell" (its raw value) in the
// column band; "company", "month" ("2015年3月") and the row's "wkcode", "wkname" and "bmname"
// anywhere. The columns are those shown in the sheet, or, when the template names its own
// (fields), those in its order and at its widths (an item the month does not have is left out).
BandReportData reportData(const PaySlipTable &table);
BandReportData reportData(const PaySlipTable &table, const BandReport &report);

// The texts the template would print cut on these slips, one line each ("实发工资：12345.67");
// empty when none. Printing refuses such a template: an amount, a name or a title is never cut.
QStringList cutTexts(const BandReport &report, const PaySlipTable &table);
// The same with a further slip that holds the widest amount a wage item may hold in every item
// column: what a template must print whole to be kept, whatever next month brings.
QStringList cutTextsAnyMonth(const BandReport &report, const PaySlipTable &table);
// "工资条上有内容放不下，会被截断：" and the texts (the first ten).
QString cutMessage(const QStringList &cuts);

// The sheet's columns switched on and off as the entry window's column settings have them
// (config.ini, section GzData0): what the slips print when the template names no columns.
void applySheetColumns(GridModel &model, const QString &configFile);

// "2015年3月": year and month in decimal, no leading zeros.
QString monthText(const WageMonth &month);

// The slips as a PDF file through the template; nothing is left behind on failure. Refused
// (AppError, nothing written) when the template would cut a text (cutTexts).
void writePdf(const QString &pdfFile, const PaySlipTable &table, const QString &templateFile);
void writePdf(const QString &pdfFile, const PaySlipTable &table, const BandReport &report);

} // namespace PaySlips

// The pay sheet is the wage grid printed whole with this title and line above it.
namespace PaySheet {

QString title(); // "工资发放表"
// "工资月份：2015年3月    单位：甲乙厂"
QString subtitle(const WageMonth &month, const QString &company);

// The fields whose columns say whose row it is: department, worker code, worker name. A pay
// sheet too wide for one page repeats them on every further page of its columns.
QStringList repeatFields();

// The pay sheet as it is printed, from the grid's table (PrintTable::fromModel, or the grid's
// own): its title, the month and company line, the columns to repeat. The window's "工资表"
// and "jjgz-cli paysheet" both print this.
PrintTable printTable(PrintTable grid, const WageMonth &month, const QString &company);

} // namespace PaySheet
