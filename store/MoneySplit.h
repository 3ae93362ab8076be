#pragma once

#include <vector>

// Splits a whole into parts by weights so that the parts, each rounded to the places of the
// whole, add up to exactly the whole (largest remainder): 100.00 in three equal parts is 33.34,
// 33.33 and 33.33. Every split of an amount or a quantity goes through here, so that no part is
// rounded by a rule of its own and no cent is lost or made.
namespace MoneySplit {

// The parts of total (rounded first to decimals places, as RoundFixed does) in proportion to
// weights. Each part is a whole number of units of the last place: the proportional share cut
// down towards zero, and the units that are then left over go one each to the parts with the
// largest fractions cut off (the earlier part first where two are equal). A negative total is
// split as its amount and the parts take its sign. Weights must be finite and not negative with
// a positive sum; an empty list, or one without a positive weight, gives no parts.
std::vector<double> split(double total, const std::vector<double> &weights, int decimals);

// An amount in cents (RoundMoney) and a quantity to 4 decimals.
inline std::vector<double> amounts(double total, const std::vector<double> &weights) { return split(total, weights, 2); }
inline std::vector<double> quantities(double total, const std::vector<double> &weights) { return split(total, weights, 4); }

} // namespace MoneySplit
