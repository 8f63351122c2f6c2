// Multiplication, division and reciprocal, all tightest: each endpoint is the
// exact bound rounded outward once.
//
// Sign classes of a nonempty [a, b]: Z (a = b = 0), P (a >= 0, not Z),
// N (a < 0, b <= 0), M (a < 0 < b). A divisor [c, d] that is neither Z nor M
// is P1 (c > 0), P0 (c = 0 < d), N1 (d < 0) or N0 (c < 0 = d).
//
// The product table, lower ends rounded down and upper ends rounded up:
//
//   x \ y |   N            M                           P
//   N     | [b*d, a*c]   [a*d, a*c]                  [a*d, b*c]
//   M     | [b*c, a*c]   [min(a*d, b*c), max(a*c, b*d)] [a*d, b*d]
//   P     | [b*c, a*d]   [b*c, b*d]                  [a*c, b*d]
//
// with Z first: a Z operand gives [0, 0], also against an unbounded one.
// mul evaluates the table without branching on the classes: it rounds all
// four corner products both ways and keeps the smallest lower and the
// largest upper value, counting a product of 0 and an infinity as 0. This is
// the table's result. Each entry of the table is a corner product, and it is
// never 0 * inf once Z is out of the way; every other corner is either a
// point of the exact product set, an infinity that the product set
// approaches (a nonzero factor against an infinite end, so the exact bound on
// that side is infinite too), or 0 * inf, whose 0 lies in the product set
// because the other operand holds a finite point. So the
// exact corner minimum and maximum are the table's bounds, and since rounding
// down (up) is monotone, the minimum of the rounded-down corners is the
// rounded-down minimum. A Z operand makes every corner 0. Unless a product
// of finite ends comes near underflow or overflow, the corners are rounded
// in vector lanes without fused multiply-adds or branches (lanes.hpp);
// otherwise through the scalar primitives.
//
// The quotient table (after: empty -> EMPTY, y = Z -> EMPTY, x = Z -> [0, 0],
// y = M -> ENTIRE), lower ends rounded down and upper ends rounded up:
//
//   x \ y |   N1          N0           P0           P1
//   N     | [b/c, a/d]  [b/c, +inf]  [-inf, b/d]  [a/c, b/d]
//   M     | [b/d, a/d]  ENTIRE       ENTIRE       [a/c, b/c]
//   P     | [b/d, a/c]  [-inf, a/c]  [a/d, +inf]  [a/d, b/c]
//
// div branches on the divisor's class only; within a column each endpoint's
// corner is chosen by the sign of one end of x, as a selection, and for a
// divisor without zero both quotients are rounded in vector lanes.
#pragma once

#include <algorithm>
#include <cmath>

#include "kernel/directed.hpp"
#include "kernel/lanes.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// A product of 0 and an infinity (NaN) counts as 0 in the corner form.
inline double corner_value(double p) noexcept { return p == p ? p : 0.0; }

// Smallest rounded-down and largest rounded-up corner product through the
// scalar primitives, for products of finite ends near underflow or overflow.
inline Interval corner_bounds_scalar(double a, double b, double c, double d) noexcept {
    const double lo = std::min(std::min(corner_value(mul_down(a, c)), corner_value(mul_down(a, d))),
                               std::min(corner_value(mul_down(b, c)), corner_value(mul_down(b, d))));
    const double hi = std::max(std::max(corner_value(mul_up(a, c)), corner_value(mul_up(a, d))),
                               std::max(corner_value(mul_up(b, c)), corner_value(mul_up(b, d))));
    return {lo, hi};
}

}  // namespace detail

