/*
 * Computes Taylor-mode passes. series_pass walks the nodes in order and keeps order+1 coefficient
 * intervals per node in ws.terms, along with a decoration per node. Variables copy their input
 * series and constants get zero higher coefficients. Operations are dispatched through ops::visit
 * to operation<R>, which forms the value and decoration from the record's row and, while the
 * pass's single smooth flag holds, the higher coefficients by R::taylor. Once that flag is false
 * it stays false for the rest of the pass. taylor_coefficients runs one-variable passes over a
 * batch of intervals through for_chunks.
 */
#include "solve/taylor_series.hpp"

#include <algorithm>
#include <type_traits>

#include "solve/ops/all.hpp"

namespace varnelo::solve {

namespace {

constexpr Interval ZERO{0.0, 0.0};

void fill(Interval* v, std::size_t first, std::size_t last, const Interval& x) noexcept {
    for (std::size_t k = first; k <= last; ++k) v[k] = x;
}

// Tests coefficients first..last inclusive; an empty range (first > last) counts as all zero.
bool is_zero_from(const Interval* x, std::size_t first, std::size_t last) noexcept {
    for (std::size_t k = first; k <= last; ++k)
        if (x[k].lo != 0 || x[k].hi != 0) return false;
    return true;
}

// One operation node: its value, decoration and (where still smooth) series.
template <class R>
void operation(const Node& node, std::size_t order, Interval* terms, Interval* v, Decoration* decoration,
               std::size_t k, Interval* scratch, bool& smooth) {
    // in[i] points at operand i's coefficient block. The node's decoration is the least of its
    // operands' decorations and the row's local one.
    const std::size_t width = order + 1;
    const Interval* in[3] = {nullptr, nullptr, nullptr};
    Decoration d = Decoration::com;
    for (std::size_t i = 0; i < R::arity; ++i) {
        in[i] = terms + node.arg[i] * width;
        d = min_decoration(d, decoration[node.arg[i]]);
    }
    const auto row = R::row(node);
    Decoration local;
    if constexpr (R::arity == 1) {
        v[0] = row.bare(in[0][0]);
        local = row.local(v[0], in[0][0]);
    } else if constexpr (R::arity == 2) {
        v[0] = row.bare(in[0][0], in[1][0]);
        local = row.local(v[0], in[0][0], in[1][0]);
    } else {
        v[0] = row.bare(in[0][0], in[1][0], in[2][0]);
        local = row.local(v[0], in[0][0], in[1][0], in[2][0]);
    }
    decoration[k] = min_decoration(d, local);
    // At order 0 only the value and decoration are needed, so the series rules and the smooth flag
    // are left untouched.
    if (order == 0) return;
    // An empty value makes every coefficient empty and leaves the smooth flag as it was.
    if (is_empty(v[0])) {
        fill(v, 1, order, EMPTY);
        return;
    }
    if (smooth) {
        // The last field is true only for a binary or ternary operation whose second operand has a
        // nonzero higher coefficient, that is, one that varies along the series.
        const ops::Smoothness s{in[0][0], R::arity > 1 ? in[1][0] : EMPTY, v[0],
                                R::arity > 1 && !is_zero_from(in[1], 1, order)};
        // The four scratch series are the four blocks after the last node's block, which is why
        // series_pass sizes terms for nodes + 4.
        ops::Terms t{node, order, in[0], in[1], in[2], v, {scratch, scratch + width, scratch + 2 * width, scratch + 3 * width}};
        // Thanks to the short-circuit, R::smooth and R::taylor are asked only while the flag holds
        // and the local decoration is at least dac. Once a node fails, the flag is never set back
        // to true in this pass.
        smooth = local >= Decoration::dac && R::smooth(node, s) && R::taylor(t);
    }
    if (!smooth) fill(v, 1, order, ENTIRE);
}

}  // namespace

bool series_pass(const Tape& tape, std::size_t order, const Interval* inputs, const Decoration* input_decoration,
                 Interval* outputs, Decoration* output_decoration, SeriesWorkspace& ws) {
    const std::vector<Node>& nodes = tape.nodes();
    const std::size_t width = order + 1;
    // resize keeps the capacity from earlier calls, so repeated passes of the same size allocate
    // nothing.
    ws.terms.resize((nodes.size() + 4) * width);
    ws.decoration.resize(nodes.size());
    Interval* terms = ws.terms.data();
    Interval* scratch = terms + nodes.size() * width;
    bool smooth = true;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        Interval* v = terms + k * width;
        if (node.op == Op::input) {
            // The input series of variable n is its block of width intervals in inputs.
            std::copy(inputs + node.n * width, inputs + (node.n + 1) * width, v);
            ws.decoration[k] = input_decoration ? input_decoration[node.n] : new_decoration(v[0]);
        } else if (node.op == Op::constant) {
            v[0] = node.constant.interval;
            // A constant's series is [c, 0, 0, ...], or all EMPTY when c is empty.
            fill(v, 1, order, is_empty(v[0]) ? EMPTY : ZERO);
            ws.decoration[k] = node.constant.decoration;
        } else {
            ops::visit(node.op, [&]<class R>(R) {
                operation<R>(node, order, terms, v, ws.decoration.data(), k, scratch, smooth);
            });
        }
    }
    for (std::size_t o = 0; o < tape.outputs(); ++o) {
        const std::size_t k = tape.output_nodes()[o];
        const Interval* v = terms + k * width;
        Interval* out = outputs + o * width;
        std::copy(v, v + width, out);
        // Outputs finished before the failing node may still hold finite coefficients, so every
        // non-empty output is reset to ENTIRE whenever the pass ended unsmooth.
        if (!smooth && !is_empty(v[0])) fill(out, 1, order, ENTIRE);
        if (!output_decoration) continue;
        Decoration* d = output_decoration + o * width;
        d[0] = ws.decoration[k];
        // Higher decorations are trv when the pass is unsmooth. Otherwise they are the value's
        // decoration, lowered to dac where the coefficient is unbounded.
        for (std::size_t j = 1; j <= order; ++j)
            d[j] = !smooth ? Decoration::trv
                           : min_decoration(d[0], is_bounded(out[j]) ? Decoration::com : Decoration::dac);
    }
    return smooth;
}

