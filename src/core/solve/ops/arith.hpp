// Records of the arithmetic operations: + - * / fma, negation, reciprocal,
// absolute value, square, square root, minimum and maximum.
#pragma once

#include <cmath>

#include "kernel/interval.hpp"
#include "solve/ops/frames.hpp"

namespace varnelo::solve::ops {

namespace detail {

// Gives 0 at 0, and for NaN as well, since both comparisons fail; abs uses it as its point
// derivative.
inline double sign_point(double a) noexcept { return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0); }

// min and max: the derivative of the operand that is certainly the extreme
// one, and both factors [0, 1] where they may tie.
template <class C>
void selection_factors(C& c, bool minimum) {
    const array::Output fa = c.temp_output(0), fb = c.temp_output(1);
    for (std::size_t i = 0; i < c.length; ++i) {
        const Interval x = c.a.interval(i), y = c.b.interval(i);
        // For min, a is certainly selected when its upper end lies below b's lower end; for max,
        // when its lower end lies above b's upper end.
        const bool a_first = minimum ? x.hi < y.lo : x.lo > y.hi;
        const bool b_first = minimum ? y.hi < x.lo : y.lo > x.hi;
        // The operand certainly selected gets factor [1, 1], the other [0, 0], and both get [0, 1]
        // when either may be selected. Example for min: a = [0, 1], b = [2, 3] gives fa = [1, 1]
        // and fb = [0, 0]; a = [0, 2], b = [1, 3] gives [0, 1] for both.
        fa.lo[i] = a_first ? 1.0 : 0.0;
        fa.hi[i] = b_first ? 0.0 : 1.0;
        fb.lo[i] = b_first ? 1.0 : 0.0;
        fb.hi[i] = a_first ? 0.0 : 1.0;
    }
    // The two factor arrays come from temps 0 and 1; the third factor is empty because the
    // operation is binary.
    c.f = {values(c.temp(0)), values(c.temp(1)), {}};
}

// The selections of min and max as nodes: (1 - s) / 2 for a, (1 + s) / 2
// for b with s = sign(a - b), swapped for max.
template <class G>
void selection_adjoint(G& g, bool minimum) {
    // s = sign(a - b). For min, a's weight (1 - s) / 2 is 1 when a < b (s = -1), 0 when a > b, and
    // 1/2 each at a tie.
    const auto s = g.op(Op::sign, g.op(Op::sub, g.a, g.b)), half = g.constant(0.5);
    const auto less = g.op(Op::mul, half, g.op(Op::sub, g.one, s));
    const auto more = g.op(Op::mul, half, g.op(Op::add, g.one, s));
    // For max the two weights swap, so a gets (1 + s) / 2.
    g.add(0, g.op(Op::mul, g.w, minimum ? less : more));
    g.add(1, g.op(Op::mul, g.w, minimum ? more : less));
}

}  // namespace detail

template <>
struct Record<Op::add> : Catalogued<array::Op::add>, SmoothWhereContinuous {
    static op::Add row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // Only terms 1 to order are written here; term 0 is not touched.
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = add(t.a[k], t.b[k]);
        return true;
    }
    // Both partials are the constant one; the third slot stays empty for a binary operation.
    template <class C> static void derivative(C& c) { c.f = {ONE, ONE, {}}; }
    static double point(const Node&, double a, double b, double) noexcept { return a + b; }
    static Partials partials(const Node&, double, double, double) noexcept { return {1, 1, 0}; }
    // Addition is symmetric, so the same reverse rule narrows either operand.
    template <class R> static void reverse(R& r) { r.binary(add_rev, add_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.w);
        g.add(1, g.w);
    }
};

