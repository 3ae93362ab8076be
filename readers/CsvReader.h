#pragma once

#include "readers/Sheet.h"

#include <QByteArray>

namespace SpreadsheetReader {

// The lines of a CSV file (UTF-8, with or without a byte order mark, or GB18030 as Chinese
// Excel saves it) as one sheet named after the file.
std::vector<Sheet> readCsv(const QString &fileName);

// The lines of CSV text (already decoded): fields split at commas (or at tabs when the first
// line has tabs and no commas), double quotes around fields that hold separators, quotes or
// line breaks, "" for a quote inside them.
std::vector<SheetRow> parseCsv(const QString &text);

// The text of CSV bytes: UTF-8 when a byte order mark says so or when the bytes are valid
// UTF-8, GB18030 otherwise.
QString decodeCsv(const QByteArray &bytes);

} // namespace SpreadsheetReader