// Tightest enclosure of {s * t : s in x, t in y}; see the table above. The
// corner products, their exact errors and both directed roundings are
// computed side by side in vector lanes: a*c, a*d in one pair, b*c, b*d in
// the other.
inline Interval mul(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    using lanes::D2;
    const D2 ua{x.lo, x.lo}, ub{x.hi, x.hi}, v{y.lo, y.hi};
    const D2 pa = ua * v, pb = ub * v;
    // A product with an infinite factor is exact: +-inf, or NaN for 0 * inf.
    const lanes::M2 infinite_a = lanes::is_inf(ua) | lanes::is_inf(v), infinite_b = lanes::is_inf(ub) | lanes::is_inf(v);
    if (!lanes::all((lanes::product_in_range(ua, v, pa) | infinite_a) &
                    (lanes::product_in_range(ub, v, pb) | infinite_b))) {
        const Interval r = detail::corner_bounds_scalar(x.lo, x.hi, y.lo, y.hi);
        return make_interval(r.lo, r.hi);
    }
    const D2 ea = lanes::where(infinite_a, D2{}, lanes::product_error(ua, v, pa));
    const D2 eb = lanes::where(infinite_b, D2{}, lanes::product_error(ub, v, pb));
    // Upper ends as RU(p), lower ends as -RU(-p); a 0 * inf corner counts as 0.
    using lanes::nan_to_zero;
    const D2 hi = lanes::max(nan_to_zero(lanes::up(pa, ea)), nan_to_zero(lanes::up(pb, eb)));
    const D2 neg_lo = lanes::max(nan_to_zero(lanes::up(-pa, -ea)), nan_to_zero(lanes::up(-pb, -eb)));
    return make_interval(-std::max(neg_lo[0], neg_lo[1]), std::max(hi[0], hi[1]));
}

namespace detail {

// [RD(n1 / d1), RU(n2 / d2)] for nonzero divisors. Both quotients are rounded
// up side by side in vector lanes, the lower one as -RU(-n1 / d1); finite
// operands or quotients outside the lanes' exact ranges (near underflow or
// overflow) take the scalar primitives.
inline Interval quotient_ends(double n1, double d1, double n2, double d2) noexcept {
    using lanes::D2;
    const D2 u{-n1, n2}, w{d1, d2};
    const D2 q = u / w;
    // A quotient with an infinite operand is exact (0 or +-inf; the table
    // never divides an infinity by an infinity).
    const lanes::M2 infinite = lanes::is_inf(u) | lanes::is_inf(w);
    if (!lanes::all(lanes::quotient_in_range(u, w, q) | infinite))
        return make_interval(div_down(n1, d1), div_up(n2, d2));
    const D2 r = lanes::up(q, lanes::where(infinite, D2{}, lanes::quotient_error_sign(u, w, q)));
    return make_interval(-r[0], r[1]);
}

}  // namespace detail

// Tightest enclosure of {s / t : s in x, t in y, t != 0}; see the table
// above. Quotients with a zero or infinite operand are exact (1 / +inf is 0).
inline Interval div(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    if (c == 0 && d == 0) return EMPTY;      // y = Z: no quotient exists
    if (a == 0 && b == 0) return {0.0, 0.0};  // x = Z
    if (c > 0)                                // P1
        return detail::quotient_ends(a, a < 0 ? c : d, b, b > 0 ? c : d);
    if (d < 0)  // N1
        return detail::quotient_ends(b, b > 0 ? d : c, a, a < 0 ? d : c);
    if (c == 0)  // P0: an end of x of either sign reaches +-inf
        return make_interval(a >= 0 ? div_down(a, d) : -INF, b <= 0 ? div_up(b, d) : INF);
    if (d == 0)  // N0
        return make_interval(b <= 0 ? div_down(b, c) : -INF, a >= 0 ? div_up(a, c) : INF);
    return ENTIRE;  // M: zero strictly inside the divisor
}

// 1 / x, the quotient [1, 1] / x.
inline Interval recip(const Interval& x) noexcept {
    constexpr Interval one{1.0, 1.0};
    return div(one, x);
}

namespace detail {

// c <= 0 <= d for a nonempty [c, d].
constexpr bool holds_zero(const Interval& y) noexcept { return y.lo <= y.hi && y.lo <= 0 && y.hi >= 0; }

}  // namespace detail

}  // namespace varnelo
