/*
 * Forms enclosures of a tape's outputs over batches of boxes, and plain binary64 values at a
 * single point. evaluate and evaluate_decorated both run evaluate_batch, which splits the boxes
 * into chunks through for_chunks. For each chunk it loads the inputs, runs forward over the nodes
 * in tape order, then copies the outputs out with store_outputs. A lone output formed by an
 * operation skips that copy and is written straight into the result buffers. evaluate_point
 * follows the same node order with one double per node.
 */
#include "solve/evaluate.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "array/loops.hpp"
#include "solve/point.hpp"
#include "solve/rows.hpp"

namespace varnelo::solve {

namespace {

// A node whose values over the chunk are formed straight in the caller's
// result buffers (the output of a scalar function) instead of its slot.
struct InPlace {
    std::size_t node;
    array::Output out;
};

template <bool Decorated>
void forward(const Tape& tape, std::size_t length, Workspace& ws, const InPlace* in_place = nullptr) {
    const std::vector<Node>& nodes = tape.nodes();
    // Reads of the in-place node go to the caller's buffers with stride 1, because its workspace
    // slot never receives the values.
    const auto operand = [&](std::size_t k) {
        if (in_place != nullptr && k == in_place->node)
            return array::Operand{in_place->out.lo, in_place->out.hi, in_place->out.decoration, 1};
        return value_operand(tape, ws, k);
    };
    // Nodes below tape.inputs() were filled by load_inputs. The loop relies on every operand
    // coming earlier on the tape than the node that uses it.
    for (std::size_t k = tape.inputs(); k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        // Constant slots are never rewritten here; store_outputs reads them with step 0, as one
        // value shared by the whole chunk.
        if (node.op == Op::constant) continue;
        const array::Output out = in_place != nullptr && k == in_place->node ? in_place->out : value_output(ws, k);
        with_row(node, [&]<class Row, std::size_t N>(const Row& row, std::integral_constant<std::size_t, N>) {
            std::array<array::Operand, N> in;
            for (std::size_t i = 0; i < N; ++i) in[i] = operand(node.arg[i]);
            if constexpr (Decorated) {
                array::decorated_loop(row, in, out, 0, length);
            } else {
                array::bare_loop(row, in, out, 0, length);
            }
        });
    }
}

template <bool Decorated>
void evaluate_batch(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws, Threads threads) {
    // A scalar output that an operation forms is written in place: its rows
    // of the result are contiguous.
    const std::size_t k = tape.output_nodes()[0];
    // Only one output allows the direct write, since the result row stride m is then 1. Input and
    // constant outputs are never written by forward, so they still need store_outputs.
    const bool direct = tape.outputs() == 1 && tape.nodes()[k].op != Op::input && tape.nodes()[k].op != Op::constant;
    for_chunks(
        tape, boxes.count, tape.cost(), threads, ws, [&](Workspace& w) { prepare_values(tape, w); },
        [&](std::size_t first, std::size_t length, Workspace& w) {
            load_inputs(tape, boxes, first, length, w, !Decorated);
            if (direct) {
                const InPlace in_place{k, {out.lo + first, out.hi + first,
                                           Decorated ? out.decoration + first : nullptr}};
                forward<Decorated>(tape, length, w, &in_place);
            } else {
                forward<Decorated>(tape, length, w);
                store_outputs(tape, first, length, w, out);
            }
        });
}

}  // namespace

void forward_bare(const Tape& tape, std::size_t length, Workspace& ws) { forward<false>(tape, length, ws); }
void forward_decorated(const Tape& tape, std::size_t length, Workspace& ws) { forward<true>(tape, length, ws); }

void store_outputs(const Tape& tape, std::size_t first, std::size_t length, const Workspace& ws, const Results& out) {
    const std::size_t m = tape.outputs();
    for (std::size_t o = 0; o < m; ++o) {
        const std::size_t k = tape.output_nodes()[o];
        // Step 0 repeats a constant's single value for every box of the chunk.
        const std::size_t step = tape.nodes()[k].op == Op::constant ? 0 : 1;
        const double* lo = ws.lo.data() + k * ws.chunk;
        const double* hi = ws.hi.data() + k * ws.chunk;
        const std::uint8_t* d = ws.decoration.data() + k * ws.chunk;
        for (std::size_t i = 0; i < length; ++i) {
            // Results are count x m row-major: with m = 3, first = 4, i = 1 and o = 2, the entry
            // lands at index 17.
            out.lo[(first + i) * m + o] = lo[i * step];
            out.hi[(first + i) * m + o] = hi[i * step];
        }
        if (out.decoration)
            for (std::size_t i = 0; i < length; ++i) out.decoration[(first + i) * m + o] = d[i * step];
    }
}

void evaluate(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws, Threads threads) {
    evaluate_batch<false>(tape, boxes, out, ws, threads);
}

void evaluate_decorated(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws, Threads threads) {
    evaluate_batch<true>(tape, boxes, out, ws, threads);
}

void evaluate_point(const Tape& tape, const double* x, double* f) {
    const std::vector<Node>& nodes = tape.nodes();
    std::vector<double> v(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        // Input nodes take their coordinate x[node.n]; other nodes get the values of their
        // operands, already formed in v by the ascending loop.
        v[k] = point_value(node, node.op == Op::input ? x[node.n] : v[node.arg[0]], v[node.arg[1]], v[node.arg[2]]);
    }
    // Outputs are copied by node index, so two outputs naming the same node get the same value.
    for (std::size_t o = 0; o < tape.outputs(); ++o) f[o] = v[tape.output_nodes()[o]];
}

}  // namespace varnelo::solve
