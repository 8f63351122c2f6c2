// Integer and real powers: fixed cases, decorations, and containment against
// MPFR's mpfr_pow_si and mpfr_pow on random bases and exponents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::show;
using testing_support::canonical;

// Pairs a bare interval with com, the strongest decoration, so the tests see which decoration pow
// and pown lower it to.
DecoratedInterval com(const Interval& x) { return {x, Decoration::com}; }

// ------------------------------------------------------------ fixed cases

TEST(Power, ExponentRange) {
    // The valid exponent range is the symmetric ±10^9. INT64_MIN must be rejected even though its
    // negation does not fit in int64.
    EXPECT_EQ(POWN_EXPONENT_MAX, 1000000000);
    EXPECT_TRUE(pown_exponent_in_range(1000000000));
    EXPECT_TRUE(pown_exponent_in_range(-1000000000));
    EXPECT_TRUE(pown_exponent_in_range(0));
    EXPECT_FALSE(pown_exponent_in_range(1000000001));
    EXPECT_FALSE(pown_exponent_in_range(-1000000001));
    EXPECT_FALSE(pown_exponent_in_range(INT64_MIN));
}

struct PownCase {
    Interval x;
    std::int64_t n;
    Interval expected;
};

TEST(Power, PownFixedCases) {
    // Worked rows: 0.1 squared is not a double and gets a narrow enclosure around 0.01. 10^(10^9)
    // overflows to [MAXD, INF]. (2^-600)^2 = 2^-1200 underflows to [0, 2^-1074]. [0, 0]^-1 is
    // EMPTY because 0 is outside the domain.
    const PownCase cases[] = {
        {{-2, 3}, 2, {0, 9}},
        {{-3, 2}, 3, {-27, 8}},
        {ENTIRE, 2, {0, INF}},
        {ENTIRE, 3, ENTIRE},
        {{0.1, 0.1}, 2, {0.01, 0.010000000000000002}},
        {{2, 2}, -1, {0.5, 0.5}},
        {{-2, 2}, -2, {0.25, INF}},
        {ENTIRE, -1, ENTIRE},
        {{0, 0}, -1, EMPTY},
        {{0, 0}, 0, {1, 1}},
        {ENTIRE, 0, {1, 1}},
        {EMPTY, 0, EMPTY},
        {EMPTY, 3, EMPTY},
        {EMPTY, -2, EMPTY},
        {{10, 10}, 1000000000, {MAXD, INF}},
        {{10, 10}, -1000000000, {0, 0x1.0000000000004p-1024}},  // 1 / [MAXD, +inf]
        {{-3, 5}, 1, {-3, 5}},
        {{-INF, -2}, 3, {-INF, -8}},
        {{-INF, -2}, -3, {-0.125, 0}},
        {{-1, 0}, -1, {-INF, -1}},
        {{0, 4}, -2, {0.0625, INF}},
        {{-2, -1}, 4, {1, 16}},
        {{0x1p-600, 0x1p-600}, 2, {0, 0x1p-1074}},
        {{1e200, 1e200}, 2, {MAXD, INF}},
        {{-1, -1}, 999999999, {-1, -1}},
        {{0, 0}, 7, {0, 0}},
    };
    int checked = 0;
    for (const PownCase& c : cases) {
        const Interval r = pown(c.x, c.n);
        EXPECT_TRUE(same_interval(r, c.expected)) << show(c.x) << "^" << c.n << " gave " << show(r);
        EXPECT_TRUE(canonical(r)) << show(c.x) << "^" << c.n;
        ++checked;
    }
    // Confirms that the loop ran over at least one row.
    ASSERT_GT(checked, 0);
    // No overflow of -n for any 64-bit exponent; the result still encloses.
    EXPECT_TRUE(same_interval(pown(Interval{2, 2}, INT64_MIN), Interval{0, 0x1.0000000000004p-1024}));
    EXPECT_TRUE(same_interval(pown(Interval{1, 1}, INT64_MIN), Interval{1, 1}));
}

struct PowCase {
    Interval x, y;
    Interval expected;
};

