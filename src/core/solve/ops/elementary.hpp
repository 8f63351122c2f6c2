// Records of the monotone elementary functions: exponentials, logarithms,
// the cube root, the hyperbolic functions and their inverses, erf and erfc.
#pragma once

#include <cmath>

#include "kernel/interval.hpp"
#include "solve/ops/frames.hpp"

namespace varnelo::solve::ops {

namespace detail {

// Only the point derivatives of exp2 and log2 use this double; their interval rules take ln2 as an
// enclosure from constants() or from log of a point interval instead.
inline constexpr double LN2 = 0x1.62e42fefa39efp-1;          // log(2) rounded to nearest
inline constexpr double LN10 = 0x1.26bb1bbb55516p+1;         // log(10) rounded to nearest
// Only the point derivatives of erf and erfc use this double; the interval adjoint builds the
// factor as the interval quotient of 2 and sqrt(PI).
inline constexpr double TWO_OVER_SQRT_PI = 0x1.20dd750429b6dp+0;  // 2 / sqrt(pi) rounded to nearest

}  // namespace detail

// Each record pairs the operation's array row with its interval Taylor series, its derivative
// columns, its double value and partials, its reverse contraction and its adjoint graph; exp's
// derivative is its own value, so no rule needs a new exponential.
template <>
struct Record<Op::exp> : Catalogued<array::Op::exp>, SmoothWhereContinuous {
    static op::Exp row(const Node&) noexcept { return {}; }
    // Returns true unconditionally, whereas the logarithm records pass on the series routine's
    // result.
    static bool taylor(Terms& t) noexcept {
        series::exponential(t.a, t.v, t.scratch[0], t.order);
        return true;
    }
    // The derivative column is the output column itself, so no array operation is issued.
    template <class C> static void derivative(C& c) { c.f[0] = values(c.v); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.exp(a); }
    // The first slot is the partial in the operand: at a = 0, v = 1, so the partial is 1.
    static Partials partials(const Node&, double v, double, double) noexcept { return {v, 0, 0}; }
    // The reverse narrows the operand from the node's value with the kernel's exp_rev through the
    // unary helper; every record below does the same with its own reverse.
    template <class R> static void reverse(R& r) { r.unary(exp_rev); }
    // The incoming adjoint w times the value v is added to operand 0.
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.v)); }
};

template <>
struct Record<Op::exp2> : Catalogued<array::Op::exp2>, SmoothWhereContinuous {
    static op::Exp2 row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // exp2(u) = exp(u ln2), so the exponential recurrence takes ln2 as a scale on the
        // exponent.
        series::exponential(t.a, t.v, t.scratch[0], t.order, constants().ln2);
        return true;
    }
    template <class C> static void derivative(C& c) {
        // v * ln2 is computed into temporary 0, with ln2 as an interval enclosure from the
        // constant table.
        c.f[0] = values(c.into(0, op::Mul{}, c.v, constant_operand(c.k.ln2)));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.exp2(a); }
    // At a = 1, v = 2, giving 2 * LN2, about 1.386.
    static Partials partials(const Node&, double v, double, double) noexcept { return {v * detail::LN2, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(exp2_rev); }
    template <class G> static void adjoint(G& g) {
        // ln2 is enclosed afresh as log of the point interval [2, 2] on each call.
        g.add(0, g.op(Op::mul, g.w, g.op(Op::mul, g.v, g.constant(log(Interval{2.0, 2.0})))));
    }
};

template <>
struct Record<Op::exp10> : Catalogued<array::Op::exp10>, SmoothWhereContinuous {
    static op::Exp10 row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // As for exp2, with ln10 as the scale on the exponent.
        series::exponential(t.a, t.v, t.scratch[0], t.order, constants().ln10);
        return true;
    }
    template <class C> static void derivative(C& c) {
        c.f[0] = values(c.into(0, op::Mul{}, c.v, constant_operand(c.k.ln10)));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.exp10(a); }
    // At a = 1, v = 10, giving 10 * LN10, about 23.03.
    static Partials partials(const Node&, double v, double, double) noexcept { return {v * detail::LN10, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(exp10_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::mul, g.w, g.op(Op::mul, g.v, g.constant(log(Interval{10.0, 10.0})))));
    }
};

