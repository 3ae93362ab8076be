#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The cells of a spreadsheet file as they were typed: the worksheets of an Excel workbook
// (.xls read with FreeXL, .xlsx read from its XML parts) or the lines of a CSV file (UTF-8,
// with or without a byte order mark, or GB18030 as Chinese Excel saves it). What the file is
// follows its first bytes (an OLE2 compound file, a ZIP archive, otherwise text), so a
// workbook that was renamed still reads.
//
// Nothing is interpreted beyond the cell's kind: numbers stay numbers, a cell the workbook
// formats as a date says so, and text is kept as it is.

struct SheetCell {
    enum class Kind : unsigned char { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    double number = 0; // Number
    QString text;      // Text; a Date as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"

    bool isEmpty() const { return kind == Kind::Empty || (kind == Kind::Text && text.trimmed().isEmpty()); }
};

struct SheetRow {
    int line = 0; // the row number the user sees in the spreadsheet (1 for the first row)
    std::vector<SheetCell> cells;
};

struct Sheet {
    QString name;               // worksheet name; the file's name for a CSV file
    bool date1904 = false;      // the workbook counts its day numbers from 1904 (old Mac workbooks)
    std::vector<SheetRow> rows; // rows with at least one cell, in order
};

enum class SpreadsheetKind { Xls, Xlsx, Csv };

namespace SpreadsheetReader {

// Reads every worksheet of the file. Throws AppError with a message for the user when the
// file cannot be opened or is not a spreadsheet of these kinds ("文件不是有效的Excel文件…").
std::vector<Sheet> read(const QString &fileName);

// The kind of file by its first bytes; a file that is neither a compound file nor a ZIP
// archive is read as CSV text.
SpreadsheetKind kindOf(const QString &fileName);

// The lines of CSV text (already decoded): fields split at commas (or at tabs when the first
// line has tabs and no commas), double quotes around fields that hold separators, quotes or
// line breaks, "" for a quote inside them.
std::vector<SheetRow> parseCsv(const QString &text);

// The text of CSV bytes: UTF-8 when a byte order mark says so or when the bytes are valid
// UTF-8, GB18030 otherwise.
QString decodeCsv(const QByteArray &bytes);

// A day number of a workbook as a date and time text "yyyy-MM-dd" (" HH:mm:ss" when the
// number has a time of day); empty for numbers that are no day.
QString dayNumberText(double serial, bool date1904);

} // namespace SpreadsheetReader