TEST(Power, PowFixedCases) {
    // A non-integer exponent yields a widened enclosure even for an exact 4^0.5 = 2. The negative
    // part of a base is dropped, so [-2, -1]^0.5 is EMPTY, while the integer point 2 still gives
    // [1, 4]. 0^0 is excluded, so [0, 1]^0 is [1, 1] but [-1, 0]^0 is EMPTY.
    const PowCase cases[] = {
        {{4, 4}, {0.5, 0.5}, {1.9999999999999996, 2.0000000000000004}},
        {{-1, 4}, {0.5, 0.5}, {0, 2.0000000000000004}},
        {{-2, -1}, {0.5, 0.5}, EMPTY},
        {{-2, -1}, {2, 2}, {1, 4}},
        {{0, 0}, {1, 2}, {0, 0}},
        {{0, 0}, {0, 0}, EMPTY},
        {{0, 0}, {-1, 1}, {0, 0}},
        {{0, 0}, {-2, -1}, EMPTY},
        {{0, 2}, {-1, 1}, {0, INF}},
        {{2, 3}, {0, 0}, {1, 1}},
        {{0, 1}, {0, 0}, {1, 1}},
        {ENTIRE, {0, 0}, {1, 1}},
        {{-1, 0}, {0, 0}, EMPTY},
        {{1, 1}, ENTIRE, {1, 1}},
        {{0.5, 2}, ENTIRE, {0, INF}},
        {{2, INF}, {-1, -1}, {0, 0.5}},
        {{10, 10}, {1000000000, 1000000000}, {MAXD, INF}},
        {{10, 10}, {1000000002, 1000000002}, {MAXD, INF}},
        {{0, INF}, ENTIRE, {0, INF}},
        {EMPTY, {1, 1}, EMPTY},
        {{1, 2}, EMPTY, EMPTY},
        {{-INF, 0}, {0.5, 0.5}, {0, 0}},
    };
    int checked = 0;
    for (const PowCase& c : cases) {
        const Interval r = pow(c.x, c.y);
        EXPECT_TRUE(same_interval(r, c.expected)) << show(c.x) << "^" << show(c.y) << " gave " << show(r);
        EXPECT_TRUE(canonical(r)) << show(c.x) << "^" << show(c.y);
        ++checked;
    }
    ASSERT_GT(checked, 0);
}

TEST(Power, PowCorner) {
    struct Case {
        double u, v;
        Interval expected;
    };
    // Corners with a zero or infinite coordinate must take their exact limits, for example 0^-2 =
    // +inf, 0.5^inf = 0, and 1 for 0^0, inf^0 and 1^±inf.
    const Case cases[] = {
        {0, 0, {1, 1}},         {INF, 0, {1, 1}},      {1, INF, {1, 1}},       {1, -INF, {1, 1}},
        {0, 2, {0, 0}},         {0, -2, {INF, INF}},   {INF, 2, {INF, INF}},   {INF, -2, {0, 0}},
        {0.5, INF, {0, 0}},     {2, INF, {INF, INF}},  {0.5, -INF, {INF, INF}}, {2, -INF, {0, 0}},
        {0, INF, {0, 0}},       {INF, -INF, {0, 0}},
    };
    int checked = 0;
    for (const Case& c : cases) {
        const Interval r = pow_corner(c.u, c.v);
        // The ends are compared with ==, so the sign of a zero end is not checked.
        EXPECT_TRUE(r.lo == c.expected.lo && r.hi == c.expected.hi) << c.u << "^" << c.v << " gave " << show(r);
        ++checked;
    }
    ASSERT_GT(checked, 0);
    // A finite corner goes through log and exp and is never a single point.
    const Interval four = pow_corner(2, 2);
    // Even though 2^2 is exactly 4, the finite corner must come back as an interval strictly
    // around 4.
    EXPECT_TRUE(four.lo < 4 && 4 < four.hi);
}

struct DecoratedPowCase {
    Interval x, y;
    Decoration expected;
};

