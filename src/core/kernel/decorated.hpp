// Decorated operations: one row per operation, pairing its bare function with
// its local decoration rule, and the decorated overloads, each the generic
// evaluator (evaluate_decorated) instantiated on one row. Array loops
// instantiate the same rows, so scalar and array elements agree bit for bit.
#pragma once

#include <cstdint>

#include "decorations/decoration.hpp"
#include "kernel/arith.hpp"
#include "kernel/cancel.hpp"
#include "kernel/elementary.hpp"
#include "kernel/fma.hpp"
#include "kernel/integer_rounding.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/power.hpp"
#include "kernel/reverse.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/trig.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace op {

using Unary = Interval (*)(const Interval&);
using Binary = Interval (*)(const Interval&, const Interval&);
using Ternary = Interval (*)(const Interval&, const Interval&, const Interval&);

// A row: the bare function F and the local rule Rule.
template <auto F, class Rule = ContinuousEverywhere>
struct Row : Rule {
    // F is a function pointer cast to one exact signature in the table below (for example
    // Binary(mul_rev) versus Ternary(mul_rev)), which picks one overload. Row inherits Rule, so
    // evaluate_decorated reaches the rule's local through the row type.
    template <class... Intervals>
    static Interval bare(const Intervals&... x) noexcept {
        // The pack is forwarded as it stands, so the number of Intervals must match F's arity; a
        // mismatch fails only when the row is instantiated.
        return F(x...);
    }
};

// Local rules beyond the two shared ones.

// trv when x reaches below 0, where the root is undefined.
struct RootDomain {
    // r is the bare result and x the argument. Only the lower end matters, because sqrt is defined
    // on all of [0, +inf).
    static Decoration local(const Interval& r, const Interval& x) noexcept {
        // x = [-1, 4] gives trv even though the bare root of its valid part is [0, 2]; x = [0, 4]
        // has lo = 0, not below, so it goes to the common rule. An empty x skips the test.
        return (!is_empty(x) && x.lo < 0) ? Decoration::trv : local_decoration({x}, r);
    }
};

// Division and the reciprocal are undefined at 0: a divisor holding 0 gives trv.
struct DivisorDomain {
    // One-argument form for the reciprocal, whose divisor is x itself.
    static Decoration local(const Interval& r, const Interval& x) noexcept {
        return detail::holds_zero(x) ? Decoration::trv : local_decoration({x}, r);
    }
    static Decoration local(const Interval& r, const Interval& x, const Interval& y) noexcept {
        // Only the divisor y is tested; a dividend holding 0 is harmless. For example, [1, 2] /
        // [-1, 1] gives trv, while [-1, 1] / [1, 2] uses the common rule.
        return detail::holds_zero(y) ? Decoration::trv : local_decoration({x, y}, r);
    }
};

// Step functions: trv for an empty result, dac for a single point (the
// function is constant on x), def otherwise.
struct Step {
    // The argument is ignored: the decision rests on the result alone, so every step function in
    // the table shares this rule.
    static constexpr Decoration local(const Interval& r, const Interval&) noexcept {
        if (is_empty(r)) return Decoration::trv;
        // A point result such as [1, 1] for an argument inside one step gives dac. A wider result
        // such as [0, 1] means x crossed a jump, so def.
        return is_singleton(r) ? Decoration::dac : Decoration::def;
    }
};

// trv when x reaches outside the domain of the monotone function F.
template <const detail::MonotoneFunction& F>
struct MonotoneDomain {
    // F is a reference to the same row that monotone() evaluates, so the domain test and the
    // evaluation read the same edges. For example, Log with x = [0, 1] has an open lower edge at 0
    // and x.lo <= 0, so the result is trv.
    static Decoration local(const Interval& r, const Interval& x) noexcept { return detail::monotone_local(F, r, x); }
};

// trv wherever x may contain a pole of tan, a point interval included (its
// bare value stays finite).
struct TanDomain {
    static Decoration local(const Interval& r, const Interval& x) noexcept {
        // The checks run in order: empty, unbounded, then the pole test on HALF_PI and PI. Unlike
        // RootDomain, an empty x gives trv here without reaching the common rule.
        if (is_empty(x) || !is_bounded(x) || detail::may_contain_multiple(x, HALF_PI, PI)) return Decoration::trv;
        // The common rule is reached only once the pole test has excluded every pole.
        return local_decoration({x}, r);
    }
};

