#include "solve/contract.hpp"

#include <vector>

#include "interrupt/check.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"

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

// Narrows the operands of node k on box i from its value c.
void reverse(const Node& node, std::size_t k, std::size_t i, Values& v) {
    const Interval c = v.get(k, i);
    const std::size_t a = node.arg[0], b = node.arg[1], d = node.arg[2];
    const auto unary = [&](Interval (*rev)(const Interval&, const Interval&)) { v.set(a, i, rev(c, v.get(a, i))); };
    // Each operand in turn, from the other operands' values as narrowed so far.
    const auto binary = [&](Interval (*first)(const Interval&, const Interval&, const Interval&),
                            Interval (*second)(const Interval&, const Interval&, const Interval&)) {
        v.set(a, i, first(v.get(b, i), c, v.get(a, i)));
        v.set(b, i, second(v.get(a, i), c, v.get(b, i)));
    };
    switch (node.op) {
        case Op::add: binary(add_rev, add_rev); return;
        case Op::sub: binary(sub_rev_minuend, sub_rev_subtrahend); return;
        case Op::mul: binary(mul_rev, mul_rev); return;
        case Op::div: binary(div_rev_dividend, div_rev_divisor); return;
        case Op::min: binary(min_rev, min_rev); return;
        case Op::max: binary(max_rev, max_rev); return;
        case Op::hypot: binary(hypot_rev, hypot_rev); return;
        case Op::pow: binary(pow_rev_base, pow_rev_exponent); return;
        case Op::atan2: binary(atan2_rev_y, atan2_rev_x); return;
        case Op::fma:
            v.set(d, i, fma_rev_addend(v.get(a, i), v.get(b, i), c, v.get(d, i)));
            v.set(a, i, fma_rev_factor(v.get(b, i), v.get(d, i), c, v.get(a, i)));
            v.set(b, i, fma_rev_factor(v.get(a, i), v.get(d, i), c, v.get(b, i)));
            return;
        case Op::neg: unary(neg_rev); return;
        case Op::recip: unary(recip_rev); return;
        case Op::abs: unary(abs_rev); return;
        case Op::sqr: unary(sqr_rev); return;
        case Op::sqrt: unary(sqrt_rev); return;
        case Op::pown: v.set(a, i, pown_rev(c, v.get(a, i), node.n)); return;
        case Op::exp: unary(exp_rev); return;
        case Op::exp2: unary(exp2_rev); return;
        case Op::exp10: unary(exp10_rev); return;
        case Op::expm1: unary(expm1_rev); return;
        case Op::log: unary(log_rev); return;
        case Op::log2: unary(log2_rev); return;
        case Op::log10: unary(log10_rev); return;
        case Op::log1p: unary(log1p_rev); return;
        case Op::cbrt: unary(cbrt_rev); return;
        case Op::sin: unary(sin_rev); return;
        case Op::cos: unary(cos_rev); return;
        case Op::tan: unary(tan_rev); return;
        case Op::asin: unary(asin_rev); return;
        case Op::acos: unary(acos_rev); return;
        case Op::atan: unary(atan_rev); return;
        case Op::sinh: unary(sinh_rev); return;
        case Op::cosh: unary(cosh_rev); return;
        case Op::tanh: unary(tanh_rev); return;
        case Op::asinh: unary(asinh_rev); return;
        case Op::acosh: unary(acosh_rev); return;
        case Op::atanh: unary(atanh_rev); return;
        case Op::erf: unary(erf_rev); return;
        case Op::erfc: unary(erfc_rev); return;
        default: return;  // input, constant, rounding and sign functions
    }
}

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
        for (std::size_t i = 0; i < length; ++i)
            if (!dead[i]) reverse(node, k, i, v);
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
