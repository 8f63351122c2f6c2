// Directed-rounding primitives and one-ulp steps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "kernel/interval.hpp"
#include "kernel/lanes.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

// A quiet NaN sits among the special values; results are compared through oracle::same rather than
// ==, because a NaN never equals itself under ==.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double TINY = MIN_SUBNORMAL;

// next_up and next_down must agree with std::nextafter toward +INF and -INF on zeros, the smallest
// subnormal, the normal boundary 0x1p-1022, MAXD, the infinities and NaN.
TEST(NextStep, MatchesNextafterOnSpecialValues) {
    const double values[] = {0.0, -0.0, TINY, -TINY, MAXD, -MAXD, INF, -INF, 1.0, -1.0,
                             0x1p-1022, -0x1p-1022, 0x1.fffffffffffffp-1023, 0x1p-1074 * 3, NaN};
    for (double x : values) {
        const double up = next_up(x), down = next_down(x);
        const double ref_up = std::nextafter(x, INF), ref_down = std::nextafter(x, -INF);
        // A zero compares equal to zero of either sign, so only signbit can tell -0 from +0 in a
        // result such as next_up(-TINY). For a NaN input the sign check is skipped.
        EXPECT_TRUE(oracle::same(up, ref_up) && (std::isnan(x) || std::signbit(up) == std::signbit(ref_up))) << x;
        EXPECT_TRUE(oracle::same(down, ref_down) && (std::isnan(x) || std::signbit(down) == std::signbit(ref_down)))
            << x;
    }
    // Stepping past MAXD gives INF, and stepping up from -INF gives -MAXD: the infinities are
    // reached and left one step from the largest finite value.
    EXPECT_EQ(next_up(MAXD), INF);
    EXPECT_EQ(next_up(-INF), -MAXD);
    EXPECT_EQ(next_down(INF), MAXD);
    EXPECT_EQ(next_up(-0.0), TINY);
    EXPECT_EQ(next_down(0.0), -TINY);
    EXPECT_TRUE(std::isnan(next_up(NaN)) && std::isnan(next_down(NaN)));
}

// One million raw 64-bit patterns from stream 1 reach every class: normals, subnormals, zeros,
// infinities and NaNs with any payload. ASSERT stops at the first mismatch.
TEST(NextStep, MatchesNextafterOnRandomBits) {
    oracle::Draw draw(1);
    for (int i = 0; i < 1'000'000; ++i) {
        const double x = std::bit_cast<double>(draw.bits());
        const double up = next_up(x), ref = std::nextafter(x, INF);
        ASSERT_TRUE(oracle::same(up, ref) && (std::isnan(ref) || std::signbit(up) == std::signbit(ref))) << x;
        // The downward step is checked by value only; the sign of a zero result is not compared
        // here.
        ASSERT_TRUE(oracle::same(next_down(x), std::nextafter(x, -INF))) << x;
    }
}

// The steps take the floating-point sum for most values and the bit
// arithmetic near zero: both ends of every binade, their neighbours, and the
// edges of the sum's range (2^-969, MAXD).
TEST(NextStep, MatchesNextafterAtBinadeEdges) {
    // At most 2098 exponents × 4 candidates × 2 signs = 16784 checks run. The bound of 8000 fails
    // if the skip for non-finite values drops most of them.
    int checked = 0;
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        // The candidates are 2^e, its two neighbours, and 2p - 2^(e-52), the top of the binade.
        // For e = 0 that is 2 - 2^-52. Below e = -1022 the subtracted term rounds to zero, so the
        // fourth candidate becomes 2p.
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, INF), 2 * p - std::ldexp(1.0, e - 52)}) {
            // At e = 1023 the fourth candidate overflows to INF and is skipped.
            if (!std::isfinite(x)) continue;
            for (double v : {x, -x}) {
                ASSERT_TRUE(oracle::same(next_up(v), std::nextafter(v, INF))) << std::hexfloat << v;
                ASSERT_TRUE(oracle::same(next_down(v), std::nextafter(v, -INF))) << std::hexfloat << v;
                // The sign bit is compared for the upward step so that a zero result from a
                // negative input must keep nextafter's sign.
                ASSERT_EQ(std::signbit(next_up(v)), std::signbit(std::nextafter(v, INF))) << std::hexfloat << v;
                ++checked;
            }
        }
    }
    ASSERT_GT(checked, 8000);
    // These are the ends of the range where the step is taken as a floating-point sum: MAXD,
    // 2^-969, and the largest value below 2^-969, in both signs.
    for (double v : {MAXD, -MAXD, 0x1p-969, -0x1p-969, 0x1.fffffffffffffp-970, -0x1.fffffffffffffp-970}) {
        EXPECT_EQ(next_up(v), std::nextafter(v, INF)) << std::hexfloat << v;
        EXPECT_EQ(next_down(v), std::nextafter(v, -INF)) << std::hexfloat << v;
    }
}