// def where the box meets the branch cut only, trv where it holds the origin.
struct Atan2Domain {
    // The arguments come in atan2's order, y first. The box is y by x.
    static Decoration local(const Interval& r, const Interval& y, const Interval& x) noexcept {
        if (is_empty(y) || is_empty(x)) return Decoration::trv;
        // When meets_branch_cut reports a meet, x.hi decides: for example, x = [-2, -1] with x.hi
        // < 0 gives def, while any box reaching x >= 0 gives trv.
        if (detail::meets_branch_cut(y, x)) return x.hi >= 0 ? Decoration::trv : Decoration::def;
        // The common rule applies only to boxes clear of the cut.
        return local_decoration({y, x}, r);
    }
};

// trv outside the domain of pow: an integer exponent k <= 0 on an x
// containing 0, or a non-integer exponent on an x reaching 0 or below.
struct PowDomain {
    static Decoration local(const Interval& r, const Interval& x, const Interval& y) noexcept {
        if (is_empty(x) || is_empty(y)) return Decoration::trv;
        // The point y = [-2, -2] on x = [-1, 1] gives trv; y = [2, 2] on the same x passes to the
        // common rule.
        if (detail::is_integer_point(y)) {
            if (y.lo <= 0 && detail::holds_zero(x)) return Decoration::trv;
        } else if (x.lo <= 0) {
            return Decoration::trv;
        }
        // Both arguments are nonempty here, since the empty case returned first.
        return local_decoration({x, y}, r);
    }
};

// The integer power carries its exponent: trv for a negative exponent on an
// x that contains 0.
struct Pown {
    // The exponent lives in each object rather than in the type, so bare and local are non-static
    // here. evaluate_decorated must therefore call them on the object it is given.
    std::int64_t n;
    Interval bare(const Interval& x) const noexcept { return pown(x, n); }
    Decoration local(const Interval& r, const Interval& x) const noexcept {
        // With n = -1 and x = [-1, 1] the result is trv; n = 2 on the same x goes to the common
        // rule. n = 0 is never trv here.
        if (n < 0 && detail::holds_zero(x)) return Decoration::trv;
        return local_decoration({x}, r);
    }
};

