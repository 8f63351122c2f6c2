// Reverse sine, cosine, tangent and two-argument arctangent: the hull of the
// points z of x for which the function can give a value in c. The result lies
// in x and holds every such z.
//
// sin, cos and tan repeat their principal solutions: z solves sin z in c
// exactly when z lies in asin(c) + 2k pi or in pi - asin(c) + 2k pi for an
// integer k (c clipped to [-1, 1]); cos has acos(c) and -acos(c) with period
// 2 pi, tan has atan(c) with period pi. periodic_rev forms each shifted arc
// with outward-rounded interval operations and keeps the hull of the pieces
// that meet x; it needs only the multiples near the two ends of x, found from
// a rounded quotient whose error is far below 1 while |x| <= 2^40. Beyond
// that, and for an unbounded x, x is returned whole.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "kernel/arith.hpp"
#include "kernel/elementary.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/reverse.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/trig.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// Largest |x| whose nearby multiples of a period are found from a binary64
// quotient: (|x| + reach) / period then errs by far less than 1.
inline constexpr double PERIODIC_SCAN_MAX = 0x1p40;

// Hull of (a + k period) & x over the arcs a and every integer k. The arcs
// are bounded, nonempty and lie within one period and a half of 0, so an arc
// shifted 3 periods beyond the first one meeting x begins past that one's end.
inline Interval periodic_rev(std::initializer_list<Interval> arcs, const Interval& period, const Interval& x) noexcept {
    if (is_empty(x)) return EMPTY;
    if (!is_bounded(x) || std::max(-x.lo, x.hi) > PERIODIC_SCAN_MAX) return x;
    double reach = 0;
    for (const Interval& a : arcs) reach = std::max(reach, std::max(-a.lo, a.hi));
    // Every k whose arcs may meet x, with a margin of one on each side.
    const double k_first = std::floor((x.lo - reach) / period.lo) - 1;
    const double k_last = std::ceil((x.hi + reach) / period.lo) + 1;
    const auto piece = [&](double k, const Interval& a) {
        return intersection(x, add(a, mul(Interval{k, k}, period)));
    };
    double lo = INF, hi = -INF;
    double found = 0;
    bool any = false;
    for (double k = k_first; k <= k_last && !(any && k > found + 3); ++k)
        for (const Interval& a : arcs) {
            const Interval p = piece(k, a);
            if (is_empty(p)) continue;
            if (!any) found = k;
            any = true;
            lo = std::min(lo, p.lo);
        }
    if (!any) return EMPTY;
    any = false;
    for (double k = k_last; k >= k_first && !(any && k < found - 3); --k)
        for (const Interval& a : arcs) {
            const Interval p = piece(k, a);
            if (is_empty(p)) continue;
            if (!any) found = k;
            any = true;
            hi = std::max(hi, p.hi);
        }
    return make_interval(lo, hi);
}

inline constexpr Interval UNIT{-1.0, 1.0};

}  // namespace detail

// {z in x : sin z in c}.
inline Interval sin_rev(const Interval& c, const Interval& x) noexcept {
    const Interval s = intersection(c, detail::UNIT);
    if (is_empty(s) || is_empty(x)) return EMPTY;
    if (s.lo == -1 && s.hi == 1) return x;
    const Interval a = asin(s);
    return detail::periodic_rev({a, sub(PI, a)}, TWO_PI, x);
}

// {z in x : cos z in c}.
inline Interval cos_rev(const Interval& c, const Interval& x) noexcept {
    const Interval s = intersection(c, detail::UNIT);
    if (is_empty(s) || is_empty(x)) return EMPTY;
    if (s.lo == -1 && s.hi == 1) return x;
    const Interval a = acos(s);
    return detail::periodic_rev({a, neg(a)}, TWO_PI, x);
}

// {z in x : tan z in c}; the poles solve nothing but may be kept.
inline Interval tan_rev(const Interval& c, const Interval& x) noexcept {
    if (is_empty(c) || is_empty(x)) return EMPTY;
    if (is_entire(c)) return x;
    return detail::periodic_rev({atan(c)}, PI, x);
}

// {w in y : atan2(w, x') in c for some x' in x}. A point (x', w) at angle t
// and distance r from the origin has w = r sin t, and w = x' tan t where
// cos t is not 0.
inline Interval atan2_rev_y(const Interval& x, const Interval& c, const Interval& y) noexcept {
    const Interval t = intersection(c, detail::FULL_ANGLE);
    if (is_empty(t) || is_empty(x) || is_empty(y)) return EMPTY;
    const Interval w = intersection(y, mul(hypot(x, y), sin(t)));
    const Interval slope = tan(t);  // unbounded where t may hold a pole
    return is_bounded(slope) ? intersection(w, mul(x, slope)) : w;
}

// {z in x : atan2(y', z) in c for some y' in y}: z = r cos t, and
// z tan t = y' where cos t is not 0.
inline Interval atan2_rev_x(const Interval& y, const Interval& c, const Interval& x) noexcept {
    const Interval t = intersection(c, detail::FULL_ANGLE);
    if (is_empty(t) || is_empty(x) || is_empty(y)) return EMPTY;
    const Interval z = intersection(x, mul(hypot(x, y), cos(t)));
    const Interval slope = tan(t);
    return is_bounded(slope) ? mul_rev(slope, y, z) : z;
}

}  // namespace varnelo
