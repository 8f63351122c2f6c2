// Monotone elementary functions: fixed cases, decorations, and containment and
// one-ulp tightness against MPFR on random arguments from the hard regions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "interval_testing.hpp"
#include "iterations.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::show;
using testing_support::canonical;

// Both zeros step out to TINY, so a result that is exactly zero shows up as [-TINY, TINY].
constexpr double TINY = MIN_SUBNORMAL;
// Binary64 just above pi/2 and just above pi.
constexpr double HALF_PI_UP = 0x1.921fb54442d19p+0;
constexpr double PI_UP = 0x1.921fb54442d19p+1;

using Bare = Interval (*)(const Interval&);
using Decorated = DecoratedInterval (*)(const DecoratedInterval&);

// What the tests know of each function, independently of the kernel's table:
// its domain [lo, hi] (open or closed at finite edges), direction, evenness
// and the clamps of its range.
struct Function {
    // A Function row holds the name, the bare and decorated kernel entry points, and the MPFR
    // reference.
    const char* name;
    Bare bare;
    Decorated decorated;
    oracle::Binary64::Op1 exact;
    double domain_lo;
    // An open edge is not in the domain. For log, t = 0 is outside; for acosh, t = 1 is inside.
    bool lo_open;
    double domain_hi;
    bool hi_open;
    // When decreasing is set, check_interval swaps the endpoints: the image's lower bound comes
    // from the argument's upper end.
    bool decreasing;
    // When even is set, the argument is folded onto |x| before the bounds are taken. Among the
    // rows, only cosh sets it.
    bool even;
    // range_min and range_max clip the one-step-outward endpoints in check_point. For tanh(25),
    // MPFR's nearest is 1, so hi = min(1, next_up(1)) = 1.
    double range_min;
    double range_max;
};

// The macro fills the first four fields from one name: the string, lambdas calling the Interval
// and DecoratedInterval overloads, and the mpfr_ function of the same name.
#define VARNELO_FN(f) #f, [](const Interval& x) { return varnelo::f(x); }, \
                      [](const DecoratedInterval& x) { return varnelo::f(x); }, mpfr_##f

const Function FUNCTIONS[] = {
    {VARNELO_FN(exp), -INF, false, INF, false, false, false, 0, INF},
    {VARNELO_FN(exp2), -INF, false, INF, false, false, false, 0, INF},
    {VARNELO_FN(exp10), -INF, false, INF, false, false, false, 0, INF},
    {VARNELO_FN(expm1), -INF, false, INF, false, false, false, -1, INF},
    {VARNELO_FN(log), 0, true, INF, false, false, false, -INF, INF},
    {VARNELO_FN(log2), 0, true, INF, false, false, false, -INF, INF},
    {VARNELO_FN(log10), 0, true, INF, false, false, false, -INF, INF},
    {VARNELO_FN(log1p), -1, true, INF, false, false, false, -INF, INF},
    {VARNELO_FN(cbrt), -INF, false, INF, false, false, false, -INF, INF},
    {VARNELO_FN(asin), -1, false, 1, false, false, false, -INF, INF},
    {VARNELO_FN(acos), -1, false, 1, false, true, false, -INF, INF},
    {VARNELO_FN(atan), -INF, false, INF, false, false, false, -INF, INF},
    {VARNELO_FN(sinh), -INF, false, INF, false, false, false, -INF, INF},
    {VARNELO_FN(cosh), -INF, false, INF, false, false, true, 1, INF},
    {VARNELO_FN(tanh), -INF, false, INF, false, false, false, -1, 1},
    {VARNELO_FN(asinh), -INF, false, INF, false, false, false, -INF, INF},
    {VARNELO_FN(acosh), 1, false, INF, false, false, false, 0, INF},
    {VARNELO_FN(atanh), -1, true, 1, true, false, false, -INF, INF},
    {VARNELO_FN(erf), -INF, false, INF, false, false, false, -1, 1},
    {VARNELO_FN(erfc), -INF, false, INF, false, true, false, 0, 2},
};
#undef VARNELO_FN

