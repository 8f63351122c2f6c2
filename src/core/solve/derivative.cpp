/*
 * Encloses the derivatives of a tape's outputs over batches of boxes with the interval chain rule,
 * and uses them for Jacobians, mean-value enclosures, a centred contractor and point gradients.
 * Layout gives each node other than an input or constant one derivative slot per variable it
 * depends on, and prepare_derivatives sizes the workspace to match. ForwardMode runs after a
 * forward pass over a chunk and fills the slots node by node. jacobian, mean_value and
 * centred_contract each load a chunk, run a forward pass and then ForwardMode; the last two then
 * overwrite the input rows with midpoints and run a bare pass again, so the slots still hold
 * derivatives over the box while the values are taken at the centre. gradient_point applies the
 * same chain rule in plain doubles at a single point.
 */
#include "solve/derivative.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "array/loops.hpp"
#include "solve/evaluate.hpp"
#include "solve/mean_value.hpp"
#include "solve/ops/all.hpp"
#include "solve/point.hpp"

namespace varnelo::solve {

namespace {

using array::Operand;
using array::Output;

using ops::constant_operand;
using ops::Constants;
using ops::Factor;
using ops::values;

// Where a node's derivatives live: derivative p (of dependencies(k)[p]) of
// node k at slot first[k] + p, each slot a chunk of intervals.
struct Layout {
    // Index of node k's first slot. It is left 0 for inputs and constants, which have no slots;
    // derivative_of answers for them without reading a slot.
    std::vector<std::size_t> first;
    std::size_t slots = 0;
    // Scratch slots placed after all derivative slots: the rules build factors in 0 to 4, and
    // combine keeps its second and later terms in 5.
    std::size_t temporaries = 6;

    // Example: inputs x0 and x1, node 2 = x0 * x1 depending on {0, 1}, node 3 = sin(node 2) also
    // depending on {0, 1}. Then first[2] = 0, first[3] = 2 and slots = 4.
    explicit Layout(const Tape& tape) : first(tape.nodes().size(), 0) {
        for (std::size_t k = 0; k < tape.nodes().size(); ++k) {
            const Op op = tape.nodes()[k].op;
            if (op == Op::input || op == Op::constant) continue;
            first[k] = slots;
            slots += tape.dependencies(k).size();
        }
    }
};

void prepare_derivatives(const Tape& tape, const Layout& layout, Workspace& ws) {
    prepare_values(tape, ws);
    // The buffers only grow, so a workspace reused for a smaller tape keeps the larger size.
    const std::size_t size = (layout.slots + layout.temporaries) * ws.chunk;
    if (ws.d_lo.size() < size) {
        ws.d_lo.resize(size);
        ws.d_hi.resize(size);
    }
    const std::size_t nodes = tape.nodes().size() * ws.chunk;
    // One chunk-long row of derivative decorations per node, indexed like the value rows.
    if (ws.d_decoration.size() < nodes) ws.d_decoration.resize(nodes);
}

// The chain rule over one chunk, node by node, after the decorated forward pass.
class ForwardMode {
public:
    // decorated: also the derivative decorations, after a decorated forward
    // pass (a bare one leaves them out).
    ForwardMode(const Tape& tape, const Layout& layout, Workspace& ws, std::size_t length, bool decorated = true)
        : tape_(tape), layout_(layout), ws_(ws), length_(length), decorated_(decorated), c_(ops::constants()) {}

    // Runs in tape order. Every operand comes before its user, so its slots are complete before
    // they are read.
    void run() {
        const std::vector<Node>& nodes = tape_.nodes();
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const Node& node = nodes[k];
            if (node.op == Op::input || node.op == Op::constant) {
                // A constant's row is read with step 0, so only its first entry is copied; an
                // input copies one entry per box.
                if (decorated_)
                    std::memcpy(ws_.d_decoration.data() + k * ws_.chunk, ws_.decoration.data() + k * ws_.chunk,
                                node.op == Op::constant ? 1 : length_);
                continue;
            }
            if (decorated_) derivative_decoration(k);
            // Default factors are zero. An operand whose factor the rule leaves unset adds no
            // term, and a slot with no term becomes 0.
            std::array<Factor, 3> factors{};
            coefficients(k, factors);
            const std::vector<std::uint32_t>& deps = tape_.dependencies(k);
            // Slot p holds the derivative with respect to variable deps[p].
            for (std::size_t p = 0; p < deps.size(); ++p) combine(k, p, deps[p], factors);
        }
    }

