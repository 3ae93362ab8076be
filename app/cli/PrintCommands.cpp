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
#include "wages/PaySlipFiles.h"
#include "wages/PaySlipTemplates.h"
#include "wages/PaySlips.h"
#include "wages/WageSheet.h"
#include "wages/WageSheetModel.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace {

// What both commands share: the month, the PDF file, the database, and the month's sheet as
// the wage window shows it, with the columns switched on under "GzData0" in config.ini.
struct PrintRun {
    CliCommand cmd;
    TdmMain dm;
    WageMonth month;
    QString pdf;
    // Made once the database is open: on a server the connection is made anew when it opens, and
    // a sheet made before would keep the one that is gone.
    std::unique_ptr<WageSheet> sheet;
    std::unique_ptr<WageSheetModel> model;
    QString company;
    QString note; // printed out of date (--stale-ok): said once the file is written
    // An option that writes elsewhere than --pdf (payslips --split).
    QString instead;

    CliGrants needed;

    PrintRun(const QString &name, const QString &synopsis, const QString &description, CliGrants grants)
        : cmd(name, synopsis, description), needed(std::move(grants))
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
        const bool elsewhere = !instead.isEmpty() && cmd.parser.isSet(instead);
        if (elsewhere && !pdf.isEmpty())
            return cmd.usageError(QStringLiteral("--pdf 与 --%1 只能用一个").arg(instead));
        if (pdf.isEmpty() && !elsewhere)
            return cmd.usageError(QStringLiteral("缺少 --pdf FILE"));
        if (!cmd.openDatabase(dm, needed))
            return 1;
        sheet = std::make_unique<WageSheet>(dm.conZt());
        model = std::make_unique<WageSheetModel>(sheet.get());
        try {
            // Printing writes nothing: a month nobody has prepared is not prepared here.
            if (!WageMonthExists(dm.conZt(), month))
                return Cli::fail(QStringLiteral("%1没有工资数据").arg(PaySlips::monthText(month)));
            sheet->load(month, WageSheet::Prepare::Never);
            // What is printed is paid: not from figures the month's piece-work has left behind.
            if (const MonthVersion::Freshness f = sheet->freshness(); f != MonthVersion::Freshness::Current) {
                if (!cmd.parser.isSet(QStringLiteral("stale-ok")))
                    return Cli::fail(MonthVersion::staleRefusal(month, f) +
                                     QStringLiteral("（确要按现有的工资输出请加 --stale-ok）"));
                note = QStringLiteral("注意：%1月份%2").arg(WageMonthText(month), MonthVersion::freshnessText(f));
            }
            // The columns the wage window shows in entry mode, as its column settings say.
            const IniFile config(QDir(cmd.appDir()).filePath(QStringLiteral("config.ini")));
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->column(c).tag == 0)
                    model->setColumnVisible(c, config.read(QStringLiteral("GzData0"), QStringLiteral("col%1").arg(c),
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
                     .arg(sheet->rowCount()));
        return 0;
    }
};

} // namespace