// The lookup is linear by name and throws for a name missing from the table, so a misspelled case
// fails instead of being skipped.
const Function& fn(const std::string& name) {
    for (const Function& f : FUNCTIONS)
        if (name == f.name) return f;
    throw std::logic_error("no function " + name);
}

// ------------------------------------------------------------ fixed cases

struct Case {
    const char* function;
    Interval x;
    Interval expected;
};

// Even where the exact value is representable, a point argument gives a result one step outward on
// each side. log(1) = 0 gives [-TINY, TINY], and exp(0) = 1 gives [1 - 2^-53, 1 + 2^-52]. An
// argument partly outside the domain is clipped, so asin([-2, 2]) equals asin([-1, 1]). acosh(1) =
// 0 gives [0, TINY] because range_min is 0.
const Case CASES[] = {
    {"log", {1, 1}, {-TINY, TINY}},
    {"sinh", {0, 0}, {-TINY, TINY}},
    {"cbrt", {0, 0}, {-TINY, TINY}},
    {"asinh", {0, 0}, {-TINY, TINY}},
    {"atan", {0, 0}, {-TINY, TINY}},
    {"tanh", {0, 0}, {-TINY, TINY}},
    {"erf", {0, 0}, {-TINY, TINY}},
    {"asin", {0, 0}, {-TINY, TINY}},
    {"atanh", {0, 0}, {-TINY, TINY}},
    {"exp", {0, 0}, {0x1.fffffffffffffp-1, 0x1.0000000000001p+0}},
    {"exp", {-INF, 0}, {0, 0x1.0000000000001p+0}},
    {"expm1", {-INF, 0}, {-1, TINY}},
    {"exp", {710, 711}, {MAXD, INF}},
    {"exp", {-INF, -800}, {0, TINY}},
    {"log", {0, 1}, {-INF, TINY}},
    {"log", {-3, -1}, EMPTY},
    {"log", {0, 0}, EMPTY},
    {"log", {-INF, 0}, EMPTY},
    {"log1p", {-1, 0}, {-INF, TINY}},
    {"log1p", {-3, -1}, EMPTY},
    {"asin", {-2, 2}, {-HALF_PI_UP, HALF_PI_UP}},
    {"asin", {-1, 1}, {-HALF_PI_UP, HALF_PI_UP}},
    {"asin", {2, 3}, EMPTY},
    {"acos", {-1, 1}, {-TINY, PI_UP}},
    {"acos", {1, 1}, {-TINY, TINY}},
    {"acos", {-3, -2}, EMPTY},
    {"acosh", {0, 0.5}, EMPTY},
    {"acosh", {0, 1}, {0, TINY}},
    {"acosh", {1, 1}, {0, TINY}},
    {"atanh", {-1, 1}, ENTIRE},
    {"atanh", {1, 2}, EMPTY},
    {"atanh", {-2, -1}, EMPTY},
    {"cosh", {0, 0}, {1, 0x1.0000000000001p+0}},
    {"tanh", ENTIRE, {-1, 1}},
    {"erf", ENTIRE, {-1, 1}},
    {"erfc", ENTIRE, {0, 2}},
    {"atan", ENTIRE, {-HALF_PI_UP, HALF_PI_UP}},
    {"exp", ENTIRE, {0, INF}},
    {"expm1", ENTIRE, {-1, INF}},
    {"cbrt", ENTIRE, ENTIRE},
    {"sinh", ENTIRE, ENTIRE},
    {"asinh", ENTIRE, ENTIRE},
    {"cosh", ENTIRE, {1, INF}},
    {"acosh", ENTIRE, {0, INF}},
    {"erfc", {30, 40}, {0, TINY}},
    {"tanh", {20, 30}, {0x1.fffffffffffffp-1, 1}},
    {"erf", {-30, -20}, {-1, -0x1.fffffffffffffp-1}},
    // An upper endpoint next_up(-2^-1074) = -0 is stored as +0.
    {"sinh", {-TINY, -TINY}, {-0x1p-1073, 0}},
};