    // Derivative p of node k as an operand (a slot of the chunk).
    Operand slot(std::size_t k, std::size_t p) const noexcept {
        const std::size_t at = (layout_.first[k] + p) * ws_.chunk;
        return {ws_.d_lo.data() + at, ws_.d_hi.data() + at, nullptr, 1};
    }

    // What a record's derivative column sees of node k: its operands a, b
    // (b = a for one operand) and value v over the chunk, temporaries 0 to 4
    // to form its factors in, and the factors f it sets, one per operand
    // (left zero: no dependence).
    struct Chain {
        const ForwardMode& mode;
        const Node& node;
        Operand a, b, v;
        std::size_t length;
        // True only for pow whose exponent depends on some variable.
        bool exponent_varies;
        const Constants& k;
        std::array<Factor, 3>& f;

        Output temp_output(std::size_t t) const noexcept { return mode.temp_output(t); }
        Operand temp(std::size_t t) const noexcept { return mode.temp(t); }
        // temp(t) = row(in...), returned as an operand.
        template <class Row, class... Operands>
        Operand into(std::size_t t, const Row& row, const Operands&... in) const {
            return mode.into(t, row, in...);
        }
    };

private:
    Output slot_output(std::size_t k, std::size_t p) const noexcept {
        const std::size_t at = (layout_.first[k] + p) * ws_.chunk;
        return {ws_.d_lo.data() + at, ws_.d_hi.data() + at, nullptr};
    }
    Output temp_output(std::size_t t) const noexcept {
        const std::size_t at = (layout_.slots + t) * ws_.chunk;
        return {ws_.d_lo.data() + at, ws_.d_hi.data() + at, nullptr};
    }
    Operand temp(std::size_t t) const noexcept {
        const Output o = temp_output(t);
        return {o.lo, o.hi, nullptr, 1};
    }
    Operand value(std::size_t k) const noexcept { return value_operand(tape_, ws_, k); }

    template <class Row, class... Operands>
    void apply(const Row& row, const Output& out, const Operands&... in) const {
        array::bare_loop(row, std::array<Operand, sizeof...(Operands)>{in...}, out, 0, length_);
    }
    // temp(t) = row(in...), returned as an operand.
    template <class Row, class... Operands>
    Operand into(std::size_t t, const Row& row, const Operands&... in) const {
        apply(row, temp_output(t), in...);
        return temp(t);
    }

    // The derivative of node a with respect to variable j.
    Factor derivative_of(std::size_t a, std::uint32_t j) const {
        const Node& node = tape_.nodes()[a];
        if (node.op == Op::constant) return {};
        if (node.op == Op::input) return node.n == static_cast<std::int64_t>(j) ? Factor{Factor::one, {}} : Factor{};
        const std::vector<std::uint32_t>& deps = tape_.dependencies(a);
        const auto it = std::lower_bound(deps.begin(), deps.end(), j);
        if (it == deps.end() || *it != j) return {};
        return values(slot(a, static_cast<std::size_t>(it - deps.begin())));
    }

    // Each box's derivative decoration is the minimum of the node's own value decoration and its
    // operands' derivative decorations. It drops to trv where the rule's smooth reports that the
    // operation is not smooth over the operand and value enclosures.
    void derivative_decoration(std::size_t k) {
        const Node& node = tape_.nodes()[k];
        const int arity = solve::arity(node.op);
        std::uint8_t* dd = ws_.d_decoration.data() + k * ws_.chunk;
        const std::uint8_t* own = ws_.decoration.data() + k * ws_.chunk;
        // b falls back to a for one-operand nodes, so Smoothness always gets a valid operand.
        const Operand a = value(node.arg[0]), b = value(node.arg[arity > 1 ? 1 : 0]), v = value(k);
        const bool exponent_varies = node.op == Op::pow && !tape_.dependencies(node.arg[1]).empty();
        ops::visit(node.op, [&]<class R>(R) {
            for (std::size_t i = 0; i < length_; ++i) {
                std::uint8_t d = own[i];
                for (int q = 0; q < arity; ++q) {
                    const std::size_t arg = node.arg[q];
                    // Constant operands have a single entry, read at index 0 for every box.
                    const std::size_t step = tape_.nodes()[arg].op == Op::constant ? 0 : 1;
                    d = std::min(d, ws_.d_decoration[arg * ws_.chunk + i * step]);
                }
                if (!R::smooth(node, ops::Smoothness{a.interval(i), b.interval(i), v.interval(i), exponent_varies}))
                    d = std::min<std::uint8_t>(d, static_cast<std::uint8_t>(Decoration::trv));
                dd[i] = d;
            }
        });
    }

