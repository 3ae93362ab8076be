/*
 * Shared support for the CLI commands: UTF-8 line output, passwords read from a file, the
 * environment or a terminal without echo, and CliCommand around a QCommandLineParser. A command
 * constructs CliCommand, may call withoutSignIn or withoutPasswordFile and addDirOption, then
 * calls parse(), which adds the chosen sign-in options and leaves exitCode() set whenever it
 * returns false. openDatabase then connects to appDir(). The overloads that take grants first
 * require an operator name, then sign in and check permissions, closing the database again when
 * either step fails.
 */
#include "app/cli/CliSupport.h"

#include "app/MainDM.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/Operators.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <pwd.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Shared by openDatabase and signIn, so both refusals read alike.
QString noOperatorText()
{
    return QStringLiteral("此命令须由操作员登录后运行：请用 --operator NAME 或环境变量 JJGZ_OPERATOR 指明操作员");
}

// The line goes out as UTF-8 bytes through fwrite, whatever the locale, with a bare '\n' ending
// it.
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
    // An empty USER counts as unset.
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty())
        return user;
    // getpwuid may return null or an empty name; the numeric uid is then used, e.g. uid 1000 gives
    // "uid1000".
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

bool readPasswordFile(const QString &path, QString *password)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("无法读取密码文件 %1（%2）").arg(path, f.errorString()));
        return false;
    }
    // Only the first line is read, and every trailing CR or LF is stripped, so a file saved with
    // CRLF gives the same password; an empty file gives an empty password and still returns true.
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    return true;
}

QString readHidden(const QString &prompt)
{
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    termios old{};
    // tcgetattr fails when standard input is not a terminal; the line is then read with echo left
    // untouched.
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed before the prompt appeared.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // At end of input getline leaves line empty, so an empty password comes back.
    std::getline(std::cin, line);
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter that ended the line was not echoed, so the newline is written here.
    std::fputc('\n', stderr);
    return QString::fromStdString(line);
}

} // namespace Cli

CliCommand::CliCommand(const QString &name, const QString &synopsis, const QString &description)
    : m_name(name), m_synopsis(synopsis)
{
    // Added in the constructor, so every command answers -h and --help.
    parser.setApplicationDescription(description);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本帮助")));
}

void CliCommand::addDirOption()
{
    parser.addOption(QCommandLineOption(
        QStringLiteral("dir"), QStringLiteral("应用程序文件夹（含 data/zt000.mdb），默认为环境变量 JJGZ_HOME 指定的文件夹；"
                        "未指定时为 jjgz-cli 所在文件夹（能写入时），否则为 ~/.local/share/jjgz（安装的软件包）"),
        QStringLiteral("DIR")));
}

QString CliCommand::appDir() const
{
    const QString dir = parser.value(QStringLiteral("dir"));
    // An empty --dir counts as not given and falls back to AppPaths::exeDir().
    return dir.isEmpty() ? AppPaths::exeDir() : dir;
}

