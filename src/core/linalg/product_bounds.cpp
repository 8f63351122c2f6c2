#include "linalg/product_bounds.hpp"

#include <cmath>

#include "kernel/directed.hpp"

namespace varnelo::linalg {

double gamma_up(double k) noexcept {
    const double ku = k * UNIT_ROUNDOFF;  // exact: k < 2^53
    return div_up(ku, sub_down(1.0, ku));
}

void split(const double* lo, const double* hi, double* mid, double* rad, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        // Halving first cannot overflow; the radius is measured from whatever m is.
        const double m = lo[i] == hi[i] ? lo[i] : 0.5 * lo[i] + 0.5 * hi[i];
        mid[i] = m;
        rad[i] = std::fmax(sub_up(hi[i], m), sub_up(m, lo[i]));
    }
}

void scale_add_up(double g, const double* x, const double* y, double* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const double p = mul_up(g, std::fabs(x[i]));
        out[i] = y == nullptr ? p : add_up(p, y[i]);
    }
}

void abs_add_up(const double* x, const double* y, double* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = add_up(std::fabs(x[i]), y[i]);
}

bool enclose(const double* mid, const double* r1, const double* r2, double k, double* lo, double* hi,
             std::size_t n) noexcept {
    const double k_eta = k * ETA;  // exact: a multiple of 2^-1074 below 2^-1021
    const double shrink = sub_down(1.0, gamma_up(k));
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        double r = add_up(k_eta, div_up(add_up(r1[i], k_eta), shrink));
        if (r2 != nullptr) r = add_up(r, div_up(add_up(r2[i], k_eta), shrink));
        const double l = sub_down(mid[i], r), h = add_up(mid[i], r);
        finite &= std::isfinite(mid[i]) && !std::isnan(r);
        lo[i] = l + 0.0;  // +0 for a zero end
        hi[i] = h + 0.0;
    }
    return finite;
}

}  // namespace varnelo::linalg
