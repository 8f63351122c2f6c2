#include "solve/compose.hpp"

#include <stdexcept>

#include "kernel/interval.hpp"
#include "solve/ops/all.hpp"

namespace varnelo::solve {

std::vector<std::uint32_t> replay(TapeBuilder& b, const Tape& tape) {
    const std::vector<Node>& nodes = tape.nodes();
    std::vector<std::uint32_t> to(nodes.size(), 0);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        if (node.op == Op::input) {
            to[k] = static_cast<std::uint32_t>(node.n);
        } else if (node.op == Op::constant) {
            to[k] = b.constant(node.constant);
        } else {
            to[k] = b.apply(node.op, to[node.arg[0]], to[node.arg[1]], to[node.arg[2]], node.n);
        }
    }
    return to;
}

Tape join_outputs(const std::vector<const Tape*>& tapes) {
    if (tapes.empty()) throw std::invalid_argument("no tape to join");
    TapeBuilder b(tapes.front()->inputs());
    std::vector<std::uint32_t> outputs;
    for (const Tape* t : tapes) {
        if (t->inputs() != tapes.front()->inputs()) throw std::invalid_argument("tapes of different variables");
        const std::vector<std::uint32_t> to = replay(b, *t);
        for (std::uint32_t o : t->output_nodes()) outputs.push_back(to[o]);
    }
    return b.finish(outputs);
}

namespace {

constexpr std::uint32_t NONE = 0xffffffffu;

// The adjoints of a tape's nodes, accumulated as nodes of a builder.
class Adjoints {
public:
    Adjoints(TapeBuilder& b, const Tape& tape, std::vector<std::uint32_t> to)
        : b_(b), tape_(tape), to_(std::move(to)), adjoint_(tape.nodes().size(), NONE) {}

    std::uint32_t of(std::size_t k) const noexcept { return adjoint_[k]; }
    // A derivative rule asked for a node outside the kernel's range.
    bool out_of_range() const noexcept { return out_of_range_; }
    void seed(std::size_t k) { adjoint_[k] = constant(1); }

    // What a record's adjoint column sees of node k: its adjoint w, the new
    // nodes of its operands a, b and of its value v, the constants 1 and 2,
    // and the means to record nodes and to add a term to operand q's adjoint.
    struct Adjoint {
        Adjoints& self;
        const Node& node;
        std::uint32_t w, a, b, v, one, two;

        std::uint32_t op(Op o, std::uint32_t x, std::uint32_t y = 0) { return self.op(o, x, y); }
        std::uint32_t pown(std::uint32_t x, std::int64_t n) { return self.pown(x, n); }
        std::uint32_t constant(double x) { return self.constant(x); }
        std::uint32_t constant(const Interval& x) { return self.constant(x); }
        void add(std::size_t q, std::uint32_t term) { self.add(node.arg[q], term); }
    };

    // Adds the contributions of node k's adjoint to its operands' adjoints.
    void propagate(std::size_t k) {
        const Node& node = tape_.nodes()[k];
        const std::uint32_t w = adjoint_[k];
        if (w == NONE || node.op == Op::input || node.op == Op::constant) return;
        const std::size_t p = node.arg[0], q = node.arg[1];
        const std::uint32_t a = to_[p], b = to_[q], v = to_[k];
        const std::uint32_t one = constant(1), two = constant(2);
        Adjoint g{*this, node, w, a, b, v, one, two};
        ops::visit(node.op, [&]<class R>(R) { R::adjoint(g); });
    }

private:
    std::uint32_t op(Op o, std::uint32_t a, std::uint32_t b = 0) { return b_.apply(o, a, b); }
    // Where n is out of the kernel's range, marks the gradient as having none
    // and gives a stand-in node (the tape is then dropped).
    std::uint32_t pown(std::uint32_t a, std::int64_t n) {
        if (!pown_exponent_in_range(n)) {
            out_of_range_ = true;
            return a;
        }
        return b_.apply(Op::pown, a, 0, 0, n);
    }
    std::uint32_t constant(double x) { return constant(Interval{x, x}); }
    std::uint32_t constant(const Interval& x) { return b_.constant(with_new_decoration(x)); }
    // Adds term to the adjoint of node k, unless k depends on no variable.
    void add(std::size_t k, std::uint32_t term) {
        if (tape_.dependencies(k).empty()) return;
        adjoint_[k] = adjoint_[k] == NONE ? term : b_.apply(Op::add, adjoint_[k], term);
    }

    TapeBuilder& b_;
    const Tape& tape_;
    std::vector<std::uint32_t> to_;
    std::vector<std::uint32_t> adjoint_;
    bool out_of_range_ = false;
};

}  // namespace

std::optional<Tape> gradient_tape(const Tape& tape, std::size_t output) {
    if (output >= tape.outputs()) throw std::invalid_argument("no such output");
    TapeBuilder b(tape.inputs());
    Adjoints adjoints(b, tape, replay(b, tape));
    const std::size_t out = tape.output_nodes()[output];
    adjoints.seed(out);
    for (std::size_t k = out + 1; k-- > tape.inputs();) adjoints.propagate(k);
    if (adjoints.out_of_range()) return std::nullopt;
    std::vector<std::uint32_t> gradient;
    for (std::size_t j = 0; j < tape.inputs(); ++j) {
        const std::uint32_t a = adjoints.of(j);
        gradient.push_back(a == NONE ? b.constant(with_new_decoration({0.0, 0.0})) : a);
    }
    return b.finish(gradient);
}

}  // namespace varnelo::solve
