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
// rounded-down minimum. A Z operand makes every corner 0.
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
// corner is chosen by the sign of one end of x, as a selection.
#pragma once

#include <algorithm>
#include <cmath>

#include "decorations/decoration.hpp"
#include "kernel/directed.hpp"
#include "kernel/next.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// A product of 0 and an infinity (NaN) counts as 0 in the corner form.
inline double corner_value(double p) noexcept { return p == p ? p : 0.0; }

// Smallest rounded-down and largest rounded-up corner product, through the
// directed primitives. Taken when a product is tiny, where the residual
// test needs the primitives' scaled path.
inline Interval corner_bounds_scaled(double a, double b, double c, double d) noexcept {
    const double lo = std::min(std::min(corner_value(mul_down(a, c)), corner_value(mul_down(a, d))),
                               std::min(corner_value(mul_down(b, c)), corner_value(mul_down(b, d))));
    const double hi = std::max(std::max(corner_value(mul_up(a, c)), corner_value(mul_up(a, d))),
                               std::max(corner_value(mul_up(b, c)), corner_value(mul_up(b, d))));
    return {lo, hi};
}

// True when the product p = RN(u * v) needs the scaled residual test: its
// magnitude is below 2^-969 and it is not an exact zero from a zero factor.
inline bool needs_scaled_product(double u, double v, double p) noexcept {
    return (std::fabs(p) < EXACT_RESIDUAL_MIN) & (u != 0) & (v != 0);
}

// Rounded-down and rounded-up value of one corner product p = RN(u * v) with
// an exact residual r = u*v - p. Equal to mul_down and mul_up for any p that
// does not need the scaled test: a finite product that overflowed has
// residual -inf (or +inf below), which steps +inf down to MAXD (-inf up to
// -MAXD); an infinite factor gives a NaN residual and keeps the infinity; a
// 0 * inf product is NaN and is mapped to 0.
struct CornerProduct {
    double down, up;
};

inline CornerProduct corner_product(double u, double v, double p) noexcept {
    const double r = std::fma(u, v, -p);
    const double down = r < 0 ? next_down(p) : p;
    const double up = r > 0 ? next_up(p) : p;
    return {corner_value(down), corner_value(up)};
}

}  // namespace detail

// Tightest enclosure of {s * t : s in x, t in y}; see the table above.
inline Interval mul(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    const double ac = a * c, ad = a * d, bc = b * c, bd = b * d;
    const bool scaled = detail::needs_scaled_product(a, c, ac) | detail::needs_scaled_product(a, d, ad) |
                        detail::needs_scaled_product(b, c, bc) | detail::needs_scaled_product(b, d, bd);
    if (scaled) {
        const Interval r = detail::corner_bounds_scaled(a, b, c, d);
        return make_interval(r.lo, r.hi);
    }
    const detail::CornerProduct pac = detail::corner_product(a, c, ac);
    const detail::CornerProduct pad = detail::corner_product(a, d, ad);
    const detail::CornerProduct pbc = detail::corner_product(b, c, bc);
    const detail::CornerProduct pbd = detail::corner_product(b, d, bd);
    const double lo = std::min(std::min(pac.down, pad.down), std::min(pbc.down, pbd.down));
    const double hi = std::max(std::max(pac.up, pad.up), std::max(pbc.up, pbd.up));
    return make_interval(lo, hi);
}

// Tightest enclosure of {s / t : s in x, t in y, t != 0}; see the table
// above. Quotients with a zero or infinite operand are exact (1 / +inf is 0).
inline Interval div(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    if (c == 0 && d == 0) return EMPTY;      // y = Z: no quotient exists
    if (a == 0 && b == 0) return {0.0, 0.0};  // x = Z
    if (c > 0)                                // P1
        return make_interval(div_down(a, a < 0 ? c : d), div_up(b, b > 0 ? c : d));
    if (d < 0)  // N1
        return make_interval(div_down(b, b > 0 ? d : c), div_up(a, a < 0 ? d : c));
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

// Decorated forms. Division and the reciprocal are undefined at 0, so a
// divisor holding 0 gives trv.

inline DecoratedInterval mul(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated([](const Interval& a, const Interval& b) { return mul(a, b); }, x, y);
}

inline DecoratedInterval div(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated_with(
        [](const Interval& a, const Interval& b) { return div(a, b); },
        [](const Interval& r, const Interval& a, const Interval& b) {
            return detail::holds_zero(b) ? Decoration::trv : local_decoration({a, b}, r);
        },
        x, y);
}

inline DecoratedInterval recip(const DecoratedInterval& x) noexcept {
    return evaluate_decorated_with([](const Interval& a) { return recip(a); },
                                   [](const Interval& r, const Interval& a) {
                                       return detail::holds_zero(a) ? Decoration::trv : local_decoration({a}, r);
                                   },
                                   x);
}

}  // namespace varnelo