// Each result must match bit for bit and be canonical.
TEST(Elementary, FixedCases) {
    int checked = 0;
    for (const Case& c : CASES) {
        const Interval r = fn(c.function).bare(c.x);
        EXPECT_TRUE(same_interval(r, c.expected)) << c.function << show(c.x) << " gave " << show(r);
        EXPECT_TRUE(canonical(r)) << c.function << show(c.x);
        ++checked;
    }
    ASSERT_GT(checked, 0);
}

TEST(Elementary, EmptyArgumentAndNai) {
    int checked = 0;
    for (const Function& f : FUNCTIONS) {
        EXPECT_TRUE(same_interval(f.bare(EMPTY), EMPTY)) << f.name;
        // An empty argument decorated trv stays trv. NAI comes back empty and ill from every
        // function.
        const DecoratedInterval e = f.decorated({EMPTY, Decoration::trv});
        EXPECT_TRUE(is_empty(e.interval) && e.decoration == Decoration::trv) << f.name;
        const DecoratedInterval n = f.decorated(NAI);
        EXPECT_TRUE(is_empty(n.interval) && n.decoration == Decoration::ill) << f.name;
        ++checked;
    }
    // The count equals the number of FUNCTIONS rows, so adding a row requires updating this
    // number.
    ASSERT_EQ(checked, 20);
}

TEST(Elementary, CoshLowerEndpoint) {
    oracle::Binary64 mp;
    // An argument that straddles zero reaches the minimum cosh(0) = 1 exactly.
    EXPECT_EQ(cosh(Interval{-2, 3}).lo, 1.0);
    // On [-3, -2] cosh decreases. The lower endpoint comes from cosh(2) one step below nearest,
    // and the upper endpoint from cosh(3) one step above.
    const Interval r = cosh(Interval{-3, -2});
    EXPECT_EQ(r.lo, std::nextafter(mp.around(mpfr_cosh, 2).nearest, -INF));
    EXPECT_EQ(r.hi, std::nextafter(mp.around(mpfr_cosh, 3).nearest, INF));
}

// ------------------------------------------------------------ decorations

struct DecoratedCase {
    const char* function;
    Interval x;
    Decoration input;
    Decoration expected;
};

// com survives only when the argument lies inside the domain and the result is bounded. exp on
// [710, 711] reaches INF and drops to dac. An argument reaching outside the domain, or onto an
// open edge as log on [0, 1] does, drops to trv. A weaker input decoration is never raised.
const DecoratedCase DECORATED[] = {
    {"exp", {0, 0}, Decoration::com, Decoration::com},
    {"exp", {710, 711}, Decoration::com, Decoration::dac},
    {"exp", {-INF, 0}, Decoration::dac, Decoration::dac},
    {"exp", {1, 2}, Decoration::def, Decoration::def},
    {"tanh", {1, INF}, Decoration::dac, Decoration::dac},
    {"erf", ENTIRE, Decoration::dac, Decoration::dac},
    {"asin", {-1, 1}, Decoration::com, Decoration::com},
    {"asin", {-2, 2}, Decoration::com, Decoration::trv},
    {"asin", {2, 3}, Decoration::com, Decoration::trv},
    {"acos", {-1.5, 0}, Decoration::com, Decoration::trv},
    {"acos", {0, 1}, Decoration::com, Decoration::com},
    {"log", {0, 1}, Decoration::com, Decoration::trv},
    {"log", {0.5, 1}, Decoration::com, Decoration::com},
    {"log", {-2, -1}, Decoration::com, Decoration::trv},
    {"log", {2, INF}, Decoration::dac, Decoration::dac},
    {"log2", {0, 1}, Decoration::dac, Decoration::trv},
    {"log10", {MIN_SUBNORMAL, 1}, Decoration::com, Decoration::com},
    {"log1p", {-1, 0}, Decoration::com, Decoration::trv},
    {"log1p", {-0.5, 0}, Decoration::com, Decoration::com},
    {"acosh", {0.5, 2}, Decoration::com, Decoration::trv},
    {"acosh", {1, 2}, Decoration::com, Decoration::com},
    {"atanh", {-1, 0}, Decoration::com, Decoration::trv},
    {"atanh", {0, 1}, Decoration::com, Decoration::trv},
    {"atanh", {-0.5, 0.5}, Decoration::com, Decoration::com},
    {"atanh", {1, 2}, Decoration::com, Decoration::trv},
    {"cosh", {-INF, 0}, Decoration::dac, Decoration::dac},
    {"sinh", {710, 711}, Decoration::com, Decoration::dac},
    {"log", {-1, 2}, Decoration::def, Decoration::trv},
    {"cbrt", {-8, 8}, Decoration::trv, Decoration::trv},
};

