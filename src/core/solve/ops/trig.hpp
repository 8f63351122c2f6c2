// Records of the trigonometric functions and their inverses, and of the two
// functions of a point in the plane: atan2 and hypot.
#pragma once

#include <cmath>

#include "kernel/interval.hpp"
#include "solve/ops/frames.hpp"

namespace varnelo::solve::ops {

// Gives each trigonometric operation, its inverses, atan2 and hypot the tape's columns: a kernel
// row, chain-rule factors, point value and partials, reverse narrowing, adjoint nodes and a Taylor
// rule. tan and hypot form their derivative from the node's value v, so no second transcendental
// is evaluated; the others rebuild it from the operand a. Taylor rules run after the driver has
// set v[0], write only coefficients 1..K, and use the Terms scratch series as work space. Records
// without SmoothWhereContinuous state their own smooth test: asin and acos need |a| < 1, and hypot
// needs the operand box away from the origin.
template <>
struct Record<Op::sin> : Catalogued<array::Op::sin>, SmoothWhereContinuous {
    static op::Sin row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // scratch[1] becomes the cosine series, starting from cos(a_0), because the sine
        // recurrence reads cosine coefficients and the cosine recurrence reads sine's; scratch[0]
        // holds the scaled derivative of a.
        Interval* c = t.scratch[1];
        c[0] = cos(t.a[0]);
        series::sine_cosine(t.a, t.v, c, t.scratch[0], t.order, false);
        return true;
    }
    template <class C> static void derivative(C& c) { c.f[0] = values(c.into(0, op::Cos{}, c.a)); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.sin(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {coremath::active.cos(a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(sin_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::cos, g.a))); }
};

template <>
struct Record<Op::cos> : Catalogued<array::Op::cos>, SmoothWhereContinuous {
    static op::Cos row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // This mirrors sin: the sine series goes into scratch[1], starting from sin(a_0), and t.v
        // serves as the cosine series, which sine_cosine negates since it is not hyperbolic.
        Interval* s = t.scratch[1];
        s[0] = sin(t.a[0]);
        series::sine_cosine(t.a, s, t.v, t.scratch[0], t.order, false);
        return true;
    }
    // cos' = -sin: both steps write temporary 0, and the negation reads the sine just formed
    // there.
    template <class C> static void derivative(C& c) { c.f[0] = values(c.into(0, op::Neg{}, c.into(0, op::Sin{}, c.a))); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.cos(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {-coremath::active.sin(a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(cos_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::neg, g.op(Op::mul, g.w, g.op(Op::sin, g.a)))); }
};

template <>
struct Record<Op::tan> : Catalogued<array::Op::tan>, SmoothWhereContinuous {
    static op::Tan row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The recurrence v' = u'(1 + v^2) needs only v_0, which the driver has already set, so no
        // tan(a_0) is formed; scratch[1] carries the series 1 + v^2.
        series::tangent(t.a, t.v, t.scratch[1], t.scratch[0], t.order, false);
        return true;
    }
    template <class C> static void derivative(C& c) {
        // 1 + v^2 is formed from the node's own value rather than from the operand.
        c.f[0] = values(c.into(0, op::Add{}, constant_operand(c.k.one), c.into(0, op::Sqr{}, c.v)));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.tan(a); }
    static Partials partials(const Node&, double v, double, double) noexcept { return {1 + v * v, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(tan_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::add, g.one, g.op(Op::sqr, g.v)))); }
};

namespace detail {

// asin' = 1 / sqrt(1 - x^2), negated for acos; unbounded at +-1.
template <class C>
void arc_sine_factor(C& c, bool cosine) {
    // This is built inside out in temporary 0: a^2, then 1 - a^2, then its root, then the
    // reciprocal. At |a| = 1 the root is 0 and the factor is unbounded.
    const array::Operand r = c.into(0, op::Recip{}, c.into(0, op::Sqrt{}, c.into(0, op::Sub{}, constant_operand(c.k.one),
                                                                                 c.into(0, op::Sqr{}, c.a))));
    c.f[0] = values(cosine ? c.into(0, op::Neg{}, r) : r);
}

template <class G>
void arc_sine_adjoint(G& g, bool cosine) {
    // The adjoint w is divided by the root directly, with no separate reciprocal node.
    const auto d = g.op(Op::div, g.w, g.op(Op::sqrt, g.op(Op::sub, g.one, g.op(Op::sqr, g.a))));
    g.add(0, cosine ? g.op(Op::neg, d) : d);
}

// atan2(y, x)' = (x y' - y x') / (x^2 + y^2), y = a, x = b; k >= 1.
inline bool atan2_series(Terms& t) noexcept {
    const std::size_t K = t.order;
    // All four scratch series are taken: dy, dx, the numerator n, and dv for quotient_integral.
    Interval *dy = t.scratch[0], *dx = t.scratch[1], *n = t.scratch[2], *dv = t.scratch[3];
    series::derivative_terms(t.a, dy, K);
    series::derivative_terms(t.b, dx, K);
    // n_m = sum_j (x_j dy_(m-j) - y_j dx_(m-j)) is the m-th coefficient of x y' - y x', for m =
    // 0..K-1, the numerator layout quotient_integral expects.
    for (std::size_t m = 0; m < K; ++m) n[m] = sub(series::dot(t.b, dy, m, 0, m), series::dot(t.a, dx, m, 0, m));
    // w may overwrite dy here because the loop above made the last read of dy.
    Interval* w = dy;  // x^2 + y^2, dy no longer needed
    for (std::size_t k = 0; k <= K; ++k) w[k] = add(series::square_term(t.a, k), series::square_term(t.b, k));
    return series::quotient_integral(n, w, t.v, dv, K);
}

}  // namespace detail

