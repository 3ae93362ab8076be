#pragma once

#include "readers/Sheet.h"

#include <future>

namespace SpreadsheetReader {

// Every worksheet of an Excel 97-2003 workbook (.xls), read with FreeXL. Throws AppError for a
// file that is no such workbook, is protected by a password or does not fit in memory.
std::vector<Sheet> readXls(const QString &fileName);

// readXls() in two halves: FreeXL's process starts here, on the calling thread, and its answer is
// taken apart on a thread of its own; get() gives the sheets or throws what readXls() would.
std::future<std::vector<Sheet>> startReadingXls(const QString &fileName);

} // namespace SpreadsheetReader
