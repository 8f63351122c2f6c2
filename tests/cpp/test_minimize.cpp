// The global minimizer and its pieces: gradient tapes against forward mode,
// and small problems whose minimum is known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "solve/compose.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"
#include "solve/minimize.hpp"

using namespace varnelo;
using namespace varnelo::solve;

namespace {

using testing_support::show;

DecoratedInterval dec(double v) { return with_new_decoration({v, v}); }

// Values (count x m) and Jacobian (count x m x n) of a tape on boxes.
struct Derivatives {
    std::vector<double> v_lo, v_hi, j_lo, j_hi;
    std::vector<std::uint8_t> v_d, j_d;
    Interval value(std::size_t e) const { return {v_lo[e], v_hi[e]}; }
    Interval entry(std::size_t e) const { return {j_lo[e], j_hi[e]}; }
};

Derivatives derive(const Tape& tape, const std::vector<Interval>& box) {
    const std::size_t n = tape.inputs(), m = tape.outputs();
    std::vector<double> lo, hi;
    for (const Interval& x : box) {
        lo.push_back(x.lo);
        hi.push_back(x.hi);
    }
    Derivatives d;
    d.v_lo.resize(m), d.v_hi.resize(m), d.v_d.resize(m);
    d.j_lo.resize(m * n), d.j_hi.resize(m * n), d.j_d.resize(m * n);
    Workspace ws;
    jacobian(tape, {lo.data(), hi.data(), nullptr, 1}, {d.v_lo.data(), d.v_hi.data(), d.v_d.data()},
             {d.j_lo.data(), d.j_hi.data(), d.j_d.data()}, ws);
    return d;
}

// Every recordable operation on the variables, at a point inside its domain
// where it is smooth.
struct OperationCase {
    Op op;
    std::size_t arity;
    std::int64_t exponent;
    std::vector<double> point;
};

std::vector<OperationCase> operation_cases() {
    std::vector<OperationCase> cases;
#define VARNELO_CASE(name, arity, row) cases.push_back({Op::name, arity, 0, {}});
    VARNELO_TAPE_OPERATIONS(VARNELO_CASE)
#undef VARNELO_CASE
    for (OperationCase& c : cases) {
        c.point = {0.3, 0.7, -0.45};
        if (c.op == Op::acosh) c.point[0] = 1.3;
        if (c.op == Op::pown) c.exponent = -3;
    }
    return cases;
}

Tape single(const OperationCase& c) {
    TapeBuilder b(c.arity);
    // The operands as nonlinear functions of the variables, so that the
    // chain rule is exercised: x -> x * (1 + x^2 / 8) keeps each point's sign.
    std::vector<std::uint32_t> in;
    for (std::uint32_t j = 0; j < c.arity; ++j)
        in.push_back(b.apply(Op::mul, j, b.apply(Op::add, b.constant(dec(1)),
                                                   b.apply(Op::mul, b.apply(Op::sqr, j), b.constant(dec(0.125))))));
    return b.finish({b.apply(c.op, in[0], c.arity > 1 ? in[1] : 0, c.arity > 2 ? in[2] : 0, c.exponent)});
}

TEST(GradientTape, EnclosesWhatForwardModeEnclosesAndItsDerivatives) {
    const std::vector<OperationCase> cases = operation_cases();
    ASSERT_GT(cases.size(), 40u);
    for (const OperationCase& c : cases) {
        const Tape f = single(c);
        const Tape g = *gradient_tape(f);
        ASSERT_EQ(g.outputs(), c.arity);
        // On the point and on a small box around it, both enclose the same
        // gradient: they must meet, and the gradient tape stays narrow.
        for (const double r : {0.0, 1e-3}) {
            std::vector<Interval> box;
            for (std::size_t j = 0; j < c.arity; ++j) box.push_back({c.point[j] - r, c.point[j] + r});
            const Derivatives forward = derive(f, box), reverse = derive(g, box);
            for (std::size_t j = 0; j < c.arity; ++j) {
                const Interval a = forward.entry(j), b = reverse.value(j);
                EXPECT_FALSE(is_empty(intersection(a, b))) << name(c.op) << " d/dx" << j << " " << show(a) << " " << show(b);
                EXPECT_LE(wid(b), (r == 0 ? 1e-12 : 0.1) * (1 + mag(b))) << name(c.op) << " " << show(b);
            }
        }
        // Its Jacobian over the box holds each difference quotient of the
        // gradient from the centre to the box's edge (the mean value theorem
        // puts the exact quotient there), formed from enclosures at points.
        const double r = 1e-3;
        std::vector<Interval> box, centre;
        for (std::size_t j = 0; j < c.arity; ++j) {
            box.push_back({c.point[j] - r, c.point[j] + r});
            centre.push_back({c.point[j], c.point[j]});
        }
        const Derivatives hessian = derive(g, box), at_centre = derive(g, centre);
        for (std::size_t j = 0; j < c.arity; ++j) {
            std::vector<Interval> edge = centre;
            edge[j] = {c.point[j] + r, c.point[j] + r};
            const Derivatives at_edge = derive(g, edge);
            const Interval step = sub(edge[j], centre[j]);
            for (std::size_t i = 0; i < c.arity; ++i) {
                const Interval quotient = div(sub(at_edge.value(i), at_centre.value(i)), step);
                const Interval h = hessian.entry(i * c.arity + j);
                EXPECT_FALSE(is_empty(intersection(quotient, h)))
                    << name(c.op) << " d2/dx" << i << "dx" << j << " " << show(h) << " " << show(quotient);
                // Every operation is smooth there: the Hessian is certified.
                EXPECT_GE(hessian.j_d[i * c.arity + j], static_cast<std::uint8_t>(Decoration::dac)) << name(c.op);
            }
        }
    }
}

TEST(GradientTape, HessianOfAPolynomialAndKinks) {
    // f = x^3 y^2 + 3 x y: at (0.5, 0.25) the Hessian is exact in binary64:
    // f_xx = 6 x y^2 = 0.1875, f_xy = 6 x^2 y + 3 = 3.375, f_yy = 2 x^3 = 0.25.
    TapeBuilder b(2);
    const std::uint32_t p = b.apply(Op::mul, b.apply(Op::pown, 0, 0, 0, 3), b.apply(Op::sqr, 1));
    const Tape f = b.finish({b.apply(Op::add, p, b.apply(Op::mul, b.constant(dec(3)), b.apply(Op::mul, 0, 1)))});
    const Derivatives h = derive(*gradient_tape(f), {{0.5, 0.5}, {0.25, 0.25}});
    const double exact[4] = {0.1875, 3.375, 3.375, 0.25};
    for (std::size_t e = 0; e < 4; ++e) {
        EXPECT_TRUE(contains(h.entry(e), exact[e])) << e << " " << show(h.entry(e));
        EXPECT_GE(h.j_d[e], static_cast<std::uint8_t>(Decoration::dac));
    }
    // The Hessian of |x| + min(x, 1 - x) + floor(4 x) is not certified where
    // a kink or a jump lies in the box, and is elsewhere.
    TapeBuilder k(1);
    const std::uint32_t s = k.apply(Op::add, k.apply(Op::abs, 0), k.apply(Op::min, 0, k.apply(Op::sub, k.constant(dec(1)), 0)));
    const Tape g = *gradient_tape(k.finish({k.apply(Op::add, s, k.apply(Op::floor, k.apply(Op::mul, k.constant(dec(4)), 0)))}));
    for (const Interval x : {Interval{-0.1, 0.1}, Interval{0.45, 0.55}, Interval{0.2, 0.3}})
        EXPECT_LT(derive(g, {x}).j_d[0], static_cast<std::uint8_t>(Decoration::dac)) << show(x);
    EXPECT_GE(derive(g, {{0.3, 0.45}}).j_d[0], static_cast<std::uint8_t>(Decoration::dac));
}

// The derivative of pown(x, n) at the least exponent needs pown(x, n - 1),
// which the kernel cannot record: no gradient tape (and no exception). The
// next exponent up has one.
TEST(GradientTape, NoneWhereADerivativeRuleLeavesTheKernelsRange) {
    for (const std::int64_t n : {-POWN_EXPONENT_MAX, -POWN_EXPONENT_MAX + 1}) {
        TapeBuilder b(1);
        const std::optional<Tape> g = gradient_tape(b.finish({b.apply(Op::pown, 0, 0, 0, n)}));
        EXPECT_EQ(g.has_value(), n != -POWN_EXPONENT_MAX) << n;
    }
}

// (x - a)^2 + (y - b)^2 + c as a tape.
Tape paraboloid(double a, double b, double c) {
    TapeBuilder t(2);
    const std::uint32_t dx = t.apply(Op::sqr, t.apply(Op::sub, 0, t.constant(dec(a))));
    const std::uint32_t dy = t.apply(Op::sqr, t.apply(Op::sub, 1, t.constant(dec(b))));
    return t.finish({t.apply(Op::add, t.apply(Op::add, dx, dy), t.constant(dec(c)))});
}

bool holds(const Minimum& r, const std::vector<double>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < r.lo.size() / n; ++i) {
        bool in = true;
        for (std::size_t j = 0; j < n; ++j) in &= r.lo[i * n + j] <= x[j] && x[j] <= r.hi[i * n + j];
        if (in) return true;
    }
    return false;
}

