// Reverse monotone elementary functions: {z in x : f(z) in c} as a hull.
//
// One frame serves them all: c is clipped to the closure of f's range, the
// inverse function's outward enclosure is taken over it, and the result is
// intersected with x; for the even cosh both signs of the root are kept. Each
// inverse encloses the image of its whole argument, so every z with f(z) in c
// is kept. The table pairs each function with its inverse. erf and erfc have
// no inverse here: their reverse keeps x whole (a valid, untightened hull).
#pragma once

#include "kernel/elementary.hpp"
#include "kernel/power.hpp"
#include "kernel/reverse.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/trig.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// tan over (-pi/2, pi/2), where it is increasing: each end from the point
// value, +-inf where c reaches HALF_PI.lo (the binary64 just inside pi/2) or
// beyond; EMPTY where c lies beyond +-pi/2, which atan never reaches.
inline Interval tan_on_principal_branch(const Interval& c) noexcept {
    if (is_empty(c) || c.hi < -HALF_PI.lo || c.lo > HALF_PI.lo) return EMPTY;
    const double lo = c.lo <= -HALF_PI.lo ? -INF : tan(Interval{c.lo, c.lo}).lo;
    const double hi = c.hi >= HALF_PI.lo ? INF : tan(Interval{c.hi, c.hi}).hi;
    return make_interval(lo, hi);
}

inline Interval cube(const Interval& c) noexcept { return pown(c, 3); }

inline Interval sin_on_principal_branch(const Interval& c) noexcept {
    return intersection(sin(intersection(c, Interval{-HALF_PI.hi, HALF_PI.hi})), Interval{-1.0, 1.0});
}

inline Interval cos_on_principal_branch(const Interval& c) noexcept {
    return intersection(cos(intersection(c, Interval{0.0, PI.hi})), Interval{-1.0, 1.0});
}

// One row: the forward function (for its range) and the inverse on that range.
struct MonotoneInverse {
    const MonotoneFunction& f;
    Interval (*inverse)(const Interval&);
};

inline Interval monotone_rev(const MonotoneInverse& row, const Interval& c, const Interval& x) noexcept {
    if (is_empty(c) || is_empty(x)) return EMPTY;
    const Interval range_c = intersection(c, make_interval(row.f.range_min, row.f.range_max));
    const Interval r = row.inverse(range_c);
    if (row.f.even) return hull_within(neg(r), r, x);
    return intersection(x, r);
}

inline constexpr MonotoneInverse EXP_INVERSE{EXP, log};
inline constexpr MonotoneInverse EXP2_INVERSE{EXP2, log2};
inline constexpr MonotoneInverse EXP10_INVERSE{EXP10, log10};
inline constexpr MonotoneInverse EXPM1_INVERSE{EXPM1, log1p};
inline constexpr MonotoneInverse LOG_INVERSE{LOG, exp};
inline constexpr MonotoneInverse LOG2_INVERSE{LOG2, exp2};
inline constexpr MonotoneInverse LOG10_INVERSE{LOG10, exp10};
inline constexpr MonotoneInverse LOG1P_INVERSE{LOG1P, expm1};
inline constexpr MonotoneInverse CBRT_INVERSE{CBRT, cube};
inline constexpr MonotoneInverse ASIN_INVERSE{ASIN, sin_on_principal_branch};
inline constexpr MonotoneInverse ACOS_INVERSE{ACOS, cos_on_principal_branch};
inline constexpr MonotoneInverse ATAN_INVERSE{ATAN, tan_on_principal_branch};
inline constexpr MonotoneInverse SINH_INVERSE{SINH, asinh};
inline constexpr MonotoneInverse COSH_INVERSE{COSH, acosh};
inline constexpr MonotoneInverse TANH_INVERSE{TANH, atanh};
inline constexpr MonotoneInverse ASINH_INVERSE{ASINH, sinh};
inline constexpr MonotoneInverse ACOSH_INVERSE{ACOSH, cosh};
inline constexpr MonotoneInverse ATANH_INVERSE{ATANH, tanh};

}  // namespace detail

inline Interval exp_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::EXP_INVERSE, c, x); }
inline Interval exp2_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::EXP2_INVERSE, c, x); }
inline Interval exp10_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::EXP10_INVERSE, c, x); }
inline Interval expm1_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::EXPM1_INVERSE, c, x); }
inline Interval log_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::LOG_INVERSE, c, x); }
inline Interval log2_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::LOG2_INVERSE, c, x); }
inline Interval log10_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::LOG10_INVERSE, c, x); }
inline Interval log1p_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::LOG1P_INVERSE, c, x); }
inline Interval cbrt_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::CBRT_INVERSE, c, x); }
inline Interval asin_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::ASIN_INVERSE, c, x); }
inline Interval acos_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::ACOS_INVERSE, c, x); }
inline Interval atan_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::ATAN_INVERSE, c, x); }
inline Interval sinh_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::SINH_INVERSE, c, x); }
inline Interval cosh_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::COSH_INVERSE, c, x); }
inline Interval tanh_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::TANH_INVERSE, c, x); }
inline Interval asinh_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::ASINH_INVERSE, c, x); }
inline Interval acosh_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::ACOSH_INVERSE, c, x); }
inline Interval atanh_rev(const Interval& c, const Interval& x) noexcept { return detail::monotone_rev(detail::ATANH_INVERSE, c, x); }

// No inverse: x itself when c meets the range, EMPTY otherwise.
inline Interval erf_rev(const Interval& c, const Interval& x) noexcept {
    return is_empty(intersection(c, Interval{-1.0, 1.0})) ? EMPTY : x;
}
inline Interval erfc_rev(const Interval& c, const Interval& x) noexcept {
    return is_empty(intersection(c, Interval{0.0, 2.0})) ? EMPTY : x;
}

}  // namespace varnelo
