// Cancellative subtraction and addition: exact width test, tightest results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "exact.hpp"
#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::has_negative_zero;
using testing_support::show;

using D = Decoration;

struct Case {
    Interval x, y, minus, plus;  // cancel_minus(x, y) and cancel_plus(x, y)
};

TEST(Cancel, FixedCases) {
    const Case cases[] = {
        {{1, 5}, {0, 2}, {1, 3}, {3, 5}},
        {{0, 1}, {5, 6}, {-5, -5}, {6, 6}},
        {{1, 2}, {0, 5}, ENTIRE, ENTIRE},
        {{1, 2}, {-0x1p-60, 1}, ENTIRE, ENTIRE},    // narrower by 2^-60: rounded widths would tie
        {{1, 2}, {-0x1p-60, 1 - 0x1p-53}, {1, 1 + 0x1p-52}, {2 - 0x1p-52, 2}},  // wider by 2^-53 - 2^-60
        {EMPTY, {1, 2}, EMPTY, EMPTY},
        {EMPTY, EMPTY, EMPTY, EMPTY},
        {EMPTY, {1, INF}, ENTIRE, ENTIRE},
        {EMPTY, ENTIRE, ENTIRE, ENTIRE},
        {{1, 2}, EMPTY, ENTIRE, ENTIRE},
        {{1, INF}, {0, 1}, ENTIRE, ENTIRE},
        {{0, 1}, {-INF, 0}, ENTIRE, ENTIRE},
        // Sums of endpoints of one sign overflow; the widths still decide.
        {{1e308, 1.7e308}, {1e308, 1.7e308}, {0, 0}, {MAXD, INF}},
        {{MAXD, MAXD}, {MAXD, MAXD}, {0, 0}, {MAXD, INF}},
        {{-MAXD, -MAXD}, {-MAXD, -0x1p-1074}, ENTIRE, ENTIRE},  // narrower by MAXD - 2^-1074
        {{-MAXD, MAXD}, {MAXD, MAXD}, {-INF, 0}, {0, INF}},       // every pairing of the endpoints overflows
        {{MAXD, MAXD}, {-MAXD, MAXD}, ENTIRE, ENTIRE},
        {{-1, 1}, {-1, 1}, {0, 0}, {0, 0}},
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {{2, 2}, {-0.0, 0}, {2, 2}, {2, 2}},
        {{0.1, 0.1}, {0.1, 0.1}, {0, 0}, {0.2, 0.2}},
        {{1, 1}, {0x1p-1074, 0x1p-1074}, {1 - 0x1p-53, 1}, {1, 1 + 0x1p-52}},
        // Wide operands of opposite signs: the exact width difference exceeds MAXD.
        {{-MAXD, MAXD}, {0, 0}, {-MAXD, MAXD}, {-MAXD, MAXD}},
        {{-1e308, 1e308}, {0, 1}, {-1e308, 1e308}, {-1e308, 1e308}},
        {{0, 0}, {-MAXD, MAXD}, ENTIRE, ENTIRE},
        {{MAXD, MAXD}, {-MAXD, -MAXD}, {MAXD, INF}, {0, 0}},  // minus: the difference overflows
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const Case& k : cases) {
        const Interval m = cancel_minus(k.x, k.y), p = cancel_plus(k.x, k.y);
        EXPECT_TRUE(same_interval(m, k.minus)) << "cancel_minus" << show(k.x) << show(k.y) << " = " << show(m);
        EXPECT_TRUE(same_interval(p, k.plus)) << "cancel_plus" << show(k.x) << show(k.y) << " = " << show(p);
        EXPECT_FALSE(has_negative_zero(m) || has_negative_zero(p)) << show(k.x) << show(k.y);
    }
}

// The tightest cancel_minus derived independently: the IEEE 1788 cases, the
// exact width comparison, and the exact differences rounded outward.
Interval exact_cancel_minus(const Interval& x, const Interval& y) {
    if (is_empty(x)) return (is_empty(y) || is_bounded(y)) ? EMPTY : ENTIRE;
    if (is_empty(y) || !is_bounded(x) || !is_bounded(y)) return ENTIRE;
    const exact::Real wx = exact::Real(x.hi) - x.lo, wy = exact::Real(y.hi) - y.lo;
    if (wx < wy) return ENTIRE;
    return make_interval((exact::Real(x.lo) - y.lo).down(), (exact::Real(x.hi) - y.hi).up());
}

class PairDraw {
public:
    explicit PairDraw(std::uint64_t stream) : d_(stream) {}

