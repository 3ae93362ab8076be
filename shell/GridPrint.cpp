#include "shell/GridPrint.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Modal.h"

#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>

void PrintGridPreview(DataGrid *grid, const QString &title, const QString &subtitle)
{
    if (!grid)
        return;
    grid->commitEditor();
    PrintTablesPreview(grid->window(), {grid->printTable(title, subtitle)}, title);
}

void PrintTablesPreview(QWidget *parent, const QList<PrintTable> &tables, const QString &documentName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    printer.setDocName(documentName);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("frmPrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    ConnectGuarded(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&tables](QPrinter *p) { GridPrintRenderer::renderAll(p, tables); });
    ExecModal(&preview);
}
