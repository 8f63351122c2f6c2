// Tapes: recording, batch evaluation against the kernel's operations one by
// one, derivative decorations, the contractor's promise, point values and
// paving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "interval_testing.hpp"
#include "iterations.hpp"
#include "kernel/interval.hpp"
#include "solve/contract.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"
#include "solve/pave.hpp"
#include "solve/tape.hpp"

using namespace varnelo;
using namespace varnelo::solve;

namespace {

using testing_support::identical;
using testing_support::show;

// Gives a bare interval the decoration with_new_decoration assigns it; used for constants and for
// reference inputs.
DecoratedInterval dec(const Interval& x) { return with_new_decoration(x); }

// g(x, y) = sin(x * y) + sqrt(x) / (y - 1) + pown(x, 3) * exp(y), with the
// product x * y recorded twice, and an unused node.
struct Sample {
    // Built once by make() in the constructor and never changed afterwards.
    Tape tape;
    Sample() : tape(make()) {}
    // Records g and checks sharing as it goes: applying the same op to the same operands returns
    // the earlier node index, and so does asking again for an equal constant. The cos node is
    // reachable from no output.
    static Tape make() {
        TapeBuilder b(2);
        const std::uint32_t xy = b.apply(Op::mul, 0, 1);
        const std::uint32_t again = b.apply(Op::mul, 0, 1);
        // Equal indices show the second x * y was merged into the first.
        EXPECT_EQ(xy, again);
        b.apply(Op::cos, 0);  // dead
        const std::uint32_t one = b.constant(dec({1, 1}));
        EXPECT_EQ(one, b.constant(dec({1, 1})));
        const std::uint32_t s = b.apply(Op::sin, xy);
        const std::uint32_t q = b.apply(Op::div, b.apply(Op::sqrt, 0), b.apply(Op::sub, 1, one));
        // The last argument carries the integer exponent 3; operand slots that are not needed are
        // passed as 0.
        const std::uint32_t p = b.apply(Op::mul, b.apply(Op::pown, 0, 0, 0, 3), b.apply(Op::exp, 1));
        // Output 0 is g and output 1 is the shared product x * y; the batch test reads output 1
        // back as mul(x, y).
        return b.finish({b.apply(Op::add, b.apply(Op::add, s, q), p), xy});
    }
    // The same function, operation by operation through the kernel.
    static DecoratedInterval g(const DecoratedInterval& x, const DecoratedInterval& y) {
        // Kernel reference for g, with the same operations in the same order as the tape, so
        // results can be compared exactly.
        const DecoratedInterval one = dec({1, 1});
        return add(add(sin(mul(x, y)), div(sqrt(x), sub(y, one))), mul(pown(x, 3), exp(y)));
    }
};

TEST(Tape, RecordsOnceAndDropsUnusedNodes) {
    const Sample s;
    EXPECT_EQ(s.tape.inputs(), 2u);
    EXPECT_EQ(s.tape.outputs(), 2u);
    // x, y, x*y, 1, sin, sqrt, y - 1, /, pown, exp, *, +, +: the dead cos is gone.
    EXPECT_EQ(s.tape.nodes().size(), 13u);
    for (const Node& node : s.tape.nodes()) EXPECT_NE(node.op, Op::cos);
    // The first output depends on both inputs, listed in index order.
    EXPECT_EQ((s.tape.dependencies(s.tape.output_nodes()[0])), (std::vector<std::uint32_t>{0, 1}));
    TapeBuilder b(1);
    // Operand index 7 refers to no input or recorded node in a one-input builder.
    EXPECT_THROW(b.apply(Op::add, 0, 7), std::invalid_argument);
    // An exponent of 2^40 is rejected when the node is recorded.
    EXPECT_THROW(b.apply(Op::pown, 0, 0, 0, std::int64_t{1} << 40), std::invalid_argument);
    // A tape needs at least one output, and a builder at least one input.
    EXPECT_THROW(b.finish({}), std::invalid_argument);
    EXPECT_THROW(TapeBuilder(0), std::invalid_argument);
}

// Random boxes, some unbounded, empty, reaching below 0 or holding y = 1.
std::vector<Interval> random_boxes(std::size_t count, std::uint64_t seed) {
    // Seeded by the caller, so each batch size gets its own fixed sequence.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-3, 3);
    std::vector<Interval> boxes;
    // Two intervals per box, stored one after the other: x at even indices and y at odd ones.
    for (std::size_t i = 0; i < 2 * count; ++i) {
        // Both draws happen on every iteration, even when a case ignores them.
        const double a = u(rng), b = u(rng);
        // Each of cases 0 to 3 has a 1 in 16 chance; the other twelve residues give an ordinary
        // bounded interval.
        switch (rng() % 16) {
            case 0: boxes.push_back(ENTIRE); break;
            case 1: boxes.push_back(EMPTY); break;
            case 2: boxes.push_back({a, a}); break;
            case 3: boxes.push_back({std::min(a, b), INF}); break;
            default: boxes.push_back({std::min(a, b), std::max(a, b)});
        }
    }
    return boxes;
}

TEST(Tape, BatchEqualsTheKernelOperationByOperation) {
    const Sample s;
    // Sizes around the chunk length, one of them large enough for threads.
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{511}, std::size_t{1025}, std::size_t{70'000}}) {
        // The count doubles as the seed.
        const std::vector<Interval> boxes = random_boxes(count, count);
        std::vector<double> lo, hi;
        std::vector<std::uint8_t> d;
        for (std::size_t e = 0; e < boxes.size(); ++e) {
            lo.push_back(boxes[e].lo);
            hi.push_back(boxes[e].hi);
            // Every seventh input decoration is forced to the raw value 2 instead of the new
            // decoration of its interval, so the decorated path also sees inputs not derived from
            // their intervals.
            d.push_back(static_cast<std::uint8_t>(e % 7 == 0 ? 2 : decoration_value(new_decoration(boxes[e]))));
        }
        // Two outputs per box, interleaved like the inputs: g at even indices and x * y at odd
        // ones.
        std::vector<double> f_lo(2 * count), f_hi(2 * count), g_lo(2 * count), g_hi(2 * count);
        std::vector<std::uint8_t> g_d(2 * count);
        // One workspace is shared by the plain and the decorated call.
        Workspace ws;
        // Null decoration pointers make this the undecorated evaluation; it never sees d.
        evaluate(s.tape, {lo.data(), hi.data(), nullptr, count}, {f_lo.data(), f_hi.data(), nullptr}, ws, Threads::all);
        evaluate_decorated(s.tape, {lo.data(), hi.data(), d.data(), count}, {g_lo.data(), g_hi.data(), g_d.data()}, ws,
                           Threads::all);
        long failures = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Rebuilds box i's decorated inputs from the same interleaved arrays the evaluator
            // read.
            const DecoratedInterval x{boxes[2 * i], static_cast<Decoration>(d[2 * i])};
            const DecoratedInterval y{boxes[2 * i + 1], static_cast<Decoration>(d[2 * i + 1])};
            const DecoratedInterval want = Sample::g(x, y);
            // The plain result is compared with the kernel's g on freshly decorated inputs, since
            // the plain call was given no decorations.
            const Interval bare = Sample::g(dec(x.interval), dec(y.interval)).interval;
            // All four results must match exactly: plain g, decorated g with its decoration, and
            // the product output.
            const bool ok = identical({f_lo[2 * i], f_hi[2 * i]}, bare) &&
                            identical({g_lo[2 * i], g_hi[2 * i]}, want.interval) &&
                            g_d[2 * i] == decoration_value(want.decoration) &&
                            identical({f_lo[2 * i + 1], f_hi[2 * i + 1]}, mul(x.interval, y.interval));
            // Only the first five failing boxes are reported for each size.
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << "box " << i << ": x = " << show(x.interval) << ", y = " << show(y.interval);
        }
        EXPECT_EQ(failures, 0) << count;
    }
}

