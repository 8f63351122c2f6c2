// Integer power pown(x, n) and real power pow(x, y).
//
// pown is binary powering with every product rounded outward in one fixed
// direction: each endpoint is a guaranteed bound, though not always the
// nearest one. pow takes the hull of enclosures of u^v at the four corners of
// the box, each exp(v * log(u)) with the outward-rounded interval functions,
// and hands an exponent that is a single integer of moderate size to pown,
// which is tighter and defined for negative bases.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/directed.hpp"
#include "kernel/elementary.hpp"
#include "kernel/lanes.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// Largest supported magnitude of an integer exponent: binary powering then
// needs at most 30 passes (29 squarings). The Python entry points reject
// larger exponents before calling the kernel.
inline constexpr std::int64_t POWN_EXPONENT_MAX = 1000000000;

constexpr bool pown_exponent_in_range(std::int64_t n) noexcept {
    return n >= -POWN_EXPONENT_MAX && n <= POWN_EXPONENT_MAX;
}

namespace detail {

// m^n for n >= 1 by binary powering from the least significant bit, every
// product formed by `times` (which rounds it in a fixed direction). The
// scalar, two-lane and array forms all use this order of products, so they
// agree bit for bit.
template <class T, class Times>
inline T binary_power(T m, std::uint64_t n, Times times) noexcept {
    T power = m, acc = m;
    bool acc_set = false;
    for (std::uint64_t k = n; k != 0; k >>= 1) {
        if (k & 1) {
            acc = acc_set ? times(power, acc) : power;
            acc_set = true;
        }
        if (k == 1) break;
        power = times(power, power);
    }
    return acc;
}

// m^n for m >= 0, every product rounded down (round_down) or up (1 for
// n = 0). All factors are powers of the same m, so a product is never 0 * inf.
inline double pown_magnitude(double m, std::uint64_t n, bool round_down) noexcept {
    if (n == 0) return 1.0;
    if (round_down) return binary_power(m, n, [](double u, double v) { return mul_down(u, v); });
    return binary_power(m, n, [](double u, double v) { return mul_up(u, v); });
}

constexpr bool is_odd(std::uint64_t n) noexcept { return (n & 1) != 0; }

// Bounds of v^n for n >= 1; the magnitude is bounded in the direction that
// becomes the requested one after the sign is applied.
inline double pown_lower(double v, std::uint64_t n) noexcept {
    const bool negate = is_odd(n) && v < 0;
    const double m = pown_magnitude(std::fabs(v), n, !negate);
    return negate ? -m : m;
}

inline double pown_upper(double v, std::uint64_t n) noexcept {
    const bool negate = is_odd(n) && v < 0;
    const double m = pown_magnitude(std::fabs(v), n, negate);
    return negate ? -m : m;
}

// x^n for n >= 2, one end at a time with the scalar directed products.
inline Interval pown_positive_scalar(const Interval& x, std::uint64_t n) noexcept {
    const double a = x.lo, b = x.hi;
    if (is_odd(n)) return make_interval(pown_lower(a, n), pown_upper(b, n));
    const double abs_a = std::fabs(a), abs_b = std::fabs(b);
    const double lo = (a <= 0 && 0 <= b) ? 0.0 : pown_lower(std::fmin(abs_a, abs_b), n);
    const double big = std::fmax(abs_a, abs_b);
    const double hi = big == INF ? INF : pown_upper(big, n);
    return make_interval(lo, hi);
}

// The magnitudes m^n of both ends at once, by the same binary powering and
// the same products as pown_magnitude, each lane rounding every product down
// where its direction is -1 and up where it is +1: RD(u v) = -RU(-u v) for
// u, v >= 0, and the lanes round only upward. False when some product leaves
// the range where the lanes' product error is exact; `out` is then
// meaningless.
inline bool pown_magnitudes(lanes::D2 m, lanes::D2 direction, std::uint64_t n, lanes::D2& out) noexcept {
    lanes::M2 exact = m == m;
    const auto product = [&](lanes::D2 u, lanes::D2 v) {
        const lanes::D2 signed_u = u * direction;
        const lanes::D2 p = signed_u * v;
        exact &= lanes::product_in_range(signed_u, v, p);
        return lanes::up(p, lanes::product_error(signed_u, v, p)) * direction;
    };
    out = binary_power(m, n, product);
    return lanes::all(exact);
}

// x^n for n >= 1: both ends in the lanes, falling back to the scalar
// products (over- and underflow, infinite ends), with identical results.
inline Interval pown_positive(const Interval& x, std::uint64_t n) noexcept {
    if (n == 1) return x;
    const double a = x.lo, b = x.hi;
    lanes::D2 r;
    if (is_odd(n)) {
        // The magnitude of a negative end is rounded the other way.
        const lanes::D2 direction{a < 0 ? 1.0 : -1.0, b < 0 ? -1.0 : 1.0};
        if (pown_magnitudes(lanes::D2{std::fabs(a), std::fabs(b)}, direction, n, r))
            return make_interval(a < 0 ? -r[0] : r[0], b < 0 ? -r[1] : r[1]);
    } else {
        const double abs_a = std::fabs(a), abs_b = std::fabs(b);
        const bool holds_zero = a <= 0 && 0 <= b;
        const double small = holds_zero ? 0.0 : std::fmin(abs_a, abs_b);
        if (pown_magnitudes(lanes::D2{small, std::fmax(abs_a, abs_b)}, lanes::D2{-1.0, 1.0}, n, r))
            return make_interval(r[0], r[1]);
    }
    return pown_positive_scalar(x, n);
}

// An exponent interval that is a single integer k with |k| <= POWN_EXPONENT_MAX.
inline bool is_integer_point(const Interval& y) noexcept {
    return y.lo == y.hi && std::floor(y.lo) == y.lo && std::fabs(y.lo) <= static_cast<double>(POWN_EXPONENT_MAX);
}

}  // namespace detail

