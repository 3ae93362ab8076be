/*
 * Shows a banded report in the print preview: the template is checked against the data before
 * anything opens, the printer starts on the template's page layout, and a save button writes the
 * PDF.
 */
#include "shell/BandReportPreview.h"

#include "shell/Application.h"
#include "shell/BandReport.h"
#include "shell/GridPrint.h"
#include "shell/Modal.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

void PreviewBandReport(QWidget *parent, const BandReport &report, const BandReportData &data, const QString &title)
{
    report.check(data);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.pageLayout());
    printer.setDocName(title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("frmPrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    // Each paint request redraws all pages from the data; the captured references stay valid
    // because the preview is a local of this function.
    ConnectGuarded(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&report, &data](QPrinter *p) { report.render(p, data); });
    AddSavePdfButton(&preview, title,
                     [&report, &data, &title](const QString &file) { report.writePdf(file, data, title); });
    ExecModal(&preview);
}
