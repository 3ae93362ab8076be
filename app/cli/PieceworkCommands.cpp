// summary: the piece-work summary as CSV, from the same core code as the summary window.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "piecework/PieceworkSummary.h"
#include "store/AppError.h"
#include "store/RecordSet.h"

#include <QDate>

namespace {

// Only strict yyyy-MM-dd text is accepted. Any other format, or a day that does not exist, leaves
// *date as an invalid QDate and returns false; *date is overwritten either way.
bool readDate(const QString &text, QDate *date)
{
    *date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date->isValid();
}

} // namespace

int RunSummary(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("summary"),
                   QStringLiteral("--from YYYY-MM-DD --to YYYY-MM-DD --by date|worker|spec|process|worker+process "
                                  "[--spec CODE] [--process CODE[,CODE...]] [--dept CODE] [--worker CODE] [--dir DIR]"),
                   QStringLiteral("汇总计件数据，按汇总表的顺序输出 CSV（UTF-8）"));
    cmd.parser.addOption({QStringLiteral("from"), QStringLiteral("起始日期（含）"), QStringLiteral("YYYY-MM-DD")});
    cmd.parser.addOption({QStringLiteral("to"), QStringLiteral("终止日期（含）"), QStringLiteral("YYYY-MM-DD")});
    cmd.parser.addOption({QStringLiteral("by"),
                          QStringLiteral("汇总方式：date 按日期，worker 按人员，spec 按产品，"
                                         "process 按工序，worker+process 按人员+工序"),
                          QStringLiteral("MODE")});
    cmd.parser.addOption({QStringLiteral("spec"), QStringLiteral("产品规格代码"), QStringLiteral("CODE")});
    cmd.parser.addOption(
        {QStringLiteral("process"), QStringLiteral("工序代码，多个以逗号分隔"), QStringLiteral("CODE[,CODE...]")});
    cmd.parser.addOption(
        {QStringLiteral("dept"), QStringLiteral("部门代码（按员工现在所属部门）"), QStringLiteral("CODE")});
    cmd.parser.addOption({QStringLiteral("worker"), QStringLiteral("员工代码"), QStringLiteral("CODE")});
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();

    PieceworkFilter filter;
    // The three required options are checked in this order, and only the first missing one is
    // reported.
    for (const char *option : {"from", "to", "by"})
        if (!cmd.parser.isSet(QString::fromLatin1(option)))
            return cmd.usageError(QStringLiteral("缺少选项 --%1").arg(QString::fromLatin1(option)));
    // The two dates are parsed separately into filter.period; nothing here checks that --from is
    // not after --to.
    if (!readDate(cmd.parser.value(QStringLiteral("from")), &filter.period.first))
        return cmd.usageError(
            QStringLiteral("--from 不是有效的日期：%1").arg(cmd.parser.value(QStringLiteral("from"))));
    if (!readDate(cmd.parser.value(QStringLiteral("to")), &filter.period.last))
        return cmd.usageError(QStringLiteral("--to 不是有效的日期：%1").arg(cmd.parser.value(QStringLiteral("to"))));
    SummaryMode mode;
    // modeFromName maps the --by text to a SummaryMode; any name it does not know is a usage error
    // quoting the text.
    if (!PieceworkSummary::modeFromName(cmd.parser.value(QStringLiteral("by")), &mode))
        return cmd.usageError(
            QStringLiteral("--by 不是有效的汇总方式：%1").arg(cmd.parser.value(QStringLiteral("by"))));
    // Options that are not given leave empty strings in the filter fields.
    filter.gzcode = cmd.parser.value(QStringLiteral("spec"));
    const QString processes = cmd.parser.value(QStringLiteral("process"));
    // The process list is split on commas without trimming and keeping empty parts, so "A,,B"
    // gives three codes, one of them empty; reprice trims and drops empty parts instead.
    if (!processes.isEmpty())
        filter.gxcodes = processes.split(QLatin1Char(','));
    filter.bmcode = cmd.parser.value(QStringLiteral("dept"));
    filter.wkcode = cmd.parser.value(QStringLiteral("worker"));

    // The database is opened only after every argument check, so bad arguments never need a
    // sign-in.
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::PieceSummary))
        return 1;
    RecordSet table;
    try {
        PieceworkSummary::run(dm.conZt(), mode, filter, table);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    // The whole CSV is built as one string and written with a single Cli::out, so the last line's
    // own newline has to be dropped first.
    QString text = PieceworkSummary::csvHeader();
    for (int r = 0; r < table.rowCount(); ++r)
        text += PieceworkSummary::csvLine(table, r);
    text.chop(1); // Cli::out ends the last line
    Cli::out(text);
    return 0;
}