// One-output tapes of one operation on the variables (or a constant).
Tape single(Op op, std::size_t inputs = 1, std::int64_t n = 0) {
    TapeBuilder b(inputs);
    // With two inputs the op takes variables 0 and 1; with one, variable 0 is passed in both
    // slots.
    return b.finish({b.apply(op, 0, inputs > 1 ? 1 : 0, 0, n)});
}

// Result of one Jacobian call: the value, the derivative with respect to the first input, and that
// derivative's decoration.
struct Derived {
    Interval value, derivative;
    Decoration decoration;
};

// Evaluates a single box (count 1). The arrays hold two entries, the most any case here needs, and
// only the first input's derivative and decoration are returned.
Derived derive(const Tape& tape, const std::vector<Interval>& box) {
    std::vector<double> lo, hi;
    for (const Interval& x : box) {
        lo.push_back(x.lo);
        hi.push_back(x.hi);
    }
    double v_lo, v_hi, j_lo[2], j_hi[2];
    std::uint8_t v_d, j_d[2];
    Workspace ws;
    jacobian(tape, {lo.data(), hi.data(), nullptr, 1}, {&v_lo, &v_hi, &v_d}, {j_lo, j_hi, j_d}, ws);
    return {{v_lo, v_hi}, {j_lo[0], j_hi[0]}, static_cast<Decoration>(j_d[0])};
}

