#pragma once

#include "store/GridColumn.h"

#include <QList>

class RecordSet;
class WageSheet;

// The wage sheet as a table: the memory table the window's grid shows and the printed pay
// sheet prints, and the grid's columns. One description for the window and the command line.
namespace SheetTable {

// bmcode, bmname, wkcode, wkname, sex come before the items.
constexpr int FixedFields = 5;

// Defines the fields (the fixed ones, then f<n> per item of the month, floating point) and
// fills one row per worker of the loaded sheet, in its order; empty items stay null.
void fill(const WageSheet &sheet, RecordSet &rows);

// bmcode never shown (Tag 1, left alone by the column settings), then 部门名称, 员工代码,
// 员工姓名, 性别 read-only in the info colour, then the items with "0.00"; an item with a
// formula is read-only in the info colour.
QList<GridColumn> columns(const WageSheet &sheet);

} // namespace SheetTable
