// jjgz-cli eval: evaluates formula texts from the command line.

#include "app/CliCommands.h"

#include "wages/Expression.h"

#include <QHash>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Writes UTF-8 bytes plus a newline directly, whatever the locale of the stream.
void printLine(FILE *out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
}

// Exit code 2 marks a usage error, as opposed to 1 for a formula that fails.
int usageError(const QString &text)
{
    printLine(stderr, QStringLiteral("ERROR: ") + text);
    printLine(stderr, QStringLiteral("用法：jjgz-cli eval [--var NAME=VALUE]... EXPRESSION|-"));
    return 2;
}

} // namespace

int RunEval(const QStringList &args)
{
    QHash<QString, double> variables;
    QStringList positional;
    bool optionsDone = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Anything not starting with "--" is an expression, including "-", which asks for
        // expressions on stdin; after "--" every argument is an expression.
        if (optionsDone || !a.startsWith(QLatin1String("--"))) {
            positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        QString assignment;
        if (a == QLatin1String("--var")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("选项 --var 缺少参数"));
            assignment = args[++i];
        } else if (a.startsWith(QLatin1String("--var="))) {
            assignment = a.mid(6);
        } else {
            return usageError(QStringLiteral("未知选项 %1").arg(a));
        }
        const qsizetype eq = assignment.indexOf(u'=');
        bool ok = false;
        // The '=' must not be first, so "=5" is refused; the value must parse and be finite. A
        // later --var with the same name replaces the earlier one.
        const double value = eq > 0 ? assignment.mid(eq + 1).toDouble(&ok) : 0;
        if (eq <= 0 || !ok || !std::isfinite(value))
            return usageError(QStringLiteral("变量应写成 NAME=数字：%1").arg(assignment));
        variables.insert(assignment.left(eq), value);
    }
    if (positional.size() != 1)
        return usageError(positional.isEmpty() ? QStringLiteral("缺少表达式")
                                               : QStringLiteral("只能给一个表达式"));

    // Names not given with --var are reported as absent, leaving Evaluate to fail only if the
    // formula actually reads them.
    const VariableLookup lookup = [&variables](const QString &name) -> std::optional<Value> {
        const auto it = variables.constFind(name);
        if (it == variables.cend())
            return std::nullopt;
        return Value(*it);
    };

    if (positional.front() != QLatin1String("-")) {
        try {
            printLine(stdout, Evaluate(positional.front(), lookup).displayText());
            return 0;
        } catch (const EvalError &e) {
            printLine(stderr, QStringLiteral("ERROR: ") + e.message());
            return 1;
        }
    }

    // One expression per line; a failing line does not stop the rest.
    std::string line;
    // Each result or error goes to stdout, one line per input line, so output lines stay aligned
    // with input; CR is stripped so CRLF input parses.
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        try {
            printLine(stdout, Evaluate(QString::fromStdString(line), lookup).displayText());
        } catch (const EvalError &e) {
            printLine(stdout, QStringLiteral("ERROR: ") + e.message());
        }
    }
    return 0;
}