TEST(Minimize, InteriorMinimumToTolerance) {
    Workspace ws;
    // Minimum 0.75 at (0.3, -0.2), an off-dyadic point.
    const Tape f = paraboloid(0.3, -0.2, 0.75);
    const Interval box[2] = {{-1, 2}, {-3, 1}};
    const Minimum r = minimize(f, box, {1e-9, 100000}, ws);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(contains(r.value, 0.75)) << show(r.value);
    EXPECT_LE(wid(r.value), 1e-9 * 0.75);
    EXPECT_TRUE(holds(r, {0.3, -0.2}));
    ASSERT_EQ(r.point.size(), 2u);
    double v_lo, v_hi;
    evaluate(f, {r.point.data(), r.point.data(), nullptr, 1}, {&v_lo, &v_hi, nullptr}, ws);
    EXPECT_EQ(v_hi, r.value.hi);
    EXPECT_LE(r.lo.size(), 2u * 2);  // one box, two at most
    EXPECT_LT(r.boxes, 200u);
}

// x + y subject to x^2 + y^2 + c <= 0.
Tape disk_problem(double c) {
    TapeBuilder b(2);
    const std::uint32_t g = b.apply(Op::add, b.apply(Op::add, b.apply(Op::sqr, 0), b.apply(Op::sqr, 1)), b.constant(dec(c)));
    return b.finish({b.apply(Op::add, 0, 1), g});
}

