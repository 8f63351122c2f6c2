// Every root of a system f(x) = 0 of n equations in n variables in a box,
// each proved unique in its own box, and the rest of the box proved free of
// roots (see solve/tape.hpp for the tape).
//
// Branch and prune over batches of boxes, depth first (solve/box_list.hpp).
// Each batch of boxes goes through, all boxes of a stage at once:
//   1. the forward-backward contractor on f(x) in [0, 0], which removes
//      only points where f is not 0 or not defined;
//   2. the decorated Jacobian J(X) and the values F(X) over each box, and f
//      at its midpoint c: a box where some F_i(X) misses 0 holds no root; a
//      box where f overflows at c (its enclosure there is unbounded) is set
//      aside undecided once coarse (solve/bisect.hpp), since no box around c
//      can be decided, and so is any box with an unbounded enclosure once
//      many such boxes were cut; such boxes are cut across the side widest
//      relative to the search box's;
//   3. where J(X) is decorated dac or better (f continuously differentiable
//      on the whole box): the mean-value form F(c) + J(X)(X - c), which
//      excludes like F(X), then the Krawczyk operator or the Hansen-Sengupta
//      sweep (solve/newton.hpp), which excludes the box, proves it holds
//      exactly one root, or narrows it;
//   4. a box narrowed to at most half of the box taken from the buffer on
//      every side, or to within tol, is near a root that may lie on or near
//      its face, where no proof in that box can succeed: it is inflated
//      (epsilon-inflation: grown, then for a few rounds the hull of it and
//      the operator's image, grown) and tried again; a proof in the inflated
//      box settles it, and otherwise it goes back to the buffer or, within
//      tol, is set aside as undecided. Any other box is cut off centre
//      (solve/bisect.hpp) across its variable of largest relative smear, or
//      set aside once no side is wider than tol.
// A box proved to hold one root, its domain U, is refined by iterating the
// operator to a box R (K(R) within R, so the root stays in R) until R is no
// wider than tol or stops shrinking. A box of the buffer within some U holds
// no root but U's, which R holds, and is dropped.
//
// At the end, proofs of the same root are merged (solve/root_proofs.hpp). A
// root proved in a domain reaching out of the search box is kept where R
// lies within the box, dropped where R misses it (its only root lies
// outside), kept as the point p where R straddles the box's face and f
// evaluates to exactly 0 at p, the point of R on the faces it crosses (at
// R's centre along the other variables), and undecided otherwise. Undecided boxes within some U are dropped,
// and nearby ones are merged into the hulls of their clusters
// (solve/merge_boxes.hpp), separately for each reason.
//
// Results: unique boxes each hold exactly one root of f; every root of f in
// the search box lies in some reported box (unique or undecided). Undecided
// boxes say why: tolerance (no side wider than tol and nothing decided: a
// multiple root, a root on the search box's face, or two roots closer than
// tol), not_differentiable (the same, where the Jacobian was not certified
// continuous on the box: a kink, an edge of f's domain), unbounded (f's
// enclosure over the box is unbounded: a pole, within tol, or a region where
// f overflows, set aside once coarse as solve/bisect.hpp says), max_boxes
// (left in the buffer when the search stopped after max_boxes boxes),
// max_time (the same after max_time seconds). The search checks its limits
// and for an interruption once per batch (solve/stop.hpp).
// Results come sorted by their lower corners; the same input gives the same
// results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/interval.hpp"
#include "solve/batch.hpp"
#include "solve/box_list.hpp"
#include "solve/newton.hpp"
#include "solve/stop.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

enum class RootStatus : std::uint8_t { unique, unknown };
enum class RootReason : std::uint8_t { none, tolerance, not_differentiable, max_boxes, unbounded, max_time };

struct RootOptions {
    NewtonMethod method = NewtonMethod::krawczyk;
    double tol = 1e-10;
    Limits limits;   // max_boxes, max_time, progress
};

struct Roots {
    BoxList boxes;                    // sorted by their lower corners
    std::vector<RootStatus> status;   // per box
    std::vector<RootReason> reason;   // none for unique boxes
    std::size_t processed = 0;        // boxes taken from the search buffer
    bool complete = true;             // false when a limit stopped the search
    Limit limit = Limit::none;        // the limit that stopped it

    explicit Roots(std::size_t n) : boxes(n) {}
};

// box: n bounded nonempty intervals; the tape has n inputs and n outputs,
// tol > 0, max_boxes >= 1 and max_time > 0: std::invalid_argument otherwise.
Roots find_roots(const Tape& tape, const Interval* box, const RootOptions& options, Workspace& ws);

}  // namespace varnelo::solve
