// jjgz-cli: the command-line tool. It links only the core library.

#include "app/CliCommands.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {
// Prints the synopsis of the three commands this entry point dispatches to standard error, leaving
// standard output empty.
void usage()
{
    std::fprintf(stderr,
                 "用法：\n"
                 "  jjgz-cli init-db [--dir DIR] [--admin-password-file FILE]\n"
                 "  jjgz-cli passwd OPERATOR [--dir DIR] [--password-file FILE]\n"
                 "  jjgz-cli eval [--var NAME=VALUE]... EXPRESSION|-\n");
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program path, so args holds only what the user typed.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        // Exit code 2 means the command line itself was unusable: here no command was given at
        // all.
        return 2;
    }
    // takeFirst removes the command name, so each Run* function parses only the options that
    // follow it.
    const QString command = args.takeFirst();
    if (command == QLatin1String("init-db"))
        return RunInitDb(args);
    if (command == QLatin1String("passwd"))
        return RunPasswd(args);
    if (command == QLatin1String("eval"))
        return RunEval(args);
    usage();
    // An unknown command word gets the same synopsis and exit code 2 as a missing one.
    return 2;
}
