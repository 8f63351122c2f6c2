// Exact sums: the long accumulator and the interval sum against MPFR's
// correctly rounded sum, on sums built to cancel, to overflow in their
// partial sums, to land in the subnormals and to cross the accumulator's
// normalisation blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "array/long_accumulator.hpp"
#include "array/reduce.hpp"
#include "interval_testing.hpp"
#include "iterations.hpp"
#include "oracle.hpp"

using namespace varnelo;
using testing_support::identical;
using testing_support::iterations;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double TINY = MIN_SUBNORMAL;

// The exact sum of the values rounded to binary64 in direction rnd (MPFR's
// correctly rounded sum in binary64's exponent range), zero as +0.
double reference_sum(const std::vector<double>& x, mpfr_rnd_t rnd) {
    oracle::Binary64 range;  // binary64's exponent range
    std::vector<__mpfr_struct> terms(x.size());
    std::vector<mpfr_ptr> pointers;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mpfr_init2(&terms[i], 53);
        mpfr_set_d(&terms[i], x[i], MPFR_RNDN);
        pointers.push_back(&terms[i]);
    }
    mpfr_t r;
    mpfr_init2(r, 53);
    const int ternary = mpfr_sum(r, pointers.data(), static_cast<unsigned long>(x.size()), rnd);
    mpfr_subnormalize(r, ternary, rnd);
    const double d = mpfr_get_d(r, rnd) + 0.0;
    mpfr_clear(r);
    for (auto& t : terms) mpfr_clear(&t);
    return d;
}

std::string text(const std::vector<double>& x) {
    std::string s;
    char buffer[40];
    for (double v : x) {
        std::snprintf(buffer, sizeof buffer, "%a ", v);
        s += buffer;
    }
    return s.size() > 2000 ? s.substr(0, 2000) + "..." : s;
}

void expect_exact_sums(array::LongAccumulator& acc, const std::vector<double>& x) {
    acc.add(x.data(), x.size());
    const double down = acc.take_down();
    acc.add(x.data(), x.size());
    const double up = acc.take_up();
    const double want_down = reference_sum(x, MPFR_RNDD), want_up = reference_sum(x, MPFR_RNDU);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(down), std::bit_cast<std::uint64_t>(want_down))
        << std::hexfloat << down << " != " << want_down << " for " << text(x);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(up), std::bit_cast<std::uint64_t>(want_up))
        << std::hexfloat << up << " != " << want_up << " for " << text(x);
}

struct Case {
    const char* what;
    std::vector<double> terms;
    double down, up;
};

TEST(LongAccumulator, SpecialCases) {
    const double big = 0x1p1023;
    const Case cases[] = {
        {"no terms", {}, 0, 0},
        {"cancelling across magnitudes", {1e16, 1e-13, 1, -1, -1e-13, -1e16}, 0, 0},
        {"overflowing partial sum", {1e308, 1e308, -1e308}, 1e308, 1e308},
        {"beyond MAXD", {MAXD, MAXD, MAXD}, MAXD, INF},
        {"below -MAXD", {-MAXD, -MAXD}, -INF, -MAXD},
        {"MAXD plus less than half its ulp", {MAXD, 0x1p970}, MAXD, INF},
        {"back from beyond MAXD", {big, big, big, -big, -big, -MAXD}, -MAXD + big, -MAXD + big},
        {"subnormal cancellation", {TINY, -TINY, 3 * TINY}, 3 * TINY, 3 * TINY},
        {"one and the smallest subnormal", {1, TINY}, 1, std::nextafter(1.0, 2.0)},
        {"minus one and the smallest subnormal", {-1, -TINY}, std::nextafter(-1.0, -2.0), -1},
        {"negative zeros", {-0.0, -0.0}, 0, 0},
        {"a lower infinity", {1, -INF, 2}, -INF, -INF},
        {"an upper infinity", {1, INF}, INF, INF},
        {"infinities of both signs", {INF, -INF}, NaN, NaN},
        {"NaN", {1, NaN}, NaN, NaN},
    };
    array::LongAccumulator acc;
    for (const Case& c : cases) {
        acc.add(c.terms.data(), c.terms.size());
        const double down = acc.take_down();
        acc.add(c.terms.data(), c.terms.size());
        const double up = acc.take_up();
        EXPECT_TRUE(oracle::same(down, c.down) && oracle::same(up, c.up))
            << c.what << ": " << std::hexfloat << down << ", " << up;
        EXPECT_FALSE(std::signbit(down) && down == 0) << c.what;
        if (!std::isnan(c.down)) expect_exact_sums(acc, c.terms);
    }
}