template <>
struct Record<Op::sub> : Catalogued<array::Op::sub>, SmoothWhereContinuous {
    static op::Sub row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = sub(t.a[k], t.b[k]);
        return true;
    }
    template <class C> static void derivative(C& c) { c.f = {ONE, MINUS_ONE, {}}; }
    static double point(const Node&, double a, double b, double) noexcept { return a - b; }
    static Partials partials(const Node&, double, double, double) noexcept { return {1, -1, 0}; }
    template <class R> static void reverse(R& r) { r.binary(sub_rev_minuend, sub_rev_subtrahend); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.w);
        // The weight reaches the subtrahend negated, matching its partial of -1.
        g.add(1, g.op(Op::neg, g.w));
    }
};

template <>
struct Record<Op::mul> : Catalogued<array::Op::mul>, SmoothWhereContinuous {
    static op::Mul row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // A constant factor (a recorded constant) scales the other series.
        const bool a_constant = series::is_constant(t.a, t.order), b_constant = series::is_constant(t.b, t.order);
        for (std::size_t k = 1; k <= t.order; ++k)
            t.v[k] = b_constant   ? mul(t.a[k], t.b[0])
                     : a_constant ? mul(t.a[0], t.b[k])
                                  : series::dot(t.a, t.b, k, 0, k);
        return true;
    }
    template <class C> static void derivative(C& c) { c.f = {values(c.b), values(c.a), {}}; }
    static double point(const Node&, double a, double b, double) noexcept { return a * b; }
    static Partials partials(const Node&, double, double a, double b) noexcept { return {b, a, 0}; }
    template <class R> static void reverse(R& r) { r.binary(mul_rev, mul_rev); }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::mul, g.w, g.b));
        g.add(1, g.op(Op::mul, g.w, g.a));
    }
};

template <>
struct Record<Op::div> : Catalogued<array::Op::div>, SmoothWhereContinuous {
    static op::Div row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // A divisor whose term 0 holds 0 would make every division by b[0] unbounded, so no series
        // is given.
        if (varnelo::detail::holds_zero(t.b[0])) return false;
        const bool b_constant = series::is_constant(t.b, t.order);
        for (std::size_t k = 1; k <= t.order; ++k)
            t.v[k] = b_constant ? div(t.a[k], t.b[0]) : div(sub(t.a[k], series::dot(t.b, t.v, k, 1, k)), t.b[0]);
        return true;
    }
    // In the divisor, -(a/b)/b as the quotient (b' * -(a/b)) / b, finite
    // wherever the derivative is (the factor -(a/b)/b alone may overflow).
    template <class C> static void derivative(C& c) {
        // The partial for a is 1/b. The partial for b is -v/b, formed as the quotient of -v by b,
        // using the node's value v = a/b.
        c.f = {values(c.into(0, op::Recip{}, c.b)), quotient(c.into(1, op::Neg{}, c.v), c.b), {}};
    }
    static double point(const Node&, double a, double b, double) noexcept { return a / b; }
    // Since v = a / b, -v / b equals -a / b^2; e.g. a = 6, b = 2 gives v = 3, so the partials are
    // 0.5 and -1.5.
    static Partials partials(const Node&, double v, double, double b) noexcept { return {1 / b, -v / b, 0}; }
    template <class R> static void reverse(R& r) { r.binary(div_rev_dividend, div_rev_divisor); }
    template <class G> static void adjoint(G& g) {
        // s = w / b serves both operands: w / b for a, and -s v = -w a / b^2 for b.
        const auto s = g.op(Op::div, g.w, g.b);
        g.add(0, s);
        g.add(1, g.op(Op::neg, g.op(Op::mul, s, g.v)));
    }
};

template <>
struct Record<Op::fma> : Catalogued<array::Op::fma>, SmoothWhereContinuous {
    static op::Fma row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = add(series::dot(t.a, t.b, k, 0, k), t.c[k]);
        return true;
    }
    template <class C> static void derivative(C& c) { c.f = {values(c.b), values(c.a), ONE}; }
    // std::fma rounds once, so the point value matches a fused multiply-add.
    static double point(const Node&, double a, double b, double c) noexcept { return std::fma(a, b, c); }
    static Partials partials(const Node&, double, double a, double b) noexcept { return {b, a, 1}; }
    template <class R> static void reverse(R& r) {
        // c is the node's own value. The addend is narrowed first, then each factor, and each rule
        // reads the operands already narrowed before it.
        const Interval c = r.value();
        r.set(2, fma_rev_addend(r.get(0), r.get(1), c, r.get(2)));
        r.set(0, fma_rev_factor(r.get(1), r.get(2), c, r.get(0)));
        r.set(1, fma_rev_factor(r.get(0), r.get(2), c, r.get(1)));
    }
    template <class G> static void adjoint(G& g) {
        g.add(0, g.op(Op::mul, g.w, g.b));
        g.add(1, g.op(Op::mul, g.w, g.a));
        g.add(2, g.w);
    }
};