TEST(Elementary, Decorations) {
    int checked = 0;
    for (const DecoratedCase& c : DECORATED) {
        const Function& f = fn(c.function);
        const DecoratedInterval r = f.decorated({c.x, c.input});
        // The decorated interval must equal the bare result; only the decoration differs.
        EXPECT_TRUE(same_interval(r.interval, f.bare(c.x))) << c.function << show(c.x);
        EXPECT_EQ(r.decoration, c.expected) << c.function << show(c.x) << " " << decoration_name(c.input);
        ++checked;
    }
    ASSERT_GT(checked, 0);
}

// ------------------------------------------------------------ random oracle

// Arguments near the points where the functions change behaviour: domain
// edges, the thresholds of overflow, of gradual and total underflow, and of
// saturation (values rounding to +-1, -1 or 0).
constexpr double HOT_SPOTS[] = {
    0,       1,         -1,       0.5,      709.782,   -708.396, -745.133, 1024,
    -1022,   -1074.5,   308.2547, -307.65,  -323.306,  710.4758, 26.543,   27.226,
    5.9215,  19.0615,   -37.43,   -0x1p-26, 0x1p-1022, 1e300,    MAXD,     0x1.6a09e667f3bcdp+0,
    3.1415926535897931, 1e-300};

// Arguments mixes four sources with equal odds. draw_ supplies values, and rng_, seeded with
// stream + 1, makes the choices between them.
class Arguments {
public:
    explicit Arguments(std::uint64_t stream) : draw_(stream), rng_(stream + 1) {}

    double point() {
        double t;
        switch (rng_() % 4) {
            case 0: t = draw_.any(); break;
            case 1: t = near_hot_spot(); break;
            case 2: t = draw_.with_exponent(-60, 11); break;
            default: t = ulps_from_hot_spot(); break;
        }
        // Non-finite draws become ±MAXD. Adding 0.0 turns -0 into +0 under round-to-nearest.
        return std::isfinite(t) ? t + 0.0 : std::copysign(MAXD, t);  // stored zeros are +0
    }
    // Half of the intervals join two independent points. Each remaining sixth is unbounded below,
    // unbounded above, or narrow.
    Interval interval() {
        switch (rng_() % 6) {
            case 0: return {-INF, point()};
            case 1: return {point(), INF};
            case 2: {
                const double t = point();
                // A narrow interval has width |t|·2^-k with k in 0..59: t = 3 with k = 2 gives [3,
                // 3.75]. When t is zero the width is 2^-k.
                return sorted(t, t + std::ldexp(t == 0 ? 1.0 : std::fabs(t), -static_cast<int>(rng_() % 60)));
            }
            default: return sorted(point(), point());
        }
    }

private:
    static Interval sorted(double a, double b) { return a <= b ? Interval{a, b} : Interval{b, a}; }
    double hot_spot() {
        const double h = HOT_SPOTS[rng_() % std::size(HOT_SPOTS)];
        return (rng_() & 1) ? -h : h;
    }
    double near_hot_spot() {
        const double h = hot_spot();
        const int k = static_cast<int>(rng_() % 60) + 1;
        // offset = (m + 1)·2^-(k+10), with m in 0..1023 and k in 1..60. It runs from 2^-70 up to
        // 1024·2^-11 = 0.5.
        const double offset = std::ldexp(static_cast<double>(rng_() % 1024) + 1, -k - 10);
        // A zero hot spot cannot be scaled relatively, so the offset itself, shrunk by up to
        // 2^-999 and given a random sign, is returned.
        if (h == 0) return draw_.sign(std::ldexp(offset, -static_cast<int>(rng_() % 1000)));
        return h * (1 + ((rng_() & 1) ? offset : -offset));
    }
    // The result is a hot spot moved by 0 to 8 ulps in one random direction.
    double ulps_from_hot_spot() {
        double t = hot_spot();
        const int steps = static_cast<int>(rng_() % 9);
        const bool up = rng_() & 1;
        for (int i = 0; i < steps; ++i) t = std::nextafter(t, up ? INF : -INF);
        return t;
    }
    oracle::Draw draw_;
    std::mt19937_64 rng_;
};

