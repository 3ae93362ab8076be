// months, close, reopen, bankfile and workers --check: what pay day needs from the command line.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "masterdata/IdentityChecks.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/Csv.h"
#include "store/DBFun.h"
#include "store/MonthVersion.h"
#include "store/PermissionId.h"
#include "wages/BankFile.h"
#include "wages/MonthClosing.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

// One CSV line per month: 月份,状态,时间,操作员,反结账原因,需重新计算 (why the month is out of date,
// empty when it is not).
int RunMonths(const QStringList &args)
{
    // The months listing asks for the CloseMonth grant when it signs in, so only operators who may
    // close a month can see the month states.
    CliCommand cmd(QStringLiteral("months"), QStringLiteral("[--dir DIR]"),
                   QStringLiteral("列出工资月份及其结账状态（CSV：月份,状态,时间,操作员,反结账原因,需重新计算）"));
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::CloseMonth))
        return 1;
    try {
        // The header goes out before the months are read, so if reading them throws an AppError,
        // the header is already on standard output ahead of the failure message.
        Cli::out(CsvLine({QStringLiteral("月份"), QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("操作员"),
                          QStringLiteral("反结账原因"), QStringLiteral("需重新计算")}));
        // The time column stays empty when changed is not a valid QDateTime; otherwise it is
        // formatted to the second, and the last column holds MonthVersion's text for that month's
        // freshness.
        for (const MonthClosing::MonthState &s : MonthClosing::months(dm.conZt()))
            Cli::out(CsvLine({WageMonthText(s.month), MonthClosing::stateText(s.closed),
                              s.changed.isValid() ? s.changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(),
                              s.opername, s.reason, MonthVersion::freshnessText(s.freshness)}));
    } catch (const AppError &e) {
        // Every AppError from reading the months ends the command through Cli::fail, and its
        // return value is the exit code.
        return Cli::fail(e.message());
    }
    return 0;
}

