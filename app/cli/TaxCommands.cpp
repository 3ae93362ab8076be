// taxfile, taxpersons and taxyear: the files the tax authority's withholding client imports, and
// the year's statement of income and tax per worker.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Csv.h"
#include "store/DBFun.h"
#include "store/PermissionId.h"
#include "store/SystemParams.h"
#include "store/TaxLayout.h"
#include "wages/TaxFile.h"
#include "wages/TaxPersons.h"
#include "wages/TaxYear.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Fixed two decimals, e.g. 1234.5 gives "1234.50".
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// The file as it is written: ".xls" added when the name does not end in it, since the file
// always is one.
QString xlsName(const QString &name)
{
    // The test ignores case, so "out.XLS" is kept, "out" becomes "out.xls", and "out.xlsx" becomes
    // "out.xlsx.xls".
    const QString file =
        name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".xls");
    // Absolute, so the path printed after writing is the full location of the file.
    return QFileInfo(file).absoluteFilePath();
}

} // namespace

// "已生成个税申报文件：N人，本期收入合计X元，已扣税额合计Y元"; the lines left out, refused or
// warned about on standard error. Exit 1 with the reasons when lines are refused and --skip-bad
// is not given, or when the mapping does not fit the month.
int RunTaxFile(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("taxfile"),
        QStringLiteral("YYYY-MM --out FILE [--layout NAME] [--mapping NAME] [--skip-bad] [--dir DIR]"),
        QStringLiteral("生成个税申报文件（扣缴端“正常工资薪金所得”导入模板，.xls）。有问题的行（没有证件号码、"
                       "身份证号不正确、金额为负数等）使文件不生成，除非给出 --skip-bad；本月没有收入的员工不申报"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("工资月份"));
    cmd.parser.addOption({QStringLiteral("out"), QStringLiteral("生成的文件（.xls）"), QStringLiteral("FILE")});
    cmd.parser.addOption({QStringLiteral("layout"), QStringLiteral("文件格式名称（默认为上次所用的，最初为“新版”）"),
                          QStringLiteral("NAME")});
    cmd.parser.addOption(
        {QStringLiteral("mapping"), QStringLiteral("项目对应关系的名称（默认为上次所用的）"), QStringLiteral("NAME")});
    cmd.parser.addOption({QStringLiteral("skip-bad"), QStringLiteral("跳过有问题的行")});
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    WageMonth month;
    // monthArgument reads the single YYYY-MM positional and sets the exit code when it is missing
    // or invalid.
    if (!cmd.monthArgument(&month))
        return cmd.exitCode();
    if (!cmd.parser.isSet(QStringLiteral("out")) || cmd.parser.value(QStringLiteral("out")).isEmpty())
        return cmd.usageError(QStringLiteral("缺少 --out"));
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::TaxFile))
        return 1;
    const QSqlDatabase db = dm.conZt();
    const bool skipBad = cmd.parser.isSet(QStringLiteral("skip-bad"));
    try {
        const TaxLayout layout =
            TaxLayouts::find(db, cmd.parser.isSet(QStringLiteral("layout")) ? cmd.parser.value(QStringLiteral("layout"))
                                                                            : TaxFile::lastLayout(db));
        // Worked out before the mapping is built: true when --mapping is given or some mapping is
        // already saved; false means the mapping below is inferred from item names and a notice
        // goes to standard error.
        const bool stored = cmd.parser.isSet(QStringLiteral("mapping")) || !TaxFile::mappingNames(db).isEmpty();
        // An absent --mapping gives an empty name; the mapping is built against the items of this
        // month only.
        const TaxFile::Mapping mapping =
            TaxFile::startingMapping(db, TaxFile::monthItems(db, month), cmd.parser.value(QStringLiteral("mapping")));
        if (!stored)
            Cli::err(QStringLiteral("注意：还没有保存的项目对应关系，按工资项目的名称推定（生成后保存为“%1”）")
                         .arg(mapping.name));
        // The preview holds two kinds of trouble: mapping problems, which stop the file, and
        // per-line refusals, which --skip-bad may pass over.
        const TaxFile::Preview preview = TaxFile::prepare(db, month, layout, mapping);
        // Mapping problems are fatal even with --skip-bad, since they affect every line.
        if (!preview.problems.isEmpty()) {
            for (const QString &p : preview.problems)
                Cli::err(p);
            return Cli::fail(QStringLiteral("项目对应关系“%1”有误，没有生成文件").arg(mapping.name));
        }
        // Without --skip-bad any refused line stops the run, and the reasons are printed first so
        // the user can fix them.
        if (preview.refused() > 0 && !skipBad) {
            for (const QString &r : preview.reasons())
                Cli::err(r);
            return Cli::fail(
                QStringLiteral("有%1行有问题，没有生成文件（可用 --skip-bad 跳过这些行）").arg(preview.refused()));
        }
        // An unclosed month is only a warning; the file is still written.
        if (!preview.closed)
            Cli::err(QStringLiteral("注意：%1还没有结账").arg(WageMonthText(month)));
        const QString file = xlsName(cmd.parser.value(QStringLiteral("out")));
        // write returns only the lines written, so totals below leave out skipped lines.
        const QList<TaxFile::Line> lines = TaxFile::write(db, preview, file, skipBad);
        // Reasons are printed again after writing, so with --skip-bad the left-out lines and the
        // warnings still reach standard error.
        for (const QString &r : preview.reasons())
            Cli::err(r);
        QString said = QStringLiteral("已生成个税申报文件：%1人，本期收入合计%2元")
                           .arg(lines.size())
                           .arg(money(TaxFile::Preview::incomeTotal(lines)));
        // The tax total is printed only when the mapping sends some item to the tax column;
        // otherwise it would always be zero.
        if (!mapping.itemsOf(TaxFile::TaxKey).isEmpty())
            said += QStringLiteral("，已扣税额合计%1元").arg(money(TaxFile::Preview::taxTotal(lines)));
        Cli::out(said);
        Cli::out(QStringLiteral("已写入：%1").arg(QDir::toNativeSeparators(file)));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// Chooses workers from the roster for one wage month, checks them, and writes the persons file
// with the persons layout, recording who wrote it and when.
int RunTaxPersons(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("taxpersons"), QStringLiteral("--out FILE [--month YYYY-MM | --all] [--skip-bad] [--dir DIR]"),
        QStringLiteral("生成人员信息采集文件（扣缴端导入模板，.xls）：默认为最近一个工资月份入职、离职或还没有"
                       "写入过此文件的员工；--all 为员工名册中的全部员工"));
    cmd.parser.addOption({QStringLiteral("out"), QStringLiteral("生成的文件（.xls）"), QStringLiteral("FILE")});
    cmd.parser.addOption(
        {QStringLiteral("month"), QStringLiteral("该月入职、离职或还没有写入过的员工"), QStringLiteral("YYYY-MM")});
    cmd.parser.addOption({QStringLiteral("all"), QStringLiteral("员工名册中的全部员工")});
    cmd.parser.addOption({QStringLiteral("skip-bad"), QStringLiteral("跳过有问题的员工")});
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    if (!cmd.parser.isSet(QStringLiteral("out")) || cmd.parser.value(QStringLiteral("out")).isEmpty())
        return cmd.usageError(QStringLiteral("缺少 --out"));
    const bool all = cmd.parser.isSet(QStringLiteral("all"));
    if (all && cmd.parser.isSet(QStringLiteral("month")))
        return cmd.usageError(QStringLiteral("--month 和 --all 只能给出一个"));
    WageMonth month;
    // --month is parsed as its first day, like the statement command; without it month stays
    // default.
    if (cmd.parser.isSet(QStringLiteral("month"))) {
        const QDate d = QDate::fromString(cmd.parser.value(QStringLiteral("month")) + QStringLiteral("-01"),
                                          QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return cmd.usageError(QStringLiteral("不是有效的月份：%1").arg(cmd.parser.value(QStringLiteral("month"))));
        month = {d.year(), d.month()};
    }
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::TaxFile))
        return 1;
    const QSqlDatabase db = dm.conZt();
    try {
        // A year of 0 is taken to mean no --month, so the latest wage month up to today is used.
        if (month.year == 0)
            month = LatestWageMonth(db, QDate::currentDate());
        QList<TaxPersons::Person> chosen;
        // With --all every listed person goes in; otherwise only those marked proposed for the
        // month.
        for (const TaxPersons::Person &p : TaxPersons::list(db, month, QDate::currentDate()))
            if (all || p.proposed)
                chosen << p;
        if (chosen.isEmpty())
            return Cli::fail(
                all ? QStringLiteral("员工名册中没有员工")
                    : QStringLiteral("%1没有需要采集的员工（可用 --all 写入全部员工）").arg(WageMonthText(month)));
        const bool skipBad = cmd.parser.isSet(QStringLiteral("skip-bad"));
        // As with taxfile, problems stop the run unless --skip-bad is given, and each reason is
        // printed first.
        if (TaxPersons::refused(chosen) > 0 && !skipBad) {
            for (const QString &r : TaxPersons::reasons(chosen))
                Cli::err(r);
            return Cli::fail(QStringLiteral("有%1名员工有问题，没有生成文件（可用 --skip-bad 跳过这些员工）")
                                 .arg(TaxPersons::refused(chosen)));
        }
        const QString file = xlsName(cmd.parser.value(QStringLiteral("out")));
        // The returned list holds only the persons actually written, so its size, not chosen's, is
        // reported.
        const QList<TaxPersons::Person> written =
            TaxPersons::write(db, TaxLayouts::find(db, TaxLayouts::Persons), chosen, file, skipBad, AuditLog::actor(db),
                              QDateTime::currentDateTime());
        for (const QString &r : TaxPersons::reasons(chosen))
            Cli::err(r);
        Cli::out(QStringLiteral("已生成人员信息采集文件：%1人").arg(written.size()));
        Cli::out(QStringLiteral("已写入：%1").arg(QDir::toNativeSeparators(file)));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// CSV on standard output: per worker twelve month lines and a 合计 line with the check; or, with
// --pdf, one worker's pages after another.
int RunTaxYear(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("taxyear"), QStringLiteral("YYYY [--pdf FILE] [--dir DIR]"),
        QStringLiteral("年度收入纳税明细：每名员工各月的本期收入、各项扣除、已扣税额和全年合计，并按全年累计数核对"
                       "税额；默认以CSV格式输出，--pdf 写入PDF文件（每名员工一份）"));
    cmd.parser.addPositionalArgument(QStringLiteral("YYYY"), QStringLiteral("年度"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("PDF 文件（先写入临时文件，完成后改名）"),
                                 QStringLiteral("FILE"));
    cmd.parser.addOption(pdf);
    cmd.addDirOption();
    if (!cmd.parse(args))
        return cmd.exitCode();
    const QStringList positional = cmd.parser.positionalArguments();
    // Exactly one year is accepted; none or several is a usage error.
    if (positional.size() != 1)
        return cmd.usageError(positional.isEmpty() ? QStringLiteral("缺少年度 YYYY")
                                                   : QStringLiteral("只能给一个年度"));
    bool ok = false;
    const int year = positional.first().toInt(&ok);
    // Four characters that parse as a number of at least 1900: "24" fails on length, "1899" on
    // range, and "+202" parses but gives 202 and fails too.
    if (!ok || positional.first().size() != 4 || year < 1900)
        return cmd.usageError(QStringLiteral("不是有效的年度：%1").arg(positional.first()));
    // --pdf given with an empty value is refused; --pdf absent means CSV on standard output.
    if (cmd.parser.isSet(pdf) && cmd.parser.value(pdf).isEmpty())
        return cmd.usageError(QStringLiteral("缺少 PDF 文件名"));
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::TaxYear))
        return 1;
    const QSqlDatabase db = dm.conZt();
    try {
        // Uses the last layout used and a starting mapping over all wage items, with no mapping
        // name, not the items of one month.
        const TaxYear y = TaxYear::run(db, year, TaxLayouts::find(db, TaxFile::lastLayout(db)),
                                       TaxFile::startingMapping(db, WageItems::list(db)));
        if (y.workers.isEmpty())
            return Cli::fail(QStringLiteral("%1年没有工资数据").arg(year));
        if (cmd.parser.isSet(pdf)) {
            const QString company = SystemParams::companyName(db);
            QList<PrintTable> pages;
            for (const TaxYear::Worker &w : y.workers)
                pages << y.printTable(w, company);
            const QString file = QFileInfo(cmd.parser.value(pdf)).absoluteFilePath();
            GridPrintRenderer::writePdf(file, pages);
            Cli::out(QStringLiteral("%1年度：%2人").arg(year).arg(y.workers.size()));
            Cli::out(QStringLiteral("已写入：%1").arg(QDir::toNativeSeparators(file)));
            // PDF output returns here, so no CSV is printed as well.
            return 0;
        }
        // Title line first, then one CSV line per row from the year; nothing is written to a file.
        Cli::out(CsvLine(y.titles()));
        for (const QStringList &line : y.lines())
            Cli::out(CsvLine(line));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