template <>
struct Record<Op::asin> : Catalogued<array::Op::asin> {
    static op::Asin row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::inverse_by_root(t, 1, -1);  // asin' = 1 / sqrt(1 - u^2)
    }
    // Any endpoint reaching ±1 fails: a = [0.5, 1] has mag 1, so this returns false.
    static bool smooth(const Node&, const Smoothness& s) noexcept { return mag(s.a) < 1; }
    template <class C> static void derivative(C& c) { detail::arc_sine_factor(c, false); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.asin(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / std::sqrt(1 - a * a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(asin_rev); }
    template <class G> static void adjoint(G& g) { detail::arc_sine_adjoint(g, false); }
};

template <>
struct Record<Op::acos> : Catalogued<array::Op::acos> {
    static op::Acos row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // acos = pi/2 - asin, so past v_0 its coefficients are asin's negated. quotient_integral
        // never reads v[0], so the driver's acos value there stays as it is.
        if (!series::inverse_by_root(t, 1, -1)) return false;  // acos' = -1 / sqrt(1 - u^2)
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = neg(t.v[k]);
        return true;
    }
    static bool smooth(const Node&, const Smoothness& s) noexcept { return mag(s.a) < 1; }
    template <class C> static void derivative(C& c) { detail::arc_sine_factor(c, true); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.acos(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {-1 / std::sqrt(1 - a * a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(acos_rev); }
    template <class G> static void adjoint(G& g) { detail::arc_sine_adjoint(g, true); }
};

template <>
struct Record<Op::atan> : Catalogued<array::Op::atan>, SmoothWhereContinuous {
    static op::Atan row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::inverse(t, 1, 1);  // atan' = 1 / (1 + u^2)
    }
    template <class C> static void derivative(C& c) {
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Add{}, constant_operand(c.k.one), c.into(0, op::Sqr{}, c.a))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.atan(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / (1 + a * a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(atan_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::div, g.w, g.op(Op::add, g.one, g.op(Op::sqr, g.a)))); }
};

// atan2(y, x) with y = a, x = b: (x dy - y dx) / (x^2 + y^2). Its value
// decoration already refuses the branch cut and the origin.
template <>
struct Record<Op::atan2> : Catalogued<array::Op::atan2>, SmoothWhereContinuous {
    static op::Atan2 row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return detail::atan2_series(t);
    }
    template <class C> static void derivative(C& c) {
        // r2 = a^2 + b^2 sits in temporary 2, with b^2 in temporary 3, so the factors written to
        // temporaries 0 and 1 can both still read it.
        const array::Operand r2 = c.into(2, op::Add{}, c.into(2, op::Sqr{}, c.a), c.into(3, op::Sqr{}, c.b));
        c.f[0] = values(c.into(0, op::Div{}, c.b, r2));
        c.f[1] = values(c.into(1, op::Neg{}, c.into(1, op::Div{}, c.a, r2)));
    }
    static double point(const Node&, double a, double b, double) noexcept { return coremath::active.atan2(a, b); }
    static Partials partials(const Node&, double, double a, double b) noexcept {
        // For example, a = 3 and b = 4 give r2 = 25 and partials {4/25, -3/25}.
        const double r2 = a * a + b * b;
        return {b / r2, -a / r2, 0};
    }
    template <class R> static void reverse(R& r) { r.binary(atan2_rev_y, atan2_rev_x); }
    template <class G> static void adjoint(G& g) {
        // r2 is one node, shared by both operands' contributions.
        const auto r2 = g.op(Op::add, g.op(Op::sqr, g.a), g.op(Op::sqr, g.b));
        g.add(0, g.op(Op::mul, g.w, g.op(Op::div, g.b, r2)));
        g.add(1, g.op(Op::neg, g.op(Op::mul, g.w, g.op(Op::div, g.a, r2))));
    }
};

// hypot has a cone point at the origin.
template <>
struct Record<Op::hypot> : Catalogued<array::Op::hypot> {
    static op::Hypot row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // q is the series of a^2 + b^2, whose square root is the value; root() returns false where
        // 2 v_0 holds 0, the cone point.
        Interval* q = t.scratch[0];  // a^2 + b^2
        for (std::size_t k = 0; k <= t.order; ++k) q[k] = add(series::square_term(t.a, k), series::square_term(t.b, k));
        return series::root(q, t.v, t.order);
    }
    static bool smooth(const Node&, const Smoothness& s) noexcept {
        // This is false only when both boxes contain 0; an axis crossing by a single operand stays
        // smooth.
        return !(varnelo::detail::holds_zero(s.a) && varnelo::detail::holds_zero(s.b));
    }
    template <class C> static void derivative(C& c) {
        // a / v and b / v reuse the value hypot(a, b) as the denominator.
        c.f[0] = values(c.into(0, op::Div{}, c.a, c.v));
        c.f[1] = values(c.into(1, op::Div{}, c.b, c.v));
    }
    static double point(const Node&, double a, double b, double) noexcept { return coremath::active.hypot(a, b); }
    static Partials partials(const Node&, double v, double a, double b) noexcept { return {a / v, b / v, 0}; }
    // hypot is symmetric in its operands, so the same reverse function narrows each of them.
    template <class R> static void reverse(R& r) { r.binary(hypot_rev, hypot_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::mul, g.w, g.op(Op::div, g.a, g.v)));
        g.add(1, g.op(Op::mul, g.w, g.op(Op::div, g.b, g.v)));
    }
};

}  // namespace varnelo::solve::ops
