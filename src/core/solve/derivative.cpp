#include "solve/derivative.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "array/loops.hpp"
#include "solve/evaluate.hpp"
#include "solve/point.hpp"

namespace varnelo::solve {

namespace {

using array::Operand;
using array::Output;

// Enclosures of the constants of the derivative rules.
struct Constants {
    Interval zero{0.0, 0.0}, one{1.0, 1.0}, minus_one{-1.0, -1.0}, two{2.0, 2.0}, three{3.0, 3.0};
    Interval ln2 = log(Interval{2.0, 2.0});
    Interval ln10 = log(Interval{10.0, 10.0});
    Interval two_over_sqrt_pi = div(Interval{2.0, 2.0}, sqrt(PI));
};

const Constants& constants() {
    static const Constants c;
    return c;
}

Operand constant_operand(const Interval& x) noexcept { return {&x.lo, &x.hi, nullptr, 0}; }

// A factor of the chain rule: 0, 1, -1, or values over the chunk.
struct Factor {
    enum Kind { zero, one, minus_one, values } kind = zero;
    Operand values_of{};
};

Factor values(const Operand& x) { return {Factor::values, x}; }

// Where a node's derivatives live: derivative p (of dependencies(k)[p]) of
// node k at slot first[k] + p, each slot a chunk of intervals.
struct Layout {
    std::vector<std::size_t> first;
    std::size_t slots = 0;
    std::size_t temporaries = 6;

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
    const std::size_t size = (layout.slots + layout.temporaries) * ws.chunk;
    if (ws.d_lo.size() < size) {
        ws.d_lo.resize(size);
        ws.d_hi.resize(size);
    }
    const std::size_t nodes = tape.nodes().size() * ws.chunk;
    if (ws.d_decoration.size() < nodes) ws.d_decoration.resize(nodes);
}

// True where the operation is differentiable with continuous derivatives on
// the whole of its operands' intervals, beyond what its value decoration
// already says (a domain edge, a pole, a divisor holding 0 make it trv).
bool smooth(const Node& node, bool exponent_varies, const Interval& a, const Interval& b, const Interval& v) noexcept {
    using varnelo::detail::holds_zero;
    switch (node.op) {
        case Op::abs:
        case Op::cbrt:
        case Op::sign: return !holds_zero(a);
        case Op::sqrt: return a.lo > 0;
        case Op::asin:
        case Op::acos: return mag(a) < 1;
        case Op::acosh: return a.lo > 1;
        case Op::min:
        case Op::max: return a.hi < b.lo || b.hi < a.lo;
        case Op::hypot: return !(holds_zero(a) && holds_zero(b));
        case Op::pow: return !(exponent_varies && a.lo <= 0);
        case Op::floor:
        case Op::ceil:
        case Op::trunc: return is_singleton(v) && std::floor(a.hi) < a.lo;  // no integer in a
        case Op::round:
        case Op::round_ties_to_away: {
            // No half-integer in a: no odd integer in 2a (exact below
            // overflow), so at most one integer there, and that one even.
            const double lo = 2 * a.lo, hi = 2 * a.hi, last = std::floor(hi);
            return is_singleton(v) && (last < lo || (last == std::ceil(lo) && std::fmod(last, 2.0) == 0));
        }
        default: return true;
    }
}

// The chain rule over one chunk, node by node, after the decorated forward pass.
class ForwardMode {
public:
    // decorated: also the derivative decorations, after a decorated forward
    // pass (a bare one leaves them out).
    ForwardMode(const Tape& tape, const Layout& layout, Workspace& ws, std::size_t length, bool decorated = true)
        : tape_(tape), layout_(layout), ws_(ws), length_(length), decorated_(decorated), c_(constants()) {}

    void run() {
        const std::vector<Node>& nodes = tape_.nodes();
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const Node& node = nodes[k];
            if (node.op == Op::input || node.op == Op::constant) {
                if (decorated_)
                    std::memcpy(ws_.d_decoration.data() + k * ws_.chunk, ws_.decoration.data() + k * ws_.chunk,
                                node.op == Op::constant ? 1 : length_);
                continue;
            }
            if (decorated_) derivative_decoration(k);
            std::array<Factor, 3> factors{};
            coefficients(k, factors);
            const std::vector<std::uint32_t>& deps = tape_.dependencies(k);
            for (std::size_t p = 0; p < deps.size(); ++p) combine(k, p, deps[p], factors);
        }
    }

    // Derivative p of node k as an operand (a slot of the chunk).
    Operand slot(std::size_t k, std::size_t p) const noexcept {
        const std::size_t at = (layout_.first[k] + p) * ws_.chunk;
        return {ws_.d_lo.data() + at, ws_.d_hi.data() + at, nullptr, 1};
    }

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