// The lane forms step bit patterns, across the sign bit and the top of the
// positive patterns too (NaNs with every payload bit set): each lane exactly
// as the scalar step, with no overflow in the pattern arithmetic.
TEST(NextStep, LanesStepEachLaneAsTheScalarBitArithmetic) {
    // 0x7fffffffffffffff is the highest pattern with the sign bit clear, a NaN with every payload
    // bit set. One more as an integer would be the pattern of -0.0.
    const double max_payload = std::bit_cast<double>(std::uint64_t{0x7fffffffffffffff});
    std::vector<double> values = {0.0, -0.0, TINY, -TINY, MAXD, -MAXD, INF, -INF, 1.0, -1.0, NaN,
                                  -NaN, max_payload, -max_payload, 0x1p-1022, -0x1p-1022};
    oracle::Draw draw(2);
    for (int i = 0; i < 1000; ++i) values.push_back(std::bit_cast<double>(draw.bits()));
    // The comparisons are made on bit patterns, so the sign of a zero and the payload of a NaN
    // must match exactly.
    auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    // A two-wide window slides over the list, so each value except the first and last is tested in
    // both lane 0 and lane 1, each time beside a different neighbour. Writing i + 2 <= size keeps
    // the bound free of unsigned underflow.
    for (std::size_t i = 0; i + 2 <= values.size(); ++i) {
        const double* x = &values[i];
        const lanes::D2 up = lanes::next_up(lanes::D2{x[0], x[1]});
        const lanes::D2 down = lanes::next_down(lanes::D2{x[0], x[1]});
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(bits(up[k]), bits(next_up_by_bits(x[k]))) << std::hexfloat << x[k];
            // The downward lane step is checked against the upward scalar step by symmetry:
            // next_down(x) = -next_up(-x).
            ASSERT_EQ(bits(down[k]), bits(-next_up_by_bits(-x[k]))) << std::hexfloat << x[k];
        }
        // a positive error steps a nonzero finite value up, a zero one keeps it
        if (x[0] != 0 && std::isfinite(x[0])) {
            // The error vector {1.0, 0.0} gives lane 0 a positive error, which must step it up
            // one, and lane 1 a zero error, which must leave it unchanged. Zero and non-finite x
            // were excluded just above.
            const lanes::D2 stepped = lanes::up(lanes::D2{x[0], x[0]}, lanes::D2{1.0, 0.0});
            ASSERT_EQ(bits(stepped[0]), bits(next_up(x[0]))) << std::hexfloat << x[0];
            ASSERT_EQ(bits(stepped[1]), bits(x[0])) << std::hexfloat << x[0];
        }
    }
}

