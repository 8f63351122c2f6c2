// Scalar operations rounded toward -inf (_down) and +inf (_up).
//
// The processor's rounding mode is never touched: each operation rounds to
// nearest, finds the sign of the rounding error exactly (a TwoSum error or a
// fused multiply-add residual) and steps one ulp outward when the nearest
// value lies on the wrong side. The common paths select between the rounded
// value and its neighbour instead of branching, because which side the error
// falls on is data-dependent. For finite operands with a representable exact
// result, _down returns the largest binary64 not above it and _up the
// smallest not below it; a finite result that overflows becomes +-MAXD on the
// inner side and +-inf on the outer side. Results may be -0.
#pragma once

#include <cmath>

#include "kernel/next.hpp"
#include "kernel/select.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// Below this magnitude a product's fma residual may underflow and lose bits;
// at or above it the residual of any binary64 product is exact. 2^-969.
inline constexpr double EXACT_RESIDUAL_MIN = 0x1p-969;
// Scale for each factor of a tiny product: the scaled product (x 2^1074) is
// far from both underflow and overflow. 2^537.
inline constexpr double PRODUCT_SCALE = 0x1p537;
// A tiny dividend is scaled by 2^105 together with the divisor, unless the
// divisor is at least 2^918, in which case the quotient is below 2^-1887.
inline constexpr double QUOTIENT_SCALE = 0x1p105;
inline constexpr double DIVISOR_SCALE_MAX = 0x1p918;
// Square roots of arguments below 2^-969 are checked on y*2^53 against a*2^106.
inline constexpr double ROOT_SCALE = 0x1p53;
inline constexpr double ROOT_ARG_SCALE = 0x1p106;

// Exact error (p + q) - s of s = RN(p + q), finite operands: Fast2Sum with the
// operand of larger magnitude taken first (both candidates computed, one kept).
inline double sum_error(double p, double q, double s) noexcept {
    const double q_first = p - (s - q);
    const double p_first = q - (s - p);
    return select(std::fabs(q) > std::fabs(p), q_first, p_first);
}

// Exact error (a - b) - d of d = RN(a - b), as the error of a + (-b).
inline double difference_error(double a, double b, double d) noexcept {
    const double b_first = a - (d + b);
    const double a_first = (-b) - (d - a);
    return select(std::fabs(b) > std::fabs(a), b_first, a_first);
}

// Tiny or zero product p = RN(a*b): decide on the product scaled by 2^1074,
// whose residual is exact.
inline double mul_down_tiny(double a, double b, double p) noexcept {
    const double as = a * PRODUCT_SCALE;
    const double bs = b * PRODUCT_SCALE;
    const double q = as * bs;
    const double scaled_p = (p * PRODUCT_SCALE) * PRODUCT_SCALE;  // exact
    if (scaled_p > q) return next_down(p);
    if (scaled_p != q) return p;
    return std::fma(as, bs, -q) < 0 ? next_down(p) : p;
}

inline double mul_up_tiny(double a, double b, double p) noexcept {
    const double as = a * PRODUCT_SCALE;
    const double bs = b * PRODUCT_SCALE;
    const double q = as * bs;
    const double scaled_p = (p * PRODUCT_SCALE) * PRODUCT_SCALE;  // exact
    if (q > scaled_p) return next_up(p);
    if (scaled_p != q) return p;
    return std::fma(as, bs, -q) > 0 ? next_up(p) : p;
}

// Zero, infinite or NaN operands: the quotient is exact (+-0, +-inf) or NaN.
inline bool quotient_is_exact(double a, double b) noexcept {
    return a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b);
}

}  // namespace detail

inline double add_down(double a, double b) noexcept {
    const double s = a + b;
    const double e = detail::sum_error(a, b, s);
    const double stepped = select(e < 0, next_down(s), s);
    const double overflow = select((a == INF) | (b == INF), INF, MAXD);
    return select(s == INF, overflow, stepped);
}

inline double add_up(double a, double b) noexcept {
    const double s = a + b;
    const double e = detail::sum_error(a, b, s);
    const double stepped = select(e > 0, next_up(s), s);
    const double overflow = select((a == -INF) | (b == -INF), -INF, -MAXD);
    return select(s == -INF, overflow, stepped);
}

inline double sub_down(double a, double b) noexcept {
    const double d = a - b;
    const double e = detail::difference_error(a, b, d);
    const double stepped = select(e < 0, next_down(d), d);
    const double overflow = select((a == INF) | (b == -INF), INF, MAXD);
    return select(d == INF, overflow, stepped);
}

