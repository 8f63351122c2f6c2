// Reverse multiplication, square and absolute value: fixed results, and
// containment of every sampled solution checked with exact arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "exact.hpp"
#include "interval_testing.hpp"
#include "iterations.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

using testing_support::same_interval;
using testing_support::has_negative_zero;
using testing_support::show;

using D = Decoration;
using I = Interval;

// Membership uses plain comparisons, so an infinite endpoint admits every finite z on its side,
// and a NaN z is never a member.
bool member(double z, const Interval& x) { return x.lo <= z && z <= x.hi; }

// c.lo <= v <= c.hi for an exact v.
bool exact_member(const exact::Real& v, const Interval& c) {
    // Only exact::Real's strict < is used, so a value equal to an end counts as inside. The
    // emptiness test runs first, so an empty c admits nothing, whatever endpoints it stores.
    return !is_empty(c) && !(v < exact::Real(c.lo)) && !(exact::Real(c.hi) < v);
}

// One fixed check. got is evaluated while the table is being initialised, before the loop runs,
// and is then compared with expected.
struct Case {
    const char* what;
    Interval got, expected;
};

TEST(Reverse, FixedCases) {
    // An upper bound of the square root of 2. sqr_rev([2, 2]) is expected as [-r2, r2], so its
    // lower end is the negated upper bound and the hull stays enclosing.
    const double r2 = sqrt_up(2);
    const Case cases[] = {
        {"mul_rev([2, 4], [8, 12])", mul_rev(I{2, 4}, I{8, 12}), {2, 6}},
        {"mul_rev([-1, 1], [1, 2])", mul_rev(I{-1, 1}, I{1, 2}), ENTIRE},
        {"mul_rev([-1, 1], [1, 2], [0, 5])", mul_rev(I{-1, 1}, I{1, 2}, I{0, 5}), {1, 5}},
        {"mul_rev([-1, 1], [1, 2], [-5, -3])", mul_rev(I{-1, 1}, I{1, 2}, I{-5, -3}), {-5, -3}},
        {"mul_rev([-1, 1], [1, 2], [-0.5, 0.5])", mul_rev(I{-1, 1}, I{1, 2}, I{-0.5, 0.5}), EMPTY},
        {"mul_rev([-1, 2], [-3, -1], [0, 10])", mul_rev(I{-1, 2}, I{-3, -1}, I{0, 10}), {1, 10}},
        {"mul_rev([-1, 2], [-3, -1], [-10, 0])", mul_rev(I{-1, 2}, I{-3, -1}, I{-10, 0}), {-10, -0.5}},
        {"mul_rev([0, 2], [1, 2])", mul_rev(I{0, 2}, I{1, 2}), {0.5, INF}},
        {"mul_rev([-2, 0], [1, 2])", mul_rev(I{-2, 0}, I{1, 2}), {-INF, -0.5}},
        {"mul_rev([0, 2], [-2, -1])", mul_rev(I{0, 2}, I{-2, -1}), {-INF, -0.5}},
        {"mul_rev([-2, 0], [-2, -1])", mul_rev(I{-2, 0}, I{-2, -1}), {0.5, INF}},
        {"mul_rev([0, +inf], [1, 2])", mul_rev(I{0, INF}, I{1, 2}), {0, INF}},
        {"mul_rev([-inf, 0], [1, 2])", mul_rev(I{-INF, 0}, I{1, 2}), {-INF, 0}},
        {"mul_rev([0, 0], [-1, 1])", mul_rev(I{0, 0}, I{-1, 1}), ENTIRE},
        {"mul_rev([0, 0], [-1, 1], [3, 4])", mul_rev(I{0, 0}, I{-1, 1}, I{3, 4}), {3, 4}},
        {"mul_rev([0, 0], [1, 2])", mul_rev(I{0, 0}, I{1, 2}), EMPTY},
        {"mul_rev([-1, 3], [0, 2], [4, 5])", mul_rev(I{-1, 3}, I{0, 2}, I{4, 5}), {4, 5}},
        {"mul_rev([-2, -1], [-4, 6])", mul_rev(I{-2, -1}, I{-4, 6}), {-6, 4}},
        {"mul_rev([1, 2], [0, 0])", mul_rev(I{1, 2}, I{0, 0}), {0, 0}},
        {"mul_rev([3, 3], [1, 1])", mul_rev(I{3, 3}, I{1, 1}), {0x1.5555555555555p-2, 0x1.5555555555556p-2}},
        {"mul_rev([-3, 3], [1, 1], [0, 1])", mul_rev(I{-3, 3}, I{1, 1}, I{0, 1}), {0x1.5555555555555p-2, 1}},
        {"mul_rev([-3, 3], [1, 1], [-1, 0])", mul_rev(I{-3, 3}, I{1, 1}, I{-1, 0}), {-1, -0x1.5555555555555p-2}},
        {"mul_rev(EMPTY, [1, 2])", mul_rev(EMPTY, I{1, 2}), EMPTY},
        {"mul_rev([1, 2], EMPTY)", mul_rev(I{1, 2}, EMPTY), EMPTY},
        {"mul_rev([0, 0], [0, 0], EMPTY)", mul_rev(I{0, 0}, I{0, 0}, EMPTY), EMPTY},
        {"mul_rev([-1, 1], [1, 2], EMPTY)", mul_rev(I{-1, 1}, I{1, 2}, EMPTY), EMPTY},
        {"sqr_rev([4, 9])", sqr_rev(I{4, 9}), {-3, 3}},
        {"sqr_rev([4, 9], [0, 10])", sqr_rev(I{4, 9}, I{0, 10}), {2, 3}},
        {"sqr_rev([4, 9], [-2.5, 2.5])", sqr_rev(I{4, 9}, I{-2.5, 2.5}), {-2.5, 2.5}},
        {"sqr_rev([4, 9], [-1, 1])", sqr_rev(I{4, 9}, I{-1, 1}), EMPTY},
        {"sqr_rev([-1, 4])", sqr_rev(I{-1, 4}), {-2, 2}},
        {"sqr_rev([-5, -1])", sqr_rev(I{-5, -1}), EMPTY},
        {"sqr_rev([2, 2])", sqr_rev(I{2, 2}), {-r2, r2}},
        {"sqr_rev([2, 2], [0, +inf])", sqr_rev(I{2, 2}, I{0, INF}), {sqrt_down(2), r2}},
        {"sqr_rev([0, 0])", sqr_rev(I{0, 0}), {0, 0}},
        {"sqr_rev(ENTIRE)", sqr_rev(ENTIRE), ENTIRE},
        {"sqr_rev([1, +inf], [-inf, 0])", sqr_rev(I{1, INF}, I{-INF, 0}), {-INF, -1}},
        {"sqr_rev(EMPTY)", sqr_rev(EMPTY), EMPTY},
        {"sqr_rev([4, 9], EMPTY)", sqr_rev(I{4, 9}, EMPTY), EMPTY},
        {"abs_rev([1, 2])", abs_rev(I{1, 2}), {-2, 2}},
        {"abs_rev([1, 2], [0, 5])", abs_rev(I{1, 2}, I{0, 5}), {1, 2}},
        {"abs_rev([-1, 3], [-10, -2])", abs_rev(I{-1, 3}, I{-10, -2}), {-3, -2}},
        {"abs_rev([-3, -1])", abs_rev(I{-3, -1}), EMPTY},
        {"abs_rev([-3, 0])", abs_rev(I{-3, 0}), {0, 0}},
        {"abs_rev([1, 2], [-0.5, 0.5])", abs_rev(I{1, 2}, I{-0.5, 0.5}), EMPTY},
        {"abs_rev([-inf, 2], [1, 5])", abs_rev(I{-INF, 2}, I{1, 5}), {1, 2}},
        {"abs_rev(ENTIRE)", abs_rev(ENTIRE), ENTIRE},
        {"abs_rev(EMPTY)", abs_rev(EMPTY), EMPTY},
    };
    // Keeps the loop from passing with nothing checked if the table were empty.
    ASSERT_GT(std::size(cases), 0u);
    for (const Case& k : cases) {
        EXPECT_TRUE(same_interval(k.got, k.expected)) << k.what << " = " << show(k.got);
        // Apart from the interval itself, no result may carry a -0 endpoint. For example,
        // mul_rev([1, 2], [0, 0]) must come back with +0 ends.
        EXPECT_FALSE(has_negative_zero(k.got)) << k.what;
    }
}

