// Records of the powers: pown(x, n) with the exponent in the node, and x^y
// with both operands recorded.
//
// A recorded x^y is a function of points: at a point it is the binary64
// pow's value (x^y for x > 0 and for x = 0 < y; pown(x, k) wherever y is an
// integer k, a negative x and 0^0 = 1 included; undefined elsewhere). Its
// interval rules enclose every such value on a box, which the kernel's pow
// (IEEE 1788's, for the scalar classes and the arrays) does not: that one
// drops a negative base unless the exponent box is a single nonzero integer,
// so it is not isotone ([-2, -1]^[2, 2] is [1, 4], [-2, -1]^[2, 3] empty).
// points_pow is the kernel's pow joined with the powers at the integers of
// the exponent box:
//
//   y a single nonzero integer, or no integer in y, or x >= 0 without 0^0:
//     the kernel's pow, bit for bit;
//   0 in y: x^0 = 1 is a value wherever x is nonempty;
//   x < 0 somewhere and integers k in y: with m = |x| over x's negative
//     part, the even k give m^k and the odd k give -m^k, each bounded by the
//     kernel's pow of m over the even (odd) integers' hull, as m^k is
//     monotone in k.
//
// Its decoration is the kernel's rule for pow (com or dac only where x^y is
// defined and continuous on the whole box, trv elsewhere), its reverse
// keeps the negative bases and integer exponents that may solve, and the
// derivative in x is y x^(y-1) through points_pow. In y it does not exist
// at a negative base: entire there, and never certified.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/interval.hpp"
#include "solve/ops/frames.hpp"

