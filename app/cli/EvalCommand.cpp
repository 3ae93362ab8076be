// jjgz-cli eval: evaluates formula texts from the command line.

#include "app/cli/CliCommands.h"
#include "app/cli/CliSupport.h"
#include "wages/Expression.h"

#include <QHash>
#include <cmath>
#include <iostream>
#include <string>

int RunEval(const QStringList &args)
{
    CliCommand cmd(QStringLiteral("eval"), QStringLiteral("[--var NAME=VALUE]... [--dir DIR] EXPRESSION|-"),
                   QStringLiteral("计算公式的值；EXPRESSION 为 - 时从标准输入逐行读取公式"));
    const QCommandLineOption var(QStringLiteral("var"), QStringLiteral("变量的值（数字），可多次给出"),
                                 QStringLiteral("NAME=VALUE"));
    cmd.parser.addOption(var);
    // Taken like every command's, so that scripts can pass it to all of them; a formula given
    // here needs no database.
    cmd.addDirOption();
    cmd.parser.addPositionalArgument(QStringLiteral("EXPRESSION"), QStringLiteral("公式，或 - 表示标准输入"));
    // A formula that starts with a minus sign ("-2^2", "-(f1)") is the formula, not options:
    // everything from it on is taken as it stands, as after "--".
    QStringList given = args;
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString &a = given[i];
        if (a == QLatin1String("--"))
            break;
        if (a.size() > 1 && a[0] == u'-' && (a[1].isDigit() || a[1] == u'.' || a[1] == u'(' || a[1] == u'$')) {
            given.insert(i, QStringLiteral("--"));
            break;
        }
    }
    if (!cmd.parse(given))
        return cmd.exitCode();

    QHash<QString, double> variables;
    for (const QString &assignment : cmd.parser.values(var)) {
        const qsizetype eq = assignment.indexOf(u'=');
        bool ok = false;
        const double value = eq > 0 ? assignment.mid(eq + 1).toDouble(&ok) : 0;
        if (eq <= 0 || !ok || !std::isfinite(value))
            return cmd.usageError(QStringLiteral("变量应写成 NAME=数字：%1").arg(assignment));
        variables.insert(assignment.left(eq), value);
    }
    const QStringList positional = cmd.parser.positionalArguments();
    if (positional.size() != 1)
        return cmd.usageError(positional.isEmpty() ? QStringLiteral("缺少表达式") : QStringLiteral("只能给一个表达式"));

    const VariableLookup lookup = [&variables](const QString &name) -> std::optional<Value> {
        const auto it = variables.constFind(name);
        if (it == variables.cend())
            return std::nullopt;
        return Value(*it);
    };

    if (positional.front() != QLatin1String("-")) {
        try {
            Cli::out(Evaluate(positional.front(), lookup).displayText());
            return 0;
        } catch (const EvalError &e) {
            return Cli::fail(e.message());
        }
    }

    // One expression per line; a failing line does not stop the rest.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        try {
            Cli::out(Evaluate(QString::fromStdString(line), lookup).displayText());
        } catch (const EvalError &e) {
            Cli::out(QStringLiteral("ERROR: ") + e.message());
        }
    }
    return 0;
}
