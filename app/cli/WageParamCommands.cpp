// jjgz-cli params, params set and minwage: the wage parameters and the minimum wage check,
// through the services of the windows 工资参数 and 最低工资检查.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/Csv.h"
#include "store/WageParamValues.h"
#include "wages/MinimumWage.h"
#include "wages/WageParams.h"

#include <QDate>

namespace {

// params set NAME VALUE --from YYYY-MM-DD [--note TEXT]: a new value beside the earlier ones.
int RunParamsSet(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("params set"),
                   QStringLiteral("NAME VALUE --from YYYY-MM-DD [--note TEXT] [--dir DIR]"),
                   QStringLiteral("增加工资参数 NAME 自 YYYY-MM-DD 起的值 VALUE；以前的值保留，"
                                  "同一参数同一天只能有一个值"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("起始日期（含）"),
                                  QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption note(QStringLiteral("note"), QStringLiteral("备注"), QStringLiteral("TEXT"));
    cmd.parser.addOption(from);
    cmd.parser.addOption(note);
    cmd.parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("参数名称，如 最低工资标准"));
    cmd.parser.addPositionalArgument(QStringLiteral("VALUE"), QStringLiteral("数值"));
    cmd.addDirOption();
    // Whenever parsing stops here, for help or for a parse error, cmd.exitCode() supplies the code
    // to return.
    if (!cmd.parse(args, 2))
        return cmd.exitCode();
    const QStringList positional = cmd.parser.positionalArguments();
    // Only the first two positionals are read, as name and value; any further ones are ignored.
    if (positional.size() < 2)
        return cmd.usageError(QStringLiteral("缺少参数名称或数值"));
    // --from is declared as an option but is required; a value with no start date is refused
    // before the database is opened.
    if (!cmd.parser.isSet(from))
        return cmd.usageError(QStringLiteral("缺少 --from 起始日期"));
    WageParamRow row;
    row.name = positional[0];
    // The format is strict, and an impossible day is rejected too: 2024-02-30 gives an invalid
    // QDate and is refused just below.
    row.from = QDate::fromString(cmd.parser.value(from), QStringLiteral("yyyy-MM-dd"));
    if (!row.from.isValid())
        return cmd.usageError(QStringLiteral("--from 不是有效的日期：%1").arg(cmd.parser.value(from)));
    // parseValue writes the number into row.value and returns an empty string on success; any
    // other string is the message shown as a usage error.
    if (const QString refusal = WageParams::parseValue(positional[1], &row.value); !refusal.isEmpty())
        return cmd.usageError(refusal);
    // The note is an empty string when --note is absent.
    row.note = cmd.parser.value(note);

    // The database is opened only after every argument has passed, so bad input never touches it.
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::WageParams))
        return 1;
    // The command does no same-day check of its own; any AppError from WageParams::add ends it
    // through Cli::fail with exit code 1.
    try {
        WageParams::add(dm.conZt(), row);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    // The confirmation shows the trimmed name and the value as valueText formats it, not the raw
    // VALUE text.
    Cli::out(QStringLiteral("已增加工资参数“%1”：%2起为%3")
                 .arg(row.name.trimmed(), row.from.toString(QStringLiteral("yyyy-MM-dd")),
                      WageParams::valueText(row.value)));
    return 0;
}

} // namespace

