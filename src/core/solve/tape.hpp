// Functions of several variables recorded as a tape, and the solvers' entry
// points.
//
// A tape is data: an array of nodes in evaluation order, each an operation
// code with the indices of its operands (earlier nodes) and, for a constant,
// its exact enclosure. Nodes 0 .. n-1 are the variables; the outputs are m of
// the nodes. TapeBuilder records a tape one operation at a time, keeping each
// common subexpression once (the same operation on the same operands, or the
// same constant, returns the node made before); finish() drops the nodes that
// no output uses and returns the immutable Tape.
//
// Every evaluation runs the tape's loop over nodes on a batch of boxes at
// once: the boxes are cut into chunks, and each node's values over a chunk are
// formed by the array loops of array/loops.hpp on the kernel's rows (op.bare,
// evaluate_decorated), so a box's result is bit for bit the result of the same
// operations on interval arrays. Batches are plain row-major buffers:
//
//   Boxes{lo, hi, decoration, count}   box i, variable j at [i * n + j];
//                                      decoration may be null (each variable
//                                      then takes new_decoration of its
//                                      interval: com when bounded)
//   Results{lo, hi, decoration}        row-major outputs of the same count
//
// The entry points (solve/evaluate.hpp, solve/derivative.hpp,
// solve/contract.hpp, solve/pave.hpp), all callable from any thread; each
// takes a Workspace that holds its scratch memory between calls (one per
// thread) and a Threads choice (Threads::one runs on the calling thread,
// Threads::all splits a large batch over the hardware threads):
//
//   evaluate(tape, boxes, out, ws)              bare enclosures, out: count x m
//   evaluate_decorated(tape, boxes, out, ws)    with decorations (out.decoration set)
//   jacobian(tape, boxes, values, jac, ws)      decorated values (count x m) and
//                                               the Jacobian (count x m x n) in
//                                               forward mode; jac.decoration is
//                                               dac or com only where every
//                                               derivative on the path exists and
//                                               is continuous on the whole box
//   mean_value(tape, boxes, out, ws)            the centred form at each box's
//                                               midpoint, intersected with the
//                                               natural enclosure
//   contract(tape, targets, boxes_in_out, ws)   HC4: one forward and one
//                                               backward pass; a box with no
//                                               point x with f(x) in targets may
//                                               become EMPTY in every variable
//   evaluate_point(tape, x, f)                  plain binary64 values at a point
//   gradient_point(tape, x, f, jac)             and their forward-mode derivatives
//   pave(tape, box, targets, eps, max_boxes)    set inversion
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "array/catalogue.hpp"
#include "kernel/interval.hpp"

namespace varnelo::solve {

// Every recordable operation as X(name, arity, loop): the operations of the
// array catalogue (array/catalogue.hpp) that are functions of points, with
// the same names. An operation of the kernel whose result is a set rather
// than the image of a point function (hull, intersection, the cancellative
// and reverse operations) is not here. Each has its record of rules in
// solve/ops/ (its kernel row, derivative, point value, reverse, ...).
#define VARNELO_TAPE_OPERATIONS(X) VARNELO_OPERATIONS(X, VARNELO_NOT_RECORDABLE)

enum class Op : std::uint8_t {
    input,
    constant,
#define VARNELO_TAPE_ENUM(name, arity, loop) name,
    VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_ENUM)
#undef VARNELO_TAPE_ENUM
};

// Operands of an operation (0 for input and constant).
int arity(Op op) noexcept;
// The operation's name as recorded ("add", "sin", ...; "input", "constant").
const char* name(Op op) noexcept;

struct Node {
    Op op;
    std::uint32_t arg[3];         // operand nodes, each earlier than this one
    std::int64_t n;               // the exponent of pown; the variable of an input
    DecoratedInterval constant;   // the value of a constant
};

// The recorded function: nodes in evaluation order, the variables first.
class Tape {
public:
    std::size_t inputs() const noexcept { return inputs_; }
    std::size_t outputs() const noexcept { return outputs_.size(); }
    const std::vector<Node>& nodes() const noexcept { return nodes_; }
    const std::vector<std::uint32_t>& output_nodes() const noexcept { return outputs_; }
    // The variables that node k depends on, in increasing order.
    const std::vector<std::uint32_t>& dependencies(std::size_t k) const noexcept { return dependencies_[k]; }
    // Work per box of a forward pass, in units of one interval addition.
    std::size_t cost() const noexcept { return cost_; }

private:
    friend class TapeBuilder;
    std::size_t inputs_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> outputs_;
    std::vector<std::vector<std::uint32_t>> dependencies_;
    std::size_t cost_ = 0;
};

// Variables of a tape at most: checked before any node is made (a box of
// this many sides is already 16 MiB, its Jacobian beyond any memory).
inline constexpr std::size_t MAX_INPUTS = std::size_t{1} << 20;

// Records a tape. Operand indices must name nodes already recorded, and pown
// exponents lie within the kernel's range: std::invalid_argument otherwise.
class TapeBuilder {
public:
    explicit TapeBuilder(std::size_t inputs);

    std::size_t size() const noexcept { return nodes_.size(); }
    std::uint32_t constant(const DecoratedInterval& value);
    std::uint32_t apply(Op op, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::int64_t n = 0);
    // The tape computing the given nodes, in that order (at least one).
    Tape finish(const std::vector<std::uint32_t>& outputs) const;

private:
    struct Key {
        std::uint64_t words[4];
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    std::uint32_t add(const Node& node, const Key& key);

    std::size_t inputs_;
    std::vector<Node> nodes_;
    std::unordered_map<Key, std::uint32_t, KeyHash> index_;
};

}  // namespace varnelo::solve
