// Time per call of the interval arithmetic kernels over fresh random
// operands (no reuse that a branch predictor could learn), against a version
// of mul that branches on the sign classes. Not a test; build and run by hand:
//
//   g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -march=x86-64-v2 -Isrc/core
//       bench/kernel_arith.cpp -o /tmp/kernel_arith && /tmp/kernel_arith
//
// Reports the best of several rounds, in nanoseconds per call.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "kernel/interval.hpp"

using namespace varnelo;

namespace {

// Interval product by cases on the signs of both operands. Each case multiplies only the endpoint
// pair that can give each bound, rounding down for the lower bound and up for the upper. For x =
// [2,3] and y = [-5,4], x is nonnegative and y straddles 0, so the result is [3·-5, 3·4] = [-15,
// 12]. A zero interval returns [0,0] before any case is tried.
Interval mul_by_sign_class(const Interval& x, const Interval& y) {
    if (is_empty(x) || is_empty(y)) return EMPTY;
    const double a = x.lo, b = x.hi, c = y.lo, d = y.hi;
    if ((a == 0 && b == 0) || (c == 0 && d == 0)) return {0, 0};
    if (a >= 0) {
        if (c >= 0) return make_interval(mul_down(a, c), mul_up(b, d));
        if (d <= 0) return make_interval(mul_down(b, c), mul_up(a, d));
        return make_interval(mul_down(b, c), mul_up(b, d));
    }
    if (b <= 0) {
        if (c >= 0) return make_interval(mul_down(a, d), mul_up(b, c));
        if (d <= 0) return make_interval(mul_down(b, d), mul_up(a, c));
        return make_interval(mul_down(a, d), mul_up(a, c));
    }
    if (c >= 0) return make_interval(mul_down(a, d), mul_up(b, d));
    if (d <= 0) return make_interval(mul_down(b, c), mul_up(a, c));
    // Both operands straddle 0, so each bound has two candidates. For x = [-1,2] and y = [-3,4]:
    // lo = min(-1·4, 2·-3) = -6 and hi = max(-1·-3, 2·4) = 8.
    return make_interval(std::min(mul_down(a, d), mul_down(b, c)), std::max(mul_up(a, c), mul_up(b, d)));
}

template <class F>
double nanoseconds_per_call(F f, const std::vector<Interval>& xs, const std::vector<Interval>& ys) {
    // best starts far above any real time, so the first round always replaces it.
    double best = 1e300, sink = 0;
    // Seven rounds of 50 passes over all pairs; keeping the fastest per-call time drops rounds
    // slowed by other load.
    for (int round = 0; round < 7; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int rep = 0; rep < 50; ++rep)
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const Interval z = f(xs[i], ys[i]);
                // Summing both endpoints into sink makes every result used, so the calls cannot be
                // removed.
                sink += z.lo + z.hi;
            }
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        best = std::min(best, ns / (50.0 * static_cast<double>(xs.size())));
    }
    if (sink == 42) std::puts("");  // keeps the results alive
    return best;
}

}  // namespace

int main() {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> value(-10, 10);
    // 65536 operand pairs per table, each one a fresh random draw.
    const std::size_t n = 1 << 16;
    std::vector<Interval> xs(n), ys(n), positive(n), unbounded(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = value(rng), b = value(rng), c = value(rng), d = value(rng);
        // Ordering the two draws makes every operand a valid interval with lo <= hi.
        xs[i] = {std::min(a, b), std::max(a, b)};
        ys[i] = {std::min(c, d), std::max(c, d)};
        // Both endpoints are at least 1, so these operands hold no zero or negative values when
        // used as divisors or under sqrt.
        positive[i] = {std::fabs(ys[i].lo) + 1, std::fabs(ys[i].hi) + 2};
        // One in four with an infinite end.
        const std::uint64_t k = rng() % 8;
        // k runs over 0..7: k = 0 makes the upper end +INF and k = 1 makes the lower end -INF, so
        // 2 of every 8 draws are unbounded.
        unbounded[i] = k == 0 ? Interval{ys[i].lo, INF} : k == 1 ? Interval{-INF, ys[i].hi} : ys[i];
    }
    struct Row {
        const char* name;
        double ns;
    };
    const Row rows[] = {
        {"add", nanoseconds_per_call([](const Interval& x, const Interval& y) { return add(x, y); }, xs, ys)},
        {"sub", nanoseconds_per_call([](const Interval& x, const Interval& y) { return sub(x, y); }, xs, ys)},
        {"mul", nanoseconds_per_call([](const Interval& x, const Interval& y) { return mul(x, y); }, xs, ys)},
        {"mul by sign class", nanoseconds_per_call(mul_by_sign_class, xs, ys)},
        {"mul (some unbounded)",
         nanoseconds_per_call([](const Interval& x, const Interval& y) { return mul(x, y); }, xs, unbounded)},
        {"add (some unbounded)",
         nanoseconds_per_call([](const Interval& x, const Interval& y) { return add(x, y); }, xs, unbounded)},
        {"div (divisor without 0)",
         nanoseconds_per_call([](const Interval& x, const Interval& y) { return div(x, y); }, xs, positive)},
        {"div (any divisor)", nanoseconds_per_call([](const Interval& x, const Interval& y) { return div(x, y); }, xs, ys)},
        {"sqr", nanoseconds_per_call([](const Interval& x, const Interval&) { return sqr(x); }, xs, ys)},
        {"sqrt", nanoseconds_per_call([](const Interval&, const Interval& y) { return sqrt(y); }, xs, positive)},
    };
    // One line per row, in nanoseconds per call.
    for (const Row& r : rows) std::printf("%-26s %6.2f ns\n", r.name, r.ns);
}
