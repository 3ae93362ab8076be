#pragma once

class DataGrid;
class QTableView;

// Widens every column of the grid that shows numbers until its widest value, and its footer
// (a total is the widest of all), shows whole: an amount shown as "16180…" is no use. Columns
// are never narrowed; text columns are left as the window made them. Call it after the rows are
// loaded (a month's sheet, a summary); hidden columns are fitted too, for when they are shown.
void FitNumberColumns(DataGrid *grid);

// Fits every column of a plain table to its contents and lets the last one take the width left,
// also when the table is already on screen (Qt stretches the last column again only on the next
// resize of the table, so a refreshed list would leave a blank strip at its right).
void FitColumnsToContents(QTableView *table);
