#pragma once

#include "wages/ExpressionOps.h"

namespace formula {

// Runs the fast code (every operand a double). False when the general code has to decide,
// which includes every failure, so that failures have one source of messages.
bool runFast(const Program &p, const double *vars, double *result);

// Runs the general code; throws EvalError.
Value run(const Program &p, const double *vars);
Value run(const Program &p, const Slot *vars);

} // namespace formula
