// Enclosures of a tape's outputs over batches of boxes, bare and decorated,
// and its plain binary64 values at points (see solve/tape.hpp).
#pragma once

#include <cstddef>

#include "solve/batch.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// out: count x m intervals.
void evaluate(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws,
              Threads threads = Threads::one);
// out: count x m intervals and decorations.
void evaluate_decorated(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws,
                        Threads threads = Threads::one);

// The forward pass over one chunk already loaded (solve/batch.hpp): every
// node's value, bare or decorated.
void forward_bare(const Tape& tape, std::size_t length, Workspace& ws);
void forward_decorated(const Tape& tape, std::size_t length, Workspace& ws);
// Copies the outputs of the chunk into out, boxes first .. first + length.
void store_outputs(const Tape& tape, std::size_t first, std::size_t length, const Workspace& ws, const Results& out);

// f at the point x (n values) in plain binary64 arithmetic: each operation
// rounded to nearest or correctly rounded (CORE-MATH), constants at their
// midpoints; no enclosure. f: m values.
void evaluate_point(const Tape& tape, const double* x, double* f);

}  // namespace varnelo::solve