bool CliCommand::parse(const QStringList &args)
{
    // The sign-in options are added here, not in the constructor, so withoutSignIn and
    // withoutPasswordFile must be called before parse to take effect.
    if (m_signInOptions != SignInOptions::None)
        parser.addOption(QCommandLineOption(QStringLiteral("operator"),
                                            QStringLiteral("登录的操作员（也可用环境变量 JJGZ_OPERATOR）"),
                                            QStringLiteral("NAME")));
    if (m_signInOptions == SignInOptions::All)
        parser.addOption(QCommandLineOption(
            QStringLiteral("password-file"),
            QStringLiteral("从文件的第一行读取操作员的密码（也可用环境变量 JJGZ_PASSWORD；都没有时在终端上输入）"),
            QStringLiteral("FILE")));
    // The parser takes the first element as the program name; "jjgz-cli <name>" stands there so
    // that all of args are parsed as options and positionals.
    if (!parser.parse(QStringList{QStringLiteral("jjgz-cli ") + m_name} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Shown as it was typed: "--x" is a long option even when its name is one letter.
            const QString &name = unknown.first();
            // unknownOptionNames gives names without dashes. E.g. "--v=3": name "v", longForm
            // "--v" matches by prefix, so the message says "--v"; a typed "-v" is shown as "-v".
            const QString longForm = QStringLiteral("--") + name;
            const bool typedLong = std::any_of(args.cbegin(), args.cend(), [&](const QString &a) {
                return a == longForm || a.startsWith(longForm + QLatin1Char('='));
            });
            m_exitCode =
                usageError(QStringLiteral("未知选项 %1").arg(typedLong ? longForm : QStringLiteral("-") + name));
        } else {
            // Other parse errors, such as an option given without its value.
            m_exitCode = usageError(parser.errorText());
        }
        return false;
    }
    // Checked only after a successful parse; returning false with exit code 0 stops the command
    // after printing help.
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
        // With count 1 and two months given the text is "只能给一个工资月份"; with any other count, too
        // many gives "工资月份太多", too few "缺少工资月份".
        const QString what = count == 1 ? QStringLiteral("只能给一个工资月份") : QStringLiteral("工资月份太多");
        m_exitCode = usageError(positional.size() < count ? QStringLiteral("缺少工资月份") : what);
        return false;
    }
    // Exactly four and two digits: "2024-7" is refused; "0000-05" matches but fails the year
    // check; "2024-13" fails the month range.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    for (const QString &text : positional) {
        const QRegularExpressionMatch m = form.match(text);
        // Year 0 also stands for no match, so one check covers both cases.
        const int year = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int mon = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (year < 1 || mon < 1 || mon > 12) {
            m_exitCode = usageError(QStringLiteral("工资月份应写成 YYYY-MM：%1").arg(text));
            return false;
        }
        // Appended, so months already in the list stay in front.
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

bool CliCommand::parse(const QStringList &args, qsizetype mostArguments)
{
    // Help and option errors are handled before the count of positionals is checked.
    if (!parse(args))
        return false;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() <= mostArguments)
        return true;
    // E.g. mostArguments 0 and one positional "x": at(0) is "x", so the error is "多余的参数 x".
    m_exitCode = usageError(QStringLiteral("多余的参数 %1").arg(positional.at(mostArguments)));
    return false;
}

int CliCommand::usageError(const QString &text) const
{
    Cli::err(QStringLiteral("ERROR: ") + text);
    Cli::err(usageLine());
    return 2;
}

bool CliCommand::dayOption(const QString &name, QDate *day, int *exitCode) const
{
    if (!parser.isSet(name))
        return true;
    const QString text = parser.value(name);
    // The format is strict and the day must exist: "2024-2-03" and "2024-02-30" are both refused.
    const QDate read = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!read.isValid()) {
        *exitCode = usageError(QStringLiteral("--%1 不是有效的日期：%2").arg(name, text));
        return false;
    }
    *day = read;
    return true;
}

QString CliCommand::usageLine() const
{
    // trimmed() drops the trailing space left by an empty synopsis.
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
        // Nobody signs in: the operation log names the account the command runs as.
        AuditLog::setActor(dm.conZt(), Cli::systemUser());
        return true;
    }
    Cli::fail(dm.lastConnectError());
    return false;
}

bool CliCommand::openDatabase(TdmMain &dm, PermissionId needed) const
{
    // None becomes empty grants, which permitted lets through for any operator who signs in.
    return openDatabase(dm, needed == PermissionId::None ? CliGrants{} : CliGrants{{needed}, {}});
}

