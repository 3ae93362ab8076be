// jjgz-cli calc, sheet and regenerate: a wage month run and read without the window, through
// the same wage sheet the window uses.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/Csv.h"
#include "store/DisplayFormat.h"
#include "store/MonthVersion.h"
#include "wages/WageSheet.h"

#include <QElapsedTimer>

namespace {

// Shared start of the three commands: options, month, database.
struct MonthCommand {
    CliCommand cmd;
    CliGrants needed;
    WageMonth month;
    TdmMain dm;
    int exitCode = 0;

    MonthCommand(const QString &name, const QString &synopsis, const QString &description, CliGrants grants)
        : cmd(name, synopsis, description), needed(std::move(grants))
    {
        cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
        cmd.addDirOption();
    }

    bool start(const QStringList &args)
    {
        if (!cmd.parse(args)) {
            exitCode = cmd.exitCode();
            return false;
        }
        if (!cmd.monthArgument(&month)) {
            exitCode = cmd.exitCode();
            return false;
        }
        if (!cmd.openDatabase(dm, needed)) {
            exitCode = 1;
            return false;
        }
        return true;
    }
};

} // namespace

// "调出" then "计算" of the window: prepares the month if needed, loads it, calculates and saves.
// One line: "已计算并保存2015-01月份工资：N名员工，用时S秒". A formula that failed for some
// workers (their item emptied) is listed on standard error, one line each, after
// "以下公式计算失败："; the month is saved all the same. Months the year-to-date sums could not
// see (an earlier month without wage data, a later one with) are named on standard error after
// "注意：". Exit 0 clean, 3 saved with failed formulas, 1 with the error (nothing saved).
int RunCalc(const QStringList &args)
{
    MonthCommand c(QStringLiteral("calc"), QStringLiteral("YYYY-MM [--dir DIR]"),
                   QStringLiteral("计算并保存一个月的工资（与工资数据录入中先“调出”再“计算”相同）。"
                                  "退出码：0 完成；3 已保存，但有公式计算失败（见标准错误输出）；1 失败，未保存"),
                   {{PermissionId::WageEntry}, {}});
    if (!c.start(args))
        return c.exitCode;
    QElapsedTimer timer;
    timer.start();
    WageSheet sheet(c.dm.conZt());
    try {
        sheet.load(c.month);
        sheet.calculate();
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    try {
        sheet.save();
    } catch (const StaleDataError &e) {
        // Saved by someone else between this command's load and its save: nothing written.
        return Cli::fail(e.message());
    } catch (const AppError &e) {
        return Cli::fail(QStringLiteral("保存失败(%1)").arg(e.message()));
    }
    Cli::out(QStringLiteral("已计算并保存%1月份工资：%2名员工，用时%3秒")
                 .arg(WageMonthText(c.month))
                 .arg(sheet.rowCount())
                 .arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 3));
    // What YTD could not see is said, the exit code stays: the month is calculated as saved.
    for (const QString &note : sheet.yearNotes())
        Cli::err(QStringLiteral("注意：") + note);
    if (sheet.failures().isEmpty())
        return 0;
    Cli::err(QStringLiteral("以下公式计算失败："));
    for (const QString &line : sheet.failureLines())
        Cli::err(line);
    return 3;
}

// The sheet as "调出" shows it, as CSV: bmname,wkcode,wkname,sex, then the item names; numbers
// with two decimals, empty for an empty value. Exit 0, or 1 with the error.
int RunSheet(const QStringList &args)
{
    MonthCommand c(QStringLiteral("sheet"), QStringLiteral("YYYY-MM [--dir DIR]"),
                   QStringLiteral("以CSV格式输出一个月的工资表（与“调出”相同，该月尚无数据时先生成）"),
                   // Whoever may open the wage window: 工资数据录入, 工资数据查询, or the 工资条 button.
                   {{}, {PermissionId::WageQuery, PermissionId::WageEntry, PermissionId::PieceQuery}});
    if (!c.start(args))
        return c.exitCode;
    WageSheet sheet(c.dm.conZt());
    try {
        sheet.load(c.month);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    QStringList header{QStringLiteral("bmname"), QStringLiteral("wkcode"), QStringLiteral("wkname"),
                       QStringLiteral("sex")};
    for (const WageItem &item : sheet.items())
        header << CsvField(item.xmname);
    Cli::out(header.join(QLatin1Char(',')));
    for (int r = 0; r < sheet.rowCount(); ++r) {
        const SheetWorker &w = sheet.worker(r);
        QStringList line{CsvField(w.bmname), CsvField(w.wkcode), CsvField(w.wkname), CsvField(w.sex)};
        for (int i = 0; i < sheet.itemCount(); ++i) {
            const std::optional<double> v = sheet.value(r, i);
            line << (v ? FormatFloat(*v, QStringLiteral("0.00")) : QString());
        }
        Cli::out(line.join(QLatin1Char(',')));
    }
    return 0;
}

// "重新生成": the month's records and snapshot deleted and made anew from the roster and the
// items. Naming the command is the confirmation, as with calc, which also replaces the month.
int RunRegenerate(const QStringList &args)
{
    MonthCommand c(QStringLiteral("regenerate"), QStringLiteral("YYYY-MM [--dir DIR]"),
                   QStringLiteral("重新生成一个月的工资数据：删除该月已有的工资数据和项目，按在职员工和现有项目重建"),
                   {{PermissionId::WageEntry}, {}});
    if (!c.cmd.parse(args))
        return c.cmd.exitCode();
    if (!c.cmd.monthArgument(&c.month))
        return c.cmd.exitCode();
    if (!c.cmd.openDatabase(c.dm, c.needed))
        return 1;
    WageSheet sheet(c.dm.conZt());
    try {
        sheet.regenerate(c.month, MonthVersion::read(c.dm.conZt(), c.month));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("已重新生成%1月份工资数据：%2名员工，%3个项目")
                 .arg(WageMonthText(c.month))
                 .arg(sheet.rowCount())
                 .arg(sheet.itemCount()));
    return 0;
}