TEST(Minimize, BoundaryMinimaAndConstraints) {
    Workspace ws;
    // x + y on [1, 2] x [-1, 3]: 0 at the corner (1, -1), where the gradient
    // is not 0.
    TapeBuilder b(2);
    const Tape sum = b.finish({b.apply(Op::add, 0, 1)});
    const Interval corner_box[2] = {{1, 2}, {-1, 3}};
    Minimum r = minimize(sum, corner_box, {1e-9, 100000}, ws);
    EXPECT_TRUE(contains(r.value, 0.0)) << show(r.value);
    EXPECT_TRUE(holds(r, {1, -1}));

    // x + y subject to x^2 + y^2 <= 1 on [-2, 2]^2: -sqrt(2) on the circle.
    const Interval box[2] = {{-2, 2}, {-2, 2}};
    r = minimize(disk_problem(-1), box, {1e-9, 1000000}, ws);
    const Interval root2 = sqrt(Interval{2, 2});
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.value.lo <= -root2.hi && -root2.lo <= r.value.hi) << show(r.value);
    EXPECT_LE(wid(r.value), 1e-9 * 1.5);
    // The binary64 neighbours s, t of the minimizer's coordinate -1/sqrt(2)
    // bracket it, so the box that holds the minimizer holds both.
    const double s = -std::sqrt(0.5), t = std::fma(s, s, -0.5) > 0 ? next_up(s) : next_down(s);
    EXPECT_TRUE(holds(r, {s, s}) && holds(r, {t, t})) << r.lo.size();
    ASSERT_EQ(r.point.size(), 2u);
    const Interval p0{r.point[0], r.point[0]}, p1{r.point[1], r.point[1]};
    EXPECT_LE(add(sqr(p0), sqr(p1)).hi, 1.0);

    // With x^2 + y^2 <= -1: proved infeasible.
    r = minimize(disk_problem(1), box, {1e-9, 1000}, ws);
    EXPECT_TRUE(is_empty(r.value));
    EXPECT_TRUE(r.lo.empty() && r.point.empty());
    EXPECT_TRUE(r.complete);
}

TEST(Minimize, StoppedEarlyStillEnclosesTheMinimum) {
    Workspace ws;
    const Interval box[2] = {{-2, 2}, {-2, 2}};
    const double s = -std::sqrt(0.5), t = std::fma(s, s, -0.5) > 0 ? next_up(s) : next_down(s);
    const Interval root2 = sqrt(Interval{2, 2});
    for (const std::size_t max_boxes : {1, 3, 40}) {
        const Minimum r = minimize(disk_problem(-1), box, {1e-9, max_boxes}, ws);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.boxes, max_boxes);
        EXPECT_TRUE(r.value.lo <= -root2.hi && -root2.lo <= r.value.hi) << show(r.value);
        EXPECT_TRUE(holds(r, {s, s}) && holds(r, {t, t}));
    }
    const Tape f = paraboloid(0.3, -0.2, 0.75);
    EXPECT_THROW(minimize(f, box, {0.0, 10}, ws), std::invalid_argument);
    const Interval unbounded[2] = {{-1, 2}, {0, INF}};
    EXPECT_THROW(minimize(f, unbounded, {1e-9, 10}, ws), std::invalid_argument);
}

}  // namespace
