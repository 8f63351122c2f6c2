// Where the search loops cut a box: which variable, and where along it.
//
// The cut is off centre. Roots and minimisers often lie on simple points
// (0, 1, 1/2) and boxes often have simple ends, so a cut at the midpoint of
// [-1, 1] or of [0, 2] would land on them; a point on a cut lies on the face
// of both pieces, where a proof that needs it strictly inside a box cannot
// succeed. A fraction with a full 53-bit significand makes a cut of a box
// with simple ends a long binary fraction instead.
#pragma once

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

// The variable of the widest side wider than tol; n where none is.
inline std::size_t widest_variable(const double* lo, const double* hi, std::size_t n, double tol) noexcept {
    std::size_t best = n;
    double width = tol;
    for (std::size_t j = 0; j < n; ++j) {
        const double w = wid({lo[j], hi[j]});
        if (w > width) {
            width = w;
            best = j;
        }
    }
    return best;
}

// The variable whose side wider than tol changes the function the most by
// the relative smear measure: the sum over the outputs i of
// |d f_i / d x_j| wid(x_j), each output's terms divided by their sum over
// the variables (so that every equation counts alike, whatever its scale),
// from an m x n interval Jacobian over the box (row-major). The widest side
// where the Jacobian is unbounded or zero; n where no side is wider than
// tol.
inline std::size_t smear_variable(const double* lo, const double* hi, std::size_t n, const double* j_lo,
                                  const double* j_hi, std::size_t m, double tol) noexcept {
    const auto term = [&](std::size_t i, std::size_t j) {
        return mag({j_lo[i * n + j], j_hi[i * n + j]}) * wid({lo[j], hi[j]});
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
