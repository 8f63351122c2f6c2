// The reverse operations of the contractors: fixed results, and the property
// that makes them safe, checked with MPFR at 256 bits: a point z of x whose
// exact image (with the other operands at points of their intervals) lies in
// c is never removed.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <cstdint>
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

using testing_support::show;
using I = Interval;

// ---------------------------------------------------------------- fixed cases

// got holds [lo, hi] and reaches at most `ulps` steps beyond it on each side.
::testing::AssertionResult hulls(const Interval& got, double lo, double hi, int ulps = 4) {
    // An empty result never encloses anything, whatever lo and hi are.
    if (is_empty(got)) return ::testing::AssertionFailure() << "EMPTY";
    double outer_lo = lo, outer_hi = hi;
    // Steps ulps doubles outward from each end. For example, lo = 1 with ulps = 8 gives outer_lo =
    // 1 - 8 * 2^-53, since doubles just below 1 are 2^-53 apart.
    for (int k = 0; k < ulps; ++k) {
        outer_lo = std::nextafter(outer_lo, -INF);
        outer_hi = std::nextafter(outer_hi, INF);
    }
    // got must contain [lo, hi] and still stay within the widened bounds, so it is checked as both
    // enclosing and tight.
    if (got.lo <= lo && got.hi >= hi && got.lo >= outer_lo && got.hi <= outer_hi)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << show(got);
}

// One fixed case. lo and hi are ignored when empty is true.
struct Fixed {
    const char* what;
    Interval got;
    bool empty;
    double lo, hi;
};

