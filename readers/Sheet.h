#pragma once

#include <QString>
#include <vector>

// The cells of a spreadsheet file as they were typed, whatever the file's format: numbers stay
// numbers, a cell the workbook formats as a date says so, and text is kept as it is.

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

namespace SpreadsheetReader {

// A day number of a workbook as a date and time text "yyyy-MM-dd" (" HH:mm:ss" when the
// number has a time of day); empty for numbers that are no day.
QString dayNumberText(double serial, bool date1904);

} // namespace SpreadsheetReader
