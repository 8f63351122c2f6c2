// Enclosures of residuals b - A x of point data with error-free
// transformations, for the residual correction of a linear system.
//
// Each entry b_i - sum_l A_il x_l is summed as follows: every product p is
// split by TwoProduct into p + e with e = RN(A x - p) (exact unless the
// product is below 2^-969, where e is within eta = 2^-1074 of the exact
// error), and the running sum s of b_i and the products is carried by TwoSum,
// whose errors q are exact while no sum overflows. The exact residual is then
// s plus the sum of the N = 2n small terms e and q, up to n eta. Those are
// summed in round-to-nearest, as sigma, beside the sum a of their
// magnitudes; a recursive sum of N terms errs by at most gamma_(N-1) times
// the sum of their magnitudes, which is at most a / (1 - gamma_N), so
//     residual in s + sigma +- (gamma_N a / (1 - gamma_N) + n eta),
// with that bound and the two final sums rounded outward by the kernel's
// directed operations, once per entry. The enclosure's width is of the order
// of u times the residual plus n u^2 times |A| |x|, not u |A| |x|:
// cancellation in the residual costs nothing. An overflow leaves a NaN or an
// infinite end.
#pragma once

#include <cstddef>

namespace varnelo::linalg {

// Rows [first, last) of the enclosure [lo, hi] of b - A x, A n x n, x and b
// n x k, all C-contiguous.
void residual(const double* a, const double* x, const double* b, double* lo, double* hi, std::size_t n,
              std::size_t k, std::size_t first, std::size_t last);

}  // namespace varnelo::linalg
