// Midpoint, radius, width, magnitude and mignitude.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

// Quiet NaN ends build an interval that the second loop below expects mid, rad, wid, mag and mig
// to treat like EMPTY.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One scalar check: a label, the value the kernel returned, and the value it must equal, including
// the sign of a zero.
struct Case {
    const char* what;
    double got, expected;
};

TEST(Numeric, SpecialCases) {
    // The ends are one ulp apart at 1, so the exact centre 1 + 2^-53 is a tie that
    // round-to-nearest-even sends to 1, while rad and wid must round the 2^-52 distance up and
    // stay exact.
    const Interval narrow{1, 1 + 0x1p-52};
    // Unbounded sides give a finite ±MAXD midpoint, and wid rounds up: [-1e308, 1e308] overflows
    // to INF, and the exact width 1 + 2^-60 of [-2^-60, 1] becomes 1 + 2^-52.
    const Case cases[] = {
        {"mid [1,2]", mid({1, 2}), 1.5},
        {"mid ENTIRE", mid(ENTIRE), 0},
        {"mid [-inf,5]", mid({-INF, 5}), -MAXD},
        {"mid [5,inf]", mid({5, INF}), MAXD},
        {"mid [-inf,-MAXD]", mid({-INF, -MAXD}), -MAXD},
        {"mid [1e308,1.7e308]", mid({1e308, 1.7e308}), 1.35e308},
        {"mid [-1.7e308,-1e308]", mid({-1.7e308, -1e308}), -1.35e308},
        {"mid [MAXD,MAXD]", mid({MAXD, MAXD}), MAXD},
        {"mid [-MAXD,MAXD]", mid({-MAXD, MAXD}), 0},
        {"mid [1,1+2^-52]", mid(narrow), 1},
        {"mid [0,2^-1074]", mid({0, MIN_SUBNORMAL}), 0},
        {"mid [2^-1074,2^-1073]", mid({MIN_SUBNORMAL, 2 * MIN_SUBNORMAL}), 2 * MIN_SUBNORMAL},
        {"mid [3,3]", mid({3, 3}), 3},
        {"rad [1,2]", rad({1, 2}), 0.5},
        {"rad [1,1+2^-52]", rad(narrow), 0x1p-52},
        {"rad [5,inf]", rad({5, INF}), INF},
        {"rad [-inf,5]", rad({-INF, 5}), INF},
        {"rad ENTIRE", rad(ENTIRE), INF},
        {"rad [-MAXD,MAXD]", rad({-MAXD, MAXD}), MAXD},
        {"rad [3,3]", rad({3, 3}), 0},
        {"wid [1,2]", wid({1, 2}), 1},
        {"wid [-1e308,1e308]", wid({-1e308, 1e308}), INF},
        {"wid [3,3]", wid({3, 3}), 0},
        {"wid [1,inf]", wid({1, INF}), INF},
        {"wid [0,2^-1074]", wid({0, MIN_SUBNORMAL}), MIN_SUBNORMAL},
        {"wid [1,1+2^-52]", wid(narrow), 0x1p-52},
        {"wid [-2^-60,1]", wid({-0x1p-60, 1}), 1 + 0x1p-52},
        {"mag [-3,2]", mag({-3, 2}), 3},
        {"mag ENTIRE", mag(ENTIRE), INF},
        {"mag [2,5]", mag({2, 5}), 5},
        {"mig [-3,2]", mig({-3, 2}), 0},
        {"mig [2,5]", mig({2, 5}), 2},
        {"mig [-5,-2]", mig({-5, -2}), 2},
        {"mig ENTIRE", mig(ENTIRE), 0},
        {"mig [-inf,-2]", mig({-INF, -2}), 2},
        {"mig [0,4]", mig({0, 4}), 0},
    };
    // Guards against an empty table, in which case the loop would pass without checking anything.
    ASSERT_GT(std::size(cases), 0u);
    for (const Case& c : cases) {
        // == alone treats -0 and +0 as equal, so the signbit comparison also demands the same zero
        // sign, for example +0 for mid ENTIRE.
        EXPECT_TRUE(c.got == c.expected && !std::signbit(c.got) == !std::signbit(c.expected))
            << c.what << ": got " << std::hexfloat << c.got;
    }
    // EMPTY, NaN ends and reversed ends [2, 1] each must make all five functions return NaN.
    for (const Interval& e : {EMPTY, Interval{NaN, NaN}, Interval{2, 1}}) {
        EXPECT_TRUE(std::isnan(mid(e)) && std::isnan(rad(e)) && std::isnan(wid(e)) && std::isnan(mag(e)) &&
                    std::isnan(mig(e)))
            << e;
    }
}

