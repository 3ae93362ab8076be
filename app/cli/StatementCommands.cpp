// statement: workers' monthly statements as a PDF file, the same pages the print preview of
// the register and the wage sheet shows.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "reports/WorkerStatement.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/SystemParams.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

// Builds one set of statement pages per worker code and writes them all into one PDF; every option
// is checked before the database is opened.
int RunStatement(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("statement"),
                   QStringLiteral("YYYY-MM (--worker CODE | --all) --pdf FILE [--dir DIR]"),
                   QStringLiteral("员工对账单：一名员工（或当月每名员工）一个月的计件记录、每日和当月合计、当月工资项目"
                                  "和签字栏，写入 PDF 文件"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    const QCommandLineOption worker(QStringLiteral("worker"), QStringLiteral("员工代码"), QStringLiteral("CODE"));
    const QCommandLineOption all(
        QStringLiteral("all"),
        QStringLiteral("当月有计件记录或工资记录的每名员工，每人一份，按员工代码顺序写入同一个文件"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("PDF 文件（先写入临时文件，完成后改名）"),
                                 QStringLiteral("FILE"));
    cmd.parser.addOptions({worker, all, pdf});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    const QStringList months = cmd.parser.positionalArguments();
    if (months.size() != 1)
        return cmd.usageError(months.isEmpty() ? QStringLiteral("缺少工资月份 YYYY-MM")
                                               : QStringLiteral("只能给一个月份"));
    // The month is read as its first day, so "2015-02" becomes 2015-02-01, while "2015-13" gives
    // an invalid date and a usage error.
    const QDate month = QDate::fromString(months.first() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!month.isValid())
        return cmd.usageError(QStringLiteral("不是有效的月份：%1").arg(months.first()));
    // Exactly one of --worker and --all is accepted: both, or neither, is refused.
    if (cmd.parser.isSet(worker) == cmd.parser.isSet(all))
        return cmd.usageError(QStringLiteral("须给出 --worker CODE 或 --all 之一"));
    if (!cmd.parser.isSet(pdf) || cmd.parser.value(pdf).isEmpty())
        return cmd.usageError(QStringLiteral("缺少选项 --pdf"));

    // Whoever may open a window with 对账单 (the piece-work register, the wage window); the wage
    // items go on it only for whoever may print pay slips, as in the windows.
    TdmMain dm;
    // The empty first list and the four-permission second list have the same shape as the grants
    // of the sheet command, where any one of the listed windows suffices.
    if (!cmd.openDatabase(dm, {{},
                               {PermissionId::PieceEntry, PermissionId::PieceQuery, PermissionId::WageEntry,
                                PermissionId::WageQuery}}))
        return 1;
    const QSqlDatabase db = dm.conZt();
    // Without PrintWagesPermission the wage items are left off every page, whichever worker is
    // chosen.
    const auto parts = dm.session().hasPermission(PrintWagesPermission) ? WorkerStatement::Parts::WithWages
                                                                        : WorkerStatement::Parts::PieceworkOnly;
    try {
        // A single --worker code is passed on without checking that the worker exists; only --all
        // can give an empty list.
        const QStringList codes = cmd.parser.isSet(all)
                                      ? WorkerStatement::workersOfMonth(db, {month.year(), month.month()})
                                      : QStringList{cmd.parser.value(worker)};
        if (codes.isEmpty())
            return Cli::fail(QStringLiteral("%1年%2月没有计件记录或工资记录").arg(month.year()).arg(month.month()));
        // The company name is read once and put on every worker's pages.
        const QString company = SystemParams::companyName(db);
        QList<PrintTable> pages;
        for (const QString &code : codes) {
            // Every worker is loaded and printed to standard output before any PDF is written, so
            // an error on a later worker leaves no file.
            const WorkerStatement s = WorkerStatement::load(db, {month.year(), month.month()}, code, parts);
            pages << s.printTable(company);
            // Quantity uses "0.##" and amount "0.00"; the tail is chosen in order: wages withheld,
            // wage items present, otherwise not yet calculated.
            Cli::out(QStringLiteral("%1 %2：计件%3条，数量 %4，金额 %5%6")
                         .arg(s.wkcode, s.wkname)
                         .arg(s.records.size())
                         .arg(FormatFloat(s.totalQuantity, QStringLiteral("0.##")),
                              FormatFloat(s.totalAmount, QStringLiteral("0.00")),
                              s.wagesWithheld ? QStringLiteral("，无权查看工资")
                              : s.hasWages    ? QStringLiteral("，工资项目%1项").arg(s.wages.size())
                                              : QStringLiteral("，本月工资尚未计算")));
        }
        // The path is made absolute before writing, so the printed path names the real location
        // whatever the working directory.
        const QString file = QFileInfo(cmd.parser.value(pdf)).absoluteFilePath();
        GridPrintRenderer::writePdf(file, pages);
        Cli::out(QStringLiteral("已写入：%1").arg(QDir::toNativeSeparators(file)));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
