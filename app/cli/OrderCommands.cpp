// jjgz-cli order add|list|show: production orders and where they stand, through the service of
// the window 生产单.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "piecework/Orders.h"
#include "store/AppError.h"
#include "store/Csv.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/Period.h"

#include <QDate>

namespace {

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString countText(double n)
{
    return FormatFloat(n, DisplayFormats::Quantity);
}

// A whole number above 0 for --total and --per; 0 when the text is none.
int wholeNumber(const QString &text)
{
    // Examples: "12" gives 12, while "0", "-3", "abc" and "1.5" all give 0, since toInt fails on
    // "1.5". That 0 goes to Orders::generate, and any refusal it reports is then extended with the
    // hint about whole numbers.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// order add ORDERNO --spec CODE [--date D] [--note T] (--bundles "1:20,..." | --total N --per M)
int RunOrderAdd(const QStringList &args)
{
    // Reads the order number, specification, date, note and bundles from the options, builds an
    // OrderRow, then saves it with the Orders permission and prints the bundle count and total.
    CliCommand cmd(QStringLiteral("order add"),
                   QStringLiteral("ORDERNO --spec CODE [--date YYYY-MM-DD] [--note TEXT] (--bundles \"1:20,2:20,...\" | "
                                  "--total N --per M) [--color C] [--size S] [--dir DIR]"),
                   QStringLiteral("增加生产单：扎逐个给出（扎号:数量，用逗号分开），或按“共 N 件，每扎 M 件”生成"
                                  "（最后一扎为余数）；--color、--size 给每一扎"));
    const QCommandLineOption spec(QStringLiteral("spec"), QStringLiteral("产品规格代码"), QStringLiteral("CODE"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("日期（默认今天）"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption note(QStringLiteral("note"), QStringLiteral("备注"), QStringLiteral("TEXT"));
    const QCommandLineOption bundles(QStringLiteral("bundles"), QStringLiteral("各扎：扎号:数量，用逗号分开"),
                                     QStringLiteral("LIST"));
    const QCommandLineOption total(QStringLiteral("total"), QStringLiteral("总数量（件）"), QStringLiteral("N"));
    const QCommandLineOption per(QStringLiteral("per"), QStringLiteral("每扎数量（件）"), QStringLiteral("M"));
    const QCommandLineOption color(QStringLiteral("color"), QStringLiteral("颜色"), QStringLiteral("C"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("尺码"), QStringLiteral("S"));
    for (const QCommandLineOption &o : {spec, date, note, bundles, total, per, color, size})
        cmd.parser.addOption(o);
    cmd.parser.addPositionalArgument(QStringLiteral("ORDERNO"), QStringLiteral("生产单号"));
    cmd.addDirOption();
    if (!cmd.parse(args, 1))
        return cmd.exitCode();
    const QStringList positional = cmd.parser.positionalArguments();
    if (positional.isEmpty())
        return cmd.usageError(QStringLiteral("缺少生产单号"));
    if (!cmd.parser.isSet(spec))
        return cmd.usageError(QStringLiteral("缺少 --spec"));
    // Giving either --total or --per counts as the generated form, and exactly one form must be
    // chosen. Example: --bundles together with --per is refused here, while --total alone passes
    // and is refused a few lines later.
    const bool generated = cmd.parser.isSet(total) || cmd.parser.isSet(per);
    if (generated == cmd.parser.isSet(bundles))
        return cmd.usageError(QStringLiteral("请给出 --bundles，或 --total 和 --per"));
    OrderRow row;
    row.orderno = positional[0];
    row.gzcode = cmd.parser.value(spec);
    row.note = cmd.parser.value(note);
    // Today is the default date. dayOption overwrites it only when --date is given, and on a bad
    // date it sets the exit code to return.
    row.dt = QDate::currentDate();
    int code = 0;
    if (!cmd.dayOption(date.names().first(), &row.dt, &code))
        return code;
    QString refusal;
    if (generated) {
        if (!cmd.parser.isSet(total) || !cmd.parser.isSet(per))
            return cmd.usageError(QStringLiteral("--total 和 --per 要一起给出"));
        row.bundles = Orders::generate(wholeNumber(cmd.parser.value(total)), wholeNumber(cmd.parser.value(per)), 1,
                                       cmd.parser.value(color), cmd.parser.value(size), &refusal);
        if (!refusal.isEmpty())
            return cmd.usageError(refusal + QStringLiteral("（--total、--per 为大于0的整数）"));
    } else {
        row.bundles = Orders::parseBundles(cmd.parser.value(bundles), &refusal);
        if (!refusal.isEmpty())
            return cmd.usageError(refusal);
        // --color and --size are copied onto every parsed bundle, and become empty text when not
        // given.
        for (BundleRow &b : row.bundles) {
            b.color = cmd.parser.value(color);
            b.size = cmd.parser.value(size);
        }
    }

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Orders))
        return 1;
    try {
        // The message is built from the row that save returns, not from the row sent in.
        const OrderRow saved = Orders::save(dm.conZt(), EditMode::Add, row);
        Cli::out(QStringLiteral("已增加生产单%1：%2扎，共%3件")
                     .arg(saved.orderno)
                     .arg(saved.bundles.size())
                     .arg(countText(saved.quantity())));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// order list [--from D] [--to D]: the orders dated within the days, as CSV.
int RunOrderList(const QStringList &args)
{
    // Lists the orders whose dates fall in an inclusive range, as CSV with a header row, printed
    // as one block.
    CliCommand cmd(QStringLiteral("order list"), QStringLiteral("[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--dir DIR]"),
                   QStringLiteral("以CSV格式列出生产单（日期在范围内的；不给日期时列出全部）"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("起始日期（含）"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("终止日期（含）"), QStringLiteral("YYYY-MM-DD"));
    cmd.parser.addOption(from);
    cmd.parser.addOption(to);
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    // When --from or --to is not given, these wide limits stay in place, so no dates lists every
    // order.
    QDate first(1900, 1, 1), last(9999, 12, 30);
    int code = 0;
    if (!cmd.dayOption(from.names().first(), &first, &code))
        return code;
    if (!cmd.dayOption(to.names().first(), &last, &code))
        return code;
    // The check runs after both days are read, so a reversed range is refused before the database
    // opens.
    if (first > last)
        return cmd.usageError(QStringLiteral("起始日期不能晚于终止日期"));

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Orders))
        return 1;
    try {
        // All lines are collected first and printed once, so a database error part way through
        // prints no partial table.
        QStringList lines{CsvLine({QStringLiteral("生产单号"), QStringLiteral("日期"), QStringLiteral("产品规格代码"),
                                   QStringLiteral("产品规格名称"), QStringLiteral("扎数"), QStringLiteral("数量"),
                                   QStringLiteral("备注"), QStringLiteral("操作员")})};
        for (const OrderLine &o : Orders::list(dm.conZt(), Period::days(first, last)))
            lines << CsvLine({o.orderno, dayText(o.dt), o.gzcode, o.gzname, QString::number(o.bundles),
                              countText(o.quantity), o.note, o.opername});
        Cli::out(lines.join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// order show ORDERNO: the order, its bundles with the processes still open on each, and the
// pieces done and left per process.
int RunOrderShow(const QStringList &args)
{
    // Prints the order's header fields, then one row per bundle with its open processes, then one
    // row per process with its done and left quantities.
    CliCommand cmd(QStringLiteral("order show"), QStringLiteral("ORDERNO [--dir DIR]"),
                   QStringLiteral("列出一张生产单（CSV）：各扎及其未完成的工序，各工序已完成和未完成的数量"));
    cmd.parser.addPositionalArgument(QStringLiteral("ORDERNO"), QStringLiteral("生产单号"));
    cmd.addDirOption();
    if (!cmd.parse(args, 1))
        return cmd.exitCode();
    const QStringList positional = cmd.parser.positionalArguments();
    if (positional.isEmpty())
        return cmd.usageError(QStringLiteral("缺少生产单号"));
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Orders))
        return 1;
    try {
        // nullopt means there is no order with that number, which is reported as a failure.
        const std::optional<OrderProgress> p = Orders::progress(dm.conZt(), positional[0]);
        if (!p)
            return Cli::fail(QStringLiteral("没有生产单%1").arg(positional[0]));
        const OrderRow &o = p->order;
        QStringList lines{
            CsvLine({QStringLiteral("生产单号"), o.orderno}),
            CsvLine({QStringLiteral("产品规格"), BracketText(o.gzcode, p->gzname)}),
            CsvLine({QStringLiteral("日期"), dayText(o.dt)}),
            CsvLine({QStringLiteral("备注"), o.note}),
            CsvLine({QStringLiteral("数量"), countText(o.quantity())}),
            CsvLine({QStringLiteral("未完成的扎"), QString::number(p->unfinished.size())}),
            QString(),
            CsvLine({QStringLiteral("扎号"), QStringLiteral("编号"), QStringLiteral("数量"), QStringLiteral("颜色"),
                     QStringLiteral("尺码"), QStringLiteral("未完成工序")}),
        };
        // cells is indexed by process and then by bundle, in the order of o.bundles. Example: with
        // 2 processes and 3 bundles, cells[1][2] is the second process on the third bundle.
        for (int bi = 0; bi < o.bundles.size(); ++bi) {
            const BundleRow &b = o.bundles[bi];
            QStringList open;
            for (int pi = 0; pi < p->processes.size(); ++pi)
                if (!p->cells[pi][bi].done)
                    open << p->processes[pi].gxname;
            lines << CsvLine({QString::number(b.bundleno), QString::number(b.id), countText(b.sl), b.color, b.size,
                              open.join(QStringLiteral("、"))});
        }
        // An empty line separates the bundle table from the process table in the CSV output.
        lines << QString()
              << CsvLine({QStringLiteral("工序代码"), QStringLiteral("工序名称"), QStringLiteral("计价单位"),
                          QStringLiteral("已完成"), QStringLiteral("其中未按扎登记"), QStringLiteral("未完成"),
                          QStringLiteral("已完成扎数")});
        for (const ProcessProgress &pp : p->processes)
            lines << CsvLine({pp.gxcode, pp.gxname, pp.unit, countText(pp.done), countText(pp.typed),
                              countText(pp.left), QString::number(pp.bundlesDone)});
        Cli::out(lines.join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

} // namespace

// The first argument selects the subcommand, and the remaining arguments are passed to it.
// Anything else gets the order command's own help, or a usage error.
int RunOrder(const QStringList &args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("add"))
        return RunOrderAdd(args.mid(1));
    if (sub == QLatin1String("list"))
        return RunOrderList(args.mid(1));
    if (sub == QLatin1String("show"))
        return RunOrderShow(args.mid(1));
    CliCommand cmd(QStringLiteral("order"), QStringLiteral("add|list|show ..."),
                   QStringLiteral("生产单：add 增加，list 列出，show 列出一张生产单及其进度；"
                                  "各自的选项：jjgz-cli order add --help"));
    cmd.addDirOption();
    // The return value of parse is ignored here. Each subcommand then runs with "--help" alone,
    // after an empty line, and the whole command exits 0.
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
        // The help of each subcommand after the command's own (the man page is made from it).
        cmd.parse(args);
        for (int (*run)(const QStringList &) : {RunOrderAdd, RunOrderList, RunOrderShow}) {
            Cli::out(QString());
            run({QStringLiteral("--help")});
        }
        return 0;
    }
    if (!cmd.parse(args))
        return cmd.exitCode();
    // Reached only when the subcommand is missing or unknown. A missing one asks for add, list or
    // show, and an unknown one is named in the error.
    return cmd.usageError(sub.isEmpty() ? QStringLiteral("缺少 add、list 或 show")
                                        : QStringLiteral("未知的子命令 %1").arg(sub));
}
