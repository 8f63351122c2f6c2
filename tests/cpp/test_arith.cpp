// Addition, subtraction, negation, identity, absolute value, minimum,
// maximum, square and square root: special cases, decorations, and tightness
// against MPFR on random intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;
using testing_support::canonical;
using testing_support::Expected;
using testing_support::identical;
using testing_support::matches;
using testing_support::random_pairs;

namespace {

// Quiet NaN, used to build NaN-endpoint pairs that add and neg are expected to turn into EMPTY
// rather than pass through.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive subnormal, which the case labels write as 2^-1074; below it a positive
// square can only round up to TINY itself, as the sqr [2^-600,2^-600] case expects.
constexpr double TINY = MIN_SUBNORMAL;

// A bare interval operand (a braced pair would also fit DecoratedInterval).
constexpr Interval I(double lo, double hi) { return {lo, hi}; }

// One fixed check: got is computed while the array is initialised, so every operation runs before
// any expectation is tested.
struct Case {
    const char* what;
    Interval got, expected;
};

TEST(Arith, SpecialCases) {
    // Expected bounds are the exact result rounded outward once. For example, 1 + 2^-60 lies
    // strictly between 1 and the next double 1 + 2^-52, so the sum becomes [1, 1 + 2^-52]; MAXD +
    // 1 rounds down to MAXD and up to INF, giving [MAXD, INF].
    const Case cases[] = {
        {"add [1,2]+[MAXD,MAXD]", add(I(1, 2), I(MAXD, MAXD)), {MAXD, INF}},
        {"add [1,2]+[3,4]", add(I(1, 2), I(3, 4)), {4, 6}},
        {"add EMPTY+[1,2]", add(EMPTY, I(1, 2)), EMPTY},
        {"add [1,2]+EMPTY", add(I(1, 2), EMPTY), EMPTY},
        {"add NaN pair", add(I(NaN, NaN), I(1, 2)), EMPTY},
        {"add reversed pair", add(I(2, 1), I(1, 2)), EMPTY},
        {"add [-inf,1]+[2,inf]", add(I(-INF, 1), I(2, INF)), ENTIRE},
        {"add ENTIRE+ENTIRE", add(ENTIRE, ENTIRE), ENTIRE},
        {"add [1,1]+[2^-60,2^-60]", add(I(1, 1), I(0x1p-60, 0x1p-60)), {1, 1 + 0x1p-52}},
        {"add [-MAXD,-MAXD]+[-MAXD,1]", add(I(-MAXD, -MAXD), I(-MAXD, 1)), {-INF, -0x1.ffffffffffffep+1023}},
        {"add [-1,0]+[1,2] gives +0", add(I(-1, 0), I(1, 2)), {0, 2}},
        {"add [-1,-1]+[1,1] gives +0", add(I(-1, -1), I(1, 1)), {0, 0}},
        {"add subnormals", add(I(TINY, TINY), I(TINY, 2 * TINY)), {2 * TINY, 3 * TINY}},
        {"sub [1,2]-[3,4]", sub(I(1, 2), I(3, 4)), {-3, -1}},
        {"sub [0,1]-[0,1]", sub(I(0, 1), I(0, 1)), {-1, 1}},
        {"sub [-MAXD,0]-[MAXD,MAXD]", sub(I(-MAXD, 0), I(MAXD, MAXD)), {-INF, -MAXD}},
        {"sub ENTIRE-ENTIRE", sub(ENTIRE, ENTIRE), ENTIRE},
        {"sub [1,inf]-[1,2]", sub(I(1, INF), I(1, 2)), {-1, INF}},
        {"sub [1,1]-[2^-60,2^-60]", sub(I(1, 1), I(0x1p-60, 0x1p-60)), {1 - 0x1p-53, 1}},
        {"sub EMPTY", sub(I(1, 2), EMPTY), EMPTY},
        {"sub [1,1]-[1,1] gives +0", sub(I(1, 1), I(1, 1)), {0, 0}},
        {"neg [0,1]", neg(I(0, 1)), {-1, 0}},
        {"neg [-1,0]", neg(I(-1, 0)), {0, 1}},
        {"neg [0,0]", neg(I(0, 0)), {0, 0}},
        {"neg EMPTY", neg(EMPTY), EMPTY},
        {"neg NaN pair", neg(I(NaN, 1)), EMPTY},
        {"neg reversed pair", neg(I(2, 1)), EMPTY},
        {"neg ENTIRE", neg(ENTIRE), ENTIRE},
        {"neg [1,inf]", neg(I(1, INF)), {-INF, -1}},
        {"pos [1,2]", pos(I(1, 2)), {1, 2}},
        {"pos EMPTY", pos(EMPTY), EMPTY},
        {"abs [-3,2]", abs(I(-3, 2)), {0, 3}},
        {"abs [-3,-2]", abs(I(-3, -2)), {2, 3}},
        {"abs [2,3]", abs(I(2, 3)), {2, 3}},
        {"abs [-2,0]", abs(I(-2, 0)), {0, 2}},
        {"abs [-inf,-1]", abs(I(-INF, -1)), {1, INF}},
        {"abs ENTIRE", abs(ENTIRE), {0, INF}},
        {"abs EMPTY", abs(EMPTY), EMPTY},
        {"abs reversed pair", abs(I(3, 1)), EMPTY},
        {"min [1,4],[2,3]", min(I(1, 4), I(2, 3)), {1, 3}},
        {"max [1,4],[2,3]", max(I(1, 4), I(2, 3)), {2, 4}},
        {"min EMPTY,[1,2]", min(EMPTY, I(1, 2)), EMPTY},
        {"max [1,2],EMPTY", max(I(1, 2), EMPTY), EMPTY},
        {"min ENTIRE,[1,2]", min(ENTIRE, I(1, 2)), {-INF, 2}},
        {"max ENTIRE,[1,2]", max(ENTIRE, I(1, 2)), {1, INF}},
        {"max [-1,0],[-2,0]", max(I(-1, 0), I(-2, 0)), {-1, 0}},
        {"sqr [-3,2]", sqr(I(-3, 2)), {0, 9}},
        {"sqr [2,3]", sqr(I(2, 3)), {4, 9}},
        {"sqr [-3,-2]", sqr(I(-3, -2)), {4, 9}},
        {"sqr [-inf,-1]", sqr(I(-INF, -1)), {1, INF}},
        {"sqr ENTIRE", sqr(ENTIRE), {0, INF}},
        {"sqr [0,0]", sqr(I(0, 0)), {0, 0}},
        {"sqr [1e200,1e200]", sqr(I(1e200, 1e200)), {MAXD, INF}},
        {"sqr [2^-600,2^-600]", sqr(I(0x1p-600, 0x1p-600)), {0, TINY}},
        {"sqr [-2^-600,-2^-600]", sqr(I(-0x1p-600, -0x1p-600)), {0, TINY}},
        {"sqr [0.1,0.1]", sqr(I(0.1, 0.1)), {0x1.47ae147ae147bp-7, 0x1.47ae147ae147cp-7}},
        {"sqr EMPTY", sqr(EMPTY), EMPTY},
        {"sqrt [-4,4]", sqrt(I(-4, 4)), {0, 2}},
        {"sqrt [-4,-1]", sqrt(I(-4, -1)), EMPTY},
        {"sqrt [0,inf]", sqrt(I(0, INF)), {0, INF}},
        {"sqrt ENTIRE", sqrt(ENTIRE), {0, INF}},
        {"sqrt [-inf,0]", sqrt(I(-INF, 0)), {0, 0}},
        {"sqrt [2,2]", sqrt(I(2, 2)), {0x1.6a09e667f3bccp+0, 0x1.6a09e667f3bcdp+0}},
        {"sqrt [4,9]", sqrt(I(4, 9)), {2, 3}},
        {"sqrt [2^-1074,4]", sqrt(I(TINY, 4)), {0x1p-537, 2}},
        {"sqrt EMPTY", sqrt(EMPTY), EMPTY},
    };
    // Guards against an empty table, which would let the loop below pass without checking
    // anything.
    ASSERT_GT(std::size(cases), 0u);
    // identical compares the endpoints exactly, so a bound off by one ulp fails here.
    for (const Case& c : cases) EXPECT_TRUE(identical(c.got, c.expected)) << c.what << ": got " << c.got;
}

// Decorated counterpart of Case, where the decoration must match as well as the interval.
struct DecoratedCase {
    const char* what;
    DecoratedInterval got, expected;
};

// Short local names so the case table below stays on one line per case.
constexpr Decoration ill = Decoration::ill, trv = Decoration::trv, def = Decoration::def, dac = Decoration::dac,
                     com = Decoration::com;

// The result decoration is the lowest of the operand decorations and of what the operation itself
// allows. Overflow to an infinite bound demotes com to dac, and sqrt on an operand reaching below
// 0 gives trv.
TEST(Arith, Decorations) {
    const DecoratedInterval com12{{1, 2}, com};
    const DecoratedInterval ill12{{1, 2}, ill};  // ill but nonempty, as from_parts or a pickle can make
    const DecoratedCase cases[] = {
        {"com + com", add(com12, {{3, 4}, com}), {{4, 6}, com}},
        {"dac + com", add({{1, 2}, dac}, {{1, 1}, com}), {{2, 3}, dac}},
        {"def - com", sub({{1, 2}, def}, {{3, 4}, com}), {{-3, -1}, def}},
        {"com + dac unbounded", add(com12, {{1, INF}, dac}), {{2, INF}, dac}},
        {"overflow of com + com", add(com12, {{MAXD, MAXD}, com}), {{MAXD, INF}, dac}},
        {"NAI + com", add(NAI, com12), NAI},
        {"com - NAI", sub(com12, NAI), NAI},
        {"trv EMPTY + com", add({EMPTY, trv}, com12), {EMPTY, trv}},
        {"ill nonempty + com", add(ill12, {{3, 4}, com}), {{4, 6}, ill}},
        {"neg com", neg(com12), {{-2, -1}, com}},
        {"neg NAI", neg(NAI), NAI},
        {"neg dac unbounded", neg({{1, INF}, dac}), {{-INF, -1}, dac}},
        {"abs com", abs({{-3, 2}, com}), {{0, 3}, com}},
        {"abs def", abs({{-3, 2}, def}), {{0, 3}, def}},
        {"min com", min({{1, 4}, com}, {{2, 3}, com}), {{1, 3}, com}},
        {"max com, dac unbounded", max(com12, {{-INF, 0}, dac}), {{1, 2}, dac}},
        {"max NAI", max(NAI, com12), NAI},
        {"sqr com", sqr({{-3, 2}, com}), {{0, 9}, com}},
        {"sqr com overflow", sqr({{1e200, 1e200}, com}), {{MAXD, INF}, dac}},
        {"sqrt com reaching below 0", sqrt({{-4, 4}, com}), {{0, 2}, trv}},
        {"sqrt com below 0", sqrt({{-4, -1}, com}), {EMPTY, trv}},
        {"sqrt com at 0", sqrt({{0, 4}, com}), {{0, 2}, com}},
        {"sqrt dac unbounded", sqrt({{0, INF}, dac}), {{0, INF}, dac}},
        {"sqrt def reaching below 0", sqrt({{-1, 4}, def}), {{0, 2}, trv}},
        {"sqrt def", sqrt({{1, 4}, def}), {{1, 2}, def}},
        {"sqrt trv EMPTY", sqrt({EMPTY, trv}), {EMPTY, trv}},
        {"sqrt NAI", sqrt(NAI), NAI},
        {"pos def", pos({{1, 2}, def}), {{1, 2}, def}},
        {"pos ill nonempty", pos(ill12), ill12},
        {"pos NAI", pos(NAI), NAI},
        {"pos trv EMPTY", pos({EMPTY, trv}), {EMPTY, trv}},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const DecoratedCase& c : cases) {
        // Intervals are compared with identical and decorations by value, because
        // DecoratedInterval equality is not what the test relies on.
        EXPECT_TRUE(identical(c.got.interval, c.expected.interval) && c.got.decoration == c.expected.decoration)
            << c.what << ": got " << c.got << ", expected " << c.expected;
    }
    // pos copies whatever decoration value it is given, even one outside 0..4.
    const DecoratedInterval odd{{1, 2}, static_cast<Decoration>(7)};
    // 7 is outside 0..4, so the result shows pos passes the raw value through.
    EXPECT_EQ(pos(odd).decoration, odd.decoration);
}

// Tightness: each result equals the exact bound of the result set rounded
// outward once, with the bound derived from its definition in MPFR.

constexpr int RANDOM_CASES = 200'000;

// The lower bound is x.lo + y.lo rounded down and the upper bound is x.hi + y.hi rounded up, both
// computed in MPFR. Seed 11 makes the random pairs reproducible.
TEST(ArithRandom, AddTightest) {
    oracle::Wide ref;
    random_pairs(11, RANDOM_CASES, [&](const Interval& x, const Interval& y) {
        // The result is empty when either operand is empty; lo and hi stay 0 and are filled only
        // for nonempty results.
        Expected e{is_empty(x) || is_empty(y), 0, 0};
        if (!e.empty) {
            e.lo = ref.apply(mpfr_add, x.lo, y.lo, MPFR_RNDD);
            e.hi = ref.apply(mpfr_add, x.hi, y.hi, MPFR_RNDU);
        }
        return matches(add(x, y), e);
    });
}

// Subtraction pairs opposite ends: lo = x.lo - y.hi and hi = x.hi - y.lo. For example, [1,2] -
// [3,4] gives [1-4, 2-3] = [-3, -1].
TEST(ArithRandom, SubTightest) {
    oracle::Wide ref;
    random_pairs(12, RANDOM_CASES, [&](const Interval& x, const Interval& y) {
        Expected e{is_empty(x) || is_empty(y), 0, 0};
        if (!e.empty) {
            e.lo = ref.apply(mpfr_sub, x.lo, y.hi, MPFR_RNDD);
            e.hi = ref.apply(mpfr_sub, x.hi, y.lo, MPFR_RNDU);
        }
        return matches(sub(x, y), e);
    });
}

// sqr over [a, b]: the infimum is 0 when 0 lies in [a, b] and otherwise the
// smaller end square; the supremum is the larger end square.
TEST(ArithRandom, SqrTightest) {
    oracle::Wide ref;
    // Only x is used; the second random interval is ignored.
    random_pairs(13, RANDOM_CASES, [&](const Interval& x, const Interval&) {
        Expected e{is_empty(x), 0, 0};
        if (!e.empty) {
            // Both end squares are needed in both rounding directions, because which end gives the
            // extreme depends on the signs. For example, [-3,-2] gives 9 and 4, so the result is
            // [4, 9].
            const double a2d = ref.apply(mpfr_mul, x.lo, x.lo, MPFR_RNDD), b2d = ref.apply(mpfr_mul, x.hi, x.hi, MPFR_RNDD);
            const double a2u = ref.apply(mpfr_mul, x.lo, x.lo, MPFR_RNDU), b2u = ref.apply(mpfr_mul, x.hi, x.hi, MPFR_RNDU);
            // For x = [-3,2], 0 lies inside, so lo is 0 and hi is fmax(9, 4) = 9.
            e.lo = (x.lo <= 0 && 0 <= x.hi) ? 0.0 : std::fmin(a2d, b2d);
            e.hi = std::fmax(a2u, b2u);
        }
        return matches(sqr(x), e);
    });
}

// sqrt over the part of [a, b] at or above 0.
TEST(ArithRandom, SqrtTightest) {
    oracle::Wide ref;
    random_pairs(14, RANDOM_CASES, [&](const Interval& x0, const Interval& y) {
        // Mostly nonnegative operands: fold half of them onto their magnitudes.
        const Interval x = (y.lo < 0.5) ? x0 : abs(x0);
        // An operand wholly below 0 has no part in sqrt's domain, so the result is empty.
        Expected e{is_empty(x) || x.hi < 0, 0, 0};
        if (!e.empty) {
            // When x.lo <= 0, the part of x at or above 0 starts at 0 and sqrt(0) = 0.
            e.lo = x.lo <= 0 ? 0.0 : ref.apply(mpfr_sqrt, x.lo, MPFR_RNDD);
            e.hi = ref.apply(mpfr_sqrt, x.hi, MPFR_RNDU);
        }
        return matches(sqrt(x), e);
    });
}

// neg, abs, min and max are exact: compare with their set definitions.
TEST(ArithRandom, ExactOperations) {
    // Returning an AssertionResult lets each failure be tagged with the operation that produced
    // it.
    random_pairs(15, RANDOM_CASES, [&](const Interval& x, const Interval& y) -> ::testing::AssertionResult {
        const bool ex = is_empty(x), ey = is_empty(y);
        // Negation swaps and negates the ends, with no rounding involved.
        auto r = matches(neg(x), {ex, -x.hi, -x.lo});
        if (!r) return r << " (neg)";
        const double ma = std::fabs(x.lo), mb = std::fabs(x.hi);
        // The lower bound is 0 only when x strictly straddles 0. If an end is 0, fmin of the
        // magnitudes already gives 0. [-3,-2] has magnitudes 3 and 2, giving [2, 3].
        r = matches(abs(x), {ex, (x.lo < 0 && x.hi > 0) ? 0.0 : std::fmin(ma, mb), std::fmax(ma, mb)});
        if (!r) return r << " (abs)";
        // min and max act on each end separately: min([1,4],[2,3]) = [min(1,2), min(4,3)] = [1,
        // 3].
        r = matches(min(x, y), {ex || ey, std::fmin(x.lo, y.lo), std::fmin(x.hi, y.hi)});
        if (!r) return r << " (min)";
        r = matches(max(x, y), {ex || ey, std::fmax(x.lo, y.lo), std::fmax(x.hi, y.hi)});
        if (!r) return r << " (max)";
        return ::testing::AssertionSuccess();
    });
}


// Around the edges of the ranges in which add, sub and sqr take their
// vector-lane form: ends near 2^1022 and sums near overflow, squares near
// 2^-950 and 2^1021, roots of values near 2^-950 and 2^1021.
TEST(ArithRandom, LaneRangeEdges) {
    oracle::Wide ref;
    oracle::Draw draw(16);
    // Draws a double whose exponent lies within 3 of e, clamped to the double range [-1074, 1023].
    auto near = [&](int e) { return draw.with_exponent(std::max(-1074, e - 3), std::min(1023, e + 3)); };
    auto ordered = [](double u, double v) { return make_interval(std::min(u, v), std::max(u, v)); };
    // Counting failures and reporting only the first 10 keeps the output short over 100,000
    // iterations.
    long failures = 0, cases = 0;
    auto check = [&](const char* what, const Interval& x, const Interval& y, const Interval& got, const Expected& e) {
        ++cases;
        const ::testing::AssertionResult r = matches(got, e);
        if (!r && ++failures <= 10) ADD_FAILURE() << what << " x = " << x << ", y = " << y << ": " << r.message();
    };
    // Squaring doubles the exponent, so -475 puts squares near 2^-950 and 510 puts them near
    // 2^1020.
    const int square_scales[] = {-475, 510, 497, -511};
    // -1074 places operands at the bottom of the subnormals, and 0 places them near 1.
    const int root_scales[] = {-950, 1021, -1074, 0};
    for (int i = 0; i < 100'000; ++i) {
        // Operands near 2^1022 make sums and differences land near 2^1023, where a rounded-up
        // bound can overflow to INF.
        const Interval x = ordered(near(1022), near(1022)), y = ordered(near(1022), near(1022));
        check("add", x, y, add(x, y),
              {false, ref.apply(mpfr_add, x.lo, y.lo, MPFR_RNDD), ref.apply(mpfr_add, x.hi, y.hi, MPFR_RNDU)});
        check("sub", x, y, sub(x, y),
              {false, ref.apply(mpfr_sub, x.lo, y.hi, MPFR_RNDD), ref.apply(mpfr_sub, x.hi, y.lo, MPFR_RNDU)});
        // i % 4 cycles through the scales, so each one gets 25,000 cases.
        const int e = square_scales[i % 4];
        const Interval z = ordered(near(e), near(e));
        const double small = std::fmin(std::fabs(z.lo), std::fabs(z.hi)), large = std::fmax(std::fabs(z.lo), std::fabs(z.hi));
        const bool zero_inside = z.lo <= 0 && z.hi >= 0;
        // z is passed as both operands only so the failure message has something to print.
        check("sqr", z, z, sqr(z),
              {false, zero_inside ? 0.0 : ref.apply(mpfr_mul, small, small, MPFR_RNDD),
               ref.apply(mpfr_mul, large, large, MPFR_RNDU)});
        const int r = root_scales[i % 4];
        const Interval w = ordered(near(r), near(r));
        // The same expected bounds as in SqrtTightest, with the empty result only when w lies
        // wholly below 0.
        check("sqrt", w, w, sqrt(w),
              {w.hi < 0, w.lo <= 0 ? 0.0 : ref.apply(mpfr_sqrt, w.lo, MPFR_RNDD), ref.apply(mpfr_sqrt, w.hi, MPFR_RNDU)});
    }
    EXPECT_GT(cases, 0);
    // A single mismatch anywhere fails the test, even though only ten of them are printed.
    EXPECT_EQ(failures, 0);
}

}  // namespace
