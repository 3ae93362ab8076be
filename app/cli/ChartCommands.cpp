// chart: the charts of 生产看板 as PNG files, and the numbers behind them as CSV, for a
// scheduled job that makes the week's pictures.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "reports/Dashboard.h"
#include "shell/ChartDrawing.h"
#include "store/AppError.h"
#include "store/Sql.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Accepts only the yyyy-MM-dd form; text that is not a real day, such as month 13, gives an
// invalid QDate and false.
bool readDate(const QString &text, QDate *date)
{
    *date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date->isValid();
}

// True when the query returns at least one row: scalar() is invalid when no row matched the bound
// :c code.
bool exists(const QSqlDatabase &db, const QString &sql, const QString &code)
{
    return SqlQuery(db, sql).bind(QStringLiteral(":c"), code).scalar().isValid();
}

} // namespace

// Everything that can be checked without the database is checked first: KIND, the required
// options, the dates, the size, and --order for the order chart. After opening with the Dashboard
// permission, codes naming nothing are refused. The chart is then built, drawn to the PNG file and
// optionally printed as CSV. Usage errors, a failed opening and database failures each return
// through their own path.
int RunChart(const QStringList &args)
{
    QStringList kindNames;
    for (DashboardKind k : Dashboard::kinds())
        kindNames << Dashboard::name(k);
    CliCommand cmd(QStringLiteral("chart"),
                   QStringLiteral("KIND --from YYYY-MM-DD --to YYYY-MM-DD [--dept CODE] [--spec CODE] [--order NO] "
                                  "[--item ITEM] --png FILE [--size WxH] [--csv] [--dir DIR]"),
                   QStringLiteral("把生产看板的图表写成 PNG 图片；--csv 另把图表的数字以 CSV（UTF-8）输出到标准输出。"
                                  "KIND：daily 每日产量，workers 员工排行，processes 工序金额，"
                                  "order 生产单进度（须给 --order），departments 部门工资"));
    cmd.parser.addPositionalArgument(QStringLiteral("KIND"), kindNames.join(QLatin1Char('|')));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("起始日期（含）"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("终止日期（含）"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption dept(QStringLiteral("dept"), QStringLiteral("部门代码（按员工现在所属部门）"),
                                  QStringLiteral("CODE"));
    const QCommandLineOption spec(QStringLiteral("spec"), QStringLiteral("产品规格代码（部门工资图不用）"),
                                  QStringLiteral("CODE"));
    const QCommandLineOption order(QStringLiteral("order"), QStringLiteral("生产单号（部门工资图不用）"),
                                   QStringLiteral("NO"));
    const QCommandLineOption item(QStringLiteral("item"),
                                  QStringLiteral("部门工资图的工资项目：列名（f9）或项目名称，默认“实发工资”"),
                                  QStringLiteral("ITEM"));
    const QCommandLineOption png(QStringLiteral("png"), QStringLiteral("PNG 文件（先写入临时文件，完成后改名）"),
                                 QStringLiteral("FILE"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("图片大小，像素，默认 1200x800"),
                                  QStringLiteral("WxH"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("另把图表的数字以 CSV 输出到标准输出"));
    cmd.parser.addOptions({from, to, dept, spec, order, item, png, size, csv});
    cmd.addDirOption();
    // One positional argument, KIND, is allowed; the parser's exit code is returned when it stops.
    if (!cmd.parse(args, 1))
        return cmd.exitCode();

    const QStringList positional = cmd.parser.positionalArguments();
    // KIND is checked here, not by the parser, so that the message can list the valid names.
    if (positional.isEmpty())
        return cmd.usageError(QStringLiteral("缺少图表种类 KIND（%1）").arg(kindNames.join(QStringLiteral("、"))));
    DashboardKind kind;
    if (!Dashboard::kindFromName(positional.first(), &kind))
        return cmd.usageError(QStringLiteral("不是有效的图表种类：%1（%2）")
                                  .arg(positional.first(), kindNames.join(QStringLiteral("、"))));
    // --from, --to and --png are required; an option given with an empty value counts as missing.
    for (const QCommandLineOption *o : {&from, &to, &png})
        if (!cmd.parser.isSet(*o) || cmd.parser.value(*o).isEmpty())
            return cmd.usageError(QStringLiteral("缺少选项 --%1").arg(o->names().first()));
    DashboardFilter filter;
    if (!readDate(cmd.parser.value(from), &filter.period.first))
        return cmd.usageError(QStringLiteral("--from 不是有效的日期：%1").arg(cmd.parser.value(from)));
    if (!readDate(cmd.parser.value(to), &filter.period.last))
        return cmd.usageError(QStringLiteral("--to 不是有效的日期：%1").arg(cmd.parser.value(to)));
    // Equal dates are allowed and cover a single day; only a start after the end is refused.
    if (filter.period.first > filter.period.last)
        return cmd.usageError(QStringLiteral("--from 晚于 --to"));
    QSize pixels = ChartDrawing::DefaultSize;
    if (cmd.parser.isSet(size)) {
        // Width and height of one to five digits, joined by x or X; "1200x800" gives 1200 by 800.
        static const QRegularExpression re(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
        const QRegularExpressionMatch m = re.match(cmd.parser.value(size));
        // A text that does not match gives QSize(), whose -1 width fails the range check below, so
        // malformed and out-of-range sizes share one message; "300x200" fails there on width below
        // 400.
        pixels = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
        if (pixels.width() < 400 || pixels.height() < 300 || pixels.width() > 10000 || pixels.height() > 10000)
            return cmd.usageError(
                QStringLiteral("--size 须为 宽x高，400x300 到 10000x10000 像素：%1").arg(cmd.parser.value(size)));
    }
    // Options not given give empty strings, which leave that filter unset.
    filter.bmcode = cmd.parser.value(dept);
    filter.gzcode = cmd.parser.value(spec);
    filter.orderno = cmd.parser.value(order);
    // The order chart is of one production order, so it cannot be drawn without --order.
    if (kind == DashboardKind::Order && filter.orderno.isEmpty())
        return cmd.usageError(QStringLiteral("order 图须给出 --order"));

    TdmMain dm;
    // Returns 1 when the database cannot be opened or the operator lacks the Dashboard permission.
    if (!cmd.openDatabase(dm, PermissionId::Dashboard))
        return 1;
    const QSqlDatabase db = dm.conZt();
    try {
        // A code that names nothing would give an empty picture week after week: refused.
        if (!filter.bmcode.isEmpty() &&
            !exists(db, QStringLiteral("select 1 from depart where bmcode=:c"), filter.bmcode))
            return Cli::fail(QStringLiteral("部门代码不存在：%1").arg(filter.bmcode));
        if (!filter.gzcode.isEmpty() && !exists(db, QStringLiteral("select 1 from jjgz where gzcode=:c"), filter.gzcode))
            return Cli::fail(QStringLiteral("产品规格代码不存在：%1").arg(filter.gzcode));
        // wageItemColumn takes a column name or an item name; an empty result means it was
        // refused, with the reason in refusal.
        if (cmd.parser.isSet(item)) {
            QString refusal;
            filter.wageItem = Dashboard::wageItemColumn(db, cmd.parser.value(item), &refusal);
            if (filter.wageItem.isEmpty())
                return Cli::fail(refusal);
        }
        const DashboardChart chart = Dashboard::build(db, kind, filter);
        // The path is made absolute so that the closing message names the file wherever the job
        // was started.
        const QString file = QFileInfo(cmd.parser.value(png)).absoluteFilePath();
        ChartDrawing::writePng(chart.table, file, pixels);
        if (cmd.parser.isSet(csv)) {
            QString text = chart.table.csv();
            // The table's CSV ends with a line break; it is dropped so the output does not end
            // with a blank line.
            text.chop(1); // Cli::out ends the last line
            Cli::out(text);
        }
        // An empty picture is still the right picture; the job's log says why it is empty.
        if (chart.table.isEmpty())
            Cli::err(chart.table.emptyText);
        // Status goes to standard error so that standard output carries nothing but the CSV.
        Cli::err(QStringLiteral("已写入：%1").arg(QDir::toNativeSeparators(file)));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