TEST(Power, Decorations) {
    const DecoratedPowCase pow_cases[] = {
        {{1, 2}, {0.5, 0.5}, Decoration::com},
        {{0, 2}, {0.5, 0.5}, Decoration::trv},
        {{-1, 4}, {0.5, 0.5}, Decoration::trv},
        {{0, 2}, {2, 2}, Decoration::com},
        {{0, 2}, {0, 0}, Decoration::trv},
        {{1, 2}, {0, 0}, Decoration::com},
        {{-2, -1}, {2, 2}, Decoration::com},
        {{-2, 1}, {-2, -2}, Decoration::trv},
        {{-2, -1}, {-2, -2}, Decoration::com},
        {ENTIRE, {0, 0}, Decoration::trv},
        {{1, INF}, {2, 2}, Decoration::dac},
        {{2, 3}, {0.5, INF}, Decoration::dac},
        {{10, 10}, {1000000002, 1000000002}, Decoration::dac},
        {{10, 10}, {1000000000, 1000000000}, Decoration::dac},
        {{-2, -1}, {0.5, 0.5}, Decoration::trv},
    };
    int checked = 0;
    for (const DecoratedPowCase& c : pow_cases) {
        // x enters as com and y with new_decoration(y). The interval part must match the bare pow,
        // so only the decoration is under test. Per the table, unbounded inputs or overflow cap
        // the result at dac, and a base touching 0 with a non-integer exponent gives trv.
        const DecoratedInterval r = pow(com(c.x), DecoratedInterval{c.y, new_decoration(c.y)});
        EXPECT_TRUE(same_interval(r.interval, pow(c.x, c.y))) << show(c.x) << show(c.y);
        EXPECT_EQ(r.decoration, c.expected) << show(c.x) << "^" << show(c.y);
        ++checked;
    }
    ASSERT_GT(checked, 0);
    // A weaker input decoration caps the result: def stays def and dac stays dac.
    EXPECT_EQ(pow(DecoratedInterval{{1, 2}, Decoration::def}, com({2, 3})).decoration, Decoration::def);
    EXPECT_EQ(pow(com({1, 2}), DecoratedInterval{{2, 3}, Decoration::dac}).decoration, Decoration::dac);
    const DecoratedInterval empty_trv{EMPTY, Decoration::trv};
    // An empty trv operand on either side keeps the result at trv.
    EXPECT_EQ(pow(empty_trv, com({1, 2})).decoration, Decoration::trv);
    EXPECT_EQ(pow(com({1, 2}), empty_trv).decoration, Decoration::trv);
    // NaI on either side must give an empty interval decorated ill.
    for (const auto& r : {pow(NAI, com({1, 2})), pow(com({1, 2}), NAI)})
        EXPECT_TRUE(is_empty(r.interval) && r.decoration == Decoration::ill);

    struct PownDecorated {
        Interval x;
        std::int64_t n;
        Decoration input, expected;
    };
    // n = 0 keeps com even when x holds 0. A negative n with 0 in x gives trv, and an overflowing
    // square drops com to dac.
    const PownDecorated pown_cases[] = {
        {{-2, 3}, 0, Decoration::com, Decoration::com},
        {{0, 2}, 0, Decoration::com, Decoration::com},
        {{0, 0}, -1, Decoration::com, Decoration::trv},
        {{-1, 1}, -2, Decoration::com, Decoration::trv},
        {{1, 2}, -2, Decoration::com, Decoration::com},
        {{-2, 3}, 2, Decoration::com, Decoration::com},
        {{1, INF}, 2, Decoration::dac, Decoration::dac},
        {{1e200, 1e200}, 2, Decoration::com, Decoration::dac},
        {{1, 2}, 3, Decoration::def, Decoration::def},
        {EMPTY, 2, Decoration::trv, Decoration::trv},
        {EMPTY, 2, Decoration::ill, Decoration::ill},
    };
    // checked keeps counting from the pow loop, so the ASSERT_EQ below requires every row of both
    // tables to have run.
    for (const PownDecorated& c : pown_cases) {
        const DecoratedInterval r = pown(DecoratedInterval{c.x, c.input}, c.n);
        EXPECT_TRUE(same_interval(r.interval, pown(c.x, c.n))) << show(c.x) << "^" << c.n;
        EXPECT_EQ(r.decoration, c.expected) << show(c.x) << "^" << c.n;
        ++checked;
    }
    ASSERT_EQ(checked, static_cast<int>(std::size(pow_cases) + std::size(pown_cases)));
}