// Finite members of v worth trying: finite endpoints, interior values,
// values next to 0 and large values.
std::vector<double> samples(const Interval& v, oracle::Draw& draw) {
    std::vector<double> out;
    if (is_empty(v)) return out;
    // Infinite ends are clamped to ±MAXD so that the derived candidates are finite numbers. For
    // example, [-inf, 3] gives lo = -MAXD. A candidate that still overflows, such as lo + (hi -
    // lo) / 3 for ENTIRE where hi - lo is infinite, falls outside v and is dropped below.
    const double lo = std::isfinite(v.lo) ? v.lo : -MAXD, hi = std::isfinite(v.hi) ? v.hi : MAXD;
    // The probes near 0, ±1 and ±1e300 are the same for every v. The midpoint is written lo / 2 +
    // hi / 2 because (lo + hi) / 2 overflows when both ends are near MAXD.
    const double candidates[] = {lo, hi, next_up(lo), next_down(hi), lo / 2 + hi / 2, lo + (hi - lo) / 3,
                                 MIN_SUBNORMAL, -MIN_SUBNORMAL, 1e-300, -1e-300, 0.0, 1.0, -1.0, 1e300, -1e300,
                                 draw.any(), draw.any()};
    // Only members survive. For a point [a, a], this drops next_up(lo) and next_down(hi).
    // Duplicates are kept.
    for (double z : candidates)
        if (member(z, v)) out.push_back(z);
    return out;
}

