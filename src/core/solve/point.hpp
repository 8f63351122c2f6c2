// A node's operation on binary64 points, and its partial derivatives there:
// plain floating-point values for local searches (rounded to nearest, or
// correctly rounded through CORE-MATH), never enclosures. Each operation's
// rules are the point and partials columns of its record (solve/ops/).
#pragma once

#include <array>
#include <cmath>

#include "kernel/interval.hpp"
#include "solve/ops/all.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// The node's operation at operand values a, b, c (an input's value is a).
inline double point_value(const Node& node, double a, double b, double c) noexcept {
    if (node.op == Op::input) return a;
    if (node.op == Op::constant) return mid(node.constant.interval);
    return ops::visit(node.op, [&]<class R>(R) { return R::point(node, a, b, c); });
}

// The partial derivatives of the node's operation with respect to its
// operands at a, b (and c, for fma), where its value is v: 0 for a step
// function and for the operands an operation does not have.
inline std::array<double, 3> point_partials(const Node& node, double v, double a, double b) noexcept {
    if (node.op == Op::input || node.op == Op::constant) return {0, 0, 0};
    return ops::visit(node.op, [&]<class R>(R) { return R::partials(node, v, a, b); });
}

}  // namespace varnelo::solve
