// jjgz-cli wagesum and carry: the wage summary of a month and the carry-forward of a month,
// through the same core the summary window and the carry-forward dialog use.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/Csv.h"
#include "store/DisplayFormat.h"
#include "store/IniFile.h"
#include "store/MonthVersion.h"
#include "store/SystemParams.h"
#include "wages/MonthCarry.h"
#include "wages/WageSummary.h"

#include <QDir>
#include <QFileInfo>

// The summary as "查询" shows it, as CSV: bmname, then the item names of the month's snapshot;
// one line per department in code order, then the line "合计" with the month's totals; totals
// with two decimals, empty where a total has no values. Prepares the month when it has no snapshot or records, as the window does.
// Exit 0, or 1 with the error.
// With --pdf FILE the summary is printed into the file instead, as the window's "打印" prints it
// (the columns switched on under "GzSum" in config.ini).
int RunWageSummary(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("wagesum"), QStringLiteral("YYYY-MM [--pdf FILE] [--dir DIR]"),
        QStringLiteral("以CSV格式输出一个月按部门汇总的工资（与工资数据汇总中的“查询”相同，该月尚无数据时先生成）；"
                       "给出 --pdf 时写成PDF文件（与“打印”相同）"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.parser.addOption({QStringLiteral("pdf"), QStringLiteral("写入的PDF文件"), QStringLiteral("FILE")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    QList<WageMonth> months;
    if (!cmd.monthArguments(1, &months))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::WageSummary))
        return 1;

    WageSummary summary;
    try {
        summary = WageSummary::run(dm.conZt(), months[0]);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    if (cmd.parser.isSet(QStringLiteral("pdf"))) {
        const QString pdf = cmd.parser.value(QStringLiteral("pdf"));
        if (pdf.isEmpty())
            return cmd.usageError(QStringLiteral("缺少 --pdf FILE"));
        try {
            // The window's grid: bmcode (never shown), bmname, then the items, as "col" + index.
            const IniFile config(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini")));
            const auto shown = [&](int column) {
                return config.read(QStringLiteral("GzSum"), QStringLiteral("col%1").arg(column), QStringLiteral("1")) ==
                       QLatin1String("1");
            };
            QStringList fields;
            if (shown(1))
                fields << QStringLiteral("bmname");
            for (int i = 0; i < summary.itemCount(); ++i)
                if (shown(2 + i))
                    fields << summary.items()[i].fname;
            if (fields.isEmpty())
                return Cli::fail(QStringLiteral("config.ini的GzSum中没有要显示的列"));
            GridPrintRenderer::writePdf(pdf, summary.printTable(SystemParams::companyName(dm.conZt()), fields));
        } catch (const AppError &e) {
            return Cli::fail(e.message());
        }
        Cli::out(QStringLiteral("已写入%1：%2（%3个部门）")
                     .arg(WageSummary::title(), QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath()))
                     .arg(summary.rowCount()));
        return 0;
    }
    QStringList header{QStringLiteral("bmname")};
    for (const WageItem &item : summary.items())
        header << CsvField(item.xmname);
    Cli::out(header.join(QLatin1Char(',')));
    for (int r = 0; r < summary.rowCount(); ++r) {
        QStringList line{CsvField(summary.row(r).bmname)};
        for (int i = 0; i < summary.itemCount(); ++i) {
            const std::optional<double> v = summary.sum(r, i);
            line << (v ? FormatFloat(*v, QStringLiteral("0.00")) : QString());
        }
        Cli::out(line.join(QLatin1Char(',')));
    }
    // The month's totals, as the window's footer shows them.
    QStringList total{QStringLiteral("合计")};
    for (int i = 0; i < summary.itemCount(); ++i) {
        const std::optional<double> v = summary.total(i);
        total << (v ? FormatFloat(*v, QStringLiteral("0.00")) : QString());
    }
    Cli::out(total.join(QLatin1Char(',')));
    return 0;
}

// "结转": FROM's records copied into TO. Without --overwrite a TO that has records is refused
// and nothing changes; with it, TO's records and snapshot are replaced, in the same transaction
// as the copy. One line on success. Exit 0; 1 for a refusal or a failed copy (nothing changed).
int RunCarry(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("carry"), QStringLiteral("FROM TO [--overwrite] [--dir DIR]"),
                   QStringLiteral("把一个月的工资数据结转到另一个月（与“结转下月”相同）"));
    cmd.parser.addPositionalArgument(QStringLiteral("FROM"), QStringLiteral("转出月份 YYYY-MM"));
    cmd.parser.addPositionalArgument(QStringLiteral("TO"), QStringLiteral("转入月份 YYYY-MM"));
    cmd.parser.addOption({QStringLiteral("overwrite"), QStringLiteral("转入月份已有工资数据时覆盖它")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    QList<WageMonth> months;
    if (!cmd.monthArguments(2, &months))
        return cmd.exitCode();
    const WageMonth from = months[0];
    const WageMonth to = months[1];
    const bool overwrite = cmd.parser.isSet(QStringLiteral("overwrite"));
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::NextMonth))
        return 1;

    int copied = 0;
    bool replaced = false;
    int read = 0;
    try {
        read = MonthVersion::read(dm.conZt(), to);
        const QString refusal = MonthCarry::refusal(dm.conZt(), from, to, overwrite);
        if (refusal == MonthCarry::TargetExists)
            return Cli::fail(refusal + QStringLiteral("，要覆盖请加 --overwrite"));
        if (!refusal.isEmpty())
            return Cli::fail(refusal);
        replaced = WageMonthExists(dm.conZt(), to);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    try {
        copied = MonthCarry::carry(dm.conZt(), from, to, overwrite, read);
    } catch (const StaleDataError &e) {
        return Cli::fail(e.message());
    } catch (const AppError &e) {
        return Cli::fail(MonthCarry::failed(e.message()));
    }
    Cli::out(MonthCarry::Success + QStringLiteral("：%1月份的%2条工资数据已转入%3月份%4")
                                       .arg(WageMonthText(from))
                                       .arg(copied)
                                       .arg(WageMonthText(to))
                                       .arg(replaced ? QStringLiteral("（原有数据已覆盖）") : QString()));
    return 0;
}
