// Where the search loops cut a box: which variable, and where along it.
//
// The cut is off centre. Roots and minimisers often lie on simple points
// (0, 1, 1/2) and boxes often have simple ends, so a cut at the midpoint of
// [-1, 1] or of [0, 2] would land on them; a point on a cut lies on the face
// of both pieces, where a proof that needs it strictly inside a box cannot
// succeed. A fraction with a full 53-bit significand makes a cut of a box
// with simple ends a long binary fraction instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kernel/interval.hpp"
#include "solve/box_list.hpp"

namespace varnelo::solve {

// 1/2 - 1/(20 pi) = 0.48408450569081046..., rounded to nearest: a fraction
// near 1/2 (the pieces stay balanced) with a full significand.
inline constexpr double OFF_CENTRE = 0x1.efb3d941c4f93p-2;

// The point that cuts x (bounded, nonempty) into two pieces of nonzero width:
// at the OFF_CENTRE fraction of x, or at its midpoint where that fraction
// rounds onto an end. NaN where x has no float strictly inside.
inline double cut_point(const Interval& x) noexcept {
    // Each term is at most MAXD times a fraction below 1 in magnitude, so
    // neither overflows, and neither does their sum.
    const double c = x.lo * (1 - OFF_CENTRE) + x.hi * OFF_CENTRE;
    if (x.lo < c && c < x.hi) return c;
    const double m = mid(x);
    return x.lo < m && m < x.hi ? m : detail::NUMERIC_NAN;
}

// Half the width of x (finite ends), to within an ulp of the smallest
// subnormal. Unlike the width it never overflows (|lo| / 2 + |hi| / 2 is at
// most MAXD), so that ratios of widths keep their meaning on boxes that span
// the whole binary64 range, where the width itself is +inf.
inline double half_width(const Interval& x) noexcept { return sub_up(0.5 * x.hi, 0.5 * x.lo); }

// x grown by g >= 0 on both ends; a finite end stays finite (within
// [-MAXD, MAXD]), so that a bounded box grows into a bounded box.
inline Interval grown(const Interval& x, double g) noexcept {
    const double lo = sub_down(x.lo, g), hi = add_up(x.hi, g);
    return {x.lo == -INF ? lo : std::max(lo, -MAXD), x.hi == INF ? hi : std::min(hi, MAXD)};
}

// Boxes where f's enclosure stays unbounded. A pole or an overflow leaves the
// enclosure unbounded on every box around it, and where f overflows at a
// point (its enclosure at that point is unbounded) no box that holds the
// point can ever be decided, however small. Cut down to tol, such regions
// would take (region width / tol)^n boxes; instead a box on which the search
// cannot decide because of them is set aside once every side is coarse:
//  - no wider than tol, or without a float strictly inside; or
//  - no wider than 2^-k of the search box's side, k = ceil(COARSE_BITS / n),
//    so that such boxes tile a region in at most about 2^COARSE_BITS pieces,
//    and no wider than its distance to 0 (its ends within a factor 2 of each
//    other). A side that reaches 0 is never coarse: a box spanning many
//    binades, such as [-1e300, 1e300], is mostly overflow, and its off-centre
//    cut lands in it, while the small finite region near 0 may hold roots
//    and minimizers; such boxes are cut, and a chain of one box per binade
//    reaches that region.
// Where f does not overflow at the centre, the enclosure may still become
// bounded on smaller boxes (a pole, or a denominator whose enclosure holds 0
// only through the dependency problem), so such boxes are cut as any other
// until the search has cut UNBOUNDED_CUTS boxes with unbounded enclosures;
// from then on they too are set aside once coarse (a pole along a curve or
// the face of f's domain in several variables would otherwise be tiled down
// to tol). Setting a box aside never excludes a root or a minimizer: it is
// returned undecided.
inline constexpr std::size_t COARSE_BITS = 12;
inline constexpr std::size_t UNBOUNDED_CUTS = std::size_t{1} << 16;

// Every side of box (lo, hi) coarse, as above, in the search box (x_lo, x_hi).
inline bool within_coarse_width(const double* lo, const double* hi, const double* x_lo, const double* x_hi,
                                std::size_t n, double tol) noexcept {
    const int k = static_cast<int>((COARSE_BITS + n - 1) / n);
    for (std::size_t j = 0; j < n; ++j) {
        const Interval side{lo[j], hi[j]};
        if (wid(side) <= tol || std::isnan(cut_point(side))) continue;
        if (half_width(side) <= std::ldexp(half_width({x_lo[j], x_hi[j]}), -k) && wid(side) <= mig(side)) continue;
        return false;
    }
    return true;
}

// The variable of the widest side wider than tol; n where none is.
inline std::size_t widest_variable(const double* lo, const double* hi, std::size_t n, double tol) noexcept {
    std::size_t best = n;
    double width = -1;
    for (std::size_t j = 0; j < n; ++j) {
        const Interval side{lo[j], hi[j]};
        if (!(wid(side) > tol)) continue;
        const double w = half_width(side);
        if (w > width) {
            width = w;
            best = j;
        }
    }
    return best;
}

// The variable whose side wider than tol is widest relative to the search
// box's (x_lo, x_hi) side; n where none is. Boxes on which f's enclosure is
// unbounded are cut so, so that they reach the coarse width (which is
// relative to the search box) on every side together.
inline std::size_t widest_relative_variable(const double* lo, const double* hi, const double* x_lo,
                                            const double* x_hi, std::size_t n, double tol) noexcept {
    std::size_t best = n;
    double ratio = -1;
    for (std::size_t j = 0; j < n; ++j) {
        const Interval side{lo[j], hi[j]};
        const double whole = half_width({x_lo[j], x_hi[j]});
        if (!(wid(side) > tol) || !(whole > 0)) continue;
        const double r = half_width(side) / whole;
        if (r > ratio) {
            ratio = r;
            best = j;
        }
    }
    return best;
}

// The variable whose side wider than tol changes the function the most by
// the relative smear measure: the sum over the outputs i of
// |d f_i / d x_j| wid(x_j) (with half-widths, finite for finite ends), each
// output's terms divided by their sum over the variables (so that every
// equation counts alike, whatever its scale),
// from an m x n interval Jacobian over the box (row-major). The widest side
// where the Jacobian is unbounded or zero; n where no side is wider than
// tol.
inline std::size_t smear_variable(const double* lo, const double* hi, std::size_t n, const double* j_lo,
                                  const double* j_hi, std::size_t m, double tol) noexcept {
    const auto term = [&](std::size_t i, std::size_t j) {
        return mag({j_lo[i * n + j], j_hi[i * n + j]}) * half_width({lo[j], hi[j]});
    };
    std::size_t best = n;
    double smear = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (!(wid({lo[j], hi[j]}) > tol)) continue;
        double s = 0;
        for (std::size_t i = 0; i < m; ++i) {
            double row = 0;
            for (std::size_t k = 0; k < n; ++k) row += term(i, k);
            if (row > 0) s += term(i, j) / row;
        }
        if (!std::isfinite(s)) return widest_variable(lo, hi, n, tol);
        if (s > smear) {
            smear = s;
            best = j;
        }
    }
    return smear > 0 ? best : widest_variable(lo, hi, n, tol);
}

// Pushes the two pieces of box (lo, hi) cut across variable j at c (strictly
// inside it): the upper piece first, the lower one last.
inline void push_pieces(BoxList& out, const double* lo, const double* hi, std::size_t j, double c) {
    out.push(lo, hi);
    out.lo(out.size() - 1)[j] = c;
    out.push(lo, hi);
    out.hi(out.size() - 1)[j] = c;
}

}  // namespace varnelo::solve
