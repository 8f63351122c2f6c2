// Numeric functions of an interval: midpoint, radius, width, magnitude and
// mignitude. Each returns one binary64 value, NaN for an empty interval.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/directed.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

inline constexpr double NUMERIC_NAN = std::numeric_limits<double>::quiet_NaN();

// Midpoint of a nonempty interval.
inline double midpoint(const Interval& x) noexcept {
    const double a = x.lo, b = x.hi;
    if (a == -INF) return b == INF ? 0.0 : -MAXD;
    if (b == INF) return MAXD;
    double m = (a + b) * 0.5;
    // The sum overflowed: add the halves instead (exact halves of such large
    // ends).
    if (std::isinf(m)) m = a * 0.5 + b * 0.5;
    return std::min(b, std::max(a, m));
}

}  // namespace detail

// A finite point of x near its centre: 0 for ENTIRE, -MAXD or MAXD for a
// half-unbounded x, otherwise the rounded half-sum clamped into [a, b].
inline double mid(const Interval& x) noexcept { return is_empty(x) ? detail::NUMERIC_NAN : detail::midpoint(x); }

// Distance from mid(x) to the farther end, rounded up; +inf for an unbounded x.
inline double rad(const Interval& x) noexcept {
    if (is_empty(x)) return detail::NUMERIC_NAN;
    const double m = detail::midpoint(x);
    return std::max(sub_up(m, x.lo), sub_up(x.hi, m));
}

// b - a rounded up; +inf when it overflows.
inline double wid(const Interval& x) noexcept { return is_empty(x) ? detail::NUMERIC_NAN : sub_up(x.hi, x.lo); }

// Largest absolute value in x.
inline double mag(const Interval& x) noexcept {
    return is_empty(x) ? detail::NUMERIC_NAN : std::max(std::fabs(x.lo), std::fabs(x.hi));
}

// Smallest absolute value in x: 0 when x holds 0.
inline double mig(const Interval& x) noexcept {
    if (is_empty(x)) return detail::NUMERIC_NAN;
    if (x.lo <= 0 && 0 <= x.hi) return 0.0;
    return std::min(std::fabs(x.lo), std::fabs(x.hi));
}

}  // namespace varnelo
