#include "app/cli/CliSupport.h"

#include "app/MainDM.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

void writeLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

} // namespace

namespace Cli {

QString systemUser()
{
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty())
        return user;
    if (const passwd *account = getpwuid(geteuid()); account && account->pw_name && *account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
    return QStringLiteral("uid%1").arg(geteuid());
}

void out(const QString &line)
{
    writeLine(stdout, line);
}

void err(const QString &line)
{
    writeLine(stderr, line);
}

int fail(const QString &text)
{
    err(QStringLiteral("ERROR: ") + text);
    return 1;
}

} // namespace Cli

CliCommand::CliCommand(const QString &name, const QString &synopsis, const QString &description)
    : m_name(name), m_synopsis(synopsis)
{
    parser.setApplicationDescription(description);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本帮助")));
}

void CliCommand::addDirOption()
{
    parser.addOption(QCommandLineOption(
        QStringLiteral("dir"), QStringLiteral("应用程序文件夹（含 data/zt000.mdb），默认为 jjgz-cli 所在文件夹"),
        QStringLiteral("DIR")));
}

QString CliCommand::appDir() const
{
    const QString dir = parser.value(QStringLiteral("dir"));
    return dir.isEmpty() ? AppPaths::exeDir() : dir;
}

bool CliCommand::parse(const QStringList &args)
{
    if (!parser.parse(QStringList{QStringLiteral("jjgz-cli ") + m_name} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Shown as it was typed: "--x" is a long option even when its name is one letter.
            const QString &name = unknown.first();
            const QString longForm = QStringLiteral("--") + name;
            const bool typedLong = std::any_of(args.cbegin(), args.cend(), [&](const QString &a) {
                return a == longForm || a.startsWith(longForm + QLatin1Char('='));
            });
            m_exitCode =
                usageError(QStringLiteral("未知选项 %1").arg(typedLong ? longForm : QStringLiteral("-") + name));
        } else {
            m_exitCode = usageError(parser.errorText());
        }
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(helpText().toUtf8().constData(), stdout);
        m_exitCode = 0;
        return false;
    }
    return true;
}

bool CliCommand::monthArguments(int count, QList<WageMonth> *months)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != count) {
        const QString what = count == 1 ? QStringLiteral("只能给一个工资月份") : QStringLiteral("工资月份太多");
        m_exitCode = usageError(positional.size() < count ? QStringLiteral("缺少工资月份") : what);
        return false;
    }
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    for (const QString &text : positional) {
        const QRegularExpressionMatch m = form.match(text);
        const int year = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int mon = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (year < 1 || mon < 1 || mon > 12) {
            m_exitCode = usageError(QStringLiteral("工资月份应写成 YYYY-MM：%1").arg(text));
            return false;
        }
        months->append(WageMonth{year, mon});
    }
    return true;
}

bool CliCommand::monthArgument(WageMonth *month)
{
    QList<WageMonth> months;
    if (!monthArguments(1, &months))
        return false;
    *month = months.first();
    return true;
}

int CliCommand::usageError(const QString &text) const
{
    Cli::err(QStringLiteral("ERROR: ") + text);
    Cli::err(usageLine());
    return 2;
}

QString CliCommand::usageLine() const
{
    return QStringLiteral("用法：jjgz-cli %1 %2").arg(m_name, m_synopsis).trimmed();
}

QString CliCommand::helpText() const
{
    // The parser's own first line names the program file, not the command: ours replaces it.
    return usageLine() + QLatin1Char('\n') + parser.helpText().section(QLatin1Char('\n'), 1);
}

bool CliCommand::openDatabase(TdmMain &dm) const
{
    if (dm.ConnectFolder(appDir())) {
        // Without a sign-in, the operation log names the account the command runs as.
        AuditLog::setActor(dm.conZt(), Cli::systemUser());
        return true;
    }
    Cli::fail(dm.lastConnectError());
    return false;
}

bool CliCommand::openDatabase(TdmMain &dm, PermissionId needed) const
{
    // Signing in on the command line is still to come; until then the grant is not checked.
    Q_UNUSED(needed);
    return openDatabase(dm);
}
