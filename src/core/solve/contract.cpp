#include "solve/contract.hpp"

#include <vector>

#include "interrupt/check.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"
#include "solve/ops/all.hpp"

namespace varnelo::solve {

namespace {

// The values of one chunk, read and narrowed element by element.
class Values {
public:
    Values(const Tape& tape, Workspace& ws) : tape_(tape), ws_(ws) {}

    Interval get(std::size_t k, std::size_t i) const noexcept {
        const std::size_t at = k * ws_.chunk + (is_constant(k) ? 0 : i);
        return {ws_.lo[at], ws_.hi[at]};
    }
    // Narrows node k (constants stay as they are) and tells whether it is empty.
    bool set(std::size_t k, std::size_t i, const Interval& x) noexcept {
        if (is_constant(k)) return is_empty(x);
        const Interval r = is_empty(x) ? EMPTY : x;
        ws_.lo[k * ws_.chunk + i] = r.lo;
        ws_.hi[k * ws_.chunk + i] = r.hi;
        return is_empty(r);
    }

private:
    bool is_constant(std::size_t k) const noexcept { return tape_.nodes()[k].op == Op::constant; }
    const Tape& tape_;
    Workspace& ws_;
};

// What a record's reverse column sees on box i: the node, its value, and
// its operands, read and narrowed through Values.
struct Reverse {
    const Node& node;
    std::size_t k, i;
    Values& v;

    Interval value() const noexcept { return v.get(k, i); }
    Interval get(std::size_t q) const noexcept { return v.get(node.arg[q], i); }
    void set(std::size_t q, const Interval& x) noexcept { v.set(node.arg[q], i, x); }
    // The operand from the node's value: rev(c, a).
    void unary(Interval (*rev)(const Interval&, const Interval&)) noexcept { set(0, rev(value(), get(0))); }
    // Each operand in turn, from the other operand's value as narrowed so far:
    // first(b, c, a), then second(a, c, b).
    void binary(Interval (*first)(const Interval&, const Interval&, const Interval&),
                Interval (*second)(const Interval&, const Interval&, const Interval&)) noexcept {
        const Interval c = value();
        set(0, first(get(1), c, get(0)));
        set(1, second(get(0), c, get(1)));
    }
};

void contract_chunk(const Tape& tape, const Interval* targets, std::size_t length, Workspace& ws,
                    std::vector<unsigned char>& dead) {
    const std::vector<Node>& nodes = tape.nodes();
    Values v(tape, ws);
    forward_bare(tape, length, ws);
    for (std::size_t i = 0; i < length; ++i) {
        bool empty = false;
        for (std::size_t o = 0; o < tape.outputs(); ++o) {
            const std::size_t k = tape.output_nodes()[o];
            empty |= v.set(k, i, intersection(v.get(k, i), targets[o]));
        }
        dead[i] |= empty;
    }
    for (std::size_t k = nodes.size(); k-- > tape.inputs();) {
        const Node& node = nodes[k];
        if (node.op == Op::constant) continue;
        ops::visit(node.op, [&]<class R>(R) {
            for (std::size_t i = 0; i < length; ++i) {
                if (dead[i]) continue;
                Reverse r{node, k, i, v};
                R::reverse(r);
            }
        });
    }
    for (std::size_t k = 0; k < nodes.size(); ++k)
        for (std::size_t i = 0; i < length; ++i) dead[i] |= is_empty(v.get(k, i));
}

}  // namespace

void contract(const Tape& tape, const Interval* targets, const Boxes& boxes, const Results& out, Workspace& ws,
              Threads threads, int passes, bool centred) {
    const std::size_t n = tape.inputs();
    for_chunks(
        tape, boxes.count, tape.cost() * (centred ? tape.inputs() + 6 : 3), threads, ws,
        [&](Workspace& w) {
            if (centred) {
                prepare_centred(tape, w);
            } else {
                prepare_values(tape, w);
            }
        },
        [&](std::size_t first, std::size_t length, Workspace& w) {
            std::vector<unsigned char> dead(length, 0);
            load_inputs(tape, boxes, first, length, w, true);
            for (int pass = 0; pass < passes; ++pass) {
                if (pass > 0) interrupt::check();  // many passes over one chunk run long
                contract_chunk(tape, targets, length, w, dead);
            }
            if (centred) centred_contract(tape, targets, length, w, dead.data());
            for (std::size_t i = 0; i < length; ++i)
                for (std::size_t j = 0; j < n; ++j) {
                    const Interval x = dead[i] ? EMPTY : Interval{w.lo[j * w.chunk + i], w.hi[j * w.chunk + i]};
                    out.lo[(first + i) * n + j] = x.lo;
                    out.hi[(first + i) * n + j] = x.hi;
                }
        });
}

}  // namespace varnelo::solve
