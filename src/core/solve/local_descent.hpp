// A short local descent in binary64 from a point of a box: the source of good
// candidate points for a global minimizer, which certifies them afterwards by
// interval evaluation. Nothing here is an enclosure.
//
// Output 0 of the tape is the objective; outputs 1 .. m-1, if any, are
// constraints g(x) <= 0, handled by an augmented Lagrangian
//   f + sum_k (mu / 2) max(0, g_k + lambda_k / mu)^2
// whose multipliers lambda_k >= 0 are updated between rounds (mu grows where
// the violation does not shrink), so the point ends near a constrained local
// minimum, on the boundary where a constraint is active and possibly just
// outside it. Each round minimizes over the box by BFGS on the tape's
// forward-mode point gradient (solve/derivative.hpp): the search direction
// of the inverse-Hessian estimate, with the variables held at a bound that
// the gradient pushes outward left out, steps projected into the box, and a
// backtracking line search with the Armijo condition.
#pragma once

#include <cstddef>

#include "solve/tape.hpp"

namespace varnelo::solve {

// Moves x (n values inside [lo, hi]) downhill; at most `iterations` BFGS
// steps per round.
void local_descent(const Tape& tape, const double* lo, const double* hi, double* x, int iterations = 50);

}  // namespace varnelo::solve
