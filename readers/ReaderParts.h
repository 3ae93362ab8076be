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
// refused rather than filling memory. It holds the cells below many times over.
constexpr qint64 kMaxPartBytes = qint64(256) << 20;

// The last row of a workbook (.xlsx; .xls ends at 65536).
constexpr int kMaxRowNumber = 1048576;

// Cells a file may give, its sheets together, counted as the rows hold them (up to the last
// one with something in it). Far more than years of piece-work, while a few hundred kilobytes
// of workbook with one cell far to the right on each of a million rows, or of empty shared
// strings, would otherwise take gigabytes.
constexpr qint64 kMaxCells = 4'000'000;

class CellBudget {
public:
    explicit CellBudget(const QString &fileName) : m_fileName(fileName) {}

    // Throws AppError once the file has given more than kMaxCells.
    void spend(qint64 cells)
    {
        m_left -= cells;
        if (m_left < 0)
            overspent(m_fileName);
    }

    // The refusal of a file that gives more than kMaxCells.
    [[noreturn]] static void overspent(const QString &fileName)
    {
        throw AppError(QStringLiteral("文件中的数据太多（超过%1万个单元格），无法读取：%2")
                           .arg(kMaxCells / 10000)
                           .arg(shownName(fileName)));
    }

private:
    QString m_fileName;
    qint64 m_left = kMaxCells;
};

// Rows that hold nothing are left out; the others keep the number the user sees.
inline bool keepRow(std::vector<SheetRow> &rows, SheetRow &&row)
{
    for (const SheetCell &c : row.cells)
        if (!c.isEmpty()) {
            rows.push_back(std::move(row));
            return true;
        }
    return false;
}

inline void keepRow(std::vector<SheetRow> &rows, SheetRow &&row, CellBudget &budget)
{
    const qint64 cells = qint64(row.cells.size());
    if (keepRow(rows, std::move(row)))
        budget.spend(cells);
}

} // namespace SpreadsheetReader::parts
