// Forward-mode derivatives of a tape: interval Jacobians over batches of
// boxes with their decorations, the centred (mean-value) form, and binary64
// gradients at points (see solve/tape.hpp).
//
// Each node carries its value and the enclosures of its partial derivatives
// with respect to the variables it depends on (solve/tape.hpp's
// dependencies), formed by the chain rule with the kernel's operations over
// the chunk. Alongside runs a derivative decoration: the least of the node's
// value decoration, its operands' derivative decorations, and trv wherever
// the operation may fail to be differentiable on the box (abs, sign and
// cbrt at 0, sqrt at 0, asin and acos at +-1, acosh at 1, min and max where
// the operands may tie, hypot at the origin, x^y at a base <= 0 where the
// exponent varies, a rounding function at a jump: each operation's smooth
// rule in its record, solve/ops/).
// So dac or com certifies that every partial derivative exists and is
// continuous on the whole box, and an entry is no better than dac where it is
// unbounded. Where that fails, the enclosure is still one of the generalized
// gradient (hulls across ties and kinks), but it certifies nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "solve/batch.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// values: count x m decorated intervals (decoration may be null); jac:
// count x m x n intervals with their decorations (decoration may be null).
// Where an output's value is EMPTY (an empty box, or f defined nowhere on
// it) its row of the Jacobian is EMPTY too. values.lo null: the values are
// not stored; both decorations null: none are formed (a bare forward pass).
void jacobian(const Tape& tape, const Boxes& boxes, const Results& values, const Results& jac, Workspace& ws,
              Threads threads = Threads::one);

// f(c) + J(X) (X - c) at the midpoint c of each box, intersected with the
// natural enclosure where the derivatives are certified (dac or better);
// the natural enclosure elsewhere. out: count x m, with the natural
// decorations when out.decoration is set.
void mean_value(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws,
                Threads threads = Threads::one);

// The centred-form contraction of a chunk whose variables are loaded in ws
// (solve/batch.hpp), after prepare_centred: where every derivative of an
// output is certified on the box (dac or better), f(x) lies in
// f(c) + J(X) (x - c) for each x of X (mean value theorem, c its midpoint),
// so x - c keeps only offsets d with f(c) + J d meeting the target; each
// d_j is narrowed by the reverse product against the rest of the sum. Boxes
// found to hold no point get dead[i] set; the variables' slots are narrowed.
void prepare_centred(const Tape& tape, Workspace& ws);
void centred_contract(const Tape& tape, const Interval* targets, std::size_t length, Workspace& ws,
                      unsigned char* dead);

// f and its Jacobian (m x n, row-major) at the point x in plain binary64
// arithmetic; the second form keeps its working memory in scratch between
// calls.
void gradient_point(const Tape& tape, const double* x, double* f, double* jac);
void gradient_point(const Tape& tape, const double* x, double* f, double* jac, std::vector<double>& scratch);

}  // namespace varnelo::solve
