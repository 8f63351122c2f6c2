// sin, cos, tan, atan2, hypot and the constants: fixed cases, decorations,
// and containment (and tightness where the design promises it) against MPFR,
// with interior extrema and poles located with pi at 1400 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "exact.hpp"
#include "interval_testing.hpp"
#include "iterations.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::show;
using testing_support::canonical;

// The outward step from an exact zero: a zero result is expected as [-TINY, TINY], one subnormal
// on each side, because results are widened even when the value is exact.
constexpr double TINY = MIN_SUBNORMAL;
// Upper bound on pi used throughout: every atan2 result must lie within [-PI_UP, PI_UP].
constexpr double PI_UP = 0x1.921fb54442d19p+1;
// The atan2 result expected when the box meets the negative x axis or the origin.
constexpr Interval FULL{-PI_UP, PI_UP};

// One binary64 step outward. Most tight expectations below are the nearest value stepped once down
// (lo) or up (hi).
double down(double v) { return std::nextafter(v, -INF); }
double up(double v) { return std::nextafter(v, INF); }

// Multiples of pi/2 at 1400 bits: enough to place any binary64 (up to 2^1024)
// relative to the points h pi/2 + k q pi/2 with hundreds of bits to spare.
class PiGrid {
public:
    // Pi is computed once at 1400 bits. The four scratch registers share that precision and are
    // reused by every query, so calls must not overlap.
    PiGrid() {
        exact::WideRange r;
        // The variadic init list needs a null terminator of type mpfr_ptr. A bare nullptr would be
        // passed with the wrong type.
        mpfr_inits2(1400, pi_, s_, p_, t_, w_, static_cast<mpfr_ptr>(nullptr));
        mpfr_const_pi(pi_, MPFR_RNDN);
    }
    // Clears the same five variables that were initialised. Copying is deleted because a copied
    // mpfr_t would share the originals' storage and the later clears would free it twice.
    ~PiGrid() { mpfr_clears(pi_, s_, p_, t_, w_, static_cast<mpfr_ptr>(nullptr)); }
    PiGrid(const PiGrid&) = delete;
    PiGrid& operator=(const PiGrid&) = delete;

    // Distance from [a, b] to the nearest point h pi/2 + k q pi/2 (k an
    // integer), 0 when [a, b] contains one; rounded to nearest.
    double distance(double a, double b, long h, long q) {
        // s = h pi/2 is the grid's offset and p = q pi/2 its spacing. For sin maxima (h = 1, q =
        // 4) that is s = pi/2 and p = 2 pi.
        exact::WideRange r;
        mpfr_mul_si(s_, pi_, h, MPFR_RNDN);
        mpfr_div_2ui(s_, s_, 1, MPFR_RNDN);
        mpfr_mul_si(p_, pi_, q, MPFR_RNDN);
        mpfr_div_2ui(p_, p_, 1, MPFR_RNDN);
        // w = the first grid point at or above a.
        mpfr_set_d(t_, a, MPFR_RNDN);
        // t = ceil((a - s) / p) is the index of the first grid point at or above a. For a = 1 with
        // h = 1, q = 4: (1 - 1.5708) / 6.2832 = -0.091, which ceils to 0, so w = pi/2.
        mpfr_sub(t_, t_, s_, MPFR_RNDN);
        mpfr_div(t_, t_, p_, MPFR_RNDN);
        mpfr_ceil(t_, t_);
        mpfr_mul(w_, t_, p_, MPFR_RNDN);
        mpfr_add(w_, w_, s_, MPFR_RNDN);
        // A grid point at or above a that is also at or below b lies inside [a, b]. For b = 2
        // above, 1.5708 <= 2 gives distance 0.
        if (mpfr_cmp_d(w_, b) <= 0) return 0.0;
        // Otherwise the point lies beyond b. Its gap above b is one candidate; the previous point,
        // one spacing lower, gives the other. For [1, 1.5]: above = 0.0708 and below = 1 - (pi/2 -
        // 2 pi) = 5.71, so the result is 0.0708.
        mpfr_sub_d(t_, w_, b, MPFR_RNDN);
        const double above = mpfr_get_d(t_, MPFR_RNDN);
        mpfr_sub(w_, w_, p_, MPFR_RNDN);  // the last grid point below a
        mpfr_d_sub(t_, a, w_, MPFR_RNDN);
        return std::fmin(above, mpfr_get_d(t_, MPFR_RNDN));
    }
    // Containment is read off an exact zero from distance, which distance returns whenever its
    // early test finds a point inside.
    bool contains(double a, double b, long h, long q) { return distance(a, b, h, q) == 0.0; }

