// The forward-backward (HC4) contractor of a tape (see solve/tape.hpp).
//
// The forward pass encloses every node over the box; each output is then
// intersected with its target, and a backward pass visits the nodes from the
// last to the first, narrowing each operand with the kernel's reverse
// operation for its place (reverse_arith.hpp, reverse_power.hpp,
// reverse_elementary.hpp, reverse_trig.hpp). A node used several times is
// narrowed by each use, and every use lies after it, so it is complete
// before it narrows its own operands. Each reverse operation keeps every
// point whose image lies in the narrowed value, so no point x of the box with
// f(x) in the targets is lost. Where a node becomes empty (or is empty on the
// whole box: f is nowhere defined there), no such point exists and the whole
// box becomes EMPTY. Constants are not narrowed; rounding and sign functions
// pass their operand's value through unchanged.
#pragma once

#include <cstddef>

#include "solve/batch.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// targets: m intervals. out (count x n, no decorations) may be the boxes'
// own buffers. passes: forward-backward rounds, at least 1. centred: then
// also the centred-form contraction of solve/derivative.hpp.
void contract(const Tape& tape, const Interval* targets, const Boxes& boxes, const Results& out, Workspace& ws,
              Threads threads = Threads::one, int passes = 1, bool centred = false);

}  // namespace varnelo::solve
