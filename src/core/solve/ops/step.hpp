// Records of the step functions: floor, ceil, trunc, the two roundings and
// sign. They share every column but the row and the point value.
#pragma once

#include <cmath>

#include "kernel/interval.hpp"
#include "solve/ops/arith.hpp"
#include "solve/ops/frames.hpp"

namespace varnelo::solve::ops {

// A step function: derivative 0 where it exists, which is where the box
// holds no jump (the value a single point); no narrowing of its operand
// (its reverse is not one of the kernel's); in a gradient tape 0 times its
// own value, so the tape's decoration falls at a jump as the function's does;
// Taylor coefficients 0 past the value where it is smooth.
template <array::Op A, class Row, bool HalfIntegerJumps = false>
struct Step : Catalogued<A> {
    static Row row(const Node&) noexcept { return {}; }
    static bool smooth(const Node&, const Smoothness& s) noexcept {
        const Interval& a = s.a;
        if constexpr (HalfIntegerJumps) {
            // No half-integer in a: no odd integer in 2a (exact below
            // overflow), so at most one integer there, and that one even.
            const double lo = 2 * a.lo, hi = 2 * a.hi, last = std::floor(hi);
            return is_singleton(s.v) && (last < lo || (last == std::ceil(lo) && std::fmod(last, 2.0) == 0));
        } else {
            return is_singleton(s.v) && std::floor(a.hi) < a.lo;  // no integer in a
        }
    }
    template <class C> static void derivative(C&) {}
    static bool taylor(Terms& t) noexcept {
        for (std::size_t k = 1; k <= t.order; ++k) t.v[k] = Interval{0.0, 0.0};
        return true;
    }
    static Partials partials(const Node&, double, double, double) noexcept { return {0, 0, 0}; }
    template <class R> static void reverse(R&) {}
    template <class G> static void adjoint(G& g) { g.add(0, g.op(Op::mul, g.w, g.op(Op::mul, g.constant(0), g.v))); }
};

template <>
struct Record<Op::floor> : Step<array::Op::floor, op::Floor> {
    static double point(const Node&, double a, double, double) noexcept { return std::floor(a); }
};

template <>
struct Record<Op::ceil> : Step<array::Op::ceil, op::Ceil> {
    static double point(const Node&, double a, double, double) noexcept { return std::ceil(a); }
};

template <>
struct Record<Op::trunc> : Step<array::Op::trunc, op::Trunc> {
    static double point(const Node&, double a, double, double) noexcept { return std::trunc(a); }
};

template <>
struct Record<Op::round> : Step<array::Op::round, op::Round, true> {
    static double point(const Node&, double a, double, double) noexcept { return std::nearbyint(a); }
};

template <>
struct Record<Op::round_ties_to_away> : Step<array::Op::round_ties_to_away, op::RoundTiesToAway, true> {
    static double point(const Node&, double a, double, double) noexcept { return varnelo::detail::round_half_away(a); }
};

// sign jumps at 0 only.
template <>
struct Record<Op::sign> : Step<array::Op::sign, op::Sign> {
    static bool smooth(const Node&, const Smoothness& s) noexcept { return !varnelo::detail::holds_zero(s.a); }
    static double point(const Node&, double a, double, double) noexcept { return detail::sign_point(a); }
};

}  // namespace varnelo::solve::ops
