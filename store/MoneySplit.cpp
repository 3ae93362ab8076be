#include "store/MoneySplit.h"

#include "store/MyFun.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace MoneySplit {

std::vector<double> split(double total, const std::vector<double> &weights, int decimals)
{
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    if (weights.empty() || !(sum > 0) || !std::isfinite(sum) || !std::isfinite(total))
        return {};
    const double scale = std::pow(10.0, decimals);
    // The whole as units of its last place, exact: the rounded total times the scale is a whole
    // number give or take the last bit.
    const double rounded = RoundFixed(decimals, total);
    const long double units = std::llround(std::fabs(rounded) * scale);
    const double sign = rounded < 0 ? -1.0 : 1.0;

    const size_t n = weights.size();
    std::vector<long long> whole(n);
    std::vector<long double> fraction(n);
    long long given = 0;
    for (size_t i = 0; i < n; ++i) {
        const long double exact = units * (long double)weights[i] / (long double)sum;
        const long double cut = std::floor(exact + 1e-9L); // a share that is whole stays whole
        whole[i] = (long long)cut;
        fraction[i] = exact - cut;
        given += whole[i];
    }
    long long left = (long long)units - given;
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return fraction[a] > fraction[b] + 1e-12L; });
    for (size_t k = 0; left > 0 && k < n; ++k) {
        if (weights[order[k]] <= 0)
            continue; // a member with no weight gets nothing, not even a unit left over
        ++whole[order[k]];
        --left;
    }
    std::vector<double> parts(n);
    for (size_t i = 0; i < n; ++i)
        parts[i] = RoundFixed(decimals, sign * double(whole[i]) / scale);
    return parts;
}

} // namespace MoneySplit