// Each comparison is bitwise on both endpoints, so a -0 where +0 is expected counts as a
// difference.
TEST(MakeInterval, CanonicalForms) {
    auto same_interval = [](Interval a, Interval b) {
        return std::bit_cast<std::uint64_t>(a.lo) == std::bit_cast<std::uint64_t>(b.lo) &&
               std::bit_cast<std::uint64_t>(a.hi) == std::bit_cast<std::uint64_t>(b.hi);
    };
    // A reversed pair, a pair with both endpoints at the same infinity, or any NaN endpoint
    // collapses to the EMPTY constant.
    EXPECT_TRUE(same_interval(make_interval(2, 1), EMPTY));
    EXPECT_TRUE(same_interval(make_interval(INF, INF), EMPTY));
    EXPECT_TRUE(same_interval(make_interval(-INF, -INF), EMPTY));
    EXPECT_TRUE(same_interval(make_interval(NaN, 1), EMPTY));
    EXPECT_TRUE(same_interval(make_interval(1, NaN), EMPTY));
    // A -0 endpoint is stored as +0, so [-0, -0] becomes [0, 0].
    EXPECT_TRUE(same_interval(make_interval(-0.0, -0.0), Interval{0.0, 0.0}));
    EXPECT_TRUE(same_interval(make_interval(-INF, INF), ENTIRE));
    // is_empty accepts a NaN pair as well as the EMPTY constant.
    EXPECT_TRUE(is_empty(Interval{NaN, NaN}));
    EXPECT_TRUE(is_empty(EMPTY));
}

// A Case holds one directed binary primitive, its two operands and the exact double it must
// return.
struct Case {
    double (*f)(double, double);
    double a, b, expected;
};

TEST(Directed, EdgeCases) {
    // The cases pair a down and an up rounding of one operation. When a positive result overflows,
    // the down rounding gives MAXD and the up rounding gives INF. 2^-600 × 2^-600 = 2^-1200 lies
    // below TINY, so mul_down gives 0 and mul_up gives TINY. 1 + 2^-60 rounds down to 1 and up to
    // 1 + 2^-52.
    const Case cases[] = {
        {add_down, 1, 0x1p-60, 1},
        {add_up, 1, 0x1p-60, 1 + 0x1p-52},
        {add_down, MAXD, MAXD, MAXD},
        {add_up, MAXD, MAXD, INF},
        {add_up, -MAXD, -MAXD, -MAXD},
        {add_down, -MAXD, -MAXD, -INF},
        {add_down, INF, 1, INF},
        {add_up, -INF, 1, -INF},
        {sub_down, MAXD, -MAXD, MAXD},
        {sub_up, -MAXD, MAXD, -MAXD},
        {sub_down, INF, 1, INF},
        {sub_up, 1, INF, -INF},
        {sub_down, 1, 0x1p-60, 1 - 0x1p-53},
        {sub_up, 1, 0x1p-60, 1},
        {mul_down, 0.1, 3, 0x1.3333333333333p-2},
        {mul_up, 0.1, 3, 0x1.3333333333334p-2},
        {mul_down, 1e200, 1e200, MAXD},
        {mul_up, 1e200, 1e200, INF},
        {mul_down, -1e200, 1e200, -INF},
        {mul_up, -1e200, 1e200, -MAXD},
        {mul_down, 0x1p-600, 0x1p-600, 0},
        {mul_up, 0x1p-600, 0x1p-600, TINY},
        {mul_down, -0x1p-600, 0x1p-600, -TINY},
        {mul_up, -0x1p-600, 0x1p-600, 0},
        {mul_down, INF, 2, INF},
        {mul_up, -INF, 2, -INF},
        {div_down, 1, 3, 0x1.5555555555555p-2},
        {div_up, 1, 3, 0x1.5555555555556p-2},
        {div_down, 0x1p-1000, 0x1p100, 0},
        {div_up, 0x1p-1000, 0x1p100, TINY},
        {div_up, 0x1p-1000, 0x1p1000, TINY},
        {div_down, 0x1p-1000, 0x1p1000, 0},
        {div_down, -0x1p-1000, 0x1p1000, -TINY},
        {div_up, -0x1p-1000, 0x1p1000, 0},
        {div_down, 1e300, 1e-300, MAXD},
        {div_up, 1e300, 1e-300, INF},
        {div_down, 1, INF, 0},
        {div_up, -1, INF, 0},
        {div_down, 6, -3, -2},
    };
    // EXPECT_EQ treats 0 and -0 as equal, so these cases do not fix the sign of a zero result.
    for (const Case& c : cases) EXPECT_EQ(c.f(c.a, c.b), c.expected) << c.a << " " << c.b;
    // The square root of 2 is irrational, so its down and up roundings are neighbouring doubles.
    EXPECT_EQ(sqrt_down(2), 0x1.6a09e667f3bccp+0);
    EXPECT_EQ(sqrt_up(2), 0x1.6a09e667f3bcdp+0);
    EXPECT_EQ(sqrt_down(4), 2);
    EXPECT_EQ(sqrt_up(4), 2);
    EXPECT_EQ(sqrt_up(0), 0);
    // The root of TINY = 2^-1074 is exactly 2^-537, so both roundings give the same value.
    EXPECT_EQ(sqrt_down(TINY), 0x1p-537);
    EXPECT_EQ(sqrt_up(TINY), 0x1p-537);
    EXPECT_EQ(sqrt_up(INF), INF);
    EXPECT_EQ(sqrt_down(INF), INF);
}

