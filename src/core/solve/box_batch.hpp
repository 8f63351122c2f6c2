// Growing batches of boxes, the working sets of the branch-and-bound solvers.
//
// A batch holds count boxes of n variables row-major, box i's variable j at
// [i * n + j] of lo and hi: the layout of solve/batch.hpp's Boxes, so a batch
// is handed to the tape's evaluations as it stands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernel/interval.hpp"
#include "solve/batch.hpp"

namespace varnelo::solve {

struct BoxBatch {
    std::size_t n = 0;
    std::vector<double> lo, hi;

    explicit BoxBatch(std::size_t variables = 0) : n(variables) {}

    std::size_t size() const noexcept { return n == 0 ? 0 : lo.size() / n; }
    bool empty() const noexcept { return lo.empty(); }
    void clear() noexcept {
        lo.clear();
        hi.clear();
    }
    void push(const double* box_lo, const double* box_hi) {
        lo.insert(lo.end(), box_lo, box_lo + n);
        hi.insert(hi.end(), box_hi, box_hi + n);
    }
    Interval at(std::size_t i, std::size_t j) const noexcept { return {lo[i * n + j], hi[i * n + j]}; }
    void set(std::size_t i, std::size_t j, const Interval& x) noexcept {
        lo[i * n + j] = x.lo;
        hi[i * n + j] = x.hi;
    }
    double* lo_of(std::size_t i) noexcept { return lo.data() + i * n; }
    double* hi_of(std::size_t i) noexcept { return hi.data() + i * n; }
    const double* lo_of(std::size_t i) const noexcept { return lo.data() + i * n; }
    const double* hi_of(std::size_t i) const noexcept { return hi.data() + i * n; }
    // Box i is EMPTY (a contractor empties every variable at once).
    bool is_empty_box(std::size_t i) const noexcept { return !(lo[i * n] <= hi[i * n]); }

    // The bare boxes as an operand of the tape's evaluations.
    Boxes boxes() const noexcept { return {lo.data(), hi.data(), nullptr, size()}; }
    // In-place results over the same boxes (a contractor's output).
    Results in_place() noexcept { return {lo.data(), hi.data(), nullptr}; }

    // Keeps the boxes for which keep(i) holds, in order; keep sees the
    // original indices.
    template <class Keep>
    void filter(Keep keep) {
        std::size_t to = 0;
        const std::size_t count = size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!keep(i)) continue;
            if (to != i) {
                std::copy_n(lo.begin() + static_cast<std::ptrdiff_t>(i * n), n, lo.begin() + static_cast<std::ptrdiff_t>(to * n));
                std::copy_n(hi.begin() + static_cast<std::ptrdiff_t>(i * n), n, hi.begin() + static_cast<std::ptrdiff_t>(to * n));
            }
            ++to;
        }
        lo.resize(to * n);
        hi.resize(to * n);
    }
};

}  // namespace varnelo::solve
