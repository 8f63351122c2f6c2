// Arithmetic of truncated Taylor series with interval coefficients: the
// recurrences that the records' taylor rules are written in.
//
// A series is an array x[0..K] of intervals. Over an interval t of the
// variable, x[k] encloses u^(k)(s) / k! for every s in t, where u is the
// function the series stands for (the variable itself is [t, 1, 0, ...]).
// Every formula below is an identity between the exact coefficients at one
// point s, evaluated with the kernel's operations (isotone, outward
// rounded): so the result encloses the coefficients at every s of t. The
// identities are the usual ones, from differentiating v = f(u):
//
//   products        v_k = sum_j a_j b_(k-j)
//   v' = u' w       k v_k = sum_(j=1..k) j u_j w_(k-j)          (exp, sin/cos, tan, erf)
//   w v' = n        k w_0 v_k = k n_k - sum_(j=1..k-1) j v_j w_(k-j)
//                                                                (log, atan, asin, atan2, ...)
//   v = u^r         k u_0 v_k = sum_(j=0..k-1) (r (k-j) - j) u_(k-j) v_j
//   v^2 = u         2 v_0 v_k = u_k - sum_(j=1..k-1) v_j v_(k-j)
//
// A rule is only called where the operation is smooth on the operands'
// intervals (the driver checks the record's value decoration and its smooth
// column first); a division by an interval holding 0 still makes a rule
// return false, so no rule ever divides by 0.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernel/interval.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve::ops {

// What a taylor rule works on: the operands' series (a, b, c, each order + 1
// coefficients; unused ones null), the node's series v with v[0] already its
// value row's enclosure, and four scratch series.
struct Terms {
    const Node& node;
    std::size_t order;
    const Interval* a;
    const Interval* b;
    const Interval* c;
    Interval* v;
    Interval* scratch[4];
};

