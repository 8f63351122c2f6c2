// Series passes over a tape with several variables (a vector field along
// Taylor series inputs, as a Taylor solver of y' = f(y) uses them), and the
// integrator on a polynomial.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/interval.hpp"
#include "solve/integrate.hpp"
#include "solve/taylor_series.hpp"
#include "solve/tape.hpp"

using namespace varnelo;
using namespace varnelo::solve;

namespace {

bool holds(const Interval& x, double v) { return x.lo <= v && v <= x.hi; }

// The harmonic oscillator y0' = y1, y1' = -y0 from y(0) = (1, 0): the
// solution is (cos t, -sin t). Feeding the series of y back into f order by
// order gives the solution's coefficients: y_(k+1) = f(y)_k / (k + 1).
TEST(TaylorSeries, SolutionOfAVectorFieldOrderByOrder) {
    TapeBuilder b(2);
    const std::uint32_t minus_y0 = b.apply(Op::neg, 0);
    const Tape f = b.finish({1, minus_y0});
    const std::size_t K = 12, width = K + 1;
    std::vector<Interval> y(2 * width, Interval{0.0, 0.0}), fy(2 * width);
    y[0] = Interval{1.0, 1.0};
    SeriesWorkspace ws;
    for (std::size_t k = 0; k < K; ++k) {
        ASSERT_TRUE(series_pass(f, K, y.data(), nullptr, fy.data(), nullptr, ws));
        const Interval next{static_cast<double>(k + 1), static_cast<double>(k + 1)};
        y[k + 1] = div(fy[k], next);
        y[width + k + 1] = div(fy[width + k], next);
    }
    double factorial = 1;
    for (std::size_t k = 0; k <= K; ++k) {
        if (k > 0) factorial *= static_cast<double>(k);
        const double c = k % 4 == 0 ? 1 : (k % 4 == 2 ? -1 : 0), s = k % 4 == 1 ? -1 : (k % 4 == 3 ? 1 : 0);
        EXPECT_TRUE(holds(y[k], c / factorial)) << k;
        EXPECT_TRUE(holds(y[width + k], s / factorial)) << k;
    }
}

// f(x, y) = x y along the direction (1, 2) from (1, 1): (1 + t)(1 + 2t) = 1 + 3t + 2t^2.
TEST(TaylorSeries, AlongADirection) {
    TapeBuilder b(2);
    const Tape f = b.finish({b.apply(Op::mul, 0, 1)});
    const std::size_t K = 3;
    const std::vector<Interval> in = {{1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {2, 2}, {0, 0}, {0, 0}};
    std::vector<Interval> out(K + 1);
    std::vector<Decoration> d(K + 1);
    SeriesWorkspace ws;
    EXPECT_TRUE(series_pass(f, K, in.data(), nullptr, out.data(), d.data(), ws));
    const double expected[] = {1, 3, 2, 0};
    for (std::size_t k = 0; k <= K; ++k) {
        EXPECT_TRUE(holds(out[k], expected[k])) << k;
        EXPECT_EQ(d[k], Decoration::com) << k;
    }
}

TEST(Integrate, PolynomialAndStop) {
    TapeBuilder b(1);
    const Tape f = b.finish({b.apply(Op::sqr, 0)});
    const Integral r = integrate(f, Interval{0.0, 0.0}, Interval{1.0, 1.0}, {}, [] { return true; });
    EXPECT_EQ(r.status, Integral::done);
    EXPECT_TRUE(holds(r.value, 1.0 / 3)) << r.value.lo << " " << r.value.hi;
    EXPECT_LE(r.value.hi - r.value.lo, 1e-12);
    // Stopped after the first batch: still an enclosure.
    IntegrateOptions tight;
    tight.tol = 1e-300;
    const Integral s = integrate(f, Interval{0.0, 0.0}, Interval{3.0, 3.0}, tight, [] { return false; });
    EXPECT_EQ(s.status, Integral::stopped);
    EXPECT_TRUE(holds(s.value, 9.0));
}

}  // namespace
