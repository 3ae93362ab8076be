// jjgz-cli scan, tickets and cards: scanning bundle ticket stubs and worker cards read from
// standard input (a scanner at a terminal, a script), and the tickets and cards written as PDF,
// through the services of 扫码录入 and 生产单.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "piecework/Scanning.h"
#include "piecework/TicketSheets.h"
#include "store/AppError.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <string>

// scan [--date YYYY-MM-DD]: one code a line on standard input
int RunScan(const QStringList &args)
{
    // The usage text is the only account of the scan protocol here: a worker or team card first,
    // then the ticket codes it applies to, each line handed to one ScanStation in input order.
    CliCommand cmd(QStringLiteral("scan"), QStringLiteral("[--date YYYY-MM-DD] [--dir DIR] < 条码"),
                   QStringLiteral("扫码录入：从标准输入逐行读取员工卡、班组卡和菲票的条码（一行一个），员工卡选定员工"
                                  "（班组卡选定班组），其后每个菲票工序条码保存一条计件记录（班组：一条班组记录）；每个条码输出一行（已保存的内容或拒绝的原因），"
                                  "有条码被拒绝时退出码为1"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("计件日期（默认今天）"),
                                  QStringLiteral("YYYY-MM-DD"));
    cmd.parser.addOption(date);
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    // Today is the default; dayOption replaces it only when --date is given, and on a bad date it
    // returns false with the exit code to use in code.
    QDate day = QDate::currentDate();
    if (int code = 0; !cmd.dayOption(QStringLiteral("date"), &day, &code))
        return code;

    TdmMain dm;
    // Opening fails with exit 1 unless the operator holds the Scan permission; nothing is read
    // from standard input before that.
    if (!cmd.openDatabase(dm, PermissionId::Scan))
        return 1;
    // One station receives every line in turn, so the card scanned last still applies to the
    // ticket codes that follow it; reordering the input changes which worker the records go to.
    ScanStation station(dm.conZt(), dm.session().CurrentOperatorName(), day);
    int refused = 0;
    int saved = 0;
    try {
        std::string line;
        // Reading runs to end of input, so a scanner session ends with end-of-file, and a piped
        // script ends when its output does.
        while (std::getline(std::cin, line)) {
            // Trimming drops surrounding spaces and a trailing carriage return from Windows-style
            // input; a line that is empty after trimming is skipped and counted nowhere.
            const QString code = QString::fromUtf8(line).trimmed();
            if (code.isEmpty())
                continue;
            const ScanOutcome o = station.scan(code);
            // A refusal does not stop the loop: later codes are still scanned, and the count
            // decides the exit code at the end.
            if (o.kind == ScanOutcome::Kind::Refused) {
                ++refused;
                // Only the first 40 characters of the code are echoed, so a 60-character misread
                // prints its first 40 before the reason.
                Cli::out(QStringLiteral("拒绝：%1：%2").arg(code.left(40), o.message));
            } else {
                // Outcomes that are neither Refused nor Saved, such as a card selection, print
                // their message but add nothing to saved.
                saved += o.kind == ScanOutcome::Kind::Saved ? 1 : 0;
                Cli::out(o.message);
            }
        }
    } catch (const AppError &e) {
        // An AppError ends the run at that line with a failure exit; lines after it are never
        // read.
        return Cli::fail(e.message());
    }
    // For example, 2 refusals and 5 saved records end with "2个条码被拒绝（已保存5条记录）" and a nonzero exit.
    if (refused > 0)
        return Cli::fail(QStringLiteral("%1个条码被拒绝（已保存%2条记录）").arg(refused).arg(saved));
    return 0;
}

// tickets ORDER [--bundles 1-10,12] --pdf FILE
int RunTickets(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("tickets"), QStringLiteral("ORDER [--bundles 1-10,12] --pdf FILE [--dir DIR]"),
                   QStringLiteral("打印菲票：把生产单各扎（或 --bundles 所列的扎）的菲票写成PDF文件，"
                                  "每扎一张，每个工序一个带二维码的存根"));
    cmd.parser.addPositionalArgument(QStringLiteral("ORDER"), QStringLiteral("生产单号"));
    const QCommandLineOption bundles(QStringLiteral("bundles"), QStringLiteral("扎号，如 1-10,12（默认全部）"),
                                     QStringLiteral("LIST"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("写入的PDF文件"), QStringLiteral("FILE"));
    cmd.parser.addOption(bundles);
    cmd.parser.addOption(pdf);
    cmd.addDirOption();
    if (!cmd.parse(args, 1))
        return cmd.exitCode();
    const QStringList positional = cmd.parser.positionalArguments();
    // Only positional[0] is used as the order number; any further positional argument is ignored.
    if (positional.isEmpty())
        return cmd.usageError(QStringLiteral("缺少生产单号"));
    if (cmd.parser.value(pdf).isEmpty())
        return cmd.usageError(QStringLiteral("缺少 --pdf FILE"));
    // The list stays empty when --bundles is absent; the option text documents that as every
    // bundle of the order.
    QList<int> numbers;
    if (cmd.parser.isSet(bundles))
        if (const QString refusal = TicketSheets::parseBundles(cmd.parser.value(bundles), &numbers); !refusal.isEmpty())
            return cmd.usageError(refusal);

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Orders))
        return 1;
    try {
        // The tickets are loaded before the PDF is written, so an unknown order or bundle fails
        // before any file is touched.
        const QList<BundleTicket> tickets = TicketSheets::tickets(dm.conZt(), positional[0], numbers);
        const QString file = cmd.parser.value(pdf);
        TicketSheets::writeTicketsPdf(file, tickets, QStringLiteral("菲票 %1").arg(positional[0]));
        // The bundle count printed is the number of tickets loaded, one per bundle.
        Cli::out(QStringLiteral("已写入菲票：%1（%2扎）")
                     .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()))
                     .arg(tickets.size()));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}

