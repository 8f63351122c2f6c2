// Cancellative subtraction and addition: the inverses of interval addition
// and subtraction. cancel_minus(x, y) is the z with y + z = x, [x1 - y1,
// x2 - y2] rounded outward, when x is at least as wide as y; ENTIRE when it
// is narrower or either is unbounded. The width comparison is exact.
#pragma once

#include "decorations/decoration.hpp"
#include "kernel/arith.hpp"
#include "kernel/directed.hpp"
#include "kernel/exact_sum.hpp"
#include "kernel/value.hpp"

namespace varnelo {

inline Interval cancel_minus(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x)) return (is_empty(y) || is_bounded(y)) ? EMPTY : ENTIRE;
    if (is_empty(y) || !is_bounded(x) || !is_bounded(y)) return ENTIRE;
    // Sign of (x2 - x1) - (y2 - y1), decided exactly even where the widths
    // or other sums of the endpoints overflow.
    if (detail::exact_sign_of_sum(x.hi, y.lo, -x.lo, -y.hi) < 0) return ENTIRE;  // x narrower than y
    const double lo = sub_down(x.lo, y.lo);
    const double hi = sub_up(x.hi, y.hi);
    if (lo > hi) return ENTIRE;
    return make_interval(lo, hi);
}

// cancel_minus(x, -y).
inline Interval cancel_plus(const Interval& x, const Interval& y) noexcept { return cancel_minus(x, neg(y)); }

}  // namespace varnelo
