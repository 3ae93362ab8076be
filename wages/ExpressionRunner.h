#pragma once

#include "wages/ExpressionOps.h"

#include <optional>

namespace formula {

// Runs the fast code (every operand a double). False when the general code has to decide,
// which includes every failure, so that failures have one source of messages.
bool runFast(const Program &p, const double *vars, double *result);

// Runs the general code; throws EvalError.
Value run(const Program &p, const double *vars);
Value run(const Program &p, const Slot *vars);

// A failure that every run of the program meets, whatever its variables hold: an operation on
// constants that fails ("a"*2, 1/0 inside a larger text) or a division by a constant zero
// (f1/0, f1 MOD 0.5). Found by following the code with only its constants known.
struct CertainFailure {
    EvalError error;
    bool divisionByZero;
};
std::optional<CertainFailure> certainFailure(const Program &p);

} // namespace formula
