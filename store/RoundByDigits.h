#pragma once

// RoundFixed always through the value's decimal digits: RoundFixed takes a shorter way where the
// value is far from a half, and this is what it must agree with.
double RoundFixedByDigits(int decimals, double value);
