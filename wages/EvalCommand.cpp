// jjgz-cli eval: evaluates formula texts from the command line.

#include "app/CliCommands.h"

#include <cstdio>

int RunEval(const QStringList &)
{
    std::fprintf(stderr, "ERROR: eval is not available yet\n");
    return 1;
}
