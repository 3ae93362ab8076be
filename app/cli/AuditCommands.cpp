// audit: the operation log as CSV; --verify checks it, --seal records its end outside the
// database.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Csv.h"

#include <QDate>

// Reads the options into an AuditFilter and refuses bad ones before any database is opened. It
// then opens the database, needing the OperationLog permission. --seal or --verify checks the
// chain and prints a verdict. Otherwise the filtered entries go to standard output as CSV. An
// AppError from any step becomes the failure message.
int RunAudit(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("audit"),
                   QStringLiteral("[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--by NAME] [--kind KIND] [--text TEXT] "
                                  "[--verify] [--seal] [--dir DIR]"),
                   QStringLiteral("以CSV格式（UTF-8）输出操作日志；--verify 检查操作日志是否被改动；--seal 在本机记下操作日志的终点"));
    cmd.parser.addOption({QStringLiteral("from"), QStringLiteral("起始日期（含）"), QStringLiteral("YYYY-MM-DD")});
    cmd.parser.addOption({QStringLiteral("to"), QStringLiteral("终止日期（含）"), QStringLiteral("YYYY-MM-DD")});
    // --operator is who signs in; the operator whose entries are listed is --by.
    cmd.parser.addOption({QStringLiteral("by"), QStringLiteral("只列出该操作员的记录"), QStringLiteral("NAME")});
    cmd.parser.addOption({QStringLiteral("kind"),
                          QStringLiteral("类别：%1").arg(AuditLog::kindTexts().join(QStringLiteral("、"))),
                          QStringLiteral("KIND")});
    cmd.parser.addOption({QStringLiteral("text"), QStringLiteral("对象或内容中含有的文字"), QStringLiteral("TEXT")});
    cmd.parser.addOption(
        {QStringLiteral("verify"), QStringLiteral("逐条检查操作日志的校验链和密钥签名，指出第一条被改动、插入或删除的记录，"
                                                  "并与本机记下的终点核对")});
    cmd.parser.addOption({QStringLiteral("seal"),
                          QStringLiteral("先检查操作日志，完好时在本机（用户的配置文件夹）记下最后一条记录的序号和校验值；"
                                         "此后日志被截短或改写都能查出")});
    cmd.addDirOption();
    // Zero positional arguments are expected; when parsing stops, the exit code it left is
    // returned.
    if (!cmd.parse(args, 0))
        return cmd.exitCode();

    AuditFilter filter;
    // Both date options go through dayOption, which writes into filter.from or filter.to; the
    // first bad date returns the code it set.
    for (const auto &[option, date] : {std::pair{"from", &filter.from}, std::pair{"to", &filter.to}})
        if (int code = 0; !cmd.dayOption(QString::fromLatin1(option), date, &code))
            return code;
    filter.opername = cmd.parser.value(QStringLiteral("by"));
    filter.kind = cmd.parser.value(QStringLiteral("kind"));
    // A kind must be one of kindTexts, so that keyOf finds its key; an unknown word is a usage
    // error rather than an empty listing.
    if (!filter.kind.isEmpty() && AuditLog::keyOf(filter.kind).isEmpty())
        return cmd.usageError(QStringLiteral("--kind 不是有效的类别：%1").arg(filter.kind));
    filter.text = cmd.parser.value(QStringLiteral("text"));

    TdmMain dm;
    // Returns 1 when the database cannot be opened or the signed-in operator lacks OperationLog.
    if (!cmd.openDatabase(dm, PermissionId::OperationLog))
        return 1;
    try {
        const bool seal = cmd.parser.isSet(QStringLiteral("seal"));
        // --seal runs the same verification first, so a seal is only written after a passing
        // check.
        if (seal || cmd.parser.isSet(QStringLiteral("verify"))) {
            const AuditCheck check = AuditLog::verify(dm.conZt());
            // The verdict of a failed check is the failure message, and nothing is sealed.
            if (!check.ok)
                return Cli::fail(AuditLog::verdict(check));
            Cli::out(AuditLog::verdict(check));
            // Only a log found sound is sealed: an end recorded after a cut would bless the cut.
            if (seal) {
                // anchor yields the sequence number it recorded; 0 or less means the log had no
                // entries to seal.
                const qint64 last = AuditLog::anchor(dm.conZt(), QStringLiteral("封记"));
                Cli::out(last > 0 ? QStringLiteral("已在本机记下操作日志的终点：第%1条").arg(last)
                                  : QStringLiteral("操作日志是空的，没有可记下的终点"));
            }
            return 0;
        }
        // A header row comes first; each record then becomes one CSV line, with its kind key
        // turned back into the text users see.
        QStringList lines{CsvLine({QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("操作员"),
                                   QStringLiteral("类别"), QStringLiteral("对象"), QStringLiteral("内容")})};
        for (const AuditRecord &r : AuditLog::list(dm.conZt(), filter))
            lines << CsvLine(
                {QString::number(r.seq), r.dt, r.opername, AuditLog::textOfKey(r.kind), r.object, r.detail});
        // Joined without a trailing newline, because Cli::out ends the last line itself.
        Cli::out(lines.join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