    void derivative_decoration(std::size_t k) {
        const Node& node = tape_.nodes()[k];
        const int arity = solve::arity(node.op);
        std::uint8_t* dd = ws_.d_decoration.data() + k * ws_.chunk;
        const std::uint8_t* own = ws_.decoration.data() + k * ws_.chunk;
        const Operand a = value(node.arg[0]), b = value(node.arg[arity > 1 ? 1 : 0]), v = value(k);
        const bool exponent_varies = node.op == Op::pow && !tape_.dependencies(node.arg[1]).empty();
        for (std::size_t i = 0; i < length_; ++i) {
            std::uint8_t d = own[i];
            for (int q = 0; q < arity; ++q) {
                const std::size_t arg = node.arg[q];
                const std::size_t step = tape_.nodes()[arg].op == Op::constant ? 0 : 1;
                d = std::min(d, ws_.d_decoration[arg * ws_.chunk + i * step]);
            }
            if (!smooth(node, exponent_varies, a.interval(i), b.interval(i), v.interval(i)))
                d = std::min<std::uint8_t>(d, static_cast<std::uint8_t>(Decoration::trv));
            dd[i] = d;
        }
    }

    // The factors multiplying each operand's derivative.
    void coefficients(std::size_t k, std::array<Factor, 3>& f) const {
        const Node& node = tape_.nodes()[k];
        const Operand a = value(node.arg[0]), v = value(k);
        const Operand b = solve::arity(node.op) > 1 ? value(node.arg[1]) : a;
        const Factor one{Factor::one, {}}, minus_one{Factor::minus_one, {}};
        const Operand c1 = constant_operand(c_.one), c2 = constant_operand(c_.two);
        switch (node.op) {
            case Op::add: f = {one, one, {}}; return;
            case Op::sub: f = {one, minus_one, {}}; return;
            case Op::mul: f = {values(b), values(a), {}}; return;
            case Op::div: f = {values(into(0, op::Recip{}, b)), values(into(1, op::Neg{}, into(1, op::Div{}, v, b))), {}}; return;
            case Op::fma: f = {values(b), values(a), one}; return;
            case Op::neg: f[0] = minus_one; return;
            case Op::recip: f[0] = values(into(0, op::Neg{}, into(0, op::Sqr{}, v))); return;
            case Op::sqr: f[0] = values(into(0, op::Mul{}, c2, a)); return;
            case Op::sqrt: f[0] = values(into(0, op::Recip{}, into(0, op::Mul{}, c2, v))); return;
            case Op::pown: {
                if (node.n == 0) return;
                if (node.n == 1) {
                    f[0] = one;
                    return;
                }
                if (node.n == 2) {  // 2 x, one product
                    f[0] = values(into(0, op::Mul{}, c2, a));
                    return;
                }
                const Interval n{static_cast<double>(node.n), static_cast<double>(node.n)};
                f[0] = values(into(0, op::Mul{}, constant_operand(n), into(0, op::Pown{node.n - 1}, a)));
                return;
            }
            case Op::pow: {
                pow_factor(a, b, temp_output(0));
                f[0] = values(temp(0));
                if (!tape_.dependencies(node.arg[1]).empty())
                    f[1] = values(into(1, op::Mul{}, v, into(1, op::Log{}, a)));
                return;
            }
            case Op::min:
            case Op::max:
                selection_factors(node.op == Op::min, a, b);
                f = {values(temp(0)), values(temp(1)), {}};
                return;
            case Op::exp: f[0] = values(v); return;
            case Op::exp2: f[0] = values(into(0, op::Mul{}, v, constant_operand(c_.ln2))); return;
            case Op::exp10: f[0] = values(into(0, op::Mul{}, v, constant_operand(c_.ln10))); return;
            case Op::expm1: f[0] = values(into(0, op::Add{}, v, c1)); return;
            case Op::log: f[0] = values(into(0, op::Recip{}, a)); return;
            case Op::log2: f[0] = values(into(0, op::Recip{}, into(0, op::Mul{}, a, constant_operand(c_.ln2)))); return;
            case Op::log10:
                f[0] = values(into(0, op::Recip{}, into(0, op::Mul{}, a, constant_operand(c_.ln10))));
                return;
            case Op::log1p: f[0] = values(into(0, op::Recip{}, into(0, op::Add{}, a, c1))); return;
            case Op::cbrt:
                f[0] = values(into(0, op::Recip{}, into(0, op::Mul{}, constant_operand(c_.three), into(0, op::Sqr{}, v))));
                return;
            case Op::sin: f[0] = values(into(0, op::Cos{}, a)); return;
            case Op::cos: f[0] = values(into(0, op::Neg{}, into(0, op::Sin{}, a))); return;
            case Op::tan: f[0] = values(into(0, op::Add{}, c1, into(0, op::Sqr{}, v))); return;
            case Op::asin:
            case Op::acos: {
                const Operand r = into(0, op::Recip{}, into(0, op::Sqrt{}, into(0, op::Sub{}, c1, into(0, op::Sqr{}, a))));
                f[0] = values(node.op == Op::asin ? r : into(0, op::Neg{}, r));
                return;
            }
            case Op::atan: f[0] = values(into(0, op::Recip{}, into(0, op::Add{}, c1, into(0, op::Sqr{}, a)))); return;
            case Op::sinh: f[0] = values(into(0, op::Cosh{}, a)); return;
            case Op::cosh: f[0] = values(into(0, op::Sinh{}, a)); return;
            case Op::tanh: f[0] = values(into(0, op::Sub{}, c1, into(0, op::Sqr{}, v))); return;
            case Op::asinh:
                f[0] = values(into(0, op::Recip{}, into(0, op::Sqrt{}, into(0, op::Add{}, c1, into(0, op::Sqr{}, a)))));
                return;
            case Op::acosh:
                f[0] = values(into(0, op::Recip{}, into(0, op::Sqrt{}, into(0, op::Sub{}, into(0, op::Sqr{}, a), c1))));
                return;
            case Op::atanh: f[0] = values(into(0, op::Recip{}, into(0, op::Sub{}, c1, into(0, op::Sqr{}, a)))); return;
            case Op::erf:
            case Op::erfc: {
                const Operand g = into(0, op::Mul{}, constant_operand(c_.two_over_sqrt_pi),
                                       into(0, op::Exp{}, into(0, op::Neg{}, into(0, op::Sqr{}, a))));
                f[0] = values(node.op == Op::erf ? g : into(0, op::Neg{}, g));
                return;
            }
            case Op::atan2: {  // y = a, x = b: (x dy - y dx) / (x^2 + y^2)
                const Operand r2 = into(2, op::Add{}, into(2, op::Sqr{}, a), into(3, op::Sqr{}, b));
                f[0] = values(into(0, op::Div{}, b, r2));
                f[1] = values(into(1, op::Neg{}, into(1, op::Div{}, a, r2)));
                return;
            }
            case Op::hypot:
                f[0] = values(into(0, op::Div{}, a, v));
                f[1] = values(into(1, op::Div{}, b, v));
                return;
            case Op::abs: sign_factor(a); f[0] = values(temp(0)); return;
            default: return;  // rounding and sign functions: derivative 0 where it exists
        }
    }

