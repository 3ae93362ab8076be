#pragma once

#include "wages/ExpressionOps.h"

namespace formula {

// Gives a compiled text its second code, in which every operand is a double, when the text
// allows it (Program::fast, Program::fastKind); leaves it without one otherwise.
void buildFastCode(Program &p);

} // namespace formula