// The table.
using Add = Row<Binary(add)>;
using Sub = Row<Binary(sub)>;
using Mul = Row<Binary(mul)>;
using Div = Row<Binary(div), DivisorDomain>;
using Recip = Row<Unary(recip), DivisorDomain>;
using Neg = Row<Unary(neg)>;
using Abs = Row<Unary(abs)>;
using Min = Row<Binary(min)>;
using Max = Row<Binary(max)>;
using Sqr = Row<Unary(sqr)>;
using Sqrt = Row<Unary(sqrt), RootDomain>;
using Fma = Row<Ternary(fma)>;
using Hull = Row<Binary(hull), CertifiesNothing>;
using Intersection = Row<Binary(intersection), CertifiesNothing>;
using CancelMinus = Row<Binary(cancel_minus), CertifiesNothing>;
using CancelPlus = Row<Binary(cancel_plus), CertifiesNothing>;
using MulRev = Row<Binary(mul_rev), CertifiesNothing>;
using MulRevWithin = Row<Ternary(mul_rev), CertifiesNothing>;
using SqrRev = Row<Unary(sqr_rev), CertifiesNothing>;
using SqrRevWithin = Row<Binary(sqr_rev), CertifiesNothing>;
using AbsRev = Row<Unary(abs_rev), CertifiesNothing>;
using AbsRevWithin = Row<Binary(abs_rev), CertifiesNothing>;
using Floor = Row<Unary(floor), Step>;
using Ceil = Row<Unary(ceil), Step>;
using Trunc = Row<Unary(trunc), Step>;
using Round = Row<Unary(round), Step>;
using RoundTiesToAway = Row<Unary(round_ties_to_away), Step>;
using Sign = Row<Unary(sign), Step>;
using Exp = Row<Unary(exp), MonotoneDomain<detail::EXP>>;
using Exp2 = Row<Unary(exp2), MonotoneDomain<detail::EXP2>>;
using Exp10 = Row<Unary(exp10), MonotoneDomain<detail::EXP10>>;
using Expm1 = Row<Unary(expm1), MonotoneDomain<detail::EXPM1>>;
using Log = Row<Unary(log), MonotoneDomain<detail::LOG>>;
using Log2 = Row<Unary(log2), MonotoneDomain<detail::LOG2>>;
using Log10 = Row<Unary(log10), MonotoneDomain<detail::LOG10>>;
using Log1p = Row<Unary(log1p), MonotoneDomain<detail::LOG1P>>;
using Cbrt = Row<Unary(cbrt), MonotoneDomain<detail::CBRT>>;
using Asin = Row<Unary(asin), MonotoneDomain<detail::ASIN>>;
using Acos = Row<Unary(acos), MonotoneDomain<detail::ACOS>>;
using Atan = Row<Unary(atan), MonotoneDomain<detail::ATAN>>;
using Sinh = Row<Unary(sinh), MonotoneDomain<detail::SINH>>;
using Cosh = Row<Unary(cosh), MonotoneDomain<detail::COSH>>;
using Tanh = Row<Unary(tanh), MonotoneDomain<detail::TANH>>;
using Asinh = Row<Unary(asinh), MonotoneDomain<detail::ASINH>>;
using Acosh = Row<Unary(acosh), MonotoneDomain<detail::ACOSH>>;
using Atanh = Row<Unary(atanh), MonotoneDomain<detail::ATANH>>;
using Erf = Row<Unary(erf), MonotoneDomain<detail::ERF>>;
using Erfc = Row<Unary(erfc), MonotoneDomain<detail::ERFC>>;
using Sin = Row<Unary(sin)>;
using Cos = Row<Unary(cos)>;
using Tan = Row<Unary(tan), TanDomain>;
using Atan2 = Row<Binary(atan2), Atan2Domain>;
using Hypot = Row<Binary(hypot)>;
using Pow = Row<Binary(pow), PowDomain>;

}  // namespace op