// The points next to z.
void with_neighbours(std::vector<double>& zs, double z) {
    // Non-finite values, such as an overflowing quotient cp / bp, are skipped because only finite
    // points are probed. The rounded value and both of its neighbours are pushed because the exact
    // value may not be a double, and it then lies between the two neighbours.
    if (!std::isfinite(z)) return;
    zs.push_back(z);
    zs.push_back(next_up(z));
    zs.push_back(next_down(z));
}

// Random intervals in ten shapes, picked by d_.bits() % 10: the point zero, ENTIRE, two
// half-lines, a span from 0, a point, a span around 0, and EMPTY. Digits 8 and 9 both fall to the
// default, so the pair of a with d_.partner(a) comes up twice as often as any other shape.
class IntervalDraw {
public:
    explicit IntervalDraw(std::uint64_t stream) : d_(stream) {}
    // Returns the same Draw that builds the intervals, so scalar samples and intervals are drawn
    // from one stream, interleaved in call order.
    oracle::Draw& scalar() { return d_; }

    Interval any() {
        const double a = d_.any();
        switch (d_.bits() % 10) {
            case 0: return {0, 0};
            case 1: return ENTIRE;
            case 2: return {-INF, a};
            case 3: return {a, INF};
            case 4: return ordered(0.0, a);
            case 5: return {a, a};
            // The lower end -|a| is at most 0 and the upper end |partner| is at least 0, so the
            // interval holds 0.
            case 6: return ordered(-std::fabs(a), std::fabs(d_.partner(a)));  // holds 0
            case 7: return EMPTY;
            default: return ordered(a, d_.partner(a));
        }
    }

private:
    // fmin and fmax put the pair in order before it is passed to make_interval.
    static Interval ordered(double p, double q) { return make_interval(std::fmin(p, q), std::fmax(p, q)); }
    oracle::Draw d_;
};

// The exact quotient cp/bp (bp != 0) lies in v, decided on exact products.
bool quotient_in(double cp, double bp, const Interval& v) {
    if (is_empty(v)) return false;
    const exact::Real num(cp);
    // Multiplying lo <= cp / bp through by bp keeps the direction of the inequality for bp > 0 and
    // flips it for bp < 0. Exact products avoid rounding. For example, with cp = 1, bp = -2 and
    // v.lo = -1, lo * bp = 2 and !(2 < 1) holds, which matches -0.5 >= -1.
    const bool above_lo = v.lo == -INF || (bp > 0 ? !(num < exact::Real::product(v.lo, bp))
                                                  : !(exact::Real::product(v.lo, bp) < num));
    const bool below_hi = v.hi == INF || (bp > 0 ? !(exact::Real::product(v.hi, bp) < num)
                                                 : !(num < exact::Real::product(v.hi, bp)));
    return above_lo && below_hi;
}

// The exact root s * sqrt(cp) (cp >= 0, s = +1 or -1) lies in v, decided on exact squares.
bool root_in(double cp, int s, const Interval& v) {
    if (is_empty(v)) return false;
    const exact::Real arg(cp);
    auto square = [](double e) { return exact::Real::product(e, e); };
    // s*r >= lo and s*r <= hi with r = sqrt(cp) >= 0.
    const bool above_lo = s > 0 ? (v.lo <= 0 || !(arg < square(v.lo))) : (v.lo <= 0 && !(square(v.lo) < arg));
    const bool below_hi = s > 0 ? (v.hi >= 0 && !(square(v.hi) < arg)) : (v.hi >= 0 || !(arg < square(v.hi)));
    return above_lo && below_hi;
}

