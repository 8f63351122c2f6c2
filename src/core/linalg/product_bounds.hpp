// Rigorous enclosures of matrix products computed by a floating-point BLAS in
// round-to-nearest, in midpoint-radius form.
//
// The theorem. For real matrices X (m x k) and Y (k x n), let Z = fl(X Y) be
// computed in binary64 with round-to-nearest, by any order of summation and
// with or without fused multiply-adds (each entry a tree of at most k
// rounded operations on each path). Then, entrywise,
//     |Z - X Y| <= gamma_k |X| |Y| + k eta,   gamma_k = k u / (1 - k u),
// with u = 2^-53 and eta = 2^-1074 (a product that underflows errs by at
// most eta / 2 in absolute value, and later roundings grow that by less than
// a factor 2 while k u <= 1/2). For X, Y >= 0 this gives the upper bound
//     X Y <= (Z + k eta) / (1 - gamma_k).
// Midpoint-radius product. For A in <mA, rA> and B in <mB, rB> (|A' - mA| <=
// rA entrywise), every product A'B' satisfies
//     |A'B' - mA mB| <= |mA| rB + rA (|mB| + rB),
// whose radius is at most 1.5 times the radius of the exact interval
// product. With M = fl(mA mB), the rounding error of M is covered by moving
// gamma_k |mB| into rB:
//     rB' >= gamma_k |mB| + rB,  |A'B' - M| <= |mA| rB' + rA (|mB| + rB') + k eta,
// and each of the two nonnegative products is bounded as above from its own
// BLAS result. For point data the midpoint's error term gamma_k |mA| |mB|
// is bounded from the BLAS result of |mA| |mB| instead.
//
// Elementwise bounds in round-to-nearest. The loops here round to nearest,
// with margins that the following facts prove; they vectorize, where the
// kernel's directed operations would cost ten times more. For x >= 0 and
// RN rounding to nearest:
//   (1) RN(x) >= x / (1 + u) - eta / 2, and RN(x) >= x / (1 + u) when x is a
//       sum or difference of two binary64 values (such a sum is exact when it
//       underflows);
//   (2) |RN(x) - x| <= u |RN(x)| + eta / 2 for every real x, and a product by
//       a power of two is exact unless it underflows;
//   (3) an overflow gives +-inf, which is still a bound on its side.
// Nothing changes the rounding mode.
#pragma once

#include <cstddef>

namespace varnelo::linalg {

// u = 2^-53, the unit roundoff of binary64.
inline constexpr double UNIT_ROUNDOFF = 0x1p-53;
// eta = 2^-1074, the smallest subnormal: the absolute error bound of underflow.
inline constexpr double ETA = 0x1p-1074;
// Largest inner dimension with k u <= 2^-12, far inside gamma_k's domain.
inline constexpr double MAX_INNER = 0x1p41;

// An upper bound of gamma_k (kernel directed operations); k <= MAX_INNER.
double gamma_up(double k) noexcept;

// mid[i] and rad[i] with [lo[i], hi[i]] inside [mid - rad, mid + rad], for
// finite nonempty lo[i] <= hi[i]; rad = 0 for a point. With a = (lo + hi) / 2,
// m = RN(RN(lo / 2) + RN(hi / 2)) is within u |m| + eta of a by (2), so
//     rad = RN(RN(RN(RN(hi - lo) H) + RN(|m| W)) + 4 eta),  H = 1/2 + 2^-50, W = 2^-51,
// is at least (hi - lo) H / (1 + u)^4 + |m| W / (1 + u)^3 + eta by (1), hence
// at least (hi - lo) / 2 + u |m| + eta >= max(hi - m, m - lo).
void split(const double* lo, const double* hi, double* mid, double* rad, std::size_t n) noexcept;

// out[i] >= g |x[i]| + y[i] for g, y[i] >= 0 (y null counts as 0):
//     out = RN(RN(RN(G |x|) + RN(y Y)) + 2 eta),  Y = 1 + 2^-50 >= (1 + u)^3, G >= g Y,
// is at least (G |x| + Y y) / (1 + u)^3 + (2 eta - eta) / (1 + u) by (1).
void scale_add_up(double g, const double* x, const double* y, double* out, std::size_t n) noexcept;

// out[i] >= |x[i]| + y[i], as scale_add_up with g = 1.
void abs_add_up(const double* x, const double* y, double* out, std::size_t n) noexcept;

// The radius and the ends. With R1, R2 the exact nonnegative products whose
// BLAS results are r1, r2 (each R <= (r + k eta) / (1 - gamma_k)), the
// radius needed is
//     rho = k eta + s1 R1 + R2 <= k eta + (s1 r1 + r2 + (s1 + 1) k eta) / (1 - gamma_k) =: rho'
// for a scale s1 >= 0 (gamma_k where r1 is |mA| |mB| of point data, the
// midpoint's own error; 1 otherwise). Each element computes
//     r = RN(RN(RN(r1 F1) + RN(r2 F2)) + C),   w = RN(r + RN(|mid| 2^-52)),
//     lo = RN(mid - w),  hi = RN(mid + w),
// with F2 >= (1 + u)^4 / ((1 - u) (1 - gamma_k)), F1 >= s1 F2 and
// C >= (1 + u) ((k eta + (s1 + 1) k eta / (1 - gamma_k)) (1 + u) / (1 - u) + eta / 2) + eta,
// found once with the kernel's directed operations. By (1),
//     r >= (r1 F1 + r2 F2) / (1 + u)^3 + (C - eta) / (1 + u) >= rho' (1 + u) / (1 - u) + eta / 2,
// and by (1) and (2), w >= (r + 2u |mid| - eta / 2) / (1 + u), so that
// w (1 - u) - u |mid| >= rho'. By (2), hi >= mid + w - u (|mid| + w) >= mid + rho',
// and lo <= mid - rho' alike (a sum that underflows is exact).
struct RadiusScalars {
    double f1, f2, c;
};
RadiusScalars radius_scalars(double k, double s1) noexcept;

// The ends [lo, hi] of <mid, r> as above (r2 may be null: 0). Returns false
// when a midpoint is not finite (an overflow in the BLAS product) or a
// radius is NaN (an infinite radius times a zero), which the caller answers
// another way; a radius that overflows gives infinite ends, which stay valid.
bool enclose(const double* mid, const double* r1, const double* r2, const RadiusScalars& s, double* lo, double* hi,
             std::size_t n) noexcept;

// The preconditioned matrix of a point system. For M = fl(R A) (R, A n x n)
// the error |M - R A| <= gamma_n |R| |A| + n eta is at most
// c_i w_j + n eta for c_i >= gamma_n (|R| 1)_i and w_j = max_l |A_lj|.
// [lo, hi] encloses I - R A entrywise: off the diagonal
//     r = RN(RN(RN(c_i w_j) M) + E),  M = 1 + 2^-49,  E = (2n + 4) eta,
// which is at least (c_i w_j + n eta) (1 + u) / (1 - u) + eta / 2 by (1) (M >=
// (1 + u)^4 / (1 - u)), and the ends -M_ij -+ w with w = RN(r + RN(|M_ij| 2^-52))
// as in enclose; on the diagonal 1 - [M_ii - r, M_ii + r] by the kernel's
// directed operations.
void rank_one_complement(const double* m, const double* c, const double* w, std::size_t n, double* lo,
                         double* hi) noexcept;

}  // namespace varnelo::linalg