// ------------------------------------------------------------ random oracle

class PowerDraw {
public:
    // draw_ supplies values and rng_ picks branches and shapes; rng_ is seeded with stream + 3.
    explicit PowerDraw(std::uint64_t stream) : draw_(stream), rng_(stream + 3) {}

    // Bases anywhere, near 1 (where large exponents stay in range or just
    // leave it), and exact small values.
    double base() {
        switch (rng_() % 4) {
            case 0: return draw_.any();
            // Offset k·2^-e with k in 1..4096 and e in 12..63, passed through draw_.sign and added
            // to 1.
            case 1: return draw_.sign(1 + draw_.sign(std::ldexp(static_cast<double>(rng_() % 4096 + 1),
                                                                 -static_cast<int>(rng_() % 52) - 12)));
            case 2: return draw_.with_exponent(-20, 20);
            default: return draw_.small_integer() / 16;
        }
    }
    // Magnitude is drawn below 65, below 1000, or up to POWN_EXPONENT_MAX inclusive, so it always
    // passes pown_exponent_in_range; it is negated with probability one half.
    std::int64_t exponent() {
        std::int64_t n;
        switch (rng_() % 3) {
            case 0: n = static_cast<std::int64_t>(rng_() % 65); break;
            case 1: n = static_cast<std::int64_t>(rng_() % 1000); break;
            default: n = static_cast<std::int64_t>(rng_() % (POWN_EXPONENT_MAX + 1)); break;
        }
        return (rng_() & 1) ? -n : n;
    }
    // The member pointer chooses base or real_exponent for the ends. The shape is a point, a
    // half-line, [0, |u|], u widened by 1 to 4 ulps, or two ordered draws.
    Interval interval(double (PowerDraw::*end)()) {
        const double u = finite((this->*end)());
        switch (rng_() % 8) {
            case 0: return {u, u};
            case 1: return {-INF, u};
            case 2: return {u, INF};
            case 3: return {0, std::fabs(u)};
            case 4: {
                double w = u;
                for (int k = static_cast<int>(rng_() % 4) + 1; k > 0; --k) w = std::nextafter(w, INF);
                return {u, w};
            }
            default: {
                const double v = finite((this->*end)());
                return u <= v ? Interval{u, v} : Interval{v, u};
            }
        }
    }
    // Real exponents: fractional, integral, large, tiny.
    double real_exponent() {
        switch (rng_() % 4) {
            case 0: return draw_.with_exponent(-10, 10);
            case 1: return draw_.any();
            case 2: return static_cast<double>(exponent());
            default: return draw_.sign(static_cast<double>(rng_() % 64) / 8 + 0.5);
        }
    }
    std::mt19937_64& rng() { return rng_; }

private:
    // Draw can overflow to an infinity or give -0; stored endpoints are
    // finite here unless the shape asks for an infinite end, and zeros are +0.
    static double finite(double t) { return std::isfinite(t) ? t + 0.0 : std::copysign(MAXD, t); }
    oracle::Draw draw_;
    std::mt19937_64 rng_;
};

// Infinite ends are clamped to ±MAXD, and u holds 53 random bits scaled into [0, 1). When the
// product overflows, as for [-MAXD, MAXD], or is NaN, the outer fmin and fmax still keep the
// result inside [lo, hi].
double random_between(double lo, double hi, std::mt19937_64& rng) {
    lo = std::fmax(lo, -MAXD);
    hi = std::fmin(hi, MAXD);
    const double u = std::ldexp(static_cast<double>(rng() >> 11), -53);
    return std::fmin(hi, std::fmax(lo, lo + (hi / 2 - lo / 2) * 2 * u));
}