    // x and y with widths that are equal or nearly so, unrelated, or extreme.
    std::pair<Interval, Interval> next() {
        const Interval x = interval();
        switch (d_.bits() % 6) {
            case 0: return {x, interval()};
            case 1: {  // y = x shifted: widths equal up to the rounding of the shift
                const double t = d_.partner(x.lo);
                return {x, ordered(x.lo + t, x.hi + t)};
            }
            case 2: {  // y with x's rounded width, from another start
                const double w = x.hi - x.lo, start = d_.any();
                return {x, ordered(start, start + w)};
            }
            case 3: {  // y = x widened or narrowed by a few ulps at one end
                double lo = x.lo, hi = x.hi;
                const int steps = static_cast<int>(d_.bits() % 3);
                for (int i = 0; i < steps; ++i) (d_.bits() & 1) ? lo = next_down(lo) : hi = next_up(hi);
                if (d_.bits() & 1) std::swap(lo, hi);  // narrowed, if it stays ordered
                return {x, ordered(lo, hi)};
            }
            case 4: {  // special operands
                const Interval specials[] = {EMPTY, ENTIRE, {-INF, 0}, {1, INF}, {0, 0}, {-MAXD, MAXD}, {MAXD, MAXD}};
                const Interval s = specials[d_.bits() % std::size(specials)];
                return (d_.bits() & 1) ? std::pair{s, x} : std::pair{x, s};
            }
            default: {  // a tiny width against a tiny width
                const double c = d_.any(), e = d_.subnormal(), f = d_.subnormal();
                return {ordered(c, c + e), ordered(c, c + f)};
            }
        }
    }

private:
    static Interval ordered(double p, double q) { return make_interval(std::fmin(p, q), std::fmax(p, q)); }
    Interval interval() {
        const double a = d_.any();
        switch (d_.bits() % 5) {
            case 0: return {a, a};
            case 1: return ordered(a, d_.partner(a));
            case 2: return ordered(a, -d_.partner(a));
            case 3: return ordered(d_.with_exponent(1000, 1023), -d_.with_exponent(1000, 1023));
            default: {  // huge endpoints of one sign: their sums with the other operand's overflow
                const double s = (d_.bits() & 1) ? 1.0 : -1.0;
                return ordered(s * d_.with_exponent(1020, 1023), s * d_.with_exponent(1020, 1023));
            }
        }
    }
    oracle::Draw d_;
};

TEST(Cancel, TightestAgainstMpfr) {
    PairDraw draw(5);
    long checked = 0, finite = 0, mismatches = 0;
    for (int i = 0; i < 150'000; ++i) {
        const auto [x, y] = draw.next();
        const Interval got = cancel_minus(x, y), want = exact_cancel_minus(x, y);
        const Interval neg_y = is_empty(y) ? EMPTY : make_interval(-y.hi, -y.lo);
        const Interval got_plus = cancel_plus(x, neg_y);
        ++checked;
        if (is_bounded(want) && !is_empty(want)) ++finite;
        if (!(same_interval(got, want) && same_interval(got_plus, want) && !has_negative_zero(got)) &&
            ++mismatches <= 10)
            ADD_FAILURE() << "cancel_minus(" << show(x) << ", " << show(y) << ") = " << show(got) << ", plus form "
                          << show(got_plus) << ", tightest " << show(want);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(checked, 100'000);
    EXPECT_GT(finite, 30'000);
}

// Operands whose endpoint sums x2 + y1 or x1 + y2 overflow although the
// widths compare: the result is the tightest one, never ENTIRE by overflow.
TEST(Cancel, OverflowingEndpointSums) {
    const std::pair<Interval, Interval> pairs[] = {
        {{-MAXD, -0x1.0ffff0010040fp+977}, {-MAXD, -0x1.cffff0010040fp+1009}},
        {{0x1.0ffff0010040fp+977, MAXD}, {0x1.cffff0010040fp+1009, MAXD}},
        {{0x1p1023, MAXD}, {0x1p1023, 0x1p1023 + 0x1p971}},
        {{-MAXD, MAXD}, {0x1p1023, MAXD}},
    };
    ASSERT_GT(std::size(pairs), 0u);
    for (const auto& [x, y] : pairs) {
        const Interval got = cancel_minus(x, y), want = exact_cancel_minus(x, y);
        EXPECT_FALSE(is_entire(want)) << show(x) << show(y);
        EXPECT_TRUE(same_interval(got, want)) << show(x) << show(y) << " = " << show(got) << ", tightest " << show(want);
    }
}

TEST(Cancel, Decorated) {
    const DecoratedInterval x{{1, 5}, D::com}, y{{0, 2}, D::com};
    struct DCase {
        DecoratedInterval x, y;
        Interval minus;
        Decoration decoration;
    };
    const DCase cases[] = {
        {x, y, {1, 3}, D::trv},
        {{{1, 5}, D::dac}, {{0, 2}, D::def}, {1, 3}, D::trv},
        {{{1, 2}, D::com}, {{0, 5}, D::com}, ENTIRE, D::trv},
        {NAI, y, EMPTY, D::ill},
        {x, NAI, ENTIRE, D::ill},
        {NAI, {{1, INF}, D::dac}, ENTIRE, D::ill},  // the interval is computed all the same
        {NAI, NAI, EMPTY, D::ill},
        {{{1, 5}, D::ill}, y, {1, 3}, D::ill},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const DCase& k : cases) {
        const DecoratedInterval m = cancel_minus(k.x, k.y);
        EXPECT_TRUE(same_interval(m.interval, k.minus)) << show(k.x.interval) << show(k.y.interval);
        EXPECT_EQ(m.decoration, k.decoration) << show(k.x.interval) << show(k.y.interval);
        const Interval& y = k.y.interval;
        const DecoratedInterval neg_y{is_empty(y) ? EMPTY : make_interval(-y.hi, -y.lo), k.y.decoration};
        const DecoratedInterval p = cancel_plus(k.x, neg_y);
        EXPECT_TRUE(same_interval(p.interval, k.minus)) << show(k.x.interval) << show(k.y.interval);
        EXPECT_EQ(p.decoration, k.decoration);
    }
    EXPECT_EQ(cancel_plus(DecoratedInterval{{1, 5}, D::com}, DecoratedInterval{{0, 2}, D::com}).decoration, D::trv);
}

}  // namespace