    // The binary64 nearest to k pi/2 for the integer k nearest to t / (pi/2).
    double nearest_multiple(double t) {
        exact::WideRange r;
        // Rounds t / (pi/2) to the nearest integer k, then multiplies back and rounds once to
        // binary64. For t = 3: 3 / 1.5708 = 1.91, so k = 2 and the result is the binary64 nearest
        // pi.
        mpfr_div_2ui(p_, pi_, 1, MPFR_RNDN);
        mpfr_set_d(t_, t, MPFR_RNDN);
        mpfr_div(t_, t_, p_, MPFR_RNDN);
        mpfr_round(t_, t_);
        mpfr_mul(w_, t_, p_, MPFR_RNDN);
        return mpfr_get_d(w_, MPFR_RNDN);
    }

    // The pair of consecutive binary64 values around num/den * pi.
    Interval enclosure(long num, unsigned long den) {
        exact::WideRange r;
        // The directed roundings of num/den * pi give the binary64 neighbours below and above. For
        // (3, 2) this is the pair expected for THREE_HALF_PI.
        mpfr_mul_si(w_, pi_, num, MPFR_RNDN);
        mpfr_div_ui(w_, w_, den, MPFR_RNDN);
        return {mpfr_get_d(w_, MPFR_RNDD), mpfr_get_d(w_, MPFR_RNDU)};
    }

private:
    // pi_ holds pi for the object's lifetime. s_, p_, t_ and w_ are scratch values overwritten by
    // each method.
    mpfr_t pi_, s_, p_, t_, w_;
};

// ------------------------------------------------------------ constants

TEST(Trig, ConstantsAreTightEnclosures) {
    PiGrid grid;
    EXPECT_TRUE(same_interval(HALF_PI, grid.enclosure(1, 2)));
    EXPECT_TRUE(same_interval(PI, grid.enclosure(1, 1)));
    EXPECT_TRUE(same_interval(THREE_HALF_PI, grid.enclosure(3, 2)));
    EXPECT_TRUE(same_interval(TWO_PI, grid.enclosure(2, 1)));
    EXPECT_TRUE(same_interval(pi(), PI));
    for (const Interval& c : {HALF_PI, PI, THREE_HALF_PI, TWO_PI}) EXPECT_EQ(up(c.lo), c.hi);

    // e: [one step below its nearest binary64, the binary64 just above it].
    mpfr_t e;
    // e at 400 bits, rounded three ways so the expected bounds come from MPFR rather than from the
    // library under test.
    mpfr_init2(e, 400);
    mpfr_set_ui(e, 1, MPFR_RNDN);
    mpfr_exp(e, e, MPFR_RNDN);
    const double e_down = mpfr_get_d(e, MPFR_RNDD), e_up = mpfr_get_d(e, MPFR_RNDU), e_near = mpfr_get_d(e, MPFR_RNDN);
    mpfr_clear(e);
    // The nearest binary64 to e is its downward rounding, so it lies below e. The library's lower
    // bound is one step further down, making e() two ulps wide: [down(e_near), e_up].
    EXPECT_EQ(e_near, e_down);
    EXPECT_TRUE(same_interval(varnelo::e(), Interval{down(e_near), e_up}));
    // The same bounds as literal bits, so a change on either side shows up even if MPFR and the
    // library change together.
    EXPECT_TRUE(same_interval(varnelo::e(), Interval{0x1.5bf0a8b145768p+1, 0x1.5bf0a8b14576ap+1}));
}

// ------------------------------------------------------------ fixed cases

