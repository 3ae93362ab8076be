// jjgz-cli prices and reprice: the price book of a process and repricing of recorded piece-work,
// through the services of 工序设置 and 工价调整.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "masterdata/PriceBook.h"
#include "piecework/Repricing.h"
#include "store/AppError.h"
#include "store/Csv.h"

#include <QDate>

namespace {

// Reads a date option strictly as yyyy-MM-dd. On failure it stores the usage error's exit code in
// *code and returns false, naming the option by its first name, for example "--from", together
// with the text that was given.
bool dayOption(CliCommand &cmd, const QCommandLineOption &option, QDate *day, int *code)
{
    const QString text = cmd.parser.value(option);
    *day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (day->isValid())
        return true;
    *code = cmd.usageError(QStringLiteral("--%1 不是有效的日期：%2").arg(option.names().first(), text));
    return false;
}

} // namespace

// prices --spec S --process P [--add PRICE --from YYYY-MM-DD [--provisional]]
int RunPrices(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("prices"),
                   QStringLiteral("--spec S --process P [--add PRICE --from YYYY-MM-DD [--provisional]] [--dir DIR]"),
                   QStringLiteral("以CSV格式列出一个工序的工价（起始日期、单价、是否暂定）；--add 增加一个自 --from "
                                  "起有效的工价，以前的工价保留"));
    // The options are kept as objects, so later isSet and value calls refer to exactly the option
    // that was registered.
    const QCommandLineOption spec(QStringLiteral("spec"), QStringLiteral("产品规格代码"), QStringLiteral("S"));
    const QCommandLineOption process(QStringLiteral("process"), QStringLiteral("工序代码"), QStringLiteral("P"));
    const QCommandLineOption add(QStringLiteral("add"), QStringLiteral("增加的计件单价"), QStringLiteral("PRICE"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("新工价的起始日期（含）"),
                                  QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption provisional(QStringLiteral("provisional"), QStringLiteral("新工价为暂定工价"));
    for (const QCommandLineOption &o : {spec, process, add, from, provisional})
        cmd.parser.addOption(o);
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    // Both codes are required in the listing mode and in the --add mode.
    if (!cmd.parser.isSet(spec) || !cmd.parser.isSet(process))
        return cmd.usageError(QStringLiteral("缺少 --spec 或 --process"));
    const bool adding = cmd.parser.isSet(add);
    // --from and --provisional without --add are rejected rather than ignored.
    if (!adding && (cmd.parser.isSet(from) || cmd.parser.isSet(provisional)))
        return cmd.usageError(QStringLiteral("--from 和 --provisional 只用于 --add"));
    // The same entry serves the listing, which uses only its two codes; its date and price stay
    // empty and zero unless --add fills them below.
    PriceEntry entry{cmd.parser.value(spec), cmd.parser.value(process), QDate(), 0, cmd.parser.isSet(provisional)};
    if (adding) {
        if (!cmd.parser.isSet(from))
            return cmd.usageError(QStringLiteral("缺少 --from 起始日期"));
        int code = 0;
        // The order is: --from must be present, then a valid date, then a price that parsePrice
        // accepts; each failure is a usage error before sign-in.
        if (!dayOption(cmd, from, &entry.from, &code))
            return code;
        if (const QString refusal = PriceBook::parsePrice(cmd.parser.value(add), &entry.price); !refusal.isEmpty())
            return cmd.usageError(refusal);
    }

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Processes))
        return 1;
    try {
        if (adding) {
            // add reports whether it settled a price or added one, and the first word of the
            // output line follows that result.
            const PriceBook::Added added = PriceBook::add(dm.conZt(), entry);
            Cli::out(QStringLiteral("%1%2：%3起为%4%5")
                         .arg(added == PriceBook::Added::Settled ? QStringLiteral("已确定") : QStringLiteral("已增加"),
                              PriceBook::what(entry.gzcode, entry.gxcode), PriceBook::dayText(entry.from),
                              PriceBook::priceText(entry.price),
                              entry.provisional ? QStringLiteral("（暂定）") : QString()));
            return 0;
        }
        const QList<PriceEntry> prices = PriceBook::series(dm.conZt(), entry.gzcode, entry.gxcode);
        // An empty price list is an error only when the process itself does not exist; an existing
        // process with no prices prints the header alone.
        if (prices.isEmpty() && !ProcessExists(dm.conZt(), entry.gzcode, entry.gxcode))
            return Cli::fail(QStringLiteral("没有规格%1的工序%2").arg(entry.gzcode, entry.gxcode));
        QStringList lines{CsvLine({QStringLiteral("起始日期"), QStringLiteral("计件单价"), QStringLiteral("暂定")})};
        for (const PriceEntry &e : prices)
            lines << CsvLine({PriceBook::dayText(e.from), PriceBook::priceText(e.price),
                              e.provisional ? QStringLiteral("是") : QStringLiteral("否")});
        Cli::out(lines.join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// reprice --spec S --process P[,P...] --from D --to D (--price P | --book) [--dry-run]
int RunReprice(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("reprice"),
                   QStringLiteral("--spec S --process P[,P...] --from YYYY-MM-DD --to YYYY-MM-DD "
                                  "(--price P | --book) [--dry-run] [--dir DIR]"),
                   QStringLiteral("工价调整：把日期范围内这些工序的计件记录改为新单价（--book：各记录当天工价表的单价），"
                                  "已结账月份不调整；--dry-run 只列出将要改变的（按员工及合计）"));
    const QCommandLineOption spec(QStringLiteral("spec"), QStringLiteral("产品规格代码"), QStringLiteral("S"));
    const QCommandLineOption process(QStringLiteral("process"), QStringLiteral("工序代码，多个用逗号分开"),
                                     QStringLiteral("P"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("起始日期（含）"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("终止日期（含）"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption price(QStringLiteral("price"), QStringLiteral("新的计件单价"), QStringLiteral("P"));
    const QCommandLineOption book(QStringLiteral("book"), QStringLiteral("按工价表：各记录当天有效的工价"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("只预览，不修改"));
    for (const QCommandLineOption &o : {spec, process, from, to, price, book, dryRun})
        cmd.parser.addOption(o);
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    // The four required options are checked in order, and the first one missing is named in the
    // message.
    for (const QCommandLineOption &o : {spec, process, from, to})
        if (!cmd.parser.isSet(o))
            return cmd.usageError(QStringLiteral("缺少 --%1").arg(o.names().first()));
    // Exactly one of --price and --book must be given: both set or both unset make isSet equal,
    // and either case is a usage error.
    if (cmd.parser.isSet(price) == cmd.parser.isSet(book))
        return cmd.usageError(QStringLiteral("请给出 --price 或 --book 之一"));
    RepriceRequest r;
    r.gzcode = cmd.parser.value(spec);
    // Codes are trimmed and empty parts are dropped, so "A, B," gives A and B.
    for (const QString &p : cmd.parser.value(process).split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.gxcodes << p.trimmed();
    int code = 0;
    // Short-circuit evaluation means a bad --from stops the run before --to is read; code then
    // holds the usage error's exit code.
    if (!dayOption(cmd, from, &r.from, &code) || !dayOption(cmd, to, &r.to, &code))
        return code;
    r.byBook = cmd.parser.isSet(book);
    // The price is parsed only in the --price mode; with --book the price of each record's own day
    // is used.
    if (!r.byBook)
        if (const QString refusal = PriceBook::parsePrice(cmd.parser.value(price), &r.price); !refusal.isEmpty())
            return cmd.usageError(refusal);
    // Repricing::check judges the whole request before sign-in, so a request it refuses never
    // opens the database.
    if (const QString refusal = Repricing::check(r); !refusal.isEmpty())
        return cmd.usageError(refusal);

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Reprice))
        return 1;
    try {
        const bool dry = cmd.parser.isSet(dryRun);
        // The preview and the real run return the same RepricePreview shape, so --dry-run prints
        // exactly the table the change would print; only execute records the operator.
        const RepricePreview p =
            dry ? Repricing::preview(dm.conZt(), r) : Repricing::execute(dm.conZt(), r, dm.session().CurrentOperatorName());
        QStringList lines{CsvLine({QStringLiteral("员工代码"), QStringLiteral("员工姓名"), QStringLiteral("记录数"),
                                   QStringLiteral("数量"), QStringLiteral("原金额"), QStringLiteral("新金额"),
                                   QStringLiteral("差额")})};
        // The quantity uses the shortest exact text, so 2.50 prints as 2.5. The difference is new
        // minus old in fen, so old 1200 and new 1500 give fenText(300).
        const auto line = [](const QString &code, const QString &name, const RepriceTotals &t) {
            return CsvLine({code, name, QString::number(t.records),
                            QString::number(t.quantity, 'f', QLocale::FloatingPointShortest),
                            Repricing::fenText(t.oldFen), Repricing::fenText(t.newFen),
                            Repricing::fenText(t.newFen - t.oldFen)});
        };
        for (const RepriceWorker &w : p.workers)
            lines << line(w.wkcode, w.wkname, w.totals);
        // The totals row uses 合计 as its code and an empty name, after one row per worker.
        lines << line(QStringLiteral("合计"), QString(), p.all);
        Cli::out(lines.join(QLatin1Char('\n')));
        // The summary goes to standard error, so standard output holds only the CSV table.
        Cli::err((dry ? QStringLiteral("预览（未修改）：") : QStringLiteral("已调整：")) + Repricing::summaryText(p));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
