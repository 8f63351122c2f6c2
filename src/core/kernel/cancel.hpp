// Cancellative subtraction and addition: the inverses of interval addition
// and subtraction. cancel_minus(x, y) is the z with y + z = x, [x1 - y1,
// x2 - y2] rounded outward, when x is at least as wide as y; ENTIRE when it
// is narrower or either is unbounded. The width comparison is exact.
#pragma once

#include <cmath>

#include "decorations/decoration.hpp"
#include "kernel/arith.hpp"
#include "kernel/directed.hpp"
#include "kernel/fma.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// Sign of (x2 - x1) - (y2 - y1) = (x2 + y1) - (x1 + y2), exactly, from the
// rounded sums s1 = x2 + y1 and s2 = x1 + y2 (finite) and their errors.
inline int width_difference_sign(const Interval& x, const Interval& y, double s1, double s2) noexcept {
    // Each exact sum has the sign of its rounded value, so sums of opposite
    // signs decide at once; their difference could also overflow.
    if ((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) return s1 > 0 ? 1 : -1;
    const double e1 = sum_error(x.hi, y.lo, s1);
    const double e2 = sum_error(x.lo, y.hi, s2);
    return exact_sum_sign({e1, s1, -s2, -e2});
}

}  // namespace detail

inline Interval cancel_minus(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x)) return (is_empty(y) || is_bounded(y)) ? EMPTY : ENTIRE;
    if (is_empty(y) || !is_bounded(x) || !is_bounded(y)) return ENTIRE;
    const double s1 = x.hi + y.lo;
    const double s2 = x.lo + y.hi;
    if (!std::isfinite(s1) || !std::isfinite(s2)) return ENTIRE;
    if (detail::width_difference_sign(x, y, s1, s2) < 0) return ENTIRE;  // x narrower than y
    const double lo = sub_down(x.lo, y.lo);
    const double hi = sub_up(x.hi, y.hi);
    if (lo > hi) return ENTIRE;
    return make_interval(lo, hi);
}

// cancel_minus(x, -y).
inline Interval cancel_plus(const Interval& x, const Interval& y) noexcept { return cancel_minus(x, neg(y)); }

}  // namespace varnelo