TEST(Trig, SinCosFixedCases) {
    // mp.around(f, x...) supplies f's exact value rounded down, to nearest and up. The tight
    // expectations use the nearest one stepped outward.
    oracle::Binary64 mp;
    // sin(0) is exact, yet the result is still stepped out to [-TINY, TINY]. For cos(0) the upper
    // bound is clamped to 1 while the lower one steps down.
    EXPECT_TRUE(same_interval(sin(Interval{0, 0}), Interval{-TINY, TINY}));
    EXPECT_TRUE(same_interval(cos(Interval{0, 0}), Interval{0x1.fffffffffffffp-1, 1}));
    // [-1, 1] contains cos's maximum at 0, so hi is exactly 1. Both ends give cos(1), and lo is
    // that value's nearest stepped down.
    const Interval c = cos(Interval{-1, 1});
    EXPECT_EQ(c.hi, 1.0);
    EXPECT_EQ(c.lo, down(mp.around(mpfr_cos, 1).nearest));
    // [1, 2] contains pi/2 ≈ 1.5708 and [4, 5] contains 3pi/2 ≈ 4.712, so those endpoints are
    // clamped exactly to 1 and -1.
    EXPECT_EQ(sin(Interval{1, 2}).hi, 1.0);
    EXPECT_EQ(sin(Interval{4, 5}).lo, -1.0);
    EXPECT_TRUE(same_interval(sin(Interval{0, 1e300}), Interval{-1, 1}));
    // A bounded input over many periods still keeps com, since sin is defined and continuous
    // everywhere.
    EXPECT_EQ(sin(DecoratedInterval{{0, 1e300}, Decoration::com}).decoration, Decoration::com);
    // Neither extremum inside: both endpoints are stepped values.
    const Interval s = sin(Interval{1, 1.5});
    EXPECT_EQ(s.lo, down(mp.around(mpfr_sin, 1).nearest));
    EXPECT_EQ(s.hi, up(mp.around(mpfr_sin, 1.5).nearest));
    int checked = 0;
    // Unbounded inputs give [-1, 1] and keep dac. The count of 6 (three inputs times two
    // functions) makes sure the loops actually ran.
    for (const Interval& x : {ENTIRE, Interval{-INF, 0}, Interval{0, INF}}) {
        // The unary + turns each captureless lambda into a function pointer, so the braced list
        // has a single element type. The lambdas are needed because sin and cos are overloaded.
        for (auto f : {+[](const DecoratedInterval& v) { return sin(v); },
                       +[](const DecoratedInterval& v) { return cos(v); }}) {
            const DecoratedInterval r = f({x, Decoration::dac});
            EXPECT_TRUE(same_interval(r.interval, Interval{-1, 1})) << show(x);
            EXPECT_EQ(r.decoration, Decoration::dac) << show(x);
            ++checked;
        }
    }
    ASSERT_EQ(checked, 6);
}

TEST(Trig, TanFixedCases) {
    oracle::Binary64 mp;
    // [0, 1] holds no pole. lo is tan(0) = 0 stepped out to -TINY, and com is kept.
    const DecoratedInterval t01 = tan(DecoratedInterval{{0, 1}, Decoration::com});
    EXPECT_TRUE(same_interval(t01.interval, Interval{-TINY, up(mp.around(mpfr_tan, 1).nearest)}));
    EXPECT_EQ(t01.decoration, Decoration::com);
    // [1, 2] contains the pole at pi/2, so the result is ENTIRE and the decoration drops to trv.
    // Each unbounded input below contains poles too.
    const DecoratedInterval t12 = tan(DecoratedInterval{{1, 2}, Decoration::com});
    EXPECT_TRUE(same_interval(t12.interval, ENTIRE));
    EXPECT_EQ(t12.decoration, Decoration::trv);
    for (const Interval& x : {ENTIRE, Interval{-INF, 0}, Interval{0, INF}}) {
        const DecoratedInterval r = tan(DecoratedInterval{x, Decoration::dac});
        EXPECT_TRUE(same_interval(r.interval, ENTIRE));
        EXPECT_EQ(r.decoration, Decoration::trv);
    }
    // The upper endpoint lies below pi/2, but the enclosed quotient reaches 0.
    EXPECT_TRUE(same_interval(tan(Interval{1, 0x1.921fb54442d18p+0}), ENTIRE));
    // A point next to the pole keeps its finite value but is not certified.
    const double p = 0x1.921fb54442d18p+0;
    // The singleton is tight (nearest value stepped each way) but trv, because it sits next to the
    // pole.
    const double tp = mp.around(mpfr_tan, p).nearest;
    const DecoratedInterval near_pole = tan(DecoratedInterval{{p, p}, Decoration::com});
    EXPECT_TRUE(same_interval(near_pole.interval, Interval{down(tp), up(tp)}));
    EXPECT_EQ(near_pole.decoration, Decoration::trv);
}

