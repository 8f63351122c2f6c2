// The root finder and its pieces: cuts, merging of touching boxes, the
// Newton operators, and the search's promises on cases whose roots are
// floats (the Python tests check irrational roots against mpmath).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "solve/bisect.hpp"
#include "solve/merge_boxes.hpp"
#include "solve/newton.hpp"
#include "solve/root_proofs.hpp"
#include "solve/roots.hpp"
#include "solve/tape.hpp"

using namespace varnelo;
using namespace varnelo::solve;
using testing_support::show;

namespace {

DecoratedInterval constant(double v) { return with_new_decoration({v, v}); }

BoxList boxes_of(std::size_t n, const std::vector<std::vector<double>>& rows) {
    BoxList list(n);
    for (const std::vector<double>& r : rows) {
        std::vector<double> lo, hi;
        for (std::size_t j = 0; j < n; ++j) {
            lo.push_back(r[2 * j]);
            hi.push_back(r[2 * j + 1]);
        }
        list.push(lo.data(), hi.data());
    }
    return list;
}

TEST(Bisect, CutsStrictlyInsideAndOffCentre) {
    for (const Interval x : {Interval{-3, 3}, Interval{0, 1}, Interval{-1, 1}, Interval{-MAXD, MAXD},
                             Interval{1, 1 + 0x1p-52 * 2}, Interval{0, MIN_SUBNORMAL * 2}}) {
        const double c = cut_point(x);
        EXPECT_TRUE(x.lo < c && c < x.hi) << show(x) << " cut at " << c;
    }
    // Simple boxes are not cut at their simple midpoints.
    EXPECT_NE(cut_point({-1, 1}), 0.0);
    EXPECT_NE(cut_point({0, 2}), 1.0);
    // A side one float wide cannot be cut.
    EXPECT_TRUE(std::isnan(cut_point({1, std::nextafter(1.0, 2.0)})));
    EXPECT_TRUE(std::isnan(cut_point({2, 2})));
}

TEST(Bisect, ChoosesTheVariable) {
    const double lo[2] = {0, 0}, hi[2] = {1, 4};
    EXPECT_EQ(widest_variable(lo, hi, 2, 1e-10), 1u);
    EXPECT_EQ(widest_variable(lo, hi, 2, 5), 2u);  // none wider than tol
    // d f / d x0 = 10, d f / d x1 = 1: x0 changes f by 10, x1 by 4.
    const double j_lo[2] = {10, 1}, j_hi[2] = {10, 1};
    EXPECT_EQ(smear_variable(lo, hi, 2, j_lo, j_hi, 1, 1e-10), 0u);
    EXPECT_EQ(smear_variable(lo, hi, 2, j_lo, j_hi, 1, 2), 1u);  // x0 is no wider than tol
    const double unbounded_lo[2] = {-INF, 1}, unbounded_hi[2] = {10, 1};
    EXPECT_EQ(smear_variable(lo, hi, 2, unbounded_lo, unbounded_hi, 1, 1e-10), 1u);
    const double zero[2] = {0, 0};
    EXPECT_EQ(smear_variable(lo, hi, 2, zero, zero, 1, 1e-10), 1u);
}

TEST(Bisect, WholeRangeAndCoarseBoxes) {
    // Half-widths stay finite over the whole binary64 range; grown boxes
    // stay bounded.
    EXPECT_EQ(half_width({-MAXD, MAXD}), MAXD);
    EXPECT_EQ(half_width({0, MAXD}), 0.5 * MAXD);
    EXPECT_EQ(half_width({1, 3}), 1.0);
    const Interval g = grown({-MAXD, MAXD}, INF);
    EXPECT_TRUE(g.lo == -MAXD && g.hi == MAXD) << show(g);
    EXPECT_EQ(grown({-INF, 1}, 1).lo, -INF);
    // One variable in [-2, 2]: coarse within 4 / 4096 and the distance to 0,
    // or within tol.
    struct Case {
        Interval side;
        bool coarse;
    };
    const Case cases[] = {{{-1.0009, -1.0}, true},    {{-1.01, -1.0}, false}, {{-1e-4, 1e-4}, false},
                          {{1e-4, 3e-4}, false},      {{2e-4, 3e-4}, true},   {{-1e-11, 1e-11}, true},
                          {{0, MIN_SUBNORMAL}, true}};
    ASSERT_GT(std::size(cases), 0u);
    const double x_lo[1] = {-2}, x_hi[1] = {2};
    for (const Case& c : cases)
        EXPECT_EQ(within_coarse_width(&c.side.lo, &c.side.hi, x_lo, x_hi, 1, 1e-10), c.coarse) << show(c.side);
    // Two variables: 2^-6 of each side; cut across the side widest relative
    // to the search box's.
    const double s_lo[2] = {0, 0}, s_hi[2] = {64, 6400};
    const double b_lo[2] = {1, 100}, b_hi[2] = {2, 200};
    EXPECT_TRUE(within_coarse_width(b_lo, b_hi, s_lo, s_hi, 2, 1e-10));
    const double w_lo[2] = {1, 100}, w_hi[2] = {2, 300};
    EXPECT_FALSE(within_coarse_width(w_lo, w_hi, s_lo, s_hi, 2, 1e-10));
    EXPECT_EQ(widest_variable(w_lo, w_hi, 2, 1e-10), 1u);
    const double r_lo[2] = {1, 100}, r_hi[2] = {3, 150};
    EXPECT_EQ(widest_relative_variable(r_lo, r_hi, s_lo, s_hi, 2, 1e-10), 0u);
}

TEST(MergeBoxes, HullsOfNearbyClusters) {
    // A chain by a face, a corner and an edge point, and a box apart (its
    // gap to the chain's hull, 5, above the hull's widest side, 4).
    const BoxList boxes = boxes_of(2, {{0, 1, 0, 1}, {9, 10, 9, 10}, {1, 2, 0, 1}, {2, 3, 1, 2}, {3, 4, 2, 2.5}});
    const BoxList hulls = merge_nearby(boxes);
    ASSERT_EQ(hulls.size(), 2u);
    EXPECT_EQ(std::vector<double>(hulls.lo(0), hulls.lo(0) + 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(std::vector<double>(hulls.hi(0), hulls.hi(0) + 2), (std::vector<double>{4, 2.5}));
    EXPECT_EQ(std::vector<double>(hulls.lo(1), hulls.lo(1) + 2), (std::vector<double>{9, 9}));
    // Boxes stacked along the second variable are swept along it; a gap
    // wider than the clusters keeps two.
    BoxList column(2);
    for (int k = 0; k < 1000; ++k) {
        const double lo[2] = {0, (k < 500 ? 0 : 4) + k / 256.0}, hi[2] = {1, lo[1] + 1 / 256.0};
        column.push(lo, hi);
    }
    EXPECT_EQ(merge_nearby(column).size(), 2u);
    // The scatter around a flat root: tiny boxes with small gaps on both
    // sides of a wider cluster, which takes them in round by round; tiny
    // boxes far apart stay apart.
    std::vector<std::vector<double>> scatter = {{-1e-9, 1e-9}};
    for (int k = 1; k <= 40; ++k) {
        scatter.push_back({1e-9 + k * 1e-10, 1e-9 + k * 1e-10 + 5e-11});
        scatter.push_back({-1e-9 - k * 1e-10 - 5e-11, -1e-9 - k * 1e-10});
    }
    scatter.push_back({1, 1 + 1e-10});
    scatter.push_back({2, 2 + 1e-10});
    const BoxList merged = merge_nearby(boxes_of(1, scatter));
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged.lo(0)[0], -1e-9 - 40 * 1e-10 - 5e-11);
    EXPECT_EQ(merged.hi(0)[0], 1e-9 + 40 * 1e-10 + 5e-11);
    EXPECT_EQ(merge_nearby(BoxList(3)).size(), 0u);
}

TEST(MergeBoxes, WideBoxesAmongManySmallOnes) {
    // More wide boxes than are compared with all (the rest are swept): every
    // box lies in the hull hull_of names, and no two hulls are near.
    std::vector<std::vector<double>> sides;
    std::uint64_t state = 12345;
    const auto draw = [&] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    for (int k = 0; k < 2000; ++k) {
        const double x = 1000 * draw(), y = 1000 * draw(), w = k % 20 == 0 ? 5 * draw() : 0.01 * draw();
        sides.push_back({x, x + w, y, y + w});
    }
    const BoxList boxes = boxes_of(2, sides);
    std::vector<std::size_t> hull_of;
    const BoxList hulls = merge_nearby(boxes, &hull_of);
    ASSERT_EQ(hull_of.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(box_subset(boxes.lo(i), boxes.hi(i), hulls.lo(hull_of[i]), hulls.hi(hull_of[i]), 2)) << i;
    for (std::size_t a = 0; a < hulls.size(); ++a)
        for (std::size_t b = a + 1; b < hulls.size(); ++b) {
            double gap = 0;
            for (std::size_t j = 0; j < 2; ++j)
                gap = std::max({gap, hulls.lo(b)[j] - hulls.hi(a)[j], hulls.lo(a)[j] - hulls.hi(b)[j]});
            EXPECT_GT(gap, std::max(box_width(hulls.lo(a), hulls.hi(a), 2), box_width(hulls.lo(b), hulls.hi(b), 2)));
        }
    EXPECT_LT(hulls.size(), boxes.size());
}

TEST(Newton, OperatorsOnALinearSystem) {
    // f(x) = A x - b with A = [[2, 1], [1, 3]], b = (3, 5): root (0.8, 1.4).
    const double j_lo[4] = {2, 1, 1, 3}, j_hi[4] = {2, 1, 1, 3};
    double y[4];
    std::vector<double> scratch;
    ASSERT_TRUE(midpoint_inverse(j_lo, j_hi, 2, y, scratch));
    EXPECT_NEAR(y[0], 0.6, 1e-15);
    EXPECT_NEAR(y[1], -0.2, 1e-15);
    const double singular[4] = {1, 2, 2, 4};
    EXPECT_FALSE(midpoint_inverse(singular, singular, 2, y, scratch));
    const double unbounded_hi[4] = {2, 1, 1, INF};
    EXPECT_FALSE(midpoint_inverse(j_lo, unbounded_hi, 2, y, scratch));
    ASSERT_TRUE(midpoint_inverse(j_lo, j_hi, 2, y, scratch));
    std::vector<Interval> work;
    const auto step = [&](NewtonMethod method, const double* x_lo, const double* x_hi, double* out_lo, double* out_hi) {
        const double c[2] = {mid({x_lo[0], x_hi[0]}), mid({x_lo[1], x_hi[1]})};
        // f(c) exactly: small integers and halves.
        double f_lo[2], f_hi[2];
        for (int i = 0; i < 2; ++i) {
            const Interval v = sub(add(mul(Interval{j_lo[2 * i], j_lo[2 * i]}, Interval{c[0], c[0]}),
                                       mul(Interval{j_lo[2 * i + 1], j_lo[2 * i + 1]}, Interval{c[1], c[1]})),
                                   Interval{i == 0 ? 3.0 : 5.0, i == 0 ? 3.0 : 5.0});
            f_lo[i] = v.lo;
            f_hi[i] = v.hi;
        }
        return newton_step(method, {x_lo, x_hi, c, f_lo, f_hi, j_lo, j_hi}, y, 2, out_lo, out_hi, nullptr, work);
    };
    for (const NewtonMethod method : {NewtonMethod::krawczyk, NewtonMethod::hansen_sengupta}) {
        double out_lo[2], out_hi[2];
        const double around_lo[2] = {0, 1}, around_hi[2] = {1, 2};
        EXPECT_EQ(step(method, around_lo, around_hi, out_lo, out_hi), NewtonOutcome::unique);
        EXPECT_TRUE(out_lo[0] <= 0.8 && 0.8 <= out_hi[0] && out_lo[1] <= 1.4 && 1.4 <= out_hi[1]);
        EXPECT_LT(out_hi[0] - out_lo[0], 1e-14);
        const double away_lo[2] = {2, 2}, away_hi[2] = {3, 3};
        EXPECT_EQ(step(method, away_lo, away_hi, out_lo, out_hi), NewtonOutcome::no_root);
        // The root on the box's face: in the image, never strictly inside.
        const double face_lo[2] = {0.8, 1}, face_hi[2] = {1, 2};
        EXPECT_EQ(step(method, face_lo, face_hi, out_lo, out_hi), NewtonOutcome::narrowed);
        EXPECT_TRUE(out_lo[0] <= 0.8 && 0.8 <= out_hi[0] && out_lo[1] <= 1.4 && 1.4 <= out_hi[1]);
    }
}

TEST(RootProofs, MergedOnlyWhereOneDomainHoldsTheOthersRoot) {
    // (U, R) pairs in one variable: R2 within U1; R3 within U4; R5 and R6
    // meet with neither within the other's domain; R7 alone.
    const std::vector<std::vector<double>> u = {{0, 2}, {0.95, 1.5}, {2.9, 3.1}, {2.99, 3.3}, {4.9, 5.05}, {4.99, 5.2}, {7, 8}};
    const std::vector<std::vector<double>> r = {{0.9, 1.1}, {1, 1.05}, {2.98, 3.05}, {2.95, 3}, {4.95, 5.02}, {5, 5.1}, {7.5, 7.5}};
    for (const bool hull_proves : {false, true}) {
        BoxList domains = boxes_of(1, u), roots = boxes_of(1, r);
        int asked = 0;
        merge_same_roots(domains, roots, [&](const double* lo, const double* hi) {
            ++asked;
            EXPECT_EQ(lo[0], 4.95);
            EXPECT_EQ(hi[0], 5.1);
            return hull_proves;
        });
        EXPECT_EQ(asked, 1);
        std::vector<std::vector<double>> left;
        for (std::size_t i = 0; i < roots.size(); ++i) left.push_back({roots.lo(i)[0], roots.hi(i)[0], domains.lo(i)[0]});
        // Merged into the proof whose R starts first, R the intersection.
        std::vector<std::vector<double>> want = {{1, 1.05, 0}, {2.98, 3, 2.99}};
        if (hull_proves) {
            want.push_back({5, 5.02, 4.9});
        } else {
            want.push_back({4.95, 5.02, 4.9});
            want.push_back({5, 5.1, 4.99});
        }
        want.push_back({7.5, 7.5, 7});
        EXPECT_EQ(left, want);
    }
}

// One-variable tapes.
struct Univariate {
    TapeBuilder b{1};
    std::uint32_t x = 0;
    std::uint32_t c(double v) { return b.constant(constant(v)); }
    std::uint32_t op(Op o, std::uint32_t a, std::uint32_t y = 0, std::int64_t n = 0) { return b.apply(o, a, y, 0, n); }
    Tape finish(std::uint32_t out) const { return b.finish({out}); }
};

Roots solve(const Tape& tape, const std::vector<Interval>& box, NewtonMethod method = NewtonMethod::krawczyk,
            double tol = 1e-10, std::size_t max_boxes = 1'000'000) {
    Workspace ws;
    return find_roots(tape, box.data(), {method, tol, max_boxes}, ws);
}

std::size_t count(const Roots& r, RootStatus status) {
    std::size_t k = 0;
    for (const RootStatus s : r.status) k += s == status;
    return k;
}

// The reported boxes that hold the point.
std::size_t holding(const Roots& r, const std::vector<double>& point) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < r.boxes.size(); ++i) {
        bool in = true;
        for (std::size_t j = 0; j < point.size(); ++j) in &= r.boxes.lo(i)[j] <= point[j] && point[j] <= r.boxes.hi(i)[j];
        k += in;
    }
    return k;
}

TEST(Roots, RootsOnCutsAndFacesAreFoundOnceAndProvedUnique) {
    const double c = cut_point({-3, 3});
    for (const NewtonMethod method : {NewtonMethod::krawczyk, NewtonMethod::hansen_sengupta}) {
        // On the first cut, in one and in two variables, with a factor
        // x^2 - x + 1 (never 0, but not seen so by its enclosure over the
        // whole box) that keeps the contractor from isolating the root
        // before the cut: each piece then proves it on its face.
        const auto times_positive = [](TapeBuilder& b, std::uint32_t v, std::uint32_t d) {
            const std::uint32_t g = b.apply(Op::add, b.apply(Op::sub, b.apply(Op::sqr, v), v), b.constant(constant(1)));
            return b.apply(Op::mul, d, g);
        };
        TapeBuilder u(1);
        const Roots one = solve(u.finish({times_positive(u, 0, u.apply(Op::sub, 0, u.constant(constant(c))))}), {{-3, 3}}, method);
        ASSERT_EQ(one.boxes.size(), 1u);
        EXPECT_EQ(one.status[0], RootStatus::unique);
        EXPECT_EQ(holding(one, {c}), 1u);
        EXPECT_GT(one.processed, 2u);
        TapeBuilder b(2);
        const std::uint32_t dx = b.apply(Op::sub, 0, b.constant(constant(c))), dy = b.apply(Op::sub, 1, b.constant(constant(c)));
        // ((x - c) g(x), (y - c) g(y) + (x - c)): root (c, c) only.
        const Tape t = b.finish({times_positive(b, 0, dx), b.apply(Op::add, times_positive(b, 1, dy), dx)});
        const Roots two = solve(t, {{-3, 3}, {-3, 3}}, method);
        ASSERT_EQ(two.boxes.size(), 1u);
        EXPECT_EQ(two.status[0], RootStatus::unique);
        EXPECT_EQ(holding(two, {c, c}), 1u);
        // At the box's ends and corner: x^2 - 9 on [-3, 3], (x - 3, y + 3).
        Univariate e;
        const Roots ends = solve(e.finish(e.op(Op::sub, e.op(Op::sqr, e.x), e.c(9))), {{-3, 3}}, method);
        ASSERT_EQ(ends.boxes.size(), 2u);
        EXPECT_EQ(count(ends, RootStatus::unique), 2u);
        EXPECT_EQ(holding(ends, {-3}) + holding(ends, {3}), 2u);
        TapeBuilder k(2);
        const Tape corner = k.finish({k.apply(Op::sub, 0, k.constant(constant(3))), k.apply(Op::add, 1, k.constant(constant(3)))});
        const Roots at_corner = solve(corner, {{-3, 3}, {-3, 3}}, method);
        ASSERT_EQ(at_corner.boxes.size(), 1u);
        EXPECT_EQ(at_corner.status[0], RootStatus::unique);
        EXPECT_EQ(holding(at_corner, {3, -3}), 1u);
        // Just outside: x - next(3) on [-3, 3] has no root; nothing is
        // claimed unique.
        Univariate o;
        const Roots outside = solve(o.finish(o.op(Op::sub, o.x, o.c(std::nextafter(3.0, 4.0)))), {{-3, 3}}, method);
        EXPECT_EQ(count(outside, RootStatus::unique), 0u);
    }
}

TEST(Roots, CloseRootsAreTwoUniqueBoxesOrOneUndecided) {
    // x (x - 2^-40): roots 2^-40 apart.
    Univariate u;
    const Tape t = u.finish(u.op(Op::mul, u.x, u.op(Op::sub, u.x, u.c(0x1p-40))));
    const Roots fine = solve(t, {{-1, 1}}, NewtonMethod::krawczyk, 1e-15);
    ASSERT_EQ(fine.boxes.size(), 2u);
    EXPECT_EQ(count(fine, RootStatus::unique), 2u);
    EXPECT_EQ(holding(fine, {0}), 1u);
    EXPECT_EQ(holding(fine, {0x1p-40}), 1u);
    EXPECT_TRUE(fine.boxes.hi(0)[0] < fine.boxes.lo(1)[0]);
    // With a coarser tol the two cannot be told apart: one undecided box.
    const Roots coarse = solve(t, {{-1, 1}}, NewtonMethod::krawczyk, 1e-10);
    EXPECT_EQ(count(coarse, RootStatus::unique), 0u);
    EXPECT_EQ(holding(coarse, {0}), 1u);
    EXPECT_EQ(holding(coarse, {0x1p-40}), 1u);
    EXPECT_EQ(coarse.reason[0], RootReason::tolerance);
}

TEST(Roots, UndecidedBoxesSayWhyAndStayFew) {
    struct Case {
        const char* what;
        Tape tape;
        Interval box;
        double root;
        RootReason reason;
    };
    Univariate d, k, s;
    const Case cases[] = {
        {"double root (x - 1)^2", d.finish(d.op(Op::sqr, d.op(Op::sub, d.x, d.c(1)))), {-3, 3}, 1, RootReason::tolerance},
        {"kink |x - 0.5|", k.finish(k.op(Op::abs, k.op(Op::sub, k.x, k.c(0.5)))), {-1, 2}, 0.5,
         RootReason::not_differentiable},
        {"sqrt at its domain's edge", s.finish(s.op(Op::sqrt, s.x)), {-1, 1}, 0, RootReason::not_differentiable},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const Case& c : cases) {
        const Roots r = solve(c.tape, {c.box});
        EXPECT_TRUE(r.complete) << c.what;
        EXPECT_EQ(count(r, RootStatus::unique), 0u) << c.what;
        EXPECT_EQ(holding(r, {c.root}), 1u) << c.what;
        ASSERT_LE(r.boxes.size(), 2u) << c.what;
        EXPECT_EQ(r.reason[0], c.reason) << c.what;
    }
    // A pole without a root: 1 / (x - 1) on [0, 2] holds none.
    Univariate p;
    EXPECT_EQ(solve(p.finish(p.op(Op::recip, p.op(Op::sub, p.x, p.c(1)))), {{0, 2}}).boxes.size(), 0u);
}

TEST(Roots, MaxBoxesReturnsTheRestAsUndecided) {
    Univariate u;
    const Tape t = u.finish(u.op(Op::sin, u.x));
    const Roots cut_short = solve(t, {{-100, 100}}, NewtonMethod::krawczyk, 1e-10, 5);
    EXPECT_FALSE(cut_short.complete);
    EXPECT_EQ(cut_short.processed, 5u);
    bool any = false;
    for (const RootReason r : cut_short.reason) any |= r == RootReason::max_boxes;
    EXPECT_TRUE(any);
    // Every root k pi is still in a reported box.
    for (int j = -31; j <= 31; ++j) EXPECT_GE(holding(cut_short, {j * M_PI}), 1u) << j;
    const Roots full = solve(t, {{-100, 100}});
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(count(full, RootStatus::unique), 63u);
    EXPECT_EQ(full.boxes.size(), 63u);
}

TEST(Roots, SmileyChun22BothMethodsSameInputSameResult) {
    // (x^2 + 4 y^2 - 4, y (x - 1.995) (y - x^2) (y - x + 1)) on [-3, 3]^2.
    TapeBuilder b(2);
    const auto k = [&](double v) { return b.constant(constant(v)); };
    const std::uint32_t x = 0, y = 1;
    const std::uint32_t e = b.apply(Op::sub, b.apply(Op::add, b.apply(Op::sqr, x), b.apply(Op::mul, k(4), b.apply(Op::sqr, y))), k(4));
    const std::uint32_t p = b.apply(Op::mul, b.apply(Op::mul, b.apply(Op::mul, y, b.apply(Op::sub, x, k(1.995))),
                                                     b.apply(Op::sub, y, b.apply(Op::sqr, x))),
                                    b.apply(Op::add, b.apply(Op::sub, y, x), k(1)));
    const Tape t = b.finish({e, p});
    for (const NewtonMethod method : {NewtonMethod::krawczyk, NewtonMethod::hansen_sengupta}) {
        const Roots r = solve(t, {{-3, 3}, {-3, 3}}, method);
        EXPECT_EQ(r.boxes.size(), 8u);
        EXPECT_EQ(count(r, RootStatus::unique), 8u);
        for (const std::vector<double>& root : {std::vector<double>{2, 0}, {-2, 0}, {0, -1}})
            EXPECT_EQ(holding(r, root), 1u) << root[0] << ", " << root[1];
        for (std::size_t i = 0; i < r.boxes.size(); ++i)
            EXPECT_LE(box_width(r.boxes.lo(i), r.boxes.hi(i), 2), 1e-10);
        const Roots again = solve(t, {{-3, 3}, {-3, 3}}, method);
        ASSERT_EQ(again.boxes.size(), r.boxes.size());
        for (std::size_t i = 0; i < r.boxes.size(); ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                EXPECT_EQ(again.boxes.lo(i)[j], r.boxes.lo(i)[j]);
                EXPECT_EQ(again.boxes.hi(i)[j], r.boxes.hi(i)[j]);
            }
        EXPECT_EQ(again.processed, r.processed);
    }
}

TEST(Roots, RefusesBadArguments) {
    Univariate u;
    const Tape t = u.finish(u.op(Op::sin, u.x));
    EXPECT_THROW(solve(t, {{0, INF}}), std::invalid_argument);
    EXPECT_THROW(solve(t, {EMPTY}), std::invalid_argument);
    EXPECT_THROW(solve(t, {{0, 1}}, NewtonMethod::krawczyk, 0), std::invalid_argument);
    EXPECT_THROW(solve(t, {{0, 1}}, NewtonMethod::krawczyk, std::nan("")), std::invalid_argument);
    EXPECT_THROW(solve(t, {{0, 1}}, NewtonMethod::krawczyk, 1e-10, 0), std::invalid_argument);
    TapeBuilder b(2);
    const Tape one_equation = b.finish({b.apply(Op::add, 0, 1)});
    EXPECT_THROW(solve(one_equation, {{0, 1}, {0, 1}}), std::invalid_argument);
}

}  // namespace
