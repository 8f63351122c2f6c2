#include "solve/merge_boxes.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace varnelo::solve {

namespace {

// Disjoint sets of box indices, by union with path halving.
class Clusters {
public:
    explicit Clusters(std::size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }
    std::size_t root(std::size_t i) noexcept {
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b) noexcept {
        a = root(a);
        b = root(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// The variable to sweep along: the one where the boxes lie farthest apart
// relative to their widths, so that few boxes overlap along it (a cluster
// stretched along x is swept along x).
std::size_t sweep_variable(const BoxList& boxes) {
    const std::size_t n = boxes.dimension(), count = boxes.size();
    std::size_t best = 0;
    double spread = -1;
    for (std::size_t j = 0; j < n; ++j) {
        double low = INF, high = -INF, widths = 0;
        for (std::size_t i = 0; i < count; ++i) {
            low = std::min(low, boxes.lo(i)[j]);
            high = std::max(high, boxes.hi(i)[j]);
            widths += boxes.hi(i)[j] - boxes.lo(i)[j];
        }
        const double s = (high - low) / std::max(widths, MIN_SUBNORMAL);
        if (s > spread) {
            spread = s;
            best = j;
        }
    }
    return best;
}

}  // namespace

BoxList merge_touching(const BoxList& boxes, double slack) {
    const std::size_t n = boxes.dimension(), count = boxes.size();
    BoxList hulls(n);
    if (count == 0) return hulls;
    // The boxes as the meeting test sees them: widened by their slack.
    BoxList widened(n);
    if (slack > 0) {
        widened = boxes;
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const double r = slack * (boxes.hi(i)[j] - boxes.lo(i)[j]);
                widened.lo(i)[j] -= r;
                widened.hi(i)[j] += r;
            }
    }
    const BoxList& probe = slack > 0 ? widened : boxes;
    // Sweep along one variable: a box meets only the boxes that start before
    // it ends there.
    const std::size_t s = sweep_variable(probe);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return probe.lo(a)[s] < probe.lo(b)[s]; });
    Clusters clusters(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t a = order[p];
        for (std::size_t q = p + 1; q < count && probe.lo(order[q])[s] <= probe.hi(a)[s]; ++q) {
            const std::size_t b = order[q];
            if (boxes_meet(probe.lo(a), probe.hi(a), probe.lo(b), probe.hi(b), n)) clusters.join(a, b);
        }
    }
    // Each cluster's root is its first box, so hulls come in that order.
    std::vector<std::size_t> slot(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t r = clusters.root(i);
        if (slot[r] == count) {
            slot[r] = hulls.size();
            hulls.push(boxes.lo(i), boxes.hi(i));
            continue;
        }
        double* lo = hulls.lo(slot[r]);
        double* hi = hulls.hi(slot[r]);
        for (std::size_t j = 0; j < n; ++j) {
            lo[j] = std::min(lo[j], boxes.lo(i)[j]);
            hi[j] = std::max(hi[j], boxes.hi(i)[j]);
        }
    }
    return hulls;
}

}  // namespace varnelo::solve
