// Proofs of roots, and the merging of proofs that concern the same root.
//
// A proof is a pair of boxes: a domain U in which the interval Newton test
// proved exactly one root, and a box R within U that holds that root (U
// narrowed by the operator). A search may prove one root several times: from
// both sides of a cut it lies on, or from an inflated box reaching into a
// neighbour. Two proofs (U1, R1) and (U2, R2) concern the same root exactly
// when R1's root lies in U2: U2 holds one root only. So
//   - R1 within U2 (or R2 within U1) proves them the same root; the root then
//     lies in R1 and in R2, so their intersection holds it;
//   - R1 and R2 apart prove two roots (each R holds its own);
//   - otherwise a proof of exactly one root in the hull of R1 and R2 makes
//     them the same; failing that both are kept: two true statements, which
//     may name one root twice.
// Meeting boxes are never merged on overlap alone: two distinct roots closer
// than tol may have refined boxes that overlap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "solve/box_list.hpp"

namespace varnelo::solve {

// Merges proofs of the same root into the first of them (by R's lower end in
// the first variable), R narrowed to the intersection; the others are
// removed. proves_unique(lo, hi) runs the Newton test on a box.
template <class ProvesUnique>
void merge_same_roots(BoxList& domains, BoxList& roots, ProvesUnique proves_unique) {
    const std::size_t n = roots.dimension(), count = roots.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return roots.lo(a)[0] < roots.lo(b)[0]; });
    std::vector<unsigned char> gone(count, 0);
    std::vector<double> h_lo(n), h_hi(n);
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t a = order[p];
        if (gone[a]) continue;
        // Boxes sorted by their lower ends meet a only while they start
        // before a ends (a's upper end only shrinks below).
        for (std::size_t q = p + 1; q < count && roots.lo(order[q])[0] <= roots.hi(a)[0]; ++q) {
            const std::size_t b = order[q];
            if (gone[b] || !boxes_meet(roots.lo(a), roots.hi(a), roots.lo(b), roots.hi(b), n)) continue;
            bool same = box_subset(roots.lo(a), roots.hi(a), domains.lo(b), domains.hi(b), n) ||
                        box_subset(roots.lo(b), roots.hi(b), domains.lo(a), domains.hi(a), n);
            if (!same) {
                for (std::size_t j = 0; j < n; ++j) {
                    h_lo[j] = std::min(roots.lo(a)[j], roots.lo(b)[j]);
                    h_hi[j] = std::max(roots.hi(a)[j], roots.hi(b)[j]);
                }
                same = proves_unique(h_lo.data(), h_hi.data());
            }
            if (!same) continue;
            for (std::size_t j = 0; j < n; ++j) {
                roots.lo(a)[j] = std::max(roots.lo(a)[j], roots.lo(b)[j]);
                roots.hi(a)[j] = std::min(roots.hi(a)[j], roots.hi(b)[j]);
            }
            gone[b] = 1;
        }
    }
    const auto kept = [&](std::size_t i) { return !gone[i]; };
    domains.keep_if(kept);
    roots.keep_if(kept);
}

}  // namespace varnelo::solve