TEST(Trig, Atan2FixedCases) {
    oracle::Binary64 mp;
    // atan2(1, 1) is pi/4, enclosed tightly and kept com.
    const DecoratedInterval quarter = atan2(DecoratedInterval{{1, 1}, Decoration::com},
                                            DecoratedInterval{{1, 1}, Decoration::com});
    const auto q = mp.around(mpfr_atan2, 1, 1);
    EXPECT_TRUE(same_interval(quarter.interval, Interval{down(q.nearest), up(q.nearest)}));
    EXPECT_EQ(quarter.decoration, Decoration::com);

    // Fields are in atan2's argument order, y then x.
    struct Case {
        Interval y, x;
        Interval expected;
        Decoration decoration;
    };
    // y = 0 with x > 0 is angle 0 (com). y touching 0 with x < 0 lies on the branch cut: FULL,
    // def. A box holding the origin gives FULL, trv. The upper half-plane over unbounded x gives
    // [-TINY, PI_UP], dac. An empty operand gives EMPTY, trv.
    const Case cases[] = {
        {{0, 0}, {1, 2}, {-TINY, TINY}, Decoration::com},
        {{0, 0}, {-2, -1}, FULL, Decoration::def},
        {{-1, 0}, {-2, -1}, FULL, Decoration::def},
        {{-1, 1}, {-1, 1}, FULL, Decoration::trv},
        {{-1, 1}, {0, 1}, FULL, Decoration::trv},
        {{0, 1}, {0, 0}, FULL, Decoration::trv},
        {{0, 0}, {0, 0}, FULL, Decoration::trv},
        {{1, INF}, ENTIRE, {-TINY, PI_UP}, Decoration::dac},
        {EMPTY, {1, 2}, EMPTY, Decoration::trv},
        {{1, 2}, EMPTY, EMPTY, Decoration::trv},
    };
    int checked = 0;
    for (const Case& c : cases) {
        const DecoratedInterval r =
            atan2(DecoratedInterval{c.y, new_decoration(c.y)}, DecoratedInterval{c.x, new_decoration(c.x)});
        EXPECT_TRUE(same_interval(r.interval, c.expected)) << show(c.y) << show(c.x) << " gave " << show(r.interval);
        EXPECT_EQ(r.decoration, c.decoration) << show(c.y) << show(c.x);
        ++checked;
    }
    // Guards against an empty case table passing silently.
    ASSERT_GT(checked, 0);
    // The branch cut's def never rises above an operand's decoration.
    EXPECT_EQ(atan2(DecoratedInterval{{1, 2}, Decoration::def}, DecoratedInterval{{-2, -1}, Decoration::com})
                  .decoration,
              Decoration::def);
    // A trv operand on the cut keeps trv: the result takes the lower of def and the operands'
    // decorations.
    EXPECT_EQ(atan2(DecoratedInterval{{0, 0}, Decoration::com}, DecoratedInterval{{-2, -1}, Decoration::trv})
                  .decoration,
              Decoration::trv);
}

TEST(Trig, HypotFixedCases) {
    // hypot(3, 4) is exactly 5, but the result is 5's two neighbours, not the point 5.
    EXPECT_TRUE(same_interval(hypot(Interval{3, 3}, Interval{4, 4}), Interval{0x1.3ffffffffffffp+2, 0x1.4000000000001p+2}));
    // A box holding the origin gives lo exactly 0, not stepped below, and the next check requires
    // that zero to be +0 rather than -0.
    EXPECT_EQ(hypot(Interval{-1, 1}, Interval{-1, 1}).lo, 0.0);
    EXPECT_FALSE(std::signbit(hypot(Interval{0, 0}, Interval{0, 0}).lo));
    // An unbounded operand gives [0, INF] with dac.
    const DecoratedInterval unbounded = hypot(DecoratedInterval{ENTIRE, Decoration::dac},
                                              DecoratedInterval{{0, 0}, Decoration::com});
    EXPECT_TRUE(same_interval(unbounded.interval, Interval{0, INF}));
    EXPECT_EQ(unbounded.decoration, Decoration::dac);
    // sqrt(2) * MAXD overflows. The result keeps MAXD as its lower bound, reaches INF, and drops
    // from com to dac.
    const DecoratedInterval overflow = hypot(DecoratedInterval{{MAXD, MAXD}, Decoration::com},
                                             DecoratedInterval{{MAXD, MAXD}, Decoration::com});
    EXPECT_TRUE(same_interval(overflow.interval, Interval{MAXD, INF}));
    EXPECT_EQ(overflow.decoration, Decoration::dac);
    EXPECT_EQ(hypot(DecoratedInterval{{1, 2}, Decoration::com}, DecoratedInterval{{1, 2}, Decoration::com}).decoration,
              Decoration::com);
}

