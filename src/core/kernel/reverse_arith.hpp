// Reverse arithmetic: for each operand of negation, reciprocal, addition,
// subtraction, division, fused multiply-add, minimum and maximum, the hull of
// the points z of x for which the operation can give a value in c, the other
// operands ranging over their intervals. The result lies in x and holds every
// such z (also where z is not a binary64); it is not always the tightest such
// hull. An empty operand gives EMPTY.
//
// Each is one forward operation on the other operands and c, then an
// intersection with x: z + b = c' means z = c' - b, so the hull of the
// solutions is c - b rounded outward, and so on.
#pragma once

#include "kernel/arith.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/reverse.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// {z in x : -z in c}.
inline Interval neg_rev(const Interval& c, const Interval& x) noexcept { return intersection(x, neg(c)); }

// {z in x : 1/z in c}: z = 1/c' for a nonzero c'.
inline Interval recip_rev(const Interval& c, const Interval& x) noexcept { return intersection(x, recip(c)); }

// {z in x : z + b' in c}, also the reverse of b + z (addition commutes).
inline Interval add_rev(const Interval& b, const Interval& c, const Interval& x) noexcept {
    return intersection(x, sub(c, b));
}

// {z in x : z - b' in c}: the minuend.
inline Interval sub_rev_minuend(const Interval& b, const Interval& c, const Interval& x) noexcept {
    return intersection(x, add(c, b));
}

// {z in x : a' - z in c}: the subtrahend.
inline Interval sub_rev_subtrahend(const Interval& a, const Interval& c, const Interval& x) noexcept {
    return intersection(x, sub(a, c));
}

// {z in x : z / b' in c for a nonzero b'}: the dividend z = c' b'.
inline Interval div_rev_dividend(const Interval& b, const Interval& c, const Interval& x) noexcept {
    return intersection(x, mul(c, b));
}

// {z in x : a' / z in c}: the divisor solves c' z = a'.
inline Interval div_rev_divisor(const Interval& a, const Interval& c, const Interval& x) noexcept {
    return mul_rev(c, a, x);
}

// {z in x : a' b' + z in c}: the addend of fma.
inline Interval fma_rev_addend(const Interval& a, const Interval& b, const Interval& c, const Interval& x) noexcept {
    return intersection(x, sub(c, mul(a, b)));
}

// {z in x : z b' + d' in c}: a factor of fma (either one, the product commutes).
inline Interval fma_rev_factor(const Interval& b, const Interval& d, const Interval& c, const Interval& x) noexcept {
    return mul_rev(b, sub(c, d), x);
}

// {z in x : min(z, b') in c}. Either z is the minimum (z in c, some b' at or
// above it) or b' is (b' in c, z at or above it).
inline Interval min_rev(const Interval& b, const Interval& c, const Interval& x) noexcept {
    if (is_empty(b) || is_empty(c)) return EMPTY;
    const Interval z_is_min = intersection(c, make_interval(-INF, b.hi));
    const Interval b_in_c = intersection(b, c);
    const Interval b_is_min = is_empty(b_in_c) ? EMPTY : make_interval(b_in_c.lo, INF);
    return detail::hull_within(z_is_min, b_is_min, x);
}

// {z in x : max(z, b') in c}, as min_rev mirrored.
inline Interval max_rev(const Interval& b, const Interval& c, const Interval& x) noexcept {
    if (is_empty(b) || is_empty(c)) return EMPTY;
    const Interval z_is_max = intersection(c, make_interval(b.lo, INF));
    const Interval b_in_c = intersection(b, c);
    const Interval b_is_max = is_empty(b_in_c) ? EMPTY : make_interval(-INF, b_in_c.hi);
    return detail::hull_within(z_is_max, b_is_max, x);
}

}  // namespace varnelo
