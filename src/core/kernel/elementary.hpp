// Monotone elementary functions: exponentials, logarithms, cube root, inverse
// trigonometric, hyperbolic and inverse hyperbolic functions, error functions.
//
// One frame serves all twenty; each function is a row of the table below. The
// frame clips the argument to the function's domain, evaluates the correctly
// rounded CORE-MATH function only at finite endpoints and steps the value one
// ulp outward (unconditionally, also where it is exact), maps an endpoint at
// an open or unbounded domain edge to the function's limit there without a
// call, clamps to the function's range and stores zeros as +0. The scalar
// function never receives an infinity or an argument outside its domain.
#pragma once

#include <algorithm>
#include <cmath>

#include "decorations/decoration.hpp"
#include "kernel/coremath.hpp"
#include "kernel/next.hpp"
#include "kernel/select.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

// How a domain edge is reached by the argument.
enum class Edge : unsigned char {
    unbounded,  // the domain extends to infinity on this side
    open,       // the edge is not in the domain: at or beyond it the limit is used
    closed,     // the edge is in the domain: beyond it the argument is clipped to it
};

// One row of the table: everything that distinguishes one monotone function.
struct MonotoneFunction {
    coremath::UnaryEntry scalar;  // correctly rounded to nearest; called in the active variant
    bool decreasing;
    bool even;  // f(-x) = f(x), increasing on [0, +inf): evaluated on |x|
    Edge lower_kind;
    double lower_edge;
    double lower_limit;  // bound taken when the argument reaches an unbounded or open lower edge
    Edge upper_kind;
    double upper_edge;
    double upper_limit;  // bound taken when the argument reaches an unbounded or open upper edge
    double range_min;    // the lower endpoint is raised to at least this
    double range_max;    // the upper endpoint is lowered to at most this
};

// Binary64 just above pi/2 (the value nearest pi/2 is 0x1.921fb54442d18p+0,
// below it): an outward bound of atan's limits at +-inf.
inline constexpr double HALF_PI_OUTER = 0x1.921fb54442d19p+0;

constexpr MonotoneFunction increasing_on_reals(coremath::UnaryEntry f, double at_minus_inf, double at_plus_inf,
                                               double range_min, double range_max) {
    return {f, false, false, Edge::unbounded, -INF, at_minus_inf, Edge::unbounded, INF, at_plus_inf,
            range_min, range_max};
}

// Exponentials: 0 at -inf, never negative.
inline constexpr MonotoneFunction EXP = increasing_on_reals(&coremath::Table::exp, 0.0, INF, 0.0, INF);
inline constexpr MonotoneFunction EXP2 = increasing_on_reals(&coremath::Table::exp2, 0.0, INF, 0.0, INF);
inline constexpr MonotoneFunction EXP10 = increasing_on_reals(&coremath::Table::exp10, 0.0, INF, 0.0, INF);
// -1 at -inf, never below -1.
inline constexpr MonotoneFunction EXPM1 = increasing_on_reals(&coremath::Table::expm1, -1.0, INF, -1.0, INF);
inline constexpr MonotoneFunction CBRT = increasing_on_reals(&coremath::Table::cbrt, -INF, INF, -INF, INF);
inline constexpr MonotoneFunction SINH = increasing_on_reals(&coremath::Table::sinh, -INF, INF, -INF, INF);
inline constexpr MonotoneFunction ASINH = increasing_on_reals(&coremath::Table::asinh, -INF, INF, -INF, INF);
inline constexpr MonotoneFunction ATAN = increasing_on_reals(&coremath::Table::atan, -HALF_PI_OUTER, HALF_PI_OUTER, -INF, INF);
// Range [-1, 1], reached at +-inf.
inline constexpr MonotoneFunction TANH = increasing_on_reals(&coremath::Table::tanh, -1.0, 1.0, -1.0, 1.0);
inline constexpr MonotoneFunction ERF = increasing_on_reals(&coremath::Table::erf, -1.0, 1.0, -1.0, 1.0);
// Decreasing from 2 at -inf to 0 at +inf.
inline constexpr MonotoneFunction ERFC{&coremath::Table::erfc, true, false, Edge::unbounded, -INF, 2.0,
                                       Edge::unbounded, INF, 0.0, 0.0, 2.0};