TEST(Trig, EmptyAndNai) {
    using Unary = DecoratedInterval (*)(const DecoratedInterval&);
    using Binary = DecoratedInterval (*)(const DecoratedInterval&, const DecoratedInterval&);
    // Captureless lambdas stored as function pointers let sin, cos and tan, which are overloaded,
    // be looped over uniformly.
    const Unary unary[] = {[](const DecoratedInterval& x) { return sin(x); },
                           [](const DecoratedInterval& x) { return cos(x); },
                           [](const DecoratedInterval& x) { return tan(x); }};
    const Binary binary[] = {[](const DecoratedInterval& y, const DecoratedInterval& x) { return atan2(y, x); },
                             [](const DecoratedInterval& x, const DecoratedInterval& y) { return hypot(x, y); }};
    const DecoratedInterval empty{EMPTY, Decoration::trv}, one{{1, 1}, Decoration::com};
    int checked = 0;
    for (Unary f : unary) {
        // An empty input gives empty trv, and NAI gives empty ill. For the binary functions either
        // operand position is tried.
        EXPECT_TRUE(is_empty(f(empty).interval) && f(empty).decoration == Decoration::trv);
        EXPECT_TRUE(is_empty(f(NAI).interval) && f(NAI).decoration == Decoration::ill);
        ++checked;
    }
    for (Binary f : binary) {
        for (const auto& r : {f(empty, one), f(one, empty)})
            EXPECT_TRUE(is_empty(r.interval) && r.decoration == Decoration::trv);
        for (const auto& r : {f(NAI, one), f(one, NAI)})
            EXPECT_TRUE(is_empty(r.interval) && r.decoration == Decoration::ill);
        ++checked;
    }
    // Three unary and two binary functions, so the loops must have run five times.
    ASSERT_EQ(checked, 5);
    // The bare overloads on EMPTY also return empty.
    EXPECT_TRUE(is_empty(sin(EMPTY)) && is_empty(cos(EMPTY)) && is_empty(tan(EMPTY)));
    EXPECT_TRUE(is_empty(atan2(EMPTY, Interval{1, 1})) && is_empty(hypot(Interval{1, 1}, EMPTY)));
}

// ------------------------------------------------------------ random oracle

// Arguments for the periodic functions: anywhere in the binary64 range, and
// within a few ulps of multiples of pi/2 (small and huge ones, among them the
// binary64 closest to a multiple of pi/2).
class TrigArguments {
public:
    // Both generators are seeded from stream, with rng_ offset by 7, so one seed gives two
    // different sequences.
    TrigArguments(std::uint64_t stream, PiGrid& grid) : draw_(stream), rng_(stream + 7), grid_(grid) {}

    // Five kinds of argument: any binary64, a moderate exponent, near k pi/2 for t up to 4095,
    // near k pi/2 at a huge magnitude, or a fixed value of either sign. Each of the last three is
    // nudged a few ulps.
    double point() {
        double t;
        switch (rng_() % 5) {
            case 0: t = draw_.any(); break;
            case 1: t = draw_.with_exponent(-30, 30); break;
            case 2: t = nudge(grid_.nearest_multiple(draw_.sign(static_cast<double>(rng_() % 4096)))); break;
            case 3: t = nudge(grid_.nearest_multiple(draw_.with_exponent(0, 1023))); break;
            default: t = nudge(draw_.sign(std::ldexp(6381956970095103.0, 797))); break;
        }
        // Nudging past MAXD produces an infinity, so it is clamped back to ±MAXD with the same
        // sign.
        return std::isfinite(t) ? t : std::copysign(MAXD, t);
    }
    // Four widths: 1 to 6 ulps, a power-of-two width, an integer width from 0 to 7, or the hull of
    // two independent points.
    Interval interval() {
        const double t = point();
        switch (rng_() % 4) {
            case 0: {
                double u = t;
                for (int k = static_cast<int>(rng_() % 6) + 1; k > 0; --k) u = std::nextafter(u, INF);
                return {t, u};
            }
            case 1: {
                // w = 2^-k (1 + |t| 2^-40) grows with t so that t + w stays wider than t. At t =
                // 2^60 with k = 49, w ≈ 2^-29 + 2^-9 ≈ 0.002, which is still below t's ulp of 256,
                // so that sum rounds back to t; with k = 0, w ≈ 2^20, which does exceed 256.
                const double w = std::ldexp(1.0, -static_cast<int>(rng_() % 50)) * (1 + std::fabs(t) * 0x1p-40);
                const double u = t + w;
                // A sum that overflows is replaced by MAXD, keeping the interval finite.
                return {t, std::isfinite(u) ? u : MAXD};
            }
            case 2: {
                const double u = t + static_cast<double>(rng_() % 8);
                return {t, std::isfinite(u) ? u : MAXD};
            }
            default: {
                const double u = point();
                return t <= u ? Interval{t, u} : Interval{u, t};
            }
        }
    }

private:
    // Moves t by -4 to +4 ulps, so values land on both sides of a critical point.
    double nudge(double t) {
        const int steps = static_cast<int>(rng_() % 9) - 4;
        for (int i = 0; i < std::abs(steps); ++i) t = std::nextafter(t, steps > 0 ? INF : -INF);
        return t;
    }
    oracle::Draw draw_;
    std::mt19937_64 rng_;
    PiGrid& grid_;
};