namespace varnelo::solve::ops {

namespace detail {

inline double power_point(double a, std::int64_t n) noexcept {
    if (n == 0) return 1.0;
    const std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const double p = varnelo::detail::binary_power(a, m, [](double u, double w) { return u * w; });
    return n < 0 ? 1.0 / p : p;
}

// The integers of y as [first, last] (first > last: none).
struct Integers {
    double first, last;
    bool any() const noexcept { return first <= last; }
};

inline Integers integers_in(const Interval& y) noexcept { return {std::ceil(y.lo), std::floor(y.hi)}; }

inline bool is_odd(double k) noexcept { return std::fmod(k, 2.0) != 0; }  // NaN (infinite k) counts as odd

// y is a single nonzero integer: the kernel's pow is pown there.
inline bool nonzero_integer_point(const Interval& y) noexcept {
    return varnelo::detail::is_integer_point(y) && y.lo != 0;
}

}  // namespace detail

// The series of a recorded x^y, k >= 1, where the record calls it smooth:
// a constant exponent y is a power (pown for a single nonzero integer, u^y
// over u > 0 otherwise); a varying one is exp(y log u) over u > 0.
inline bool pow_series(Terms& t) noexcept {
    const std::size_t K = t.order;
    bool constant_exponent = true;
    for (std::size_t k = 1; k <= K; ++k) constant_exponent = constant_exponent && t.b[k].lo == 0 && t.b[k].hi == 0;
    const Interval y = t.b[0];
    if (constant_exponent && detail::nonzero_integer_point(y) && std::fabs(y.lo) < 0x1p62)
        return series::integer_power(t, t.a, static_cast<std::int64_t>(y.lo));
    if (!(t.a[0].lo > 0)) return false;
    if (constant_exponent) return series::power(t.a, y, t.v, t.scratch[0], t.scratch[1], K);
    Interval *nd = t.scratch[0], *dl = t.scratch[1], *l = t.scratch[2], *e = t.scratch[3];
    l[0] = log(t.a[0]);
    series::derivative_terms(t.a, nd, K);
    if (!series::quotient_integral(nd, t.a, l, dl, K)) return false;
    series::multiply(t.b, l, e, K);
    series::exponential(e, t.v, nd, K);
    return true;
}

// x^y over the points of x and y (see above).
inline Interval points_pow(const Interval& x, const Interval& y) noexcept {
    const Interval r = pow(x, y);
    if (is_empty(x) || is_empty(y) || detail::nonzero_integer_point(y)) return r;
    const detail::Integers k = detail::integers_in(y);
    if (!k.any()) return r;
    Interval all = r;
    if (k.first <= 0 && 0 <= k.last) all = hull(all, Interval{1.0, 1.0});
    if (x.lo < 0) {
        const Interval m{std::fmax(0.0, -x.hi), -x.lo};
        // The even and the odd integers of y, each as the hull of its ends.
        const double even_first = detail::is_odd(k.first) ? k.first + 1 : k.first;
        const double even_last = detail::is_odd(k.last) ? k.last - 1 : k.last;
        const double odd_first = detail::is_odd(k.first) ? k.first : k.first + 1;
        const double odd_last = detail::is_odd(k.last) ? k.last : k.last - 1;
        if (even_first <= even_last) all = hull(all, pow(m, Interval{even_first, even_last}));
        if (odd_first <= odd_last) all = hull(all, neg(pow(m, Interval{odd_first, odd_last})));
    }
    return all;
}

// {z in x : z^y' in c for some y' in y}: the kernel's reverse over z >= 0,
// and every negative z of x where y holds an integer.
inline Interval points_pow_rev_base(const Interval& y, const Interval& c, const Interval& x) noexcept {
    const Interval r = pow_rev_base(y, c, x);
    if (is_empty(y) || is_empty(c) || is_empty(x) || detail::nonzero_integer_point(y)) return r;
    if (x.lo < 0 && detail::integers_in(y).any()) return hull(r, intersection(x, Interval{-INF, 0.0}));
    return r;
}

// {w in y : x'^w in c for some x' in x}: the kernel's reverse, and every
// integer of y where x reaches below 0.
inline Interval points_pow_rev_exponent(const Interval& x, const Interval& c, const Interval& y) noexcept {
    const Interval w = pow_rev_exponent(x, c, y);
    if (is_empty(x) || is_empty(c) || is_empty(y)) return w;
    const detail::Integers k = detail::integers_in(y);
    if (x.lo < 0 && k.any()) return hull(w, Interval{k.first, k.last});
    return w;
}

// The row of a recorded x^y: points_pow with the kernel's decoration rule.
struct PointsPowRow : varnelo::op::PowDomain {
    static Interval bare(const Interval& x, const Interval& y) noexcept { return points_pow(x, y); }
};

template <>
struct Record<Op::pown> : Catalogued<array::Op::pown>, SmoothWhereContinuous {
    static varnelo::op::Pown row(const Node& node) noexcept { return {node.n}; }
    static bool taylor(Terms& t) noexcept {
        return series::integer_power(t, t.a, t.node.n);
    }
    template <class C> static void derivative(C& c) {
        const std::int64_t n = c.node.n;
        if (n == 0) return;
        if (n == 1) {
            c.f[0] = ONE;
            return;
        }
        if (n == 2) {  // 2 x, one product
            c.f[0] = values(c.into(0, varnelo::op::Mul{}, constant_operand(c.k.two), c.a));
            return;
        }
        const Interval factor{static_cast<double>(n), static_cast<double>(n)};
        c.f[0] = values(c.into(0, varnelo::op::Mul{}, constant_operand(factor), c.into(0, varnelo::op::Pown{n - 1}, c.a)));
    }
    static double point(const Node& node, double a, double, double) noexcept {
        return detail::power_point(a, node.n);
    }
    static Partials partials(const Node& node, double, double a, double) noexcept {
        return {node.n == 0 ? 0.0 : static_cast<double>(node.n) * detail::power_point(a, node.n - 1), 0, 0};
    }
    template <class R> static void reverse(R& r) { r.set(0, pown_rev(r.value(), r.get(0), r.node.n)); }
    template <class G> static void adjoint(G& g) {
        const std::int64_t n = g.node.n;
        if (n == 0) return;
        if (n == 1) {
            g.add(0, g.w);
            return;
        }
        g.add(0, g.op(Op::mul, g.w, g.op(Op::mul, g.constant(static_cast<double>(n)), g.pown(g.a, n - 1))));
    }
};

// Not differentiable in y at x <= 0 where y varies.
template <>
struct Record<Op::pow> : Catalogued<array::Op::pow> {
    static constexpr bool points_row = true;  // points_pow, not the arrays' pow
    static PointsPowRow row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return pow_series(t);
    }
    static bool smooth(const Node&, const Smoothness& s) noexcept { return !(s.exponent_varies && s.a.lo <= 0); }
    template <class C> static void derivative(C& c) {
        // d/dx = y x^(y-1): through pown where y is a single nonzero integer
        // (x may be negative there), points_pow otherwise.
        const array::Output out = c.temp_output(0);
        for (std::size_t i = 0; i < c.length; ++i) {
            const Interval x = c.a.interval(i), y = c.b.interval(i);
            const Interval r = detail::nonzero_integer_point(y) ? mul(y, pown(x, static_cast<std::int64_t>(y.lo) - 1))
                                                                : mul(y, points_pow(x, sub(y, c.k.one)));
            out.lo[i] = r.lo;
            out.hi[i] = r.hi;
        }
        c.f[0] = values(c.temp(0));
        if (!c.exponent_varies) return;
        // d/dy = x^y log x over x > 0; entire where a negative x meets an integer y.
        const array::Operand g = c.into(1, varnelo::op::Mul{}, c.v, c.into(1, varnelo::op::Log{}, c.a));
        const array::Output gy = c.temp_output(1);
        for (std::size_t i = 0; i < c.length; ++i) {
            if (c.a.interval(i).lo < 0 && detail::integers_in(c.b.interval(i)).any()) {
                gy.lo[i] = -INF;
                gy.hi[i] = INF;
            }
        }
        c.f[1] = values(g);
    }
    static double point(const Node&, double a, double b, double) noexcept { return coremath::active.pow(a, b); }
    // In x: y x^(y-1), and 0 for y = 0 (x^0 = 1 everywhere; 0 * 0^-1 would
    // be NaN). In y: x^y log x for x > 0. At x <= 0 the value moves with y
    // only along the integers (or not at all): 0 there, so that a descent
    // keeps the exponent where the function is defined.
    static Partials partials(const Node&, double v, double a, double b) noexcept {
        const coremath::Table& f = coremath::active;
        return {b == 0 ? 0.0 : b * f.pow(a, b - 1), a > 0 ? v * f.log(a) : 0.0, 0};
    }
    template <class R> static void reverse(R& r) { r.binary(points_pow_rev_base, points_pow_rev_exponent); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::mul, g.w, g.op(Op::mul, g.b, g.op(Op::pow, g.a, g.op(Op::sub, g.b, g.one)))));
        g.add(1, g.op(Op::mul, g.w, g.op(Op::mul, g.v, g.op(Op::log, g.a))));
    }
};

}  // namespace varnelo::solve::ops
