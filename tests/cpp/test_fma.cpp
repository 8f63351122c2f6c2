// Tight fused multiply-add: residual sign, directed scalar fma, interval fma.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "exact.hpp"
#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::show;

// An exact result rounds to itself in both directions, so a zero product gives 0 down, while a
// product just below zero gives -TINY down and 0 up.
constexpr double TINY = MIN_SUBNORMAL;

// exact::Real computes the sign of a·b + c - r without rounding. It is the reference for
// fma_residual_sign.
int exact_residual_sign(double a, double b, double c, double r) {
    return (exact::Real::product(a, b) + c - r).sign();
}

// ------------------------------------------------------------ fixed cases

struct ScalarCase {
    double a, b, c, down, up;
};

TEST(FmaScalar, FixedCases) {
    // The double 0.1 is 0x1.999999999999ap-4; times 10 that is exactly 1 + 2^-54, so 0.1·10 - 1 =
    // 2^-54 in both directions. In the 2^-1030 rows the product 2^-2060 only nudges 2^-940. Its
    // ulp is 2^-992 above, and 2^-993 below, the power of two. 0x1.8p-537·2^-537 + TINY =
    // 2.5·TINY, which lies between 2·TINY and 3·TINY.
    const ScalarCase cases[] = {
        {0.1, 0.3, 0.7, 0.7299999999999999, 0.73},
        {-1, 1, 5, 4, 4},
        {MAXD, 2, -1, MAXD, INF},
        {-MAXD, 2, 1, -INF, -MAXD},
        {0.1, 10, -1, 0x1p-54, 0x1p-54},
        {1, 1, 0x1p-60, 1, 1 + 0x1p-52},                 // addend below half an ulp
        {INF, 2, -1, INF, INF},                           // infinite factor
        {2, 3, -INF, -INF, -INF},                         // infinite addend
        {0, 5, -3, -3, -3},                               // zero factor: the addend exactly
        {0x1p-600, 0x1p-600, 0, 0, TINY},                 // zero addend: the product alone
        {-0x1p-600, 0x1p-600, -0.0, -TINY, 0},
        {0x1p-1030, 0x1p-1030, 0x1p-940, 0x1p-940, 0x1p-940 + 0x1p-992},
        {-0x1p-1030, 0x1p-1030, 0x1p-940, 0x1p-940 - 0x1p-993, 0x1p-940},
        {3, 0x1p1018, -3 * 0x1p1018, 0, 0},               // large product cancelled exactly
        {0x1p1000, 0x1p23, -0x1p1023, 0, 0},
        {0x1p-540, 0x1p-540, -TINY, -TINY, -0.0},         // product below every subnormal
        {0x1.8p-537, 0x1p-537, TINY, 2 * TINY, 3 * TINY}, // subnormal result, inexact
    };
    // The guard fails if the table is ever emptied, so the loop cannot pass vacuously.
    ASSERT_GT(std::size(cases), 0u);
    for (const ScalarCase& k : cases) {
        EXPECT_EQ(fma_down(k.a, k.b, k.c), k.down) << std::hexfloat << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(fma_up(k.a, k.b, k.c), k.up) << std::hexfloat << k.a << " " << k.b << " " << k.c;
    }
}