// Lower and upper bounds of v^n for a binary64 v and n >= 2 (valid for n = 1).
inline double pown_lower(double v, std::int64_t n) noexcept {
    return detail::pown_lower(v, static_cast<std::uint64_t>(n));
}

inline double pown_upper(double v, std::int64_t n) noexcept {
    return detail::pown_upper(v, static_cast<std::uint64_t>(n));
}

// x^n. A negative exponent takes the reciprocal of the positive power,
// rounded again; x^0 is [1, 1] for every nonempty x, [0, 0] included.
inline Interval pown(const Interval& x, std::int64_t n) noexcept {
    if (is_empty(x)) return EMPTY;
    if (n == 0) return {1.0, 1.0};
    if (n > 0) return detail::pown_positive(x, static_cast<std::uint64_t>(n));
    // The magnitude of n computed without overflow, even for the most negative n.
    const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(n);
    return div(Interval{1.0, 1.0}, detail::pown_positive(x, magnitude));
}

// Enclosure of u^v for u >= 0 (never NaN). The rows with infinite endpoints
// stand for a limit ([+inf, +inf]) and are only meant for the hull in pow.
inline Interval pow_corner(double u, double v) noexcept {
    if (v == 0) return {1.0, 1.0};
    if (u == 1) return {1.0, 1.0};
    if (u == 0) return v > 0 ? Interval{0.0, 0.0} : Interval{INF, INF};
    if (u == INF) return v > 0 ? Interval{INF, INF} : Interval{0.0, 0.0};
    if (v == INF) return u < 1 ? Interval{0.0, 0.0} : Interval{INF, INF};
    if (v == -INF) return u < 1 ? Interval{INF, INF} : Interval{0.0, 0.0};
    return exp(mul(Interval{v, v}, log(Interval{u, u})));
}

// x^y over x > 0, and over x = 0 for y > 0. u^v is monotone in each
// argument for u > 0, so its extremes over the box lie at the corners.
inline Interval pow(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    if (detail::is_integer_point(y) && y.lo != 0) return pown(x, static_cast<std::int64_t>(y.lo));
    const double t = std::fmax(0.0, x.lo);
    const double b = x.hi;
    if (t == INF || b < t) return EMPTY;
    if (b == 0) return y.hi > 0 ? Interval{0.0, 0.0} : EMPTY;
    const Interval p1 = pow_corner(t, y.lo), p2 = pow_corner(t, y.hi);
    const Interval p3 = pow_corner(b, y.lo), p4 = pow_corner(b, y.hi);
    const double lo = std::fmin(std::fmin(p1.lo, p2.lo), std::fmin(p3.lo, p4.lo));
    const double hi = std::fmax(std::fmax(p1.hi, p2.hi), std::fmax(p3.hi, p4.hi));
    return make_interval(lo, hi);
}

}  // namespace varnelo
