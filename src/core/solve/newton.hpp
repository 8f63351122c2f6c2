// The preconditioned interval Newton operators of the root finder, on one
// box X of n variables with centre c (a float point of X):
//
//   Krawczyk        K(X) = c - Y F(c) + (I - Y J(X)) (X - c)
//   Hansen-Sengupta the Gauss-Seidel sweep over Y J(X) (x - c) = -Y F(c):
//                   x_i in c_i - (b_i + sum_{k != i} A_ik (X'_k - c_k)) / A_ii,
//                   with A = Y J(X), b = Y F(c), and X'_k the sides already
//                   narrowed (X_k for k after i)
//
// where F(c) encloses f at c, J(X) the Jacobian of f over X, and Y is any
// float matrix (the inverse of the midpoint of J(X), computed in plain
// binary64: only the enclosures need rigour, the preconditioner does not).
// Every product and sum is the kernel's interval operation, so the operator
// computed encloses the exact one.
//
// What the results prove rests on the mean value theorem, so J(X) must hold
// the derivatives of a function that is continuously differentiable on all
// of X (a Jacobian decorated dac or com): then every root of f in X lies in
// the operator's image, an image that misses X proves X free of roots, and
// an image strictly inside X (each side's ends strictly within X's) proves
// that X holds exactly one root (Krawczyk; Hansen and Sengupta, for the
// sweep, where no A_ii holds 0).
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/interval.hpp"

namespace varnelo::solve {

enum class NewtonMethod : unsigned char { krawczyk, hansen_sengupta };

enum class NewtonOutcome : unsigned char {
    no_root,     // the image misses X
    unique,      // the image lies strictly inside X
    narrowed,    // out holds the image within X (X itself where nothing was gained)
};

// One box, row-major: x (n), c (n), f at c (n), the Jacobian over x (n x n).
struct NewtonBox {
    const double* x_lo;
    const double* x_hi;
    const double* c;
    const double* f_lo;
    const double* f_hi;
    const double* j_lo;
    const double* j_hi;
};

// Y = the inverse of mid(J) by Gauss-Jordan elimination with partial
// pivoting, in binary64 (row-major, n x n). False where J has an unbounded
// entry or the midpoint matrix is singular in binary64. scratch: any vector.
bool midpoint_inverse(const double* j_lo, const double* j_hi, std::size_t n, double* y, std::vector<double>& scratch);

// The operator's image of the box, intersected with it, into out (n); the
// image itself into image (n, where not null; not complete after no_root).
// scratch: any vector.
NewtonOutcome newton_step(NewtonMethod method, const NewtonBox& box, const double* y, std::size_t n,
                          double* out_lo, double* out_hi, Interval* image, std::vector<Interval>& scratch);

}  // namespace varnelo::solve
