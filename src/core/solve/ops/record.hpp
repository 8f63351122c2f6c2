// One record per recordable operation: everything the tape's passes need to
// know about it, side by side.
//
// A record is a struct, Record<Op::name>, with these members (the columns):
//
//   arity                         operands (1, 2 or 3)
//   cost                          work of one element in interval additions
//                                 (the array catalogue's cost of its row)
//   row(node)                     the kernel row of kernel/decorated.hpp that
//                                 gives the interval value and its decoration
//                                 (array/loops.hpp runs it over a chunk)
//   smooth(node, s)               false where the operation may fail to be
//                                 differentiable with continuous derivatives
//                                 on the operands' intervals s.a, s.b (value
//                                 s.v), beyond what its value decoration says
//   derivative(chain)             the interval factors of the chain rule,
//                                 formed over a chunk (solve/derivative.cpp's
//                                 Chain: operands a, b, value v, temporaries)
//   point(node, a, b, c)          the binary64 value at a point
//   partials(node, v, a, b)       the binary64 partial derivatives there
//   reverse(r)                    narrows the operands from the node's value
//                                 on one box (solve/contract.cpp's Reverse);
//                                 never removes a point whose image lies in it
//   adjoint(g)                    adds the node's contributions to its
//                                 operands' adjoints, as nodes of a new tape
//                                 (solve/compose.cpp's Adjoint)
//   taylor(t)                     the node's Taylor coefficients 1..K from its
//                                 operands' (solve/ops/series.hpp's Terms),
//                                 called only where smooth() and the value
//                                 decoration (at least dac) hold; false where
//                                 a divisor holds 0 after all
//
// The concept OperationRecord requires every column, and solve/ops/all.hpp
// checks it for every operation of the list in solve/tape.hpp, so an
// operation with a rule missing does not compile. A rule that is the same for
// a family (the step functions) comes from a frame the record names
// explicitly, never from a fallback. The passes dispatch through visit(): one
// switch over the list, a jump table, calling the record's member inline.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <type_traits>

#include "array/operand.hpp"
#include "kernel/interval.hpp"
#include "solve/ops/series.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve::ops {

// A factor of the chain rule over a chunk: 0, 1, -1, a chunk of values, or
// a quotient: the operand's derivative d enters as (d * values_of) / divisor.
// The quotient keeps a derivative such as -u'/u^2 finite wherever it is:
// (u' * (-1/u)) / u, where the factor -1/u^2 on its own would overflow.
struct Factor {
    enum Kind { zero, one, minus_one, values, quotient } kind = zero;
    array::Operand values_of{};
    array::Operand divisor{};
};

inline Factor values(const array::Operand& x) noexcept { return {Factor::values, x, {}}; }
inline Factor quotient(const array::Operand& x, const array::Operand& divisor) noexcept {
    return {Factor::quotient, x, divisor};
}
inline constexpr Factor ONE{Factor::one, {}};
inline constexpr Factor MINUS_ONE{Factor::minus_one, {}};

// Enclosures of the constants of the derivative rules.
struct Constants {
    Interval zero{0.0, 0.0}, one{1.0, 1.0}, minus_one{-1.0, -1.0}, two{2.0, 2.0}, three{3.0, 3.0};
    Interval ln2 = log(Interval{2.0, 2.0});
    Interval ln10 = log(Interval{10.0, 10.0});
    Interval two_over_sqrt_pi = div(Interval{2.0, 2.0}, sqrt(PI));
};

inline const Constants& constants() {
    static const Constants c;
    return c;
}

// A constant of static storage as an operand repeated over the chunk.
inline array::Operand constant_operand(const Interval& x) noexcept { return {&x.lo, &x.hi, nullptr, 0}; }

// The partial derivatives of an operation at a point, one per operand (0
// past its arity).
using Partials = std::array<double, 3>;

// The operands' intervals on one box and the node's value, for smooth().
struct Smoothness {
    Interval a, b, v;
    bool exponent_varies;  // pow: the exponent depends on a variable
};

// The record of an operation (specialised by the family headers).
template <Op>
struct Record;

// Stand-ins for the contexts a pass hands to the templated columns, so that
// the concept can ask whether a record has them.
struct ChainArchetype;
struct ReverseArchetype;
struct AdjointArchetype;

template <class R>
concept OperationRecord = requires(const Node& node, const Smoothness& s, double x, ChainArchetype& chain,
                                   ReverseArchetype& reverse, AdjointArchetype& adjoint, Terms& terms) {
    { R::arity } -> std::convertible_to<std::size_t>;
    { R::cost } -> std::convertible_to<std::size_t>;
    R::row(node);
    { R::smooth(node, s) } -> std::same_as<bool>;
    { R::derivative(chain) } -> std::same_as<void>;
    { R::point(node, x, x, x) } -> std::same_as<double>;
    { R::partials(node, x, x, x) } -> std::same_as<Partials>;
    { R::reverse(reverse) } -> std::same_as<void>;
    { R::adjoint(adjoint) } -> std::same_as<void>;
    { R::taylor(terms) } -> std::same_as<bool>;
};

}  // namespace varnelo::solve::ops