    // The factors multiplying each operand's derivative: the record's rule.
    void coefficients(std::size_t k, std::array<Factor, 3>& f) const {
        const Node& node = tape_.nodes()[k];
        const Operand a = value(node.arg[0]), v = value(k);
        // For a unary node b = a, matching the Chain comment.
        const Operand b = solve::arity(node.op) > 1 ? value(node.arg[1]) : a;
        const bool exponent_varies = node.op == Op::pow && !tape_.dependencies(node.arg[1]).empty();
        Chain chain{*this, node, a, b, v, length_, exponent_varies, c_, f};
        ops::visit(node.op, [&]<class R>(R) { R::derivative(chain); });
    }

    void fill(const Output& out, const Interval& x) const {
        std::fill(out.lo, out.lo + length_, x.lo);
        std::fill(out.hi, out.hi + length_, x.hi);
    }
    void copy(const Output& out, const Operand& x) const {
        for (std::size_t i = 0; i < length_; ++i) {
            out.lo[i] = x.lo[i * x.step];
            out.hi[i] = x.hi[i * x.step];
        }
    }

    // Slot p of node k: the sum over the operands of factor times the
    // operand's derivative with respect to variable j.
    void combine(std::size_t k, std::size_t p, std::uint32_t j, const std::array<Factor, 3>& factors) const {
        const Node& node = tape_.nodes()[k];
        const Output out = slot_output(k, p);
        const Operand sum = slot(k, p);
        bool started = false;
        for (int q = 0; q < solve::arity(node.op); ++q) {
            const Factor& c = factors[static_cast<std::size_t>(q)];
            if (c.kind == Factor::zero) continue;
            const Factor d = derivative_of(node.arg[q], j);
            if (d.kind == Factor::zero) continue;
            // The term into out (first term) or into temporary 5, then added.
            const Output target = started ? temp_output(5) : out;
            // Quotient factor: when d is a slot, the product lands in target first and is then
            // divided. The divide reads from target, which is temp(5) once started and sum
            // (aliasing out) otherwise.
            if (c.kind == Factor::quotient) {
                // (d * values) / divisor: d = 1 gives values / divisor.
                if (d.kind == Factor::one) {
                    apply(op::Div{}, target, c.values_of, c.divisor);
                } else {
                    apply(op::Mul{}, target, d.values_of, c.values_of);
                    apply(op::Div{}, target, started ? temp(5) : sum, c.divisor);
                }
            } else if (d.kind == Factor::one) {
                // d is one: the term is the factor itself.
                if (c.kind == Factor::values) copy(target, c.values_of);
                else fill(target, c.kind == Factor::one ? c_.one : c_.minus_one);
            } else if (c.kind == Factor::one) {
                copy(target, d.values_of);
            } else if (c.kind == Factor::minus_one) {
                apply(op::Neg{}, target, d.values_of);
            } else {
                apply(op::Mul{}, target, c.values_of, d.values_of);
            }
            if (started) apply(op::Add{}, out, sum, temp(5));
            started = true;
        }
        // Every term was skipped, for instance because all factors were zero, so the slot becomes
        // 0.
        if (!started) fill(out, c_.zero);
    }

    const Tape& tape_;
    const Layout& layout_;
    Workspace& ws_;
    std::size_t length_;
    bool decorated_;
    const Constants& c_;
};

}  // namespace