// The empty row object carries the whole operation in its type. Add has the default
// ContinuousEverywhere rule.
inline DecoratedInterval add(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Add{}, x, y);
}
inline DecoratedInterval sub(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Sub{}, x, y);
}
inline DecoratedInterval mul(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Mul{}, x, y);
}
inline DecoratedInterval div(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Div{}, x, y);
}
// This uses the one-argument DivisorDomain overload, so x itself is the divisor.
inline DecoratedInterval recip(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Recip{}, x); }
inline DecoratedInterval neg(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Neg{}, x); }
// Copies the whole record, decoration included; no local rule applies.
inline DecoratedInterval pos(const DecoratedInterval& x) noexcept { return x; }
// abs, like neg, min and max, uses the default rule.
inline DecoratedInterval abs(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Abs{}, x); }
inline DecoratedInterval min(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Min{}, x, y);
}
inline DecoratedInterval max(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Max{}, x, y);
}
inline DecoratedInterval sqr(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Sqr{}, x); }
// sqrt's decoration comes from RootDomain, even where the bare result is clipped to the
// nonnegative part.
inline DecoratedInterval sqrt(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Sqrt{}, x); }
inline DecoratedInterval fma(const DecoratedInterval& x, const DecoratedInterval& y,
                             const DecoratedInterval& z) noexcept {
    return evaluate_decorated(op::Fma{}, x, y, z);
}
// hull and intersection use CertifiesNothing whatever the inputs' decorations.
inline DecoratedInterval hull(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Hull{}, x, y);
}
inline DecoratedInterval intersection(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Intersection{}, x, y);
}
inline DecoratedInterval cancel_minus(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::CancelMinus{}, x, y);
}
inline DecoratedInterval cancel_plus(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::CancelPlus{}, x, y);
}
// The two-argument reverse takes the MulRev row, bound to the binary overload of mul_rev.
inline DecoratedInterval mul_rev(const DecoratedInterval& b, const DecoratedInterval& c) noexcept {
    return evaluate_decorated(op::MulRev{}, b, c);
}
// The third argument x selects the ternary mul_rev through MulRevWithin.
inline DecoratedInterval mul_rev(const DecoratedInterval& b, const DecoratedInterval& c,
                                 const DecoratedInterval& x) noexcept {
    return evaluate_decorated(op::MulRevWithin{}, b, c, x);
}
// sqr_rev and abs_rev follow the same pattern: one-argument and Within rows, both with
// CertifiesNothing.
inline DecoratedInterval sqr_rev(const DecoratedInterval& c) noexcept { return evaluate_decorated(op::SqrRev{}, c); }
inline DecoratedInterval sqr_rev(const DecoratedInterval& c, const DecoratedInterval& x) noexcept {
    return evaluate_decorated(op::SqrRevWithin{}, c, x);
}
inline DecoratedInterval abs_rev(const DecoratedInterval& c) noexcept { return evaluate_decorated(op::AbsRev{}, c); }
inline DecoratedInterval abs_rev(const DecoratedInterval& c, const DecoratedInterval& x) noexcept {
    return evaluate_decorated(op::AbsRevWithin{}, c, x);
}
// floor and the following rounding functions decorate from the result only, through Step.
inline DecoratedInterval floor(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Floor{}, x); }
inline DecoratedInterval ceil(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Ceil{}, x); }
inline DecoratedInterval trunc(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Trunc{}, x); }
inline DecoratedInterval round(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Round{}, x); }
inline DecoratedInterval round_ties_to_away(const DecoratedInterval& x) noexcept {
    return evaluate_decorated(op::RoundTiesToAway{}, x);
}
inline DecoratedInterval sign(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Sign{}, x); }
// exp and the rows below share detail::monotone for values and monotone_local for decorations.
inline DecoratedInterval exp(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Exp{}, x); }
inline DecoratedInterval exp2(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Exp2{}, x); }
inline DecoratedInterval exp10(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Exp10{}, x); }
inline DecoratedInterval expm1(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Expm1{}, x); }
inline DecoratedInterval log(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Log{}, x); }
inline DecoratedInterval log2(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Log2{}, x); }
inline DecoratedInterval log10(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Log10{}, x); }
inline DecoratedInterval log1p(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Log1p{}, x); }
inline DecoratedInterval cbrt(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Cbrt{}, x); }
inline DecoratedInterval asin(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Asin{}, x); }
inline DecoratedInterval acos(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Acos{}, x); }
inline DecoratedInterval atan(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Atan{}, x); }
inline DecoratedInterval sinh(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Sinh{}, x); }
inline DecoratedInterval cosh(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Cosh{}, x); }
inline DecoratedInterval tanh(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Tanh{}, x); }
inline DecoratedInterval asinh(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Asinh{}, x); }
inline DecoratedInterval acosh(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Acosh{}, x); }
inline DecoratedInterval atanh(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Atanh{}, x); }
inline DecoratedInterval erf(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Erf{}, x); }
inline DecoratedInterval erfc(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Erfc{}, x); }
// sin and cos use the default rule, as both are defined everywhere.
inline DecoratedInterval sin(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Sin{}, x); }
inline DecoratedInterval cos(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Cos{}, x); }
// tan is the only trigonometric row with a pole rule.
inline DecoratedInterval tan(const DecoratedInterval& x) noexcept { return evaluate_decorated(op::Tan{}, x); }
inline DecoratedInterval atan2(const DecoratedInterval& y, const DecoratedInterval& x) noexcept {
    // The arguments are passed in (y, x) order to match both atan2 and Atan2Domain::local.
    return evaluate_decorated(op::Atan2{}, y, x);
}
inline DecoratedInterval hypot(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    return evaluate_decorated(op::Hypot{}, x, y);
}
inline DecoratedInterval pow(const DecoratedInterval& x, const DecoratedInterval& y) noexcept {
    // Pow's rule depends on whether y is an integer point.
    return evaluate_decorated(op::Pow{}, x, y);
}
inline DecoratedInterval pown(const DecoratedInterval& x, std::int64_t n) noexcept {
    // n is copied into the row object, so each call builds a fresh Pown.
    return evaluate_decorated(op::Pown{n}, x);
}

}  // namespace varnelo
