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
// with its number of operands, its cost and its row of kernel/decorated.hpp
// (op::row, which the array loops run): T(name, arity, cost, row) for an
// operation that a recorded function can hold (a function of points: the
// tape's operations of solve/tape.hpp, with the same names), S(name, arity,
// cost, row) for a set operation (hull, intersection, the cancellative and
// reverse operations), which only the arrays have. The operation enums, this
// table, the tape's names and the Python tables of recordable operations all
// come from this one list.
#define VARNELO_OPERATIONS(T, S)                                                                                   \
    T(add, 2, CHEAP, Add) T(sub, 2, CHEAP, Sub) T(mul, 2, ARITHMETIC, Mul) T(div, 2, ARITHMETIC, Div)              \
    T(recip, 1, ARITHMETIC, Recip) T(neg, 1, CHEAP, Neg) T(abs, 1, CHEAP, Abs) T(min, 2, CHEAP, Min)               \
    T(max, 2, CHEAP, Max) T(sqr, 1, ARITHMETIC, Sqr) T(sqrt, 1, ARITHMETIC, Sqrt) T(fma, 3, ELEMENTARY, Fma)       \
    S(hull, 2, CHEAP, Hull) S(intersection, 2, CHEAP, Intersection) S(cancel_minus, 2, ARITHMETIC, CancelMinus)    \
    S(cancel_plus, 2, ARITHMETIC, CancelPlus) S(mul_rev, 2, ARITHMETIC, MulRev)                                    \
    S(mul_rev_within, 3, ARITHMETIC, MulRevWithin) S(sqr_rev, 1, ARITHMETIC, SqrRev)                               \
    S(sqr_rev_within, 2, ARITHMETIC, SqrRevWithin) S(abs_rev, 1, CHEAP, AbsRev)                                    \
    S(abs_rev_within, 2, CHEAP, AbsRevWithin) T(floor, 1, CHEAP, Floor) T(ceil, 1, CHEAP, Ceil)                    \
    T(trunc, 1, CHEAP, Trunc) T(round, 1, CHEAP, Round) T(round_ties_to_away, 1, CHEAP, RoundTiesToAway)           \
    T(sign, 1, CHEAP, Sign) T(exp, 1, ELEMENTARY, Exp) T(exp2, 1, ELEMENTARY, Exp2)                                \
    T(exp10, 1, ELEMENTARY, Exp10) T(expm1, 1, ELEMENTARY, Expm1) T(log, 1, ELEMENTARY, Log)                       \
    T(log2, 1, ELEMENTARY, Log2) T(log10, 1, ELEMENTARY, Log10) T(log1p, 1, ELEMENTARY, Log1p)                     \
    T(cbrt, 1, ELEMENTARY, Cbrt) T(asin, 1, ELEMENTARY, Asin) T(acos, 1, ELEMENTARY, Acos)                         \
    T(atan, 1, ELEMENTARY, Atan) T(sinh, 1, ELEMENTARY, Sinh) T(cosh, 1, ELEMENTARY, Cosh)                         \
    T(tanh, 1, ELEMENTARY, Tanh) T(asinh, 1, ELEMENTARY, Asinh) T(acosh, 1, ELEMENTARY, Acosh)                     \
    T(atanh, 1, ELEMENTARY, Atanh) T(erf, 1, ELEMENTARY, Erf) T(erfc, 1, ELEMENTARY, Erfc)                         \
    T(sin, 1, TRIGONOMETRIC, Sin) T(cos, 1, TRIGONOMETRIC, Cos) T(tan, 1, TRIGONOMETRIC, Tan)                      \
    T(atan2, 2, TRIGONOMETRIC, Atan2) T(hypot, 2, ELEMENTARY, Hypot) T(pow, 2, TRIGONOMETRIC, Pow)                 \
    T(pown, 1, ELEMENTARY, Pown) /* pown's exponent travels beside the operands */

// The list's set operations left out.
#define VARNELO_NOT_RECORDABLE(name, arity, cost, row)

enum class Op : std::uint8_t {
#define VARNELO_ARRAY_ENUM(name, arity, cost, row) name,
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
#define VARNELO_ARRAY_ROW(name, arity, cost, row) {Op::name, arity, cost},
    VARNELO_OPERATIONS(VARNELO_ARRAY_ROW, VARNELO_ARRAY_ROW)
#undef VARNELO_ARRAY_ROW
}};

constexpr const OpRow& row(Op op) noexcept { return OPERATIONS[static_cast<std::size_t>(op)]; }

// The operation's name ("add", "sin", ...: varnelo.array's and the tape's).
constexpr const char* name(Op op) noexcept {
    constexpr const char* names[] = {
#define VARNELO_ARRAY_NAME(name, arity, cost, row) #name,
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
