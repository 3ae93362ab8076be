#include "wages/PaySlipPreview.h"

#include "shell/BandReportPreview.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "wages/PaySlips.h"

#include <optional>

void PreviewPaySlips(QWidget *parent, const PaySlipTable &table)
{
    const BandReportData data = PaySlips::reportData(table);
    std::optional<BandReport> report;
    try {
        report = PaySlips::loadTemplate(PaySlips::defaultTemplateFile());
        report->check(data);
    } catch (const AppError &e) {
        Msg::error(e.message());
        return;
    }
    PreviewBandReport(parent, *report, data, QStringLiteral("工资条"));
}
