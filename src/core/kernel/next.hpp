// One-ulp steps with exactly nextafter's results, as inline bit arithmetic.
#pragma once

#include <bit>
#include <cstdint>

#include "kernel/select.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// nextafter(x, +inf): +-0 -> 2^-1074, MAXD -> +inf, +inf -> +inf,
// -inf -> -MAXD, -2^-1074 -> -0, NaN -> NaN. Branch-free: -0 is first folded
// to +0; then the bit pattern moves one step away from zero for positive
// values and toward zero for negative ones. A NaN pattern stays a NaN.
inline double next_up(double x) noexcept {
    const double y = positive_zero(x);
    const std::uint64_t u = std::bit_cast<std::uint64_t>(y);
    const std::uint64_t stepped = u + 1 - ((u >> 63) << 1);
    const double r = std::bit_cast<double>(stepped);
    return select(y == INF, y, r);
}

// nextafter(x, -inf).
inline double next_down(double x) noexcept { return -next_up(-x); }

}  // namespace varnelo
