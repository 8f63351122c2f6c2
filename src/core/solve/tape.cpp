/*
 * Implements the recording side of tapes. The per-operation tables (arity, name and cost) are
 * expanded from the operation list macro. TapeBuilder appends nodes while a hash index maps each
 * node's key to the node already made, so a repeated operation or constant returns its earlier
 * index. finish() marks the nodes the outputs reach, copies them in their old order with
 * renumbered operands, and builds each node's sorted set of variables and the tape's total cost.
 */
#include "solve/tape.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <stdexcept>
#include <string>

namespace varnelo::solve {

// Each recordable operation returns the arity given in the macro list; the final return is reached
// only for a value outside the enumeration.
int arity(Op op) noexcept {
    switch (op) {
#define VARNELO_TAPE_ARITY(name, n, loop) \
    case Op::name: return n;
        VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_ARITY)
#undef VARNELO_TAPE_ARITY
        case Op::input:
        case Op::constant: return 0;
    }
    return 0;
}

const char* name(Op op) noexcept {
    switch (op) {
#define VARNELO_TAPE_NAME(name, n, loop) \
    case Op::name: return #name;
        VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_NAME)
#undef VARNELO_TAPE_NAME
        case Op::input: return "input";
        case Op::constant: return "constant";
    }
    return "?";
}

namespace {

// Work of one element, in interval additions (the array loops' scale).
std::size_t element_cost(Op op) noexcept {
    // Summed over the kept nodes in finish() to give Tape::cost(); variables and constants add
    // nothing.
    switch (op) {
#define VARNELO_TAPE_COST(name, n, loop) \
    case Op::name: return array::VARNELO_LOOP_COST(loop);
        VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_COST)
#undef VARNELO_TAPE_COST
        case Op::input:
        case Op::constant: return 0;
    }
    return 0;
}

}  // namespace

// Folds each of the four key words into the state with an xor, a multiply and a shifted term, so
// every word affects the hash; keys that collide are still told apart by the defaulted four-word
// equality.
std::size_t TapeBuilder::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = 0x9e3779b97f4a7c15u;
    for (std::uint64_t w : k.words) h = (h ^ w) * 0x100000001b3u + (h >> 29);
    return static_cast<std::size_t>(h);
}

// The variables take nodes 0 .. inputs-1, with node j holding j in n, so every later node's index
// is at least inputs.
TapeBuilder::TapeBuilder(std::size_t inputs) : inputs_(inputs) {
    if (inputs == 0) throw std::invalid_argument("a function needs at least one variable");
    if (inputs > MAX_INPUTS)
        throw std::invalid_argument("a function takes at most " + std::to_string(MAX_INPUTS) + " variables");
    for (std::size_t j = 0; j < inputs; ++j)
        nodes_.push_back({Op::input, {0, 0, 0}, static_cast<std::int64_t>(j), {}});
}

// The proposed index is the current size, which is exactly where the node lands if it is new. For
// a key already present, the earlier index is returned and the node is dropped: apply(Op::add, 0,
// 1) made twice returns the same index both times.
std::uint32_t TapeBuilder::add(const Node& node, const Key& key) {
    const auto [it, inserted] = index_.try_emplace(key, static_cast<std::uint32_t>(nodes_.size()));
    if (inserted) nodes_.push_back(node);
    return it->second;
}

std::uint32_t TapeBuilder::constant(const DecoratedInterval& value) {
    // Canonical bits: every empty set alike, +0 for -0.
    const Interval x = make_interval(value.interval.lo, value.interval.hi);
    const Node node{Op::constant, {0, 0, 0}, 0, {x, value.decoration}};
    const Key key{{static_cast<std::uint64_t>(Op::constant), std::bit_cast<std::uint64_t>(x.lo),
                   std::bit_cast<std::uint64_t>(x.hi),
                   static_cast<std::uint64_t>(static_cast<std::uint32_t>(decoration_value(value.decoration)))}};
    return add(node, key);
}