namespace series {

// An integer as an exact interval (below 2^53).
inline Interval number(std::size_t k) noexcept {
    const double x = static_cast<double>(k);
    return {x, x};
}

// sum_(j=first..last) x_j y_(k-j), one kernel operation a term (any operands).
inline Interval dot_exact_ops(const Interval* x, const Interval* y, std::size_t k, std::size_t first,
                              std::size_t last) noexcept {
    Interval s{0.0, 0.0};
    for (std::size_t j = first; j <= last; ++j) s = add(s, mul(x[j], y[k - j]));
    return s;
}

// The underflow term of the bounds below: 2^-1020 >= 4 eta for each term,
// a normal number (a subnormal operand costs a microcode assist per
// operation on common processors).
inline constexpr double UNDERFLOW = 0x1p-1020;

// sum_(j=first..last) x_j y_(k-j) in midpoint-radius form, in round to
// nearest with an error bound (Rump's bound for interval dot products). With
// x_j in m_j +- r_j and y_(k-j) in n_j +- q_j (m = lo/2 + hi/2 rounded, r =
// max(m - lo, hi - m) rounded: short of a true radius by at most u r), and
// u = 2^-53, eta = 2^-1074 (the underflow unit), t terms:
//   |fl(sum fl(m_j n_j)) - sum m_j n_j| <= gamma_t sum |m_j n_j| + t eta,
//   the radii sum to at most (1 + u)^(3t+4) fl(sum |m_j| q_j + r_j (|n_j| + q_j)) + 3t eta,
// gamma_t = t u / (1 - t u). The bound R takes (t + 2) 2^-52 >= 2 gamma_t for
// the first, (3t + 8) 2^-52 for the second (each twice what is needed, which
// also covers the rounding of the sums that form R), and (t + 1) UNDERFLOW. The
// ends s -+ R are rounded outward. At most 1.5 times the radius of the
// tightest sum for wide operands, within about 2t ulps of it for thin ones;
// any infinite or empty operand falls back to the kernel's operations.
inline Interval dot(const Interval* x, const Interval* y, std::size_t k, std::size_t first, std::size_t last) noexcept {
    // Four independent sums (the bound holds for any order of summation),
    // so that the additions do not wait on each other.
    double s[4] = {0, 0, 0, 0}, magnitude[4] = {0, 0, 0, 0}, radius[4] = {0, 0, 0, 0};
    const auto term = [&](std::size_t j, std::size_t lane) {
        const Interval& a = x[j];
        const Interval& b = y[k - j];
        const double m = 0.5 * a.lo + 0.5 * a.hi, n = 0.5 * b.lo + 0.5 * b.hi;
        const double ra = m - a.lo, rb = a.hi - m, qa = n - b.lo, qb = b.hi - n;  // finite or NaN (then the fallback)
        const double r = ra > rb ? ra : rb, q = qa > qb ? qa : qb;
        const double p = m * n;
        s[lane] += p;
        magnitude[lane] += std::fabs(p);
        radius[lane] += std::fabs(m) * q + r * (std::fabs(n) + q);
    };
    std::size_t j = first;
    for (; j + 3 <= last; j += 4) {
        term(j, 0);
        term(j + 1, 1);
        term(j + 2, 2);
        term(j + 3, 3);
    }
    for (; j <= last; ++j) term(j, 0);
    const double sum = (s[0] + s[1]) + (s[2] + s[3]);
    const double all_magnitude = (magnitude[0] + magnitude[1]) + (magnitude[2] + magnitude[3]);
    const double all_radius = (radius[0] + radius[1]) + (radius[2] + radius[3]);
    const double t = static_cast<double>(last - first + 1);
    const double bound =
        all_radius * (1 + (3 * t + 8) * 0x1p-52) + all_magnitude * ((t + 2) * 0x1p-52) + (t + 1) * UNDERFLOW;
    if (!std::isfinite(sum) || !std::isfinite(bound)) return dot_exact_ops(x, y, k, first, last);
    return make_interval(sub_down(sum, bound), add_up(sum, bound));
}

// Whether x is a constant series (every coefficient past the first exactly 0).
inline bool is_constant(const Interval* x, std::size_t order) noexcept {
    for (std::size_t k = 1; k <= order; ++k)
        if (x[k].lo != 0 || x[k].hi != 0) return false;
    return true;
}

// x * c and x / c for a constant c > 0 (an integer k, its ln 2, ...), in the
// midpoint-radius form of dot: a few flops and no branch where the kernel's
// operations take their scalar path (a zero or subnormal end). The bound
// takes 2^-51 |result| for the roundings and the error of m, and UNDERFLOW.
inline Interval scale(const Interval& x, double c) noexcept {
    const double m = 0.5 * x.lo + 0.5 * x.hi, ra = m - x.lo, rb = x.hi - m;
    const double p = m * c, r = (ra > rb ? ra : rb) * c;
    const double bound = r * (1 + 0x1p-50) + std::fabs(p) * 0x1p-51 + UNDERFLOW;
    if (!std::isfinite(p) || !std::isfinite(bound)) return mul(x, Interval{c, c});
    return make_interval(sub_down(p, bound), add_up(p, bound));
}

inline Interval divide(const Interval& x, double c) noexcept {
    const double m = 0.5 * x.lo + 0.5 * x.hi, ra = m - x.lo, rb = x.hi - m;
    const double p = m / c, r = (ra > rb ? ra : rb) / c;
    const double bound = r * (1 + 0x1p-50) + std::fabs(p) * 0x1p-51 + UNDERFLOW;
    if (!std::isfinite(p) || !std::isfinite(bound)) return div(x, Interval{c, c});
    return make_interval(sub_down(p, bound), add_up(p, bound));
}

// 2 x: exact (an overflow goes to the infinity outward).
inline Interval twice(const Interval& x) noexcept { return is_empty(x) ? x : Interval{2 * x.lo, 2 * x.hi}; }

// The k-th coefficient of x^2, by symmetry: 2 sum_(j<k/2) x_j x_(k-j) + x_(k/2)^2.
inline Interval square_term(const Interval* x, std::size_t k) noexcept {
    Interval s = k >= 1 ? twice(dot(x, x, k, 0, (k - 1) / 2)) : Interval{0.0, 0.0};
    if (k % 2 == 0) s = add(s, sqr(x[k / 2]));
    return s;
}

// d_j = j x_j (times factor), d_0 = 0: the derivative's coefficients shifted by one.
inline void scaled_derivative(const Interval* x, Interval* d, std::size_t order, const Interval& factor) noexcept {
    d[0] = Interval{0.0, 0.0};
    for (std::size_t j = 1; j <= order; ++j) d[j] = mul(scale(x[j], static_cast<double>(j)), factor);
}

inline void scaled_derivative(const Interval* x, Interval* d, std::size_t order) noexcept {
    d[0] = Interval{0.0, 0.0};
    for (std::size_t j = 1; j <= order; ++j) d[j] = scale(x[j], static_cast<double>(j));
}

// v_k of v' = u' w from du (scaled_derivative of u) and w_0 .. w_(k-1).
inline Interval product_integral(const Interval* du, const Interval* w, std::size_t k) noexcept {
    return divide(dot(du, w, k, 1, k), static_cast<double>(k));
}

// x * y, x^2 into r (every coefficient).
inline void multiply(const Interval* x, const Interval* y, Interval* r, std::size_t order) noexcept {
    for (std::size_t k = 0; k <= order; ++k) r[k] = dot(x, y, k, 0, k);
}

inline void square(const Interval* x, Interval* r, std::size_t order) noexcept {
    for (std::size_t k = 0; k <= order; ++k) r[k] = square_term(x, k);
}

// v = sqrt(u) for k >= 1, with v_0 given; false where v_0 holds 0.
inline bool root(const Interval* u, Interval* v, std::size_t order) noexcept {
    const Interval two_v0 = twice(v[0]);
    if (varnelo::detail::holds_zero(two_v0)) return false;
    for (std::size_t k = 1; k <= order; ++k) {
        const Interval s = k >= 2 ? dot(v, v, k, 1, k - 1) : Interval{0.0, 0.0};
        v[k] = div(sub(u[k], s), two_v0);
    }
    return true;
}

// v = exp(u) for k >= 1, with v_0 given; du scratch.
inline void exponential(const Interval* u, Interval* v, Interval* du, std::size_t order,
                        const Interval& factor = Interval{1.0, 1.0}) noexcept {
    scaled_derivative(u, du, order, factor);
    for (std::size_t k = 1; k <= order; ++k) v[k] = product_integral(du, v, k);
}

// v with w v' = n for k >= 1 (v_0 given), from the numerator's
// coefficients nd_m = n_m, m = 0 .. order - 1 (derivative_terms(u) for
// n = u'). dv scratch (dv_k = k v_k). False where w_0 holds 0.
inline bool quotient_integral(const Interval* nd, const Interval* w, Interval* v, Interval* dv,
                              std::size_t order) noexcept {
    if (varnelo::detail::holds_zero(w[0])) return false;
    dv[0] = Interval{0.0, 0.0};
    for (std::size_t k = 1; k <= order; ++k) {
        // k v_k w_0 = n_(k-1) - sum_(j=1..k-1) j v_j w_(k-j)
        const Interval s = k >= 2 ? dot(dv, w, k, 1, k - 1) : Interval{0.0, 0.0};
        dv[k] = div(sub(nd[k - 1], s), w[0]);
        v[k] = divide(dv[k], static_cast<double>(k));
    }
    return true;
}

// The numerator u' as nd_m = (m + 1) u_(m+1), m = 0 .. order - 1.
inline void derivative_terms(const Interval* u, Interval* nd, std::size_t order) noexcept {
    for (std::size_t m = 0; m < order; ++m) nd[m] = scale(u[m + 1], static_cast<double>(m + 1));
}

// v = u^r for k >= 1, v_0 given; false where u_0 holds 0. u v' = r u' v
// gives k u_0 v_k = r sum_(j<k) (k-j) u_(k-j) v_j - sum_(j<k) j v_j u_(k-j):
// two dot products a coefficient, with du_i = i u_i and dv_j = j v_j
// (scratch).
inline bool power(const Interval* u, const Interval& r, Interval* v, Interval* du, Interval* dv,
                  std::size_t order) noexcept {
    if (varnelo::detail::holds_zero(u[0])) return false;
    scaled_derivative(u, du, order);
    dv[0] = Interval{0.0, 0.0};
    for (std::size_t k = 1; k <= order; ++k) {
        const Interval s = sub(mul(r, dot(v, du, k, 0, k - 1)), dot(dv, u, k, 0, k - 1));
        v[k] = div(s, scale(u[0], static_cast<double>(k)));
        dv[k] = scale(v[k], static_cast<double>(k));
    }
    return true;
}

// v = u^n for an integer n >= 2 by squaring and multiplying series (valid
// where u_0 holds 0 too); v_0 kept. p, q scratch.
inline void integer_power(const Interval* u, std::int64_t n, Interval* v, Interval* p, Interval* q,
                          std::size_t order) noexcept {
    const Interval v0 = v[0];
    // r = 1, p = u; while n: if n odd r *= p; p = p^2.
    for (std::size_t k = 0; k <= order; ++k) {
        p[k] = u[k];
        v[k] = Interval{k == 0 ? 1.0 : 0.0, k == 0 ? 1.0 : 0.0};
    }
    for (std::uint64_t m = static_cast<std::uint64_t>(n); m != 0; m >>= 1) {
        if (m & 1) {
            multiply(v, p, q, order);
            for (std::size_t k = 0; k <= order; ++k) v[k] = q[k];
        }
        if (m > 1) {
            square(p, q, order);
            for (std::size_t k = 0; k <= order; ++k) p[k] = q[k];
        }
    }
    v[0] = v0;
}

// v = u^n for any integer n, v_0 given: by squaring for 3 <= n <= 16 and
// wherever u_0 holds 0, by the power recurrence elsewhere. False for n < 0
// at u_0 holding 0.
inline bool integer_power(const Terms& t, const Interval* u, std::int64_t n) noexcept {
    const std::size_t K = t.order;
    if (n == 0) {
        for (std::size_t k = 1; k <= K; ++k) t.v[k] = Interval{0.0, 0.0};
        return true;
    }
    if (n == 1) {
        for (std::size_t k = 1; k <= K; ++k) t.v[k] = u[k];
        return true;
    }
    if (n == 2) {
        for (std::size_t k = 1; k <= K; ++k) t.v[k] = square_term(u, k);
        return true;
    }
    // Small powers by squaring (tighter, and cheap); others by the recurrence
    // where u_0 holds no 0.
    if (n > 16 && !varnelo::detail::holds_zero(u[0]) && n < (std::int64_t{1} << 53))
        return power(u, Interval{static_cast<double>(n), static_cast<double>(n)}, t.v, t.scratch[2], t.scratch[3], K);
    if (n < 0) {
        if (varnelo::detail::holds_zero(u[0]) || n <= -(std::int64_t{1} << 53)) return false;
        return power(u, Interval{static_cast<double>(n), static_cast<double>(n)}, t.v, t.scratch[2], t.scratch[3], K);
    }
    integer_power(u, n, t.v, t.scratch[2], t.scratch[3], K);
    return true;
}

// s = sin(u), c = cos(u) (hyperbolic: sinh, cosh) for k >= 1, s_0 and c_0
// given; du scratch.
inline void sine_cosine(const Interval* u, Interval* s, Interval* c, Interval* du, std::size_t order,
                        bool hyperbolic) noexcept {
    scaled_derivative(u, du, order);
    for (std::size_t k = 1; k <= order; ++k) {
        s[k] = product_integral(du, c, k);
        const Interval d = product_integral(du, s, k);
        c[k] = hyperbolic ? d : neg(d);
    }
}

// v' = u' (1 + sign v^2): tan (sign 1) and tanh (sign -1), v_0 given; w, du scratch.
inline void tangent(const Interval* u, Interval* v, Interval* w, Interval* du, std::size_t order,
                    bool hyperbolic) noexcept {
    scaled_derivative(u, du, order);
    const Interval one{1.0, 1.0};
    w[0] = hyperbolic ? sub(one, sqr(v[0])) : add(one, sqr(v[0]));
    for (std::size_t k = 1; k <= order; ++k) {
        v[k] = product_integral(du, w, k);
        const Interval q = square_term(v, k);
        w[k] = hyperbolic ? neg(q) : q;
    }
}


// v with v' = u' / (p + q u^2) (atan: 1, 1; atanh: 1, -1), or its square
// root in the denominator (inverse_by_root: asinh 1, 1; asin 1, -1; acosh
// -1, 1), for k >= 1.
inline bool inverse_of(Terms& t, double p, double q, bool root_of_denominator) noexcept {
    const std::size_t K = t.order;
    Interval *nd = t.scratch[0], *w = t.scratch[1], *r = t.scratch[2], *dv = t.scratch[3];
    const Interval pi{p, p}, qi{q, q};
    for (std::size_t k = 0; k <= K; ++k) {
        const Interval s = mul(qi, square_term(t.a, k));
        w[k] = k == 0 ? add(pi, s) : s;
    }
    if (root_of_denominator) {
        r[0] = sqrt(w[0]);
        if (!root(w, r, K)) return false;
        w = r;
    }
    derivative_terms(t.a, nd, K);
    return quotient_integral(nd, w, t.v, dv, K);
}

inline bool inverse(Terms& t, double p, double q) noexcept { return inverse_of(t, p, q, false); }
inline bool inverse_by_root(Terms& t, double p, double q) noexcept { return inverse_of(t, p, q, true); }

// log(u) / scale (log, log2, log10: v' = u' / (scale u)), or log(1 + u)
// (shifted), for k >= 1.
inline bool logarithm(Terms& t, const Interval& scale, bool shifted) noexcept {
    const std::size_t K = t.order;
    Interval *nd = t.scratch[0], *w = t.scratch[1], *dv = t.scratch[2];
    for (std::size_t k = 0; k <= K; ++k) {
        const Interval u = k == 0 && shifted ? add(Interval{1.0, 1.0}, t.a[0]) : t.a[k];
        w[k] = mul(scale, u);
    }
    derivative_terms(t.a, nd, K);
    return quotient_integral(nd, w, t.v, dv, K);
}

// erf' = 2 / sqrt(pi) exp(-u^2) u', negated for erfc; k >= 1.
inline bool error_function(Terms& t, bool complement) noexcept {
    const std::size_t K = t.order;
    Interval *du = t.scratch[0], *q = t.scratch[1], *g = t.scratch[2];
    for (std::size_t k = 0; k <= K; ++k) q[k] = neg(square_term(t.a, k));
    g[0] = exp(q[0]);
    exponential(q, g, du, K);
    static const Interval two_over_sqrt_pi = div(Interval{2.0, 2.0}, sqrt(PI));
    const Interval c = complement ? neg(two_over_sqrt_pi) : two_over_sqrt_pi;
    for (std::size_t k = 0; k < K; ++k) g[k] = mul(c, g[k]);
    scaled_derivative(t.a, du, K);
    for (std::size_t k = 1; k <= K; ++k) t.v[k] = product_integral(du, g, k);
    return true;
}

}  // namespace series

}  // namespace varnelo::solve::ops