namespace {

// --split DIR: one protected PDF per worker and the list of them. Exit 0 every worker got a
// file, 3 some got none (listed on standard error), 1 failed.
int splitSlips(PrintRun &run, const QString &frf)
{
    PaySlipPassword rule = PaySlipPassword::IdTail;
    try {
        rule = SystemParams::paySlipPassword(run.dm.conZt());
        if (run.cmd.parser.isSet(QStringLiteral("password-rule")) &&
            !SystemParams::paySlipPasswordOfKey(run.cmd.parser.value(QStringLiteral("password-rule")), &rule))
            return run.cmd.usageError(QStringLiteral("--password-rule 应为 sfid、wkcode 或 none"));
        const PaySlipFiles::Outcome out = PaySlipFiles::write(
            run.dm.conZt(), PaySlips::loadTemplate(frf), PaySlipTable::fromSheet(*run.model, run.month, run.company),
            run.cmd.parser.value(QStringLiteral("split")), rule);
        Cli::out(QStringLiteral("已写入工资条文件：%1（%2名员工，密码：%3）")
                     .arg(QDir::toNativeSeparators(QFileInfo(out.folder).absoluteFilePath()))
                     .arg(out.written)
                     .arg(SystemParams::paySlipPasswordText(rule)));
        Cli::out(QStringLiteral("发送清单：%1").arg(QDir::toNativeSeparators(QFileInfo(out.listFile).absoluteFilePath())));
        if (!run.note.isEmpty())
            Cli::err(run.note);
        for (const QString &line : out.skipped)
            Cli::err(QStringLiteral("未生成：") + line);
        return out.skipped.isEmpty() ? 0 : 3;
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
}

} // namespace

// One slip per worker of the month, laid out by the template chosen in the wage window (or
// --template, a file or a template's name): into one PDF file (--pdf), or one protected file
// per worker (--split). Exit 0 written, 1 failed (nothing written), 2 wrong arguments; --split
// 3 when some workers got no file.
int RunPaySlips(const QStringList &args)
{
    PrintRun run(QStringLiteral("payslips"),
                 QStringLiteral("YYYY-MM (--pdf FILE | --split DIR [--password-rule sfid|wkcode|none]) "
                                "[--template NAME|FILE] [--stale-ok] [--dir DIR]"),
                 QStringLiteral("把一个月的工资条写成PDF文件（与工资数据录入中的“工资条”相同），"
                                "或为每位员工写一个加密码的PDF文件。"
                                "计件数据在计算后有变动或还没有计算的月份不输出，除非给出 --stale-ok"),
                 // The grant 工资条 checks, which also opens the wage window from the tool bar.
                 {{PrintWagesPermission}, {}});
    run.cmd.parser.addOption({QStringLiteral("template"),
                              QStringLiteral("工资条格式的名称或模板文件，默认为工资条窗口中选用的格式"),
                              QStringLiteral("NAME|FILE")});
    run.cmd.parser.addOption({QStringLiteral("split"),
                              QStringLiteral("每位员工一个PDF文件，写入 DIR/年-月/工号_姓名.pdf，"
                                             "清单写入 DIR/年-月_发送清单.xlsx"),
                              QStringLiteral("DIR")});
    run.cmd.parser.addOption({QStringLiteral("password-rule"),
                              QStringLiteral("文件密码：sfid 身份证号后六位，wkcode 员工代码，none 不加密码"
                                             "（默认按参数设置）"),
                              QStringLiteral("RULE")});
    run.instead = QStringLiteral("split");
    if (const std::optional<int> stop = run.start(args))
        return *stop;
    if (run.cmd.parser.isSet(QStringLiteral("password-rule")) && !run.cmd.parser.isSet(QStringLiteral("split")))
        return run.cmd.usageError(QStringLiteral("--password-rule 只用于 --split"));
    const QString appDir = run.cmd.appDir();
    QString frf = PaySlipTemplates::fileOf(appDir, PaySlipTemplates::chosen(appDir));
    if (run.cmd.parser.isSet(QStringLiteral("template"))) {
        const QString wanted = run.cmd.parser.value(QStringLiteral("template"));
        frf = PaySlipTemplates::resolve(appDir, wanted);
        // A file that is not there is reported as the missing file it was meant to be.
        if (frf.isEmpty() && (wanted.contains(QLatin1Char('/')) || wanted.endsWith(QLatin1String(".frf"))))
            frf = wanted;
        if (frf.isEmpty())
            return Cli::fail(QStringLiteral("没有名为“%1”的工资条格式（有：%2）")
                                 .arg(wanted, PaySlipTemplates::names(appDir).join(QStringLiteral("、"))));
    }
    if (run.cmd.parser.isSet(QStringLiteral("split")))
        return splitSlips(run, frf);
    try {
        PaySlips::writePdf(run.pdf, PaySlipTable::fromSheet(*run.model, run.month, run.company), frf);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return run.done(QStringLiteral("工资条"));
}

// The month's sheet as the grid printer prints the wage window's grid, under "工资发放表" and
// the month and company line. Exit codes as payslips.
int RunPaySheet(const QStringList &args)
{
    PrintRun run(
        QStringLiteral("paysheet"), QStringLiteral("YYYY-MM --pdf FILE [--stale-ok] [--dir DIR]"),
        QStringLiteral("把一个月的工资发放表写成PDF文件（与工资数据录入中的“工资表”相同）。"
                       "计件数据在计算后有变动或还没有计算的月份不输出，除非给出 --stale-ok"),
        // The grant 工资表 checks, inside a wage window the operator may open.
        {{PermissionId::PieceSummary}, {PermissionId::WageEntry, PermissionId::WageQuery, PermissionId::PieceQuery}});
    if (const std::optional<int> stop = run.start(args))
        return *stop;
    try {
        GridPrintRenderer::writePdf(run.pdf,
                                    PaySheet::printTable(PrintTable::fromModel(*run.model), run.month, run.company));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return run.done(QStringLiteral("工资发放表"));
}