TEST(ReverseFunctions, FixedCases) {
    // These are double roundings of pi and e. Expected ends built from them, such as pi / 2 or 2 *
    // pi + pi / 3, are rounded values too, so they are compared with a tolerance rather than
    // exactly.
    const double pi = 3.141592653589793, e = 2.718281828459045;
    const Fixed cases[] = {
        {"add_rev([1, 2], [3, 5])", add_rev(I{1, 2}, I{3, 5}, ENTIRE), false, 1, 4},
        {"sub_rev_minuend([1, 2], [0, 1])", sub_rev_minuend(I{1, 2}, I{0, 1}, ENTIRE), false, 1, 3},
        {"sub_rev_subtrahend([5, 6], [1, 2])", sub_rev_subtrahend(I{5, 6}, I{1, 2}, ENTIRE), false, 3, 5},
        {"div_rev_dividend([2, 4], [1, 2])", div_rev_dividend(I{2, 4}, I{1, 2}, ENTIRE), false, 2, 8},
        {"div_rev_divisor([2, 4], [1, 2])", div_rev_divisor(I{2, 4}, I{1, 2}, ENTIRE), false, 1, 4},
        {"recip_rev([2, 4])", recip_rev(I{2, 4}, ENTIRE), false, 0.25, 0.5},
        {"neg_rev([2, 4], [-3, 0])", neg_rev(I{2, 4}, I{-3, 0}), false, -3, -2},
        {"fma_rev_addend([1, 2], [3, 4], [10, 20])", fma_rev_addend(I{1, 2}, I{3, 4}, I{10, 20}, ENTIRE), false, 2, 17},
        {"fma_rev_factor([2, 2], [1, 1], [5, 7])", fma_rev_factor(I{2, 2}, I{1, 1}, I{5, 7}, ENTIRE), false, 2, 3},
        {"min_rev([5, 6], [1, 2])", min_rev(I{5, 6}, I{1, 2}, ENTIRE), false, 1, 2},
        {"min_rev([1, 2], [3, 4])", min_rev(I{1, 2}, I{3, 4}, ENTIRE), true, 0, 0},
        {"min_rev([0, 10], [3, 4])", min_rev(I{0, 10}, I{3, 4}, ENTIRE), false, 3, INF},
        {"max_rev([5, 6], [1, 2])", max_rev(I{5, 6}, I{1, 2}, ENTIRE), true, 0, 0},
        {"max_rev([0, 1], [3, 4])", max_rev(I{0, 1}, I{3, 4}, ENTIRE), false, 3, 4},
        {"sqrt_rev([2, 3])", sqrt_rev(I{2, 3}, ENTIRE), false, 4, 9},
        {"sqrt_rev([-2, -1])", sqrt_rev(I{-2, -1}, ENTIRE), true, 0, 0},
        {"pown_rev([4, 9], 2)", pown_rev(I{4, 9}, ENTIRE, 2), false, -3, 3},
        {"pown_rev([4, 9], [0, 10], 2)", pown_rev(I{4, 9}, I{0, 10}, 2), false, 2, 3},
        {"pown_rev([-8, 27], 3)", pown_rev(I{-8, 27}, ENTIRE, 3), false, -2, 3},
        {"pown_rev([16, 81], [-10, -1], 4)", pown_rev(I{16, 81}, I{-10, -1}, 4), false, -3, -2},
        {"pown_rev([-32, -1], 5)", pown_rev(I{-32, -1}, ENTIRE, 5), false, -2, -1},
        {"pown_rev([-5, -1], 4)", pown_rev(I{-5, -1}, ENTIRE, 4), true, 0, 0},
        {"pown_rev([0.25, 1], -2)", pown_rev(I{0.25, 1}, ENTIRE, -2), false, -2, 2},
        {"pown_rev([1, 1], [3, 4], 0)", pown_rev(I{1, 1}, I{3, 4}, 0), false, 3, 4},
        {"pown_rev([2, 3], 0)", pown_rev(I{2, 3}, ENTIRE, 0), true, 0, 0},
        {"pow_rev_base([2, 2], [4, 9])", pow_rev_base(I{2, 2}, I{4, 9}, ENTIRE), false, -3, 3},
        {"pow_rev_base([0.5, 0.5], [2, 3])", pow_rev_base(I{0.5, 0.5}, I{2, 3}, ENTIRE), false, 4, 9},
        {"pow_rev_exponent([2, 2], [4, 8])", pow_rev_exponent(I{2, 2}, I{4, 8}, ENTIRE), false, 2, 3},
        {"hypot_rev([3, 3], [5, 5])", hypot_rev(I{3, 3}, I{5, 5}, ENTIRE), false, -4, 4},
        {"hypot_rev([3, 3], [1, 2])", hypot_rev(I{3, 3}, I{1, 2}, ENTIRE), true, 0, 0},
        {"exp_rev([-1, 0])", exp_rev(I{-1, 0}, ENTIRE), true, 0, 0},
        {"exp_rev([1, 1])", exp_rev(I{1, 1}, ENTIRE), false, 0, 0},
        {"log_rev([0, 1])", log_rev(I{0, 1}, ENTIRE), false, 1, e},
        {"cosh_rev([1, 1])", cosh_rev(I{1, 1}, ENTIRE), false, 0, 0},
        {"cosh_rev([0, 0.5])", cosh_rev(I{0, 0.5}, ENTIRE), true, 0, 0},
        {"tanh_rev([2, 3])", tanh_rev(I{2, 3}, ENTIRE), true, 0, 0},
        {"tanh_rev([0, 1])", tanh_rev(I{0, 1}, ENTIRE), false, 0, INF},
        {"atan_rev([2, 3])", atan_rev(I{2, 3}, ENTIRE), true, 0, 0},
        {"atan_rev([0, 2])", atan_rev(I{0, 2}, ENTIRE), false, 0, INF},
        {"asin_rev([0, 2])", asin_rev(I{0, 2}, ENTIRE), false, 0, 1},
        {"acos_rev([0, 0])", acos_rev(I{0, 0}, ENTIRE), false, 1, 1},
        {"acosh_rev([-2, -1])", acosh_rev(I{-2, -1}, ENTIRE), true, 0, 0},
        {"cbrt_rev([-2, 3])", cbrt_rev(I{-2, 3}, ENTIRE), false, -8, 27},
        {"erf_rev([2, 3])", erf_rev(I{2, 3}, ENTIRE), true, 0, 0},
        {"sin_rev([2, 3])", sin_rev(I{2, 3}, ENTIRE), true, 0, 0},
        {"sin_rev([-0.1, 0.1], [1, 2])", sin_rev(I{-0.1, 0.1}, I{1, 2}), true, 0, 0},
        {"sin_rev([0, 0], [3, 4])", sin_rev(I{0, 0}, I{3, 4}), false, pi, pi},
        {"sin_rev([1, 1], [0, 10])", sin_rev(I{1, 1}, I{0, 10}), false, pi / 2, 5 * pi / 2},
        {"sin_rev([-1, 1], [3, 4])", sin_rev(I{-1, 1}, I{3, 4}), false, 3, 4},
        {"cos_rev([1, 1], [-1, 1])", cos_rev(I{1, 1}, I{-1, 1}), false, 0, 0},
        {"cos_rev([0.5, 1], [-10, 10])", cos_rev(I{0.5, 1}, I{-10, 10}), false, -2 * pi - pi / 3, 2 * pi + pi / 3},
        {"tan_rev([0, 0], [1, 4])", tan_rev(I{0, 0}, I{1, 4}), false, pi, pi},
        {"tan_rev([1, 1], [-1, 1])", tan_rev(I{1, 1}, I{-1, 1}), false, pi / 4, pi / 4},
        {"atan2_rev_y([1, 2], [0, 0])", atan2_rev_y(I{1, 2}, I{0, 0}, ENTIRE), false, 0, 0},
        {"atan2_rev_y([0, 0], [1, 2])", atan2_rev_y(I{0, 0}, I{1, 2}, I{-1, 1}), false, 0, 1},
        {"atan2_rev_x([1, 1], pi/2)", atan2_rev_x(I{1, 1}, HALF_PI, I{-1, 1}), false, 0, 0},
        {"atan2_rev_x([1, 2], [-0.5, 0.5])", atan2_rev_x(I{1, 2}, I{-0.5, 0.5}, I{-5, 5}), false, 1.830487721712452, 5},
        {"atan2_rev_x([1, 2], [-0.5, 0])", atan2_rev_x(I{1, 2}, I{-0.5, 0}, I{-5, 5}), true, 0, 0},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const Fixed& k : cases) {
        // There are three kinds of check. The first tests emptiness only. The second uses an
        // absolute slack of 1e-15 when an end is 0 or the upper end is infinite. Otherwise, hulls
        // allows 8 ulps on each side.
        if (k.empty) {
            EXPECT_TRUE(is_empty(k.got)) << k.what << " = " << show(k.got);
        } else if (k.hi == INF || k.lo == 0 || k.hi == 0) {
            // Ends at 0 or an infinity: a few ulps are not a width there.
            EXPECT_TRUE(!is_empty(k.got) && k.got.lo <= k.lo && k.got.hi >= k.hi &&
                        std::fabs(k.got.lo - k.lo) <= 1e-15 && (k.hi == INF ? k.got.hi == INF : std::fabs(k.got.hi - k.hi) <= 1e-15))
                << k.what << " = " << show(k.got);
        } else {
            EXPECT_TRUE(hulls(k.got, k.lo, k.hi, 8)) << k.what;
        }
    }
}

