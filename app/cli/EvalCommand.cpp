// jjgz-cli eval: evaluates formula texts from the command line.

#include "app/MainDM.h"
#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "store/AppError.h"
#include "wages/Expression.h"
#include "wages/TaxRates.h"

#include <QHash>
#include <cmath>
#include <iostream>
#include <string>

// Sets up the options, reads the variables, picks the tax tables and then evaluates either the one
// expression given or each line of standard input. Every usage error returns before any database
// is opened or any formula is evaluated.
int RunEval(const QStringList &args)
{
    CliCommand cmd(
        QStringLiteral("eval"),
        QStringLiteral("[--var NAME=VALUE]... [--param 名称=VALUE]... [--ytd fN=VALUE]... [--ytdn N] [--dir DIR] "
                       "EXPRESSION|-"),
        QStringLiteral("计算公式的值；EXPRESSION 为 - 时从标准输入逐行读取公式。"
                       "TAX、TAXB按程序自带的税率表计算，给出 --dir 时按该文件夹数据库中的税率表"));
    const QCommandLineOption var(QStringLiteral("var"), QStringLiteral("变量的值（数字），可多次给出"),
                                 QStringLiteral("NAME=VALUE"));
    const QCommandLineOption param(QStringLiteral("param"),
                                   QStringLiteral("工资参数的值（公式中写作[名称]），可多次给出"),
                                   QStringLiteral("名称=VALUE"));
    const QCommandLineOption ytd(QStringLiteral("ytd"), QStringLiteral("YTD(fN)的值（本年以前各月之和），可多次给出"),
                                 QStringLiteral("fN=VALUE"));
    const QCommandLineOption ytdn(QStringLiteral("ytdn"), QStringLiteral("YTDN的值（本年发薪月数，含本月）"),
                                  QStringLiteral("N"));
    cmd.parser.addOption(var);
    cmd.parser.addOption(param);
    cmd.parser.addOption(ytd);
    cmd.parser.addOption(ytdn);
    cmd.addDirOption();
    cmd.parser.addPositionalArgument(QStringLiteral("EXPRESSION"), QStringLiteral("公式，或 - 表示标准输入"));
    // A formula that starts with a minus sign ("-2^2", "-(f1)") is the formula, not options:
    // everything from it on is taken as it stands, as after "--".
    QStringList given = args;
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString &a = given[i];
        if (a == QLatin1String("--"))
            break;
        // Only the second character decides. "-2^2", "-.5", "-(f1)" and "-$x" get a "--" inserted
        // before them, while "--var" or "-h" stay options. Example: with ["--var", "a=1", "-2^2"],
        // index 2 is the first match, so the list becomes ["--var", "a=1", "--", "-2^2"].
        if (a.size() > 1 && a[0] == u'-' && (a[1].isDigit() || a[1] == u'.' || a[1] == u'(' || a[1] == u'$')) {
            given.insert(i, QStringLiteral("--"));
            break;
        }
    }
    if (!cmd.parse(given))
        return cmd.exitCode();

    // YTD(f6), YTDN and [名称] are variables named so.
    QHash<QString, double> variables;
    // Each option has a name pattern, so the lookup finds a value by the text a formula uses. For
    // example, --var a=2 is stored as "a", --param 基数=3000 as "[基数]", and --ytd f6=100 as
    // "YTD(f6)".
    for (const auto &[option, name] :
         {std::pair{&var, QStringLiteral("%1")}, {&param, QStringLiteral("[%1]")}, {&ytd, QStringLiteral("YTD(%1)")}})
        for (const QString &assignment : cmd.parser.values(*option)) {
            const qsizetype eq = assignment.indexOf(u'=');
            bool ok = false;
            // The text is split at the first '=', and eq > 0 needs a name before it. So "=5" is
            // refused, and "a=1=2" fails because "1=2" is not a number.
            const double value = eq > 0 ? assignment.mid(eq + 1).toDouble(&ok) : 0;
            const QString given = eq > 0 ? assignment.left(eq).trimmed() : QString();
            if (eq <= 0 || !ok || !std::isfinite(value) || given.isEmpty())
                return cmd.usageError(option == &var ? QStringLiteral("变量应写成 NAME=数字：%1").arg(assignment)
                                      : option == &param
                                          ? QStringLiteral("--param 应写成 名称=数字：%1").arg(assignment)
                                          : QStringLiteral("--ytd 应写成 fN=数字：%1").arg(assignment));
            // QHash::insert replaces an existing key, so when the same name is given twice the
            // later value wins.
            variables.insert(name.arg(given), value);
        }
    if (cmd.parser.isSet(ytdn)) {
        bool ok = false;
        const int n = cmd.parser.value(ytdn).toInt(&ok);
        if (!ok || n < 1)
            return cmd.usageError(QStringLiteral("--ytdn 应为不小于1的整数：%1").arg(cmd.parser.value(ytdn)));
        // YTDN goes into the same map as the other variables, so the lookup serves it the same
        // way, stored as a double.
        variables.insert(QStringLiteral("YTDN"), n);
    }
    const QStringList positional = cmd.parser.positionalArguments();
    if (positional.size() != 1)
        return cmd.usageError(positional.isEmpty() ? QStringLiteral("缺少表达式") : QStringLiteral("只能给一个表达式"));

    // The lambda captures variables by reference, which holds for as long as RunEval runs. An
    // unknown name returns nullopt, and Evaluate decides what that means.
    const VariableLookup lookup = [&variables](const QString &name) -> std::optional<Value> {
        const auto it = variables.constFind(name);
        if (it == variables.cend())
            return std::nullopt;
        return Value(*it);
    };

    // The built-in tables are used unless --dir is given. With --dir, opening the database needs
    // the TaxRates permission, and a load failure ends the command with its message.
    TaxTables tax = TaxTables::delivered();
    if (cmd.parser.isSet(QStringLiteral("dir"))) {
        TdmMain dm;
        if (!cmd.openDatabase(dm, PermissionId::TaxRates))
            return 1;
        try {
            tax = TaxRates::load(dm.conZt());
        } catch (const AppError &e) {
            return Cli::fail(e.message());
        }
    }

    if (positional.front() != QLatin1String("-")) {
        try {
            Cli::out(Evaluate(positional.front(), lookup, tax).displayText());
            return 0;
        } catch (const EvalError &e) {
            return Cli::fail(e.message());
        }
    }

    // One expression per line; a failing line does not stop the rest.
    std::string line;
    while (std::getline(std::cin, line)) {
        // Removes the carriage return left by CRLF input, so it does not become part of the
        // formula.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        try {
            Cli::out(Evaluate(QString::fromStdString(line), lookup, tax).displayText());
        } catch (const EvalError &e) {
            // A failing line prints its error on standard output, so the output keeps one line for
            // each input line. The exit code stays 0.
            Cli::out(QStringLiteral("ERROR: ") + e.message());
        }
    }
    return 0;
}
