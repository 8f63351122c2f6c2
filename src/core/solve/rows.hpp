// From a node's operation code to the kernel row that computes it.
#pragma once

#include <cstddef>
#include <type_traits>

#include "kernel/interval.hpp"
#include "solve/ops/all.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// f(row, std::integral_constant<std::size_t, arity>) with the node's row
// (its record's); the node must be an operation, not an input or a constant.
template <class F>
decltype(auto) with_row(const Node& node, F&& f) {
    return ops::visit(node.op, [&]<class R>(R) -> decltype(auto) {
        return f(R::row(node), std::integral_constant<std::size_t, R::arity>{});
    });
}

}  // namespace varnelo::solve
