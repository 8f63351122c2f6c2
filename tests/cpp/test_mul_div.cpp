// Multiplication, division and reciprocal: special cases, decorations,
// agreement with a direct sign-class implementation of the case tables, and
// tightness against MPFR on random intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "interval_testing.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;
using testing_support::canonical;
using testing_support::Expected;
using testing_support::identical;
using testing_support::matches;
using testing_support::random_pairs;

namespace {

// A NaN endpoint makes the operand invalid; the "mul NaN pair" row expects EMPTY back for it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// TINY is the smallest positive subnormal, labelled 2^-1074 in the recip row. Underflowing results
// are enclosed as [0, TINY] or [-TINY, TINY].
constexpr double TINY = MIN_SUBNORMAL;

// A bare interval operand (a braced pair would also fit DecoratedInterval).
constexpr Interval I(double lo, double hi) { return {lo, hi}; }

// Each row's result is computed when the array is built, so every call runs before any check. The
// result must then equal the expected interval under identical.
struct Case {
    const char* what;
    Interval got, expected;
};

// Inexact rows expect the two binary64 neighbours of the true value. For example, 0.1 * 3 is not a
// binary64 value, so lo and hi are adjacent. 1e200 squared exceeds MAXD and gives [MAXD, INF].
// 2^-600 squared is 2^-1200, below TINY, and gives [0, TINY]. A [0,0] factor gives [0,0] even
// against ENTIRE.
TEST(MulDiv, SpecialCases) {
    const Case cases[] = {
        {"mul EMPTY*[0,0]", mul(EMPTY, I(0, 0)), EMPTY},
        {"mul [0,0]*EMPTY", mul(I(0, 0), EMPTY), EMPTY},
        {"mul NaN pair", mul(I(NaN, NaN), I(1, 2)), EMPTY},
        {"mul reversed pair", mul(I(1, 2), I(3, -3)), EMPTY},
        {"mul [0,0]*ENTIRE", mul(I(0, 0), ENTIRE), {0, 0}},
        {"mul ENTIRE*[0,0]", mul(ENTIRE, I(0, 0)), {0, 0}},
        {"mul [0,0]*[1,inf]", mul(I(0, 0), I(1, INF)), {0, 0}},
        {"mul [-1,2]*[-3,4]", mul(I(-1, 2), I(-3, 4)), {-6, 8}},
        {"mul [-2,1]*[-3,4]", mul(I(-2, 1), I(-3, 4)), {-8, 6}},
        {"mul [0,inf]*[-inf,-1]", mul(I(0, INF), I(-INF, -1)), {-INF, 0}},
        {"mul [0,1]*ENTIRE", mul(I(0, 1), ENTIRE), ENTIRE},
        {"mul [0,1]*[1,inf]", mul(I(0, 1), I(1, INF)), {0, INF}},
        {"mul [-1,0]*[1,inf]", mul(I(-1, 0), I(1, INF)), {-INF, 0}},
        {"mul [-inf,0]*[-inf,0]", mul(I(-INF, 0), I(-INF, 0)), {0, INF}},
        {"mul [1,2]*[3,4]", mul(I(1, 2), I(3, 4)), {3, 8}},
        {"mul [-2,-1]*[3,4]", mul(I(-2, -1), I(3, 4)), {-8, -3}},
        {"mul [-2,-1]*[-4,-3]", mul(I(-2, -1), I(-4, -3)), {3, 8}},
        {"mul [-2,0]*[0,3]", mul(I(-2, 0), I(0, 3)), {-6, 0}},
        {"mul [0,2]*[0,3]", mul(I(0, 2), I(0, 3)), {0, 6}},
        {"mul [-2,0]*[-3,0]", mul(I(-2, 0), I(-3, 0)), {0, 6}},
        {"mul [0.1,0.1]*[3,3]", mul(I(0.1, 0.1), I(3, 3)), {0x1.3333333333333p-2, 0x1.3333333333334p-2}},
        {"mul [1e200,1e200]^2", mul(I(1e200, 1e200), I(1e200, 1e200)), {MAXD, INF}},
        {"mul [-1e200,-1e200]*[1e200,1e200]", mul(I(-1e200, -1e200), I(1e200, 1e200)), {-INF, -MAXD}},
        {"mul [2^-600,2^-600]^2", mul(I(0x1p-600, 0x1p-600), I(0x1p-600, 0x1p-600)), {0, TINY}},
        {"mul [-2^-600,2^-600]^2", mul(I(-0x1p-600, 0x1p-600), I(-0x1p-600, 0x1p-600)), {-TINY, TINY}},
        {"mul ENTIRE*ENTIRE", mul(ENTIRE, ENTIRE), ENTIRE},
        {"mul [1,inf]*[1,inf]", mul(I(1, INF), I(1, INF)), {1, INF}},
        {"div [1,2]/[0,0]", div(I(1, 2), I(0, 0)), EMPTY},
        {"div [0,0]/[0,0]", div(I(0, 0), I(0, 0)), EMPTY},
        {"div ENTIRE/[0,0]", div(ENTIRE, I(0, 0)), EMPTY},
        {"div EMPTY/[1,2]", div(EMPTY, I(1, 2)), EMPTY},
        {"div [1,2]/EMPTY", div(I(1, 2), EMPTY), EMPTY},
        {"div [0,0]/[-1,1]", div(I(0, 0), I(-1, 1)), {0, 0}},
        {"div [0,0]/[0,1]", div(I(0, 0), I(0, 1)), {0, 0}},
        {"div [0,0]/ENTIRE", div(I(0, 0), ENTIRE), {0, 0}},
        {"div [1,2]/[-1,1]", div(I(1, 2), I(-1, 1)), ENTIRE},
        {"div [1,2]/[0,1]", div(I(1, 2), I(0, 1)), {1, INF}},
        {"div [1,2]/[-1,0]", div(I(1, 2), I(-1, 0)), {-INF, -1}},
        {"div [-2,-1]/[0,1]", div(I(-2, -1), I(0, 1)), {-INF, -1}},
        {"div [-2,-1]/[-1,0]", div(I(-2, -1), I(-1, 0)), {1, INF}},
        {"div [-1,1]/[0,1]", div(I(-1, 1), I(0, 1)), ENTIRE},
        {"div [-1,1]/[-1,0]", div(I(-1, 1), I(-1, 0)), ENTIRE},
        {"div [0,1]/[0,1]", div(I(0, 1), I(0, 1)), {0, INF}},
        {"div [0,1]/[-1,0]", div(I(0, 1), I(-1, 0)), {-INF, 0}},
        {"div [-1,0]/[0,2]", div(I(-1, 0), I(0, 2)), {-INF, 0}},
        {"div [-1,0]/[-2,0]", div(I(-1, 0), I(-2, 0)), {0, INF}},
        {"div [1,2]/[1,inf]", div(I(1, 2), I(1, INF)), {0, 2}},
        {"div [-2,-1]/[1,inf]", div(I(-2, -1), I(1, INF)), {-2, 0}},
        {"div [1,2]/[-inf,-1]", div(I(1, 2), I(-INF, -1)), {-2, 0}},
        {"div ENTIRE/[1,2]", div(ENTIRE, I(1, 2)), ENTIRE},
        {"div [1,inf]/[1,inf]", div(I(1, INF), I(1, INF)), {0, INF}},
        {"div [1,2]/[4,8]", div(I(1, 2), I(4, 8)), {0.125, 0.5}},
        {"div [-1,2]/[4,8]", div(I(-1, 2), I(4, 8)), {-0.25, 0.5}},
        {"div [-1,2]/[-8,-4]", div(I(-1, 2), I(-8, -4)), {-0.5, 0.25}},
        {"div [-2,-1]/[-8,-4]", div(I(-2, -1), I(-8, -4)), {0.125, 0.5}},
        {"div [1,2]/[-8,-4]", div(I(1, 2), I(-8, -4)), {-0.5, -0.125}},
        {"div [-2,-1]/[4,8]", div(I(-2, -1), I(4, 8)), {-0.5, -0.125}},
        {"div [1,1]/[3,3]", div(I(1, 1), I(3, 3)), {0x1.5555555555555p-2, 0x1.5555555555556p-2}},
        {"div [1e300,1e300]/[1e-300,1e-300]", div(I(1e300, 1e300), I(1e-300, 1e-300)), {MAXD, INF}},
        {"div [2^-1000,2^-1000]/[2^1000,2^1000]", div(I(0x1p-1000, 0x1p-1000), I(0x1p1000, 0x1p1000)), {0, TINY}},
        {"recip [3,3]", recip(I(3, 3)), {0x1.5555555555555p-2, 0x1.5555555555556p-2}},
        {"recip [0,0]", recip(I(0, 0)), EMPTY},
        {"recip [0,2]", recip(I(0, 2)), {0.5, INF}},
        {"recip [-2,0]", recip(I(-2, 0)), {-INF, -0.5}},
        {"recip [-1,1]", recip(I(-1, 1)), ENTIRE},
        {"recip [2,inf]", recip(I(2, INF)), {0, 0.5}},
        {"recip [-inf,-2]", recip(I(-INF, -2)), {-0.5, 0}},
        {"recip [0,inf]", recip(I(0, INF)), {0, INF}},
        {"recip ENTIRE", recip(ENTIRE), ENTIRE},
        {"recip [2^-1074,2^-1074]", recip(I(TINY, TINY)), {MAXD, INF}},
        {"recip EMPTY", recip(EMPTY), EMPTY},
    };
    // Ensures the loop below runs on a non-empty table.
    ASSERT_GT(std::size(cases), 0u);
    // The operation's text and result are streamed only when a row fails.
    for (const Case& c : cases) EXPECT_TRUE(identical(c.got, c.expected)) << c.what << ": got " << c.got;
}

// Same as Case, but the decoration must match as well as the interval.
struct DecoratedCase {
    const char* what;
    DecoratedInterval got, expected;
};

// These aliases name the decorations used in the rows below.
constexpr Decoration ill = Decoration::ill, trv = Decoration::trv, def = Decoration::def, dac = Decoration::dac,
                     com = Decoration::com;

// In the rows, a result takes the weaker input decoration (def * com gives def). Overflow to an
// unbounded result lowers com to dac. A divisor holding 0 gives trv even when the result is [0,0]
// or EMPTY. NAI on either side yields NAI.
TEST(MulDiv, Decorations) {
    const DecoratedInterval com12{{1, 2}, com};
    const DecoratedCase cases[] = {
        {"com * com", mul(com12, {{3, 4}, com}), {{3, 8}, com}},
        {"def * com", mul({{1, 2}, def}, {{3, 4}, com}), {{3, 8}, def}},
        {"com * dac unbounded", mul(com12, {{1, INF}, dac}), {{1, INF}, dac}},
        {"com * com overflow", mul({{1e200, 1e200}, com}, {{1e200, 1e200}, com}), {{MAXD, INF}, dac}},
        {"com [0,0] * dac ENTIRE", mul({{0, 0}, com}, {ENTIRE, dac}), {{0, 0}, dac}},
        {"NAI * com", mul(NAI, com12), NAI},
        {"ill nonempty * com", mul({{1, 2}, ill}, {{3, 4}, com}), {{3, 8}, ill}},
        {"com / com", div(com12, {{4, 8}, com}), {{0.125, 0.5}, com}},
        {"com / com holding 0 inside", div(com12, {{-1, 1}, com}), {ENTIRE, trv}},
        {"com / com with a zero end", div(com12, {{0, 1}, com}), {{1, INF}, trv}},
        {"com / com [0,0]", div(com12, {{0, 0}, com}), {EMPTY, trv}},
        {"com [0,0] / com holding 0", div({{0, 0}, com}, {{-1, 1}, com}), {{0, 0}, trv}},
        {"dac / com", div({{1, INF}, dac}, {{1, 2}, com}), {{0.5, INF}, dac}},
        {"com / dac", div(com12, {{1, INF}, dac}), {{0, 2}, dac}},
        {"def / com", div({{1, 2}, def}, {{4, 8}, com}), {{0.125, 0.5}, def}},
        {"com / com overflow", div({{1e300, 1e300}, com}, {{1e-300, 1e-300}, com}), {{MAXD, INF}, dac}},
        {"NAI / com", div(NAI, com12), NAI},
        {"com / NAI", div(com12, NAI), NAI},
        {"trv EMPTY / com", div({EMPTY, trv}, com12), {EMPTY, trv}},
        {"recip com", recip({{4, 8}, com}), {{0.125, 0.25}, com}},
        {"recip com with a zero end", recip({{0, 2}, com}), {{0.5, INF}, trv}},
        {"recip com holding 0", recip({{-1, 1}, com}), {ENTIRE, trv}},
        {"recip com [0,0]", recip({{0, 0}, com}), {EMPTY, trv}},
        {"recip dac", recip({{2, INF}, dac}), {{0, 0.5}, dac}},
        {"recip def", recip({{2, 4}, def}), {{0.25, 0.5}, def}},
        {"recip NAI", recip(NAI), NAI},
    };
    ASSERT_GT(std::size(cases), 0u);
    for (const DecoratedCase& c : cases) {
        // A row passes only if both the interval and the decoration agree.
        EXPECT_TRUE(identical(c.got.interval, c.expected.interval) && c.got.decoration == c.expected.decoration)
            << c.what << ": got " << c.got << ", expected " << c.expected;
    }
}

// The case tables written out directly, branching on the sign classes, with
// the directed primitives for every endpoint.

enum class Sign { Z, P, N, M };

// The tests run in order. [0,0] also has lo >= 0, so it must be taken as Z before P. A one-sided
// interval touching 0, like [0,3] or [-2,0], falls in P or N.
Sign sign_class(const Interval& x) {
    if (x.lo == 0 && x.hi == 0) return Sign::Z;
    if (x.lo >= 0) return Sign::P;
    if (x.hi <= 0) return Sign::N;
    return Sign::M;
}

// Computes the product from the nine sign-class pairs, choosing which corners bound each end. For
// example, N x P on [-2,-1]*[3,4] gives lo = a*d = -8 and hi = b*c = -3. Only M x M needs two
// candidates per end.
Interval table_mul(const Interval& x, const Interval& y) {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const Sign sx = sign_class(x), sy = sign_class(y);
    // A [0,0] factor short-circuits to [0,0], so no infinite end of the other factor reaches the
    // primitives.
    if (sx == Sign::Z || sy == Sign::Z) return {0, 0};
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    // Z is excluded and the other three classes partition the non-empty intervals. So exactly one
    // of the nine branches below assigns lo and hi.
    double lo = 0, hi = 0;
    if (sx == Sign::N && sy == Sign::N) lo = mul_down(b, d), hi = mul_up(a, c);
    if (sx == Sign::N && sy == Sign::M) lo = mul_down(a, d), hi = mul_up(a, c);
    if (sx == Sign::N && sy == Sign::P) lo = mul_down(a, d), hi = mul_up(b, c);
    if (sx == Sign::M && sy == Sign::N) lo = mul_down(b, c), hi = mul_up(a, c);
    if (sx == Sign::M && sy == Sign::M)
        lo = std::min(mul_down(a, d), mul_down(b, c)), hi = std::max(mul_up(a, c), mul_up(b, d));
    if (sx == Sign::M && sy == Sign::P) lo = mul_down(a, d), hi = mul_up(b, d);
    if (sx == Sign::P && sy == Sign::N) lo = mul_down(b, c), hi = mul_up(a, d);
    if (sx == Sign::P && sy == Sign::M) lo = mul_down(b, c), hi = mul_up(b, d);
    if (sx == Sign::P && sy == Sign::P) lo = mul_down(a, c), hi = mul_up(b, d);
    return make_interval(lo, hi);
}

// Computes the quotient by sign class. The order matters: a [0,0] divisor returns EMPTY before a
// [0,0] dividend returns [0,0], so [0,0]/[0,0] is EMPTY. A divisor straddling 0 gives ENTIRE for
// any non-zero dividend.
Interval table_div(const Interval& x, const Interval& y) {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const Sign sx = sign_class(x), sy = sign_class(y);
    if (sy == Sign::Z) return EMPTY;
    if (sx == Sign::Z) return {0, 0};
    if (sy == Sign::M) return ENTIRE;
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    // Here y is N or P. N1 is strictly negative (d < 0). N0 ends at 0 (c < 0, d == 0). P0 starts
    // at 0, with d > 0 since Z was excluded. P1 is strictly positive.
    enum { N1, N0, P0, P1 } column = c > 0 ? P1 : c == 0 ? P0 : d < 0 ? N1 : N0;
    double lo = 0, hi = 0;
    switch (sx) {
        case Sign::N:
            // Example [-2,-1]/[-8,-4]: lo = b/c = -1/-8 = 0.125, hi = a/d = -2/-4 = 0.5.
            if (column == N1) lo = div_down(b, c), hi = div_up(a, d);
            // A divisor approaching 0 from below sends a negative dividend to +inf. Example
            // [-2,-1]/[-1,0]: lo = -1/-1 = 1, hi = INF.
            if (column == N0) lo = div_down(b, c), hi = INF;
            // Example [-2,-1]/[0,1]: lo = -INF, hi = b/d = -1/1 = -1.
            if (column == P0) lo = -INF, hi = div_up(b, d);
            if (column == P1) lo = div_down(a, c), hi = div_up(b, d);
            break;
        case Sign::M:
            if (column == N1) lo = div_down(b, d), hi = div_up(a, d);
            // A dividend of both signs over a divisor touching 0 reaches both infinities.
            if (column == N0 || column == P0) return ENTIRE;
            if (column == P1) lo = div_down(a, c), hi = div_up(b, c);
            break;
        // Only P reaches this branch, since Z returned earlier.
        default:  // P
            if (column == N1) lo = div_down(b, d), hi = div_up(a, c);
            if (column == N0) lo = -INF, hi = div_up(a, c);
            // Example [1,2]/[0,1]: lo = a/d = 1, hi = INF.
            if (column == P0) lo = div_down(a, d), hi = INF;
            if (column == P1) lo = div_down(a, d), hi = div_up(b, c);
            break;
    }
    return make_interval(lo, hi);
}

// Every interval (and EMPTY) with endpoints from a set of special values:
// infinities, the ends of the finite range, subnormals, products that
// underflow, exact small values, zeros.
std::vector<Interval> special_intervals() {
    // These 15 ends give 120 ordered pairs. Dropping [INF,INF] and [-INF,-INF] leaves 118, and
    // adding EMPTY makes 119 intervals. That count satisfies the check against 100 in the test
    // below.
    const double ends[] = {-INF, -MAXD, -1e200, -3, -1, -0x1p-600, -TINY, 0, TINY, 0x1p-600, 1, 3, 1e200, MAXD, INF};
    std::vector<Interval> all{EMPTY};
    for (double lo : ends)
        for (double hi : ends)
            if (lo <= hi && lo != INF && hi != -INF) all.push_back({lo, hi});
    return all;
}

// Compares mul and div over all 119 x 119 pairs. recip x is checked against [1,1] divided by x.
TEST(MulDiv, CornerFormMatchesTablesOnSpecialIntervals) {
    const std::vector<Interval> all = special_intervals();
    ASSERT_GT(all.size(), 100u);
    // Every mismatch is counted, but ADD_FAILURE reports only the first ten. The final EXPECT_EQ
    // still reports the total.
    long failures = 0;
    for (const Interval& x : all) {
        for (const Interval& y : all) {
            const Interval m = mul(x, y), tm = table_mul(x, y);
            const Interval q = div(x, y), tq = table_div(x, y);
            // failures is incremented only on a mismatch, because && short-circuits.
            if (!identical(m, tm) && ++failures <= 10) ADD_FAILURE() << "mul " << x << " " << y << ": " << m << " vs " << tm;
            if (!identical(q, tq) && ++failures <= 10) ADD_FAILURE() << "div " << x << " " << y << ": " << q << " vs " << tq;
        }
        const Interval r = recip(x), tr = table_div({1, 1}, x);
        if (!identical(r, tr) && ++failures <= 10) ADD_FAILURE() << "recip " << x << ": " << r << " vs " << tr;
    }
    EXPECT_EQ(failures, 0);
}

// Shared by every random test in this file.
constexpr int RANDOM_CASES = 300'000;

// The fixed stream 21 makes every run draw the same intervals.
TEST(MulDiv, CornerFormMatchesTablesOnRandomIntervals) {
    oracle::IntervalDraw draw(21);
    long failures = 0;
    for (int i = 0; i < RANDOM_CASES; ++i) {
        const Interval x = testing_support::to_interval(draw.any());
        // Odd i uses two independent draws. Even i draws y relative to x through draw.partner.
        const Interval y = testing_support::to_interval((i % 2) ? draw.any() : draw.partner({x.lo, x.hi}));
        const Interval m = mul(x, y), tm = table_mul(x, y), q = div(x, y), tq = table_div(x, y);
        if (!identical(m, tm) && ++failures <= 10) ADD_FAILURE() << "mul " << x << " " << y << ": " << m << " vs " << tm;
        if (!identical(q, tq) && ++failures <= 10) ADD_FAILURE() << "div " << x << " " << y << ": " << q << " vs " << tq;
    }
    EXPECT_EQ(failures, 0);
}

// Tightness against bounds derived from the definition of each operation.

// {s * t}: a bilinear function takes its extremes over a box at the corners;
// an unbounded end is the limit of a growing bounded one, so it enters as
// +-2^4000, where 0 times it is 0 and a nonzero value times it lies beyond
// binary64's range.
Expected exact_product(oracle::Wide& ref, const Interval& x, const Interval& y) {
    // Each empty case in this file is returned with the leading flag true and zero bounds.
    if (is_empty(x) || is_empty(y)) return {true, 0, 0};
    // lo starts at INF and hi at -INF, so the first corner sets both. fmin and fmax then widen
    // them over the four corners.
    double lo = INF, hi = -INF;
    for (double s : {x.lo, x.hi})
        for (double t : {y.lo, y.hi}) {
            // Each corner product is rounded down for the lower bound and up for the upper one.
            lo = std::fmin(lo, ref.apply(mpfr_mul, s, t, MPFR_RNDD, true));
            hi = std::fmax(hi, ref.apply(mpfr_mul, s, t, MPFR_RNDU, true));
        }
    return {false, lo, hi};
}

// {s / t : t != 0}: split the divisor at 0 into the parts below and above it;
// over each part, s / t is monotone in s and in t, so the bounds come from
// the corners, where an end at 0 is approached from inside its part (s / 0+
// is +-inf by the sign of s, 0 / 0+ is 0), s / +-inf is 0 for finite s, and
// +-inf / t is +-inf for finite t. An inf / inf corner is skipped: the
// quotients near it have the sign of that corner and are squeezed between 0
// (finite s over the infinite t) and +-inf (the infinite s over a finite t),
// the values of the neighbouring corners.
Expected exact_quotient(oracle::Wide& ref, const Interval& x, const Interval& y) {
    // Builds the expected quotient. An EMPTY operand gives the empty expectation.
    if (is_empty(x) || is_empty(y)) return {true, 0, 0};
    struct Part {
        double lo, hi;
        double zero_side;  // +1 or -1: the side from which an end at 0 is approached
    };
    std::vector<Part> parts;
    // For y = [-1, 1], parts are [-1, 0] (approached from -1) and [0, 1] (approached from +1). A
    // one-sided y yields a single part.
    if (y.lo < 0) parts.push_back({y.lo, std::min(y.hi, 0.0), -1});
    if (y.hi > 0) parts.push_back({std::max(y.lo, 0.0), y.hi, +1});
    // Only [0,0] leaves no part, matching div's EMPTY result for a zero divisor.
    if (parts.empty()) return {true, 0, 0};  // y = [0, 0]
    double lo = INF, hi = -INF;
    for (const Part& p : parts)
        for (double s : {x.lo, x.hi})
            for (double t : {p.lo, p.hi}) {
                double down, up;
                if (t == 0) {
                    // Example: s = 2 over part [-1, 0] has s > 0 but zero_side -1, so the limit is
                    // -INF. s = 0 gives 0.
                    down = up = (s == 0) ? 0.0 : ((s > 0) == (p.zero_side > 0) ? INF : -INF);
                } else if (std::isinf(t)) {
                    // Example [1,INF]/[1,INF]: the corners 1/1 = 1, 1/INF = 0 and INF/1 = INF
                    // bound the result, and INF/INF is skipped. This matches the expected [0,
                    // INF].
                    if (std::isinf(s)) continue;
                    down = up = 0.0;
                } else if (std::isinf(s)) {
                    down = up = ((s > 0) == (t > 0)) ? INF : -INF;
                } else {
                    // Finite corners are divided by MPFR, rounded each way.
                    down = ref.apply(mpfr_div, s, t, MPFR_RNDD);
                    up = ref.apply(mpfr_div, s, t, MPFR_RNDU);
                }
                lo = std::fmin(lo, down);
                hi = std::fmax(hi, up);
            }
    return {false, lo, hi};
}

// Each tightness test uses its own stream, so the three draw different pairs.
TEST(MulDivRandom, MulTightest) {
    oracle::Wide ref;
    random_pairs(31, RANDOM_CASES, [&](const Interval& x, const Interval& y) {
        return matches(mul(x, y), exact_product(ref, x, y));
    });
}

TEST(MulDivRandom, DivTightest) {
    oracle::Wide ref;
    random_pairs(32, RANDOM_CASES, [&](const Interval& x, const Interval& y) {
        return matches(div(x, y), exact_quotient(ref, x, y));
    });
}

TEST(MulDivRandom, RecipTightest) {
    oracle::Wide ref;
    // The second operand is ignored, and recip x is checked against 1 / x.
    random_pairs(33, RANDOM_CASES, [&](const Interval& x, const Interval&) { return matches(recip(x), exact_quotient(ref, {1, 1}, x)); });
}


// Operands around the edges of the ranges in which mul and div take their
// vector-lane form instead of the scalar primitives: products near 2^-950
// and 2^1021, factors near 2^995, quotients near the smallest normal.
class NearScale {
public:
    // The stream seeds the draw, so the edge cases repeat across runs.
    explicit NearScale(std::uint64_t stream) : draw_(stream) {}
    // A random value with exponent within 3 of e (clamped to the binary64 range).
    double at(int e) {
        // Example: e = 1021 gives exponents 1018 to 1023, because 1024 is clamped to 1023.
        const int lo = std::max(-1074, e - 3), hi = std::min(1023, e + 3);
        return draw_.with_exponent(lo, hi);
    }
    std::uint64_t bits() { return draw_.bits(); }

private:
    oracle::Draw draw_;
};

// Sorts two draws into a well-formed interval.
Interval ordered(double u, double v) { return make_interval(std::min(u, v), std::max(u, v)); }

// Runs 100,000 rounds. Each round makes six checks: mul, div, div by a point, recip, the square
// and the symmetric square.
TEST(MulDivRandom, LaneRangeEdges) {
    oracle::Wide ref;
    NearScale near(61);
    // cases proves the checks ran. Only the first ten failures are printed.
    long failures = 0, cases = 0;
    auto check = [&](const char* what, const Interval& x, const Interval& y, const Interval& got, const Expected& e) {
        ++cases;
        const ::testing::AssertionResult r = matches(got, e);
        if (!r && ++failures <= 10) ADD_FAILURE() << what << " x = " << x << ", y = " << y << ": " << r.message();
    };
    const int product_scales[] = {-950, 1021, -1022, 0};
    for (int i = 0; i < 100'000; ++i) {
        // Two factors whose exponents add up to a scale of interest; one of
        // them sometimes near 2^995.
        const int target = product_scales[near.bits() % 4];
        // Every third round uses e1 = 995. The others take e1 uniformly from -500 to 499.
        const int e1 = (i % 3 == 0) ? 995 : static_cast<int>(near.bits() % 1000) - 500;
        // s2's exponent is target - e1, so s1 * s2 lands near 2^target. For example, target 1021
        // with e1 995 puts s2 near 2^26.
        const double s1 = near.at(e1), s2 = near.at(target - e1);
        // Odd rounds give y the same sign throughout. Even rounds make y = [-|s2|, |s2|],
        // straddling 0.
        const Interval x = ordered(s1, near.at(e1)), y = ordered(s2, (i % 2) ? near.at(target - e1) : -s2);
        check("mul", x, y, mul(x, y), exact_product(ref, x, y));
        // A quotient x / y near the scale: the dividend near target + e(y).
        const double d1 = near.at(e1);
        // The dividend sits near 2^(target + e1) and the divisor near 2^e1, so the quotient lands
        // near 2^target.
        const Interval n = ordered(near.at(target + e1), near.at(target + e1)), dv = ordered(d1, near.at(e1));
        check("div", n, dv, div(n, dv), exact_quotient(ref, n, dv));
        check("div by a point", n, {d1, d1}, div(n, {d1, d1}), exact_quotient(ref, n, {d1, d1}));
        // The empty second interval is only printed in a failure message.
        check("recip", dv, {}, recip(dv), exact_quotient(ref, {1, 1}, dv));
        // Squares near the scale.
        const Interval z = ordered(near.at(target / 2), near.at(target / 2));
        // zs = [-z.hi, z.hi] forces the mixed-sign case, where both ends come from comparing two
        // corners.
        const Interval zs = ordered(-z.hi, z.hi);
        check("mul square", z, z, mul(z, z), exact_product(ref, z, z));
        check("mul symmetric", zs, zs, mul(zs, zs), exact_product(ref, zs, zs));
    }
    EXPECT_GT(cases, 0);
    EXPECT_EQ(failures, 0);
}

}  // namespace