// Point arguments: the result is EMPTY outside the domain; inside it, each
// endpoint is exactly one step outward of MPFR's value rounded to nearest
// (clamped to the range), which proves that the scalar function is correctly
// rounded, and the exact value lies inside.
void check_point(const Function& f, oracle::Binary64& mp, double t) {
    const Interval r = f.bare({t, t});
    // Open edges use strict comparisons, so log(0) and atanh(±1) must give EMPTY.
    const bool in_domain = (f.lo_open ? t > f.domain_lo : t >= f.domain_lo) &&
                           (f.hi_open ? t < f.domain_hi : t <= f.domain_hi);
    if (!in_domain) {
        ASSERT_TRUE(same_interval(r, EMPTY)) << f.name << "(" << std::hexfloat << t << ") gave " << show(r);
        return;
    }
    const auto v = mp.around(f.exact, t);
    ASSERT_TRUE(r.lo <= v.down && v.up <= r.hi) << f.name << "(" << std::hexfloat << t << ") gave " << show(r);
    // The expected endpoints are nearest stepped outward by one, then clipped to the range.
    const double lo = std::fmax(f.range_min, std::nextafter(v.nearest, -INF));
    const double hi = std::fmin(f.range_max, std::nextafter(v.nearest, INF));
    ASSERT_TRUE(r.lo == lo && r.hi == hi) << f.name << "(" << std::hexfloat << t << ") gave " << show(r)
                                          << ", nearest " << v.nearest;
    ASSERT_TRUE(canonical(r)) << f.name << std::hexfloat << t;
}

