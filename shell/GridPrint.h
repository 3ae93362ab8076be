#pragma once

#include <QList>
#include <QString>
#include <functional>

class DataGrid;
class QPrintPreviewDialog;
class QWidget;
struct PrintTable;

// Prints the grid as it is shown (visible columns, titles, widths, formats, all rows, footer)
// under the page title, with subtitle in place of "%[v1]" in the line above the grid, through
// the print preview, from which the user prints.
void PrintGridPreview(DataGrid *grid, const QString &title, const QString &subtitle);

// The print preview of tables the core made (a worker's statement; several, each from a new
// page; the pay sheet), through the same renderer and page layout as the grids. The paper
// turns landscape when a table needs it (GridPrintRenderer::orientation).
void PrintTablesPreview(QWidget *parent, const QList<PrintTable> &tables, const QString &documentName);

// Puts "保存为PDF" into the preview's tool bar: it asks for a file name (".pdf" is added when
// missing) and hands it to write, which writes the same pages as a PDF file; a failure is shown
// as a failed save.
void AddSavePdfButton(QPrintPreviewDialog *preview, const QString &documentName,
                      const std::function<void(const QString &fileName)> &write);

// Opens the preview over most of the screen with all its tool buttons visible (smaller icons on
// a narrow screen); zooming keeps the middle of the view in place. AddSavePdfButton does it.
void FitPreviewToScreen(QPrintPreviewDialog *preview);
// The preview's keys (FitPreviewToScreen gives them too): PgDn/PgUp the next and previous page,
// Home/End the first and last, + and − zoom, Esc closes.
void AddPreviewKeys(QPrintPreviewDialog *preview);