TEST(PowerOracle, PownBoundsOnScalars) {
    oracle::Binary64 mp;
    PowerDraw draw(41);
    for (int i = 0; i < 100'000; ++i) {
        const double v = draw.base();
        std::int64_t n = draw.exponent();
        // Forces n ≥ 2: |n| of 0 or 1 is raised by 2.
        n = n < 0 ? -n : n;
        if (n < 2) n += 2;
        const auto exact = mp.around_pow_si(v, static_cast<long>(n));
        const double lo = pown_lower(v, n), hi = pown_upper(v, n);
        // pown_lower and pown_upper must bracket the MPFR result rounded down and up.
        ASSERT_TRUE(lo <= exact.down && exact.up <= hi) << std::hexfloat << v << "^" << n << " gave " << lo << ", " << hi;
        if (n == 2) {  // one product: the directed square itself
            ASSERT_TRUE(lo == exact.down && hi == exact.up) << std::hexfloat << v;
        }
    }
}

// Both ends computed together give exactly the bounds of the scalar products,
// also where a product leaves the lanes' exact range (over- and underflow,
// infinite and subnormal ends) and the scalar path takes over.
TEST(PowerOracle, PownLanesMatchScalarProducts) {
    PowerDraw draw(43);
    int fell_back = 0;
    for (int i = 0; i < 200'000; ++i) {
        // Ends alternate between bases and real-exponent draws, which reach other magnitudes.
        const Interval x = draw.interval(i % 2 == 0 ? &PowerDraw::base : &PowerDraw::real_exponent);
        std::int64_t n = draw.exponent();
        // Every third draw reduces n into 2..2001, the others into 2..41.
        n = (n < 0 ? -n : n) % (i % 3 == 0 ? 2000 : 40) + 2;
        const auto m = static_cast<std::uint64_t>(n);
        const Interval scalar = detail::pown_positive_scalar(x, m);
        ASSERT_TRUE(same_interval(detail::pown_positive(x, m), scalar)) << show(x) << "^" << n;
        lanes::D2 r;
        // A false return from pown_magnitudes is counted as a fall back to the scalar path.
        fell_back += !detail::pown_magnitudes(lanes::D2{std::fabs(x.lo), std::fabs(x.hi)}, lanes::D2{-1, 1}, m, r);
    }
    // The draws must exercise both paths: more than 10,000 and fewer than 190,000 fallbacks out of
    // 200,000.
    EXPECT_GT(fell_back, 10'000);
    EXPECT_LT(fell_back, 190'000);
}

// The image of x^n over x (minus 0 for n < 0) is the hull of the values at
// the endpoints, of 0 for an even positive n, and of the infinite limits at 0
// for a negative n.
TEST(PowerOracle, PownContainsImage) {
    oracle::Binary64 mp;
    PowerDraw draw(42);
    for (int i = 0; i < 100'000; ++i) {
        const Interval x = draw.interval(&PowerDraw::base);
        const std::int64_t n = draw.exponent();
        const Interval r = pown(x, n);
        const std::string where = show(x) + "^" + std::to_string(n) + " gave " + show(r);
        ASSERT_TRUE(canonical(r)) << where;
        const bool holds_zero = x.lo <= 0 && 0 <= x.hi;
        // [0, 0] has no point in the domain of a negative power, so the result must be EMPTY.
        if (n < 0 && x.lo == 0 && x.hi == 0) {
            ASSERT_TRUE(is_empty(r)) << where;
            continue;
        }
        ASSERT_FALSE(is_empty(r)) << where;
        // Both ends and one random interior point are checked; 0 is skipped for negative n because
        // it is outside the domain.
        for (double t : {x.lo, x.hi, random_between(x.lo, x.hi, draw.rng())}) {
            if (n < 0 && t == 0) continue;
            const auto v = mp.around_pow_si(t, static_cast<long>(n));
            ASSERT_TRUE(r.lo <= v.down && v.up <= r.hi) << where << " at " << t;
        }
        // An even positive power reaches 0 inside x, so the lower end must be exactly 0.
        if (n > 0 && n % 2 == 0 && holds_zero) {
            ASSERT_EQ(r.lo, 0.0) << where;
        }
        // Approaching 0 from the right, or with an even n, gives +inf, and from the left with an
        // odd n gives -inf, for example [-1, 0]^-1 = [-INF, -1].
        if (n < 0 && holds_zero) {
            if (x.hi > 0 || n % 2 == 0) {
                ASSERT_EQ(r.hi, INF) << where;
            }
            if (x.lo < 0 && n % 2 != 0) {
                ASSERT_EQ(r.lo, -INF) << where;
            }
        }
        // Valid but not loose: binary powering loses about |n| ulps.
        if (x.lo == x.hi && n != 0) {
            const auto v = mp.around_pow_si(x.lo, static_cast<long>(n));
            const double m = std::fabs(v.nearest);
            // Limiting m to (2^-1000, 2^1000) keeps under- and overflow out of the width bound.
            // For n = 2 the bound allows 6·2^-51·m.
            if (m > 0x1p-1000 && m < 0x1p1000) {
                const double k = static_cast<double>(n < 0 ? -n : n);
                ASSERT_LE(r.hi - r.lo, m * (k + 4) * 0x1p-51) << where;
            }
        }
    }
}

// Over x restricted to [0, +inf) the extremes of u^v lie at the corners of
// the box (monotone in u and in v), with the limits where it touches 0 or
// infinity; integer points go to pown.
TEST(PowerOracle, PowContainsImage) {
    oracle::Binary64 mp;
    PowerDraw draw(43);
    int corner_boxes = 0;
    for (int i = 0; i < 100'000; ++i) {
        const Interval x = draw.interval(&PowerDraw::base);
        const Interval y = draw.interval(&PowerDraw::real_exponent);
        const Interval r = pow(x, y);
        const std::string where = show(x) + "^" + show(y) + " gave " + show(r);
        ASSERT_TRUE(canonical(r)) << where;
        // Nonzero integer points in ±10^9 must equal pown exactly. y = 0 is excluded because
        // pow([0, 0], [0, 0]) is EMPTY while pown gives [1, 1].
        const bool integer_point = y.lo == y.hi && std::floor(y.lo) == y.lo && std::fabs(y.lo) <= 1e9;
        if (integer_point && y.lo != 0) {
            ASSERT_TRUE(same_interval(r, pown(x, static_cast<std::int64_t>(y.lo)))) << where;
            continue;
        }
        // Only the nonnegative part of the base counts: b < t means x is entirely negative, so the
        // result must be EMPTY.
        const double t = std::fmax(0.0, x.lo), b = x.hi;
        if (b < t) {
            ASSERT_TRUE(is_empty(r)) << where;
            continue;
        }
        // Only the base 0 remains, so the result is {0} when some exponent is positive and EMPTY
        // otherwise.
        if (b == 0) {
            ASSERT_TRUE(same_interval(r, y.hi > 0 ? Interval{0, 0} : EMPTY)) << where;
            continue;
        }
        ++corner_boxes;
        // All four corners, infinite ones included, must lie inside the MPFR bracket.
        for (double u : {t, b})
            for (double v : {y.lo, y.hi}) {
                if (u == 0 && v == 0) continue;  // not in the domain; 1 is the limit along u = 0+ anyway
                const auto c = mp.around(mpfr_pow, u, v);
                ASSERT_TRUE(r.lo <= c.down && c.up <= r.hi) << where << " at corner " << u << ", " << v;
            }
        const double u = random_between(t, b, draw.rng()), v = random_between(y.lo, y.hi, draw.rng());
        // u = 0 is skipped because v may not be positive.
        if (u > 0) {
            const auto c = mp.around(mpfr_pow, u, v);
            ASSERT_TRUE(r.lo <= c.down && c.up <= r.hi) << where << " at " << u << ", " << v;
        }
        // For a finite positive point base and point exponent, the width must stay within m·2^-38.
        if (x.lo == x.hi && y.lo == y.hi && x.lo > 0 && std::isfinite(x.lo) && std::isfinite(y.lo)) {
            const auto c = mp.around(mpfr_pow, x.lo, y.lo);
            const double m = std::fabs(c.nearest);
            if (m > 0x1p-1000 && m < 0x1p1000) {
                ASSERT_LE(r.hi - r.lo, m * 0x1p-38) << where;
            }
        }
    }
    // More than 10,000 iterations must reach the corner checks.
    ASSERT_GT(corner_boxes, 10'000);
}

}  // namespace
