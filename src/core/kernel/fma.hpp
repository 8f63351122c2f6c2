// Tight fused multiply-add: a*b + c rounded once toward -inf or +inf, and the
// interval fma built on it.
//
// The math library's fma gives r = RN(a*b + c); whether the exact value lies
// below, at or above r is decided by fma_residual_sign from a short vector of
// terms whose exact sum is the residual a*b + c - r (times a power of two):
// TwoProduct and TwoSum make the terms, repeated VecSum passes make them
// non-overlapping, and the sign is read from the largest one. For a normal
// product one rounded sum of the terms with an error bound settles the sign
// first, except where the residual is zero or nearly so.
#pragma once

#include <array>
#include <cmath>

#include "decorations/decoration.hpp"
#include "kernel/directed.hpp"
#include "kernel/exact_sum.hpp"
#include "kernel/next.hpp"
#include "kernel/select.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// At or above this product magnitude, sums of the product with r or c may
// overflow: the product is scaled by 2^-56 first. 2^1019.
inline constexpr double LARGE_PRODUCT = 0x1p1019;
// Scale of the large-product case; its inverse is applied with ldexp by 56.
inline constexpr double LARGE_SCALE = 0x1p-56;
inline constexpr int LARGE_SCALE_EXP = 56;
// Smallest magnitude that stays normal, hence exact, after scaling by 2^-56. 2^-966.
inline constexpr double LARGE_SCALE_EXACT_MIN = 0x1p-966;
// In the small-product case an addend at least this large is left unscaled:
// the product then only matters near c, where r is within a factor two of c. 2^-950.
inline constexpr double SMALL_PRODUCT_ADDEND_MIN = 0x1p-950;
// The product of two factors each scaled by 2^537 (PRODUCT_SCALE) is scaled by 2^1074.
inline constexpr int SMALL_PRODUCT_SCALE_EXP = 1074;

// u*v = head + tail exactly when |head| >= 2^-969 and head is finite.
inline TwoTerms two_product(double u, double v) noexcept {
    const double p = u * v;
    return {p, std::fma(u, v, -p)};
}

// Sets `sign` to the sign of (p + e) - (d + t) for finite terms when one
// rounded sum settles it, and returns whether it did. With h = RN(p - d),
// g = RN(e - t) and s = RN(h + g), the exact value differs from s by at most
// u |h + g| + u |p - d| + u |e - t| <= 2u (1 + 2u) (|h| + |g|), u = 2^-53
// (an addition that underflows is exact, so the bound holds there too). The
// test |s| 2^51 > RN(|h| + |g|) makes |s| exceed 4u (1 - u) (|h| + |g|), more
// than that bound, so the exact value is nonzero with the sign of s. A zero
// or nearly cancelling sum is left to the exact passes.
inline bool residual_sign_estimate(double p, double e, double d, double t, int& sign) noexcept {
    const double h = p - d, g = e - t;
    const double s = h + g;
    if (!(std::fabs(s) * 0x1p51 > std::fabs(h) + std::fabs(g))) return false;
    sign = s > 0 ? 1 : -1;
    return true;
}

inline int product_sign(double a, double b) noexcept { return (a < 0) != (b < 0) ? -1 : 1; }

// Sign classes of a nonempty interval: Z = [0, 0]; P: lo >= 0; N: lo < 0,
// hi <= 0; M: lo < 0 < hi. Tested in this order.
enum class SignClass { Z, P, N, M };

constexpr SignClass sign_class(const Interval& x) noexcept {
    if (x.lo == 0 && x.hi == 0) return SignClass::Z;
    if (x.lo >= 0) return SignClass::P;
    if (x.hi <= 0) return SignClass::N;
    return SignClass::M;
}

// The corner table of x*y for nonempty x, y, neither of class Z: for each
// endpoint, the product of endpoints that is extreme over x*y. lower(u, v)
// rounds u*v (plus whatever the caller adds) down, upper(u, v) up; in the
// M*M case the smaller of two lower values and the larger of two upper
// values are taken. No product formed is 0*inf.
template <class Lower, class Upper>
inline Interval product_corners(const Interval& x, const Interval& y, Lower lower, Upper upper) noexcept {
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    const SignClass cx = sign_class(x), cy = sign_class(y);
    if (cx == SignClass::N) {
        if (cy == SignClass::N) return make_interval(lower(b, d), upper(a, c));
        if (cy == SignClass::M) return make_interval(lower(a, d), upper(a, c));
        return make_interval(lower(a, d), upper(b, c));
    }
    if (cx == SignClass::M) {
        if (cy == SignClass::N) return make_interval(lower(b, c), upper(a, c));
        if (cy == SignClass::M) {
            const double l1 = lower(a, d), l2 = lower(b, c);
            const double h1 = upper(a, c), h2 = upper(b, d);
            return make_interval(l2 < l1 ? l2 : l1, h2 > h1 ? h2 : h1);
        }
        return make_interval(lower(a, d), upper(b, d));
    }
    if (cy == SignClass::N) return make_interval(lower(b, c), upper(a, d));
    if (cy == SignClass::M) return make_interval(lower(b, c), upper(b, d));
    return make_interval(lower(a, c), upper(b, d));
}

}  // namespace detail