template <>
struct Record<Op::expm1> : Catalogued<array::Op::expm1>, SmoothWhereContinuous {
    static op::Expm1 row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // (v + 1)' = u' (v + 1)
        Interval *du = t.scratch[0], *w = t.scratch[1];
        // du receives the derivative terms of the operand, which the product integral below
        // consumes.
        series::scaled_derivative(t.a, du, t.order);
        // w is the series of v + 1 = exp(u), so its zeroth term is exp of the operand's zeroth
        // term rather than expm1 plus one.
        w[0] = exp(t.a[0]);
        // v and v + 1 differ only in the constant term, so each higher coefficient fills both;
        // w[k] must be stored before step k + 1 reads it.
        for (std::size_t k = 1; k <= t.order; ++k) w[k] = t.v[k] = series::product_integral(du, w, k);
        return true;
    }
    template <class C> static void derivative(C& c) {
        // expm1' = exp = v + 1, taken from the output column so exp is not evaluated again.
        c.f[0] = values(c.into(0, op::Add{}, c.v, constant_operand(c.k.one)));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.expm1(a); }
    // At a = 0, v = 0, so the partial is 1.
    static Partials partials(const Node&, double v, double, double) noexcept { return {v + 1, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(expm1_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::add, g.v, g.one))); }
};

template <>
struct Record<Op::log> : Catalogued<array::Op::log>, SmoothWhereContinuous {
    static op::Log row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The second argument is the divisor (one, ln2 or ln10 across the logarithms), and the
        // flag is true only for log1p; a false result from the series routine is passed on.
        return series::logarithm(t, constants().one, false);
    }
    // log' = 1 / a, the reciprocal of the operand column.
    template <class C> static void derivative(C& c) { c.f[0] = values(c.into(0, op::Recip{}, c.a)); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.log(a); }
    // Uses the operand, not the value: a = 4 gives 0.25.
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / a, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(log_rev); }
    // The adjoint is w divided by the operand.
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::div, g.w, g.a)); }
};

template <>
struct Record<Op::log2> : Catalogued<array::Op::log2>, SmoothWhereContinuous {
    static op::Log2 row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::logarithm(t, constants().ln2, false);
    }
    template <class C> static void derivative(C& c) {
        // 1 / (a ln2): the product goes into temporary 0 and its reciprocal overwrites it.
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Mul{}, c.a, constant_operand(c.k.ln2))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.log2(a); }
    // At a = 2, 1 / (2 * LN2), about 0.721.
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / (a * detail::LN2), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(log2_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::div, g.w, g.op(Op::mul, g.a, g.constant(log(Interval{2.0, 2.0})))));
    }
};

template <>
struct Record<Op::log10> : Catalogued<array::Op::log10>, SmoothWhereContinuous {
    static op::Log10 row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::logarithm(t, constants().ln10, false);
    }
    template <class C> static void derivative(C& c) {
        // 1 / (a ln10), built the same way as for log2.
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Mul{}, c.a, constant_operand(c.k.ln10))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.log10(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / (a * detail::LN10), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(log10_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::div, g.w, g.op(Op::mul, g.a, g.constant(log(Interval{10.0, 10.0})))));
    }
};

template <>
struct Record<Op::log1p> : Catalogued<array::Op::log1p>, SmoothWhereContinuous {
    static op::Log1p row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::logarithm(t, constants().one, true);
    }
    template <class C> static void derivative(C& c) {
        // 1 / (a + 1), with both steps written into temporary 0.
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Add{}, c.a, constant_operand(c.k.one))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.log1p(a); }
    // At a = 0, the partial is 1.
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / (1 + a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(log1p_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::div, g.w, g.op(Op::add, g.a, g.one))); }
};

