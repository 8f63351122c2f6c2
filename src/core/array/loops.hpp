// Elementwise loops over interval arrays held as separate lo, hi (and
// decoration) buffers. Each element goes through the same kernel row as the
// scalar classes, so an array element is bit-identical to the scalar result.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "array/fast.hpp"
#include "array/operand.hpp"
#include "kernel/interval.hpp"

namespace varnelo::array {

// Work, in interval additions, below which a second thread does not pay for
// starting it.
inline constexpr std::size_t MIN_WORK_PER_THREAD = std::size_t{1} << 19;

// Runs body(begin, end) over [0, n), split across the hardware threads when
// the work (n times the per-element `cost`, in interval additions) is large
// enough. Called without the GIL.
template <class Body>
void parallel_for(std::size_t n, std::size_t cost, Body body) {
    const std::size_t wanted = (n * cost) / MIN_WORK_PER_THREAD;
    if (wanted < 2) {  // before asking the system for its processor count, which costs a system call
        body(std::size_t{0}, n);
        return;
    }
    const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), wanted);
    if (threads <= 1) {
        body(std::size_t{0}, n);
        return;
    }
    const std::size_t chunk = (n + threads - 1) / threads;
    std::vector<std::thread> pool;
    std::size_t begin = chunk;  // parts from here on run on this thread if no thread is to be had
    try {
        pool.reserve(threads - 1);
        for (; begin < n; begin += chunk) pool.emplace_back([=] { body(begin, std::min(n, begin + chunk)); });
    } catch (const std::exception&) {  // no memory or no thread: this one does the remaining parts
        for (; begin < n; begin += chunk) body(begin, std::min(n, begin + chunk));
    }
    body(0, std::min(n, chunk));
    for (std::thread& th : pool) th.join();
}

// out[i] = op.bare(in[0][i], ..., in[N-1][i]), by blocks of the array form
// where the operation has one.
template <class Op, std::size_t N>
void bare_loop(const Op& op, const std::array<Operand, N>& in, const Output& out, std::size_t begin,
               std::size_t end) noexcept {
    const auto element = [&]<std::size_t... k>(std::size_t i, std::index_sequence<k...>) {
        const Interval r = op.bare(in[k].interval(i)...);
        out.lo[i] = r.lo;
        out.hi[i] = r.hi;
    };
    std::size_t i = begin;
    if constexpr (fast::Form<Op>::exists) {
        for (; i + fast::WIDTH <= end; i += fast::WIDTH) {
            fast::Ends r;
            if (fast::Form<Op>::block(op, in, i, r)) {
                fast::store(out.lo + i, r.lo + 0.0);  // +0 for either zero, as make_interval
                fast::store(out.hi + i, r.hi + 0.0);
            } else {
                for (std::size_t j = i; j < i + fast::WIDTH; ++j) element(j, std::make_index_sequence<N>{});
            }
        }
    }
    for (; i < end; ++i) element(i, std::make_index_sequence<N>{});
}

// out[i] = evaluate_decorated(op, in[0][i], ..., in[N-1][i]). Where the
// array form applies, every input is bounded and nonempty and the result
// bounded, so the local decoration is com unless the operation says
// otherwise; the decoration is then the least of com and the inputs'.
template <class Op, std::size_t N>
void decorated_loop(const Op& op, const std::array<Operand, N>& in, const Output& out, std::size_t begin,
                    std::size_t end) noexcept {
    const auto element = [&]<std::size_t... k>(std::size_t i, std::index_sequence<k...>) {
        const DecoratedInterval r = evaluate_decorated(op, in[k].decorated(i)...);
        out.lo[i] = r.interval.lo;
        out.hi[i] = r.interval.hi;
        out.decoration[i] = static_cast<std::uint8_t>(decoration_value(r.decoration));
    };
    std::size_t i = begin;
    if constexpr (fast::Form<Op>::exists && fast::Form<Op>::local_is_common) {
        for (; i + fast::WIDTH <= end; i += fast::WIDTH) {
            fast::Ends r;
            if (fast::Form<Op>::block(op, in, i, r)) {
                fast::store(out.lo + i, r.lo + 0.0);
                fast::store(out.hi + i, r.hi + 0.0);
                fast::Codes d = fast::Codes{} + static_cast<std::uint8_t>(decoration_value(Decoration::com));
                for (const Operand& x : in) {
                    const fast::Codes c = fast::load_codes(x.decoration, x.step, i);
                    d = c < d ? c : d;
                }
                std::memcpy(out.decoration + i, &d, sizeof d);
            } else {
                for (std::size_t j = i; j < i + fast::WIDTH; ++j) element(j, std::make_index_sequence<N>{});
            }
        }
    }
    for (; i < end; ++i) element(i, std::make_index_sequence<N>{});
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