    // d(x^y)/dx = y x^(y-1): through pown where y is a single nonzero integer
    // (x may be negative there), pow otherwise.
    void pow_factor(const Operand& a, const Operand& b, const Output& out) const {
        for (std::size_t i = 0; i < length_; ++i) {
            const Interval x = a.interval(i), y = b.interval(i);
            Interval r;
            if (varnelo::detail::is_integer_point(y) && y.lo != 0) {
                const auto n = static_cast<std::int64_t>(y.lo);
                r = mul(y, pown(x, n - 1));
            } else {
                r = mul(y, pow(x, sub(y, c_.one)));
            }
            out.lo[i] = r.lo;
            out.hi[i] = r.hi;
        }
    }

    // min and max: the derivative of the operand that is certainly the
    // extreme one, and both factors [0, 1] where they may tie.
    void selection_factors(bool minimum, const Operand& a, const Operand& b) const {
        const Output fa = temp_output(0), fb = temp_output(1);
        for (std::size_t i = 0; i < length_; ++i) {
            const Interval x = a.interval(i), y = b.interval(i);
            const bool a_first = minimum ? x.hi < y.lo : x.lo > y.hi;
            const bool b_first = minimum ? y.hi < x.lo : y.lo > x.hi;
            fa.lo[i] = a_first ? 1.0 : 0.0;
            fa.hi[i] = b_first ? 0.0 : 1.0;
            fb.lo[i] = b_first ? 1.0 : 0.0;
            fb.hi[i] = a_first ? 0.0 : 1.0;
        }
    }

