// The interval value record and its canonical construction.
#pragma once

#include <cfloat>
#include <limits>

// Every error-free transformation of the kernel (TwoSum, TwoProduct, the
// residual tests of directed rounding) needs each operation on doubles rounded
// once to binary64. Extended-precision evaluation (x87 arithmetic) would break
// them without any visible sign, and so would -ffast-math's reassociation;
// such builds are refused.
static_assert(std::numeric_limits<double>::is_iec559, "varnelo needs IEEE 754 binary64 doubles");
#ifdef __FAST_MATH__
#error "varnelo must not be compiled with -ffast-math: it reorders the error-free transformations"
#endif
static_assert(FLT_EVAL_METHOD == 0,
              "varnelo needs double operations evaluated in double precision (FLT_EVAL_METHOD == 0); "
              "on x86 compile with SSE2 arithmetic, not -mfpmath=387");

namespace varnelo {

inline constexpr double INF = std::numeric_limits<double>::infinity();
// Largest finite binary64, 0x1.fffffffffffffp+1023.
inline constexpr double MAXD = std::numeric_limits<double>::max();
// Smallest positive subnormal, 2^-1074.
inline constexpr double MIN_SUBNORMAL = std::numeric_limits<double>::denorm_min();

// A closed connected set of reals with binary64 endpoints. Stored values are
// either EMPTY or satisfy lo <= hi, lo != +inf, hi != -inf, no NaN, and a zero
// endpoint is +0. Any pair for which lo <= hi fails (EMPTY, or a NaN) is
// treated as the empty set everywhere.
struct Interval {
    double lo;
    double hi;
};

inline constexpr Interval EMPTY{INF, -INF};
inline constexpr Interval ENTIRE{-INF, INF};

constexpr bool is_empty(const Interval& x) noexcept { return !(x.lo <= x.hi); }
constexpr bool is_entire(const Interval& x) noexcept { return x.lo == -INF && x.hi == INF; }
constexpr bool is_bounded(const Interval& x) noexcept { return x.lo != -INF && x.hi != INF; }
// Nonempty and bounded.
constexpr bool is_common(const Interval& x) noexcept { return x.lo <= x.hi && is_bounded(x); }
constexpr bool is_singleton(const Interval& x) noexcept { return x.lo == x.hi; }

// +0 for either zero, the value itself otherwise (-0 + +0 is +0 when rounding
// to nearest; NaN and infinities pass unchanged).
constexpr double positive_zero(double v) noexcept { return v + 0.0; }

// Canonical interval from two endpoints: EMPTY unless l <= h, l != +inf and
// h != -inf; zero endpoints become +0.
constexpr Interval make_interval(double l, double h) noexcept {
    if (h >= l && l != INF && h != -INF) return {positive_zero(l), positive_zero(h)};
    return EMPTY;
}

}  // namespace varnelo