TEST(FmaResidualSign, FixedCases) {
    // 3·2^1018 is exactly representable, so the product cancels c exactly and the residual is
    // zero.
    EXPECT_EQ(fma_residual_sign(3, 0x1p1018, -3 * 0x1p1018, 0), 0);
    EXPECT_EQ(fma_residual_sign(0x1p-1030, 0x1p-1030, 0x1p-940, 0x1p-940), 1);
    EXPECT_EQ(fma_residual_sign(-0x1p-1030, 0x1p-1030, 0x1p-940, 0x1p-940), -1);
    // a·b + c is exactly below 0.73, matching the scalar case whose up rounding is 0.73.
    EXPECT_EQ(fma_residual_sign(0.1, 0.3, 0.7, 0.73), -1);
    EXPECT_EQ(fma_residual_sign(-1, 1, 5, 4), 0);
    // Product far below the smallest subnormal next to a small addend.
    EXPECT_EQ(fma_residual_sign(-0x1p-1074, 0x1p-1074, TINY, TINY), -1);
    // Large product with a tiny addend and a tiny result.
    EXPECT_EQ(fma_residual_sign(0x1p1000, 0x1p20, -TINY, 0x1p1020), -1);
    // 2^1000·2^20 = 2^1020 is exact, so the residual is just c, with c's sign.
    EXPECT_EQ(fma_residual_sign(0x1p1000, 0x1p20, TINY, 0x1p1020), 1);
}

// ------------------------------------------------------------ random scalar

enum Regime { NORMAL, CANCELLING, LARGE, SMALL, EXACT_RESULT, SUBNORMAL_RESULT, SPECIAL, REGIMES };

// A Triple holds the three operands a, b and c of a·b + c.
struct Triple {
    double a, b, c;
};

// Random triples from one regime: a*b + c with a normal, large (>= 2^1019)
// or small (< 2^-969) product, an addend that nearly cancels the product,
// short operands with exact results, subnormal results and special values.
class TripleDraw {
public:
    explicit TripleDraw(std::uint64_t stream) : d_(stream) {}

    // In the random scalar test, each regime is chosen for one in seven triples.
    Triple next(Regime regime) {
        switch (regime) {
            case NORMAL: {
                // Exponents within ±480 keep the product a normal number.
                const double a = d_.with_exponent(-480, 480);
                const double b = d_.with_exponent(-480, 480);
                return {a, b, pick() ? d_.any() : d_.with_exponent(-1000, 1000)};
            }
            case CANCELLING: {
                const double a = d_.with_exponent(-480, 480);
                const double b = d_.partner(a);
                return {a, b, near_negated(a * b, a, b)};
            }
            case LARGE: {
                int ea = 0;
                const double a = d_.with_exponent(0, 1023);
                std::frexp(a, &ea);
                // b's exponent range is offset by a's frexp exponent, so the product's magnitude
                // is what lands in the large band.
                const double b = d_.with_exponent(1019 - ea + 1, 1025 - ea);
                double c = 0;
                switch (d_.bits() % 5) {
                    case 0: c = d_.subnormal(); break;
                    case 1: c = d_.with_exponent(-1074, -960); break;
                    case 2: c = near_negated(a * b, a, b); break;
                    case 3: c = d_.with_exponent(1000, 1023); break;
                    default: c = d_.any(); break;
                }
                return {a, b, c};
            }
            case SMALL: {
                const int ea = static_cast<int>(d_.bits() % 1100) - 1074;
                const double a = d_.with_exponent(ea, ea);
                // In the small regime, b's bounds also depend on a's exponent ea, which keeps the
                // product below the small threshold.
                const int top = std::max(-1074, -970 - ea);
                const double b = d_.with_exponent(std::max(-1074, -2148 - ea), top);
                double c = 0;
                switch (d_.bits() % 6) {
                    case 0: c = d_.subnormal(); break;
                    case 1: c = d_.with_exponent(-1074, -951); break;
                    case 2: c = d_.with_exponent(-950, -900); break;
                    case 3: c = near_negated(a * b, a, b); break;
                    case 4: c = d_.with_exponent(-1022, -940); break;
                    default: c = d_.any(); break;
                }
                return {a, b, c};
            }
            case EXACT_RESULT:
                return {d_.short_value(), d_.short_value(), pick() ? d_.short_value() : d_.small_integer()};
            case SUBNORMAL_RESULT: {
                const double a = d_.with_exponent(-600, 0);
                int ea = 0;
                std::frexp(a, &ea);
                const double b = d_.with_exponent(-1074 - ea, -1020 - ea);
                return {a, b, pick() ? d_.subnormal() : near_negated(a * b, a, b)};
            }
            default: {
                // The specials include the band edges 0x1p-969 and 0x1p1019, and 0x1p-537, whose
                // square is exactly TINY.
                const double specials[] = {0.0, -0.0, TINY, -TINY, MAXD, -MAXD, INF, -INF, 1.0, -1.0,
                                           0x1p-1022, 0x1p1023, 0x1p-537, 0x1p-969, 0x1p1019};
                auto one = [&] { return specials[d_.bits() % std::size(specials)]; };
                return {pick() ? one() : d_.any(), one(), pick() ? one() : d_.any()};
            }
        }
    }

private:
    bool pick() { return (d_.bits() & 1) != 0; }
    // An addend close to -a*b: its negated rounding, a neighbour, or that
    // value moved by a few ulps or by a small relative amount.
    double near_negated(double p, double a, double b) {
        // If the product overflowed, p becomes ±MAXD with the product's sign, so c stays finite. a
        // = -1e200 and b = 1e200 give p = -MAXD and c = MAXD.
        if (!std::isfinite(p)) p = std::copysign(MAXD, a) * (b < 0 ? -1 : 1);
        double c = -p;
        switch (d_.bits() % 5) {
            case 0: break;
            case 1: c = next_up(c); break;
            case 2: c = next_down(c); break;
            // p·2^-53 lies between half an ulp and one ulp of p, so c differs from -a·b by about
            // that much, close to a rounding tie.
            case 3: c = -std::fma(a, b, -std::ldexp(p, -53)); break;
            // The relative shift is at most 1023·2^-52.
            default: c = -p * (1 + std::ldexp(static_cast<double>(d_.bits() % 1024), -52)); break;
        }
        return c;
    }
    oracle::Draw d_;
};

