#pragma once

#include "store/DBFun.h"
#include "store/PermissionId.h"

#include <QCommandLineParser>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TdmMain;

// What every jjgz-cli command shares: output in UTF-8, option parsing through
// QCommandLineParser with help and errors handled one way, and opening the database of an
// application folder exactly as the program does at start-up.
//
// A command is a few lines over a core service:
//
//   int RunSummary(const QStringList &args)
//   {
//       CliCommand cmd("summary", "--from YYYY-MM-DD --to YYYY-MM-DD --by MODE [选项]",
//                      "按日期、人员、规格或工序汇总计件数据");
//       cmd.parser.addOption({"from", "起始日期", "YYYY-MM-DD"});
//       cmd.addDirOption();
//       if (!cmd.parse(args))
//           return cmd.exitCode();
//       TdmMain dm;
//       if (!cmd.openDatabase(dm, PermissionId::PieceSummary))
//           return 1;
//       ... call the core, print with Cli::out ...
//   }
//
// A command that reads wages or personal data, or changes data, opens the database with the
// grant the window needs for the same job: the operator who runs it signs in (--operator NAME or
// JJGZ_OPERATOR; the password from --password-file FILE, JJGZ_PASSWORD or a prompt on the
// terminal; a failed sign-in is logged), every entry the command writes names that operator, and
// the command is refused without the grant. Only init-db and demo, which make a new database, open
// without anyone signing in (withoutSignIn()).
namespace Cli {

void out(const QString &line); // one line on standard output
void err(const QString &line); // one line on standard error
// "ERROR: " + text on standard error; returns 1, the exit code of a failed command.
int fail(const QString &text);

// Who runs the command when no operator is named: USER when it is set (what the person at the
// terminal calls himself), otherwise the account of the process owner (cron and service jobs
// start without USER).
QString systemUser();

// The first line of the file, without its line end; false (the reason printed) when it cannot
// be read. Passwords never come from the command line, where other users could read them.
bool readPasswordFile(const QString &path, QString *password);
// A line typed on the terminal without echo, after the prompt on standard error.
QString readHidden(const QString &prompt);

} // namespace Cli

// What the operator who runs a command must hold, by the grants the windows go by (one check,
// Session::hasPermission): every id of all, and at least one of oneOf when it is not empty (a
// job that several windows do, such as showing the wage sheet).
struct CliGrants {
    QList<PermissionId> all;
    QList<PermissionId> oneOf;
};

class CliCommand {
public:
    // synopsis: what follows "jjgz-cli <name>" on the usage line.
    CliCommand(const QString &name, const QString &synopsis, const QString &description);

    QCommandLineParser parser;

    // --dir DIR: the application folder (the folder of jjgz-cli when not given).
    void addDirOption();
    QString appDir() const;

    // Parses the arguments after the command's name. False when the command must not go on:
    // help was asked for (printed, exit code 0) or the arguments are wrong (the error and the
    // usage on standard error, exit code 2).
    bool parse(const QStringList &args);
    // The same for a command that takes at most mostArguments positional arguments: one more is
    // the usage error "多余的参数 X" (X the first one too many).
    bool parse(const QStringList &args, qsizetype mostArguments);
    int exitCode() const { return m_exitCode; }

    // The positional arguments, exactly count wage months written YYYY-MM. False after a usage
    // error (exitCode() is then 2).
    bool monthArguments(int count, QList<WageMonth> *months);
    // The one positional argument, a wage month.
    bool monthArgument(WageMonth *month);

    // Prints "ERROR: " + text and the usage line on standard error; returns 2.
    int usageError(const QString &text) const;

    // The day the option --name gives (YYYY-MM-DD); *day stays as it is when the option is not
    // given. A value that is not a day: false, and *exitCode the usage error
    // "--name 不是有效的日期：…".
    bool dayOption(const QString &name, QDate *day, int *exitCode) const;

    // Opens DIR/data/zt000.mdb the way the program does when it starts (never creates it).
    // On failure prints the reason and returns false. Nobody signs in: the operation log names
    // the system account (the commands that make a new database).
    bool openDatabase(TdmMain &dm) const;
    // The same for a command that reads wages or personal data or changes data: the operator who
    // runs it signs in, and is refused without the grant the window needs for the same job
    // (PermissionId::None: any operator who signs in).
    bool openDatabase(TdmMain &dm, PermissionId needed) const;
    bool openDatabase(TdmMain &dm, const CliGrants &needed) const;

    // The sign-in options (--operator, --password-file) are offered by every command unless it
    // makes a new database (withoutSignIn) or uses --password-file for something else
    // (withoutPasswordFile: passwd, whose --password-file holds the new password). Call before
    // parse().
    void withoutSignIn() { m_signInOptions = SignInOptions::None; }
    void withoutPasswordFile() { m_signInOptions = SignInOptions::NoPasswordFile; }
    // The operator named by --operator or JJGZ_OPERATOR; empty when neither is given.
    QString operatorName() const;
    // Signs the named operator in on the open database; false with the reason printed.
    bool signIn(TdmMain &dm) const;
    // True when the signed-in operator holds what needed asks; otherwise prints the refusal.
    bool permitted(const TdmMain &dm, const CliGrants &needed) const;

    QString usageLine() const;
    QString helpText() const;

private:
    enum class SignInOptions { All, NoPasswordFile, None };
    bool password(const QString &opername, QString *password) const;

    QString m_name;
    QString m_synopsis;
    int m_exitCode = 0;
    SignInOptions m_signInOptions = SignInOptions::All;
};
