// Trigonometric functions sin, cos, tan; the two-argument functions atan2 and
// hypot; the constants pi and e.
//
// Endpoint values come from CORE-MATH's correctly rounded functions, stepped
// one ulp outward. Interior extrema of sin and cos and poles of tan are found
// without an argument reduction of our own: the multiple test divides the
// argument, shifted by an enclosure of the critical point, by an enclosure of
// the period with outward-rounded interval operations and asks whether the
// quotient may hold an integer. It never misses a critical point; near one it
// may report one that is not there, which only widens the result to the safe
// value. Estimates of the quotient's ends, one multiplication per endpoint,
// settle the question except near a critical point, where the division does.
#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "decorations/decoration.hpp"
#include "kernel/arith.hpp"
#include "kernel/coremath.hpp"
#include "kernel/lanes.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/next.hpp"
#include "kernel/select.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// Tightest enclosures of multiples of pi: each is the pair of consecutive
// binary64 values around the real number (checked against MPFR in the tests).
inline constexpr Interval HALF_PI{0x1.921fb54442d18p+0, 0x1.921fb54442d19p+0};
inline constexpr Interval PI{0x1.921fb54442d18p+1, 0x1.921fb54442d19p+1};
inline constexpr Interval THREE_HALF_PI{0x1.2d97c7f3321d2p+2, 0x1.2d97c7f3321d3p+2};
inline constexpr Interval TWO_PI{0x1.921fb54442d18p+2, 0x1.921fb54442d19p+2};

// e lies between 0x1.5bf0a8b145769p+1 (its nearest binary64, below it) and
// the next value up; the lower endpoint is one more step down, as the
// outward step around a correctly rounded value gives.
inline constexpr Interval E_ENCLOSURE{0x1.5bf0a8b145768p+1, 0x1.5bf0a8b14576ap+1};

inline Interval pi() noexcept { return PI; }
inline Interval e() noexcept { return E_ENCLOSURE; }

namespace detail {

// The critical point 0 of cos (its maxima 2k pi).
inline constexpr Interval ZERO_POINT{0.0, 0.0};

// True when x may contain a point shift + k * period for an integer k: the
// enclosure (x - shift) / period may hold an integer. This is the reference
// decision; may_contain_multiple below gives the same answer faster.
[[gnu::noinline]] inline bool may_contain_multiple_by_division(const Interval& x, const Interval& shift,
                                                               const Interval& period) noexcept {
    const Interval q = div(sub(x, shift), period);
    if (is_empty(q)) return false;
    return q.lo == -INF || q.hi == INF || std::floor(q.hi) >= std::ceil(q.lo);
}

// ceil in each lane (one instruction for both where SSE4.1 exists).
inline lanes::D2 ceil_lanes(lanes::D2 v) noexcept {
#if defined(__SSE4_1__)
    return _mm_ceil_pd(v);
#else
    return lanes::D2{std::ceil(v[0]), std::ceil(v[1])};
#endif
}

// The same decision as may_contain_multiple_by_division for a bounded
// nonempty x, a shift in [0, 2pi) and a period of 2pi or pi, in most cases
// from a few round-to-nearest operations per endpoint.
//
// The reference quotient's lower end q.lo depends on a = x.lo alone, its
// upper end q.hi on b = x.hi alone, and the answer is floor(q.hi) >=
// ceil(q.lo). With u = (a - s) / p exact, q.lo lies within 2^-50 |u| + 2^-51
// of u: one directed rounding in the subtraction and one in the division
// (2^-52 relative each), the enclosures of s and p one ulp wide. The estimate
// t = a * (1 / p) - s / p, with both constants rounded to nearest, lies within
// 2^-50 (|a| / p + 1) of u. So q.lo lies in [t - d, t + d] with d = 2^-46
// (|a * (1 / p)| + 1), a margin that also absorbs the roundings of t - d and
// t + d. Where ceil is the same at both ends of that window it is ceil(q.lo);
// likewise floor(q.hi) from b. With k = ceil(t - d), ceil(t + d) equals k
// exactly when t + d <= k, so one rounding per end suffices. Only near a
// critical point, or when |x| is so large that the window is wider than 1,
// does the reference decide. A width fl(b - a) >= 2 P.hi exceeds the period,
// so the quotient holds an integer.
// Both ends are estimated side by side in two lanes, the upper one negated
// (floor(y) = -ceil(-y), and rounding to nearest is symmetric, so the lanes
// hold exactly ta, da, ka and -tb, db, -kb). Inlined, so that the constants
// fold for the constant enclosures below.
[[gnu::always_inline]] inline bool may_contain_multiple(const Interval& x, const Interval& shift,
                                                        const Interval& period) noexcept {
    using lanes::D2;
    const double inverse = 1.0 / period.lo;
    const double offset = shift.lo * inverse;
    const D2 w = D2{x.lo, -x.hi} * inverse;
    const D2 d = (lanes::abs(w) + 1) * 0x1p-46;
    const D2 t = w - D2{offset, -offset};
    const D2 k = ceil_lanes(t - d);
    // Bitwise operators: no branch on the data until the rare fallback.
    const bool wide = x.hi - x.lo >= 2 * period.hi;
    const bool decided = lanes::all(t + d <= k);
    if (wide | decided) return wide | (-k[1] >= k[0]);
    return may_contain_multiple_by_division(x, shift, period);
}

// sin and cos: the stepped values at both endpoints, replaced by 1 or -1
// where x may contain a maximum (maximum_at + 2k pi) or a minimum
// (minimum_at + 2k pi), and clamped to [-1, 1]. A point interval skips the
// tests.
inline Interval sin_cos(coremath::UnaryEntry f, const Interval& x, const Interval& maximum_at,
                        const Interval& minimum_at) noexcept {
    if (is_empty(x)) return EMPTY;
    if (!is_bounded(x)) return {-1.0, 1.0};
    const double fa = (coremath::active.*f)(x.lo);
    const double fb = x.lo == x.hi ? fa : (coremath::active.*f)(x.hi);
    // Chosen without branches: which end is smaller, whether an extremum lies
    // inside and whether a step leaves [-1, 1] are as random as the data.
    double lo = next_down(min_of(fa, fb));
    double hi = next_up(max_of(fa, fb));
    const bool interval = x.lo != x.hi;
    hi = select(interval & may_contain_multiple(x, maximum_at, TWO_PI), 1.0, hi);
    lo = select(interval & may_contain_multiple(x, minimum_at, TWO_PI), -1.0, lo);
    lo = max_of(-1.0, lo);
    hi = min_of(1.0, hi);
    // Ordered (lo <= fa, fb <= hi), finite and within [-1, 1]: only the zero
    // rule of make_interval is left to apply.
    return {positive_zero(lo), positive_zero(hi)};
}

// The branch cut of atan2(y, x) is the negative x axis, and the origin is
// undefined: a box with u <= 0 <= v and a <= 0 meets one or the other.
constexpr bool meets_branch_cut(const Interval& y, const Interval& x) noexcept {
    return y.lo <= 0 && 0 <= y.hi && x.lo <= 0;
}

// Outward enclosure of [-pi, pi].
inline constexpr Interval FULL_ANGLE{-0x1.921fb54442d19p+1, 0x1.921fb54442d19p+1};

}  // namespace detail

