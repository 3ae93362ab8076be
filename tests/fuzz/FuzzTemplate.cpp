// Feeds arbitrary files to the pay slip template reader and prints what it accepts: a month
// of two workers' slips with a few columns into a PDF held in memory. Besides crashes, hangs
// and sanitizer reports it stops on an exception other than a refusal with its message.

#include "FuzzSupport.h"

#include "store/AppError.h"
#include "wages/PaySlips.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::makeApplication<QGuiApplication>(argc, argv);
    fuzz::scratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzz::writeInput(fuzz::scratch(QStringLiteral("gzbar.frf")), data, size);
    try {
        const BandReport report = PaySlips::loadTemplate(file);
        PaySlipTable table;
        table.year = 2015;
        table.month = 3;
        table.company = QStringLiteral("示范服装厂");
        table.columns = {{QStringLiteral("员工姓名"), 70, QStringLiteral("wkname")},
                         {QStringLiteral("计件工资"), 60, QStringLiteral("f1")},
                         {QStringLiteral("备注"), 200, QStringLiteral("f2")}};
        table.rowCount = 2;
        table.value = [](int row, int column) -> QVariant {
            switch (column) {
            case 0:
                return row == 0 ? QStringLiteral("张三") : QStringLiteral("李四");
            case 1:
                return row == 0 ? QVariant(1234.5) : QVariant(-0.005);
            default:
                return row == 0 ? QVariant() : QVariant(QStringLiteral("很长的备注文字，一行写不下，要换行接着写"));
            }
        };
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        pdf.setPageLayout(report.pageLayout());
        report.render(&pdf, PaySlips::reportData(table, report));
        PaySlips::cutTexts(report, table);
    } catch (const AppError &e) {
        if (e.message().isEmpty())
            fuzz::stop("a refusal without a message");
    }
    return 0;
}
