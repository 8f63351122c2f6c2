// Lists of boxes for the search loops: a search buffer taken from in batches,
// and the lists of results.
//
// A BoxList holds boxes of n variables row-major, box i's variable j at
// lo[i * n + j] and hi[i * n + j], so that a list (or its tail) is directly a
// batch of solve/batch.hpp. As a search buffer it is a stack: take_last moves
// the newest boxes out as the next batch, and a loop that pushes the pieces
// of each box it cuts searches depth first, which keeps the buffer as short
// as the depth of the search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernel/interval.hpp"
#include "solve/batch.hpp"

namespace varnelo::solve {

class BoxList {
public:
    explicit BoxList(std::size_t n) : n_(n) {}

    std::size_t dimension() const noexcept { return n_; }
    std::size_t size() const noexcept { return lo_.size() / n_; }
    bool empty() const noexcept { return lo_.empty(); }

    const double* lo(std::size_t i) const noexcept { return lo_.data() + i * n_; }
    const double* hi(std::size_t i) const noexcept { return hi_.data() + i * n_; }
    double* lo(std::size_t i) noexcept { return lo_.data() + i * n_; }
    double* hi(std::size_t i) noexcept { return hi_.data() + i * n_; }
    Interval at(std::size_t i, std::size_t j) const noexcept { return {lo_[i * n_ + j], hi_[i * n_ + j]}; }

    void push(const double* lo, const double* hi) {
        lo_.insert(lo_.end(), lo, lo + n_);
        hi_.insert(hi_.end(), hi, hi + n_);
    }
    void push(const BoxList& from, std::size_t i) { push(from.lo(i), from.hi(i)); }
    void resize(std::size_t count) {
        lo_.resize(count * n_);
        hi_.resize(count * n_);
    }
    void clear() noexcept {
        lo_.clear();
        hi_.clear();
    }
    // Moves the last count boxes (at most size()) into out, replacing what
    // it held, in the same order.
    void take_last(std::size_t count, BoxList& out) {
        const std::size_t from = (size() - std::min(count, size())) * n_;
        out.lo_.assign(lo_.begin() + static_cast<std::ptrdiff_t>(from), lo_.end());
        out.hi_.assign(hi_.begin() + static_cast<std::ptrdiff_t>(from), hi_.end());
        lo_.resize(from);
        hi_.resize(from);
    }
    // Keeps the boxes i for which keep(i) holds, in order.
    template <class Keep>
    void keep_if(Keep keep) {
        std::size_t kept = 0;
        for (std::size_t i = 0, count = size(); i < count; ++i) {
            if (!keep(i)) continue;
            if (kept != i) {
                std::copy_n(lo(i), n_, lo(kept));
                std::copy_n(hi(i), n_, hi(kept));
            }
            ++kept;
        }
        resize(kept);
    }

    // The list as a batch of bare boxes, and as the output of a contractor.
    Boxes batch() const noexcept { return {lo_.data(), hi_.data(), nullptr, size()}; }
    Results output() noexcept { return {lo_.data(), hi_.data(), nullptr}; }

private:
    std::size_t n_;
    std::vector<double> lo_, hi_;
};

// Predicates on boxes given by their n lower and upper ends.
inline bool box_is_empty(const double* lo, const double* hi, std::size_t n) noexcept {
    for (std::size_t j = 0; j < n; ++j)
        if (!(lo[j] <= hi[j])) return true;
    return false;
}

// a within b.
inline bool box_subset(const double* a_lo, const double* a_hi, const double* b_lo, const double* b_hi,
                       std::size_t n) noexcept {
    for (std::size_t j = 0; j < n; ++j)
        if (!(b_lo[j] <= a_lo[j] && a_hi[j] <= b_hi[j])) return false;
    return true;
}

// The closed boxes share a point (touching faces count).
inline bool boxes_meet(const double* a_lo, const double* a_hi, const double* b_lo, const double* b_hi,
                       std::size_t n) noexcept {
    for (std::size_t j = 0; j < n; ++j)
        if (a_hi[j] < b_lo[j] || b_hi[j] < a_lo[j]) return false;
    return true;
}

// The widest side, rounded up.
inline double box_width(const double* lo, const double* hi, std::size_t n) noexcept {
    double w = 0;
    for (std::size_t j = 0; j < n; ++j) w = std::max(w, wid({lo[j], hi[j]}));
    return w;
}

// a before b in the order of their lower corners (first variable first).
inline bool lower_corner_before(const double* a_lo, const double* b_lo, std::size_t n) noexcept {
    return std::lexicographical_compare(a_lo, a_lo + n, b_lo, b_lo + n);
}

}  // namespace varnelo::solve