// The exact half-sum of two binary64 values rounded to nearest: the sum is
// exact at 2200 bits (the ends are multiples of 2^-1074 below 2^1024).
class HalfSum {
public:
    // mpfr_set_emin and mpfr_set_emax change MPFR's shared exponent range rather than anything
    // held by this object, so that neither subnormal inputs nor sums near 2^1025 leave the range.
    HalfSum() {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpfr_inits2(2200, a_, b_, static_cast<mpfr_ptr>(nullptr));
    }
    // Owns the two mpfr_t values, so copying is deleted and the destructor clears both.
    ~HalfSum() { mpfr_clears(a_, b_, static_cast<mpfr_ptr>(nullptr)); }
    HalfSum(const HalfSum&) = delete;
    HalfSum& operator=(const HalfSum&) = delete;
    // The add and the halving are exact, so mpfr_get_d does the only rounding, to nearest with
    // ties to even.
    double operator()(double a, double b) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        mpfr_set_d(b_, b, MPFR_RNDN);
        mpfr_add(a_, a_, b_, MPFR_RNDN);  // exact
        mpfr_div_2ui(a_, a_, 1, MPFR_RNDN);  // exact
        return mpfr_get_d(a_, MPFR_RNDN);
    }

private:
    mpfr_t a_, b_;
};

// For a bounded interval the midpoint is the exact centre rounded to
// nearest (halving is exact wherever the rounded sum was inexact), which
// lies in [a, b]; the radius is the larger distance from it to an end,
// rounded up, and the width b - a rounded up.
TEST(NumericRandom, AgainstExactValues) {
    // Draws random intervals; empty ones are skipped because SpecialCases already requires NaN for
    // them.
    oracle::IntervalDraw draw(51);
    HalfSum half_sum;
    oracle::Wide ref;
    long failures = 0;
    for (int i = 0; i < 200'000; ++i) {
        const Interval x = testing_support::to_interval(draw.any());
        if (is_empty(x)) continue;
        const double m = mid(x), r = rad(x), w = wid(x);
        // Every nonempty interval, even an unbounded one, must have a finite midpoint inside it.
        bool ok = std::isfinite(m) && x.lo <= m && m <= x.hi;
        if (is_bounded(x)) {
            ok = ok && m == half_sum(x.lo, x.hi);
            // Each distance from the kernel's own midpoint is rounded up separately, and the
            // radius must equal the larger one.
            ok = ok && r == std::fmax(ref.apply(mpfr_sub, m, x.lo, MPFR_RNDU), ref.apply(mpfr_sub, x.hi, m, MPFR_RNDU));
            ok = ok && w == ref.apply(mpfr_sub, x.hi, x.lo, MPFR_RNDU);
        } else {
            ok = ok && r == INF && w == INF;
        }
        const double ma = std::fabs(x.lo), mb = std::fabs(x.hi);
        ok = ok && mag(x) == std::fmax(ma, mb);
        // mig is 0 when the interval holds 0, otherwise the smaller end magnitude, for example 2
        // for [-5, -2].
        ok = ok && mig(x) == ((x.lo <= 0 && x.hi >= 0) ? 0.0 : std::fmin(ma, mb));
        // Every failure is counted, but only the first ten are printed.
        if (!ok && ++failures <= 10)
            ADD_FAILURE() << x << ": mid " << std::hexfloat << m << ", rad " << r << ", wid " << w;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
