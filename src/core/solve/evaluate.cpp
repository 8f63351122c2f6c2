#include "solve/evaluate.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "array/loops.hpp"
#include "solve/point.hpp"
#include "solve/rows.hpp"

namespace varnelo::solve {

namespace {

template <bool Decorated>
void forward(const Tape& tape, std::size_t length, Workspace& ws) {
    const std::vector<Node>& nodes = tape.nodes();
    for (std::size_t k = tape.inputs(); k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        if (node.op == Op::constant) continue;
        with_row(node, [&]<class Row, std::size_t N>(const Row& row, std::integral_constant<std::size_t, N>) {
            std::array<array::Operand, N> in;
            for (std::size_t i = 0; i < N; ++i) in[i] = value_operand(tape, ws, node.arg[i]);
            if constexpr (Decorated) {
                array::decorated_loop(row, in, value_output(ws, k), 0, length);
            } else {
                array::bare_loop(row, in, value_output(ws, k), 0, length);
            }
        });
    }
}

template <bool Decorated>
void evaluate_batch(const Tape& tape, const Boxes& boxes, const Results& out, Workspace& ws, Threads threads) {
    for_chunks(
        tape, boxes.count, tape.cost(), threads, ws, [&](Workspace& w) { prepare_values(tape, w); },
        [&](std::size_t first, std::size_t length, Workspace& w) {
            load_inputs(tape, boxes, first, length, w, !Decorated);
            forward<Decorated>(tape, length, w);
            store_outputs(tape, first, length, w, out);
        });
}

}  // namespace

void forward_bare(const Tape& tape, std::size_t length, Workspace& ws) { forward<false>(tape, length, ws); }
void forward_decorated(const Tape& tape, std::size_t length, Workspace& ws) { forward<true>(tape, length, ws); }

void store_outputs(const Tape& tape, std::size_t first, std::size_t length, const Workspace& ws, const Results& out) {
    const std::size_t m = tape.outputs();
    for (std::size_t o = 0; o < m; ++o) {
        const std::size_t k = tape.output_nodes()[o];
        const std::size_t step = tape.nodes()[k].op == Op::constant ? 0 : 1;
        const double* lo = ws.lo.data() + k * ws.chunk;
        const double* hi = ws.hi.data() + k * ws.chunk;
        const std::uint8_t* d = ws.decoration.data() + k * ws.chunk;
        for (std::size_t i = 0; i < length; ++i) {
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
        v[k] = point_value(node, node.op == Op::input ? x[node.n] : v[node.arg[0]], v[node.arg[1]], v[node.arg[2]]);
    }
    for (std::size_t o = 0; o < tape.outputs(); ++o) f[o] = v[tape.output_nodes()[o]];
}

}  // namespace varnelo::solve
