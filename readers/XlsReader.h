#pragma once

#include "readers/Sheet.h"

namespace SpreadsheetReader {

// Every worksheet of an Excel 97-2003 workbook (.xls), read with FreeXL. Throws AppError for a
// file that is no such workbook, is protected by a password or does not fit in memory.
std::vector<Sheet> readXls(const QString &fileName);

} // namespace SpreadsheetReader