struct Tally {
    // cases counts calls to check_containment. solutions counts the sampled points of x that solve
    // the equation, and so test the result.
    long cases = 0, solutions = 0;
};

// Every sampled z of x with op(z) in c (decided exactly) lies in the result,
// and the result lies in x.
void check_containment(const char* name, const Interval& result, const Interval& x, const std::vector<double>& zs,
                       const std::function<bool(double)>& solves, const std::string& args, Tally& tally,
                       long& failures) {
    ++tally.cases;
    // The result must sit inside x. An empty result passes this part and fails below only when
    // some sampled solution exists.
    bool ok = is_empty(result) || (!is_empty(x) && x.lo <= result.lo && result.hi <= x.hi);
    for (double z : zs) {
        // Points outside x, or whose image misses c, are not solutions and put no demand on the
        // result.
        if (!member(z, x) || !solves(z)) continue;
        ++tally.solutions;
        if (!member(z, result)) {
            ok = false;
            // Per-point messages stop once failures reaches 10. failures grows at most once per
            // call, in the line below.
            if (failures < 10)
                ADD_FAILURE() << name << args << " = " << show(result) << " misses " << std::hexfloat << z;
        }
    }
    if (!ok && ++failures <= 10) ADD_FAILURE() << name << args << " = " << show(result);
}

