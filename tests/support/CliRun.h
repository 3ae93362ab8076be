#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Running jjgz-cli (the build's one, whose path the test runner puts into JJGZ_CLI), or another
// program, the way a script would: the input given (none by default) and then end of input,
// and what it wrote on its two channels.
namespace Cli {

struct Result {
    int exitCode = -1; // -1 when the program did not start, crashed or did not end in time
    QString out;
    QString err;
};

inline QString path()
{
    return qEnvironmentVariable("JJGZ_CLI");
}

inline Result runProgram(const QString &program, const QStringList &args,
                         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                         const QByteArray &input = QByteArray(), int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        return {-1, QString(), p.errorString()};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError()) + QStringLiteral("\n(did not end in time)")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// jjgz-cli with the arguments.
inline Result run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                  const QByteArray &input = QByteArray())
{
    return runProgram(path(), args, env, input);
}

} // namespace Cli
