// jjgz-cli payslips and paysheet: a wage month printed into a PDF file, through the same
// renderers as the wage window's "工资条" and "工资表".

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/IniFile.h"
#include "store/MonthVersion.h"
#include "store/SystemParams.h"
#include "wages/PaySlips.h"
#include "wages/WageSheet.h"
#include "wages/WageSheetModel.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

// What both commands share: the month, the PDF file, the database, and the month's sheet as
// the wage window shows it, with the columns switched on under "GzData0" in config.ini.
struct PrintRun {
    CliCommand cmd;
    TdmMain dm;
    WageMonth month;
    QString pdf;
    WageSheet sheet;
    WageSheetModel model{&sheet};
    QString company;
    QString note; // printed out of date (--stale-ok): said once the file is written

    PrintRun(const QString &name, const QString &synopsis, const QString &description)
        : cmd(name, synopsis, description), sheet(dm.conZt())
    {
        cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
        cmd.parser.addOption({QStringLiteral("pdf"), QStringLiteral("写入的PDF文件"), QStringLiteral("FILE")});
        cmd.parser.addOption({QStringLiteral("stale-ok"), QStringLiteral("该月需重新计算时也照现有的工资输出")});
        cmd.addDirOption();
    }

    // The exit code when the command must stop; nothing when the month is ready to print.
    std::optional<int> start(const QStringList &args)
    {
        if (!cmd.parse(args))
            return cmd.exitCode();
        if (!cmd.monthArgument(&month))
            return cmd.exitCode();
        pdf = cmd.parser.value(QStringLiteral("pdf"));
        if (pdf.isEmpty())
            return cmd.usageError(QStringLiteral("缺少 --pdf FILE"));
        if (!cmd.openDatabase(dm))
            return 1;
        try {
            // Printing writes nothing: a month nobody has prepared is not prepared here.
            if (!WageMonthExists(dm.conZt(), month.year, month.month))
                return Cli::fail(QStringLiteral("%1没有工资数据").arg(PaySlips::monthText(month.year, month.month)));
            sheet.load(month.year, month.month, WageSheet::Prepare::Never);
            // What is printed is paid: not from figures the month's piece-work has left behind.
            if (const MonthVersion::Freshness f = sheet.freshness(); f != MonthVersion::Freshness::Current) {
                if (!cmd.parser.isSet(QStringLiteral("stale-ok")))
                    return Cli::fail(MonthVersion::staleRefusal(month, f) +
                                     QStringLiteral("（确要按现有的工资输出请加 --stale-ok）"));
                note = QStringLiteral("注意：%1月份%2").arg(WageMonthText(month), MonthVersion::freshnessText(f));
            }
            // The columns the wage window shows in entry mode, as its column settings say.
            const IniFile config(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini")));
            for (int c = 0; c < model.columnCount(); ++c)
                if (model.column(c).tag == 0)
                    model.setColumnVisible(c, config.read(QStringLiteral("GzData0"), QStringLiteral("col%1").arg(c),
                                                          QStringLiteral("1")) == QLatin1String("1"));
            company = SystemParams::companyName(dm.conZt());
        } catch (const AppError &e) {
            return Cli::fail(e.message());
        }
        return std::nullopt;
    }

    int done(const QString &what) const
    {
        // Said with what was written: a failure says only why it failed.
        if (!note.isEmpty())
            Cli::err(note);
        Cli::out(QStringLiteral("已写入%1：%2（%3名员工）")
                     .arg(what, QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath()))
                     .arg(sheet.rowCount()));
        return 0;
    }
};

} // namespace

// One slip per worker of the month, laid out by rep/gzbar.frf of the application folder (or
// --template). Exit 0 written, 1 failed (nothing written), 2 wrong arguments.
int RunPaySlips(const QStringList &args)
{
    PrintRun run(QStringLiteral("payslips"),
                 QStringLiteral("YYYY-MM --pdf FILE [--template FILE] [--stale-ok] [--dir DIR]"),
                 QStringLiteral("把一个月的工资条写成PDF文件（与工资数据录入中的“工资条”相同）。"
                                "计件数据在计算后有变动或还没有计算的月份不输出，除非给出 --stale-ok"));
    run.cmd.parser.addOption({QStringLiteral("template"),
                              QStringLiteral("工资条模板，默认为应用程序文件夹中的 rep/gzbar.frf"),
                              QStringLiteral("FILE")});
    if (const std::optional<int> stop = run.start(args))
        return *stop;
    const QString frf = run.cmd.parser.isSet(QStringLiteral("template"))
                            ? run.cmd.parser.value(QStringLiteral("template"))
                            : PaySlips::templateFile(run.cmd.appDir());
    try {
        PaySlips::writePdf(
            run.pdf, PaySlipTable::fromSheet(run.model, run.month.year, run.month.month, run.company), frf);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return run.done(QStringLiteral("工资条"));
}

// The month's sheet as the grid printer prints the wage window's grid, under "工资发放表" and
// the month and company line. Exit codes as payslips.
int RunPaySheet(const QStringList &args)
{
    PrintRun run(QStringLiteral("paysheet"), QStringLiteral("YYYY-MM --pdf FILE [--stale-ok] [--dir DIR]"),
                 QStringLiteral("把一个月的工资发放表写成PDF文件（与工资数据录入中的“工资表”相同）。"
                                "计件数据在计算后有变动或还没有计算的月份不输出，除非给出 --stale-ok"));
    if (const std::optional<int> stop = run.start(args))
        return *stop;
    try {
        GridPrintRenderer::writePdf(run.pdf, PaySheet::printTable(PrintTable::fromModel(run.model), run.month.year,
                                                                  run.month.month, run.company));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return run.done(QStringLiteral("工资发放表"));
}
