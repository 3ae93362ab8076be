#pragma once

// What the file readers of this folder share; not for their callers.

#include "readers/Sheet.h"
#include "store/AppError.h"

#include <QDir>
#include <QString>
#include <vector>

namespace SpreadsheetReader::parts {

inline QString shownName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

[[noreturn]] inline void notReadable(const QString &fileName, const QString &kind)
{
    throw AppError(QStringLiteral("文件不是有效的%1文件：%2").arg(kind, shownName(fileName)));
}

// Columns read from the left: as many as an .xls sheet can have. A table of piece-work is far
// narrower, and a file with cells far to the right (made to fill memory) costs nothing more.
constexpr int kMaxColumns = 256;

// A part of a workbook (or a text file) bigger than this is not something anyone typed:
// refused rather than filling memory.
constexpr qint64 kMaxPartBytes = qint64(1) << 30;

// Rows that hold nothing are left out; the others keep the number the user sees.
inline void keepRow(std::vector<SheetRow> &rows, SheetRow &&row)
{
    for (const SheetCell &c : row.cells)
        if (!c.isEmpty()) {
            rows.push_back(std::move(row));
            return;
        }
}

} // namespace SpreadsheetReader::parts