template <>
struct Record<Op::neg> : Catalogued<array::Op::neg>, SmoothWhereContinuous {
    static op::Neg row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = neg(t.a[k]);
        return true;
    }
    // Only the first partial is set; negation has a single operand.
    template <class C> static void derivative(C& c) { c.f[0] = MINUS_ONE; }
    static double point(const Node&, double a, double, double) noexcept { return -a; }
    static Partials partials(const Node&, double, double, double) noexcept { return {-1, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(neg_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::neg, g.w)); }
};

template <>
struct Record<Op::recip> : Catalogued<array::Op::recip>, SmoothWhereContinuous {
    static op::Recip row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        if (varnelo::detail::holds_zero(t.a[0])) return false;
        // From a v = 1: v_k = -(sum over j = 1..k of a_j v_(k-j)) / a_0.
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = neg(div(series::dot(t.a, t.v, k, 1, k), t.a[0]));
        return true;
    }
    // -u'/u^2 as the quotient (u' * -(1/u)) / u, finite wherever the
    // derivative is (the factor -(1/u)^2 alone may overflow).
    template <class C> static void derivative(C& c) { c.f[0] = quotient(c.into(0, op::Neg{}, c.v), c.a); }
    static double point(const Node&, double a, double, double) noexcept { return 1.0 / a; }
    // -v * v equals -1 / a^2, since v = 1 / a.
    static Partials partials(const Node&, double v, double, double) noexcept { return {-v * v, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(recip_rev); }
    // The adjoint is -w v^2, which equals -w / a^2.
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::neg, g.op(Op::mul, g.w, g.op(Op::sqr, g.v)))); }
};

// The derivative of abs is sign(x), [-1, 1] where x holds 0 (not certified there).
template <>
struct Record<Op::abs> : Catalogued<array::Op::abs> {
    static op::Abs row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // When smooth, a lies away from 0, so if its lower end is not positive the whole operand
        // is negative and each term flips sign.
        const bool positive = t.a[0].lo > 0;  // smooth: a holds no 0
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = positive ? t.a[k] : neg(t.a[k]);
        return true;
    }
    static bool smooth(const Node&, const Smoothness& s) noexcept { return !varnelo::detail::holds_zero(s.a); }
    template <class C> static void derivative(C& c) {
        const array::Output out = c.temp_output(0);
        for (std::size_t i = 0; i < c.length; ++i) {
            const Interval x = c.a.interval(i);
            // A lower end of 0 or less yields -1, so x = [0, 1] or [-2, 3] gives [-1, 1], while x
            // = [1, 2] gives [1, 1] and x = [-2, -1] gives [-1, -1].
            out.lo[i] = x.lo > 0 ? 1.0 : -1.0;
            out.hi[i] = x.hi < 0 ? -1.0 : 1.0;
        }
        c.f[0] = values(c.temp(0));
    }
    static double point(const Node&, double a, double, double) noexcept { return std::fabs(a); }
    // At a = 0 the point partial is 0, from sign_point.
    static Partials partials(const Node&, double, double a, double) noexcept { return {detail::sign_point(a), 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(abs_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::sign, g.a))); }
};