// Logarithms: domain (0, +inf), -inf at 0.
constexpr MonotoneFunction logarithm(coremath::UnaryEntry f) {
    return {f, false, false, Edge::open, 0.0, -INF, Edge::unbounded, INF, INF, -INF, INF};
}
inline constexpr MonotoneFunction LOG = logarithm(&coremath::Table::log);
inline constexpr MonotoneFunction LOG2 = logarithm(&coremath::Table::log2);
inline constexpr MonotoneFunction LOG10 = logarithm(&coremath::Table::log10);
// Domain (-1, +inf), -inf at -1.
inline constexpr MonotoneFunction LOG1P{&coremath::Table::log1p, false, false, Edge::open, -1.0, -INF,
                                        Edge::unbounded, INF, INF, -INF, INF};

// Domain [-1, 1]; both endpoints are clipped into it and always evaluated.
inline constexpr MonotoneFunction ASIN{&coremath::Table::asin, false, false, Edge::closed, -1.0, 0.0,
                                       Edge::closed, 1.0, 0.0, -INF, INF};
inline constexpr MonotoneFunction ACOS{&coremath::Table::acos, true, false, Edge::closed, -1.0, 0.0,
                                       Edge::closed, 1.0, 0.0, -INF, INF};
// Domain [1, +inf), never negative (acosh(1) = 0 is exact).
inline constexpr MonotoneFunction ACOSH{&coremath::Table::acosh, false, false, Edge::closed, 1.0, 0.0,
                                        Edge::unbounded, INF, INF, 0.0, INF};
// Domain (-1, 1), -inf and +inf at its edges.
inline constexpr MonotoneFunction ATANH{&coremath::Table::atanh, false, false, Edge::open, -1.0, -INF,
                                        Edge::open, 1.0, INF, -INF, INF};
// Even, minimum cosh(0) = 1: evaluated on |x|, whose lower end is finite.
inline constexpr MonotoneFunction COSH{&coremath::Table::cosh, false, true, Edge::unbounded, -INF, 1.0,
                                       Edge::unbounded, INF, INF, 1.0, INF};

// A point inside the domain: one above a finite lower edge, else one below a
// finite upper edge, else 0.
constexpr double inside_domain(const MonotoneFunction& f) noexcept {
    if (f.lower_edge > -INF) return f.lower_edge + 1;
    if (f.upper_edge < INF) return f.upper_edge - 1;
    return 0.0;
}

// True when no point of the nonempty [a, b] lies in the domain. An unbounded
// side excludes nothing: no interval ends at -inf from above or at +inf from
// below.
constexpr bool outside_domain(const MonotoneFunction& f, double a, double b) noexcept {
    const bool below = f.lower_kind != Edge::unbounded &&
                       (f.lower_kind == Edge::closed ? b < f.lower_edge : b <= f.lower_edge);
    const bool above = f.upper_kind != Edge::unbounded &&
                       (f.upper_kind == Edge::closed ? a > f.upper_edge : a >= f.upper_edge);
    return below || above;
}