void jacobian(const Tape& tape, const Boxes& boxes, const Results& values, const Results& jac, Workspace& ws,
              Threads threads) {
    const Layout layout(tape);
    const std::size_t n = tape.inputs(), m = tape.outputs();
    // Decorations are computed only if some output asks for them; otherwise a bare pass is used
    // and ForwardMode skips derivative decorations.
    const bool decorated = values.decoration != nullptr || jac.decoration != nullptr;
    for_chunks(
        tape, boxes.count, tape.cost() * (n + 2), threads, ws, [&](Workspace& w) { prepare_derivatives(tape, layout, w); },
        [&](std::size_t first, std::size_t length, Workspace& w) {
            load_inputs(tape, boxes, first, length, w, !decorated);
            if (decorated) {
                forward_decorated(tape, length, w);
            } else {
                forward_bare(tape, length, w);
            }
            ForwardMode chain(tape, layout, w, length, decorated);
            chain.run();
            // values is optional: a null lo skips storing the function values.
            if (values.lo != nullptr) store_outputs(tape, first, length, w, values);
            for (std::size_t o = 0; o < m; ++o) {
                const std::size_t k = tape.output_nodes()[o];
                const Node& node = tape.nodes()[k];
                const std::vector<std::uint32_t>& deps = tape.dependencies(k);
                // A constant output's value and decoration rows have one entry, read with step 0.
                const std::size_t step = node.op == Op::constant ? 0 : 1;
                const double* v_lo = w.lo.data() + k * w.chunk;
                const double* v_hi = w.hi.data() + k * w.chunk;
                const std::uint8_t* dd = w.d_decoration.data() + k * w.chunk;
                // Walks the variables and the sorted dependencies together; p advances only on a
                // match. Example: deps {1, 3} and n = 4 give 0 for j = 0, slot 0 for j = 1, 0 for
                // j = 2 and slot 1 for j = 3.
                for (std::size_t j = 0, p = 0; j < n; ++j) {
                    const bool depends = p < deps.size() && deps[p] == j;
                    Operand d{};
                    // An output that is an input has no slot; its derivative is 1 for its own
                    // variable.
                    if (depends && node.op != Op::input) d = chain.slot(k, p);
                    for (std::size_t i = 0; i < length; ++i) {
                        Interval e{0.0, 0.0};
                        if (depends) e = node.op == Op::input ? Interval{1.0, 1.0} : d.interval(i);
                        // f is defined nowhere on the box (or the box is empty): no derivative exists.
                        if (!(v_lo[i * step] <= v_hi[i * step])) e = EMPTY;
                        const std::size_t at = ((first + i) * m + o) * n + j;
                        jac.lo[at] = e.lo;
                        jac.hi[at] = e.hi;
                        if (jac.decoration)
                            jac.decoration[at] = std::min(dd[i * step], static_cast<std::uint8_t>(decoration_value(new_decoration(e))));
                    }
                    if (depends) ++p;
                }
            }
        });
}

void mean_value(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws, Threads threads) {
    const Layout layout(tape);
    const std::size_t n = tape.inputs(), m = tape.outputs();
    for_chunks(
        tape, boxes.count, tape.cost() * (n + 3), threads, ws, [&](Workspace& w) { prepare_derivatives(tape, layout, w); },
        [&](std::size_t first, std::size_t length, Workspace& w) {
            // Natural values, derivatives and their decorations of the boxes.
            load_inputs(tape, boxes, first, length, w);
            // The box and its midpoints are copied aside because the chunk's input rows are
            // overwritten with the midpoints below.
            std::vector<double> box_lo(n * length), box_hi(n * length), mid_lo(n * length);
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t i = 0; i < length; ++i) {
                    box_lo[j * length + i] = w.lo[j * w.chunk + i];
                    box_hi[j * length + i] = w.hi[j * w.chunk + i];
                    mid_lo[j * length + i] = mid(Interval{box_lo[j * length + i], box_hi[j * length + i]});
                }
            // Always decorated: the certification check below reads the derivative decorations.
            forward_decorated(tape, length, w);
            ForwardMode chain(tape, layout, w, length);
            chain.run();
            store_outputs(tape, first, length, w, out);
            // f at the midpoints (the derivative slots are left as they are).
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t i = 0; i < length; ++i) {
                    // Degenerate inputs at the midpoints; the bare pass below leaves the
                    // derivative slots from the box untouched.
                    w.lo[j * w.chunk + i] = w.hi[j * w.chunk + i] = mid_lo[j * length + i];
                }
            forward_bare(tape, length, w);
            for (std::size_t o = 0; o < m; ++o) {
                const std::size_t k = tape.output_nodes()[o];
                const Node& node = tape.nodes()[k];
                // Inputs and constants have no slots, so their natural value stands.
                if (node.op == Op::constant || node.op == Op::input) continue;
                const std::vector<std::uint32_t>& deps = tape.dependencies(k);
                const std::uint8_t* dd = w.d_decoration.data() + k * w.chunk;
                for (std::size_t i = 0; i < length; ++i) {
                    // The centred form is used only where the derivatives are certified at dac or
                    // better; otherwise the natural value stays.
                    if (dd[i] < static_cast<std::uint8_t>(Decoration::dac)) continue;
                    const Interval centred = mean_value_form(
                        Interval{w.lo[k * w.chunk + i], w.hi[k * w.chunk + i]}, deps.size(),
                        [&](std::size_t p) { return chain.slot(k, p).interval(i); },
                        [&](std::size_t p) {
                            const std::size_t j = deps[p];
                            return centred_offset(Interval{box_lo[j * length + i], box_hi[j * length + i]},
                                                  mid_lo[j * length + i]);
                        });
                    const std::size_t at = (first + i) * m + o;
                    const Interval natural{out.lo[at], out.hi[at]};
                    // The intersection keeps the tighter of the natural and centred enclosures.
                    const Interval r = intersection(natural, centred);
                    // Both hold the range, so they meet; EMPTY only if the
                    // natural one is (kept as it is then).
                    if (!is_empty(r)) {
                        out.lo[at] = r.lo;
                        out.hi[at] = r.hi;
                    }
                }
            }
        });
}

