// The search buffer of a best-first branch and bound: boxes waiting to be
// processed, each with a key (a lower bound of the objective on it), taken
// smallest key first and in batches.
//
// Boxes live in slots of one row-major store (n doubles per side) reused
// through a free list; a binary min-heap orders (key, sequence) pairs, the
// sequence number making the order of equal keys that of insertion, so a
// search is deterministic.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "solve/box_list.hpp"

namespace varnelo::solve {

class BestFirstBuffer {
public:
    explicit BestFirstBuffer(std::size_t n) : n_(n) {}

    std::size_t size() const noexcept { return heap_.size(); }
    bool empty() const noexcept { return heap_.empty(); }
    // The smallest key (+inf when empty).
    double min_key() const noexcept { return heap_.empty() ? INF : heap_.front().key; }

    void push(const double* lo, const double* hi, double key) {
        std::size_t slot;
        if (free_.empty()) {
            slot = lo_.size() / n_;
            lo_.insert(lo_.end(), lo, lo + n_);
            hi_.insert(hi_.end(), hi, hi + n_);
        } else {
            slot = free_.back();
            free_.pop_back();
            std::copy_n(lo, n_, lo_.begin() + static_cast<std::ptrdiff_t>(slot * n_));
            std::copy_n(hi, n_, hi_.begin() + static_cast<std::ptrdiff_t>(slot * n_));
        }
        heap_.push_back({key, sequence_++, slot});
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>{});
    }

    // Moves up to count boxes of smallest keys to the end of batch, their
    // keys to the end of keys.
    void pop(std::size_t count, BoxList& batch, std::vector<double>& keys) {
        for (; count > 0 && !heap_.empty(); --count) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
            const Entry e = heap_.back();
            heap_.pop_back();
            batch.push(lo_.data() + e.slot * n_, hi_.data() + e.slot * n_);
            keys.push_back(e.key);
            free_.push_back(e.slot);
        }
    }

    // Drops the boxes whose key exceeds bound (their slots reused).
    void drop_above(double bound) {
        std::erase_if(heap_, [&](const Entry& e) {
            if (!(e.key > bound)) return false;
            free_.push_back(e.slot);
            return true;
        });
        std::make_heap(heap_.begin(), heap_.end(), std::greater<>{});
    }

    // Every box still waiting, in no particular order: f(lo, hi, key).
    template <class F>
    void for_each(F f) const {
        for (const Entry& e : heap_) f(lo_.data() + e.slot * n_, hi_.data() + e.slot * n_, e.key);
    }

private:
    struct Entry {
        double key;
        std::uint64_t sequence;
        std::size_t slot;
        bool operator>(const Entry& o) const noexcept {
            return key > o.key || (key == o.key && sequence > o.sequence);
        }
    };
    std::size_t n_;
    std::vector<double> lo_, hi_;
    std::vector<std::size_t> free_;
    std::vector<Entry> heap_;
    std::uint64_t sequence_ = 0;
};

}  // namespace varnelo::solve
