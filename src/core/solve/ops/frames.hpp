// The columns that a family of operations shares, each a frame that a record
// names explicitly (never a fallback for a rule left out).
#pragma once

#include <cstddef>

#include "array/catalogue.hpp"
#include "solve/ops/record.hpp"

namespace varnelo::solve::ops {

// Arity and cost from the operation's row of the array catalogue.
template <array::Op A>
struct Catalogued {
    static constexpr std::size_t arity = array::row(A).arity;
    static constexpr std::size_t cost = array::row(A).cost;
};

// Differentiable with continuous derivatives wherever its value decoration
// says it is defined and continuous: nothing more to check.
struct SmoothWhereContinuous {
    static bool smooth(const Node&, const Smoothness&) noexcept { return true; }
};

}  // namespace varnelo::solve::ops