inline double sub_up(double a, double b) noexcept {
    const double d = a - b;
    const double e = detail::difference_error(a, b, d);
    const double stepped = select(e > 0, next_up(d), d);
    const double overflow = select((a == -INF) | (b == INF), -INF, -MAXD);
    return select(d == -INF, overflow, stepped);
}

// Tiny or zero products (below 2^-969, where the residual may not be exact)
// take a separate path; it is rare on real data, so its branch predicts well.
inline double mul_down(double a, double b) noexcept {
    const double p = a * b;
    if (std::fabs(p) < detail::EXACT_RESIDUAL_MIN) return detail::mul_down_tiny(a, b, p);
    const double r = std::fma(a, b, -p);
    const double stepped = select(r < 0, next_down(p), p);
    const double overflow = select((std::fabs(a) == INF) | (std::fabs(b) == INF), INF, MAXD);
    return select(p == INF, overflow, stepped);
}

inline double mul_up(double a, double b) noexcept {
    const double p = a * b;
    if (std::fabs(p) < detail::EXACT_RESIDUAL_MIN) return detail::mul_up_tiny(a, b, p);
    const double r = std::fma(a, b, -p);
    const double stepped = select(r > 0, next_up(p), p);
    const double overflow = select((std::fabs(a) == INF) | (std::fabs(b) == INF), -INF, -MAXD);
    return select(p == -INF, overflow, stepped);
}

inline double div_down(double a, double b) noexcept {
    if (detail::quotient_is_exact(a, b)) return a / b;
    const bool flip = b < 0;  // divide by a positive b
    a = select(flip, -a, a);
    b = select(flip, -b, b);
    if (std::fabs(a) < detail::EXACT_RESIDUAL_MIN) {
        if (!(b < detail::DIVISOR_SCALE_MAX)) return a > 0 ? 0.0 : -MIN_SUBNORMAL;
        a *= detail::QUOTIENT_SCALE;
        b *= detail::QUOTIENT_SCALE;
    }
    const double q = a / b;
    // b*q against a decides the side of a/b; when they are equal (rare, so
    // the branch predicts well) the exact residual of b*q does.
    const double t = b * q;
    bool above = t > a;
    if (t == a) above = std::fma(q, b, -t) > 0;
    return select(q == INF, MAXD, select(above, next_down(q), q));
}

inline double div_up(double a, double b) noexcept {
    if (detail::quotient_is_exact(a, b)) return a / b;
    const bool flip = b < 0;  // divide by a positive b
    a = select(flip, -a, a);
    b = select(flip, -b, b);
    if (std::fabs(a) < detail::EXACT_RESIDUAL_MIN) {
        if (!(b < detail::DIVISOR_SCALE_MAX)) return a > 0 ? MIN_SUBNORMAL : -0.0;
        a *= detail::QUOTIENT_SCALE;
        b *= detail::QUOTIENT_SCALE;
    }
    const double q = a / b;
    const double t = b * q;
    bool below = a > t;
    if (t == a) below = std::fma(q, b, -t) < 0;
    return select(q == -INF, -MAXD, select(below, next_up(q), q));
}

// For a > 0 (callers use 0 themselves when the argument's lower end is <= 0).
inline double sqrt_down(double a) noexcept {
    const double y = std::sqrt(a);
    if (y == INF) return INF;
    double root = y, arg = a;
    if (a < detail::EXACT_RESIDUAL_MIN) {
        root = y * detail::ROOT_SCALE;
        arg = a * detail::ROOT_ARG_SCALE;
    }
    const double s = root * root;
    bool above = s > arg;
    if (s == arg) above = std::fma(root, root, -s) > 0;  // rare: predicts well
    return select(above, next_down(y), y);
}

// For a >= 0.
inline double sqrt_up(double a) noexcept {
    const double y = std::sqrt(a);
    if (y == INF) return INF;
    double root = y, arg = a;
    if (a < detail::EXACT_RESIDUAL_MIN) {
        root = y * detail::ROOT_SCALE;
        arg = a * detail::ROOT_ARG_SCALE;
    }
    const double s = root * root;
    bool below = arg > s;
    if (s == arg) below = std::fma(root, root, -s) < 0;  // rare: predicts well
    return select(below, next_up(y), y);
}

}  // namespace varnelo
