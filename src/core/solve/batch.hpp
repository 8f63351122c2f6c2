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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "array/loops.hpp"
#include "array/operand.hpp"
#include "interrupt/check.hpp"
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
// thread (with ws) or, for Threads::all and enough work (the array loops'
// measure), on as many hardware threads as the work pays for, the others with
// workspaces of their own. Each thread takes the next chunk not yet taken, so
// a thread that the system runs late leaves its share to the others instead
// of holding up the call; every box's result is the same whichever thread
// forms it. prepare(ws) is called once for each workspace before its first
// chunk. An exception in any thread (std::bad_alloc, or interrupt::Stopped
// from the calling thread's check for an interruption, made before each
// chunk and by long bodies within one) stops the rest, at their next check,
// and is rethrown on the calling thread once all have stopped.
template <class Prepare, class Body>
void for_chunks(const Tape& tape, std::size_t count, std::size_t cost_per_box, Threads threads, Workspace& ws,
                Prepare prepare, Body body) {
    const std::size_t chunk = chunk_size(tape);
    std::size_t workers = 1;
    if (threads == Threads::all && count >= 2 * chunk) {
        const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t wanted = count * cost_per_box / array::MIN_WORK_PER_THREAD;
        workers = std::min({hardware, std::max<std::size_t>(1, wanted), (count + chunk - 1) / chunk});
    }
    if (workers <= 1) {
        prepare(ws);
        for (std::size_t first = 0; first < count; first += chunk) {
            interrupt::check();
            body(first, std::min(chunk, count - first), ws);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto run = [&](Workspace& w) noexcept {
        try {
            prepare(w);
            for (;;) {
                const std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
                if (first >= count) return;
                interrupt::check();
                body(first, std::min(chunk, count - first), w);
            }
        } catch (...) {
            next.store(count, std::memory_order_relaxed);
            failed.store(true, std::memory_order_relaxed);
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    // The helpers' watch: a failure of another thread stops the loops within
    // a chunk (a contraction of many passes) too.
    class Helper final : public interrupt::Watch {
    public:
        explicit Helper(const std::atomic<bool>& failed) noexcept : failed_(failed) {}
        bool stop() override { return failed_.load(std::memory_order_relaxed); }

    private:
        const std::atomic<bool>& failed_;
    };
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) {
        try {
            pool.emplace_back([&run, &failed] {
                Helper helper(failed);
                const interrupt::Watching watching(helper);
                Workspace own;
                run(own);
            });
        } catch (const std::system_error&) {  // no thread to be had: the others take its chunks
            break;
        }
    }
    run(ws);
    for (std::thread& th : pool) th.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace varnelo::solve
