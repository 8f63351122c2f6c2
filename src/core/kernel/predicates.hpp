// Comparisons of intervals and membership. All exact; each looks at
// emptiness first and then compares endpoints.
#pragma once

#include <cmath>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// Strict comparison of lower ends that also holds for -inf against -inf, and
// of upper ends that also holds for +inf against +inf: an unbounded end
// counts as interior to an equally unbounded one.
constexpr bool lower_before(double p, double q) noexcept { return p < q || (p == -INF && q == -INF); }
constexpr bool upper_before(double p, double q) noexcept { return p < q || (p == INF && q == INF); }

}  // namespace detail

// Both empty, or both nonempty with the same endpoints.
constexpr bool equal(const Interval& x, const Interval& y) noexcept {
    const bool ex = is_empty(x), ey = is_empty(y);
    if (ex || ey) return ex && ey;
    return x.lo == y.lo && x.hi == y.hi;
}

// Equal intervals and the same decoration value.
constexpr bool equal(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return equal(x.interval, y.interval) && x.decoration == y.decoration;
}

// x is a subset of y.
constexpr bool subset(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x)) return true;
    if (is_empty(y)) return false;
    return y.lo <= x.lo && x.hi <= y.hi;
}

// x is a superset of y.
constexpr bool superset(const Interval& x, const Interval& y) noexcept { return subset(y, x); }

// x lies in the interior of y (an infinite end of x may meet the same
// infinite end of y).
constexpr bool is_interior_to(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x)) return true;
    if (is_empty(y)) return false;
    return detail::lower_before(y.lo, x.lo) && detail::upper_before(x.hi, y.hi);
}

// No common point (true when either is empty).
constexpr bool is_disjoint(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return true;
    return y.hi < x.lo || x.hi < y.lo;
}

// A common point exists (false when either is empty). This is the plain
// intersection test, not IEEE 1788's thirteen-state overlap relation.
constexpr bool overlaps(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return false;
    return y.lo <= x.hi && x.lo <= y.hi;
}

// v is a subset of x: true for an empty v, false for a nonempty v in an
// empty x.
constexpr bool contains(const Interval& x, const Interval& v) noexcept { return subset(v, x); }

// a <= v <= b for a finite v; an infinity or NaN is no member of any
// interval, ENTIRE included, and an empty x has no members.
inline bool contains(const Interval& x, double v) noexcept {
    if (!std::isfinite(v) || is_empty(x)) return false;
    return x.lo <= v && v <= x.hi;
}

// Every point of x is at most every point of y (true when either is empty).
constexpr bool precedes(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return true;
    return x.hi <= y.lo;
}

// Every point of x is below every point of y (true when either is empty).
constexpr bool strict_precedes(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return true;
    return x.hi < y.lo;
}

// a <= c and b <= d; both empty is true, one empty is false.
constexpr bool less(const Interval& x, const Interval& y) noexcept {
    const bool ex = is_empty(x), ey = is_empty(y);
    if (ex || ey) return ex && ey;
    return x.lo <= y.lo && x.hi <= y.hi;
}

// a < c and b < d, where equal infinite ends count as less; both empty is
// true, one empty is false.
constexpr bool strict_less(const Interval& x, const Interval& y) noexcept {
    const bool ex = is_empty(x), ey = is_empty(y);
    if (ex || ey) return ex && ey;
    return detail::lower_before(x.lo, y.lo) && detail::upper_before(x.hi, y.hi);
}

}  // namespace varnelo
