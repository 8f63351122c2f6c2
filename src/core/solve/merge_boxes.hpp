// Merging of touching boxes: a solver's leftover boxes around one solution
// (the pieces that bisection cut it into) become one box.
//
// Boxes that share a point, closed as they are, are joined transitively, and
// each group is replaced by its hull; hulls that touch are joined again until
// none do. With a slack s > 0, the given boxes also count as touching where
// the gap between them is, in every variable, at most s times the wider of
// their two sides there (the hulls then join only where they touch): the
// pieces a contractor left around one solution, a width apart, become one
// box. The union of the result contains the union of the input, so whatever
// a solver proved outside its boxes stays proved. A sweep along the variable
// in which the boxes spread most finds the touching pairs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "kernel/value.hpp"

namespace varnelo::solve {

namespace detail {

inline std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) noexcept {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// One round: the hulls of the groups of touching boxes. True if any merged.
inline bool merge_round(std::size_t n, std::vector<double>& lo, std::vector<double>& hi, double slack) {
    const std::size_t count = n == 0 ? 0 : lo.size() / n;
    if (count < 2) return false;
    // The gap allowed in variable j between boxes a and b.
    const auto reach = [&](std::size_t a, std::size_t b, std::size_t j) {
        return slack * std::max(hi[a * n + j] - lo[a * n + j], hi[b * n + j] - lo[b * n + j]);
    };
    const auto touch = [&](std::size_t a, std::size_t b) {
        for (std::size_t j = 0; j < n; ++j) {
            const double gap = std::max(lo[a * n + j] - hi[b * n + j], lo[b * n + j] - hi[a * n + j]);
            if (gap > 0 && !(gap <= reach(a, b, j))) return false;
        }
        return true;
    };
    // Sweep along the variable whose box centres spread most, over each
    // box's side widened by its reach: boxes that touch overlap there.
    std::size_t axis = 0;
    double spread = -1;
    for (std::size_t j = 0; j < n; ++j) {
        double least = INF, most = -INF;
        for (std::size_t i = 0; i < count; ++i) {
            const double c = 0.5 * lo[i * n + j] + 0.5 * hi[i * n + j];
            least = std::min(least, c);
            most = std::max(most, c);
        }
        if (most - least > spread) {
            spread = most - least;
            axis = j;
        }
    }
    std::vector<double> start(count), end(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double a = lo[i * n + axis], b = hi[i * n + axis], r = slack * (b - a);
        start[i] = a - r;
        end[i] = b + r;
    }
    std::vector<std::size_t> order(count), parent(count);
    std::iota(order.begin(), order.end(), 0);
    std::iota(parent.begin(), parent.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return start[a] < start[b]; });
    bool merged = false;
    std::vector<std::size_t> active;
    for (const std::size_t b : order) {
        std::erase_if(active, [&](std::size_t a) { return end[a] < start[b]; });
        for (const std::size_t a : active) {
            if (!touch(a, b)) continue;
            const std::size_t ra = find_root(parent, a), rb = find_root(parent, b);
            if (ra != rb) {
                parent[std::max(ra, rb)] = std::min(ra, rb);
                merged = true;
            }
        }
        active.push_back(b);
    }
    if (!merged) return false;
    std::vector<double> out_lo, out_hi;
    std::vector<std::size_t> index(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t r = find_root(parent, i);
        if (index[r] == count) {
            index[r] = out_lo.size() / n;
            out_lo.insert(out_lo.end(), lo.begin() + static_cast<std::ptrdiff_t>(i * n),
                          lo.begin() + static_cast<std::ptrdiff_t>((i + 1) * n));
            out_hi.insert(out_hi.end(), hi.begin() + static_cast<std::ptrdiff_t>(i * n),
                          hi.begin() + static_cast<std::ptrdiff_t>((i + 1) * n));
            continue;
        }
        const std::size_t to = index[r];
        for (std::size_t j = 0; j < n; ++j) {
            out_lo[to * n + j] = std::min(out_lo[to * n + j], lo[i * n + j]);
            out_hi[to * n + j] = std::max(out_hi[to * n + j], hi[i * n + j]);
        }
    }
    lo.swap(out_lo);
    hi.swap(out_hi);
    return true;
}

}  // namespace detail

// Replaces the boxes (row-major, n variables each) by the hulls of their
// groups of touching boxes, in the order of each group's first box.
inline void merge_touching(std::size_t n, std::vector<double>& lo, std::vector<double>& hi, double slack = 0) {
    if (!detail::merge_round(n, lo, hi, slack)) return;
    while (detail::merge_round(n, lo, hi, 0)) {
    }
}

}  // namespace varnelo::solve
