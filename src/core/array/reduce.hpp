// Reductions of interval arrays.
#pragma once

#include <cstddef>

#include "array/long_accumulator.hpp"
#include "kernel/interval.hpp"

namespace varnelo::array {

// The tightest enclosure of the sum of n intervals, given by their lower and
// upper ends: the exact sum of the lower ends rounded toward -inf and the
// exact sum of the upper ends rounded toward +inf, however much the terms
// cancel and wherever partial sums would overflow. A -inf lower end gives
// -inf, a +inf upper end +inf; an empty term (not lo <= hi) gives EMPTY, and
// no terms give [0, 0]. The accumulators are left empty.
inline Interval interval_sum(const double* lo, const double* hi, std::size_t n, LongAccumulator& lower,
                             LongAccumulator& upper) noexcept {
    bool empty = false;
    for (std::size_t i = 0; i < n; ++i) empty |= !(lo[i] <= hi[i]);
    if (empty) return EMPTY;
    // One or two terms: the kernel's tightest addition.
    if (n == 1) return make_interval(lo[0], hi[0]);
    if (n == 2) return add(Interval{lo[0], hi[0]}, Interval{lo[1], hi[1]});
    lower.add(lo, n);
    upper.add(hi, n);
    const double l = lower.take_down(), h = upper.take_up();
    return make_interval(l, h);
}

inline Interval interval_sum(const double* lo, const double* hi, std::size_t n) noexcept {
    LongAccumulator lower, upper;
    return interval_sum(lo, hi, n, lower, upper);
}

}  // namespace varnelo::array
