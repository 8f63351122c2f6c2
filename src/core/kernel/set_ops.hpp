// Intersection and convex hull: exact, they select endpoints and never round.
#pragma once

#include <algorithm>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// [max(a, c), min(b, d)]; EMPTY when an operand is empty or the two do not
// meet. Touching intervals meet in a point.
inline Interval intersection(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    return make_interval(std::max(x.lo, y.lo), std::min(x.hi, y.hi));
}

// [min(a, c), max(b, d)], the gap between disjoint operands included. An
// empty operand contributes nothing: the other one is returned unchanged, or
// EMPTY when both are empty.
inline Interval hull(const Interval& x, const Interval& y) noexcept {
    if (is_empty(x)) return is_empty(y) ? EMPTY : y;
    if (is_empty(y)) return x;
    return make_interval(std::min(x.lo, y.lo), std::max(x.hi, y.hi));
}

}  // namespace varnelo