// Must run on a workspace before centred_contract uses it; contract does this in its per-workspace
// setup.
void prepare_centred(const Tape& tape, Workspace& ws) { prepare_derivatives(tape, Layout(tape), ws); }

// For each live box: the mean-value enclosure f(c) + sum of g_p * (x_p - c_p) is intersected with
// the target. Each variable's offset is then narrowed from the target minus f(c) minus the other
// terms, and the box becomes box ∩ (c + offset). An empty result at any step marks the box dead.
void centred_contract(const Tape& tape, const Interval* targets, std::size_t length, Workspace& ws,
                      unsigned char* dead) {
    const Layout layout(tape);
    const std::size_t n = tape.inputs(), m = tape.outputs();
    std::vector<Interval> box(n * length);
    std::vector<double> centre(n * length);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < length; ++i) {
            const Interval x{ws.lo[j * ws.chunk + i], ws.hi[j * ws.chunk + i]};
            box[j * length + i] = x;
            // An empty variable gets centre 0, so mid is never applied to an empty interval.
            centre[j * length + i] = is_empty(x) ? 0.0 : mid(x);
            // Input decorations are set afresh from the contracted box before the decorated pass.
            ws.decoration[j * ws.chunk + i] = static_cast<std::uint8_t>(decoration_value(new_decoration(x)));
        }
    forward_decorated(tape, length, ws);
    ForwardMode chain(tape, layout, ws, length);
    chain.run();
    // The derivative decorations of the outputs, before the values are overwritten.
    std::vector<std::uint8_t> certified(m * length);
    for (std::size_t o = 0; o < m; ++o) {
        const std::size_t k = tape.output_nodes()[o];
        const Op op = tape.nodes()[k].op;
        for (std::size_t i = 0; i < length; ++i)
            certified[o * length + i] = op != Op::input && op != Op::constant &&
                                        ws.d_decoration[k * ws.chunk + i] >= static_cast<std::uint8_t>(Decoration::dac);
    }
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < length; ++i) ws.lo[j * ws.chunk + i] = ws.hi[j * ws.chunk + i] = centre[j * length + i];
    forward_bare(tape, length, ws);
    std::vector<Interval> offset(n);
    for (std::size_t i = 0; i < length; ++i) {
        if (dead[i]) continue;
        for (std::size_t j = 0; j < n; ++j) offset[j] = centred_offset(box[j * length + i], centre[j * length + i]);
        // Stops at the first output that empties the box.
        for (std::size_t o = 0; o < m && !dead[i]; ++o) {
            if (!certified[o * length + i]) continue;
            const std::size_t k = tape.output_nodes()[o];
            const std::vector<std::uint32_t>& deps = tape.dependencies(k);
            const Interval at_centre{ws.lo[k * ws.chunk + i], ws.hi[k * ws.chunk + i]};
            const Interval sum = mean_value_form(
                at_centre, deps.size(), [&](std::size_t p) { return chain.slot(k, p).interval(i); },
                [&](std::size_t p) { return offset[deps[p]]; });
            const Interval t = intersection(sum, targets[o]);
            if (is_empty(t)) {
                dead[i] = 1;
                break;
            }
            // Each variable is narrowed in turn, using the other offsets as narrowed so far.
            // Example: f = x0 + x1, box [0, 2] x [0, 2], centre (1, 1), target [0, 0.5]. t - f(c)
            // = [-2, -1.5]; offset0 = [-1, 1] ∩ ([-2, -1.5] - [-1, 1]) = [-1, -0.5], and offset1
            // likewise becomes [-1, -0.5]. The result is the box [0, 0.5] x [0, 0.5].
            for (std::size_t p = 0; p < deps.size(); ++p) {
                Interval rest = sub(t, at_centre);
                for (std::size_t q = 0; q < deps.size(); ++q)
                    if (q != p) rest = sub(rest, mul(chain.slot(k, q).interval(i), offset[deps[q]]));
                const std::size_t j = deps[p];
                offset[j] = mul_rev(chain.slot(k, p).interval(i), rest, offset[j]);
                if (is_empty(offset[j])) {
                    dead[i] = 1;
                    break;
                }
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            const double c = centre[j * length + i];
            // A dead box is written as EMPTY in every variable.
            const Interval x = dead[i] ? EMPTY : intersection(box[j * length + i], add(Interval{c, c}, offset[j]));
            if (is_empty(x)) dead[i] = 1;
            ws.lo[j * ws.chunk + i] = x.lo;
            ws.hi[j * ws.chunk + i] = x.hi;
        }
    }
}

