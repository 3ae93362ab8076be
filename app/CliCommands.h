#pragma once

#include <QStringList>

// Commands of jjgz-cli. Each gets the arguments after its own name and returns the exit code.
int RunInitDb(const QStringList &args);
int RunPasswd(const QStringList &args);
int RunEval(const QStringList &args);