inline Interval monotone(const MonotoneFunction& f, const Interval& x) noexcept {
    if (is_empty(x)) return EMPTY;
    double a = x.lo, b = x.hi;
    if (f.even) {
        const double abs_a = std::fabs(a), abs_b = std::fabs(b);
        a = (a <= 0 && 0 <= b) ? 0.0 : std::min(abs_a, abs_b);
        b = std::max(abs_a, abs_b);
    }
    if (outside_domain(f, a, b)) return EMPTY;
    // An end at or beyond an unbounded or open edge takes the limit there,
    // and the call at it is made at a point inside the domain instead, so
    // that the common path has no branch; beyond a closed edge an end is
    // clipped to the edge. Both calls come before any step, so that only
    // their results live across the second call.
    const bool lower_limit = f.lower_kind != Edge::closed && a <= f.lower_edge;
    const bool upper_limit = f.upper_kind != Edge::closed && b >= f.upper_edge;
    if (f.lower_kind == Edge::closed) a = max_of(a, f.lower_edge);
    if (f.upper_kind == Edge::closed) b = min_of(b, f.upper_edge);
    const double va = (coremath::active.*f.scalar)(lower_limit ? inside_domain(f) : a);
    const double vb = (coremath::active.*f.scalar)(upper_limit ? inside_domain(f) : b);
    double lo = next_down(f.decreasing ? vb : va);
    double hi = next_up(f.decreasing ? va : vb);
    if (lower_limit | upper_limit) [[unlikely]] {
        if (lower_limit) (f.decreasing ? hi : lo) = f.lower_limit;
        if (upper_limit) (f.decreasing ? lo : hi) = f.upper_limit;
    }
    // An infinite end of the range needs no clamp (and no comparison).
    if (f.range_min > -INF && lo < f.range_min) lo = f.range_min;
    if (f.range_max < INF && hi > f.range_max) hi = f.range_max;
    // What make_interval would check holds here: the clipped argument is a
    // nonempty part of the domain, f is monotone and correctly rounded, so the
    // stepped values are strictly ordered; a limit bounds every value of f;
    // a downward step is never +inf nor an upward one -inf; the clamps are
    // the range's ends. Only its zero rule is left to apply, and only above:
    // a downward step never gives -0, and no limit or clamp is -0.
    return {lo, positive_zero(hi)};
}

// Local decoration: trv when a nonempty argument reaches outside the domain
// (also at an open edge, where the function is undefined); otherwise the
// common rule.
inline Decoration monotone_local(const MonotoneFunction& f, const Interval& r, const Interval& x) noexcept {
    if (!is_empty(x)) {
        const bool below = (f.lower_kind == Edge::open && x.lo <= f.lower_edge) ||
                           (f.lower_kind == Edge::closed && x.lo < f.lower_edge);
        const bool above = (f.upper_kind == Edge::open && x.hi >= f.upper_edge) ||
                           (f.upper_kind == Edge::closed && x.hi > f.upper_edge);
        if (below || above) return Decoration::trv;
    }
    return local_decoration({x}, r);
}

}  // namespace detail

// Each function encloses the image of the part of x inside its domain.
inline Interval exp(const Interval& x) noexcept { return detail::monotone(detail::EXP, x); }
inline Interval exp2(const Interval& x) noexcept { return detail::monotone(detail::EXP2, x); }
inline Interval exp10(const Interval& x) noexcept { return detail::monotone(detail::EXP10, x); }
inline Interval expm1(const Interval& x) noexcept { return detail::monotone(detail::EXPM1, x); }
inline Interval log(const Interval& x) noexcept { return detail::monotone(detail::LOG, x); }
inline Interval log2(const Interval& x) noexcept { return detail::monotone(detail::LOG2, x); }
inline Interval log10(const Interval& x) noexcept { return detail::monotone(detail::LOG10, x); }
inline Interval log1p(const Interval& x) noexcept { return detail::monotone(detail::LOG1P, x); }
inline Interval cbrt(const Interval& x) noexcept { return detail::monotone(detail::CBRT, x); }
inline Interval asin(const Interval& x) noexcept { return detail::monotone(detail::ASIN, x); }
inline Interval acos(const Interval& x) noexcept { return detail::monotone(detail::ACOS, x); }
inline Interval atan(const Interval& x) noexcept { return detail::monotone(detail::ATAN, x); }
inline Interval sinh(const Interval& x) noexcept { return detail::monotone(detail::SINH, x); }
inline Interval cosh(const Interval& x) noexcept { return detail::monotone(detail::COSH, x); }
inline Interval tanh(const Interval& x) noexcept { return detail::monotone(detail::TANH, x); }
inline Interval asinh(const Interval& x) noexcept { return detail::monotone(detail::ASINH, x); }
inline Interval acosh(const Interval& x) noexcept { return detail::monotone(detail::ACOSH, x); }
inline Interval atanh(const Interval& x) noexcept { return detail::monotone(detail::ATANH, x); }
inline Interval erf(const Interval& x) noexcept { return detail::monotone(detail::ERF, x); }
inline Interval erfc(const Interval& x) noexcept { return detail::monotone(detail::ERFC, x); }

}  // namespace varnelo
