// Interval matrix products by the kernel's operations on the endpoints: each
// entry the sum, in order, of the interval products of its terms, every step
// rounded outward once (kernel mul and add). The tightest enclosure there is
// up to those roundings; empty and unbounded entries follow the kernel's rules.
#pragma once

#include <cstddef>

namespace varnelo::linalg {

// Shapes of a stack of products: A[b] is m x k, B[b] is k x n, C[b] is m x n,
// each stack C-contiguous.
struct ProductShape {
    std::size_t batch, m, k, n;
    std::size_t rows() const noexcept { return batch * m; }
};

// Rows [first, last) of the stacked result (row r is row r % m of C[r / m]).
void endpoint_product(const double* alo, const double* ahi, const double* blo, const double* bhi, double* clo,
                      double* chi, const ProductShape& s, std::size_t first, std::size_t last);

}  // namespace varnelo::linalg
