// audit: the operation log as CSV, or --verify to check its hash chain.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Csv.h"

#include <QDate>

int RunAudit(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("audit"),
                   QStringLiteral("[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--by NAME] [--kind KIND] [--text TEXT] "
                                  "[--verify] [--dir DIR]"),
                   QStringLiteral("以CSV格式（UTF-8）输出操作日志；--verify 检查操作日志是否被改动"));
    cmd.parser.addOption({QStringLiteral("from"), QStringLiteral("起始日期（含）"), QStringLiteral("YYYY-MM-DD")});
    cmd.parser.addOption({QStringLiteral("to"), QStringLiteral("终止日期（含）"), QStringLiteral("YYYY-MM-DD")});
    // --operator is who signs in; the operator whose entries are listed is --by.
    cmd.parser.addOption({QStringLiteral("by"), QStringLiteral("只列出该操作员的记录"), QStringLiteral("NAME")});
    cmd.parser.addOption({QStringLiteral("kind"),
                          QStringLiteral("类别：%1").arg(AuditLog::kindTexts().join(QStringLiteral("、"))),
                          QStringLiteral("KIND")});
    cmd.parser.addOption({QStringLiteral("text"), QStringLiteral("对象或内容中含有的文字"), QStringLiteral("TEXT")});
    cmd.parser.addOption(
        {QStringLiteral("verify"), QStringLiteral("逐条检查操作日志的校验链，指出第一条被改动、插入或删除的记录")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    if (!cmd.parser.positionalArguments().isEmpty())
        return cmd.usageError(QStringLiteral("多余的参数 %1").arg(cmd.parser.positionalArguments().first()));

    AuditFilter filter;
    for (const auto &[option, date] : {std::pair{"from", &filter.from}, std::pair{"to", &filter.to}}) {
        const QString name = QString::fromLatin1(option);
        if (!cmd.parser.isSet(name))
            continue;
        *date = QDate::fromString(cmd.parser.value(name), QStringLiteral("yyyy-MM-dd"));
        if (!date->isValid())
            return cmd.usageError(QStringLiteral("--%1 不是有效的日期：%2").arg(name, cmd.parser.value(name)));
    }
    filter.opername = cmd.parser.value(QStringLiteral("by"));
    filter.kind = cmd.parser.value(QStringLiteral("kind"));
    if (!filter.kind.isEmpty() && AuditLog::keyOf(filter.kind).isEmpty())
        return cmd.usageError(QStringLiteral("--kind 不是有效的类别：%1").arg(filter.kind));
    filter.text = cmd.parser.value(QStringLiteral("text"));

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::OperationLog))
        return 1;
    try {
        if (cmd.parser.isSet(QStringLiteral("verify"))) {
            const AuditCheck check = AuditLog::verify(dm.conZt());
            if (!check.ok)
                return Cli::fail(QStringLiteral("操作日志已被其他程序改动：%1").arg(check.problem));
            Cli::out(QStringLiteral("操作日志完好，共%1条记录").arg(check.entries));
            return 0;
        }
        QStringList lines{CsvLine({QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("操作员"),
                                   QStringLiteral("类别"), QStringLiteral("对象"), QStringLiteral("内容")})};
        for (const AuditRecord &r : AuditLog::list(dm.conZt(), filter))
            lines << CsvLine(
                {QString::number(r.seq), r.dt, r.opername, AuditLog::textOfKey(r.kind), r.object, r.detail});
        Cli::out(lines.join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
