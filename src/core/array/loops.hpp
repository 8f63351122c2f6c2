// Elementwise loops over interval arrays held as separate lo, hi (and
// decoration) buffers. Each element goes through the same kernel row as the
// scalar classes, so an array element is bit-identical to the scalar result.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/interval.hpp"

namespace varnelo::array {

// One operand: n elements, or a single element repeated (step 0).
struct Operand {
    const double* lo;
    const double* hi;
    const std::uint8_t* decoration;  // null for bare operands
    std::size_t step;                // 1, or 0 for a repeated element

    Interval interval(std::size_t i) const noexcept { return {lo[i * step], hi[i * step]}; }
    DecoratedInterval decorated(std::size_t i) const noexcept {
        return {interval(i), static_cast<Decoration>(decoration[i * step])};
    }
};

struct Output {
    double* lo;
    double* hi;
    std::uint8_t* decoration;  // null for bare results
};

// Work, in interval additions, below which a second thread does not pay for
// starting it.
inline constexpr std::size_t MIN_WORK_PER_THREAD = 1 << 17;

// Runs body(begin, end) over [0, n), split across the hardware threads when
// the work (n times the per-element `cost`, in interval additions) is large
// enough. Called without the GIL.
template <class Body>
void parallel_for(std::size_t n, std::size_t cost, Body body) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = (n * cost) / MIN_WORK_PER_THREAD;
    const std::size_t threads = std::min(hardware, std::max<std::size_t>(1, wanted));
    if (threads <= 1) {
        body(std::size_t{0}, n);
        return;
    }
    const std::size_t chunk = (n + threads - 1) / threads;
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(n, t * chunk), end = std::min(n, begin + chunk);
        pool.emplace_back([=] { body(begin, end); });
    }
    body(0, std::min(n, chunk));
    for (std::thread& th : pool) th.join();
}

// out[i] = op.bare(in[0][i], ..., in[N-1][i]).
template <class Op, std::size_t N>
void bare_loop(const Op& op, const std::array<Operand, N>& in, const Output& out, std::size_t begin,
               std::size_t end) noexcept {
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        for (std::size_t i = begin; i < end; ++i) {
            const Interval r = op.bare(in[k].interval(i)...);
            out.lo[i] = r.lo;
            out.hi[i] = r.hi;
        }
    }(std::make_index_sequence<N>{});
}

// out[i] = evaluate_decorated(op, in[0][i], ..., in[N-1][i]).
template <class Op, std::size_t N>
void decorated_loop(const Op& op, const std::array<Operand, N>& in, const Output& out, std::size_t begin,
                    std::size_t end) noexcept {
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        for (std::size_t i = begin; i < end; ++i) {
            const DecoratedInterval r = evaluate_decorated(op, in[k].decorated(i)...);
            out.lo[i] = r.interval.lo;
            out.hi[i] = r.interval.hi;
            out.decoration[i] = static_cast<std::uint8_t>(decoration_value(r.decoration));
        }
    }(std::make_index_sequence<N>{});
}

// out[i] = f(in[0][i], ..., in[N-1][i]) for a function of intervals giving
// one value (a predicate or a numeric function).
template <class T, class F, std::size_t N>
void value_loop(F f, const std::array<Operand, N>& in, T* out, std::size_t begin, std::size_t end) noexcept {
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<T>(f(in[k].interval(i)...));
    }(std::make_index_sequence<N>{});
}

}  // namespace varnelo::array
