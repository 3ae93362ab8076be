#pragma once

#include "shell/Modal.h"

#include <QDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>

// The print preview is answered by writing what it shows into a PDF file (read it back with
// PdfText::read) and closing it.
inline void previewToPdf(ModalScript &m, const QString &pdf)
{
    m.on("QPrintPreviewDialog", [pdf](QDialog *d) {
        auto *preview = static_cast<QPrintPreviewDialog *>(d);
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(pdf);
        emit preview->paintRequested(preview->printer());
        return int(QDialog::Rejected);
    });
}