// Randomized comparison with the exact reference over a million operand
// pairs per primitive.
using Primitive = double (*)(double, double);

// A Binary holds a down/up pair of primitives and the MPFR operation whose RNDD and RNDU roundings
// they must reproduce.
struct Binary {
    const char* name;
    Primitive down, up;
    oracle::Binary64::Op2 exact;
};

class DirectedRandom : public ::testing::TestWithParam<Binary> {};

// With seed 42 every run sees the same million operand pairs. Each pair must give exactly MPFR's
// downward and upward roundings of the exact result.
TEST_P(DirectedRandom, TightestAgainstMpfr) {
    const Binary& p = GetParam();
    oracle::Binary64 ref;
    oracle::Draw draw(42);
    long mismatches = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const double a = draw.any();
        const double b = draw.partner(a);
        const double exp_down = ref.apply(p.exact, a, b, MPFR_RNDD);
        const double exp_up = ref.apply(p.exact, a, b, MPFR_RNDU);
        const double got_down = p.down(a, b), got_up = p.up(a, b);
        if (!oracle::same(got_down, exp_down) || !oracle::same(got_up, exp_up)) {
            // Only the first ten mismatches are printed in hexfloat; the rest are counted, so a
            // systematic error cannot flood the log.
            if (++mismatches <= 10)
                ADD_FAILURE() << p.name << "(" << std::hexfloat << a << ", " << b << "): got [" << got_down << ", "
                              << got_up << "], exact [" << exp_down << ", " << exp_up << "]";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// One test instance is made per operation, named by its name field, for example
// DirectedRandom/TightestAgainstMpfr/add.
INSTANTIATE_TEST_SUITE_P(Primitives, DirectedRandom,
                         ::testing::Values(Binary{"add", add_down, add_up, mpfr_add},
                                           Binary{"sub", sub_down, sub_up, mpfr_sub},
                                           Binary{"mul", mul_down, mul_up, mpfr_mul},
                                           Binary{"div", div_down, div_up, mpfr_div}),
                         [](const auto& info) { return std::string(info.param.name); });

// Square root takes one operand, so it gets its own loop with stream 7 instead of a row in the
// table above.
TEST(DirectedRandom, SqrtTightestAgainstMpfr) {
    oracle::Binary64 ref;
    oracle::Draw draw(7);
    long mismatches = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        double a = std::fabs(draw.any());
        if (i % 4 == 0) {  // perfect squares, including tiny ones
            const double r = std::fabs(draw.short_value());
            a = r * r;
        }
        // !(a > 0) skips zero and NaN, and INF is skipped as well, so only positive finite
        // arguments are compared.
        if (!(a > 0) || a == INF) continue;
        const double d = sqrt_down(a), u = sqrt_up(a);
        const double ed = ref.apply(mpfr_sqrt, a, MPFR_RNDD), eu = ref.apply(mpfr_sqrt, a, MPFR_RNDU);
        if (!oracle::same(d, ed) || !oracle::same(u, eu))
            if (++mismatches <= 10) ADD_FAILURE() << "sqrt(" << std::hexfloat << a << ")";
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
