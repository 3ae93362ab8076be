#pragma once

#include "readers/Sheet.h"

#include <QString>
#include <future>
#include <vector>

// A spreadsheet file of any of the kinds clerks keep: the worksheets of an Excel workbook
// (.xls, readers/XlsReader; .xlsx, readers/XlsxReader) or the lines of a CSV file
// (readers/CsvReader). What the file is follows its first bytes (an OLE2 compound file, a ZIP
// archive, otherwise text), so a workbook that was renamed still reads.

enum class SpreadsheetKind { Xls, Xlsx, Csv };

namespace SpreadsheetReader {

// Reads every worksheet of the file. Throws AppError with a message for the user when the
// file cannot be opened or is not a spreadsheet of these kinds ("文件不是有效的Excel文件…").
std::vector<Sheet> read(const QString &fileName);

// read() begun here and finished on another thread, while the caller gets on with its own work;
// get() gives the sheets or throws what read() would. A file that cannot be opened is refused
// here already.
std::future<std::vector<Sheet>> startReading(const QString &fileName);

// The kind of file by its first bytes; a file that is neither a compound file nor a ZIP
// archive is read as CSV text.
SpreadsheetKind kindOf(const QString &fileName);

} // namespace SpreadsheetReader
