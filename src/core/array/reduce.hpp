// Reductions of interval arrays.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernel/interval.hpp"

namespace varnelo::array {

// A lower bound of the exact sum of x[0..n): the rounded sum s is kept
// together with the exact error of each step (TwoSum), and the errors are
// summed rounding down; s plus that sum, rounded down, lies at or below the
// exact sum and within an ulp or two of it. An infinite operand or an
// overflow falls back to summing with add_down throughout, which stays a
// lower bound step by step.
inline double sum_down(const double* x, std::size_t n) noexcept {
    double s = 0.0, errors = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = s + x[i];
        errors = add_down(errors, detail::sum_error(s, x[i], t));
        s = t;
    }
    if (std::isfinite(s) && std::isfinite(errors)) return add_down(s, errors);
    double bound = 0.0;
    for (std::size_t i = 0; i < n; ++i) bound = add_down(bound, x[i]);
    return bound;
}

// An upper bound of the exact sum of x[0..n), the mirror of sum_down.
inline double sum_up(const double* x, std::size_t n) noexcept {
    double s = 0.0, errors = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = s + x[i];
        errors = add_up(errors, detail::sum_error(s, x[i], t));
        s = t;
    }
    if (std::isfinite(s) && std::isfinite(errors)) return add_up(s, errors);
    double bound = 0.0;
    for (std::size_t i = 0; i < n; ++i) bound = add_up(bound, x[i]);
    return bound;
}

}  // namespace varnelo::array
