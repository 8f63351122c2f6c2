// Rounding to integers and the sign function: exact, applied to each
// endpoint.
#pragma once

#include <cmath>

#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// Largest binary64 below 1/2: for every binary64 e, e + copysign(this, e)
// rounded to nearest reaches the next integer away from zero exactly when e
// is at or beyond the halfway point, so its truncation rounds e to nearest
// with ties away from zero.
inline constexpr double BELOW_HALF = 0x1.fffffffffffffp-2;

inline double round_half_away(double e) noexcept { return std::trunc(e + std::copysign(BELOW_HALF, e)); }

inline double sign_of(double e) noexcept { return e > 0 ? 1.0 : (e < 0 ? -1.0 : 0.0); }

// f applied to both endpoints; infinities stay infinite and -0 becomes +0.
template <class F>
inline Interval each_endpoint(const Interval& x, F f) noexcept {
    if (is_empty(x)) return EMPTY;
    return make_interval(f(x.lo), f(x.hi));
}

}  // namespace detail

inline Interval floor(const Interval& x) noexcept {
    return detail::each_endpoint(x, [](double e) { return std::floor(e); });
}

inline Interval ceil(const Interval& x) noexcept {
    return detail::each_endpoint(x, [](double e) { return std::ceil(e); });
}

// Rounded toward zero.
inline Interval trunc(const Interval& x) noexcept {
    return detail::each_endpoint(x, [](double e) { return std::trunc(e); });
}

// Nearest integer, ties to even (the default rounding of nearbyint).
inline Interval round(const Interval& x) noexcept {
    return detail::each_endpoint(x, [](double e) { return std::nearbyint(e); });
}

// Nearest integer, ties away from zero.
inline Interval round_ties_to_away(const Interval& x) noexcept {
    return detail::each_endpoint(x, detail::round_half_away);
}

// 1 for positive, -1 for negative, 0 for zero endpoints.
inline Interval sign(const Interval& x) noexcept { return detail::each_endpoint(x, detail::sign_of); }

}  // namespace varnelo