// The multiple test decides from estimates of the quotient's ends and falls
// back to the division near a critical point: its answer must be the
// division's on every argument, for each use (maxima and minima of sin and
// cos, poles of tan), on points (decorated tan tests them too), on intervals
// of every width and around multiples of pi/2 of every size.
TEST(Trig, MultipleTestDecidesAsTheDivision) {
    PiGrid grid;
    TrigArguments args(17, grid);
    std::mt19937_64 rng(17);
    // Shift and period for sin maxima and minima, cos maxima and minima, and tan's poles (pi/2 + k
    // pi).
    const struct {
        Interval shift, period;
    } uses[] = {{HALF_PI, TWO_PI}, {THREE_HALF_PI, TWO_PI}, {detail::ZERO_POINT, TWO_PI}, {PI, TWO_PI}, {HALF_PI, PI}};
    int found = 0, excluded = 0;
    for (int i = 0; i < 500'000; ++i) {
        Interval x = args.interval();
        // Every fourth argument is collapsed to a point, the case decorated tan tests.
        if (i % 4 == 0) x.hi = x.lo;
        // Mirrors about zero. Adding 0.0 turns a -0 produced by negating a zero endpoint into +0.
        if (rng() & 1) x = {-x.hi + 0.0, -x.lo + 0.0};
        for (const auto& use : uses) {
            const bool decided = detail::may_contain_multiple(x, use.shift, use.period);
            // The fast test must match the division-based reference exactly on every use. The
            // first disagreement stops the test with the argument printed.
            ASSERT_EQ(decided, detail::may_contain_multiple_by_division(x, use.shift, use.period))
                << show(x) << " shift " << show(use.shift) << " period " << show(use.period);
            ++(decided ? found : excluded);
        }
    }
    // Both outcomes must occur in bulk, so agreement is not met trivially by one answer.
    EXPECT_GT(found, 250'000);
    EXPECT_GT(excluded, 250'000);
}

// sin (h = 1: maxima at pi/2 + 2k pi, minima at 3pi/2 + 2k pi) and cos
// (h = 0: maxima at 2k pi, minima at pi + 2k pi).
void check_sin_cos(const char* name, Interval (*f)(const Interval&), oracle::Binary64::Op1 exact, long h,
                   oracle::Binary64& mp, PiGrid& grid, TrigArguments& args, int n) {
    for (int i = 0; i < n; ++i) {
        // Even iterations use a point (b = a, ignoring x.hi) and odd iterations a random interval.
        const Interval x = (i % 2 == 0) ? Interval{args.point(), 0} : args.interval();
        const double a = x.lo, b = (i % 2 == 0) ? x.lo : x.hi;
        const Interval r = f({a, b});
        const auto fa = mp.around(exact, a), fb = mp.around(exact, b);
        const std::string where = std::string(name) + show({a, b}) + " gave " + show(r);
        ASSERT_TRUE(canonical(r) && -1 <= r.lo && r.hi <= 1) << where;
        if (a == b) {  // one step outward of the value rounded to nearest, clamped
            // For a point the result is its nearest value stepped outward and clamped to [-1, 1].
            // Near a maximum the upward step past 1 is clamped to 1.
            ASSERT_TRUE(r.lo == std::fmax(-1.0, down(fa.nearest)) && r.hi == std::fmin(1.0, up(fa.nearest))) << where;
            continue;
        }
        // With q = 4 the grid repeats every 2 pi. Offset h locates the maxima and h + 2 the
        // minima: pi/2 and 3pi/2 for sin, 0 and pi for cos.
        const bool has_max = grid.contains(a, b, h, 4);
        const bool has_min = grid.contains(a, b, h + 2, 4);
        // Without an extremum inside, the range lies between the endpoint values, so the bounds
        // come from the directed roundings at a and b.
        const double sup = has_max ? 1.0 : std::fmax(fa.up, fb.up);
        const double inf = has_min ? -1.0 : std::fmin(fa.down, fb.down);
        ASSERT_TRUE(r.lo <= inf && sup <= r.hi) << where;
        // Away from the maxima (minima), at moderate size, the test for them
        // does not fire and the upper (lower) endpoint is a stepped endpoint value.
        if (std::fabs(a) >= 0x1p20 || std::fabs(b) >= 0x1p20) continue;
        // The margin is 2^-30 times the larger of 1 and the endpoint magnitudes. For a = 1000 it
        // is about 9.3e-7, so intervals closer than that to an extremum are not held to tightness.
        const double margin = 0x1p-30 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
        if (grid.distance(a, b, h, 4) > margin) {
            ASSERT_EQ(r.hi, std::fmin(1.0, std::fmax(up(fa.nearest), up(fb.nearest)))) << where;
        }
        if (grid.distance(a, b, h + 2, 4) > margin) {
            ASSERT_EQ(r.lo, std::fmax(-1.0, std::fmin(down(fa.nearest), down(fb.nearest)))) << where;
        }
    }
}

TEST(TrigOracle, Sin) {
    oracle::Binary64 mp;
    PiGrid grid;
    TrigArguments args(11, grid);
    check_sin_cos("sin", [](const Interval& x) { return sin(x); }, mpfr_sin, 1, mp, grid, args,
                  testing_support::iterations(100'000));
}

TEST(TrigOracle, Cos) {
    oracle::Binary64 mp;
    PiGrid grid;
    TrigArguments args(12, grid);
    check_sin_cos("cos", [](const Interval& x) { return cos(x); }, mpfr_cos, 0, mp, grid, args,
                  testing_support::iterations(100'000));
}

TEST(TrigOracle, Tan) {
    oracle::Binary64 mp;
    PiGrid grid;
    TrigArguments args(13, grid);
    for (int i = 0; i < testing_support::iterations(100'000); ++i) {
        // Same point and interval mix as sin and cos.
        const Interval x = (i % 2 == 0) ? Interval{args.point(), 0} : args.interval();
        const double a = x.lo, b = (i % 2 == 0) ? x.lo : x.hi;
        const Interval r = tan(Interval{a, b});
        const auto ta = mp.around(mpfr_tan, a), tb = mp.around(mpfr_tan, b);
        const std::string where = "tan" + show({a, b}) + " gave " + show(r);
        ASSERT_TRUE(canonical(r)) << where;
        if (a == b) {
            ASSERT_TRUE(r.lo == down(ta.nearest) && r.hi == up(ta.nearest)) << where;
            continue;
        }
        // h = 1, q = 2 gives the poles pi/2 + k pi. Any pole inside forces ENTIRE.
        if (grid.contains(a, b, 1, 2)) {
            ASSERT_TRUE(same_interval(r, ENTIRE)) << where;
            continue;
        }
        // Between poles tan increases, so lo comes from a and hi from b.
        ASSERT_TRUE(r.lo <= ta.down && tb.up <= r.hi) << where;
        const double margin = 0x1p-30 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
        // Tightness is required only for moderate arguments clear of every pole by more than the
        // margin.
        if (std::fabs(a) < 0x1p20 && std::fabs(b) < 0x1p20 && grid.distance(a, b, 1, 2) > margin) {
            ASSERT_TRUE(r.lo == down(ta.nearest) && r.hi == up(tb.nearest)) << where;
        }
    }
}

// Boxes for atan2 and hypot: zeros, infinities and points among them.
double finite(double t) { return std::isfinite(t) ? t : std::copysign(MAXD, t); }

// Ten-way choice of side: a point, zero, a half-line either way, ENTIRE, a side touching zero from
// above or below, or a general pair. Endpoints are finite unless a half-line or ENTIRE is chosen.
Interval random_side(oracle::Draw& draw, std::mt19937_64& rng) {
    const double u = finite(draw.any()), v = finite(draw.any());
    // Adding 0.0 turns a -0 into +0.
    const double lo = std::fmin(u, v) + 0.0, hi = std::fmax(u, v) + 0.0;
    switch (rng() % 10) {
        case 0: return {u + 0.0, u + 0.0};
        case 1: return {0, 0};
        case 2: return {-INF, hi};
        case 3: return {lo, INF};
        case 4: return ENTIRE;
        case 5: return {0, std::fabs(u)};
        case 6: return {-std::fabs(u) + 0.0, 0};
        default: return {lo, hi};
    }
}

// Infinite ends are replaced by ±MAXD, and u in [0, 1) uses 53 random bits. The outer fmin/fmax
// keep the result within [lo, hi] whatever the scaling produces.
double random_inside(const Interval& x, std::mt19937_64& rng) {
    const double lo = std::fmax(x.lo, -MAXD), hi = std::fmin(x.hi, MAXD);
    const double u = std::ldexp(static_cast<double>(rng() >> 11), -53);
    return std::fmin(hi, std::fmax(lo, lo + (hi / 2 - lo / 2) * 2 * u));
}

TEST(TrigOracle, Atan2) {
    oracle::Binary64 mp;
    PiGrid grid;
    // The binary64 pair around pi, used as the bound a result meeting the cut must reach on both
    // sides.
    const Interval pi_bounds = grid.enclosure(1, 1);
    oracle::Draw draw(21);
    std::mt19937_64 rng(22);
    for (int i = 0; i < testing_support::iterations(100'000); ++i) {
        const Interval y = random_side(draw, rng), x = random_side(draw, rng);
        const Interval r = atan2(y, x);
        const std::string where = "atan2" + show(y) + show(x) + " gave " + show(r);
        ASSERT_TRUE(canonical(r) && -PI_UP <= r.lo && r.hi <= PI_UP) << where;
        // Y straddling zero with x reaching zero or below means the box meets the cut or the
        // origin. The result must then cover -pi to pi.
        if (y.lo <= 0 && 0 <= y.hi && x.lo <= 0) {  // meets the negative x axis or the origin
            ASSERT_TRUE(r.lo <= -pi_bounds.hi && pi_bounds.hi <= r.hi) << where;
            continue;
        }
        // Clear of the cut: the angle's extremes over the box lie at its corners.
        double lo = INF, hi = -INF;
        // The four corners' directed roundings bound the exact range there.
        for (double yc : {y.lo, y.hi})
            for (double xc : {x.lo, x.hi}) {
                const auto v = mp.around(mpfr_atan2, yc, xc);
                lo = std::fmin(lo, v.down);
                hi = std::fmax(hi, v.up);
            }
        ASSERT_TRUE(r.lo <= lo && hi <= r.hi) << where;
        // A random interior point must also be covered, on top of the corners.
        const double yi = random_inside(y, rng), xi = random_inside(x, rng);
        const auto vi = mp.around(mpfr_atan2, yi, xi);
        ASSERT_TRUE(r.lo <= vi.down && vi.up <= r.hi) << where << " at " << yi << ", " << xi;
        // A point box must be tight: its nearest value stepped once each way.
        if (y.lo == y.hi && x.lo == x.hi) {
            const auto v = mp.around(mpfr_atan2, y.lo, x.lo);
            ASSERT_TRUE(r.lo == down(v.nearest) && r.hi == up(v.nearest)) << where;
        }
    }
}

// atan2 picks the two extreme corners from the signs of the box's edges: its
// result is the one of evaluating all four corners and selecting.
TEST(TrigOracle, Atan2ChoosesTheExtremeCorners) {
    oracle::Draw draw(23);
    std::mt19937_64 rng(23);
    int compared = 0;
    for (int i = 0; i < 200'000; ++i) {
        const Interval y = random_side(draw, rng), x = random_side(draw, rng);
        // Cut boxes are skipped: there the extremes are not corner values.
        if (is_empty(y) || is_empty(x) || (y.lo <= 0 && 0 <= y.hi && x.lo <= 0)) continue;
        const double c[] = {cr_atan2(y.lo, x.lo), cr_atan2(y.lo, x.hi), cr_atan2(y.hi, x.lo), cr_atan2(y.hi, x.hi)};
        // The expected result is the corners' hull, stepped one ulp outward each side.
        const Interval corners = make_interval(down(*std::min_element(std::begin(c), std::end(c))),
                                               up(*std::max_element(std::begin(c), std::end(c))));
        const Interval r = atan2(y, x);
        ASSERT_TRUE(same_interval(r, corners)) << "atan2(" << show(y) << ", " << show(x) << ") gave " << show(r)
                                               << ", corners " << show(corners);
        ++compared;
    }
    // The skips must leave at least 50 000 comparisons.
    ASSERT_GT(compared, 50'000);
}

TEST(TrigOracle, Hypot) {
    oracle::Binary64 mp;
    oracle::Draw draw(31);
    std::mt19937_64 rng(32);
    // Distance of a side from zero: 0 if it straddles, else the smaller end magnitude. For [-3,
    // -1] that is 1.
    auto nearest_zero = [](const Interval& z) {
        return (z.lo <= 0 && 0 <= z.hi) ? 0.0 : std::fmin(std::fabs(z.lo), std::fabs(z.hi));
    };
    for (int i = 0; i < testing_support::iterations(100'000); ++i) {
        const Interval x = random_side(draw, rng), y = random_side(draw, rng);
        const Interval r = hypot(x, y);
        const std::string where = "hypot" + show(x) + show(y) + " gave " + show(r);
        ASSERT_TRUE(canonical(r) && r.lo >= 0) << where;
        // Smallest at the point of the box nearest the origin, largest at a corner.
        const auto least = mp.around(mpfr_hypot, nearest_zero(x), nearest_zero(y));
        double most = 0;
        for (double xc : {x.lo, x.hi})
            for (double yc : {y.lo, y.hi}) most = std::fmax(most, mp.around(mpfr_hypot, xc, yc).up);
        ASSERT_TRUE(r.lo <= least.down && most <= r.hi) << where;
        const double xi = random_inside(x, rng), yi = random_inside(y, rng);
        const auto vi = mp.around(mpfr_hypot, xi, yi);
        ASSERT_TRUE(r.lo <= vi.down && vi.up <= r.hi) << where;
        if (x.lo == x.hi && y.lo == y.hi) {
            const auto v = mp.around(mpfr_hypot, x.lo, y.lo);
            // A point box is tight, except that lo is clamped at 0.
            ASSERT_TRUE(r.lo == std::fmax(0.0, down(v.nearest)) && r.hi == up(v.nearest)) << where;
        }
    }
}

}  // namespace
