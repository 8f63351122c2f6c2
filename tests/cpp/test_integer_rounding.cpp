// Rounding to integers and sign: endpoints against MPFR, decorations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::has_negative_zero;
using testing_support::show;

using D = Decoration;
using Bare = Interval (*)(const Interval&);
using Decorated = DecoratedInterval (*)(const DecoratedInterval&);

// Each entry ties a function name to its bare and decorated overloads and to the MPFR routine that
// gives its exact result.
struct Function {
    const char* name;
    Bare bare;
    Decorated decorated;
    int (*exact)(mpfr_ptr, mpfr_srcptr);  // nullptr for sign
};

// The Bare and Decorated pointer types pick the intended overloads of each name. round is checked
// against mpfr_roundeven, which rounds ties to even, and round_ties_to_away against mpfr_round,
// which rounds ties away from zero.
const Function FUNCTIONS[] = {
    {"floor", floor, floor, mpfr_floor},
    {"ceil", ceil, ceil, mpfr_ceil},
    {"trunc", trunc, trunc, mpfr_trunc},
    {"round", round, round, mpfr_roundeven},
    {"round_ties_to_away", round_ties_to_away, round_ties_to_away, mpfr_round},
    {"sign", sign, sign, nullptr},
};

// The search is linear, and an unknown name throws, so a misspelt case fails loudly instead of
// testing nothing.
const Function& by_name(const std::string& name) {
    for (const Function& f : FUNCTIONS)
        if (name == f.name) return f;
    throw std::logic_error(name);
}

struct Case {
    const char* function;
    Interval x, expected;
    Decoration decoration;  // of the result for a com (or dac, if unbounded) argument
};

TEST(IntegerRounding, FixedCases) {
    // This is the largest double below 0.5; adding 0.5 to it rounds to 1 in binary64, yet
    // ties-away rounding must still give 0.
    const double BELOW_HALF = 0.49999999999999994;
    // The result is dac when the function is constant on the whole argument, as floor is on [1,
    // 1.5], and def when it jumps inside it, as floor does at 0 and 1 on [-0.5, 2.5]. Above 2^52
    // every double is an integer, so 2^52 + 1 comes back unchanged.
    const Case cases[] = {
        {"floor", {-0.5, 2.5}, {-1, 2}, D::def},
        {"floor", {1, 1.5}, {1, 1}, D::dac},
        {"floor", {0.2, 0.7}, {0, 0}, D::dac},
        {"floor", ENTIRE, ENTIRE, D::def},
        {"floor", {2.5, INF}, {2, INF}, D::def},
        {"floor", {-INF, -0.5}, {-INF, -1}, D::def},
        {"floor", {-0.0, 0.0}, {0, 0}, D::dac},
        {"ceil", {-0.5, -0.2}, {0, 0}, D::dac},
        {"ceil", {0.2, 1.5}, {1, 2}, D::def},
        {"trunc", {-0.5, 0.5}, {0, 0}, D::dac},
        {"trunc", {-2.7, 3.9}, {-2, 3}, D::def},
        {"round", {0.5, 2.5}, {0, 2}, D::def},
        {"round", {-1.5, -0.5}, {-2, 0}, D::def},
        {"round", {0x1p52 + 1, 0x1p52 + 1}, {0x1p52 + 1, 0x1p52 + 1}, D::dac},
        {"round_ties_to_away", {0.5, 2.5}, {1, 3}, D::def},
        {"round_ties_to_away", {-2.5, -0.5}, {-3, -1}, D::def},
        {"round_ties_to_away", {BELOW_HALF, BELOW_HALF}, {0, 0}, D::dac},
        {"round_ties_to_away", {-BELOW_HALF, 1.4999999999999998}, {0, 1}, D::def},
        {"round_ties_to_away", {0x1p52 + 1, 0x1p53}, {0x1p52 + 1, 0x1p53}, D::def},
        {"round_ties_to_away", {-INF, MAXD}, {-INF, MAXD}, D::def},
        {"sign", {0, 5}, {0, 1}, D::def},
        {"sign", {1, 5}, {1, 1}, D::dac},
        {"sign", {-3, 0}, {-1, 0}, D::def},
        {"sign", {0, 0}, {0, 0}, D::dac},
        {"sign", {-INF, -1}, {-1, -1}, D::dac},
        {"sign", ENTIRE, {-1, 1}, D::def},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const Case& k : cases) {
        const Function& f = by_name(k.function);
        const Interval got = f.bare(k.x);
        EXPECT_TRUE(same_interval(got, k.expected)) << k.function << show(k.x) << " = " << show(got);
        // Rounding may not produce -0: ceil of [-0.5, -0.2] must be +0.
        EXPECT_FALSE(has_negative_zero(got)) << k.function << show(k.x);
        // dx carries the fresh decoration of the argument that the Case decoration column assumes.
        const DecoratedInterval dx = with_new_decoration(k.x);
        const DecoratedInterval dr = f.decorated(dx);
        // The decorated version must compute the same interval as the bare one.
        EXPECT_TRUE(same_interval(dr.interval, got)) << k.function << show(k.x);
        EXPECT_EQ(dr.decoration, k.decoration) << k.function << show(k.x);
    }
}