std::uint32_t TapeBuilder::apply(Op op, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int64_t n) {
    if (op == Op::input || op == Op::constant) throw std::invalid_argument("not an operation");
    const int k = arity(op);
    // Operand slots beyond the arity are forced to 0, and n is forced to 0 for anything but pown,
    // so stray arguments cannot produce different keys for the same operation.
    const std::uint32_t args[3] = {a, k > 1 ? b : 0u, k > 2 ? c : 0u};
    for (int i = 0; i < k; ++i)
        if (args[i] >= nodes_.size()) throw std::invalid_argument("operand " + std::to_string(args[i]) + " not recorded");
    if (op == Op::pown && !pown_exponent_in_range(n)) throw std::invalid_argument("pown exponent out of range");
    if (op != Op::pown) n = 0;
    const Node node{op, {args[0], args[1], args[2]}, n, {}};
    // The operation code takes the low 8 bits and the first operand sits above it. For example,
    // add(0, 1) gives the words {add | 0 << 8, 1, 0, 0}.
    const Key key{{static_cast<std::uint64_t>(op) | (std::uint64_t{args[0]} << 8), std::uint64_t{args[1]},
                   std::uint64_t{args[2]}, static_cast<std::uint64_t>(n)}};
    return add(node, key);
}

Tape TapeBuilder::finish(const std::vector<std::uint32_t>& outputs) const {
    if (outputs.empty()) throw std::invalid_argument("a function needs at least one output");
    for (std::uint32_t o : outputs)
        if (o >= nodes_.size()) throw std::invalid_argument("output " + std::to_string(o) + " not recorded");
    // Keep the variables and every node an output reaches; renumber in order.
    std::vector<bool> used(nodes_.size(), false);
    for (std::size_t j = 0; j < inputs_; ++j) used[j] = true;
    for (std::uint32_t o : outputs) used[o] = true;
    // Walking backwards works in a single pass because operands are always earlier: a node's
    // operands are marked before the loop reaches them.
    for (std::size_t k = nodes_.size(); k-- > inputs_;) {
        if (!used[k]) continue;
        for (int i = 0; i < arity(nodes_[k].op); ++i) used[nodes_[k].arg[i]] = true;
    }
    Tape tape;
    tape.inputs_ = inputs_;
    // Only entries of kept nodes are read, because every operand of a kept node was marked as
    // kept.
    std::vector<std::uint32_t> renumbered(nodes_.size(), 0);
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        if (!used[k]) continue;
        Node node = nodes_[k];
        for (int i = 0; i < arity(node.op); ++i) node.arg[i] = renumbered[node.arg[i]];
        renumbered[k] = static_cast<std::uint32_t>(tape.nodes_.size());
        tape.nodes_.push_back(node);
        tape.cost_ += element_cost(node.op);
        // A variable starts with its own index, and each operand's sorted set is merged in with
        // set_union, which keeps the result sorted and free of duplicates. For example, x0 * x1
        // gives {0, 1}, and (x0 * x1) + x0 still gives {0, 1}. The operands have already been
        // renumbered, so they index the new dependencies_.
        std::vector<std::uint32_t> deps;
        if (node.op == Op::input) deps.push_back(static_cast<std::uint32_t>(node.n));
        for (int i = 0; i < arity(node.op); ++i) {
            const std::vector<std::uint32_t>& d = tape.dependencies_[node.arg[i]];
            std::vector<std::uint32_t> merged;
            std::set_union(deps.begin(), deps.end(), d.begin(), d.end(), std::back_inserter(merged));
            deps.swap(merged);
        }
        tape.dependencies_.push_back(std::move(deps));
    }
    // Outputs may name the same node more than once; each entry is mapped on its own.
    for (std::uint32_t o : outputs) tape.outputs_.push_back(renumbered[o]);
    return tape;
}

}  // namespace varnelo::solve
