// The linear algebra's compiled loops against exact real arithmetic: the
// round-to-nearest margins of the product bounds on operands from the hard
// regions, the error-free residual, the endpoint product and the small
// solver's statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "exact.hpp"
#include "kernel/interval.hpp"
#include "linalg/endpoint_product.hpp"
#include "linalg/product_bounds.hpp"
#include "linalg/residual.hpp"
#include "linalg/small_solve.hpp"

namespace {

using exact::Real;
using namespace varnelo;
using namespace varnelo::linalg;

// Doubles from the hard regions: subnormal, tiny, ordinary and huge
// magnitudes, zeros, both signs.
double hard_double(std::mt19937_64& rng) {
    static constexpr int EXPONENTS[] = {-1074, -1060, -1022, -600, -30, 0, 30, 600, 1000, 1022};
    std::uniform_int_distribution<int> pick(0, 9), coin(0, 9);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    if (coin(rng) == 0) return 0.0;
    const double v = std::ldexp(mantissa(rng), EXPONENTS[pick(rng)]);
    return coin(rng) < 5 ? -v : v;
}

bool at_most(const Real& a, const Real& b) { return !(b < a); }

TEST(ProductBounds, SplitScaleAndEncloseHoldInTheHardRegions) {
    std::mt19937_64 rng(27);
    const double g = gamma_up(1000);
    const RadiusScalars scalars = radius_scalars(1000, g);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = hard_double(rng) / 2, y = std::fabs(hard_double(rng)) / 4;
        const double lo = std::fmin(x, x + y), hi = std::fmax(x, x + y);
        double mid, rad;
        split(&lo, &hi, &mid, &rad, 1);
        ASSERT_TRUE(at_most(Real(mid) - Real(rad), Real(lo)) && at_most(Real(hi), Real(mid) + Real(rad)))
            << lo << " " << hi;
        double scaled, total;
        scale_add_up(g, &x, &y, &scaled, 1);
        abs_add_up(&x, &y, &total, 1);
        ASSERT_TRUE(at_most(Real::product(g, std::fabs(x)) + y, Real(scaled))) << x << " " << y;
        ASSERT_TRUE(at_most(Real(std::fabs(x)) + y, Real(total))) << x << " " << y;
        // enclose: the ends lie at least k eta + g r1 + r2 away from m (the
        // proved distance also divides by 1 - gamma_k; this checks its main terms).
        const double r1 = std::fabs(hard_double(rng)) / 4, r2 = std::fabs(hard_double(rng)) / 4;
        const double m = hard_double(rng) / 4;
        double elo, ehi;
        ASSERT_TRUE(enclose(&m, &r1, &r2, scalars, &elo, &ehi, 1));
        const Real rho = Real::product(1000, 0x1p-1074) + Real::product(g, r1) + Real(r2);
        if (std::isfinite(elo)) {
            ASSERT_TRUE(at_most(Real(elo), Real(m) - rho)) << m << " " << r1 << " " << r2;
        }
        if (std::isfinite(ehi)) {
            ASSERT_TRUE(at_most(Real(m) + rho, Real(ehi))) << m << " " << r1 << " " << r2;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
}

TEST(Residual, EnclosesTheExactResidualTightlyDespiteCancellation) {
    std::mt19937_64 rng(2027);
    std::normal_distribution<double> normal;
    const std::size_t n = 40;
    std::vector<double> a(n * n), x(n), b(n), lo(n), hi(n);
    for (double& v : a) v = normal(rng);
    for (double& v : x) v = normal(rng);
    for (std::size_t i = 0; i < n; ++i) {  // b = fl(A x): the residual cancels almost entirely
        double s = 0;
        for (std::size_t l = 0; l < n; ++l) s += a[i * n + l] * x[l];
        b[i] = s;
    }
    residual(a.data(), x.data(), b.data(), lo.data(), hi.data(), n, 1, 0, n);
    for (std::size_t i = 0; i < n; ++i) {
        Real r(b[i]);
        for (std::size_t l = 0; l < n; ++l) r = r - Real::product(a[i * n + l], x[l]);
        EXPECT_TRUE(at_most(Real(lo[i]), r) && at_most(r, Real(hi[i]))) << i;
        EXPECT_LE(hi[i] - lo[i], 1e-26) << i;  // of the order of n u^2 |A| |x|, not u |A| |x| (4e-15)
    }
}

TEST(EndpointProduct, IsTheOutwardRoundedSumOfExactCornerProducts) {
    // [1, 2] [3, 4] + [-1, 0.5] [0.1, 0.2]: the exact corners, summed outward.
    const double alo[] = {1, -1}, ahi[] = {2, 0.5}, blo[] = {3, 0.1}, bhi[] = {4, 0.2};
    double clo, chi;
    endpoint_product(alo, ahi, blo, bhi, &clo, &chi, ProductShape{1, 1, 2, 1}, 0, 1);
    const Interval expected = add(mul(Interval{1, 2}, Interval{3, 4}), mul(Interval{-1, 0.5}, Interval{0.1, 0.2}));
    EXPECT_EQ(clo, expected.lo);
    EXPECT_EQ(chi, expected.hi);
    const double elo[] = {INF, -1}, ehi[] = {-INF, 0.5};  // an empty entry empties its row
    endpoint_product(elo, ehi, blo, bhi, &clo, &chi, ProductShape{1, 1, 2, 1}, 0, 1);
    EXPECT_TRUE(is_empty(Interval{clo, chi}));
}

TEST(SmallSolve, ProvesRegularSystemsAndRefusesSingularOnes) {
    // A x = b with the integer solution (1, -2, 3), b exact in binary64.
    const double a[] = {4, 1, 0, 1, 5, 2, 0, 2, 6};
    const double b[] = {2, -3, 14};
    double lo[3], hi[3];
    ASSERT_EQ(small_solve(a, a, b, b, 3, 1, lo, hi), SolveStatus::proved);
    const double solution[] = {1, -2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(lo[i], solution[i]);
        EXPECT_GE(hi[i], solution[i]);
        EXPECT_LE(hi[i] - lo[i], 4 * 0x1p-52 * std::fabs(solution[i]));
    }
    const double singular[] = {1, 2, 2, 4};
    const double rhs[] = {1, 1};
    double l2[2], h2[2];
    EXPECT_EQ(small_solve(singular, singular, rhs, rhs, 2, 1, l2, h2), SolveStatus::singular);
    // A regular midpoint, and a singular member: [[1, 1], [1, [0.5, 2.5]]].
    const double wlo[] = {1, 1, 1, 0.5}, whi[] = {1, 1, 1, 2.5};
    EXPECT_EQ(small_solve(wlo, whi, rhs, rhs, 2, 1, l2, h2), SolveStatus::unproved);
}

}  // namespace