inline Interval sin(const Interval& x) noexcept {
    return detail::sin_cos(&coremath::Table::sin, x, HALF_PI, THREE_HALF_PI);
}

inline Interval cos(const Interval& x) noexcept {
    return detail::sin_cos(&coremath::Table::cos, x, detail::ZERO_POINT, PI);
}

// ENTIRE for an unbounded x and for an x that may contain a pole
// pi/2 + k pi; a point interval skips the pole test.
inline Interval tan(const Interval& x) noexcept {
    if (is_empty(x)) return EMPTY;
    if (!is_bounded(x)) return ENTIRE;
    if (x.lo != x.hi && detail::may_contain_multiple(x, HALF_PI, PI)) return ENTIRE;
    const double ta = coremath::active.tan(x.lo);
    const double lo = next_down(ta);
    const double hi = next_up(x.lo == x.hi ? ta : coremath::active.tan(x.hi));
    return make_interval(lo, hi);
}

// Angle of the points (x, y) of the box; the enclosure of [-pi, pi] when the
// box meets the branch cut or the origin. Away from them the extremes lie at
// the corners, infinite corners included (cr_atan2 gives their limits), and
// the signs of the box's edges say which corners, so that two calls give the
// smallest and the largest of the four corner values (cr_atan2 is correctly
// rounded, hence as monotone as the angle). The angle grows with y where
// x > 0 and falls where x < 0; it falls with x where y > 0 and grows where
// y < 0. So, with y = [u, v] and x = [a, b]:
//   a > 0 (right half-plane): least at (u, u >= 0 ? b : a), greatest at
//     (v, v >= 0 ? a : b);
//   v < 0 (lower half-plane): least at (v, a), greatest at (b >= 0 ? v : u, b);
//   u > 0 (upper half-plane): least at (b >= 0 ? u : v, b), greatest at (u, a).
// On a zero edge the angle is constant along it, so either choice serves.
inline Interval atan2(const Interval& y, const Interval& x) noexcept {
    if (is_empty(y) || is_empty(x)) return EMPTY;
    if (detail::meets_branch_cut(y, x)) return detail::FULL_ANGLE;
    const double u = y.lo, v = y.hi, a = x.lo, b = x.hi;
    double least_y, least_x, greatest_y, greatest_x;
    if (a > 0) {
        least_y = u, least_x = u >= 0 ? b : a;
        greatest_y = v, greatest_x = v >= 0 ? a : b;
    } else if (v < 0) {
        least_y = v, least_x = a;
        greatest_y = b >= 0 ? v : u, greatest_x = b;
    } else {
        least_y = b >= 0 ? u : v, least_x = b;
        greatest_y = u, greatest_x = a;
    }
    const coremath::Binary f = coremath::active.atan2;
    return make_interval(next_down(f(least_y, least_x)), next_up(f(greatest_y, greatest_x)));
}

// sqrt(x^2 + y^2): smallest at the magnitudes nearest 0, largest at the
// largest magnitudes; an infinite magnitude gives +inf without a call.
inline Interval hypot(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const auto nearest_zero = [](const Interval& z) {
        return (z.lo <= 0 && 0 <= z.hi) ? 0.0 : std::min(std::fabs(z.lo), std::fabs(z.hi));
    };
    const double mx = nearest_zero(x), my = nearest_zero(y);
    const double big_x = std::max(std::fabs(x.lo), std::fabs(x.hi));
    const double big_y = std::max(std::fabs(y.lo), std::fabs(y.hi));
    const double lo = std::max(0.0, next_down(coremath::active.hypot(mx, my)));
    const double hi = (big_x == INF || big_y == INF) ? INF : next_up(coremath::active.hypot(big_x, big_y));
    return make_interval(lo, hi);
}

}  // namespace varnelo
