#include "solve/compose.hpp"

#include <stdexcept>

#include "kernel/interval.hpp"

namespace varnelo::solve {

std::vector<std::uint32_t> replay(TapeBuilder& b, const Tape& tape) {
    const std::vector<Node>& nodes = tape.nodes();
    std::vector<std::uint32_t> to(nodes.size(), 0);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        switch (node.op) {
            case Op::input: to[k] = static_cast<std::uint32_t>(node.n); break;
            case Op::constant: to[k] = b.constant(node.constant); break;
            default: to[k] = b.apply(node.op, to[node.arg[0]], to[node.arg[1]], to[node.arg[2]], node.n);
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
    void seed(std::size_t k) { adjoint_[k] = constant(1); }

    // Adds the contributions of node k's adjoint to its operands' adjoints.
    void propagate(std::size_t k) {
        const Node& node = tape_.nodes()[k];
        const std::uint32_t w = adjoint_[k];
        if (w == NONE || node.op == Op::input || node.op == Op::constant) return;
        const std::size_t p = node.arg[0], q = node.arg[1], r = node.arg[2];
        const std::uint32_t a = to_[p], b = to_[q], v = to_[k];
        const std::uint32_t one = constant(1), two = constant(2);
        switch (node.op) {
            case Op::add: add(p, w); add(q, w); return;
            case Op::sub: add(p, w); add(q, op(Op::neg, w)); return;
            case Op::mul: add(p, op(Op::mul, w, b)); add(q, op(Op::mul, w, a)); return;
            case Op::div: {
                const std::uint32_t s = op(Op::div, w, b);
                add(p, s);
                add(q, op(Op::neg, op(Op::mul, s, v)));
                return;
            }
            case Op::fma: add(p, op(Op::mul, w, b)); add(q, op(Op::mul, w, a)); add(r, w); return;
            case Op::neg: add(p, op(Op::neg, w)); return;
            case Op::recip: add(p, op(Op::neg, op(Op::mul, w, op(Op::sqr, v)))); return;
            case Op::abs: add(p, op(Op::mul, w, op(Op::sign, a))); return;
            case Op::sqr: add(p, op(Op::mul, w, op(Op::mul, two, a))); return;
            case Op::sqrt: add(p, op(Op::div, w, op(Op::mul, two, v))); return;
            case Op::pown:
                if (node.n == 0) return;
                if (node.n == 1) {
                    add(p, w);
                    return;
                }
                add(p, op(Op::mul, w, op(Op::mul, constant(static_cast<double>(node.n)), pown(a, node.n - 1))));
                return;
            case Op::pow:
                add(p, op(Op::mul, w, op(Op::mul, b, op(Op::pow, a, op(Op::sub, b, one)))));
                add(q, op(Op::mul, w, op(Op::mul, v, op(Op::log, a))));
                return;
            case Op::min:
            case Op::max: {
                // The operand selected: (1 - s) / 2 for a, (1 + s) / 2 for b
                // with s = sign(a - b), swapped for max.
                const std::uint32_t s = op(Op::sign, op(Op::sub, a, b)), half = constant(0.5);
                const std::uint32_t less = op(Op::mul, half, op(Op::sub, one, s));
                const std::uint32_t more = op(Op::mul, half, op(Op::add, one, s));
                const bool minimum = node.op == Op::min;
                add(p, op(Op::mul, w, minimum ? less : more));
                add(q, op(Op::mul, w, minimum ? more : less));
                return;
            }
            case Op::exp: add(p, op(Op::mul, w, v)); return;
            case Op::exp2: add(p, op(Op::mul, w, op(Op::mul, v, constant(log(Interval{2.0, 2.0}))))); return;
            case Op::exp10: add(p, op(Op::mul, w, op(Op::mul, v, constant(log(Interval{10.0, 10.0}))))); return;
            case Op::expm1: add(p, op(Op::mul, w, op(Op::add, v, one))); return;
            case Op::log: add(p, op(Op::div, w, a)); return;
            case Op::log2: add(p, op(Op::div, w, op(Op::mul, a, constant(log(Interval{2.0, 2.0}))))); return;
            case Op::log10: add(p, op(Op::div, w, op(Op::mul, a, constant(log(Interval{10.0, 10.0}))))); return;
            case Op::log1p: add(p, op(Op::div, w, op(Op::add, a, one))); return;
            case Op::cbrt: add(p, op(Op::div, w, op(Op::mul, constant(3), op(Op::sqr, v)))); return;
            case Op::sin: add(p, op(Op::mul, w, op(Op::cos, a))); return;
            case Op::cos: add(p, op(Op::neg, op(Op::mul, w, op(Op::sin, a)))); return;
            case Op::tan: add(p, op(Op::mul, w, op(Op::add, one, op(Op::sqr, v)))); return;
            case Op::asin:
            case Op::acos: {
                const std::uint32_t d = op(Op::div, w, op(Op::sqrt, op(Op::sub, one, op(Op::sqr, a))));
                add(p, node.op == Op::asin ? d : op(Op::neg, d));
                return;
            }
            case Op::atan: add(p, op(Op::div, w, op(Op::add, one, op(Op::sqr, a)))); return;
            case Op::atan2: {  // y = a, x = b: (x dy - y dx) / (x^2 + y^2)
                const std::uint32_t r2 = op(Op::add, op(Op::sqr, a), op(Op::sqr, b));
                add(p, op(Op::mul, w, op(Op::div, b, r2)));
                add(q, op(Op::neg, op(Op::mul, w, op(Op::div, a, r2))));
                return;
            }
            case Op::sinh: add(p, op(Op::mul, w, op(Op::cosh, a))); return;
            case Op::cosh: add(p, op(Op::mul, w, op(Op::sinh, a))); return;
            case Op::tanh: add(p, op(Op::mul, w, op(Op::sub, one, op(Op::sqr, v)))); return;
            case Op::asinh: add(p, op(Op::div, w, op(Op::sqrt, op(Op::add, one, op(Op::sqr, a))))); return;
            case Op::acosh: add(p, op(Op::div, w, op(Op::sqrt, op(Op::sub, op(Op::sqr, a), one)))); return;
            case Op::atanh: add(p, op(Op::div, w, op(Op::sub, one, op(Op::sqr, a)))); return;
            case Op::erf:
            case Op::erfc: {
                const std::uint32_t g = op(Op::mul, w, op(Op::mul, constant(div(Interval{2.0, 2.0}, sqrt(PI))),
                                                          op(Op::exp, op(Op::neg, op(Op::sqr, a)))));
                add(p, node.op == Op::erf ? g : op(Op::neg, g));
                return;
            }
            case Op::hypot:
                add(p, op(Op::mul, w, op(Op::div, a, v)));
                add(q, op(Op::mul, w, op(Op::div, b, v)));
                return;
            case Op::floor:
            case Op::ceil:
            case Op::trunc:
            case Op::round:
            case Op::round_ties_to_away:
            case Op::sign:
                // 0, decorated as the step function's own value.
                add(p, op(Op::mul, w, op(Op::mul, constant(0), v)));
                return;
            case Op::input:
            case Op::constant: return;
        }
    }

private:
    std::uint32_t op(Op o, std::uint32_t a, std::uint32_t b = 0) { return b_.apply(o, a, b); }
    std::uint32_t pown(std::uint32_t a, std::int64_t n) { return b_.apply(Op::pown, a, 0, 0, n); }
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
};

}  // namespace

Tape gradient_tape(const Tape& tape, std::size_t output) {
    if (output >= tape.outputs()) throw std::invalid_argument("no such output");
    TapeBuilder b(tape.inputs());
    Adjoints adjoints(b, tape, replay(b, tape));
    const std::size_t out = tape.output_nodes()[output];
    adjoints.seed(out);
    for (std::size_t k = out + 1; k-- > tape.inputs();) adjoints.propagate(k);
    std::vector<std::uint32_t> gradient;
    for (std::size_t j = 0; j < tape.inputs(); ++j) {
        const std::uint32_t a = adjoints.of(j);
        gradient.push_back(a == NONE ? b.constant(with_new_decoration({0.0, 0.0})) : a);
    }
    return b.finish(gradient);
}

}  // namespace varnelo::solve
