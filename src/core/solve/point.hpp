// A node's operation on binary64 points, and its partial derivatives there:
// plain floating-point values for local searches (rounded to nearest, or
// correctly rounded through CORE-MATH), never enclosures.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "kernel/interval.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

namespace detail {

inline double power_point(double a, std::int64_t n) noexcept {
    if (n == 0) return 1.0;
    const std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const double p = varnelo::detail::binary_power(a, m, [](double u, double w) { return u * w; });
    return n < 0 ? 1.0 / p : p;
}

inline double sign_point(double a) noexcept { return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0); }

}  // namespace detail

// The node's operation at operand values a, b, c (an input's value is a).
inline double point_value(const Node& node, double a, double b, double c) noexcept {
    const coremath::Table& f = coremath::active;
    switch (node.op) {
        case Op::input: return a;
        case Op::constant: return mid(node.constant.interval);
        case Op::add: return a + b;
        case Op::sub: return a - b;
        case Op::mul: return a * b;
        case Op::div: return a / b;
        case Op::fma: return std::fma(a, b, c);
        case Op::neg: return -a;
        case Op::recip: return 1.0 / a;
        case Op::abs: return std::fabs(a);
        case Op::sqr: return a * a;
        case Op::sqrt: return std::sqrt(a);
        case Op::pown: return detail::power_point(a, node.n);
        case Op::pow: return f.pow(a, b);
        case Op::min: return std::fmin(a, b);
        case Op::max: return std::fmax(a, b);
        case Op::exp: return f.exp(a);
        case Op::exp2: return f.exp2(a);
        case Op::exp10: return f.exp10(a);
        case Op::expm1: return f.expm1(a);
        case Op::log: return f.log(a);
        case Op::log2: return f.log2(a);
        case Op::log10: return f.log10(a);
        case Op::log1p: return f.log1p(a);
        case Op::cbrt: return f.cbrt(a);
        case Op::sin: return f.sin(a);
        case Op::cos: return f.cos(a);
        case Op::tan: return f.tan(a);
        case Op::asin: return f.asin(a);
        case Op::acos: return f.acos(a);
        case Op::atan: return f.atan(a);
        case Op::atan2: return f.atan2(a, b);
        case Op::sinh: return f.sinh(a);
        case Op::cosh: return f.cosh(a);
        case Op::tanh: return f.tanh(a);
        case Op::asinh: return f.asinh(a);
        case Op::acosh: return f.acosh(a);
        case Op::atanh: return f.atanh(a);
        case Op::erf: return f.erf(a);
        case Op::erfc: return f.erfc(a);
        case Op::hypot: return f.hypot(a, b);
        case Op::floor: return std::floor(a);
        case Op::ceil: return std::ceil(a);
        case Op::trunc: return std::trunc(a);
        case Op::round: return std::nearbyint(a);
        case Op::round_ties_to_away: return varnelo::detail::round_half_away(a);
        case Op::sign: return detail::sign_point(a);
    }
    return NAN;
}

// The partial derivatives of the node's operation with respect to its
// operands at a, b (and c, for fma), where its value is v: 0 for a step
// function and for the operands an operation does not have.
inline std::array<double, 3> point_partials(const Node& node, double v, double a, double b) noexcept {
    const coremath::Table& f = coremath::active;
    constexpr double LN2 = 0x1.62e42fefa39efp-1;
    constexpr double LN10 = 0x1.26bb1bbb55516p+1;
    constexpr double TWO_OVER_SQRT_PI = 0x1.20dd750429b6dp+0;
    switch (node.op) {
        case Op::add: return {1, 1, 0};
        case Op::sub: return {1, -1, 0};
        case Op::mul: return {b, a, 0};
        case Op::div: return {1 / b, -v / b, 0};
        case Op::fma: return {b, a, 1};
        case Op::neg: return {-1, 0, 0};
        case Op::recip: return {-v * v, 0, 0};
        case Op::abs: return {detail::sign_point(a), 0, 0};
        case Op::sqr: return {2 * a, 0, 0};
        case Op::sqrt: return {0.5 / v, 0, 0};
        case Op::pown:
            return {node.n == 0 ? 0.0 : static_cast<double>(node.n) * detail::power_point(a, node.n - 1), 0, 0};
        case Op::pow: return {b * f.pow(a, b - 1), v * f.log(a), 0};
        case Op::min: return a <= b ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
        case Op::max: return a >= b ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
        case Op::exp: return {v, 0, 0};
        case Op::exp2: return {v * LN2, 0, 0};
        case Op::exp10: return {v * LN10, 0, 0};
        case Op::expm1: return {v + 1, 0, 0};
        case Op::log: return {1 / a, 0, 0};
        case Op::log2: return {1 / (a * LN2), 0, 0};
        case Op::log10: return {1 / (a * LN10), 0, 0};
        case Op::log1p: return {1 / (1 + a), 0, 0};
        case Op::cbrt: return {1 / (3 * v * v), 0, 0};
        case Op::sin: return {f.cos(a), 0, 0};
        case Op::cos: return {-f.sin(a), 0, 0};
        case Op::tan: return {1 + v * v, 0, 0};
        case Op::asin: return {1 / std::sqrt(1 - a * a), 0, 0};
        case Op::acos: return {-1 / std::sqrt(1 - a * a), 0, 0};
        case Op::atan: return {1 / (1 + a * a), 0, 0};
        case Op::atan2: {
            const double r2 = a * a + b * b;
            return {b / r2, -a / r2, 0};
        }
        case Op::sinh: return {f.cosh(a), 0, 0};
        case Op::cosh: return {f.sinh(a), 0, 0};
        case Op::tanh: return {1 - v * v, 0, 0};
        case Op::asinh: return {1 / std::sqrt(1 + a * a), 0, 0};
        case Op::acosh: return {1 / std::sqrt(a * a - 1), 0, 0};
        case Op::atanh: return {1 / (1 - a * a), 0, 0};
        case Op::erf: return {TWO_OVER_SQRT_PI * f.exp(-a * a), 0, 0};
        case Op::erfc: return {-TWO_OVER_SQRT_PI * f.exp(-a * a), 0, 0};
        case Op::hypot: return {a / v, b / v, 0};
        default: return {0, 0, 0};
    }
}

}  // namespace varnelo::solve