// Not differentiable at 0, where its derivative is unbounded.
template <>
struct Record<Op::cbrt> : Catalogued<array::Op::cbrt> {
    static op::Cbrt row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The exponent 1/3 is the interval quotient of one and three, an enclosure rather than a
        // rounded double.
        return series::power(t.a, div(constants().one, constants().three), t.v, t.scratch[0], t.scratch[1], t.order);
    }
    // Smooth only when the operand's enclosure excludes zero: [0.5, 8] is smooth, [-1, 1] is not.
    static bool smooth(const Node&, const Smoothness& s) noexcept { return !varnelo::detail::holds_zero(s.a); }
    template <class C> static void derivative(C& c) {
        // cbrt' = 1 / (3 v^2), from the output column; v^2 enters the product, and the reciprocal
        // is taken last.
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Mul{}, constant_operand(c.k.three), c.into(0, op::Sqr{}, c.v))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.cbrt(a); }
    // At a = 8, v = 2, giving 1/12.
    static Partials partials(const Node&, double v, double, double) noexcept { return {1 / (3 * v * v), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(cbrt_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::div, g.w, g.op(Op::mul, g.constant(3), g.op(Op::sqr, g.v))));
    }
};

template <>
struct Record<Op::sinh> : Catalogued<array::Op::sinh>, SmoothWhereContinuous {
    static op::Sinh row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // cosh's zeroth term is seeded here before the hyperbolic sine_cosine call, which fills
        // sinh into v and its cosh companion into scratch[1].
        Interval* c = t.scratch[1];
        c[0] = cosh(t.a[0]);
        series::sine_cosine(t.a, t.v, c, t.scratch[0], t.order, true);
        return true;
    }
    template <class C> static void derivative(C& c) { c.f[0] = values(c.into(0, op::Cosh{}, c.a)); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.sinh(a); }
    // The partial cosh(a) is evaluated anew from the operand.
    static Partials partials(const Node&, double, double a, double) noexcept { return {coremath::active.cosh(a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(sinh_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::cosh, g.a))); }
};

template <>
struct Record<Op::cosh> : Catalogued<array::Op::cosh>, SmoothWhereContinuous {
    static op::Cosh row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The mirror of sinh: scratch[1] carries the sinh companion, seeded with its zeroth term,
        // and v receives cosh.
        Interval* s = t.scratch[1];
        s[0] = sinh(t.a[0]);
        series::sine_cosine(t.a, s, t.v, t.scratch[0], t.order, true);
        return true;
    }
    template <class C> static void derivative(C& c) { c.f[0] = values(c.into(0, op::Sinh{}, c.a)); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.cosh(a); }
    static Partials partials(const Node&, double, double a, double) noexcept { return {coremath::active.sinh(a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(cosh_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::sinh, g.a))); }
};

template <>
struct Record<Op::tanh> : Catalogued<array::Op::tanh>, SmoothWhereContinuous {
    static op::Tanh row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The tangent recurrence with its hyperbolic flag set, using two scratch rows.
        series::tangent(t.a, t.v, t.scratch[1], t.scratch[0], t.order, true);
        return true;
    }
    template <class C> static void derivative(C& c) {
        // tanh' = 1 - v^2, from the output column.
        c.f[0] = values(c.into(0, op::Sub{}, constant_operand(c.k.one), c.into(0, op::Sqr{}, c.v)));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.tanh(a); }
    // At a = 0, v = 0, so the partial is 1.
    static Partials partials(const Node&, double v, double, double) noexcept { return {1 - v * v, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(tanh_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::mul, g.w, g.op(Op::sub, g.one, g.op(Op::sqr, g.v))));
    }
};

template <>
struct Record<Op::asinh> : Catalogued<array::Op::asinh>, SmoothWhereContinuous {
    static op::Asinh row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::inverse_by_root(t, 1, 1);  // asinh' = 1 / sqrt(1 + u^2)
    }
    template <class C> static void derivative(C& c) {
        c.f[0] = values(c.into(0, op::Recip{},
                               c.into(0, op::Sqrt{}, c.into(0, op::Add{}, constant_operand(c.k.one), c.into(0, op::Sqr{}, c.a)))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.asinh(a); }
    // At a = 0, the partial is 1.
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / std::sqrt(1 + a * a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(asinh_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::div, g.w, g.op(Op::sqrt, g.op(Op::add, g.one, g.op(Op::sqr, g.a)))));
    }
};