// Wide arguments: the image of the part inside the domain is bounded by the
// exact values at the clipped endpoints (MPFR gives the limits at infinities
// and at open edges); the result contains it, and an interior point's value.
void check_interval(const Function& f, oracle::Binary64& mp, std::mt19937_64& rng, const Interval& x) {
    const Interval r = f.bare(x);
    const std::string where = std::string(f.name) + show(x) + " gave " + show(r);
    ASSERT_TRUE(canonical(r)) << where;
    double a = x.lo, b = x.hi;
    if (f.even) {
        // After folding, the argument becomes [min|x|, max|x|], or [0, max|x|] when it straddles
        // zero: [-2, 3] becomes [0, 3], and [-3, -2] becomes [2, 3].
        const double m = (a <= 0 && 0 <= b) ? 0.0 : std::fmin(std::fabs(a), std::fabs(b));
        b = std::fmax(std::fabs(a), std::fabs(b));
        a = m;
    }
    // The argument counts as disjoint only when it misses the domain entirely, touching only an
    // open edge included.
    const bool disjoint = (f.lo_open ? b <= f.domain_lo : b < f.domain_lo) ||
                          (f.hi_open ? a >= f.domain_hi : a > f.domain_hi);
    if (disjoint) {
        ASSERT_TRUE(is_empty(r)) << where;
        return;
    }
    // Clipping may leave an infinite or open-edge endpoint; MPFR returns the limit there, such as
    // log(0) = -INF.
    a = std::fmax(a, f.domain_lo);
    b = std::fmin(b, f.domain_hi);
    const auto va = mp.around(f.exact, a);
    const auto vb = mp.around(f.exact, b);
    const double image_lo = f.decreasing ? vb.down : va.down;
    const double image_hi = f.decreasing ? va.up : vb.up;
    ASSERT_TRUE(r.lo <= image_lo && image_hi <= r.hi) << where;
    // The result must also stay within the function's range, even when MPFR's outward bound lies
    // outside it.
    ASSERT_TRUE(r.lo >= f.range_min && r.hi <= f.range_max) << where;
    if (std::isfinite(a) && std::isfinite(b)) {
        // u takes the top 53 bits of a draw, scaled into [0, 1). t is clamped back into [a, b]
        // because the interpolation can round outside it.
        const double u = std::ldexp(static_cast<double>(rng() >> 11), -53);
        const double t = std::fmin(b, std::fmax(a, a + (b - a) * u));
        // At an open edge the function is undefined, so no interior check is made there.
        const bool open_edge = (f.lo_open && t == f.domain_lo) || (f.hi_open && t == f.domain_hi);
        if (!open_edge && std::isfinite(t)) {
            const auto vt = mp.around(f.exact, t);
            ASSERT_TRUE(r.lo <= vt.down && vt.up <= r.hi) << where << " at " << std::hexfloat << t;
        }
    }
}

class ElementaryOracle : public ::testing::TestWithParam<int> {};

TEST_P(ElementaryOracle, ContainsExactImageAndIsOneUlpOutward) {
    const Function& f = FUNCTIONS[GetParam()];
    oracle::Binary64 mp;
    // Each function gets its own stream, so a failure reproduces by index alone.
    Arguments args(0x5eed0000u + static_cast<std::uint64_t>(GetParam()));
    std::mt19937_64 rng(static_cast<std::uint64_t>(GetParam()));
    constexpr int N = testing_support::iterations(100'000);
    for (int i = 0; i < N; ++i) {
        if (i % 2 == 0) {
            check_point(f, mp, args.point());
        } else {
            check_interval(f, mp, rng, args.interval());
        }
        // An ASSERT inside a helper returns only from that helper, so the loop must stop on the
        // flag itself.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, ElementaryOracle,
                         ::testing::Range(0, static_cast<int>(std::size(FUNCTIONS))),
                         [](const ::testing::TestParamInfo<int>& info) { return FUNCTIONS[info.param].name; });

// The point checks with the kernel calling each CORE-MATH variant in turn
// (the x86-64-v3 one where this CPU runs it), whichever was chosen at load.
class VariantOracle : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(VariantOracle, PointsAreOneUlpOutward) {
    const auto [index, v3] = GetParam();
    // The x86-64-v3 case is skipped on CPUs that cannot run it; the baseline case always runs.
    if (v3 && !coremath::cpu_runs_x86_64_v3()) GTEST_SKIP() << "this CPU does not run x86-64-v3 code";
    // variant is held for the whole test body, so every check_point call runs with the chosen
    // variant.
    const testing_support::UsingVariant variant(v3 ? coremath::X86_64_V3 : coremath::BASELINE);
    const Function& f = FUNCTIONS[index];
    oracle::Binary64 mp;
    Arguments args(0x7a7a0000u + static_cast<std::uint64_t>(index));
    for (int i = 0; i < 20'000; ++i) {
        check_point(f, mp, args.point());
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, VariantOracle,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(FUNCTIONS))),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             // Names take the form exp_v3 or exp_baseline.
                             return std::string(FUNCTIONS[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_v3" : "_baseline");
                         });

}  // namespace
