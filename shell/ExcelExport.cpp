/*
 * Builds sheets from a grid model and writes them to an Excel file. fromModel decides, for each
 * visible column, whether it gives numbers (with the column's format), dates (ExcelDateFormat,
 * stored as day numbers through ExcelDayNumber) or the text the grid shows. footerOf adds rounded
 * totals, which lines() puts after the rows. WriteExcelFile writes everything to a temporary file
 * beside the target through WriteXlsxFile or WriteXlsFile, then renames it over the target, so a
 * failure leaves the old file and no temporary behind.
 */
#include "shell/ExcelExport.h"

#include "store/AppError.h"
#include "store/GridModel.h"
#include "store/MyFun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace {

// A total as its footer shows it: to the format's decimals, or to 15 significant digits in the
// general form, so that the cell holds 251.2 and not 251.20000000000002.
double footerNumber(double sum, const QString &format)
{
    // With no format, a trip through 15 significant digits of text drops binary noise:
    // 251.20000000000002 becomes "251.2" and then 251.2.
    if (format.isEmpty())
        return QString::number(sum, 'g', 15).toDouble();
    // The decimals passed to RoundFixed are every 0 or # after the first point. "#,##0.00" gives
    // 2; "0", or a format without a point, gives 0 because the loop needs point >= 0.
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    int decimals = 0;
    for (qsizetype i = point + 1; point >= 0 && i < format.size(); ++i)
        if (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#'))
            ++decimals;
    return RoundFixed(decimals, sum);
}

} // namespace

bool IsDateCell(const QVariant &value)
{
    return !value.isNull() && (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime);
}

double ExcelDayNumber(const QVariant &value)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2.
    static const QDate kDayZero(1899, 12, 30);
    // Any value that is not a QDate is read as a QDateTime.
    if (value.typeId() == QMetaType::QDate)
        return double(kDayZero.daysTo(value.toDate()));
    const QDateTime dt = value.toDateTime();
    // The time of day adds a fraction of 86400000 ms: 12:00 adds 0.5.
    return double(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

namespace {
// A column whose values are dates (and empty cells), as the register's date column is.
bool holdsDates(const GridModel &model, int column)
{
    // At least one date is needed, so a column of only empty cells is not a date column and
    // exports as text.
    bool any = false;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant v = model.rawValue(r, column);
        if (!v.isValid() || v.isNull())
            continue;
        // A single non-empty value that is not a date makes the whole column text.
        if (!IsDateCell(v))
            return false;
        any = true;
    }
    return any;
}
} // namespace

ExportTable ExportTable::fromModel(const GridModel &model)
{
    ExportTable t;
    const QList<int> shown = model.visibleColumns();
    QList<bool> dates;
    for (int c : shown) {
        const GridColumn &col = model.column(c);
        // The display format goes with the column's numbers, the date format with its dates;
        // other columns give text.
        const bool numbers = model.mayHoldNumbers(c);
        // Dates are looked for only in columns that cannot hold numbers, so a numeric column keeps
        // its number format.
        dates << (!numbers && holdsDates(model, c));
        t.columns << ExportColumn{col.title, col.width,
                                  numbers ? col.format : dates.last() ? ExcelDateFormat : QString()};
    }
    const int rows = model.rowCount();
    t.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        row.reserve(shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const int c = shown[i];
            // Numeric cells and the cells of a date column keep their raw values, so the writer
            // receives numbers and QDate/QDateTime; every other cell becomes the grid's display
            // text.
            if (model.isNumericCell(r, c) || dates[i])
                row << model.rawValue(r, c);
            else
                row << QVariant(model.displayText(r, c));
        }
        t.rows << row;
    }
    return t;
}

QVariantList ExportTable::footerOf(const GridModel &model)
{
    QVariantList footer;
    if (!model.hasFooter())
        return footer;
    for (int c : model.visibleColumns()) {
        const GridColumn &col = model.column(c);
        // A sum goes in as a number, rounded as its footer format shows it; any other footer kind
        // gives the footer's text.
        if (col.footer == GridColumn::Footer::Sum)
            footer << footerNumber(model.columnSum(c), col.footerFormat);
        else
            footer << QVariant(model.footerText(c));
    }
    return footer;
}

QList<QVariantList> ExportTable::lines() const
{
    // Without a footer the rows are returned as they are.
    if (footer.isEmpty())
        return rows;
    QList<QVariantList> all = rows;
    all << footer;
    return all;
}

ExcelFormat ExcelFormatOf(const QString &fileName)
{
    // Only ".xlsx" selects Xlsx; ".xls", a missing extension and anything else give Xls.
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? ExcelFormat::Xlsx : ExcelFormat::Xls;
}

QString CheckSheetName(const QString &name)
{
    // The 31-character limit counts the QString's UTF-16 units.
    if (name.isEmpty() || name.size() > 31)
        return QStringLiteral("工作表名称“%1”应为1至31个字符").arg(name);
    for (const QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return QStringLiteral("工作表名称“%1”中不能有 [ ] : * ? / \\").arg(name);
    return QString();
}

void WriteExcelFile(const QString &fileName, const ExportTable &table, ExcelFormat format)
{
    // A single table is written as a workbook of one sheet.
    WriteExcelFile(fileName, QList<ExportTable>{table}, format);
}

void WriteExcelFile(const QString &fileName, const QList<ExportTable> &sheets, ExcelFormat format)
{
    const QFileInfo target(fileName);
    QString tmpName;
    {
        // The temporary file sits in the target's folder under a hidden name, so the later rename
        // stays on one file system: "/d/pay.xls" becomes "/d/.pay.xls." with a random
        // six-character suffix.
        QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
        // Auto-remove is off, so the file outlives tmp at the end of this block and the writers
        // can open it again by name.
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
        tmpName = tmp.fileName();
    }
    try {
        if (format == ExcelFormat::Xlsx)
            WriteXlsxFile(tmpName, sheets);
        else
            WriteXlsFile(tmpName, sheets);
        // Wages and personal data: for their owner alone, as the database and backups are.
        QFile::setPermissions(tmpName, QFile::ReadOwner | QFile::WriteOwner);
        // rename() replaces the old file in one step: readers see the old or the new file.
        if (std::rename(QFile::encodeName(tmpName).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
            throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
    } catch (...) {
        // Any failure, including a failed rename, removes the partial temporary file and rethrows,
        // leaving the target untouched.
        QFile::remove(tmpName);
        throw;
    }
}
