// Certified global minimum of a function over a box, with inequality
// constraints: a best-first branch and bound over batches of boxes.
//
// The problem is a tape whose output 0 is the objective f and whose outputs
// 1 .. m-1 are constraints g_k(x) <= 0. A point is feasible when it lies in
// the search box X, f and every g_k are defined there and every g_k <= 0.
// What minimize returns is a theorem:
//  - value contains min f over the feasible points; EMPTY only where the
//    search proved that no feasible point exists;
//  - the union of the boxes contains every feasible point where f takes that
//    minimum;
//  - point (when found) is feasible, certified by evaluating the tape on it
//    as an interval: every g_k(point) <= 0 and every output defined (def or
//    better); the upper end of f(point) is value's upper end.
// When no point could be certified, value's upper end is the largest upper
// bound of f over the boxes returned (which hold the minimum if a feasible
// point exists).
//
// Boxes wait in a best-first buffer keyed by a lower bound of f on them and
// are taken in batches; each batch runs through the tape's batch evaluations
// (solve/tape.hpp). With U the least certified upper bound so far, a box
//  1. is narrowed by the contractor on f(x) <= U and every g_k(x) <= 0: what
//     it removes holds no feasible point with f <= U;
//  2. is evaluated, with the Jacobian, on B+, the box widened by one ulp on
//     each side within X. Where f's and the g_k's derivative decorations are
//     dac or better, f and g are continuously differentiable on B+, which is
//     a neighbourhood of every point of B within X; if also every g_k <= 0
//     on B+ and everything is defined there ("inner"), every minimizer x* in
//     B satisfies the first- and second-order conditions of a minimum over
//     the box X alone: d_j f(x*) = 0 and d_jj f(x*) >= 0 where x*_j lies
//     inside X_j, d_j f(x*) >= 0 where x*_j = X_j.lo, <= 0 where x*_j = X_j.hi;
//  3. gets the lower bound max(natural form, mean-value form of f, and of the
//     Lagrangian f + sum lambda_k g_k with lambda_k >= 0 estimated from the
//     gradients at the centre, which is <= f at feasible points), and is
//     dropped when the bound exceeds U or a constraint is certainly violated;
//  4. if inner with f certified differentiable: where d_j f > 0 on B+, a
//     minimizer in B has x*_j = X_j.lo, so B shrinks to that face when it lies
//     on X's lower face and is dropped otherwise (likewise d_j f < 0);
//  5. then, where the Hessian (the Jacobian of the
//     gradient tape, solve/compose.hpp) is certified on B+: gets the second-
//     order Taylor form's bound as well (solve/taylor.hpp), and, for the
//     variables J whose sides lie strictly inside X's, where d_J f(x*) = 0,
//     is dropped if d_jj f < 0 on B+ for some j in J, and narrowed by the
//     Hansen-Sengupta step (solve/newton.hpp) on the linear system
//     d_J f(c) + H_JK (X_K - c_K) + H_JJ (x_J - c_J) = 0; a box the step
//     halves in every side is evaluated again before any cut, unless it is
//     finished already (6: the step then only tightens it, and is skipped
//     where every side is within 2^-26 of the search box's);
//  6. is finished when U - lb and the width of its enclosure of f are both
//     within the tolerance (or it cannot be cut), and is cut in two otherwise
//     across the variable of largest smear (solve/bisect.hpp), the pieces
//     keyed by its lower bound.
// A box on which no lower bound is finite (f's enclosure unbounded below: a
// pole, an overflow, the edge of f's domain) is cut across its side widest
// relative to X's, and finished once coarse (solve/bisect.hpp) where f
// overflows at its centre, or once many such boxes were cut; a value with an
// infinite end makes
// the search incomplete (reason unbounded), since it cannot tell a minimum
// of -inf from a bound the enclosures failed to give.
// The boxes left at the end are merged where they touch or lie within a
// width of each other (solve/merge_boxes.hpp).
// Upper bounds come from the centres of the boxes and from a local descent
// (solve/local_descent.hpp) run from promising centres, pulled back into the
// feasible set along the segment to a certified point where it ends outside,
// each certified by an interval evaluation before it lowers U.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/interval.hpp"
#include "solve/batch.hpp"
#include "solve/stop.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

struct MinimizeOptions {
    double tol = 1e-9;   // width of value: max(tol, tol * |minimum|)
    Limits limits;       // max_boxes (boxes evaluated), max_time, progress
};

// Why a search is not complete: none when it is.
enum class MinimumReason : std::uint8_t { none, max_boxes, unbounded, max_time };

struct Minimum {
    Interval value = EMPTY;
    std::vector<double> lo, hi;   // the boxes, row-major, n per box (zeros +0)
    std::vector<double> point;    // empty where none was certified
    std::size_t boxes = 0;        // boxes evaluated
    bool complete = true;         // false when a limit stopped the search or value is unbounded
    MinimumReason reason = MinimumReason::none;
    Limit limit = Limit::none;    // the limit that stopped it
};

// problem: f and the constraints as its outputs; box: n bounded, nonempty
// intervals; options.tol > 0, max_boxes >= 1, max_time > 0. Throws
// std::invalid_argument otherwise. The limits, and an interruption, are
// checked once per batch (solve/stop.hpp). ws holds the evaluations'
// scratch memory (solve/batch.hpp).
Minimum minimize(const Tape& problem, const Interval* box, const MinimizeOptions& options, Workspace& ws);

}  // namespace varnelo::solve