// Com is expected only where the op is smooth over the whole box. A box touching a kink, a branch
// point, a pole, a tie of min or max, or a jump gives trv. Floor and round on a box that stays
// inside one step give dac, and so does exp on an unbounded box.
TEST(Tape, DerivativeDecorationsRefuseKinks) {
    using D = Decoration;
    struct Case {
        const char* what;
        Tape tape;
        std::vector<Interval> box;
        D decoration;
    };
    const Case cases[] = {
        {"abs on [-1, 1]", single(Op::abs), {{-1, 1}}, D::trv},
        {"abs on [0, 1]", single(Op::abs), {{0, 1}}, D::trv},
        {"abs on [0.5, 1]", single(Op::abs), {{0.5, 1}}, D::com},
        {"sqrt on [0, 1]", single(Op::sqrt), {{0, 1}}, D::trv},
        {"sqrt on [0.25, 1]", single(Op::sqrt), {{0.25, 1}}, D::com},
        {"cbrt on [-1, 1]", single(Op::cbrt), {{-1, 1}}, D::trv},
        {"asin on [0, 1]", single(Op::asin), {{0, 1}}, D::trv},
        {"acosh on [1, 2]", single(Op::acosh), {{1, 2}}, D::trv},
        {"min across a tie", single(Op::min, 2), {{0, 2}, {1, 3}}, D::trv},
        {"min apart", single(Op::min, 2), {{0, 1}, {2, 3}}, D::com},
        {"max across a tie", single(Op::max, 2), {{1, 1}, {1, 1}}, D::trv},
        {"hypot at the origin", single(Op::hypot, 2), {{-1, 1}, {0, 1}}, D::trv},
        {"hypot off it", single(Op::hypot, 2), {{-1, 1}, {1, 2}}, D::com},
        {"floor across 1", single(Op::floor), {{0.5, 1.5}}, D::trv},
        {"floor at 1", single(Op::floor), {{1, 1}}, D::trv},
        {"floor within (1, 2)", single(Op::floor), {{1.25, 1.75}}, D::dac},
        {"round across 1.5", single(Op::round), {{1.25, 1.75}}, D::trv},
        {"round within (0.5, 1.5)", single(Op::round), {{0.75, 1.25}}, D::dac},
        {"sign at 0", single(Op::sign), {{0, 1}}, D::trv},
        {"1/x across 0", single(Op::recip), {{-1, 1}}, D::trv},
        {"log at 0", single(Op::log), {{0, 1}}, D::trv},
        {"tan across a pole", single(Op::tan), {{1, 2}}, D::trv},
        {"exp unbounded", single(Op::exp), {{0, INF}}, D::dac},
        {"x^3", single(Op::pown, 1, 3), {{-1, 1}}, D::com},
        {"sin", single(Op::sin), {{-1, 1}}, D::com},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const Case& k : cases) EXPECT_EQ(derive(k.tape, k.box).decoration, k.decoration) << k.what;
    // The composition takes the least: sqrt(abs(x)) + x at 0.
    TapeBuilder b(1);
    // Builds exp(abs(x)) + x. On [-1,1] the kink of abs at 0 lowers the whole derivative to trv;
    // on [1,2] every part is smooth, so it stays com.
    const Tape t = b.finish({b.apply(Op::add, b.apply(Op::exp, b.apply(Op::abs, 0)), 0)});
    EXPECT_EQ(derive(t, {{-1, 1}}).decoration, D::trv);
    EXPECT_EQ(derive(t, {{1, 2}}).decoration, D::com);
}

