// Verified solution of small linear systems, all in compiled code: the same
// method as varnelo.linalg's solver on NumPy (an approximate inverse R, a
// residual-corrected approximate solution x~, and a Krawczyk operator with
// epsilon-inflation), with every interval product and sum on the kernel's
// interval operations.
//
// The theorem. Let Z enclose R (b' - A'x~) and C enclose I - R A' for every
// member A' of A and b' of B. If Z + C Y lies in the interior of a box Y,
// then R and every A' are regular and A'^-1 b' lies in x~ + Z + C Y for every
// member (Brouwer's fixed-point theorem for e -> R (b' - A'x~) + (I - R A') e,
// which maps Y into itself). Iterating E <- (Z + C E) intersected with E then
// keeps every solution's error in E; for interval data one Gauss-Seidel sweep
// on the preconditioned system R A x = R b follows.
#pragma once

#include <cstddef>

namespace varnelo::linalg {

enum class SolveStatus { proved, singular, unproved };

// Encloses the solutions of A X = B for A (n x n) and B (n x k) given by
// their C-contiguous endpoint arrays, with finite nonempty entries; xlo and
// xhi (n x k) receive the enclosure when the status is `proved`.
SolveStatus small_solve(const double* alo, const double* ahi, const double* blo, const double* bhi, std::size_t n,
                        std::size_t k, double* xlo, double* xhi);

}  // namespace varnelo::linalg
