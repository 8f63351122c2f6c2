// One-ulp steps with exactly nextafter's results.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/select.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// nextafter(x, +inf) for every x, as bit arithmetic: +-0 -> 2^-1074,
// MAXD -> +inf, +inf -> +inf, -inf -> -MAXD, -2^-1074 -> -0, NaN -> NaN.
// Branch-free: -0 is first folded to +0; then the bit pattern moves one step
// away from zero for positive values and toward zero for negative ones. A NaN
// pattern stays a NaN.
inline double next_up_by_bits(double x) noexcept {
    const double y = positive_zero(x);
    const std::uint64_t u = std::bit_cast<std::uint64_t>(y);
    const std::uint64_t stepped = u + 1 - ((u >> 63) << 1);
    const double r = std::bit_cast<double>(stepped);
    return select(y == INF, y, r);
}

// 2^-53 + 2^-105: the scale of the step below.
inline constexpr double STEP_SCALE = 0x1.0000000000001p-53;

// nextafter(x, +inf). For 2^-969 <= |x| <= MAXD and for +inf the sum
// x + RN(|x| * STEP_SCALE), rounded to nearest, is the successor (Rump,
// Zimmermann, Boldo and Melquiond): with s the spacing of binary64 values just
// above x, RN(|x| * STEP_SCALE) lies in (s/2, s] (its exact lower bound
// 2^-53 (1 + 2^-52) 2^e is a binary64 from 2^-969 on), so the sum rounds to
// x + s, also where x is minus a power of two and the spacing halves; MAXD
// goes to +inf. The rest (near zero, -inf, NaN) takes the bit arithmetic.
// Cheaper than the bit arithmetic alone: the value never leaves the
// floating-point registers.
inline double next_up(double x) noexcept {
    const double a = std::fabs(x);
    if (a >= 0x1p-969 && x > -INF) [[likely]]
        return x + a * STEP_SCALE;
    return next_up_by_bits(x);
}

// nextafter(x, -inf).
inline double next_down(double x) noexcept { return -next_up(-x); }

}  // namespace varnelo
