// The second-order Taylor form's lower bound of a function over a box.
//
// Where f is twice continuously differentiable on a box X holding c,
//   f(x) = f(c) + g . y + 1/2 y' H(xi) y,   y = x - c, xi between c and x,
// so with F, G, H enclosures of f(c), of the gradient at c and of the Hessian
// on X, f(x) lies above
//   F.lo + sum_j min over y_j in Y_j of (G_j y_j + 1/2 H_jj y_j^2)
//        + sum_{i<j} min of (H_ij & H_ji) Y_i Y_j.
// Each diagonal term is a quadratic in one variable, bounded exactly on each
// half of Y_j (Y_j holds 0): on [0, S] with s = +-y_j it is alpha s + beta s^2
// with alpha = G.lo (G.hi negated on the left half) and beta = H_jj.lo / 2,
// whose least value is at s = 0, at s = S, or, for beta > 0 and alpha < 0,
// at the vertex, value -alpha^2 / (4 beta). Each value is formed in interval
// arithmetic and its lower end taken. Near a minimum, where g is small, the
// bound's error shrinks with the cube of the box's width, against the square
// for the mean-value form.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kernel/interval.hpp"

namespace varnelo::solve {

namespace detail {

// min over s in [0, S] of alpha s + beta s^2 (S >= 0), rounded down; -inf
// where an input is not finite.
inline double half_quadratic_lower(double alpha, double beta, double S) noexcept {
    if (!(std::isfinite(alpha) && std::isfinite(beta) && std::isfinite(S))) return -INF;
    const Interval a{alpha, alpha}, b{beta, beta}, s{S, S};
    double least = std::min(0.0, add(mul(a, s), mul(b, sqr(s))).lo);
    if (beta > 0 && alpha < 0) {
        // The vertex -alpha / (2 beta) lies beyond S where the slope at S,
        // alpha + 2 beta S, is certainly negative: the end S is then least.
        const bool beyond = add(a, mul(Interval{2.0, 2.0}, mul(b, s))).hi < 0;
        if (!beyond) least = std::min(least, neg(div(sqr(a), mul(Interval{4.0, 4.0}, b))).lo);
    }
    return least;
}

}  // namespace detail

// f: the enclosure of f(c); g: n gradient entries at c; h: the n x n
// Hessian enclosure on the box (row-major); y: the n sides of the box minus c.
inline double taylor_lower(const Interval& f, const Interval* g, const Interval* h, const Interval* y, std::size_t n) {
    Interval total = f;
    for (std::size_t j = 0; j < n; ++j) {
        const double beta = mul(Interval{0.5, 0.5}, h[j * n + j]).lo;
        const double right = detail::half_quadratic_lower(g[j].lo, beta, y[j].hi);
        const double left = detail::half_quadratic_lower(-g[j].hi, beta, -y[j].lo);
        const double q = std::min(right, left);
        if (!(q > -INF)) return -INF;
        total = add(total, Interval{q, q});
        for (std::size_t i = 0; i < j; ++i) {
            Interval hij = intersection(h[i * n + j], h[j * n + i]);
            if (is_empty(hij)) hij = h[i * n + j];
            total = add(total, mul(hij, mul(y[i], y[j])));
        }
    }
    return is_empty(total) ? -INF : total.lo;
}

}  // namespace varnelo::solve