// ------------------------------------------------------------- solutions kept

// f(z, b', d') at 256 bits rounded both ways, or nothing where f is undefined.
struct Exact {
    // Sets up the four 256-bit MPFR variables once for the whole test. The list given to
    // mpfr_inits2 ends with a null pointer.
    Exact() {
        exact::WideRange r;
        mpfr_inits2(256, z_, b_, d_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    // Copying is deleted because a copied mpfr_t would share its storage with the original, and
    // both would be cleared.
    ~Exact() { mpfr_clears(z_, b_, d_, r_, static_cast<mpfr_ptr>(nullptr)); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;

    using F = std::function<void(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)>;

    // Bounds of the exact value; false when it is NaN or an exact infinity.
    bool image(const F& f, double z, double b, double d, Interval& out) {
        exact::WideRange r;
        // Setting a double into a 256-bit variable is exact, so z_, b_ and d_ hold exactly the
        // sampled points.
        mpfr_set_d(z_, z, MPFR_RNDN);
        mpfr_set_d(b_, b, MPFR_RNDN);
        mpfr_set_d(d_, d, MPFR_RNDN);
        // f is evaluated twice, rounded down and then up, and each result is rounded the same way
        // to double. So [lo, hi] encloses the exact value even when 256 bits cannot hold it. For
        // example, an exact value of 1/3 gives two adjacent doubles.
        f(r_, z_, b_, d_, MPFR_RNDD);
        // mpfr_number_p is false for NaN and for infinities. Only the downward result is tested.
        if (!mpfr_number_p(r_)) return false;
        out.lo = mpfr_get_d(r_, MPFR_RNDD);
        f(r_, z_, b_, d_, MPFR_RNDU);
        out.hi = mpfr_get_d(r_, MPFR_RNDU);
        return true;
    }

    // Reused by every call to image, which overwrites them.
    mpfr_t z_, b_, d_, r_;
};

// A random interval holding v: the point, a few ulps around it, a relative or
// absolute neighbourhood, a half-line or the whole line.
Interval around(double v, oracle::Draw& d) {
    // wider(w) is |w| * 2^-k with k from 0 to 59, a half-width relative to w.
    const auto wider = [&](double w) { return std::fabs(w) * std::ldexp(1.0, -static_cast<int>(d.bits() % 60)); };
    switch (d.bits() % 9) {
        case 0: return {v, v};
        case 1: return {std::nextafter(v, -INF), std::nextafter(v, INF)};
        // The extra 1e-300 keeps the interval wider than a point when v is 0.
        case 2: return {v - wider(v) - 1e-300, v + wider(v) + 1e-300};
        // Extends left by 2^k for k from 0 to 7. The next case extends right by 2^-k for k from 0
        // to 29.
        case 3: return {v - std::ldexp(1.0, static_cast<int>(d.bits() % 8)), v};
        case 4: return {v, v + std::ldexp(1.0, -static_cast<int>(d.bits() % 30))};
        case 5: return {-INF, v};
        case 6: return {v, INF};
        case 7: return ENTIRE;
        default: {
            // A random offset w, ordered with min and max. v + w may round back to v, which gives
            // a point.
            const double w = d.with_exponent(-10, 10);
            return {std::min(v, v + w), std::max(v, v + w)};
        }
    }
}

// Every interval built by the test passes through make_interval before it is used.
Interval canonical(Interval x) { return make_interval(x.lo, x.hi); }

// One reverse operation under test: the forward function (z is the operand
// solved for, b and d the others) and the reverse (b, d, c, x).
struct Case {
    const char* name;
    int others;  // 0, 1 or 2 further operands
    // forward computes the exact image f(z, b, d) in MPFR. reverse takes b, d, c and x in that
    // order and ignores the operands its function lacks.
    Exact::F forward;
    std::function<Interval(const Interval&, const Interval&, const Interval&, const Interval&)> reverse;
    // draw_z gives the point that is solved for. in_domain drops triples where the forward
    // function is undefined, and by default it accepts every triple.
    std::function<double(oracle::Draw&)> draw_z;
    std::function<bool(double, double, double)> in_domain = [](double, double, double) { return true; };
    bool narrows = true;  // false where the reverse can only keep x whole or empty it
};

// A named form of the default domain, for rows that must also set narrows.
bool everywhere(double, double, double) { return true; }

// Mixes any drawn value, two with_exponent ranges and quarters of small integers.
double moderate(oracle::Draw& d) {
    switch (d.bits() % 4) {
        case 0: return d.any();
        case 1: return d.with_exponent(-3, 3);
        case 2: return d.small_integer() / 4;
        default: return d.with_exponent(-30, 30);
    }
}
// A quarter of the time this returns ±1 exactly. Otherwise bits >> 11 is a 53-bit integer m, and m
// * 2^-53 * 2 - 1 lies in [-1, 1). For example, m = 2^52 gives 0.
double unit(oracle::Draw& d) { return (d.bits() % 4 == 0) ? d.sign(1.0) : std::ldexp(static_cast<double>(d.bits() >> 11), -53) * 2 - 1; }
// At least 1, which stays inside acosh's domain.
double above_one(oracle::Draw& d) { return 1 + std::fabs(moderate(d)); }
// Trigonometric arguments: moderate, near multiples of pi/2, or huge.
double angle(oracle::Draw& d) {
    switch (d.bits() % 4) {
        // The multiples k * 1.5707963267948966 for k from -20 to 20 are shifted by a
        // with_exponent(0, 0) value scaled by 2^-40 to 2^-51. This lands next to the zeros and
        // poles of the trigonometric functions.
        case 0: return static_cast<double>(static_cast<int>(d.bits() % 41) - 20) * 1.5707963267948966 +
                       std::ldexp(d.with_exponent(0, 0), -40 - static_cast<int>(d.bits() % 12));
        case 1: return d.with_exponent(40, 48);
        default: return d.with_exponent(-8, 6);
    }
}

using R = mpfr_ptr;
using A = mpfr_srcptr;
using Rnd = mpfr_rnd_t;

// UNARY fits a one-operand MPFR function to the Exact::F signature and ignores b and d. REV1 fits
// a reverse that takes (c, x) to the four-interval signature.
#define UNARY(f) [](R r, A z, A, A, Rnd m) { f(r, z, m); }
#define REV1(f) [](const I&, const I&, const I& c, const I& x) { return f(c, x); }

std::vector<Case> cases() {
    std::vector<Case> v = {
        {"neg_rev", 0, UNARY(mpfr_neg), REV1(neg_rev), moderate},
        {"recip_rev", 0, [](R r, A z, A, A, Rnd m) { mpfr_ui_div(r, 1, z, m); }, REV1(recip_rev), moderate,
         [](double z, double, double) { return z != 0; }},
        {"add_rev", 1, [](R r, A z, A b, A, Rnd m) { mpfr_add(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return add_rev(b, c, x); }, moderate},
        {"sub_rev_minuend", 1, [](R r, A z, A b, A, Rnd m) { mpfr_sub(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return sub_rev_minuend(b, c, x); }, moderate},
        {"sub_rev_subtrahend", 1, [](R r, A z, A b, A, Rnd m) { mpfr_sub(r, b, z, m); },
         [](const I& b, const I&, const I& c, const I& x) { return sub_rev_subtrahend(b, c, x); }, moderate},
        {"div_rev_dividend", 1, [](R r, A z, A b, A, Rnd m) { mpfr_div(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return div_rev_dividend(b, c, x); }, moderate,
         [](double, double b, double) { return b != 0; }},
        {"div_rev_divisor", 1, [](R r, A z, A b, A, Rnd m) { mpfr_div(r, b, z, m); },
         [](const I& b, const I&, const I& c, const I& x) { return div_rev_divisor(b, c, x); }, moderate,
         [](double z, double, double) { return z != 0; }},
        {"fma_rev_addend", 2, [](R r, A z, A b, A d, Rnd m) { mpfr_fma(r, b, d, z, m); },
         [](const I& b, const I& d, const I& c, const I& x) { return fma_rev_addend(b, d, c, x); }, moderate},
        {"fma_rev_factor", 2, [](R r, A z, A b, A d, Rnd m) { mpfr_fma(r, z, b, d, m); },
         [](const I& b, const I& d, const I& c, const I& x) { return fma_rev_factor(b, d, c, x); }, moderate},
        {"min_rev", 1, [](R r, A z, A b, A, Rnd m) { mpfr_min(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return min_rev(b, c, x); }, moderate},
        {"max_rev", 1, [](R r, A z, A b, A, Rnd m) { mpfr_max(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return max_rev(b, c, x); }, moderate},
        {"sqrt_rev", 0, UNARY(mpfr_sqrt), REV1(sqrt_rev), moderate},
        {"hypot_rev", 1, [](R r, A z, A b, A, Rnd m) { mpfr_hypot(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return hypot_rev(b, c, x); }, moderate},
        {"pow_rev_base", 1, [](R r, A z, A b, A, Rnd m) { mpfr_pow(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return pow_rev_base(b, c, x); }, moderate,
         [](double z, double b, double) {
             // pow's domain as tested here: a positive base takes any exponent, and a zero base
             // needs a positive exponent. A negative base needs a nonzero integer exponent of
             // magnitude at most 1e9.
             return z > 0 || (z == 0 && b > 0) || (z < 0 && b != 0 && b == std::floor(b) && std::fabs(b) <= 1e9);
         }},
        {"pow_rev_exponent", 1, [](R r, A z, A b, A, Rnd m) { mpfr_pow(r, b, z, m); },
         [](const I& b, const I&, const I& c, const I& x) { return pow_rev_exponent(b, c, x); }, moderate,
         [](double z, double b, double) { return b > 0 || (b == 0 && z > 0); }},
        {"exp_rev", 0, UNARY(mpfr_exp), REV1(exp_rev), moderate},
        {"exp2_rev", 0, UNARY(mpfr_exp2), REV1(exp2_rev), moderate},
        {"exp10_rev", 0, UNARY(mpfr_exp10), REV1(exp10_rev), moderate},
        {"expm1_rev", 0, UNARY(mpfr_expm1), REV1(expm1_rev), moderate},
        {"log_rev", 0, UNARY(mpfr_log), REV1(log_rev), moderate},
        {"log2_rev", 0, UNARY(mpfr_log2), REV1(log2_rev), moderate},
        {"log10_rev", 0, UNARY(mpfr_log10), REV1(log10_rev), moderate},
        {"log1p_rev", 0, UNARY(mpfr_log1p), REV1(log1p_rev), moderate},
        {"cbrt_rev", 0, UNARY(mpfr_cbrt), REV1(cbrt_rev), moderate},
        {"asin_rev", 0, UNARY(mpfr_asin), REV1(asin_rev), unit},
        {"acos_rev", 0, UNARY(mpfr_acos), REV1(acos_rev), unit},
        {"atan_rev", 0, UNARY(mpfr_atan), REV1(atan_rev), moderate},
        {"sinh_rev", 0, UNARY(mpfr_sinh), REV1(sinh_rev), moderate},
        {"cosh_rev", 0, UNARY(mpfr_cosh), REV1(cosh_rev), moderate},
        {"tanh_rev", 0, UNARY(mpfr_tanh), REV1(tanh_rev), moderate},
        {"asinh_rev", 0, UNARY(mpfr_asinh), REV1(asinh_rev), moderate},
        {"acosh_rev", 0, UNARY(mpfr_acosh), REV1(acosh_rev), above_one},
        {"atanh_rev", 0, UNARY(mpfr_atanh), REV1(atanh_rev), unit},
        {"erf_rev", 0, UNARY(mpfr_erf), REV1(erf_rev), moderate, everywhere, false},
        {"erfc_rev", 0, UNARY(mpfr_erfc), REV1(erfc_rev), moderate, everywhere, false},
        {"sin_rev", 0, UNARY(mpfr_sin), REV1(sin_rev), angle},
        {"cos_rev", 0, UNARY(mpfr_cos), REV1(cos_rev), angle},
        {"tan_rev", 0, UNARY(mpfr_tan), REV1(tan_rev), angle},
        {"atan2_rev_y", 1, [](R r, A z, A b, A, Rnd m) { mpfr_atan2(r, z, b, m); },
         [](const I& b, const I&, const I& c, const I& x) { return atan2_rev_y(b, c, x); }, moderate,
         [](double z, double b, double) { return z != 0 || b != 0; }},
        {"atan2_rev_x", 1, [](R r, A z, A b, A, Rnd m) { mpfr_atan2(r, b, z, m); },
         [](const I& b, const I&, const I& c, const I& x) { return atan2_rev_x(b, c, x); }, moderate,
         [](double z, double b, double) { return z != 0 || b != 0; }},
    };
    // One row per exponent n, captured by value. A negative n excludes z = 0. n = 0 is marked as
    // not narrowing, because z^0 is 1 for every z, so the reverse can only keep x whole or empty
    // it.
    for (int n : {-3, -2, -1, 0, 1, 2, 3, 4, 5, 8, 11}) {
        v.push_back({"pown_rev", 0, [n](R r, A z, A, A, Rnd m) { mpfr_pow_si(r, z, n, m); },
                     [n](const I&, const I&, const I& c, const I& x) { return pown_rev(c, x, n); }, moderate,
                     [n](double z, double, double) { return n >= 0 || z != 0; }, n != 0});
    }
    return v;
}

#undef UNARY
#undef REV1

TEST(ReverseFunctions, KeepEverySolution) {
    oracle::Draw d(31);
    Exact exact;
    const std::vector<Case> table = cases();
    // Checks the table's size before the loop relies on it.
    ASSERT_GT(table.size(), 40u);
    for (const Case& k : table) {
        long solutions = 0, failures = 0, narrowed = 0;
        for (int i = 0; i < testing_support::iterations(3'000); ++i) {
            // +0 for -0: the exact point 0 (atan2 tells the signs of zero apart).
            const double z = k.draw_z(d) + 0.0;
            // For pow_rev_base, a third of the time the exponent is an integer from -4 to 4, so
            // that negative bases also get solutions.
            const double b = (k.name == std::string("pow_rev_base") && d.bits() % 3 == 0
                                  ? static_cast<double>(static_cast<int>(d.bits() % 9) - 4)
                                  : moderate(d)) + 0.0;
            const double dd = moderate(d) + 0.0;
            // Points outside the forward function's domain are not solutions that need keeping.
            if (!std::isfinite(z) || !k.in_domain(z, b, dd)) continue;
            Interval image;
            // NaN or infinite exact images are skipped as well.
            if (!exact.image(k.forward, z, b, dd, image)) continue;
            // A third of the time c is the image's own bracket. Otherwise c comes from around,
            // built on the lower or upper end of the image as one bit decides.
            const Interval c = canonical(d.bits() % 3 == 0 ? image : around(d.bits() & 1 ? image.lo : image.hi, d));
            // around may keep only one end of the image, for example through {-INF, v}, so hull
            // brings back the other end.
            const Interval hull_c = hull(c, image);  // c holds the exact image
            Interval bi = canonical(around(b, d)), di = canonical(around(dd, d));
            // A non-integer exponent interval keeps pow's domain z >= 0.
            if (k.name == std::string("pow_rev_base") && z < 0 && !detail::is_integer_point(bi)) bi = {b, b};
            // x holds z, so z is a solution that the reverse must keep.
            const Interval x = canonical(around(z, d));
            const Interval r = k.reverse(bi, di, hull_c, x);
            ++solutions;
            // narrowed counts results that are strictly inside x, which shows the reverse does
            // more than return x.
            if (!is_empty(r) && (r.lo > x.lo || r.hi < x.hi)) ++narrowed;
            // A round fails when z was removed, or when a non-empty result reaches outside x.
            if (!(r.lo <= z && z <= r.hi) || (!is_empty(r) && (r.lo < x.lo || r.hi > x.hi))) {
                // Only the first five failures of each function are reported, but every failure is
                // counted.
                if (++failures <= 5)
                    ADD_FAILURE() << k.name << ": z = " << std::hexfloat << z << ", b = " << b << ", d = " << dd
                                  << ", b in " << show(bi) << ", d in " << show(di) << ", c = " << show(hull_c)
                                  << ", x = " << show(x) << " gives " << show(r);
            }
        }
        EXPECT_EQ(failures, 0) << k.name;
        // The count of kept rounds must exceed iterations(1'000), so the domain and image filters
        // cannot discard most rounds unnoticed.
        EXPECT_GT(solutions, testing_support::iterations(1'000)) << k.name;
        // Only rows marked narrows must shrink x at least once.
        if (k.narrows) {
            EXPECT_GT(narrowed, 0) << k.name << " never narrowed x";
        }
    }
}

}  // namespace