// cards [--worker CODE]... | [--team CODE]... --pdf FILE
int RunCards(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("cards"), QStringLiteral("[--worker CODE]... [--team CODE]... --pdf FILE [--dir DIR]"),
                   QStringLiteral("打印员工卡：把所列员工（默认全部在职员工）的员工卡写成PDF文件，"
                                  "卡上有姓名、工号、部门和二维码；给出 --team 时打印所列班组的班组卡"));
    const QCommandLineOption worker(QStringLiteral("worker"), QStringLiteral("员工代码（可多次给出）"),
                                    QStringLiteral("CODE"));
    const QCommandLineOption team(QStringLiteral("team"), QStringLiteral("班组代码（可多次给出），打印班组卡"),
                                  QStringLiteral("CODE"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("写入的PDF文件"), QStringLiteral("FILE"));
    cmd.parser.addOption(worker);
    cmd.parser.addOption(team);
    cmd.parser.addOption(pdf);
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    if (cmd.parser.value(pdf).isEmpty())
        return cmd.usageError(QStringLiteral("缺少 --pdf FILE"));
    const bool teams = cmd.parser.isSet(team);
    // Worker cards and team cards cannot go into one file, so giving both options is a usage
    // error.
    if (teams && cmd.parser.isSet(worker))
        return cmd.usageError(QStringLiteral("--worker 和 --team 不能同时给出"));

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Orders))
        return 1;
    try {
        // With --team the team codes select team cards; otherwise the worker codes, possibly none,
        // go to cards, which the usage text documents as all active workers when the list is
        // empty.
        const QList<WorkerCard> cards = teams ? TicketSheets::teamCards(dm.conZt(), cmd.parser.values(team))
                                              : TicketSheets::cards(dm.conZt(), cmd.parser.values(worker));
        const QString file = cmd.parser.value(pdf);
        TicketSheets::writeCardsPdf(file, cards, teams ? QStringLiteral("班组卡") : QStringLiteral("员工卡"));
        Cli::out((teams ? QStringLiteral("已写入班组卡：%1（%2个班组）") : QStringLiteral("已写入员工卡：%1（%2名员工）"))
                     .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()))
                     .arg(cards.size()));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
