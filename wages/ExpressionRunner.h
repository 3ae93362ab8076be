#pragma once

#include "wages/ExpressionOps.h"

#include <optional>

namespace formula {

// Makes p.threaded and p.runner from p.fast; again whenever p.fast changes. Left empty and null
// when the fast code needs a deeper stack than the runners keep.
void threadFastCode(Program &p);

// Runs the general code; throws EvalError. A variable marked missing fails when it is read.
Value run(const Program &p, const double *vars, const TaxTables &tax);
Value run(const Program &p, const Slot *vars, const bool *missing, const TaxTables &tax);

// A failure that every run of the program meets, whatever its variables hold: an operation on
// constants that fails ("a"*2, 1/0 inside a larger text) or a division by a constant zero
// (f1/0, f1 MOD 0.5). Found by following the code with only its constants known; of an IIF
// whose condition is not known, a failure counts only when both branches meet one.
struct CertainFailure {
    EvalError error;
    bool divisionByZero;
};
std::optional<CertainFailure> certainFailure(const Program &p);

} // namespace formula
