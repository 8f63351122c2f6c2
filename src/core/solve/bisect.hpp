// Bisection of boxes: which variable to cut, and where.
//
// The cut lies off the centre, at 63/128 of the side: a point that the
// problem makes special (0 in a symmetric box, the dyadic points that
// repeated halving reaches) then lies inside a box rather than on the face
// between two, where every solver would have to find it twice.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernel/interval.hpp"

namespace varnelo::solve {

// Some binary64 lies strictly between lo and hi.
inline bool can_cut(double lo, double hi) noexcept { return next_up(lo) < hi; }

// A point strictly inside [lo, hi] (can_cut(lo, hi), both finite) near 63/128
// of the way from lo: lo * 65/128 + hi * 63/128, which cannot overflow; the
// centre where rounding leaves that on an end.
inline double cut_point(double lo, double hi) noexcept {
    const double c = lo * 0x1.04p-1 + hi * 0x1.f8p-2;
    if (lo < c && c < hi) return c;
    const double m = mid(Interval{lo, hi});
    return lo < m && m < hi ? m : next_up(lo);
}

// The variable to cut, or n where none can be cut: the largest smear
// wid(x_j) * mag(g_j) where g (null for none) encloses the partial
// derivatives on the box, so that the cut goes where the function varies
// most; the widest side where every smear is 0 or not finite.
inline std::size_t cut_variable(const double* lo, const double* hi, const Interval* g, std::size_t n) noexcept {
    std::size_t widest = n, smeared = n;
    double width = -1, smear = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (!can_cut(lo[j], hi[j])) continue;
        const double w = hi[j] - lo[j];
        if (w > width) {
            width = w;
            widest = j;
        }
        if (g) {
            const double s = w * mag(g[j]);
            if (s > smear && std::isfinite(s)) {
                smear = s;
                smeared = j;
            }
        }
    }
    return smeared < n ? smeared : widest;
}

}  // namespace varnelo::solve
