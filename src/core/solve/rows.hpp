// From a node's operation code to the kernel row that computes it.
#pragma once

#include <cstddef>
#include <type_traits>

#include "kernel/interval.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// f(row, std::integral_constant<std::size_t, arity>) with the node's row;
// the node must be an operation, not an input or a constant.
template <class F>
decltype(auto) with_row(const Node& node, F&& f) {
    switch (node.op) {
#define VARNELO_TAPE_ROW(name, arity, row) \
    case Op::name: return f(row, std::integral_constant<std::size_t, arity>{});
        VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_ROW)
#undef VARNELO_TAPE_ROW
        case Op::input:
        case Op::constant: break;
    }
    return f(op::Neg{}, std::integral_constant<std::size_t, 1>{});  // not reached for operations
}

}  // namespace varnelo::solve
