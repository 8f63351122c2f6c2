/*
 * Builds the preconditioner and applies one interval Newton step to a box for the root finder.
 * midpoint_inverse turns the Jacobian enclosure into a float matrix Y by Gauss-Jordan elimination
 * on its midpoints. newton_step then forms A = Y J(X) and b = Y F(c) in one scratch buffer (A
 * first, n*n entries, then b) and hands both to the Krawczyk or the Hansen-Sengupta sweep, as
 * method chooses. Each sweep writes the narrowed box into out_lo/out_hi side by side. It stops at
 * the first side whose image misses X, so after no_root the later sides are left unwritten.
 */
#include "solve/newton.hpp"

#include <cmath>
#include <utility>

namespace varnelo::solve {

namespace {

Interval point(double v) noexcept { return {v, v}; }

// Strict at both ends: an image that touches a bound of X gives narrowed rather than unique,
// because uniqueness needs strict inclusion.
bool strictly_inside(const Interval& a, double lo, double hi) noexcept { return lo < a.lo && a.hi < hi; }

// A = Y J(X) into a (n x n), b = Y F(c) into b (n).
void precondition(const NewtonBox& box, const double* y, std::size_t n, Interval* a, Interval* b) {
    for (std::size_t i = 0; i < n; ++i) {
        Interval s = point(0);
        // b_i sums Y_ij times the enclosure of f_j at c, each term a point of Y times an interval,
        // so b encloses Y F(c).
        for (std::size_t j = 0; j < n; ++j) s = add(s, mul(point(y[i * n + j]), Interval{box.f_lo[j], box.f_hi[j]}));
        b[i] = s;
        for (std::size_t k = 0; k < n; ++k) {
            Interval t = point(0);
            // A_ik sums Y_ij J_jk over j; J is row-major, so J_jk sits at j*n+k.
            for (std::size_t j = 0; j < n; ++j)
                t = add(t, mul(point(y[i * n + j]), Interval{box.j_lo[j * n + k], box.j_hi[j * n + k]}));
            a[i * n + k] = t;
        }
    }
}

NewtonOutcome krawczyk(const NewtonBox& box, const Interval* a, const Interval* b, std::size_t n, double* out_lo,
                       double* out_hi, Interval* image) {
    bool inside = true;
    for (std::size_t i = 0; i < n; ++i) {
        // c_i - b_i + sum_k (delta_ik - A_ik) (X_k - c_k)
        Interval k = sub(point(box.c[i]), b[i]);
        for (std::size_t j = 0; j < n; ++j) {
            // A diagonal entry of I - A, e.g. A_ii = [0.9, 1.1] gives [-0.1, 0.1]; the multipliers
            // are small when Y inverts mid(J) well.
            const Interval m = sub(point(i == j ? 1.0 : 0.0), a[i * n + j]);
            k = add(k, mul(m, sub(Interval{box.x_lo[j], box.x_hi[j]}, point(box.c[j]))));
        }
        if (image) image[i] = k;
        // A side that is not strictly inside clears the flag, but the loop still narrows the
        // remaining sides.
        inside &= strictly_inside(k, box.x_lo[i], box.x_hi[i]);
        const Interval r = intersection(k, {box.x_lo[i], box.x_hi[i]});
        // One empty side proves that X holds no root, so the step returns at once with out only
        // partly written.
        if (is_empty(r)) return NewtonOutcome::no_root;
        out_lo[i] = r.lo;
        out_hi[i] = r.hi;
    }
    return inside ? NewtonOutcome::unique : NewtonOutcome::narrowed;
}

NewtonOutcome hansen_sengupta(const NewtonBox& box, const Interval* a, const Interval* b, std::size_t n,
                              double* out_lo, double* out_hi, Interval* image) {
    for (std::size_t i = 0; i < n; ++i) {
        // out starts as X, so a side that is skipped, and every side after i, is read as X_k in
        // the sweep below.
        out_lo[i] = box.x_lo[i];
        out_hi[i] = box.x_hi[i];
        if (image) image[i] = {box.x_lo[i], box.x_hi[i]};
    }
    bool inside = true;
    for (std::size_t i = 0; i < n; ++i) {
        const Interval pivot = a[i * n + i];
        // A pivot holding 0 would make the quotient unbounded. The side keeps X_i (out already
        // holds it), and uniqueness can no longer be claimed.
        if (pivot.lo <= 0 && 0 <= pivot.hi) {
            inside = false;
            continue;
        }
        Interval s = b[i];
        for (std::size_t k = 0; k < n; ++k)
            if (k != i) s = add(s, mul(a[i * n + k], sub(Interval{out_lo[k], out_hi[k]}, point(box.c[k]))));
        // Example: c_i = 1, s = [0.2, 0.4], pivot = [1, 2]: s / pivot = [0.1, 0.4], so x = [0.6,
        // 0.9].
        const Interval x = sub(point(box.c[i]), div(s, pivot));
        if (image) image[i] = x;
        inside &= strictly_inside(x, box.x_lo[i], box.x_hi[i]);
        const Interval r = intersection(x, {box.x_lo[i], box.x_hi[i]});
        if (is_empty(r)) return NewtonOutcome::no_root;
        out_lo[i] = r.lo;
        out_hi[i] = r.hi;
    }
    return inside ? NewtonOutcome::unique : NewtonOutcome::narrowed;
}

}  // namespace

bool midpoint_inverse(const double* j_lo, const double* j_hi, std::size_t n, double* y, std::vector<double>& scratch) {
    // [M | I] reduced to [I | M^-1].
    const std::size_t w = 2 * n;
    // n rows of width 2n: the left half holds mid(J) and the right half the identity.
    scratch.assign(n * w, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const Interval e{j_lo[i * n + j], j_hi[i * n + j]};
            // An entry that is not common (empty or unbounded) has no usable midpoint, so no Y is
            // produced.
            if (!is_common(e)) return false;
            scratch[i * w + j] = mid(e);
        }
        scratch[i * w + n + i] = 1;
    }
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(scratch[r * w + col]) > std::fabs(scratch[pivot * w + col])) pivot = r;
        const double p = scratch[pivot * w + col];
        // A zero or non-finite pivot means mid(J) is singular, or has overflowed, in binary64.
        if (p == 0 || !std::isfinite(p)) return false;
        if (pivot != col)
            for (std::size_t j = 0; j < w; ++j) std::swap(scratch[pivot * w + j], scratch[col * w + j]);
        for (std::size_t j = 0; j < w; ++j) scratch[col * w + j] /= p;
        for (std::size_t r = 0; r < n; ++r) {
            const double factor = scratch[r * w + col];
            // Rows already zero in this column need no elimination.
            if (r == col || factor == 0) continue;
            for (std::size_t j = 0; j < w; ++j) scratch[r * w + j] -= factor * scratch[col * w + j];
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            y[i * n + j] = scratch[i * w + n + j];
            // Overflow during elimination can leave non-finite entries even when every pivot was
            // finite, so each entry of Y is checked.
            if (!std::isfinite(y[i * n + j])) return false;
        }
    return true;
}

NewtonOutcome newton_step(NewtonMethod method, const NewtonBox& box, const double* y, std::size_t n, double* out_lo,
                          double* out_hi, Interval* image, std::vector<Interval>& scratch) {
    // A, then b, in one buffer; resize keeps the capacity across calls.
    scratch.resize(n * n + n);
    Interval* a = scratch.data();
    Interval* b = a + n * n;
    precondition(box, y, n, a, b);
    return method == NewtonMethod::krawczyk ? krawczyk(box, a, b, n, out_lo, out_hi, image)
                                            : hansen_sengupta(box, a, b, n, out_lo, out_hi, image);
}

}  // namespace varnelo::solve
