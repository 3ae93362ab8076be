#pragma once

#include "wages/ExpressionOps.h"

namespace formula {

// Reads a formula text once, left to right with one token of look-ahead, into its postfix
// code and variables. Operations on constants are done here once; the fast code is made
// where the text allows it. Throws EvalError for a text that does not parse.
Program compile(const QString &text);

} // namespace formula
