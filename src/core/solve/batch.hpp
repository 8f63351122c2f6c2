// Batches of boxes and the chunked loop over them.
//
// A batch is cut into chunks of boxes small enough that every node's values
// over a chunk stay in the cache together: node k's lower ends over the chunk
// are lo[k * chunk .. k * chunk + length), likewise hi and the decorations.
// A constant node holds its value once, at its first slot, and is read with
// step 0. The variables are copied in (transposed from the row-major boxes)
// at the start of each chunk, the outputs copied out at its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "array/loops.hpp"
#include "array/operand.hpp"
#include "kernel/interval.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// count boxes of n variables, row-major; decoration null for bare boxes.
struct Boxes {
    const double* lo;
    const double* hi;
    const std::uint8_t* decoration;
    std::size_t count;
};

// Row-major results; decoration null where the call gives none.
struct Results {
    double* lo;
    double* hi;
    std::uint8_t* decoration;
};

enum class Threads { one, all };

// Scratch memory of the evaluations, kept between calls (one per thread).
struct Workspace {
    std::size_t chunk = 0;
    std::vector<double> lo, hi;          // node values, nodes x chunk
    std::vector<std::uint8_t> decoration;
    std::vector<double> d_lo, d_hi;      // derivatives (solve/derivative.cpp)
    std::vector<std::uint8_t> d_decoration;
    std::vector<double> t_lo, t_hi;      // temporaries, a few chunks
};

// Boxes per chunk for a tape: about 2^14 node values, a multiple of 64
// between 64 and 512.
inline std::size_t chunk_size(const Tape& tape) noexcept {
    const std::size_t wanted = (std::size_t{1} << 14) / std::max<std::size_t>(1, tape.nodes().size());
    return std::clamp<std::size_t>(wanted / 64 * 64, 64, 512);
}

// Sizes the value buffers for the tape and writes its constants.
inline void prepare_values(const Tape& tape, Workspace& ws) {
    ws.chunk = chunk_size(tape);
    const std::size_t size = tape.nodes().size() * ws.chunk;
    if (ws.lo.size() < size) {
        ws.lo.resize(size);
        ws.hi.resize(size);
        ws.decoration.resize(size);
    }
    for (std::size_t k = 0; k < tape.nodes().size(); ++k) {
        const Node& node = tape.nodes()[k];
        if (node.op != Op::constant) continue;
        ws.lo[k * ws.chunk] = node.constant.interval.lo;
        ws.hi[k * ws.chunk] = node.constant.interval.hi;
        ws.decoration[k * ws.chunk] = static_cast<std::uint8_t>(decoration_value(node.constant.decoration));
    }
}

// Node k's values over the chunk as an operand of the array loops.
inline array::Operand value_operand(const Tape& tape, Workspace& ws, std::size_t k) noexcept {
    const std::size_t at = k * ws.chunk;
    return {ws.lo.data() + at, ws.hi.data() + at, ws.decoration.data() + at,
            tape.nodes()[k].op == Op::constant ? std::size_t{0} : std::size_t{1}};
}

inline array::Output value_output(Workspace& ws, std::size_t k) noexcept {
    const std::size_t at = k * ws.chunk;
    return {ws.lo.data() + at, ws.hi.data() + at, ws.decoration.data() + at};
}

// Copies boxes first .. first + length into the variables' slots, with their
// decorations unless `bare` (a bare forward pass reads none).
inline void load_inputs(const Tape& tape, const Boxes& boxes, std::size_t first, std::size_t length, Workspace& ws,
                        bool bare = false) {
    const std::size_t n = tape.inputs();
    for (std::size_t j = 0; j < n; ++j) {
        double* lo = ws.lo.data() + j * ws.chunk;
        double* hi = ws.hi.data() + j * ws.chunk;
        std::uint8_t* d = ws.decoration.data() + j * ws.chunk;
        for (std::size_t i = 0; i < length; ++i) {
            lo[i] = boxes.lo[(first + i) * n + j];
            hi[i] = boxes.hi[(first + i) * n + j];
        }
        if (bare) continue;
        if (boxes.decoration) {
            for (std::size_t i = 0; i < length; ++i) d[i] = boxes.decoration[(first + i) * n + j];
        } else {
            for (std::size_t i = 0; i < length; ++i)
                d[i] = static_cast<std::uint8_t>(decoration_value(new_decoration({lo[i], hi[i]})));
        }
    }
}

// Runs body(first, length, ws) over the batch chunk by chunk, on the calling
// thread (with ws) or, for Threads::all and enough work, split over the
// hardware threads (the others with workspaces of their own). prepare(ws) is
// called once for each workspace before its first chunk.
template <class Prepare, class Body>
void for_chunks(const Tape& tape, std::size_t count, std::size_t cost_per_box, Threads threads, Workspace& ws,
                Prepare prepare, Body body) {
    const auto run = [&](std::size_t begin, std::size_t end, Workspace& w) {
        prepare(w);
        for (std::size_t first = begin; first < end; first += w.chunk)
            body(first, std::min(w.chunk, end - first), w);
    };
    if (threads == Threads::one || count < 2 * chunk_size(tape)) {
        run(0, count, ws);
        return;
    }
    array::parallel_for(count, cost_per_box, [&](std::size_t begin, std::size_t end) {
        if (begin == 0) {
            run(begin, end, ws);
        } else {
            Workspace own;
            run(begin, end, own);
        }
    });
}

}  // namespace varnelo::solve
