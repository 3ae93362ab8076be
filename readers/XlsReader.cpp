#include "readers/XlsReader.h"

#include "readers/ReaderParts.h"

#include <QFile>
#include <algorithm>
#include <freexl.h>

namespace SpreadsheetReader {

using namespace parts;

std::vector<Sheet> readXls(const QString &fileName)
{
    const void *handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(fileName).constData(), &handle);
    struct Closer {
        const void *&h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc == FREEXL_INSUFFICIENT_MEMORY)
        throw AppError(QStringLiteral("内存不足，无法读取文件：%1").arg(shownName(fileName)));
    if (rc != FREEXL_OK)
        notReadable(fileName, QStringLiteral("Excel"));

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw AppError(QStringLiteral("文件有密码保护，请先在Excel中取消密码：%1").arg(shownName(fileName)));
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        notReadable(fileName, QStringLiteral("Excel"));

    std::vector<Sheet> sheets;
    CellBudget budget(fileName);
    for (unsigned short s = 0; s < sheetCount; ++s) {
        Sheet sheet;
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            notReadable(fileName, QStringLiteral("Excel"));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            notReadable(fileName, QStringLiteral("Excel"));
        // Every cell of the sheet's range is asked for, so the range is what it costs.
        const unsigned short width = std::min<unsigned short>(columns, kMaxColumns);
        budget.spend(qint64(rows) * width);
        sheet.rows.reserve(std::min(rows, 65536u)); // what the format holds, whatever the file says
        for (unsigned int r = 0; r < rows; ++r) {
            SheetRow row;
            row.line = int(r) + 1;
            row.cells.resize(width);
            for (unsigned short c = 0; c < row.cells.size(); ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    continue;
                SheetCell &cell = row.cells[c];
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME:
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                    cell.kind = SheetCell::Kind::Date;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    break;
                }
            }
            keepRow(sheet.rows, std::move(row));
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace SpreadsheetReader
