#include "solve/merge_boxes.hpp"

#include <algorithm>
#include <numeric>
#include <utility>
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

// The gap between boxes a and b along their farthest-apart variable.
double gap(const BoxList& boxes, std::size_t a, std::size_t b) noexcept {
    double g = 0;
    for (std::size_t j = 0; j < boxes.dimension(); ++j)
        g = std::max({g, boxes.lo(b)[j] - boxes.hi(a)[j], boxes.lo(a)[j] - boxes.hi(b)[j]});
    return g;
}

// Boxes compared with all others rather than swept, at most: the widest.
constexpr std::size_t BIG = 64;

// One round: the hulls of the clusters of near boxes; hull_of[i] the hull
// of box i.
BoxList merge_round(const BoxList& boxes, std::vector<std::size_t>& hull_of) {
    const std::size_t n = boxes.dimension(), count = boxes.size();
    BoxList hulls(n);
    // Sweep along one variable: a box is near only the boxes that start
    // before it ends there, plus the wider of the two widest sides. The
    // BIG widest boxes (a hull merged earlier among small pieces) are
    // compared with every box instead, so that they do not widen the sweep
    // of all the others.
    const std::size_t s = sweep_variable(boxes);
    std::vector<double> width(count);
    for (std::size_t i = 0; i < count; ++i) width[i] = box_width(boxes.lo(i), boxes.hi(i), n);
    std::vector<double> sorted_widths(width);
    const std::size_t big = std::min(count, BIG);
    double cap = 0;  // the widest side of the boxes swept
    if (count > big) {
        std::nth_element(sorted_widths.begin(), sorted_widths.begin() + static_cast<std::ptrdiff_t>(count - big - 1),
                         sorted_widths.end());
        cap = sorted_widths[count - big - 1];
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return boxes.lo(a)[s] < boxes.lo(b)[s]; });
    Clusters clusters(count);
    std::vector<std::size_t> wide;
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t a = order[p];
        if (width[a] > cap) {
            wide.push_back(a);
            continue;
        }
        const double reach = boxes.hi(a)[s] + cap;
        for (std::size_t q = p + 1; q < count && boxes.lo(order[q])[s] <= reach; ++q) {
            const std::size_t b = order[q];
            if (width[b] <= cap && gap(boxes, a, b) <= std::max(width[a], width[b])) clusters.join(a, b);
        }
    }
    for (const std::size_t a : wide)
        for (std::size_t b = 0; b < count; ++b)
            if (b != a && gap(boxes, a, b) <= std::max(width[a], width[b])) clusters.join(a, b);
    // Each cluster's root is its first box, so hulls come in that order.
    std::vector<std::size_t> slot(count, count);
    hull_of.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t r = clusters.root(i);
        hull_of[i] = slot[r] == count ? hulls.size() : slot[r];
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

}  // namespace

BoxList merge_nearby(const BoxList& boxes, std::vector<std::size_t>* hull_of) {
    std::vector<std::size_t> first, next;
    BoxList hulls = merge_round(boxes, first);
    for (std::size_t before = boxes.size(); hulls.size() < before;) {
        before = hulls.size();
        hulls = merge_round(hulls, next);
        for (std::size_t& h : first) h = next[h];
    }
    if (hull_of != nullptr) *hull_of = std::move(first);
    return hulls;
}

}  // namespace varnelo::solve
