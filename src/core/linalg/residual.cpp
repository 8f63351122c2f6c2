/*
 * Encloses the rows [first, last) of b - A x for point data. Each row keeps k running sums s, with
 * the TwoProduct and TwoSum error terms in sigma and their magnitudes in magnitude. After the row,
 * a bound from magnitude is added outward by directed rounding.
 */
#include "linalg/residual.hpp"

#include <cmath>
#include <vector>

#include "kernel/directed.hpp"
#include "kernel/exact_sum.hpp"
#include "kernel/value.hpp"
#include "linalg/product_bounds.hpp"

namespace varnelo::linalg {

void residual(const double* a, const double* x, const double* b, double* lo, double* hi, std::size_t n,
              std::size_t k, std::size_t first, std::size_t last) {
    // gamma_N / (1 - gamma_N) for N = 2n small terms, and n eta (exact).
    const double g = gamma_up(2.0 * static_cast<double>(n));
    // factor is the header's gamma_N / (1 - gamma_N) for N = 2n, rounded up.
    const double factor = div_up(g, sub_down(1.0, g));
    const double n_eta = static_cast<double>(n) * ETA;
    // Allocated once and reset for each row, so a row's k columns share no state with the previous
    // row.
    std::vector<double> s(k), sigma(k), magnitude(k);
    for (std::size_t i = first; i < last; ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            s[j] = b[i * k + j];
            sigma[j] = magnitude[j] = 0.0;
        }
        for (std::size_t l = 0; l < n; ++l) {
            const double f = -a[i * n + l];
            for (std::size_t j = 0; j < k; ++j) {
                const double p = f * x[l * k + j];
                // The fma yields f x - p as a single rounding, so e is the product's error.
                const double e = std::fma(f, x[l * k + j], -p);
                const detail::TwoTerms t = detail::two_sum(s[j], p);
                s[j] = t.head;
                sigma[j] = (sigma[j] + t.tail) + e;
                magnitude[j] = (magnitude[j] + std::fabs(t.tail)) + std::fabs(e);
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            const double bound = add_up(mul_up(factor, magnitude[j]), n_eta);
            lo[i * k + j] = add_down(s[j], sub_down(sigma[j], bound)) + 0.0;
            hi[i * k + j] = add_up(s[j], add_up(sigma[j], bound)) + 0.0;
        }
    }
}

}  // namespace varnelo::linalg