void taylor_coefficients(const Tape& tape, std::size_t order, const double* lo, const double* hi,
                         const std::uint8_t* d, std::size_t count, double* out_lo, double* out_hi,
                         std::uint8_t* out_d, std::uint8_t* smooth, Threads threads) {
    const std::size_t width = order + 1, m = tape.outputs();
    // for_chunks wants a Workspace and a setup step. An unused thread_local one is passed with a
    // setup that does nothing, because the passes use their own thread_local SeriesWorkspace.
    thread_local Workspace unused;
    for_chunks(
        tape, count, tape.cost() * (1 + order * order / 2), threads, unused, [](Workspace&) {},
        [&](std::size_t first, std::size_t length, Workspace&) {
            thread_local SeriesWorkspace ws;
            thread_local std::vector<Interval> buffer;
            thread_local std::vector<Decoration> decorations;
            // The buffer holds one input series followed by m output series.
            buffer.resize(width * (1 + m));
            decorations.resize(width * m);
            Interval* input = buffer.data();
            Interval* output = input + width;
            // Coefficients 2..order are zeroed once per chunk, since only coefficients 0 and 1 are
            // rewritten for each box. For order 0 or 1 this fill does nothing.
            fill(input, 2, order, ZERO);
            for (std::size_t i = first; i < first + length; ++i) {
                input[0] = make_interval(lo[i], hi[i]);
                // The seed [x, 1, 0, ...] is the variable's own series, whose derivative with
                // respect to itself is 1.
                if (order >= 1) input[1] = Interval{1.0, 1.0};
                Decoration in_d{};
                if (d) in_d = static_cast<Decoration>(d[i]);
                const bool s = series_pass(tape, order, input, d ? &in_d : nullptr, output,
                                           out_d ? decorations.data() : nullptr, ws);
                if (smooth) smooth[i] = s;
                // The outputs for box i are laid out as i * m * width + o * width + k for output o
                // and coefficient k.
                for (std::size_t j = 0; j < m * width; ++j) {
                    out_lo[i * m * width + j] = output[j].lo;
                    out_hi[i * m * width + j] = output[j].hi;
                    if (out_d) out_d[i * m * width + j] = static_cast<std::uint8_t>(decorations[j]);
                }
            }
        });
}

}  // namespace varnelo::solve