    // abs: the sign of x, [-1, 1] where x holds 0.
    void sign_factor(const Operand& a) const {
        const Output out = temp_output(0);
        for (std::size_t i = 0; i < length_; ++i) {
            const Interval x = a.interval(i);
            out.lo[i] = x.lo > 0 ? 1.0 : -1.0;
            out.hi[i] = x.hi < 0 ? -1.0 : 1.0;
        }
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
            if (d.kind == Factor::one) {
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
            if (values.lo != nullptr) store_outputs(tape, first, length, w, values);
            for (std::size_t o = 0; o < m; ++o) {
                const std::size_t k = tape.output_nodes()[o];
                const Node& node = tape.nodes()[k];
                const std::vector<std::uint32_t>& deps = tape.dependencies(k);
                const std::size_t step = node.op == Op::constant ? 0 : 1;
                const double* v_lo = w.lo.data() + k * w.chunk;
                const double* v_hi = w.hi.data() + k * w.chunk;
                const std::uint8_t* dd = w.d_decoration.data() + k * w.chunk;
                for (std::size_t j = 0, p = 0; j < n; ++j) {
                    const bool depends = p < deps.size() && deps[p] == j;
                    Operand d{};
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
            std::vector<double> box_lo(n * length), box_hi(n * length), mid_lo(n * length);
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t i = 0; i < length; ++i) {
                    box_lo[j * length + i] = w.lo[j * w.chunk + i];
                    box_hi[j * length + i] = w.hi[j * w.chunk + i];
                    mid_lo[j * length + i] = mid(Interval{box_lo[j * length + i], box_hi[j * length + i]});
                }
            forward_decorated(tape, length, w);
            ForwardMode chain(tape, layout, w, length);
            chain.run();
            store_outputs(tape, first, length, w, out);
            // f at the midpoints (the derivative slots are left as they are).
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t i = 0; i < length; ++i) {
                    w.lo[j * w.chunk + i] = w.hi[j * w.chunk + i] = mid_lo[j * length + i];
                }
            forward_bare(tape, length, w);
            for (std::size_t o = 0; o < m; ++o) {
                const std::size_t k = tape.output_nodes()[o];
                const Node& node = tape.nodes()[k];
                if (node.op == Op::constant || node.op == Op::input) continue;
                const std::vector<std::uint32_t>& deps = tape.dependencies(k);
                const std::uint8_t* dd = w.d_decoration.data() + k * w.chunk;
                for (std::size_t i = 0; i < length; ++i) {
                    if (dd[i] < static_cast<std::uint8_t>(Decoration::dac)) continue;
                    Interval centred{w.lo[k * w.chunk + i], w.hi[k * w.chunk + i]};
                    for (std::size_t p = 0; p < deps.size(); ++p) {
                        const std::size_t j = deps[p];
                        const double c = mid_lo[j * length + i];
                        const Interval offset = sub(Interval{box_lo[j * length + i], box_hi[j * length + i]}, Interval{c, c});
                        centred = add(centred, mul(chain.slot(k, p).interval(i), offset));
                    }
                    const std::size_t at = (first + i) * m + o;
                    const Interval natural{out.lo[at], out.hi[at]};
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

void prepare_centred(const Tape& tape, Workspace& ws) { prepare_derivatives(tape, Layout(tape), ws); }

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
            centre[j * length + i] = is_empty(x) ? 0.0 : mid(x);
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
        for (std::size_t j = 0; j < n; ++j) {
            const double c = centre[j * length + i];
            offset[j] = sub(box[j * length + i], Interval{c, c});
        }
        for (std::size_t o = 0; o < m && !dead[i]; ++o) {
            if (!certified[o * length + i]) continue;
            const std::size_t k = tape.output_nodes()[o];
            const std::vector<std::uint32_t>& deps = tape.dependencies(k);
            const Interval at_centre{ws.lo[k * ws.chunk + i], ws.hi[k * ws.chunk + i]};
            Interval sum = at_centre;
            for (std::size_t p = 0; p < deps.size(); ++p) sum = add(sum, mul(chain.slot(k, p).interval(i), offset[deps[p]]));
            const Interval t = intersection(sum, targets[o]);
            if (is_empty(t)) {
                dead[i] = 1;
                break;
            }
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

void gradient_point(const Tape& tape, const double* x, double* f, double* jac, std::vector<double>& scratch) {
    const std::vector<Node>& nodes = tape.nodes();
    const std::size_t n = tape.inputs(), m = tape.outputs();
    scratch.assign(nodes.size() * (n + 1), 0.0);
    double* v = scratch.data();
    double* d = v + nodes.size();
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        const double a = node.op == Op::input ? x[node.n] : v[node.arg[0]];
        v[k] = point_value(node, a, v[node.arg[1]], v[node.arg[2]]);
        if (node.op == Op::input) {
            d[k * n + static_cast<std::size_t>(node.n)] = 1.0;
            continue;
        }
        if (node.op == Op::constant) continue;
        const std::array<double, 3> partial = point_partials(node, v[k], a, v[node.arg[1]]);
        for (int q = 0; q < arity(node.op); ++q) {
            if (partial[static_cast<std::size_t>(q)] == 0) continue;
            for (std::size_t j = 0; j < n; ++j)
                d[k * n + j] += partial[static_cast<std::size_t>(q)] * d[node.arg[q] * n + j];
        }
    }
    for (std::size_t o = 0; o < m; ++o) {
        const std::size_t k = tape.output_nodes()[o];
        f[o] = v[k];
        for (std::size_t j = 0; j < n; ++j) jac[o * n + j] = d[k * n + j];
    }
}

}  // namespace varnelo::solve
