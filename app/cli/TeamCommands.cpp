// jjgz-cli teams and teams add: the teams of team piece-work, through the service of the window
// 班组设置.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "masterdata/Teams.h"
#include "store/AppError.h"
#include "store/Csv.h"

#include <QLocale>

namespace {

// Shortest form that reads back the same value: 1.0 prints "1" and 0.5 prints "0.5".
QString shareText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// teams add CODE --name N --members C1,C2,... [--shares S1,S2,...]
int RunTeamsAdd(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("teams add"),
                   QStringLiteral("CODE --name NAME --members C1,C2,... [--shares S1,S2,...] [--dir DIR]"),
                   QStringLiteral("增加班组 CODE，成员为员工代码 C1,C2,…；--shares 给出每位成员的分配系数（依次对应，"
                                  "不给出时都为1）"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("班组名称"), QStringLiteral("NAME"));
    const QCommandLineOption members(QStringLiteral("members"), QStringLiteral("成员的员工代码，用逗号分隔"),
                                     QStringLiteral("C1,C2,..."));
    const QCommandLineOption shares(QStringLiteral("shares"), QStringLiteral("成员的分配系数，用逗号分隔"),
                                    QStringLiteral("S1,S2,..."));
    cmd.parser.addOption(name);
    cmd.parser.addOption(members);
    cmd.parser.addOption(shares);
    cmd.parser.addPositionalArgument(QStringLiteral("CODE"), QStringLiteral("班组代码"));
    cmd.addDirOption();
    if (!cmd.parse(args, 1))
        return cmd.exitCode();
    const QStringList positional = cmd.parser.positionalArguments();
    if (positional.isEmpty())
        return cmd.usageError(QStringLiteral("缺少班组代码"));
    // Name and members are required, but --shares is optional; without it every member's
    // coefficient is 1, as the usage text says.
    if (!cmd.parser.isSet(name))
        return cmd.usageError(QStringLiteral("缺少 --name 班组名称"));
    if (!cmd.parser.isSet(members))
        return cmd.usageError(QStringLiteral("缺少 --members 成员"));
    // Members start empty; parseMembers fills them.
    TeamRow row{positional[0], cmd.parser.value(name), {}};
    // parseMembers pairs the comma-separated codes with the shares in order and returns an empty
    // string on success, or the refusal shown as a usage error before any database is opened.
    if (const QString refusal = Teams::parseMembers(cmd.parser.value(members), cmd.parser.value(shares), &row.members);
        !refusal.isEmpty())
        return cmd.usageError(refusal);

    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Teams))
        return 1;
    try {
        // Saved in Add mode; any AppError from saving is reported and nothing is printed as added.
        Teams::save(dm.conZt(), EditMode::Add, row);
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    // The member count is the number parseMembers produced, printed only after a successful save.
    Cli::out(QStringLiteral("已增加班组[%1]%2：%3名成员").arg(row.tmcode, row.tmname).arg(row.members.size()));
    return 0;
}

} // namespace

// The teams as CSV, one line per member (code, name, member, member's name, coefficient);
// "teams add ..." adds one.
int RunTeams(const QStringList &args)
{
    // "add" as the first argument is dispatched before this command's parser sees it, so "teams
    // add --help" shows the add command's help.
    if (!args.isEmpty() && args.front() == QLatin1String("add"))
        return RunTeamsAdd(args.mid(1));
    CliCommand cmd(QStringLiteral("teams"), QStringLiteral("[--dir DIR] | add CODE --name NAME --members C1,C2,... [--shares S1,S2,...]"),
                   QStringLiteral("以CSV格式列出班组及其成员（每位成员一行）。增加班组：jjgz-cli teams add --help"));
    cmd.addDirOption();
    if (!cmd.parse(args, 0))
        return cmd.exitCode();
    TdmMain dm;
    if (!cmd.openDatabase(dm, PermissionId::Teams))
        return 1;
    try {
        QStringList lines{CsvLine({QStringLiteral("班组代码"), QStringLiteral("班组名称"), QStringLiteral("员工代码"),
                                   QStringLiteral("员工姓名"), QStringLiteral("分配系数")})};
        // Each team gives one CSV line per member; a team without members gives none.
        for (const TeamRow &team : Teams::all(dm.conZt())) {
            // names.value(i) gives an empty name when the list is shorter than the members, so a
            // member without a name still gets its line.
            const QStringList names = Teams::memberNames(dm.conZt(), team);
            for (qsizetype i = 0; i < team.members.size(); ++i)
                lines << CsvLine({team.tmcode, team.tmname, team.members[i].wkcode, names.value(i),
                                  shareText(team.members[i].share)});
        }
        // The header and every line are printed as one block, only after every team has been read,
        // so an error leaves no partial CSV.
        Cli::out(lines.join(QLatin1Char('\n')));
    } catch (const AppError &e) {
        return Cli::fail(e.message());
    }
    return 0;
}
