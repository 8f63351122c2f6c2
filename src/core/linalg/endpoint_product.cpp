/*
 * Fills rows of a stack of interval matrix products whose endpoints live in separate lower and
 * upper arrays. Each row sums kernel products term by term into one accumulator per column, then
 * splits the sums back into the two output arrays.
 */
#include "linalg/endpoint_product.hpp"

#include <vector>

#include "kernel/interval.hpp"

namespace varnelo::linalg {

void endpoint_product(const double* alo, const double* ahi, const double* blo, const double* bhi, double* clo,
                      double* chi, const ProductShape& s, std::size_t first, std::size_t last) {
    std::vector<Interval> acc(s.n);
    for (std::size_t r = first; r < last; ++r) {
        // Row r belongs to matrix r / m; with m = 3, row 7 uses B[2].
        const std::size_t b = r / s.m;
        const double* al = alo + r * s.k;
        const double* ah = ahi + r * s.k;
        const double* bl = blo + b * s.k * s.n;
        const double* bh = bhi + b * s.k * s.n;
        // The accumulator is shared across rows, so it is reset for each one; starting at [0, 0]
        // makes k = 0 give zero entries.
        acc.assign(s.n, Interval{0.0, 0.0});
        for (std::size_t l = 0; l < s.k; ++l) {
            const Interval a{al[l], ah[l]};
            for (std::size_t j = 0; j < s.n; ++j)
                acc[j] = add(acc[j], mul(a, Interval{bl[l * s.n + j], bh[l * s.n + j]}));
        }
        for (std::size_t j = 0; j < s.n; ++j) {
            clo[r * s.n + j] = acc[j].lo;
            chi[r * s.n + j] = acc[j].hi;
        }
    }
}

}  // namespace varnelo::linalg
