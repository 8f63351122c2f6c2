// Reductions of interval arrays.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernel/interval.hpp"

namespace varnelo::array {

// A bound of the exact sum of x[0..n) in the direction of `add_directed`
// (add_down or add_up): the rounded sum s is kept together with the exact
// error of each step (TwoSum), and the errors are summed in that direction;
// s plus that sum, rounded the same way, bounds the exact sum and lies
// within an ulp or two of it. An infinite operand or an overflow falls back
// to summing with add_directed throughout, which stays a bound step by step.
template <double (*add_directed)(double, double)>
inline double directed_sum(const double* x, std::size_t n) noexcept {
    double s = 0.0, errors = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = s + x[i];
        errors = add_directed(errors, detail::sum_error(s, x[i], t));
        s = t;
    }
    if (std::isfinite(s) && std::isfinite(errors)) return add_directed(s, errors);
    double bound = 0.0;
    for (std::size_t i = 0; i < n; ++i) bound = add_directed(bound, x[i]);
    return bound;
}

// A lower and an upper bound of the exact sum of x[0..n).
inline double sum_down(const double* x, std::size_t n) noexcept { return directed_sum<add_down>(x, n); }
inline double sum_up(const double* x, std::size_t n) noexcept { return directed_sum<add_up>(x, n); }

}  // namespace varnelo::array
