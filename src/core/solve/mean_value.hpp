// The mean-value (centred) form, on plain values.
//
// Let f be continuously differentiable on a box X holding the point c, let
// F_c hold f(c) and G_j hold every partial derivative df/dx_j over X. For x
// in X the mean-value theorem on the segment [c, x], which lies in X, gives
// f(x) = f(c) + sum_j df/dx_j(xi) (x_j - c_j) for some xi of the segment, so
//
//     f(X)  is a subset of  F_c + sum_j G_j (X_j - c_j).
//
// The theorem needs differentiability on all of X: callers use the form only
// where the derivative's decoration is dac or better. The terms are added in
// the order of j, each rounded outward; the searches and the centred
// evaluation all build the form here, so they give the same bits.
#pragma once

#include <cstddef>

#include "kernel/interval.hpp"

namespace varnelo::solve {

// X_j - c_j, rounded outward.
inline Interval centred_offset(const Interval& x, double c) noexcept { return sub(x, Interval{c, c}); }

// F_c + sum over p < count of slope(p) * offset(p): slope(p) the enclosure
// of a partial derivative over the box, offset(p) the matching centred_offset.
template <class Slope, class Offset>
Interval mean_value_form(Interval at_centre, std::size_t count, Slope&& slope, Offset&& offset) {
    for (std::size_t p = 0; p < count; ++p) at_centre = add(at_centre, mul(slope(p), offset(p)));
    return at_centre;
}

}  // namespace varnelo::solve
