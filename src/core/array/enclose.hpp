// Tightest binary64 enclosures of numbers that binary64 does not hold
// exactly: 64-bit integers and long doubles (NumPy's int64, uint64 and
// longdouble elements). The conversion to double rounds to nearest; an
// exact comparison in the wider type tells on which side of the number the
// double lies, and the other end is its neighbour. Zeros are +0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/next.hpp"
#include "kernel/value.hpp"

namespace varnelo::array {

// The tightest interval around a number v, from d = v rounded to nearest and
// the exact comparison of v with d: [d, d] when they are equal, else d and
// its neighbour on v's side.
inline Interval around(double d, bool v_below_d, bool v_above_d) noexcept {
    if (v_above_d) return {positive_zero(d), next_up(d)};
    if (v_below_d) return {next_down(d), positive_zero(d)};
    return {positive_zero(d), positive_zero(d)};
}

inline Interval integer_enclosure(std::int64_t v) noexcept {
    const double d = static_cast<double>(v);
    // d may be 2^63, above every int64 and not an int64 itself.
    if (d >= 0x1p63) return around(d, true, false);
    const auto back = static_cast<std::int64_t>(d);
    return around(d, v < back, v > back);
}

inline Interval integer_enclosure(std::uint64_t v) noexcept {
    const double d = static_cast<double>(v);
    // d may be 2^64, above every uint64.
    if (d >= 0x1p64) return around(d, true, false);
    const auto back = static_cast<std::uint64_t>(d);
    return around(d, v < back, v > back);
}

// A finite long double beyond MAXD gives [MAXD, +inf] (or [-inf, -MAXD]);
// an infinite or NaN value gives the point of its double, which no caller
// takes for a valid bound.
inline Interval long_double_enclosure(long double v) noexcept {
    const double d = static_cast<double>(v);
    if (!std::isfinite(v)) return {d, d};
    const auto back = static_cast<long double>(d);  // exact; +-inf beyond the range
    return around(d, v < back, v > back);
}

}  // namespace varnelo::array