bool CliCommand::openDatabase(TdmMain &dm, const CliGrants &needed) const
{
    // Asked before the database opens: a command nobody may run does not touch it.
    if (operatorName().isEmpty()) {
        Cli::fail(noOperatorText());
        return false;
    }
    if (!dm.ConnectFolder(appDir())) {
        Cli::fail(dm.lastConnectError());
        return false;
    }
    // signIn short-circuits, so permissions are checked only for a signed-in operator; either
    // failure closes the database, leaving dm unconnected.
    if (signIn(dm) && permitted(dm, needed))
        return true;
    dm.CloseDatabase();
    return false;
}

QString CliCommand::operatorName() const
{
    // A given --operator wins over JJGZ_OPERATOR, even when its value is empty.
    if (m_signInOptions != SignInOptions::None && parser.isSet(QStringLiteral("operator")))
        return parser.value(QStringLiteral("operator"));
    return qEnvironmentVariable("JJGZ_OPERATOR");
}

bool CliCommand::password(const QString &opername, QString *password) const
{
    // Order: --password-file, then JJGZ_PASSWORD, then the terminal; JJGZ_PASSWORD set to an empty
    // value counts as given.
    if (m_signInOptions == SignInOptions::All && parser.isSet(QStringLiteral("password-file")))
        return Cli::readPasswordFile(parser.value(QStringLiteral("password-file")), password);
    // As libpq's PGPASSWORD: for scripts that keep it where only they can read it.
    if (qEnvironmentVariableIsSet("JJGZ_PASSWORD")) {
        *password = qEnvironmentVariable("JJGZ_PASSWORD");
        return true;
    }
    // Only a person at a terminal is asked; a script never waits for input nobody will type.
    if (isatty(STDIN_FILENO)) {
        *password = Cli::readHidden(QStringLiteral("操作员“%1”的密码：").arg(opername));
        return true;
    }
    Cli::fail(QStringLiteral("没有操作员“%1”的密码：请在终端上运行，或用 %2环境变量 JJGZ_PASSWORD 给出")
                  .arg(opername,
                       m_signInOptions == SignInOptions::All ? QStringLiteral("--password-file FILE 或") : QString()));
    return false;
}

bool CliCommand::signIn(TdmMain &dm) const
{
    const QString name = operatorName();
    if (name.isEmpty()) {
        Cli::fail(noOperatorText());
        return false;
    }
    QString typed;
    if (!password(name, &typed))
        return false;
    QString failure, notLogged;
    const bool signedIn = dm.signIn(name, typed, QStringLiteral("jjgz-cli ") + m_name, &failure, &notLogged);
    // Printed whether or not the sign-in succeeded, before any failure message.
    if (!notLogged.isEmpty())
        Cli::err(QStringLiteral("注意：登录失败未能记入操作日志（%1）").arg(notLogged));
    if (!signedIn) {
        Cli::fail(failure);
        return false;
    }
    return true;
}

bool CliCommand::permitted(const TdmMain &dm, const CliGrants &needed) const
{
    const Session &session = dm.session();
    // Joins role names with "或", e.g. two ids give “A”或“B”.
    const auto named = [&](const QList<PermissionId> &ids) {
        QStringList names;
        for (PermissionId id : ids)
            names << QStringLiteral("“%1”").arg(Roles::name(dm.conZt(), RoleId(id)));
        return names.join(QStringLiteral("或"));
    };
    // The first missing grant of all is reported alone and ends the check.
    for (PermissionId id : needed.all)
        if (!session.hasPermission(id)) {
            Cli::fail(QStringLiteral("操作员“%1”没有%2的权限").arg(session.CurrentOperatorName(), named({id})));
            return false;
        }
    // oneOf is checked only after every grant of all is held; an empty oneOf asks for nothing.
    if (!needed.oneOf.isEmpty() && std::none_of(needed.oneOf.cbegin(), needed.oneOf.cend(),
                                                [&](PermissionId id) { return session.hasPermission(id); })) {
        Cli::fail(QStringLiteral("操作员“%1”没有%2的权限").arg(session.CurrentOperatorName(), named(needed.oneOf)));
        return false;
    }
    return true;
}
