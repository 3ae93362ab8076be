#pragma once

#include "readers/Sheet.h"

namespace SpreadsheetReader {

// Every worksheet of an Office Open XML workbook (.xlsx), read from its XML parts in the ZIP
// archive. Throws AppError for a file that is no such workbook or whose parts are damaged.
std::vector<Sheet> readXlsx(const QString &fileName);

} // namespace SpreadsheetReader