TEST(FmaScalar, TightestAgainstMpfr) {
    oracle::Binary64 ref;
    TripleDraw draw(2024);
    std::array<long, REGIMES> counted{};
    long mismatches = 0, residual_checks = 0;
    for (int i = 0; i < 350'000; ++i) {
        const Regime regime = static_cast<Regime>(i % REGIMES);
        const Triple t = draw.next(regime);
        const double exp_down = ref.fma(t.a, t.b, t.c, MPFR_RNDD);
        const double exp_up = ref.fma(t.a, t.b, t.c, MPFR_RNDU);
        // With NaN skipped, invalid operations such as 0·inf or inf - inf are left out.
        if (std::isnan(exp_down)) continue;  // 0 * inf or inf - inf
        ++counted[regime];
        const double got_down = fma_down(t.a, t.b, t.c), got_up = fma_up(t.a, t.b, t.c);
        bool bad = !oracle::same(got_down, exp_down) || !oracle::same(got_up, exp_up);
        const double r = std::fma(t.a, t.b, t.c);
        // The residual sign is compared only for finite, nonzero operands and a finite rounded
        // result.
        const bool precondition =
            std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && t.a != 0 && t.b != 0 && t.c != 0 &&
            std::isfinite(r);
        int got_sign = 0, exp_sign = 0;
        if (precondition) {
            ++residual_checks;
            got_sign = fma_residual_sign(t.a, t.b, t.c, r);
            exp_sign = exact_residual_sign(t.a, t.b, t.c, r);
            bad = bad || got_sign != exp_sign;
        }
        if (bad && ++mismatches <= 10)
            ADD_FAILURE() << "regime " << regime << ": fma(" << std::hexfloat << t.a << ", " << t.b << ", " << t.c
                          << ") got [" << got_down << ", " << got_up << "] sign " << got_sign << ", exact ["
                          << exp_down << ", " << exp_up << "] sign " << exp_sign;
    }
    EXPECT_EQ(mismatches, 0);
    for (int k = 0; k < REGIMES; ++k) EXPECT_GT(counted[static_cast<unsigned>(k)], 10'000) << "regime " << k;
    EXPECT_GT(residual_checks, 250'000);
}

// Where the one-sum estimate of a normal-product residual decides, it gives
// the exact sign and agrees with the exact passes; exact results and near
// ties (the cancelling and exact regimes) are left undecided.
TEST(FmaResidualSign, EstimateAgreesWithExactPasses) {
    TripleDraw draw(2025);
    long decided = 0, undecided = 0;
    for (int i = 0; i < 300'000; ++i) {
        const Regime regimes[] = {NORMAL, CANCELLING, EXACT_RESULT, SUBNORMAL_RESULT};
        const Triple t = draw.next(regimes[i % 4]);
        const double p = t.a * t.b, r = std::fma(t.a, t.b, t.c);
        // Only triples whose product lies in [EXACT_RESIDUAL_MIN, LARGE_PRODUCT), with c nonzero
        // and finite and r finite, reach the estimate.
        if (!std::isfinite(t.c) || t.c == 0 || !std::isfinite(r) || !(std::fabs(p) >= detail::EXACT_RESIDUAL_MIN) ||
            !(std::fabs(p) < detail::LARGE_PRODUCT))
            continue;
        // The residual is a·b - (r - c). The product and the difference r - c are each split into
        // head and tail terms.
        const detail::TwoTerms pe = detail::two_product(t.a, t.b), dt = detail::two_sum(r, -t.c);
        // sign starts at 2, a value no sign takes, so an estimate that reports a decision without
        // setting it fails the comparison.
        int sign = 2;
        if (!detail::residual_sign_estimate(pe.head, pe.tail, dt.head, dt.tail, sign)) {
            ++undecided;
            continue;
        }
        ++decided;
        // The four terms are passed in the order that sums to a·b - (r - c): product tail and
        // head, minus the difference's head and tail.
        const int passes = detail::exact_sum_sign({pe.tail, pe.head, -dt.head, -dt.tail});
        ASSERT_TRUE(sign == passes && sign == exact_residual_sign(t.a, t.b, t.c, r))
            << std::hexfloat << t.a << " " << t.b << " " << t.c << ": estimate " << sign << ", passes " << passes;
    }
    EXPECT_GT(decided, 100'000);
    // Both bounds must hold, so the decided and undecided paths are both exercised.
    EXPECT_GT(undecided, 10'000);
}

// ------------------------------------------------------------ interval fma

struct IntervalCase {
    // x, y and z are the operands and expected is the exact interval fma must return.
    Interval x, y, z, expected;
};

// N, M and P mark intervals that are negative, mixed or positive. For [-3, 1] × [-5, 2], the
// corners are 15, -6, -5 and 2, giving [-6, 15].
TEST(FmaInterval, FixedCases) {
    const IntervalCase cases[] = {
        {{0, 0}, ENTIRE, {1, 2}, {1, 2}},
        {ENTIRE, {0, 0}, {-INF, 2}, {-INF, 2}},
        {EMPTY, {1, 2}, {3, 4}, EMPTY},
        {{1, 2}, EMPTY, {3, 4}, EMPTY},
        {{1, 2}, {3, 4}, EMPTY, EMPTY},
        {{0, 0}, {1, 2}, EMPTY, EMPTY},
        {{1, 2}, {3, 4}, {5, 6}, {8, 14}},
        {{-1, 2}, {-3, 4}, {0, 0}, {-6, 8}},
        {{-INF, -1}, {1, 2}, {5, 5}, {-INF, 4}},
        {{1, INF}, {1, 2}, {0, 0}, {1, INF}},
        {{0.1, 0.1}, {10, 10}, {-1, -1}, {0x1p-54, 0x1p-54}},
        {{0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}, {0.7299999999999999, 0.73}},
        {{-2, -1}, {-4, -3}, {1, 1}, {4, 9}},        // N x N
        {{-2, -1}, {-3, 4}, {0, 1}, {-8, 7}},        // N x M
        {{-2, 0}, {3, 4}, {0, 0}, {-8, 0}},          // N x P
        {{-1, 2}, {-4, -3}, {0, 0}, {-8, 4}},        // M x N
        {{-1, 2}, {3, 4}, {1, 1}, {-3, 9}},          // M x P
        {{0, 2}, {-4, -3}, {0, 0}, {-8, 0}},         // P x N
        {{1, 2}, {-3, 4}, {0, 0}, {-6, 8}},          // P x M
        {{-3, 1}, {-5, 2}, {0, 0}, {-6, 15}},        // M x M, other corners
        {{MAXD, MAXD}, {2, 2}, {-1, -1}, {MAXD, INF}},
        {{0, INF}, {-INF, -1}, {0, 0}, {-INF, 0}},
        {{-1, 1}, {-1, 1}, {-0.0, 0}, {-1, 1}},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const IntervalCase& k : cases) {
        const Interval got = fma(k.x, k.y, k.z);
        EXPECT_TRUE(same_interval(got, k.expected))
            << show(k.x) << " " << show(k.y) << " " << show(k.z) << ": " << show(got);
        // Neither endpoint may be a negative zero.
        EXPECT_FALSE(std::signbit(got.lo) && got.lo == 0);
        EXPECT_FALSE(std::signbit(got.hi) && got.hi == 0);
    }
    // A zero factor returns the addend itself, unbounded or not.
    const Interval z{-INF, 3};
    EXPECT_TRUE(same_interval(fma(Interval{0, 0}, Interval{-1, 1}, z), z));
}

// Tightest enclosure derived independently: the exact extreme of the four
// corner products (0 * inf as 0), plus the matching endpoint of z, rounded once.
Interval exact_fma(const Interval& x, const Interval& y, const Interval& z) {
    // Any empty operand gives EMPTY.
    if (is_empty(x) || is_empty(y) || is_empty(z)) return EMPTY;
    const double us[] = {x.lo, x.hi}, vs[] = {y.lo, y.hi};
    // lo and hi start from the first corner, which the loop then visits again without effect.
    exact::Real lo = exact::Real::product(x.lo, y.lo), hi = lo;
    for (double u : us)
        for (double v : vs) {
            const exact::Real p = exact::Real::product(u, v);
            if (p < lo) lo = p;
            if (hi < p) hi = p;
        }
    // The corner extremes are added to the matching endpoints of z exactly and rounded once: lo
    // down, hi up. make_interval then canonicalizes the result.
    return make_interval((lo + z.lo).down(), (hi + z.hi).up());
}

// IntervalDraw yields interval operands, plus addends built to cancel corners of x and y.
class IntervalDraw {
public:
    explicit IntervalDraw(std::uint64_t stream) : d_(stream) {}
    oracle::Draw& scalar() { return d_; }

    // Ten shapes are equally likely: zero, ENTIRE, two half-lines, an interval touching zero, a
    // point, a related pair, and three in-band random pairs.
    Interval any() {
        switch (d_.bits() % 10) {
            case 0: return {0, 0};
            case 1: return ENTIRE;
            case 2: return {-INF, d_.any()};
            case 3: return {d_.any(), INF};
            case 4: return ordered(0.0, d_.any());
            case 5: {
                const double v = d_.any();
                return {v, v};
            }
            case 6: {
                const double v = d_.any();
                return ordered(v, d_.partner(v));
            }
            default: return ordered(d_.with_exponent(-300, 300), d_.with_exponent(-300, 300));
        }
    }
    // An addend whose endpoints nearly cancel corner products of x and y.
    Interval cancelling(const Interval& x, const Interval& y) {
        // Each endpoint cancels an independently chosen corner, and make_interval orders the two.
        const double lo = near(x, y), hi = near(x, y);
        return ordered(lo, hi);
    }
    static Interval ordered(double p, double q) { return make_interval(std::fmin(p, q), std::fmax(p, q)); }

private:
    // Two separate bits choose the endpoints of x and y, so any of the four corners can be picked.
    double near(const Interval& x, const Interval& y) {
        const double u = (d_.bits() & 1) ? x.lo : x.hi, v = (d_.bits() & 1) ? y.lo : y.hi;
        const double p = u * v;
        // When the corner product overflows, a random value is used instead.
        if (!std::isfinite(p)) return d_.any();
        switch (d_.bits() % 4) {
            case 0: return -p;
            case 1: return next_up(-p);
            case 2: return next_down(-p);
            // Here p·2^-60 is far below one ulp of p, which places the addend within a fraction of
            // an ulp of -u·v.
            default: return -std::fma(u, v, -std::ldexp(p, -60));
        }
    }
    oracle::Draw d_;
};

TEST(FmaInterval, TightestAgainstMpfr) {
    IntervalDraw draw(99);
    long checked = 0, mismatches = 0;
    for (int i = 0; i < 150'000; ++i) {
        const Interval x = draw.any(), y = draw.any();
        // One addend in three is random; the others are built to cancel.
        Interval z = (i % 3 == 0) ? draw.any() : draw.cancelling(x, y);
        // Every 97th case forces z to EMPTY.
        if (i % 97 == 0) z = EMPTY;
        const Interval got = fma(x, y, z);
        const Interval expected = exact_fma(x, y, z);
        ++checked;
        if (!same_interval(got, expected) && ++mismatches <= 10)
            ADD_FAILURE() << "fma(" << show(x) << ", " << show(y) << ", " << show(z) << ") = " << show(got)
                          << ", tightest " << show(expected);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(checked, 100'000);
}

// ------------------------------------------------------------ decorated

using D = Decoration;

// A DecoratedCase holds three decorated operands and the interval and decoration expected.
struct DecoratedCase {
    DecoratedInterval x, y, z;
    Interval interval;
    Decoration decoration;
};

TEST(FmaDecorated, LocalRuleAndPropagation) {
    const DecoratedInterval one{{1, 1}, D::com}, two{{2, 2}, D::com}, three{{3, 3}, D::com};
    // The result takes the weakest decoration among the operands and the local one. A zero factor
    // times ENTIRE gives a bounded result that stays dac. Overflow from bounded operands lowers
    // com to dac. Any NAI operand gives an empty ill result, while an ill operand with a nonempty
    // interval still yields [5, 7].
    const DecoratedCase cases[] = {
        {one, two, three, {5, 5}, D::com},
        {{{1, 1}, D::dac}, two, three, {5, 5}, D::dac},
        {{{1, 1}, D::def}, two, three, {5, 5}, D::def},
        {{{1, 1}, D::trv}, two, three, {5, 5}, D::trv},
        {one, two, {{1, INF}, D::dac}, {3, INF}, D::dac},
        {{{0, 0}, D::com}, {ENTIRE, D::dac}, three, {3, 3}, D::dac},   // unbounded operand, bounded result
        {{{MAXD, MAXD}, D::com}, two, three, {MAXD, INF}, D::dac},      // overflow of bounded operands
        {NAI, two, three, EMPTY, D::ill},
        {one, NAI, three, EMPTY, D::ill},
        {one, two, NAI, EMPTY, D::ill},
        {{EMPTY, D::trv}, two, three, EMPTY, D::trv},
        {{{1, 2}, D::ill}, two, three, {5, 7}, D::ill},                 // an ill operand keeps its interval
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const DecoratedCase& k : cases) {
        const DecoratedInterval got = fma(k.x, k.y, k.z);
        EXPECT_TRUE(same_interval(got.interval, k.interval)) << show(got.interval);
        EXPECT_EQ(got.decoration, k.decoration) << show(k.x.interval) << " " << show(got.interval);
    }
}

}  // namespace