// Sums far beyond MAXD that come back: the carries reach the accumulator's
// last digit, and the terms cross several normalisation blocks.
TEST(LongAccumulator, ManyTermsBeyondTheRange) {
    std::vector<double> x(20000, MAXD);
    x.insert(x.end(), 20000, -MAXD);
    x.push_back(0x1p-1070);
    array::LongAccumulator acc;
    expect_exact_sums(acc, x);
    x.pop_back();
    x.resize(30000);  // 20000 MAXD and 10000 -MAXD: 10000 MAXD
    acc.add(x.data(), x.size());
    EXPECT_EQ(acc.take_down(), MAXD);
    acc.add(x.data(), x.size());
    EXPECT_EQ(acc.take_up(), INF);
}

double finite(double v) { return std::isfinite(v) ? v : std::copysign(MAXD, v); }

// Terms that cancel: random values from the hard regions, each followed at a
// random later place by its negation or a neighbour of it, with a few
// survivors; lengths cross the accumulator's block of 512 terms. One
// accumulator serves every sum, so each must leave it empty.
TEST(LongAccumulator, RandomCancellingSums) {
    oracle::Draw draw(2024);
    std::mt19937_64 rng(15);
    array::LongAccumulator acc;
    for (int round = 0; round < iterations(2000); ++round) {
        const std::size_t n = rng() % 4 == 0 ? rng() % 1500 : rng() % 24;
        std::vector<double> x;
        while (x.size() < n) {
            const double v = finite(draw.any());
            x.push_back(v);
            switch (rng() % 4) {
                case 0: x.push_back(-v); break;
                case 1: x.push_back(finite(-std::nextafter(v, rng() % 2 ? INF : -INF))); break;
                case 2: x.push_back(finite(draw.partner(v))); break;
                default: break;
            }
        }
        std::shuffle(x.begin(), x.end(), rng);
        expect_exact_sums(acc, x);
        if (HasFailure()) return;
    }
}

// Short rows (one and two terms take the kernel's addition) and longer ones,
// against MPFR's sums of the ends.
TEST(IntervalSum, RandomRowsAreTightest) {
    oracle::IntervalDraw draw(1788);
    array::LongAccumulator lower, upper;
    for (int round = 0; round < iterations(3000); ++round) {
        const std::size_t n = static_cast<std::size_t>(round % 7);
        std::vector<double> lo, hi;
        for (std::size_t i = 0; i < n; ++i) {
            oracle::Endpoints e = draw.any();
            if (!(e.lo <= e.hi)) e = {1.0, 2.0};  // empty rows are checked below
            lo.push_back(e.lo);
            hi.push_back(e.hi);
        }
        const Interval got = array::interval_sum(lo.data(), hi.data(), n, lower, upper);
        const double want_lo = reference_sum(lo, MPFR_RNDD), want_hi = reference_sum(hi, MPFR_RNDU);
        EXPECT_TRUE(identical(got, make_interval(want_lo, want_hi))) << got << " for " << text(lo) << "/ " << text(hi);
        if (HasFailure()) return;
    }
}

TEST(IntervalSum, RowsOfIntervals) {
    const double lo[] = {1, -INF, 0.1, 2, -1e308, 3};
    const double hi[] = {2, 0, 0.2, 1, 1e308, 3};
    // rows: {[1,2], [-inf,0]}, {[0.1,0.2], [2,1] (empty)}, {[-1e308,1e308], [3,3]}
    EXPECT_TRUE(identical(array::interval_sum(lo, hi, 2), Interval{-INF, 2}));
    EXPECT_TRUE(identical(array::interval_sum(lo + 2, hi + 2, 2), EMPTY));
    EXPECT_TRUE(identical(array::interval_sum(lo + 4, hi + 4, 2), Interval{-1e308, std::nextafter(1e308, INF)}));
    EXPECT_TRUE(identical(array::interval_sum(lo, hi, 0), Interval{0, 0}));
    const double nan_lo[] = {NaN}, one[] = {1};
    EXPECT_TRUE(identical(array::interval_sum(nan_lo, one, 1), EMPTY));
}

}  // namespace
