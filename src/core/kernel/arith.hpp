// Addition, subtraction, negation, identity, absolute value, minimum,
// maximum, square and square root.
//
// add, sub, sqr and sqrt are tightest: each endpoint is the exact bound
// rounded outward once, by the branch-free lane forms of lanes.hpp in the
// common case and by the directed primitives otherwise (the same values).
// neg, pos, abs, min and max are exact. An empty operand gives EMPTY.
#pragma once

#include <algorithm>
#include <cmath>

#include "kernel/directed.hpp"
#include "kernel/lanes.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// [RD(l1 + l2), RU(h1 + h2)]. Both ends are rounded up side by side in vector
// lanes, the lower one as -RU(-l1 - l2); finite ends beyond SUM_OPERAND_MAX
// take the scalar primitives.
inline Interval add_ends(double l1, double l2, double h1, double h2) noexcept {
    using lanes::D2;
    const D2 u{-l1, h1}, v{-l2, h2};
    const lanes::M2 infinite = lanes::is_inf(u) | lanes::is_inf(v);  // an exact infinite sum
    const lanes::M2 finite = (lanes::abs(u) <= lanes::SUM_OPERAND_MAX) & (lanes::abs(v) <= lanes::SUM_OPERAND_MAX);
    if (!lanes::all(finite | infinite)) return make_interval(add_down(l1, l2), add_up(h1, h2));
    const D2 s = u + v;
    const D2 r = lanes::up(s, lanes::where(infinite, D2{}, lanes::sum_error(u, v, s)));
    return make_interval(-r[0], r[1]);
}

}  // namespace detail

// [a + c, b + d]. Lower ends are never +inf and upper ends never -inf, so no
// inf - inf arises.
inline Interval add(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    return detail::add_ends(x.lo, y.lo, x.hi, y.hi);
}

// [a - d, b - c], as the sum with the negated ends (exact negation).
inline Interval sub(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    return detail::add_ends(x.lo, -y.hi, x.hi, -y.lo);
}

// [-b, -a]. Branch-free: -b <= -a fails exactly when a <= b fails, so every
// form of the empty set comes out of make_interval as EMPTY.
inline Interval neg(const Interval& x) noexcept { return make_interval(-x.hi, -x.lo); }

// The operand itself.
inline Interval pos(const Interval& x) noexcept { return x; }

// [0, max(|a|, |b|)] when the interval holds 0, [min(|a|, |b|), max(|a|, |b|)]
// otherwise.
inline Interval abs(const Interval& x) noexcept {
    if (is_empty(x)) return EMPTY;
    const double ma = std::fabs(x.lo), mb = std::fabs(x.hi);
    const double lo = (x.lo <= 0 && x.hi >= 0) ? 0.0 : std::min(ma, mb);
    return make_interval(lo, std::max(ma, mb));
}

// Pointwise minimum and maximum: [min(a, c), min(b, d)], [max(a, c), max(b, d)].
inline Interval min(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    return make_interval(std::min(x.lo, y.lo), std::min(x.hi, y.hi));
}

inline Interval max(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    return make_interval(std::max(x.lo, y.lo), std::max(x.hi, y.hi));
}

// x^2 from the magnitudes (not x * x: sqr([-3, 2]) is [0, 9]): the smaller
// magnitude squared rounded down, or 0 when the interval holds 0, and the
// larger one squared rounded up. Both squares are rounded up side by side in
// vector lanes, the lower one as -RU(-m*m), where lanes::product_error is
// exact or the square is infinite; the scalar primitives take the rest.
inline Interval sqr(const Interval& x) noexcept {
    if (is_empty(x)) return EMPTY;
    const double ma = std::fabs(x.lo), mb = std::fabs(x.hi);
    const double small = std::min(ma, mb), large = std::max(ma, mb);
    const bool holds_zero = x.lo <= 0 && x.hi >= 0;
    using lanes::D2;
    const D2 u{-small, large}, v{small, large};
    const D2 p = u * v;
    const lanes::M2 infinite = lanes::is_inf(v);
    if (!lanes::all(lanes::product_in_range(u, v, p) | infinite))
        return make_interval(holds_zero ? 0.0 : mul_down(small, small), mul_up(large, large));
    const D2 r = lanes::up(p, lanes::where(infinite, D2{}, lanes::product_error(u, v, p)));
    return make_interval(holds_zero ? 0.0 : -r[0], r[1]);
}

// Root of the part of x at or above 0: EMPTY when x lies below 0, lower end 0
// when x reaches 0 or below. Both roots are rounded in vector lanes, the
// lower one as -RU(-sqrt(a)), unless an end is finite beyond 2^1021 or
// below 2^-950 but not 0; the scalar primitives take those.
inline Interval sqrt(const Interval& x) noexcept {
    if (is_empty(x) || x.hi < 0) return EMPTY;
    using lanes::D2;
    const D2 u{std::max(x.lo, 0.0), x.hi};
    const D2 q = lanes::sqrt(u);
    const lanes::M2 infinite = lanes::is_inf(u);
    if (!lanes::all(lanes::product_in_range(q, q, q * q) | infinite)) {
        const double lo = x.lo <= 0 ? 0.0 : sqrt_down(x.lo);
        return make_interval(lo, sqrt_up(x.hi));
    }
    const D2 e = lanes::where(infinite, D2{}, lanes::root_error_sign(u, q));
    const D2 r = lanes::up(D2{-q[0], q[1]}, D2{-e[0], e[1]});
    return make_interval(-r[0], r[1]);
}

}  // namespace varnelo