void gradient_point(const Tape& tape, const double* x, double* f, double* jac) {
    std::vector<double> scratch;
    gradient_point(tape, x, f, jac, scratch);
}

// scratch holds the node values followed by one row of n derivatives per node, so a caller looping
// over points reuses one allocation.
void gradient_point(const Tape& tape, const double* x, double* f, double* jac, std::vector<double>& scratch) {
    const std::vector<Node>& nodes = tape.nodes();
    const std::size_t n = tape.inputs(), m = tape.outputs();
    scratch.assign(nodes.size() * (n + 1), 0.0);
    double* v = scratch.data();
    double* d = v + nodes.size();
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        // An input reads its value from x; every other node reads its first operand's value.
        const double a = node.op == Op::input ? x[node.n] : v[node.arg[0]];
        v[k] = point_value(node, a, v[node.arg[1]], v[node.arg[2]]);
        if (node.op == Op::input) {
            // An input's derivative row is the unit vector of its variable.
            d[k * n + static_cast<std::size_t>(node.n)] = 1.0;
            continue;
        }
        if (node.op == Op::constant) continue;
        const std::array<double, 3> partial = point_partials(node, v[k], a, v[node.arg[1]]);
        for (int q = 0; q < arity(node.op); ++q) {
            const double p = partial[static_cast<std::size_t>(q)];
            // A zero partial adds nothing and is skipped, even where the operand's row holds
            // infinities.
            if (p == 0) continue;
            const double* seed = d + node.arg[q] * n;
            if (std::isfinite(p)) {
                for (std::size_t j = 0; j < n; ++j) d[k * n + j] += p * seed[j];
                continue;
            }
            // An overflowed partial: an operand that does not move with x_j
            // still adds nothing (inf * 0 would make the sum NaN). The sum
            // starts at +0 and a zero term never changes it, so skipping one
            // changes no finite result.
            for (std::size_t j = 0; j < n; ++j)
                if (seed[j] != 0) d[k * n + j] += p * seed[j];
        }
    }
    // jac is row-major m x n: output o's row starts at o * n.
    for (std::size_t o = 0; o < m; ++o) {
        const std::size_t k = tape.output_nodes()[o];
        f[o] = v[k];
        for (std::size_t j = 0; j < n; ++j) jac[o * n + j] = d[k * n + j];
    }
}

}  // namespace varnelo::solve
