// The elementwise operations of the interval arrays, one row each: the
// compiled loops are instantiated from these rows and the array types call
// them by the same ids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnelo::array {

// Per-element cost, in units of one interval addition, deciding when a loop
// is split across threads.
enum Cost : std::uint16_t { CHEAP = 1, ARITHMETIC = 2, ELEMENTARY = 40, TRIGONOMETRIC = 120 };

enum class Op : std::uint8_t {
    add, sub, mul, div, recip, neg, abs, min, max, sqr, sqrt, fma, hull, intersection, cancel_minus, cancel_plus,
    mul_rev, mul_rev_within, sqr_rev, sqr_rev_within, abs_rev, abs_rev_within, floor, ceil, trunc, round,
    round_ties_to_away, sign, exp, exp2, exp10, expm1, log, log2, log10, log1p, cbrt, asin, acos, atan, sinh, cosh,
    tanh, asinh, acosh, atanh, erf, erfc, sin, cos, tan, atan2, hypot, pow, pown, count
};

struct OpRow {
    Op id;
    std::size_t arity;
    Cost cost;
};

inline constexpr std::array<OpRow, static_cast<std::size_t>(Op::count)> OPERATIONS{{
    {Op::add, 2, CHEAP},
    {Op::sub, 2, CHEAP},
    {Op::mul, 2, ARITHMETIC},
    {Op::div, 2, ARITHMETIC},
    {Op::recip, 1, ARITHMETIC},
    {Op::neg, 1, CHEAP},
    {Op::abs, 1, CHEAP},
    {Op::min, 2, CHEAP},
    {Op::max, 2, CHEAP},
    {Op::sqr, 1, ARITHMETIC},
    {Op::sqrt, 1, ARITHMETIC},
    {Op::fma, 3, ELEMENTARY},
    {Op::hull, 2, CHEAP},
    {Op::intersection, 2, CHEAP},
    {Op::cancel_minus, 2, ARITHMETIC},
    {Op::cancel_plus, 2, ARITHMETIC},
    {Op::mul_rev, 2, ARITHMETIC},
    {Op::mul_rev_within, 3, ARITHMETIC},
    {Op::sqr_rev, 1, ARITHMETIC},
    {Op::sqr_rev_within, 2, ARITHMETIC},
    {Op::abs_rev, 1, CHEAP},
    {Op::abs_rev_within, 2, CHEAP},
    {Op::floor, 1, CHEAP},
    {Op::ceil, 1, CHEAP},
    {Op::trunc, 1, CHEAP},
    {Op::round, 1, CHEAP},
    {Op::round_ties_to_away, 1, CHEAP},
    {Op::sign, 1, CHEAP},
    {Op::exp, 1, ELEMENTARY},
    {Op::exp2, 1, ELEMENTARY},
    {Op::exp10, 1, ELEMENTARY},
    {Op::expm1, 1, ELEMENTARY},
    {Op::log, 1, ELEMENTARY},
    {Op::log2, 1, ELEMENTARY},
    {Op::log10, 1, ELEMENTARY},
    {Op::log1p, 1, ELEMENTARY},
    {Op::cbrt, 1, ELEMENTARY},
    {Op::asin, 1, ELEMENTARY},
    {Op::acos, 1, ELEMENTARY},
    {Op::atan, 1, ELEMENTARY},
    {Op::sinh, 1, ELEMENTARY},
    {Op::cosh, 1, ELEMENTARY},
    {Op::tanh, 1, ELEMENTARY},
    {Op::asinh, 1, ELEMENTARY},
    {Op::acosh, 1, ELEMENTARY},
    {Op::atanh, 1, ELEMENTARY},
    {Op::erf, 1, ELEMENTARY},
    {Op::erfc, 1, ELEMENTARY},
    {Op::sin, 1, TRIGONOMETRIC},
    {Op::cos, 1, TRIGONOMETRIC},
    {Op::tan, 1, TRIGONOMETRIC},
    {Op::atan2, 2, TRIGONOMETRIC},
    {Op::hypot, 2, ELEMENTARY},
    {Op::pow, 2, TRIGONOMETRIC},
    {Op::pown, 1, ELEMENTARY},  // the exponent travels beside the operands
}};

constexpr const OpRow& row(Op op) noexcept { return OPERATIONS[static_cast<std::size_t>(op)]; }

constexpr bool rows_in_order() noexcept {
    for (std::size_t k = 0; k < OPERATIONS.size(); ++k)
        if (static_cast<std::size_t>(OPERATIONS[k].id) != k) return false;
    return true;
}
static_assert(rows_in_order(), "OPERATIONS lists every Op once, in the order of the enumeration");

// Functions of intervals giving a bool per element.
enum class Predicate : std::uint8_t {
    equal, subset, superset, is_interior_to, is_disjoint, overlaps, precedes, strict_precedes, less, strict_less,
    is_empty, is_entire, is_singleton, is_common, count
};

constexpr std::size_t arity(Predicate p) noexcept { return p < Predicate::is_empty ? 2 : 1; }

// Functions of one interval giving a float per element.
enum class Numeric : std::uint8_t { mid, rad, wid, mag, mig, count };

inline constexpr std::size_t OP_COUNT = static_cast<std::size_t>(Op::count);
inline constexpr std::size_t PREDICATE_COUNT = static_cast<std::size_t>(Predicate::count);
inline constexpr std::size_t NUMERIC_COUNT = static_cast<std::size_t>(Numeric::count);

}  // namespace varnelo::array
