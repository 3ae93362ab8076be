// .xlsx files through libxlsxwriter.
#include "shell/ExcelExport.h"

#include "store/AppError.h"
#include "store/MyFun.h"

#include <QFileInfo>
#include <xlsxwriter.h>

namespace {

bool isNumber(const QVariant &v)
{
    // A null value fails here, and the string branch skips it as well.
    return IsNumberValue(v) && !v.isNull();
}

} // namespace

// Sheet names are all checked before the workbook is created. Each table becomes one worksheet
// with its widths, column formats, titles and rows; workbook_close writes the file and runs even
// after an error, and the first error, or else the close error, is raised with the library's
// message.
void WriteXlsxFile(const QString &fileName, const QList<ExportTable> &sheets)
{
    for (const ExportTable &table : sheets)
        if (!table.sheetName.isEmpty())
            if (const QString refusal = CheckSheetName(table.sheetName); !refusal.isEmpty())
                throw AppError(refusal);
    const QByteArray path = QFile::encodeName(fileName);
    // Work files go beside the target, not into a shared temporary folder.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(fileName).absolutePath());
    lxw_workbook_options options = {};
    // The options point into tmpdir's buffer, which lives until the function returns.
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw AppError(QStringLiteral("Excel文件生成失败"));
    lxw_format *title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_align(title, LXW_ALIGN_CENTER);

    QList<QByteArray> texts; // kept alive until the workbook is written
    lxw_error err = LXW_NO_ERROR;
    for (const ExportTable &table : sheets) {
        if (!table.sheetName.isEmpty())
            texts << table.sheetName.toUtf8();
        // A null name lets the library choose its default sheet name.
        lxw_worksheet *ws = workbook_add_worksheet(wb, table.sheetName.isEmpty() ? nullptr : texts.last().constData());
        if (!ws) {
            // A missing worksheet is reported as a memory failure and stops every later table.
            err = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        const int cols = int(table.columns.size());
        QList<lxw_format *> numberFormats(cols, nullptr);
        QList<bool> textColumn(cols, false);
        for (int c = 0; c < cols; ++c) {
            const ExportColumn &col = table.columns[c];
            textColumn[c] = col.numberFormat == ExcelTextFormat;
            if (!col.numberFormat.isEmpty()) {
                texts << col.numberFormat.toUtf8();
                // One format per column with a format string, even when columns repeat the same
                // string.
                numberFormats[c] = workbook_add_format(wb);
                format_set_num_format(numberFormats[c], texts.last().constData());
            }
            // A text column is text also where nothing has been written yet.
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), col.width / 7.0,
                                 textColumn[c] ? numberFormats[c] : nullptr);
            if (table.titleRow && !col.title.isEmpty())
                worksheet_write_string(ws, 0, lxw_col_t(c), col.title.toUtf8().constData(), title);
        }
        if (table.titleRow && table.freezeTitleRow)
            worksheet_freeze_panes(ws, 1, 0);
        const QList<QVariantList> rows = table.lines();
        const int top = table.titleRow ? 1 : 0;
        // Writing stops at the first error, and the break below leaves the remaining tables
        // unwritten.
        for (int r = 0; r < rows.size() && err == LXW_NO_ERROR; ++r) {
            const QVariantList &row = rows[r];
            for (int c = 0; c < cols && c < row.size() && err == LXW_NO_ERROR; ++c) {
                const QVariant &v = row[c];
                if (!textColumn[c] && (isNumber(v) || IsDateCell(v))) {
                    const double number = IsDateCell(v) ? ExcelDayNumber(v) : v.toDouble();
                    err = worksheet_write_number(ws, lxw_row_t(r + top), lxw_col_t(c), number, numberFormats[c]);
                } else if (v.isValid() && !v.isNull() && !v.toString().isEmpty()) {
                    err = worksheet_write_string(ws, lxw_row_t(r + top), lxw_col_t(c), v.toString().toUtf8().constData(),
                                                 textColumn[c] ? numberFormats[c] : nullptr);
                }
            }
        }
        if (err != LXW_NO_ERROR)
            break;
    }
    // Always called, so the workbook is freed on every path.
    const lxw_error closed = workbook_close(wb);
    if (err != LXW_NO_ERROR || closed != LXW_NO_ERROR)
        throw AppError(QStringLiteral("Excel文件生成失败(%1)")
                           .arg(QString::fromUtf8(lxw_strerror(err != LXW_NO_ERROR ? err : closed))));
}
