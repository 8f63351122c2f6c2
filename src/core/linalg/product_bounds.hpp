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
// BLAS result. Every bound here is assembled with the kernel's directed
// operations; none changes the rounding mode.
#pragma once

#include <cstddef>

namespace varnelo::linalg {

// u = 2^-53, the unit roundoff of binary64.
inline constexpr double UNIT_ROUNDOFF = 0x1p-53;
// eta = 2^-1074, the smallest subnormal: the absolute error bound of underflow.
inline constexpr double ETA = 0x1p-1074;
// Largest inner dimension with k u <= 2^-12, far inside gamma_k's domain.
inline constexpr double MAX_INNER = 0x1p41;

// An upper bound of gamma_k; k <= MAX_INNER.
double gamma_up(double k) noexcept;

// mid[i] (nearest) and rad[i] (rounded up) with [lo[i], hi[i]] inside
// [mid - rad, mid + rad], for finite nonempty lo[i] <= hi[i].
void split(const double* lo, const double* hi, double* mid, double* rad, std::size_t n) noexcept;

// out[i] >= g |x[i]| + y[i] (rounded up), for g, y[i] >= 0; y null counts as 0.
void scale_add_up(double g, const double* x, const double* y, double* out, std::size_t n) noexcept;

// out[i] >= |x[i]| + y[i] (rounded up).
void abs_add_up(const double* x, const double* y, double* out, std::size_t n) noexcept;

// The enclosure [lo, hi] of <mid, r> where r bounds k eta plus the exact
// products that r1 and r2 (BLAS results of nonnegative products over k
// terms; r2 may be null) approximate. Returns false when a midpoint is not
// finite (an overflow in the BLAS product), which the caller answers another
// way; a radius that overflows gives infinite ends, which stay valid.
bool enclose(const double* mid, const double* r1, const double* r2, double k, double* lo, double* hi,
             std::size_t n) noexcept;

}  // namespace varnelo::linalg
