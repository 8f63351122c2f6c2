/*
 * Computes the elementwise bounds declared in product_bounds.hpp. gamma_up and radius_scalars use
 * the kernel's directed operations once per call to fix the factors. split, scale_add_up and
 * enclose loop in round-to-nearest, using the margin constants, and rank_one_complement does the
 * same for each entry off the diagonal. radius_scalars has to run before enclose, whose
 * RadiusScalars argument it builds from k and s1.
 */
#include "linalg/product_bounds.hpp"

#include <cmath>

#include "kernel/directed.hpp"

namespace varnelo::linalg {

namespace {

// 1/2 + 2^-50 >= (1 + u)^4 / 2: the half-width factor of split.
constexpr double HALF_WIDTH = 0x1.0000000000008p-1;
// 2^-51 >= u (1 + u)^3: the midpoint's relative error in split.
constexpr double MID_ERROR = 0x1p-51;
// 1 + 2^-50 >= (1 + u)^3.
constexpr double CUBE_MARGIN = 0x1.0000000000004p+0;
// 2^-52 = 2u: the ends' margin in enclose.
constexpr double END_MARGIN = 0x1p-52;
// 1 + 2^-49 >= (1 + u)^4 / (1 - u): the rank-one radius's margin.
constexpr double RANK_ONE_MARGIN = 0x1.0000000000008p+0;

}  // namespace

// Rounding the denominator down and the quotient up keeps the result at or above k u / (1 - k u);
// for example, k = 2^20 gives ku = 2^-33 and a result just above 2^-33 / (1 - 2^-33).
double gamma_up(double k) noexcept {
    const double ku = k * UNIT_ROUNDOFF;  // exact: k < 2^53
    return div_up(ku, sub_down(1.0, ku));
}

void split(const double* lo, const double* hi, double* mid, double* rad, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const double l = lo[i], h = hi[i];
        // Halving each end before the sum keeps l + h from overflowing when both ends are near the
        // largest double.
        const double m = 0.5 * l + 0.5 * h;
        const double r = ((h - l) * HALF_WIDTH + std::fabs(m) * MID_ERROR) + 4 * ETA;
        // A point keeps its own value and radius 0, without the |m| W + 4 eta margin that r would
        // add.
        mid[i] = l == h ? l : m;
        rad[i] = l == h ? 0.0 : r;
    }
}

void scale_add_up(double g, const double* x, const double* y, double* out, std::size_t n) noexcept {
    // G = RN_up(g Y) keeps G >= g Y, which the bound requires; when y is null, the y term is
    // dropped.
    const double scale = mul_up(g, CUBE_MARGIN);
    if (y == nullptr) {
        for (std::size_t i = 0; i < n; ++i) out[i] = std::fabs(x[i]) * scale + 2 * ETA;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = (std::fabs(x[i]) * scale + y[i] * CUBE_MARGIN) + 2 * ETA;
}

void abs_add_up(const double* x, const double* y, double* out, std::size_t n) noexcept {
    scale_add_up(1.0, x, y, out, n);
}

RadiusScalars radius_scalars(double k, double s1) noexcept {
    const double one_up = add_up(1.0, UNIT_ROUNDOFF);     // 1 + u, exact
    const double one_down = sub_down(1.0, UNIT_ROUNDOFF);  // 1 - u, exact
    const double shrink = sub_down(1.0, gamma_up(k));
    const double square = mul_up(one_up, one_up);
    const double ratio = div_up(one_up, one_down);  // (1 + u) / (1 - u)
    const double f2 = div_up(mul_up(mul_up(square, square), ratio), shrink);
    const double k_eta = k * ETA;  // exact: a multiple of 2^-1074 below 2^-1021
    const double tail = add_up(k_eta, div_up(mul_up(add_up(s1, 1.0), k_eta), shrink));
    const double c = add_up(mul_up(one_up, add_up(mul_up(tail, ratio), ETA / 2)), ETA);
    // f1 = s1 f2 rounded up, so s1 = 1 gives f1 = f2 exactly.
    return {mul_up(s1, f2), f2, c};
}

bool enclose(const double* mid, const double* r1, const double* r2, const RadiusScalars& s, double* lo, double* hi,
             std::size_t n) noexcept {
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        // With r2 null, only the r1 term contributes, as if r2 were 0.
        const double t = r2 == nullptr ? r1[i] * s.f1 : r1[i] * s.f1 + r2[i] * s.f2;
        const double w = (t + s.c) + std::fabs(mid[i]) * END_MARGIN;
        finite &= std::isfinite(mid[i]) && !std::isnan(w);  // 0 * inf in a product of radii gives NaN
        lo[i] = (mid[i] - w) + 0.0;  // +0 for a zero end
        hi[i] = (mid[i] + w) + 0.0;
    }
    return finite;
}

void rank_one_complement(const double* m, const double* c, const double* w, std::size_t n, double* lo,
                         double* hi) noexcept {
    // For example, n = 3 gives e = 10 eta.
    const double e = (2.0 * static_cast<double>(n) + 4.0) * ETA;  // exact
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double mij = m[i * n + j];
            const double r = (c[i] * w[j]) * RANK_ONE_MARGIN + e;
            const double s = r + std::fabs(mij) * END_MARGIN;
            lo[i * n + j] = (-mij - s) + 0.0;
            hi[i * n + j] = (-mij + s) + 0.0;
        }
        // The diagonal overwrites what the inner loop wrote at j = i, because I - R A has 1 there
        // and 1 - M_ii can cancel, so these ends use directed rounding.
        const double mii = m[i * n + i];
        const double r = (c[i] * w[i]) * RANK_ONE_MARGIN + e;
        lo[i * n + i] = sub_down(1.0, add_up(mii, r)) + 0.0;
        hi[i * n + i] = sub_up(1.0, sub_down(mii, r)) + 0.0;
    }
}

}  // namespace varnelo::linalg
