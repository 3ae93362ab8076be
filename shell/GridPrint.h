#pragma once

#include <QString>

class DataGrid;

// Prints the grid as it is shown (visible columns, titles, widths, formats, all rows, footer)
// under the page title, with subtitle in place of "%[v1]" in the line above the grid, through
// the print preview, from which the user prints.
void PrintGridPreview(DataGrid *grid, const QString &title, const QString &subtitle);