int RunClose(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("close"), QStringLiteral("YYYY-MM [--operator NAME] [--early] [--dir DIR]"),
                   QStringLiteral("工资月份结账：结账后该月的工资数据和该月日期的计件数据不能再修改。"
                                  "结账的是登录的操作员。计件数据在计算后有变动或还没有计算的月份不能结账"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.parser.addOption({QStringLiteral("early"), QStringLiteral("在该月最后一天之前提前结账")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    WageMonth month;
    // The YYYY-MM positional argument is turned into a WageMonth here; on bad text monthArgument
    // has already set the exit code that is returned.
    if (!cmd.monthArgument(&month))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::CloseMonth))
        return 1;
    try {
        // One timestamp serves both the early-closing check and the close record, so the day that
        // is judged and the time that is stored always agree.
        const QDateTime now = QDateTime::currentDateTime();
        // earlyNote returns text only when the close would come before the month is over; that
        // text blocks the close unless --early is set, and the hint to add --early is appended to
        // it.
        if (const QString early = MonthClosing::earlyNote(month, now.date());
            !early.isEmpty() && !cmd.parser.isSet(QStringLiteral("early")))
            return Cli::fail(early + QStringLiteral("；要提前结账请加 --early"));
        // The operator stored with the close is the signed-in session's operator; any refusal,
        // such as stale piece-work, arrives as an AppError and is reported below.
        MonthClosing::close(dm.conZt(), month, dm.session().CurrentOperatorName(), now);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    // This success line is printed only when close returned without throwing.
    Cli::out(QStringLiteral("%1已结账").arg(WageMonthText(month)));
    return 0;
}

int RunReopen(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("reopen"), QStringLiteral("YYYY-MM --reason TEXT --operator NAME [--dir DIR]"),
                   QStringLiteral("反结账（只有系统管理员 admin 可以，须登录），须说明原因"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.parser.addOption({QStringLiteral("reason"), QStringLiteral("反结账原因"), QStringLiteral("TEXT")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    WageMonth month;
    if (!cmd.monthArgument(&month))
        return cmd.exitCode();
    // The reason is checked before the database is opened, so a missing --reason is a usage error
    // and no sign-in happens.
    if (!cmd.parser.isSet(QStringLiteral("reason")))
        return cmd.usageError(QStringLiteral("缺少 --reason"));
    // Anyone signs in; reopening itself is refused to all but the administrator.
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::None))
        return 1;
    try {
        // The administrator-only rule is not checked here: a refusal from MonthClosing::reopen
        // comes back as an AppError and leaves through the catch below with exit 1.
        MonthClosing::reopen(dm.conZt(), month, dm.session().CurrentOperatorName(),
                             cmd.parser.value(QStringLiteral("reason")), QDateTime::currentDateTime());
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    Cli::out(QStringLiteral("%1已反结账").arg(WageMonthText(month)));
    return 0;
}

// "已生成银行代发文件：N人，合计X元"; the lines left out or warned on standard error. Exit 1
// with the reasons when lines are refused and --skip-bad is not given.
int RunBankFile(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("bankfile"),
                   QStringLiteral("YYYY-MM --item NAME --out FILE [--layout NAME] [--skip-bad] [--stale-ok] [--dir DIR]"),
                   QStringLiteral("生成银行代发工资文件。有问题的行（没有帐号、帐号不是12至19位数字、帐号重复）"
                                  "使文件不生成，除非给出 --skip-bad；金额为空、零或负数的行不发放。"
                                  "文件名的扩展名须与文件格式相符。计件数据在计算后有变动或还没有计算的月份"
                                  "不生成文件，除非给出 --stale-ok"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.parser.addOption({QStringLiteral("item"), QStringLiteral("金额所取的工资项目（名称或 f<n>）"), QStringLiteral("NAME")});
    cmd.parser.addOption({QStringLiteral("out"), QStringLiteral("生成的文件"), QStringLiteral("FILE")});
    cmd.parser.addOption({QStringLiteral("layout"), QStringLiteral("文件格式名称（默认“通用”）"), QStringLiteral("NAME")});
    cmd.parser.addOption({QStringLiteral("skip-bad"), QStringLiteral("跳过有问题的行")});
    cmd.parser.addOption({QStringLiteral("stale-ok"), QStringLiteral("该月需重新计算时也照现有的工资生成")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    WageMonth month;
    if (!cmd.monthArgument(&month))
        return cmd.exitCode();
    // Both required options are checked before sign-in, so a usage error never touches the
    // database.
    if (!cmd.parser.isSet(QStringLiteral("item")))
        return cmd.usageError(QStringLiteral("缺少 --item"));
    if (!cmd.parser.isSet(QStringLiteral("out")))
        return cmd.usageError(QStringLiteral("缺少 --out"));
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::BankFile))
        return 1;
    // skipBad is read once and used twice: it decides whether refused lines stop the run, and it
    // is passed to write so those lines are left out of the file.
    const bool skipBad = cmd.parser.isSet(QStringLiteral("skip-bad"));
    try {
        const QString wanted = cmd.parser.value(QStringLiteral("item"));
        QString fname;
        // The loop does not break, so a code matched by SameCode or a display name matched exactly
        // selects the item; if several items match, the last one wins. An empty fname afterwards
        // means no amount item of the month matched.
        for (const WageItem &item : BankFile::amountItems(dm.conZt(), month))
            if (SameCode(item.fname, wanted) || item.xmname == wanted)
                fname = item.fname;
        if (fname.isEmpty())
            return Cli::fail(QStringLiteral("%1月份没有名为“%2”的数值型工资项目").arg(WageMonthText(month), wanted));
        // Without --layout the layout named by BankFile::DefaultLayout is used.
        const BankFile::Layout layout = BankFile::layout(
            dm.conZt(), cmd.parser.isSet(QStringLiteral("layout")) ? cmd.parser.value(QStringLiteral("layout"))
                                                                  : BankFile::DefaultLayout);
        const QString out = cmd.parser.value(QStringLiteral("out"));
        // The output file name is checked against the layout's file type before any wage data is
        // prepared, so a wrong extension fails early.
        if (const QString refusal = BankFile::fileNameRefusal(layout.fileType, out); !refusal.isEmpty())
            return Cli::fail(refusal);
        const BankFile::Preview preview = BankFile::prepare(dm.conZt(), month, fname);
        // Freshness is checked before refused lines, so a stale month without --stale-ok fails
        // even when every line is good.
        if (preview.freshness != MonthVersion::Freshness::Current && !cmd.parser.isSet(QStringLiteral("stale-ok")))
            return Cli::fail(MonthVersion::staleRefusal(month, preview.freshness) +
                             QStringLiteral("（确要按现有的工资生成请加 --stale-ok）"));
        // Without --skip-bad, each refusal reason goes to standard error and the count of refused
        // lines is reported; no file is written.
        if (preview.refused() > 0 && !skipBad) {
            for (const QString &r : preview.reasons())
                Cli::err(r);
            return Cli::fail(QStringLiteral("有%1行有问题，没有生成文件（可用 --skip-bad 跳过这些行）").arg(preview.refused()));
        }
        // An open month is only a warning on standard error; the file is still written.
        if (!preview.closed)
            Cli::err(QStringLiteral("注意：%1还没有结账").arg(WageMonthText(month)));
        // The count and the total come from the lines write returned, not from the preview, so
        // lines left out by --skip-bad are counted in neither; the total has two decimals, so
        // 1234.5 prints as 1234.50.
        const QList<BankFile::Line> lines = BankFile::write(dm.conZt(), preview, layout, out, skipBad);
        if (preview.freshness != MonthVersion::Freshness::Current)
            Cli::err(QStringLiteral("注意：%1月份%2").arg(WageMonthText(month), MonthVersion::freshnessText(preview.freshness)));
        // After writing, the preview's reasons go to standard error again, so the lines that were
        // left out or warned on are listed next to the result.
        for (const QString &r : preview.reasons())
            Cli::err(r);
        Cli::out(QStringLiteral("已生成银行代发文件：%1人，合计%2元")
                     .arg(lines.size())
                     .arg(QString::number(BankFile::Preview::total(lines), 'f', 2)));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// workers --check: one CSV line per worker whose identity number or bank account fails its
// check (员工代码,姓名,问题); exit 1 when there is one.
int RunWorkers(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("workers"), QStringLiteral("--check [--dir DIR]"),
                   QStringLiteral("检查员工的身份证号和银行帐号，列出有问题的员工（CSV）；有问题时退出码为1"));
    cmd.parser.addOption({QStringLiteral("check"), QStringLiteral("检查身份证号和银行帐号")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    // --check is the only mode, so without it the command is a usage error before sign-in.
    if (!cmd.parser.isSet(QStringLiteral("check")))
        return cmd.usageError(QStringLiteral("缺少 --check"));
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Workers))
        return 1;
    QList<IdentityChecks::WorkerProblem> problems;
    try {
        // Today's date is passed to the checks, so the same data can give different results on
        // different days.
        problems = IdentityChecks::workerProblems(dm.conZt(), QDate::currentDate());
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    // The header is printed even when no worker has a problem; the exit code alone tells whether
    // any problem was found.
    Cli::out(CsvLine({QStringLiteral("员工代码"), QStringLiteral("姓名"), QStringLiteral("问题")}));
    for (const auto &p : problems)
        Cli::out(CsvLine({p.wkcode, p.wkname, p.problem}));
    return problems.isEmpty() ? 0 : 1;
}
