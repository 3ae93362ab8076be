// import: piece-work records from a spreadsheet, through the same checks and the same single
// transaction as the 计件数据导入 window.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "piecework/PieceworkImport.h"
#include "store/AppError.h"

#include <QDir>
#include <QFileInfo>

// Checks the whole file in a dry run first, prints each note, row and the summary, and only then
// decides whether to write. Refusals are checked in this order: refused rows without --only-valid,
// no importable rows, then duplicates without --again.
int RunImport(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("import"),
        QStringLiteral("FILE [--dry-run] [--only-valid] [--again] [--operator NAME] [--dir DIR]"),
        QStringLiteral("导入计件数据（.xls、.xlsx 或 .csv）：逐行检查并列出结果，全部可导入时在一个事务中写入"));
    cmd.parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("计件数据文件"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("只检查并列出结果，不写入"));
    const QCommandLineOption onlyValid(QStringLiteral("only-valid"),
                                       QStringLiteral("有不能导入的行时，只导入可导入的行"));
    const QCommandLineOption again(QStringLiteral("again"),
                                   QStringLiteral("文件中的行与已有的计件记录相同（已经导入过）时，仍然导入"));
    cmd.parser.addOptions({dryRun, onlyValid, again});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    const QStringList files = cmd.parser.positionalArguments();
    if (files.size() != 1)
        return cmd.usageError(files.isEmpty() ? QStringLiteral("缺少计件数据文件") : QStringLiteral("只能给一个文件"));

    // The operator who signs in is written into every record as who entered it, as the window
    // does.
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::PieceEntry))
        return 1;
    ImportReport report;
    try {
        // The path is made absolute against the current directory before it is handed to the
        // import.
        report = PieceworkImport::dryRun(dm.conZt(), QFileInfo(files.first()).absoluteFilePath());
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    for (const QString &note : std::as_const(report.notes))
        Cli::out(note);
    for (const ImportRow &row : report.rows)
        Cli::out(report.lineText(row));
    Cli::out(report.summaryText());

    // --dry-run never writes. It exits 1 when any row is refused and 0 otherwise.
    if (cmd.parser.isSet(dryRun))
        return report.refused > 0 ? 1 : 0;
    const bool onlyGood = cmd.parser.isSet(onlyValid);
    // Example: with 2 refused rows and 8 good ones, nothing is written unless --only-valid is set.
    // With it set, write receives onlyGood as true.
    if (report.refused > 0 && !onlyGood)
        return Cli::fail(
            QStringLiteral("有%1行不能导入，没有导入任何数据（只导入可导入的行：--only-valid）").arg(report.refused));
    if (report.good == 0)
        return Cli::fail(QStringLiteral("没有可导入的行"));
    // Duplicates block the import even when --only-valid is set; only --again lets them through.
    if (report.duplicates > 0 && !cmd.parser.isSet(again))
        return Cli::fail(
            QStringLiteral("有%1行与已有的计件记录相同，可能已经导入过，没有导入任何数据（仍要导入：--again）")
                .arg(report.duplicates));
    try {
        // The write uses the report from the dry run rather than reading the file again, and
        // prints the row count it returns.
        const int written = PieceworkImport::write(dm.conZt(), report, dm.session().CurrentOperatorName(), onlyGood);
        Cli::out(QStringLiteral("已导入%1行计件数据").arg(written));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
