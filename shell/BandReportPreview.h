#pragma once

#include <QString>

class BandReport;
struct BandReportData;
class QWidget;

// Shows a banded report in the print preview, on the template's paper, from which the user
// prints. Throws AppError before anything is shown when the template does not suit the data.
void PreviewBandReport(QWidget *parent, const BandReport &report, const BandReportData &data, const QString &title);
