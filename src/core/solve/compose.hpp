// New tapes from recorded ones: one tape computing the outputs of several,
// and the tape of a gradient.
//
// Both replay the recorded nodes into a TapeBuilder, which keeps common
// subexpressions once: the objective and the constraints of a problem share
// their common nodes, and a gradient shares the function's nodes that its
// derivative rules use.
//
// The gradient tape is reverse-mode differentiation written as nodes: each
// node's adjoint (the derivative of the output with respect to it) is the sum
// over its uses of the user's adjoint times the partial derivative of the
// user's operation, formed from the operation's operands and value. Its
// outputs are the n partial derivatives, 0 for a variable the output does not
// use. Evaluated over a box it encloses the gradient wherever the function is
// differentiable; its own Jacobian (solve/derivative.hpp) encloses the
// Hessian. The rules keep what the decorations need: the step functions
// (floor, ..., sign) contribute 0 times their own value, so the gradient
// tape's decoration falls to def at their jumps as the function's does, and
// abs contributes sign(x), min and max the selections (1 -+ sign(a - b)) / 2,
// whose derivatives are not certified where the operation has a kink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "solve/tape.hpp"

namespace varnelo::solve {

// Records every node of tape into b (whose variables must be the tape's);
// returns the new index of each node of tape.
std::vector<std::uint32_t> replay(TapeBuilder& b, const Tape& tape);

// The tape whose outputs are the outputs of each tape in turn (each with the
// same variables, at least one tape).
Tape join_outputs(const std::vector<const Tape*>& tapes);

// The tape of the gradient of output `output` of tape: n outputs; none where
// a derivative rule needs a node the kernel cannot record (the derivative of
// pown(x, n) at the least exponent n needs pown(x, n - 1), out of range).
std::optional<Tape> gradient_tape(const Tape& tape, std::size_t output = 0);

}  // namespace varnelo::solve
