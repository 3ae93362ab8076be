// jjgz-cli wagesum and carry: the wage summary of a month and the carry-forward of a month,
// through the same core the summary window and the carry-forward dialog use.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "wages/MonthCarry.h"
#include "wages/WageSummary.h"

#include <QRegularExpression>

namespace {

// A month written YYYY-MM. False when it is not one.
bool parseMonth(const QString &text, WageMonth *month)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    if (y < 1 || mo < 1 || mo > 12)
        return false;
    *month = WageMonth{y, mo};
    return true;
}

// The positional months of a command, exactly count of them. False after a usage error (exit
// code in *exitCode).
bool monthArguments(const CliCommand &cmd, int count, QList<WageMonth> *months, int *exitCode)
{
    const QStringList positional = cmd.parser.positionalArguments();
    if (positional.size() != count) {
        *exitCode = cmd.usageError(positional.size() < count ? QStringLiteral("缺少工资月份")
                                                             : QStringLiteral("工资月份太多"));
        return false;
    }
    for (const QString &text : positional) {
        WageMonth m;
        if (!parseMonth(text, &m)) {
            *exitCode = cmd.usageError(QStringLiteral("工资月份应写成 YYYY-MM：%1").arg(text));
            return false;
        }
        months->append(m);
    }
    return true;
}

QString monthText(const WageMonth &m)
{
    return QStringLiteral("%1-%2").arg(m.year, 4, 10, QLatin1Char('0')).arg(m.month, 2, 10, QLatin1Char('0'));
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The summary as "查询" shows it, as CSV: bmname, then the item names of the month's snapshot;
// one line per department in code order; totals with two decimals, empty where a total has no
// values. Prepares the month when it has no snapshot or records, as the window does.
// Exit 0, or 1 with the error.
int RunWageSummary(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("wagesum"), QStringLiteral("YYYY-MM [--dir DIR]"),
                   QStringLiteral("以CSV格式输出一个月按部门汇总的工资（与工资数据汇总中的“查询”相同，该月尚无数据时先生成）"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    QList<WageMonth> months;
    int exitCode = 0;
    if (!monthArguments(cmd, 1, &months, &exitCode))
        return exitCode;
    TdmMain dm;
    if (!cmd.openDatabase(dm))
        return 1;

    WageSummary summary;
    try {
        summary = WageSummary::run(dm.conZt(), months[0].year, months[0].month);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    QStringList header{QStringLiteral("bmname")};
    for (const WageItem &item : summary.items())
        header << csvField(item.xmname);
    Cli::out(header.join(QLatin1Char(',')));
    for (int r = 0; r < summary.rowCount(); ++r) {
        QStringList line{csvField(summary.row(r).bmname)};
        for (int i = 0; i < summary.itemCount(); ++i) {
            const std::optional<double> v = summary.sum(r, i);
            line << (v ? FormatFloat(*v, QStringLiteral("0.00")) : QString());
        }
        Cli::out(line.join(QLatin1Char(',')));
    }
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
    int exitCode = 0;
    if (!monthArguments(cmd, 2, &months, &exitCode))
        return exitCode;
    const WageMonth from = months[0];
    const WageMonth to = months[1];
    const bool overwrite = cmd.parser.isSet(QStringLiteral("overwrite"));
    TdmMain dm;
    if (!cmd.openDatabase(dm))
        return 1;

    int copied = 0;
    bool replaced = false;
    try {
        const QString refusal = MonthCarry::refusal(dm.conZt(), from, to, overwrite);
        if (refusal == MonthCarry::TargetExists)
            return Cli::fail(refusal + QStringLiteral("，要覆盖请加 --overwrite"));
        if (!refusal.isEmpty())
            return Cli::fail(refusal);
        replaced = WageMonthExists(dm.conZt(), to.year, to.month);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    try {
        copied = MonthCarry::carry(dm.conZt(), from, to, overwrite);
    } catch (const AppError &e) {
        return Cli::fail(MonthCarry::failed(e.message()));
    }
    Cli::out(MonthCarry::Success + QStringLiteral("：%1月份的%2条工资数据已转入%3月份%4")
                                       .arg(monthText(from))
                                       .arg(copied)
                                       .arg(monthText(to))
                                       .arg(replaced ? QStringLiteral("（原有数据已覆盖）") : QString()));
    return 0;
}
