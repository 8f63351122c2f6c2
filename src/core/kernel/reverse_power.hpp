// Reverse square root, integer and real power, and hypot: the hull of the
// points z of x for which the operation can give a value in c, the other
// operand ranging over its interval. The result lies in x and holds every
// such z; roots of degree 4 and more and the real power go through
// exp(y log x), so those hulls are a few ulps wider than the tightest.
#pragma once

#include <cstdint>

#include "kernel/arith.hpp"
#include "kernel/directed.hpp"
#include "kernel/elementary.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/power.hpp"
#include "kernel/reverse.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

inline constexpr Interval NONNEGATIVE{0.0, INF};

// An enclosure of {t^(1/n) : t in c} for c >= 0 and n >= 1: sqrt and cbrt
// for n = 2 and 3, otherwise c to the power of an enclosure of 1/n (u^v is
// monotone in v, so the power over the enclosure holds the root).
inline Interval root(const Interval& c, std::uint64_t n) noexcept {
    if (n == 1) return c;
    if (n == 2) return sqrt(c);
    if (n == 3) return cbrt(c);
    const double d = static_cast<double>(n);
    return pow(c, make_interval(div_down(1.0, d), div_up(1.0, d)));
}

}  // namespace detail

// {z in x : sqrt(z) in c}: z = c'^2 for c' >= 0.
inline Interval sqrt_rev(const Interval& c, const Interval& x) noexcept {
    return intersection(x, sqr(intersection(c, detail::NONNEGATIVE)));
}

// {z in x : z^n in c}. An even n has the roots of both signs, an odd n the
// root with the sign of c'; a negative n solves z^|n| = 1/c'; z^0 = 1.
inline Interval pown_rev(const Interval& c, const Interval& x, std::int64_t n) noexcept {
    if (is_empty(c) || is_empty(x)) return EMPTY;
    if (n == 0) return (c.lo <= 1 && 1 <= c.hi) ? x : EMPTY;
    if (n < 0) return pown_rev(recip(c), x, -n);
    const auto m = static_cast<std::uint64_t>(n);
    if (m % 2 == 0) {
        const Interval r = detail::root(intersection(c, detail::NONNEGATIVE), m);
        return detail::hull_within(neg(r), r, x);
    }
    // Odd: the root is increasing over the reals; the negative part of c has
    // the negated roots of its magnitudes.
    const Interval positive = detail::root(intersection(c, detail::NONNEGATIVE), m);
    const Interval negative = neg(detail::root(intersection(neg(c), detail::NONNEGATIVE), m));
    return detail::hull_within(negative, positive, x);
}

// {z in x : z^y' in c for some y' in y}, with pow's domain: every z for an
// exponent that is a single nonzero integer (pown), z >= 0 otherwise. For
// z > 0, z^y' = c' means log z = log c' / y'; z = 0 gives 0 for y' > 0 and
// 1 for y' = 0.
inline Interval pow_rev_base(const Interval& y, const Interval& c, const Interval& x) noexcept {
    if (is_empty(y) || is_empty(c) || is_empty(x)) return EMPTY;
    if (detail::is_integer_point(y) && y.lo != 0) return pown_rev(c, x, static_cast<std::int64_t>(y.lo));
    const Interval z = intersection(x, detail::NONNEGATIVE);
    if (is_empty(z)) return EMPTY;
    const Interval positive = intersection(z, exp(mul_rev(y, log(c), log(z))));
    const bool zero_solves = z.lo == 0 && ((y.hi > 0 && c.lo <= 0 && 0 <= c.hi) || (y.lo <= 0 && 0 <= y.hi && c.lo <= 1 && 1 <= c.hi));
    return hull(positive, zero_solves ? Interval{0.0, 0.0} : EMPTY);
}

// {w in y : x'^w in c for some x' in x}: w log x' = log c'. A base of 0
// solves with every w > 0 when 0 is in c (and with w = 0 when 1 is); an
// exponent that is a single integer is left as it is.
inline Interval pow_rev_exponent(const Interval& x, const Interval& c, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(c) || is_empty(y)) return EMPTY;
    if (detail::is_integer_point(y)) return y;
    const Interval base = intersection(x, detail::NONNEGATIVE);
    if (is_empty(base)) return EMPTY;
    Interval w = mul_rev(log(base), log(c), y);
    if (base.lo == 0) {
        if (c.lo <= 0 && 0 <= c.hi) w = hull(w, intersection(y, detail::NONNEGATIVE));
        if (c.lo <= 1 && 1 <= c.hi) w = hull(w, intersection(y, Interval{0.0, 0.0}));
    }
    return w;
}

// {z in x : hypot(z, b') in c}: z^2 = c'^2 - b'^2 with c' >= 0.
inline Interval hypot_rev(const Interval& b, const Interval& c, const Interval& x) noexcept {
    if (is_empty(b)) return EMPTY;
    return sqr_rev(sub(sqr(intersection(c, detail::NONNEGATIVE)), sqr(b)), x);
}

}  // namespace varnelo