// Not differentiable at 1, where its derivative is unbounded.
template <>
struct Record<Op::acosh> : Catalogued<array::Op::acosh> {
    static op::Acosh row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::inverse_by_root(t, -1, 1);  // acosh' = 1 / sqrt(u^2 - 1)
    }
    // Strictly above 1: an enclosure [1, 2] is not smooth, as the derivative is unbounded at its
    // lower end.
    static bool smooth(const Node&, const Smoothness& s) noexcept { return s.a.lo > 1; }
    template <class C> static void derivative(C& c) {
        c.f[0] = values(c.into(0, op::Recip{},
                               c.into(0, op::Sqrt{}, c.into(0, op::Sub{}, c.into(0, op::Sqr{}, c.a), constant_operand(c.k.one)))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.acosh(a); }
    // At a = 2, 1 / sqrt(3), about 0.577.
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / std::sqrt(a * a - 1), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(acosh_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::div, g.w, g.op(Op::sqrt, g.op(Op::sub, g.op(Op::sqr, g.a), g.one))));
    }
};

template <>
struct Record<Op::atanh> : Catalogued<array::Op::atanh>, SmoothWhereContinuous {
    static op::Atanh row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::inverse(t, 1, -1);  // atanh' = 1 / (1 - u^2)
    }
    template <class C> static void derivative(C& c) {
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Sub{}, constant_operand(c.k.one), c.into(0, op::Sqr{}, c.a))));
    }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.atanh(a); }
    // At a = 0.5, 1 / 0.75, about 1.333.
    static Partials partials(const Node&, double, double a, double) noexcept { return {1 / (1 - a * a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(atanh_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::div, g.w, g.op(Op::sub, g.one, g.op(Op::sqr, g.a))));
    }
};

namespace detail {

// erf' = 2 / sqrt(pi) exp(-x^2), negated for erfc.
template <class C>
void erf_factor(C& c, bool complement) {
    // 2/sqrt(pi) exp(-a^2) is built from the inside out, each step written into temporary 0.
    const array::Operand g = c.into(0, op::Mul{}, constant_operand(c.k.two_over_sqrt_pi),
                                    c.into(0, op::Exp{}, c.into(0, op::Neg{}, c.into(0, op::Sqr{}, c.a))));
    // erfc takes the same column negated, so both functions share one construction.
    c.f[0] = values(complement ? c.into(0, op::Neg{}, g) : g);
}

template <class G>
void erf_adjoint(G& g, bool complement) {
    // d is w times 2/sqrt(pi) exp(-a^2), with the constant as an interval quotient of 2 and
    // sqrt(PI).
    const auto d = g.op(Op::mul, g.w, g.op(Op::mul, g.constant(div(Interval{2.0, 2.0}, sqrt(PI))),
                                          g.op(Op::exp, g.op(Op::neg, g.op(Op::sqr, g.a)))));
    g.add(0, complement ? g.op(Op::neg, d) : d);
}

}  // namespace detail

template <>
struct Record<Op::erf> : Catalogued<array::Op::erf>, SmoothWhereContinuous {
    static op::Erf row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The flag selects erfc's series over erf's.
        return series::error_function(t, false);
    }
    template <class C> static void derivative(C& c) { detail::erf_factor(c, false); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.erf(a); }
    static Partials partials(const Node&, double, double a, double) noexcept {
        // At a = 0, the partial is TWO_OVER_SQRT_PI, about 1.128.
        return {detail::TWO_OVER_SQRT_PI * coremath::active.exp(-a * a), 0, 0};
    }
    template <class R> static void reverse(R& r) { r.unary(erf_rev); }
    template <class G> static void adjoint(G& g) { detail::erf_adjoint(g, false); }
};

template <>
struct Record<Op::erfc> : Catalogued<array::Op::erfc>, SmoothWhereContinuous {
    static op::Erfc row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        return series::error_function(t, true);
    }
    template <class C> static void derivative(C& c) { detail::erf_factor(c, true); }
    static double point(const Node&, double a, double, double) noexcept { return coremath::active.erfc(a); }
    static Partials partials(const Node&, double, double a, double) noexcept {
        // The negation of erf's partial: at a = 0, about -1.128.
        return {-detail::TWO_OVER_SQRT_PI * coremath::active.exp(-a * a), 0, 0};
    }
    template <class R> static void reverse(R& r) { r.unary(erfc_rev); }
    template <class G> static void adjoint(G& g) { detail::erf_adjoint(g, true); }
};

}  // namespace varnelo::solve::ops
