#pragma once

class DataGrid;

// Widens every column of the grid that shows numbers until its widest value, and its footer
// (a total is the widest of all), shows whole: an amount shown as "16180…" is no use. Columns
// are never narrowed; text columns are left as the window made them. Call it after the rows are
// loaded (a month's sheet, a summary); hidden columns are fitted too, for when they are shown.
void FitNumberColumns(DataGrid *grid);