TEST(Tape, ContractorKeepsEverySolution) {
    // x^2 + 4 y^2 - 4 in [0, 0] (an ellipse) and sin(x) * y in [0.1, 0.2].
    TapeBuilder b(2);
    // e = x^2 + 4 y^2 - 4; the constant 4 is requested twice, so both uses share one node.
    const std::uint32_t e = b.apply(Op::sub, b.apply(Op::add, b.apply(Op::pown, 0, 0, 0, 2),
                                                     b.apply(Op::mul, b.constant(dec({4, 4})), b.apply(Op::sqr, 1))),
                                    b.constant(dec({4, 4})));
    const std::uint32_t s = b.apply(Op::mul, b.apply(Op::sin, 0), 1);
    const Tape tape = b.finish({e, s});
    // In the random rounds the first output is left unconstrained (ENTIRE) and only sin(x) * y is
    // held to [0.1, 0.2].
    const Interval targets[2] = {ENTIRE, {0.1, 0.2}};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-3, 3);
    long kept = 0, emptied = 0;
    // The round count is scaled by testing_support::iterations.
    for (int round = 0; round < testing_support::iterations(20'000); ++round) {
        // A point on the curve sin(x) y = t and a box around it.
        const double x = u(rng), t = 0.1 + 0.1 * (static_cast<double>(rng() % 1000) / 1000);
        const double y = t / std::sin(x);
        // Skips points where sin(x) is near zero, which would make y infinite or larger than 10 in
        // magnitude.
        if (!std::isfinite(y) || std::fabs(y) > 10) continue;
        // Each end of the box is moved out from the point by a random margin of up to 3, so the
        // box always holds the point.
        const double lo[2] = {x - std::fabs(u(rng)), y - std::fabs(u(rng))};
        const double hi[2] = {x + std::fabs(u(rng)), y + std::fabs(u(rng))};
        double out_lo[2], out_hi[2];
        Workspace ws;
        contract(tape, targets, {lo, hi, nullptr, 1}, {out_lo, out_hi, nullptr}, ws);
        // The point solves up to rounding: keep it only where sin(x) y is
        // inside the target with room to spare.
        const double value = std::sin(x) * y;
        if (value < 0.1 + 1e-12 || value > 0.2 - 1e-12) continue;
        ++kept;
        // The contracted box must still hold the point; losing a true solution is the failure this
        // test looks for.
        EXPECT_TRUE(out_lo[0] <= x && x <= out_hi[0] && out_lo[1] <= y && y <= out_hi[1])
            << x << ", " << y << " lost from [" << lo[0] << ", " << hi[0] << "] x [" << lo[1] << ", " << hi[1] << "]";
    }
    // Enough points must pass the margin check for the test to mean something.
    EXPECT_GT(kept, testing_support::iterations(5'000));
    // A box missing the ellipse is emptied.
    const Interval on_ellipse[2] = {{0, 0}, ENTIRE};
    // Each box is given as x lo, x hi, y lo, y hi. On [2.5,3] x [0,1], x^2 >= 6.25 puts e above 0.
    // On [-0.5,0.5] x [1.5,2], 4 y^2 >= 9 gives e >= 5.
    for (const auto& box : {std::vector<double>{2.5, 3, 0, 1}, std::vector<double>{-0.5, 0.5, 1.5, 2}}) {
        const double lo[2] = {box[0], box[2]}, hi[2] = {box[1], box[3]};
        double out_lo[2], out_hi[2];
        Workspace ws;
        contract(tape, on_ellipse, {lo, hi, nullptr, 1}, {out_lo, out_hi, nullptr}, ws);
        // A box counts only if both of its coordinates come back empty.
        if (is_empty({out_lo[0], out_hi[0]}) && is_empty({out_lo[1], out_hi[1]})) ++emptied;
    }
    EXPECT_EQ(emptied, 2);
}

TEST(Tape, PointValuesAndGradients) {
    const Sample s;
    const double x[2] = {0.7, 2.5};
    double f[2], g[2], jac[4];
    evaluate_point(s.tape, x, f);
    gradient_point(s.tape, x, g, jac);
    // At x = 0.7 and y = 2.5, y - 1 = 1.5.
    const double want = std::sin(0.7 * 2.5) + std::sqrt(0.7) / 1.5 + 0.7 * 0.7 * 0.7 * std::exp(2.5);
    EXPECT_NEAR(f[0], want, 1e-13);
    // gradient_point's value must match evaluate_point's bit for bit.
    EXPECT_EQ(f[0], g[0]);
    EXPECT_EQ(f[1], 0.7 * 2.5);
    // dg/dx = y cos(xy) + 1/(2 sqrt(x)) / (y - 1) + 3 x^2 e^y, and dg/dy = x cos(xy) - sqrt(x) /
    // (y - 1)^2 + x^3 e^y. Here xy = 1.75, (y - 1)^2 = 2.25 and x^3 = 0.343.
    const double dx = 2.5 * std::cos(1.75) + 0.5 / std::sqrt(0.7) / 1.5 + 3 * 0.49 * std::exp(2.5);
    const double dy = 0.7 * std::cos(1.75) - std::sqrt(0.7) / 2.25 + 0.343 * std::exp(2.5);
    EXPECT_NEAR(jac[0], dx, 1e-12);
    EXPECT_NEAR(jac[1], dy, 1e-12);
    // The Jacobian is laid out by rows, one row per output; row 1 is the gradient of x * y, which
    // is exactly (y, x) = (2.5, 0.7).
    EXPECT_EQ(jac[2], 2.5);
    EXPECT_EQ(jac[3], 0.7);
}

TEST(Tape, PavingOfARing) {
    // 1 <= x^2 + y^2 <= 2 on [-2, 2]^2.
    TapeBuilder b(2);
    const Tape tape = b.finish({b.apply(Op::add, b.apply(Op::sqr, 0), b.apply(Op::sqr, 1))});
    const Interval box[2] = {{-2, 2}, {-2, 2}}, target[1] = {{1, 2}};
    Workspace ws;
    // Target [1, 2] for x^2 + y^2, with boundary boxes narrower than 0.05 and a limit of one
    // million boxes.
    const Paving p = pave(tape, box, target, 0.05, {1'000'000}, ws);
    EXPECT_TRUE(p.complete);
    // Inner boxes lie in the ring (exactly: their corners' squared distances).
    double inner_area = 0, boundary_area = 0;
    // Boxes are stored flat with two coordinates each, so box i spans entries 2i and 2i+1.
    for (std::size_t i = 0; i < p.inner_lo.size() / 2; ++i) {
        const Interval x{p.inner_lo[2 * i], p.inner_hi[2 * i]}, y{p.inner_lo[2 * i + 1], p.inner_hi[2 * i + 1]};
        // Recomputes each inner box's range with the kernel; it must lie within the target.
        const Interval r = add(sqr(x), sqr(y));
        EXPECT_TRUE(subset(r, target[0])) << show(x) << " x " << show(y);
        inner_area += (x.hi - x.lo) * (y.hi - y.lo);
    }
    for (std::size_t i = 0; i < p.boundary_lo.size() / 2; ++i) {
        const double w0 = p.boundary_hi[2 * i] - p.boundary_lo[2 * i], w1 = p.boundary_hi[2 * i + 1] - p.boundary_lo[2 * i + 1];
        // Every boundary box must be narrower than the 0.05 tolerance in both coordinates.
        EXPECT_LT(std::max(w0, w1), 0.05);
        boundary_area += w0 * w1;
    }
    // The ring's area is pi; inner plus boundary cover it.
    EXPECT_LT(inner_area, M_PI);
    EXPECT_GT(inner_area + boundary_area, M_PI);
    EXPECT_GT(inner_area, 0.8 * M_PI);
    // Cut short, the rest comes back as boundary.
    const Paving short_run = pave(tape, box, target, 0.05, {3}, ws);
    EXPECT_FALSE(short_run.complete);
    EXPECT_EQ(short_run.boxes, 3u);  // exactly max_boxes, though a batch holds more
    EXPECT_GT(short_run.boundary_lo.size(), 0u);
}

}  // namespace
