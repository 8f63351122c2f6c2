// The two CORE-MATH variants: the choice made at load, the exported cr_*
// functions, and bit-identical results of both on every function.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "interval_testing.hpp"
#include "kernel/coremath.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

bool same_table(const coremath::Table& x, const coremath::Table& y) {
    return std::memcmp(&x, &y, sizeof(coremath::Table)) == 0;
}

TEST(CoreMath, VariantChosenAtLoadFromTheCpu) {
    const bool v3 = coremath::cpu_runs_x86_64_v3();
    EXPECT_TRUE(same_table(coremath::active, v3 ? coremath::X86_64_V3 : coremath::BASELINE));
    EXPECT_STREQ(varnelo_coremath_variant(), v3 ? "x86-64-v3" : "baseline");
    // Where the variant exists, it is a different code from the baseline.
#if defined(__x86_64__)
    EXPECT_FALSE(same_table(coremath::X86_64_V3, coremath::BASELINE));
#endif
}

TEST(CoreMath, ExportedFunctionsCallTheActiveVariant) {
    const testing_support::UsingVariant variant(coremath::BASELINE);
    EXPECT_STREQ(varnelo_coremath_variant(), "baseline");
    EXPECT_EQ(cr_exp(1.0), 0x1.5bf0a8b145769p+1);
    EXPECT_EQ(cr_atan2(1.0, 1.0), 0x1.921fb54442d18p-1);
}

// Both variants are correctly rounded, so they agree bit for bit (any NaN
// matching any NaN) on every function and argument; MPFR checks one of them elsewhere.
TEST(CoreMath, VariantsAgreeBitForBit) {
    if (!coremath::cpu_runs_x86_64_v3()) GTEST_SKIP() << "this CPU does not run x86-64-v3 code";
    const coremath::Table& b = coremath::BASELINE;
    const coremath::Table& v = coremath::X86_64_V3;
    oracle::Draw draw(99);
    std::mt19937_64 rng(99);
    long compared = 0, failures = 0;
    const auto agree = [&](const char* name, double x, double y, double r, double s) {
        ++compared;
        const bool identical = std::bit_cast<std::uint64_t>(r) == std::bit_cast<std::uint64_t>(s) || (r != r && s != s);
        if (!identical && ++failures <= 10)
            ADD_FAILURE() << name << std::hexfloat << "(" << x << ", " << y << "): " << r << " vs " << s;
    };
    for (int i = 0; i < 20'000; ++i) {
        const double x = (i % 3 == 0) ? draw.with_exponent(-8, 10) : draw.any();
        const double y = (i % 2 == 0) ? draw.partner(x) : draw.any();
#define VARNELO_AGREE_1(name) agree(#name, x, 0, b.name(x), v.name(x));
#define VARNELO_AGREE_2(name) agree(#name, x, y, b.name(x, y), v.name(x, y));
        VARNELO_COREMATH_FUNCTIONS(VARNELO_AGREE_1, VARNELO_AGREE_2)
#undef VARNELO_AGREE_1
#undef VARNELO_AGREE_2
    }
    EXPECT_EQ(compared, 20'000L * 26);
    EXPECT_EQ(failures, 0);
}

}  // namespace