TEST(IntegerRounding, EmptyAndDecorationPropagation) {
    for (const Function& f : FUNCTIONS) {
        EXPECT_TRUE(is_empty(f.bare(EMPTY))) << f.name;
        // NaN ends are read as the empty set.
        EXPECT_TRUE(is_empty(f.bare(Interval{NAN, NAN}))) << f.name;
        const DecoratedInterval empty = f.decorated({EMPTY, D::trv});
        EXPECT_TRUE(is_empty(empty.interval) && empty.decoration == D::trv) << f.name;
        const DecoratedInterval nai = f.decorated(NAI);
        EXPECT_TRUE(is_empty(nai.interval) && nai.decoration == D::ill) << f.name;
        // The input decoration caps the result: a constant piece stays def or trv.
        EXPECT_EQ(f.decorated({{1, 1}, D::def}).decoration, D::def) << f.name;
        EXPECT_EQ(f.decorated({{1, 1}, D::trv}).decoration, D::trv) << f.name;
        EXPECT_EQ(f.decorated({{1, 1}, D::com}).decoration, D::dac) << f.name;  // never com
        // Every function jumps somewhere in [-1.5, 1.5], so a dac input drops to def.
        EXPECT_EQ(f.decorated({{-1.5, 1.5}, D::dac}).decoration, D::def) << f.name;
        const DecoratedInterval ill = f.decorated({{1.5, 1.5}, D::ill});  // the interval is still computed
        EXPECT_EQ(ill.decoration, D::ill) << f.name;
        EXPECT_FALSE(is_empty(ill.interval)) << f.name;
    }
}

// Every endpoint against MPFR's exact integer rounding (sign by comparison),
// on values drawn around halves, integers, subnormals and the 2^52 boundary.
TEST(IntegerRounding, EndpointsAgainstMpfr) {
    // A fixed seed keeps the 200,000 draws the same on every run.
    oracle::Draw draw(11);
    mpfr_t v, r;
    // 64 bits hold any double exactly, and an integer rounding of a double fits in 53 bits, so
    // mpfr_get_d below loses nothing.
    mpfr_inits2(64, v, r, static_cast<mpfr_ptr>(nullptr));
    long checked = 0, mismatches = 0;
    for (int i = 0; i < 200'000; ++i) {
        double e = 0;
        // The draws cycle through five regions, one per residue of i modulo 5.
        switch (i % 5) {
            case 0: e = draw.any(); break;
            // Multiples of 0.5 from 0 to 1023.5, with a random sign.
            case 1: e = draw.sign(static_cast<double>(draw.bits() % 2048) / 2); break;  // halves and integers
            case 2:  // just off a half or an integer
                e = draw.sign(static_cast<double>(draw.bits() % 2048) / 2 + (draw.bits() % 2 ? 1e-16 : -1e-16));
                break;
            case 3: e = draw.with_exponent(50, 54); break;
            default: e = draw.with_exponent(-3, 3); break;
        }
        double lo = e, hi = draw.partner(e);
        if (!(lo <= hi)) std::swap(lo, hi);
        // This skips pairs that stay unordered, which means NaNs, and intervals with both ends at
        // the same infinity.
        if (!(lo <= hi) || lo == INF || hi == -INF) continue;
        const Interval x{lo, hi};
        for (const Function& f : FUNCTIONS) {
            double want[2];
            const double ends[2] = {lo, hi};
            for (int k = 0; k < 2; ++k) {
                if (f.exact == nullptr) {
                    // sign is computed by comparison, so either zero gives 0.
                    want[k] = ends[k] > 0 ? 1.0 : ends[k] < 0 ? -1.0 : 0.0;
                } else {
                    mpfr_set_d(v, ends[k], MPFR_RNDN);
                    f.exact(r, v);
                    // Adding 0.0 maps the -0 that MPFR can return, for example for ceil of -0.3,
                    // to +0.
                    want[k] = mpfr_get_d(r, MPFR_RNDN) + 0.0;
                }
            }
            const Interval got = f.bare(x);
            ++checked;
            // Every mismatch is counted, but only the first ten are reported, to keep the output
            // short.
            if (!(got.lo == want[0] && got.hi == want[1] && !has_negative_zero(got)) && ++mismatches <= 10)
                ADD_FAILURE() << f.name << show(x) << " = " << show(got) << ", exact [" << want[0] << ", " << want[1]
                              << "]";
        }
    }
    mpfr_clears(v, r, static_cast<mpfr_ptr>(nullptr));
    EXPECT_EQ(mismatches, 0);
    // 200,000 draws times six functions, less the few skipped pairs, must exceed 500,000 checks.
    EXPECT_GT(checked, 500'000);
}

}  // namespace
