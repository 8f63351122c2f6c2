// Intersection, hull, equality, the comparison predicates and membership.
#include <gtest/gtest.h>

#include <iterator>
#include <limits>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;
using testing_support::canonical;
using testing_support::identical;

namespace {

// Quiet NaN for interval ends; the cases expect a pair with a NaN end to act as empty in
// intersection, hull and equal, and never to contain a number.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A bare interval operand (a braced pair would also fit DecoratedInterval).
constexpr Interval I(double lo, double hi) { return {lo, hi}; }

// Short names for the five decorations, so decorated cases fit on one line.
constexpr Decoration ill = Decoration::ill, trv = Decoration::trv, def = Decoration::def, dac = Decoration::dac,
                     com = Decoration::com;

// One row of the table: a label for failure output, the interval an operation returned, and the
// one it should be.
struct Case {
    const char* what;
    Interval got, expected;
};

// Touching ends give a one-point result, as in [1,2] & [2,3] = [2,2]. A pair with a NaN end acts
// as empty: intersection returns EMPTY, and hull returns the other operand. A reversed pair like
// [2,1] also acts as empty in hull. Hull fills any gap, so [-inf,0] | [3,inf] comes out as ENTIRE.
TEST(SetOps, IntersectionAndHull) {
    // Every operation runs while the array is built, before any check, so a throwing call fails
    // the whole test rather than one row.
    const Case cases[] = {
        {"[1,3] & [2,4]", intersection(I(1, 3), I(2, 4)), {2, 3}},
        {"[1,2] & [3,4]", intersection(I(1, 2), I(3, 4)), EMPTY},
        {"[1,2] & [2,3]", intersection(I(1, 2), I(2, 3)), {2, 2}},
        {"EMPTY & ENTIRE", intersection(EMPTY, ENTIRE), EMPTY},
        {"ENTIRE & EMPTY", intersection(ENTIRE, EMPTY), EMPTY},
        {"ENTIRE & [1,inf]", intersection(ENTIRE, I(1, INF)), {1, INF}},
        {"[-inf,0] & [0,inf]", intersection(I(-INF, 0), I(0, INF)), {0, 0}},
        {"[1,2] & NaN pair", intersection(I(1, 2), I(NaN, NaN)), EMPTY},
        {"NaN pair & [1,2]", intersection(I(NaN, 3), I(1, 2)), EMPTY},
        {"[1,5] & [2,3]", intersection(I(1, 5), I(2, 3)), {2, 3}},
        {"[1,2] | [4,5]", hull(I(1, 2), I(4, 5)), {1, 5}},
        {"[4,5] | [1,2]", hull(I(4, 5), I(1, 2)), {1, 5}},
        {"EMPTY | [1,2]", hull(EMPTY, I(1, 2)), {1, 2}},
        {"[1,2] | EMPTY", hull(I(1, 2), EMPTY), {1, 2}},
        {"EMPTY | EMPTY", hull(EMPTY, EMPTY), EMPTY},
        {"NaN pair | [1,2]", hull(I(NaN, NaN), I(1, 2)), {1, 2}},
        {"NaN pair | [2,1]", hull(I(NaN, 0), I(2, 1)), EMPTY},
        {"[2,1] | [NaN,NaN]", hull(I(2, 1), I(NaN, NaN)), EMPTY},
        {"[-inf,0] | [3,inf]", hull(I(-INF, 0), I(3, INF)), ENTIRE},
        {"[0,0] | [-1,-1]", hull(I(0, 0), I(-1, -1)), {-1, 0}},
    };
    // Guards against an empty table, which would let the loop below pass with no checks at all.
    ASSERT_GT(std::size(cases), 0u);
    // Results are compared with testing_support::identical rather than the equal under test; each
    // failure names its row and prints the result.
    for (const Case& c : cases) EXPECT_TRUE(identical(c.got, c.expected)) << c.what << ": got " << c.got;
}

// A decorated row; its interval part and its decoration are checked separately.
struct DecoratedCase {
    const char* what;
    DecoratedInterval got, expected;
};

// Intersection and hull of two non-NAI operands come out trv even from com inputs, such as hull
// com com giving [1,4] with trv. With a NAI operand, intersection gives NAI. Hull keeps the other
// operand's interval but marks it ill. An ill operand carries ill through hull even when its
// interval is nonempty.
TEST(SetOps, DecoratedIntersectionAndHull) {
    // Shared operand [1,2] with com, reused by most rows.
    const DecoratedInterval com12{{1, 2}, com};
    const DecoratedCase cases[] = {
        {"hull com com", hull(com12, {{3, 4}, com}), {{1, 4}, trv}},
        {"intersection com com", intersection({{1, 3}, com}, {{2, 4}, com}), {{2, 3}, trv}},
        {"intersection dac def", intersection({{1, INF}, dac}, {{2, 4}, def}), {{2, 4}, trv}},
        {"intersection disjoint com", intersection(com12, {{3, 4}, com}), {EMPTY, trv}},
        {"intersection NAI com", intersection(NAI, com12), NAI},
        {"intersection com NAI", intersection(com12, NAI), NAI},
        {"hull NAI com", hull(NAI, com12), {{1, 2}, ill}},
        {"hull com NAI", hull(com12, NAI), {{1, 2}, ill}},
        {"hull trv EMPTY, com", hull({EMPTY, trv}, com12), {{1, 2}, trv}},
        {"hull ill nonempty, com", hull({{5, 6}, ill}, com12), {{1, 6}, ill}},
        {"hull NAI NAI", hull(NAI, NAI), NAI},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const DecoratedCase& c : cases) {
        // A row passes only if both the interval and the decoration match; the message prints both
        // sides in full.
        EXPECT_TRUE(identical(c.got.interval, c.expected.interval) && c.got.decoration == c.expected.decoration)
            << c.what << ": got " << c.got << ", expected " << c.expected;
    }
}

// A row for a yes-or-no predicate: its label, the value returned and the value expected.
struct Truth {
    const char* what;
    bool got, expected;
};

// Infinite ends count as interior to equal infinite ends, so ENTIRE is interior to ENTIRE. [0,inf]
// is not interior to itself, because its finite ends are equal. Precedes and strict_precedes hold
// whenever an operand is empty. Less and strict_less hold for EMPTY against EMPTY, but fail for
// EMPTY against a nonempty interval. A number is never a member if it is infinite or NaN, and -0
// is a member of [0,0].
TEST(Predicates, Table) {
    const DecoratedInterval com12{{1, 2}, com};
    // Bare and decorated overloads are mixed; the decorated equal also compares decorations, so
    // [1,2] com differs from [1,2] dac.
    const Truth cases[] = {
        {"equal [1,2] [1,2]", equal(I(1, 2), I(1, 2)), true},
        {"equal EMPTY EMPTY", equal(EMPTY, EMPTY), true},
        {"equal EMPTY NaN pair", equal(EMPTY, I(NaN, NaN)), true},
        {"equal EMPTY [1,2]", equal(EMPTY, I(1, 2)), false},
        {"equal [1,2] EMPTY", equal(I(1, 2), EMPTY), false},
        {"equal [1,2] [1,3]", equal(I(1, 2), I(1, 3)), false},
        {"equal ENTIRE ENTIRE", equal(ENTIRE, ENTIRE), true},
        {"decorated equal com com", equal(com12, com12), true},
        {"decorated equal com dac", equal(com12, DecoratedInterval{{1, 2}, dac}), false},
        {"decorated equal NAI NAI", equal(NAI, NAI), true},
        {"decorated equal NAI trv EMPTY", equal(NAI, DecoratedInterval{EMPTY, trv}), false},
        {"decorated equal com [1,3]", equal(com12, DecoratedInterval{{1, 3}, com}), false},
        {"subset EMPTY EMPTY", subset(EMPTY, EMPTY), true},
        {"subset EMPTY [1,2]", subset(EMPTY, I(1, 2)), true},
        {"subset [1,2] EMPTY", subset(I(1, 2), EMPTY), false},
        {"subset [1,2] [1,2]", subset(I(1, 2), I(1, 2)), true},
        {"subset [1,2] [0,3]", subset(I(1, 2), I(0, 3)), true},
        {"subset [0,3] [1,2]", subset(I(0, 3), I(1, 2)), false},
        {"subset [1,inf] ENTIRE", subset(I(1, INF), ENTIRE), true},
        {"superset [1,2] EMPTY", superset(I(1, 2), EMPTY), true},
        {"superset EMPTY [1,2]", superset(EMPTY, I(1, 2)), false},
        {"superset [0,3] [1,2]", superset(I(0, 3), I(1, 2)), true},
        {"superset EMPTY EMPTY", superset(EMPTY, EMPTY), true},
        {"interior EMPTY EMPTY", is_interior_to(EMPTY, EMPTY), true},
        {"interior EMPTY [1,2]", is_interior_to(EMPTY, I(1, 2)), true},
        {"interior [1,2] EMPTY", is_interior_to(I(1, 2), EMPTY), false},
        {"interior [1,2] [0,3]", is_interior_to(I(1, 2), I(0, 3)), true},
        {"interior [0,1] [0,3]", is_interior_to(I(0, 1), I(0, 3)), false},
        {"interior [0,1] [0,2]", is_interior_to(I(0, 1), I(0, 2)), false},
        {"interior [1,3] [0,3]", is_interior_to(I(1, 3), I(0, 3)), false},
        {"interior [0,inf] [-1,inf]", is_interior_to(I(0, INF), I(-1, INF)), true},
        {"interior [-inf,0] [-inf,1]", is_interior_to(I(-INF, 0), I(-INF, 1)), true},
        {"interior ENTIRE ENTIRE", is_interior_to(ENTIRE, ENTIRE), true},
        {"interior [0,inf] [0,inf]", is_interior_to(I(0, INF), I(0, INF)), false},
        {"disjoint EMPTY [1,2]", is_disjoint(EMPTY, I(1, 2)), true},
        {"disjoint [1,2] EMPTY", is_disjoint(I(1, 2), EMPTY), true},
        {"disjoint [1,2] [2,3]", is_disjoint(I(1, 2), I(2, 3)), false},
        {"disjoint [1,2] [3,4]", is_disjoint(I(1, 2), I(3, 4)), true},
        {"disjoint [3,4] [1,2]", is_disjoint(I(3, 4), I(1, 2)), true},
        {"overlaps [1,2] [2,3]", overlaps(I(1, 2), I(2, 3)), true},
        {"overlaps [1,2] [3,4]", overlaps(I(1, 2), I(3, 4)), false},
        {"overlaps EMPTY ENTIRE", overlaps(EMPTY, ENTIRE), false},
        {"overlaps ENTIRE EMPTY", overlaps(ENTIRE, EMPTY), false},
        {"overlaps [0,3] [1,2]", overlaps(I(0, 3), I(1, 2)), true},
        {"precedes EMPTY [1,2]", precedes(EMPTY, I(1, 2)), true},
        {"precedes [1,2] EMPTY", precedes(I(1, 2), EMPTY), true},
        {"precedes [1,2] [2,3]", precedes(I(1, 2), I(2, 3)), true},
        {"precedes [1,3] [2,3]", precedes(I(1, 3), I(2, 3)), false},
        {"strict_precedes [1,2] EMPTY", strict_precedes(I(1, 2), EMPTY), true},
        {"strict_precedes EMPTY EMPTY", strict_precedes(EMPTY, EMPTY), true},
        {"strict_precedes [1,2] [2,3]", strict_precedes(I(1, 2), I(2, 3)), false},
        {"strict_precedes [1,2] [3,4]", strict_precedes(I(1, 2), I(3, 4)), true},
        {"less EMPTY EMPTY", less(EMPTY, EMPTY), true},
        {"less EMPTY [1,2]", less(EMPTY, I(1, 2)), false},
        {"less [1,2] EMPTY", less(I(1, 2), EMPTY), false},
        {"less [1,3] [2,3]", less(I(1, 3), I(2, 3)), true},
        {"less [2,3] [1,3]", less(I(2, 3), I(1, 3)), false},
        {"less ENTIRE ENTIRE", less(ENTIRE, ENTIRE), true},
        {"strict_less [1,3] [2,3]", strict_less(I(1, 3), I(2, 3)), false},
        {"strict_less [1,3] [2,4]", strict_less(I(1, 3), I(2, 4)), true},
        {"strict_less [-inf,1] [-inf,2]", strict_less(I(-INF, 1), I(-INF, 2)), true},
        {"strict_less [1,inf] [2,inf]", strict_less(I(1, INF), I(2, INF)), true},
        {"strict_less ENTIRE ENTIRE", strict_less(ENTIRE, ENTIRE), true},
        {"strict_less [1,2] [1,2]", strict_less(I(1, 2), I(1, 2)), false},
        {"strict_less EMPTY EMPTY", strict_less(EMPTY, EMPTY), true},
        {"strict_less EMPTY [1,2]", strict_less(EMPTY, I(1, 2)), false},
        {"contains [1,2] 1.5", contains(I(1, 2), 1.5), true},
        {"contains [1,2] 1", contains(I(1, 2), 1.0), true},
        {"contains [1,2] 2", contains(I(1, 2), 2.0), true},
        {"contains [1,2] 2.5", contains(I(1, 2), 2.5), false},
        {"contains [1,2] integer 2", contains(I(1, 2), 2), true},
        {"contains ENTIRE +inf", contains(ENTIRE, INF), false},
        {"contains ENTIRE -inf", contains(ENTIRE, -INF), false},
        {"contains [1,inf] +inf", contains(I(1, INF), INF), false},
        {"contains [1,2] NaN", contains(I(1, 2), NaN), false},
        {"contains ENTIRE NaN", contains(ENTIRE, NaN), false},
        {"contains EMPTY 0", contains(EMPTY, 0.0), false},
        {"contains [0,0] -0", contains(I(0, 0), -0.0), true},
        {"contains EMPTY EMPTY", contains(EMPTY, EMPTY), true},
        {"contains [1,2] EMPTY", contains(I(1, 2), EMPTY), true},
        {"contains EMPTY [1,2]", contains(EMPTY, I(1, 2)), false},
        {"contains [1,3] [2,4]", contains(I(1, 3), I(2, 4)), false},
        {"contains [1,3] [2,3]", contains(I(1, 3), I(2, 3)), true},
        {"contains ENTIRE ENTIRE", contains(ENTIRE, ENTIRE), true},
    };
    ASSERT_GT(std::size(cases), 0u);
    // Each row is reported by its label alone, since both sides are plain booleans.
    for (const Truth& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Relations between the operations that follow from their set meanings,
// over random intervals (empty, unbounded, touching and nested ones).
TEST(SetOpsRandom, SetMeaning) {
    // Fixed seed 41 for the random interval source.
    oracle::IntervalDraw draw(41);
    // Counts every failed relation, so the final check sees the true total even when only some are
    // reported.
    long failures = 0;
    auto check = [&](bool ok, const char* what, const Interval& x, const Interval& y) {
        // ++failures runs only on a failed check, and only the first ten failures are reported.
        if (!ok && ++failures <= 10) ADD_FAILURE() << what << " for x = " << x << ", y = " << y;
    };
    // Each round checks every relation below on one pair.
    for (int i = 0; i < 200'000; ++i) {
        const Interval x = testing_support::to_interval(draw.any());
        // Odd rounds draw y on its own; even rounds draw a partner built from x's ends, to reach
        // touching and nested cases.
        Interval y = testing_support::to_interval((i % 2) ? draw.any() : draw.partner({x.lo, x.hi}));
        // On every fifth round with a nonempty x, y takes x's lower end; on every tenth round it
        // takes both of x's ends.
        if (i % 5 == 0 && !is_empty(x)) y = make_interval(x.lo, (i % 10 == 0) ? x.hi : y.hi);  // shared ends
        const bool ex = is_empty(x), ey = is_empty(y);
        // Meet and join are each computed once and reused by several relations.
        const Interval meet = intersection(x, y), join = hull(x, y);
        check(canonical(meet) && canonical(join), "canonical results", x, y);
        check(subset(meet, x) && subset(meet, y), "intersection inside both", x, y);
        check(subset(x, join) && subset(y, join), "hull holds both", x, y);
        // Comparing the hull with y tests subset through a different operation; x empty gives join
        // = y, so both sides are true.
        check(subset(x, y) == equal(join, y), "subset iff the hull is the larger operand", x, y);
        check(subset(x, y) == equal(meet, x), "subset iff the intersection is the smaller operand", x, y);
        check(superset(x, y) == subset(y, x), "superset mirrors subset", x, y);
        // Set equality as mutual inclusion; this covers the empty case too, since EMPTY is a
        // subset of everything.
        check(equal(x, y) == (subset(x, y) && subset(y, x)), "equal iff mutual subsets", x, y);
        // Disjointness and overlap are each checked against the emptiness of the intersection,
        // from opposite sides.
        check(is_disjoint(x, y) == is_empty(meet), "disjoint iff empty intersection", x, y);
        check(overlaps(x, y) == !is_empty(meet), "overlaps iff common point", x, y);
        check(!is_interior_to(x, y) || subset(x, y), "interior implies subset", x, y);
        check(!strict_less(x, y) || less(x, y), "strict_less implies less", x, y);
        check(!strict_precedes(x, y) || precedes(x, y), "strict_precedes implies precedes", x, y);
        // This relation is checked only for two nonempty operands: precedes holds with an empty
        // operand, while less of EMPTY and [1,2] is false.
        check(ex || ey || !precedes(x, y) || less(x, y), "precedes implies less when nonempty", x, y);
        check(contains(x, y) == subset(y, x), "contains an interval iff it is a subset", x, y);
        // Only finite lower ends are checked, since the table expects infinite values never to be
        // members.
        check(ex || !std::isfinite(x.lo) || contains(x, x.lo), "contains its finite lower end", x, y);
        // A member must lie within a nonempty x, so contains never reports a number for an empty
        // x.
        check(!contains(x, y.lo) || (!ex && x.lo <= y.lo && y.lo <= x.hi), "member lies between the ends", x, y);
    }
    // The total must be zero, even though only the first ten failures were reported.
    EXPECT_EQ(failures, 0);
}

}  // namespace
