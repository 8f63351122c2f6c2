// Set inversion by a paving (SIVIA with contractors): an outer and inner
// description of {x in box : f(x) in targets} (see solve/tape.hpp).
//
// Boxes are taken from a stack in batches. Each is narrowed by the contractor
// on f(x) in targets (what it removes holds no point of the set), then
// evaluated decorated: a box where every output is defined (def or better)
// and lies within its target is inner. Otherwise the contractor on each
// complementary half-line (f_k(x) <= lo_k, f_k(x) >= hi_k) narrows it again:
// what none of them keeps is a union of boxes without a point outside the
// set, except where f is undefined; on a box where f is defined everywhere
// those pieces are inner too. What remains is boundary once its widest side
// is below eps, and is bisected at the midpoint of its widest side
// otherwise. Where f's enclosure over the box is unbounded, the side cut is
// the widest relative to the search box's, and a box coarse already
// (solve/bisect.hpp) on which f overflows at the centre is boundary: no
// piece around that point can be decided. The inner and boundary boxes
// together cover the set.
#pragma once

#include <cstddef>
#include <vector>

#include "solve/batch.hpp"
#include "solve/stop.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

struct Paving {
    std::vector<double> inner_lo, inner_hi;        // row-major, n per box
    std::vector<double> boundary_lo, boundary_hi;
    std::size_t boxes = 0;                          // boxes taken from the stack
    bool complete = true;                           // false when a limit stopped it
    Limit limit = Limit::none;                      // the limit that stopped it
};

// box: n intervals; targets: m intervals; eps > 0. Once a limit is reached
// (max_boxes boxes, max_time seconds: solve/stop.hpp, checked with an
// interruption once per batch) the boxes still on the stack are returned as
// boundary boxes.
Paving pave(const Tape& tape, const Interval* box, const Interval* targets, double eps, const Limits& limits,
            Workspace& ws);

}  // namespace varnelo::solve