// Sign (-1, 0, +1) of the exact a*b + c - r, where r = RN(a*b + c); a, b, c
// finite and nonzero, r finite.
inline int fma_residual_sign(double a, double b, double c, double r) noexcept {
    using namespace detail;
    const double p = a * b;
    const double mag = std::fabs(p);
    Terms v;
    if (mag >= EXACT_RESIDUAL_MIN && mag < LARGE_PRODUCT) {
        // Normal product: a*b = p + e and r - c = d + t exactly.
        const TwoTerms pe = two_product(a, b);
        const TwoTerms dt = two_sum(r, -c);
        int sign;
        if (residual_sign_estimate(pe.head, pe.tail, dt.head, dt.tail, sign)) return sign;
        v = {pe.tail, pe.head, -dt.head, -dt.tail};
    } else if (mag >= LARGE_PRODUCT) {
        // Large product (possibly overflowed): scale the larger factor by 2^-56.
        const bool a_larger = std::fabs(a) >= std::fabs(b);
        const TwoTerms pe = a_larger ? two_product(a * LARGE_SCALE, b) : two_product(a, b * LARGE_SCALE);
        if (std::fabs(c) < LARGE_SCALE_EXACT_MIN || std::fabs(r) < LARGE_SCALE_EXACT_MIN) {
            // One of c, r is too small to scale exactly; the other nearly cancels
            // the product, so their scaled difference is small and scales back exactly.
            const bool c_small = std::fabs(c) < LARGE_SCALE_EXACT_MIN;
            const TwoTerms st = two_sum(pe.head, (c_small ? -r : c) * LARGE_SCALE);
            v = {std::ldexp(st.tail, LARGE_SCALE_EXP), std::ldexp(st.head, LARGE_SCALE_EXP),
                 std::ldexp(pe.tail, LARGE_SCALE_EXP), c_small ? c : -r};
        } else {
            v = {pe.tail, pe.head, c * LARGE_SCALE, -r * LARGE_SCALE};
        }
    } else {
        // Small product: the residual times 2^1074, with an exact product error.
        const TwoTerms pe = two_product(a * PRODUCT_SCALE, b * PRODUCT_SCALE);
        // Below 2^-969 here the product is below 2^-2043, far below half an ulp
        // of the nonzero c: then r = c and the residual is the product itself.
        if (std::fabs(pe.head) < EXACT_RESIDUAL_MIN) return product_sign(a, b);
        if (std::fabs(c) >= SMALL_PRODUCT_ADDEND_MIN) {
            const double dc = c - r;  // exact: r is within a factor two of c
            v = {pe.tail, pe.head, std::ldexp(dc, SMALL_PRODUCT_SCALE_EXP), 0.0};
        } else {
            v = {pe.tail, pe.head, std::ldexp(c, SMALL_PRODUCT_SCALE_EXP), std::ldexp(-r, SMALL_PRODUCT_SCALE_EXP)};
        }
    }
    return exact_sum_sign(v);
}

// a*b + c rounded toward -inf; a finite value above MAXD gives MAXD.
inline double fma_down(double a, double b, double c) noexcept {
    const double r = std::fma(a, b, c);
    if (r == -INF) return -INF;
    if (r == INF) return (std::isinf(a) || std::isinf(b) || c == INF) ? INF : MAXD;
    if (a == 0 || b == 0) return r;  // r = c exactly
    if (c == 0) return mul_down(a, b);
    return select(fma_residual_sign(a, b, c, r) < 0, next_down(r), r);
}

// a*b + c rounded toward +inf; a finite value below -MAXD gives -MAXD.
inline double fma_up(double a, double b, double c) noexcept {
    const double r = std::fma(a, b, c);
    if (r == INF) return INF;
    if (r == -INF) return (std::isinf(a) || std::isinf(b) || c == -INF) ? -INF : -MAXD;
    if (a == 0 || b == 0) return r;
    if (c == 0) return mul_up(a, b);
    return select(fma_residual_sign(a, b, c, r) > 0, next_up(r), r);
}

// Tightest enclosure of {u*v + w : u in x, v in y, w in z}: each endpoint is
// one corner product plus one endpoint of z, rounded once. x or y = [0, 0]
// gives z itself.
inline Interval fma(const Interval& x, const Interval& y, const Interval& z) noexcept {
    if (is_empty(x) || is_empty(y) || is_empty(z)) return EMPTY;
    if (detail::sign_class(x) == detail::SignClass::Z || detail::sign_class(y) == detail::SignClass::Z) return z;
    const double zl = z.lo, zh = z.hi;
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    // Sign classes as flags (Z is out): P lo >= 0, N lo < 0 and hi <= 0, M lo < 0 < hi.
    const bool xn = (a < 0) & (b <= 0), xm = (a < 0) & (b > 0);
    const bool yp = c >= 0, yn = (c < 0) & (d <= 0), ym = (c < 0) & (d > 0);
    if (xm & ym)
        return detail::product_corners(
            x, y, [zl](double u, double v) { return fma_down(u, v, zl); },
            [zh](double u, double v) { return fma_up(u, v, zh); });
    // Outside M*M each end of the corner table is one corner, chosen without
    // branches (the classes are as random as the data): the lower end takes
    // a where y is P or (M with x N), and d where x is N or (M with y P); the
    // upper end takes a where y is N or (M with x N), and c where x is N or
    // (M with y N).
    const double lower = fma_down(select(yp | (ym & xn), a, b), select(xn | (xm & yp), d, c), zl);
    const double upper = fma_up(select(yn | (ym & xn), a, b), select(xn | (xm & yn), c, d), zh);
    return make_interval(lower, upper);
}

}  // namespace varnelo