TEST(Reverse, MulRevContainsEverySolution) {
    IntervalDraw draw(17);
    oracle::Draw& d = draw.scalar();
    Tally tally;
    long failures = 0, real_solutions = 0;
    for (int i = 0; i < testing_support::iterations(6'000); ++i) {
        const Interval b = draw.any(), c = draw.any();
        // Odd rounds use x = ENTIRE. Since i % 4 == 1 is always odd, the two-argument mul_rev is
        // only compared against ENTIRE as x.
        const Interval x = (i % 2) ? ENTIRE : draw.any();
        const Interval result = (i % 4 == 1) ? mul_rev(b, c) : mul_rev(b, c, x);
        const std::vector<double> bs = samples(b, d), cs = samples(c, d);
        std::vector<double> zs = samples(x, d);
        for (double bp : bs)
            for (double cp : cs) with_neighbours(zs, bp == 0 ? d.any() : cp / bp);
        // z counts as a solution when some sampled b' makes the exact product b' * z fall inside
        // c.
        auto solves = [&](double z) {
            for (double bp : bs)
                if (exact_member(exact::Real::product(bp, z), c)) return true;
            return false;
        };
        check_containment("mul_rev", result, x, zs, solves, show(b) + show(c) + show(x), tally, failures);
        // Real solutions c'/b', binary64 or not.
        for (double bp : bs)
            for (double cp : cs) {
                // Exact quotients are checked as well, and they need not be doubles. Any quotient
                // inside x must also lie inside the result, and both tests are decided on exact
                // products.
                if (bp == 0 || !quotient_in(cp, bp, x)) continue;
                ++real_solutions;
                if (!quotient_in(cp, bp, result) && ++failures <= 10)
                    ADD_FAILURE() << "mul_rev" << show(b) << show(c) << show(x) << " = " << show(result) << " misses "
                                  << std::hexfloat << cp << " / " << bp;
            }
    }
    EXPECT_EQ(failures, 0);
    // The lower bounds on the counts make the test fail if too few solutions were sampled to mean
    // anything.
    EXPECT_GT(tally.solutions, testing_support::iterations(400'000)) << tally.solutions;
    EXPECT_GT(real_solutions, testing_support::iterations(50'000)) << real_solutions;
}

TEST(Reverse, SqrRevAndAbsRevContainEverySolution) {
    IntervalDraw draw(23);
    oracle::Draw& d = draw.scalar();
    Tally sqr_tally, abs_tally;
    long failures = 0, real_roots = 0;
    for (int i = 0; i < testing_support::iterations(8'000); ++i) {
        const Interval c = draw.any();
        const Interval x = (i % 2) ? ENTIRE : draw.any();
        const std::vector<double> cs = samples(c, d);
        std::vector<double> zs = samples(x, d);
        for (double cp : cs) {
            // ±sqrt(c') and their neighbours probe the ends of sqr_rev's answer. ±c' and their
            // neighbours probe the ends of abs_rev's answer.
            if (cp >= 0) {
                with_neighbours(zs, std::sqrt(cp));
                with_neighbours(zs, -std::sqrt(cp));
            }
            with_neighbours(zs, cp);
            with_neighbours(zs, -cp);
        }
        // Same pairing as in the mul_rev test: the one-argument forms run only in rounds where x
        // is ENTIRE.
        const Interval sq = (i % 4 == 1) ? sqr_rev(c) : sqr_rev(c, x);
        check_containment(
            "sqr_rev", sq, x, zs, [&](double z) { return exact_member(exact::Real::product(z, z), c); },
            show(c) + show(x), sqr_tally, failures);
        // Real roots of c', binary64 or not.
        for (double cp : cs)
            for (int sign : {1, -1}) {
                // A negative c' has no real root. For the other values, each sign is checked
                // exactly with root_in.
                if (cp < 0 || !root_in(cp, sign, x)) continue;
                ++real_roots;
                if (!root_in(cp, sign, sq) && ++failures <= 10)
                    ADD_FAILURE() << "sqr_rev" << show(c) << show(x) << " = " << show(sq) << " misses "
                                  << (sign > 0 ? "+" : "-") << "sqrt(" << std::hexfloat << cp << ")";
            }
        const Interval ab = (i % 4 == 1) ? abs_rev(c) : abs_rev(c, x);
        // A point z solves abs_rev when |z| lies exactly in c.
        check_containment(
            "abs_rev", ab, x, zs, [&](double z) { return exact_member(exact::Real(std::fabs(z)), c); },
            show(c) + show(x), abs_tally, failures);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(sqr_tally.solutions, testing_support::iterations(150'000)) << sqr_tally.solutions;
    EXPECT_GT(abs_tally.solutions, testing_support::iterations(150'000)) << abs_tally.solutions;
    EXPECT_GT(real_roots, testing_support::iterations(20'000)) << real_roots;
}

// Every result here is trv unless an operand is ill. A NAI operand gives EMPTY with ill. An ill c
// or x still gets its interval computed, as the {1, 5} and {2, 3} rows show.
TEST(Reverse, Decorated) {
    const DecoratedInterval b{{-1, 1}, D::com}, c{{1, 2}, D::com}, x{{0, 5}, D::com};
    struct DCase {
        const char* what;
        DecoratedInterval got;
        Interval interval;
        Decoration decoration;
    };
    const DCase cases[] = {
        {"mul_rev(b, c)", mul_rev(b, c), ENTIRE, D::trv},
        {"mul_rev(b, c, x)", mul_rev(b, c, x), {1, 5}, D::trv},
        {"mul_rev(def b, c, x)", mul_rev({{-1, 1}, D::def}, c, x), {1, 5}, D::trv},
        {"mul_rev(NAI, c)", mul_rev(NAI, c), EMPTY, D::ill},
        {"mul_rev(b, c, NAI)", mul_rev(b, c, NAI), EMPTY, D::ill},
        {"mul_rev(b, ill [1, 2], x)", mul_rev(b, {{1, 2}, D::ill}, x), {1, 5}, D::ill},
        {"sqr_rev(c)", sqr_rev({{4, 9}, D::com}), {-3, 3}, D::trv},
        {"sqr_rev(c, x)", sqr_rev({{4, 9}, D::com}, x), {2, 3}, D::trv},
        {"sqr_rev(NAI)", sqr_rev(NAI), EMPTY, D::ill},
        {"sqr_rev(c, ill x)", sqr_rev({{4, 9}, D::com}, {{0, 5}, D::ill}), {2, 3}, D::ill},
        {"abs_rev(c)", abs_rev(c), {-2, 2}, D::trv},
        {"abs_rev(c, x)", abs_rev(c, x), {1, 2}, D::trv},
        {"abs_rev(NAI, x)", abs_rev(NAI, x), EMPTY, D::ill},
        {"abs_rev(dac c)", abs_rev({{1, INF}, D::dac}), ENTIRE, D::trv},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const DCase& k : cases) {
        EXPECT_TRUE(same_interval(k.got.interval, k.interval)) << k.what << " = " << show(k.got.interval);
        EXPECT_EQ(k.got.decoration, k.decoration) << k.what;
    }
}

}  // namespace