// The wage parameters as CSV: every value (name, valid from, value, note), or with --on the
// values valid on that day, one per parameter. "params set ..." adds a value.
int RunParams(const QStringList &args)
{
    // "set" is taken off before any parser sees it, so "params set 最低工资标准 2100 --from 2024-01-01"
    // reaches RunParamsSet as the name, the value and the option.
    if (!args.isEmpty() && args.front() == QLatin1String("set"))
        return RunParamsSet(args.mid(1));
    CliCommand cmd(QStringLiteral("params"),
                   QStringLiteral("[--on YYYY-MM-DD] [--dir DIR] | set NAME VALUE --from YYYY-MM-DD [--note TEXT]"),
                   QStringLiteral("以CSV格式列出工资参数（每个值及其起始日期）；--on 只列出该日有效的值。"
                                  "增加一个值：jjgz-cli params set --help"));
    const QCommandLineOption on(QStringLiteral("on"), QStringLiteral("只列出这一天有效的值"),
                                QStringLiteral("YYYY-MM-DD"));
    cmd.parser.addOption(on);
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    // Without --on, day stays a null QDate, and that invalid date is what selects the full listing
    // below.
    QDate day;
    if (cmd.parser.isSet(on)) {
        day = QDate::fromString(cmd.parser.value(on), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            return cmd.usageError(QStringLiteral("--on 不是有效的日期：%1").arg(cmd.parser.value(on)));
    }
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::WageParams))
        return 1;
    try {
        QStringList lines{CsvLine(
            {QStringLiteral("参数名称"), QStringLiteral("起始日期"), QStringLiteral("数值"), QStringLiteral("备注")})};
        QStringList missing;
        if (day.isValid()) {
            DatedLookup lookup(dm.conZt(), WageParamValues::table());
            for (const QString &name : WageParamValues::names(dm.conZt())) {
                // Each parameter name gets its own dated lookup on that day; a failed result
                // carries a refusal text instead of an entry.
                const DatedResult r = lookup.on({name}, day, WageParamValues::what(name));
                if (!r) {
                    missing << r.refusal;
                    continue;
                }
                // The lookup gives only the start date, so the full row with its value and note is
                // read again by name and date; if find returns nothing, the parameter is skipped
                // without a line or a message.
                const std::optional<WageParamRow> row = WageParams::find(dm.conZt(), name, r.entry->from);
                if (row)
                    lines << CsvLine({row->name, row->from.toString(QStringLiteral("yyyy-MM-dd")),
                                      WageParams::valueText(row->value), row->note});
            }
        } else {
            for (const WageParamRow &row : WageParams::list(dm.conZt()))
                lines << CsvLine({row.name, row.from.toString(QStringLiteral("yyyy-MM-dd")),
                                  WageParams::valueText(row.value), row.note});
        }
        // The CSV goes to standard output in one piece, and only afterwards do the refusals go to
        // standard error. Standard output stays pure CSV, and the exit code stays 0 even when some
        // parameters had no value.
        Cli::out(lines.join(QLatin1Char('\n')));
        // A parameter without a value that day is not left out silently.
        for (const QString &m : std::as_const(missing))
            Cli::err(m);
    } catch (const AppError &e) {
        // An AppError raised before this point means no CSV at all is printed, because the lines
        // are collected first and written only once.
        return Cli::fail(e.message());
    }
    return 0;
}

// minwage YYYY-MM --item NAME: the minimum wage check of the month as CSV, as the window shows it.
int RunMinimumWage(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("minwage"), QStringLiteral("YYYY-MM [--item NAME] [--dir DIR]"),
                   QStringLiteral("最低工资检查：以CSV格式列出该月正常工作时间工资（--item 指定的工资项目，"
                                  "名称或编码；不给出时用窗口上次检查的项目）低于当月最低工资标准的员工及差额，"
                                  "当月入职或离职（不足整月）的员工列出但不判断"));
    const QCommandLineOption item(QStringLiteral("item"), QStringLiteral("正常工作时间工资的工资项目（名称或编码）"),
                                  QStringLiteral("NAME"));
    cmd.parser.addOption(item);
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    WageMonth month;
    if (!cmd.monthArgument(&month))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::MinimumWage))
        return 1;
    try {
        // The item is chosen in order: --item if given, then the item the window last remembered,
        // and otherwise the command fails with exit 1.
        QString chosen = cmd.parser.value(item);
        if (chosen.isEmpty())
            chosen = MinimumWage::rememberedItem(dm.conZt());
        if (chosen.isEmpty())
            return Cli::fail(QStringLiteral("请用 --item 指定正常工作时间工资的工资项目"));
        // The whole check is built before anything is printed, so an AppError leaves standard
        // output empty.
        const MinimumWageCheck check = MinimumWage::run(dm.conZt(), month, chosen);
        Cli::out(check.csv().join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