template <>
struct Record<Op::sqr> : Catalogued<array::Op::sqr>, SmoothWhereContinuous {
    static op::Sqr row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = series::square_term(t.a, k);
        return true;
    }
    template <class C> static void derivative(C& c) {
        // 2a, as a product with the constant operand two.
        c.f[0] = values(c.into(0, op::Mul{}, constant_operand(c.k.two), c.a));
    }
    static double point(const Node&, double a, double, double) noexcept { return a * a; }
    static Partials partials(const Node&, double, double a, double) noexcept { return {2 * a, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(sqr_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::mul, g.two, g.a))); }
};

// Not differentiable at 0, where its derivative is unbounded.
template <>
struct Record<Op::sqrt> : Catalogued<array::Op::sqrt> {
    static op::Sqrt row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // Whether the series exists is decided by series::root.
        return series::root(t.a, t.v, t.order);
    }
    // Smooth only where a is strictly positive, since the derivative 1 / (2 sqrt a) is unbounded
    // at 0.
    static bool smooth(const Node&, const Smoothness& s) noexcept { return s.a.lo > 0; }
    template <class C> static void derivative(C& c) {
        // 1 / (2v), reusing the node's value v = sqrt(a) rather than computing the root again.
        c.f[0] = values(c.into(0, op::Recip{}, c.into(0, op::Mul{}, constant_operand(c.k.two), c.v)));
    }
    static double point(const Node&, double a, double, double) noexcept { return std::sqrt(a); }
    // 0.5 / v; e.g. a = 16 gives v = 4 and a partial of 0.125.
    static Partials partials(const Node&, double v, double, double) noexcept { return {0.5 / v, 0, 0}; }
    template <class R> static void reverse(R& r) { r.unary(sqrt_rev); }
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::div, g.w, g.op(Op::mul, g.two, g.v))); }
};

// min and max have a kink where the operands may tie.
template <>
struct Record<Op::min> : Catalogued<array::Op::min> {
    static op::Min row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // When smooth the ranges are disjoint: a's terms if a lies wholly below b, b's otherwise.
        const Interval* first = t.a[0].hi < t.b[0].lo ? t.a : t.b;  // smooth: no tie on the box
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = first[k];
        return true;
    }
    // Smooth only when the operand ranges are disjoint; ranges that touch at one end count as a
    // possible tie.
    static bool smooth(const Node&, const Smoothness& s) noexcept { return s.a.hi < s.b.lo || s.b.hi < s.a.lo; }
    template <class C> static void derivative(C& c) { detail::selection_factors(c, true); }
    static double point(const Node&, double a, double b, double) noexcept { return std::fmin(a, b); }
    static Partials partials(const Node&, double, double a, double b) noexcept {
        // At a tie, a is taken (a <= b), so the partial is 1 for a and 0 for b.
        return a <= b ? Partials{1, 0, 0} : Partials{0, 1, 0};
    }
    template <class R> static void reverse(R& r) { r.binary(min_rev, min_rev); }
    template <class G> static void adjoint(G& g) { detail::selection_adjoint(g, true); }
};

template <>
struct Record<Op::max> : Catalogued<array::Op::max> {
    static op::Max row(const Node&) noexcept { return {}; }
    static bool taylor(Terms& t) noexcept {
        // The mirror of min: a's terms if a lies wholly above b, b's otherwise.
        const Interval* first = t.a[0].lo > t.b[0].hi ? t.a : t.b;  // smooth: no tie on the box
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = first[k];
        return true;
    }
    static bool smooth(const Node&, const Smoothness& s) noexcept { return s.a.hi < s.b.lo || s.b.hi < s.a.lo; }
    template <class C> static void derivative(C& c) { detail::selection_factors(c, false); }
    static double point(const Node&, double a, double b, double) noexcept { return std::fmax(a, b); }
    static Partials partials(const Node&, double, double a, double b) noexcept {
        // At a tie max also takes a (a >= b).
        return a >= b ? Partials{1, 0, 0} : Partials{0, 1, 0};
    }
    template <class R> static void reverse(R& r) { r.binary(max_rev, max_rev); }
    template <class G> static void adjoint(G& g) { detail::selection_adjoint(g, false); }
};

}  // namespace varnelo::solve::ops
