#pragma once

#include <QList>
#include <QString>

class DataGrid;
class QWidget;
struct PrintTable;

// Prints the grid as it is shown (visible columns, titles, widths, formats, all rows, footer)
// under the page title, with subtitle in place of "%[v1]" in the line above the grid, through
// the print preview, from which the user prints.
void PrintGridPreview(DataGrid *grid, const QString &title, const QString &subtitle);

// The print preview of tables the core made (a worker's statement; several, each from a new
// page), through the same renderer and page layout as the grids.
void PrintTablesPreview(QWidget *parent, const QList<PrintTable> &tables, const QString &documentName);
