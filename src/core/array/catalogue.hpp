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

// Every elementwise operation of the interval arrays, in the order of Op,
// with its number of operands and its loop: the row of kernel/decorated.hpp
// that the array loops run (op::Row) and its cost per element, as
// (Row, cost). T(name, arity, loop) is an
// operation that a recorded function can hold (a function of points: the
// tape's operations of solve/tape.hpp, with the same names), S(name, arity,
// loop) a set operation (hull, intersection, the cancellative and
// reverse operations), which only the arrays have. The operation enums, this
// table, the tape's names and the Python tables of recordable operations all
// come from this one list.
#define VARNELO_OPERATIONS(T, S)                                                                                   \
    T(add, 2, (Add, CHEAP)) T(sub, 2, (Sub, CHEAP)) T(mul, 2, (Mul, ARITHMETIC)) T(div, 2, (Div, ARITHMETIC))      \
    T(recip, 1, (Recip, ARITHMETIC)) T(neg, 1, (Neg, CHEAP)) T(abs, 1, (Abs, CHEAP)) T(min, 2, (Min, CHEAP))       \
    T(max, 2, (Max, CHEAP)) T(sqr, 1, (Sqr, ARITHMETIC)) T(sqrt, 1, (Sqrt, ARITHMETIC))                            \
    T(fma, 3, (Fma, ELEMENTARY)) S(hull, 2, (Hull, CHEAP)) S(intersection, 2, (Intersection, CHEAP))               \
    S(cancel_minus, 2, (CancelMinus, ARITHMETIC)) S(cancel_plus, 2, (CancelPlus, ARITHMETIC))                      \
    S(mul_rev, 2, (MulRev, ARITHMETIC)) S(mul_rev_within, 3, (MulRevWithin, ARITHMETIC))                           \
    S(sqr_rev, 1, (SqrRev, ARITHMETIC)) S(sqr_rev_within, 2, (SqrRevWithin, ARITHMETIC))                           \
    S(abs_rev, 1, (AbsRev, CHEAP)) S(abs_rev_within, 2, (AbsRevWithin, CHEAP)) T(floor, 1, (Floor, CHEAP))         \
    T(ceil, 1, (Ceil, CHEAP)) T(trunc, 1, (Trunc, CHEAP)) T(round, 1, (Round, CHEAP))                              \
    T(round_ties_to_away, 1, (RoundTiesToAway, CHEAP)) T(sign, 1, (Sign, CHEAP)) T(exp, 1, (Exp, ELEMENTARY))      \
    T(exp2, 1, (Exp2, ELEMENTARY)) T(exp10, 1, (Exp10, ELEMENTARY)) T(expm1, 1, (Expm1, ELEMENTARY))               \
    T(log, 1, (Log, ELEMENTARY)) T(log2, 1, (Log2, ELEMENTARY)) T(log10, 1, (Log10, ELEMENTARY))                   \
    T(log1p, 1, (Log1p, ELEMENTARY)) T(cbrt, 1, (Cbrt, ELEMENTARY)) T(asin, 1, (Asin, ELEMENTARY))                 \
    T(acos, 1, (Acos, ELEMENTARY)) T(atan, 1, (Atan, ELEMENTARY)) T(sinh, 1, (Sinh, ELEMENTARY))                   \
    T(cosh, 1, (Cosh, ELEMENTARY)) T(tanh, 1, (Tanh, ELEMENTARY)) T(asinh, 1, (Asinh, ELEMENTARY))                 \
    T(acosh, 1, (Acosh, ELEMENTARY)) T(atanh, 1, (Atanh, ELEMENTARY)) T(erf, 1, (Erf, ELEMENTARY))                 \
    T(erfc, 1, (Erfc, ELEMENTARY)) T(sin, 1, (Sin, TRIGONOMETRIC)) T(cos, 1, (Cos, TRIGONOMETRIC))                 \
    T(tan, 1, (Tan, TRIGONOMETRIC)) T(atan2, 2, (Atan2, TRIGONOMETRIC)) T(hypot, 2, (Hypot, ELEMENTARY))           \
    T(pow, 2, (Pow, TRIGONOMETRIC)) T(pown, 1, (Pown, ELEMENTARY)) /* pown's exponent travels beside the operands */

// The parts of an entry's loop: its kernel row and its cost.
#define VARNELO_LOOP_ROW(loop) VARNELO_LOOP_ROW_ loop
#define VARNELO_LOOP_ROW_(row, cost) row
#define VARNELO_LOOP_COST(loop) VARNELO_LOOP_COST_ loop
#define VARNELO_LOOP_COST_(row, cost) cost

// The list's set operations left out.
#define VARNELO_NOT_RECORDABLE(name, arity, loop)

enum class Op : std::uint8_t {
#define VARNELO_ARRAY_ENUM(name, arity, loop) name,
    VARNELO_OPERATIONS(VARNELO_ARRAY_ENUM, VARNELO_ARRAY_ENUM)
#undef VARNELO_ARRAY_ENUM
    count
};

struct OpRow {
    Op id;
    std::size_t arity;
    Cost cost;
};

inline constexpr std::array<OpRow, static_cast<std::size_t>(Op::count)> OPERATIONS{{
#define VARNELO_ARRAY_ROW(name, arity, loop) {Op::name, arity, VARNELO_LOOP_COST(loop)},
    VARNELO_OPERATIONS(VARNELO_ARRAY_ROW, VARNELO_ARRAY_ROW)
#undef VARNELO_ARRAY_ROW
}};

constexpr const OpRow& row(Op op) noexcept { return OPERATIONS[static_cast<std::size_t>(op)]; }

// The operation's name ("add", "sin", ...: varnelo.array's and the tape's).
constexpr const char* name(Op op) noexcept {
    constexpr const char* names[] = {
#define VARNELO_ARRAY_NAME(name, arity, loop) #name,
        VARNELO_OPERATIONS(VARNELO_ARRAY_NAME, VARNELO_ARRAY_NAME)
#undef VARNELO_ARRAY_NAME
    };
    return names[static_cast<std::size_t>(op)];
}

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
