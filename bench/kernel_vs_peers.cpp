// Time per operation of the interval kernel against Boost.Interval (default
// policy, rounded_transc_std for the functions: libm's functions under a
// switched rounding mode, not rigorous) and MPFI at 53 bits, with the plain
// double operation, or two bare CORE-MATH calls for a function, as the floor.
// Not a test; built and run by one command (README.md, "Speed"):
//
//   cmake -S . -B build/bench -G Ninja -DVARNELO_BUILD_BENCH=ON &&
//   cmake --build build/bench --target kernel_vs_peers && build/bench/kernel_vs_peers
//
// Every round draws fresh random operands (nothing a branch predictor could
// learn across rounds) and times every contender on them; the table gives
// the median over the rounds in nanoseconds per operation and the ratios.
// The kernel runs with the CORE-MATH variant chosen at load; the function
// rows are repeated with the baseline variant forced.
#include <boost/numeric/interval.hpp>
#include <mpfi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/interval.hpp"

namespace bi = boost::numeric::interval_lib;
using Boost = boost::numeric::interval<
    double, bi::policies<bi::save_state<bi::rounded_transc_std<double>>, bi::checking_base<double>>>;
using varnelo::Interval;

namespace {

// An odd count, so the median is one middle value: element 20 of 41.
constexpr int ROUNDS = 41;
// Operands drawn per round; each contender makes one timed pass over all of them.
constexpr std::size_t N = 2048;

// One round's operands, the same values in each library's form.
struct Operands {
    // The same N intervals in the kernel's form (x, y, z) and as Boost intervals with identical
    // endpoints.
    std::vector<Interval> x, y, z;
    std::vector<Boost> bx, by, bz;
    std::vector<double> dx, dy, dz;  // a point of each operand, for the floors
};

// Owns a vector of MPFI intervals at 53 bits: each one is initialized in the constructor and
// cleared in the destructor. Copying is deleted so each element is cleared exactly once.
class Mpfi {
public:
    explicit Mpfi(std::size_t n) : v_(n) {
        for (auto& e : v_) mpfi_init2(e, 53);
    }
    ~Mpfi() {
        for (auto& e : v_) mpfi_clear(e);
    }
    Mpfi(const Mpfi&) = delete;
    Mpfi& operator=(const Mpfi&) = delete;
    mpfi_ptr operator[](std::size_t i) { return v_[i]; }
    // Loads the endpoints into the first x.size() elements; x must not be longer than the count
    // given at construction.
    void set(const std::vector<Interval>& x) {
        for (std::size_t i = 0; i < x.size(); ++i) mpfi_interv_d(v_[i], x[i].lo, x[i].hi);
    }

private:
    std::vector<mpfi_t> v_;
};

// How the operands of a row are drawn: endpoints uniform in [lo, hi] (or
// log-uniform in [2^lo, 2^hi]), widths log-uniform over many scales.
struct Shape {
    double lo, hi;
    bool log_scale;
};

class Source {
public:
    // The lower end comes from the shape; the width is a uniform value scaled by 2^-k with k in
    // 0..39, times (1+|a|)/4, so widths span 40 binary scales relative to the endpoint. For a = 3,
    // a unit draw of 0.5 and k = 2: 0.125 · 4 · 0.25 = 0.125, giving [3, 3.125].
    Interval draw(const Shape& s) {
        const double a = value(s);
        const double w = std::ldexp(unit(), -static_cast<int>(rng_() % 40)) * (1 + std::fabs(a)) * 0.25;
        double b = a + w;
        // On a log scale the upper end is capped at 2^hi, which keeps it in the shape's range;
        // fmax keeps lo <= hi even if the cap falls below a.
        if (s.log_scale && a > 0) b = std::fmin(b, std::ldexp(1.0, static_cast<int>(s.hi)));
        return {a, std::fmax(a, b)};
    }

private:
    // The top 53 bits of a 64-bit draw times 2^-53: uniform in [0,1), and every value is an exact
    // double.
    double unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }
    double value(const Shape& s) {
        // The exponent is uniform, so values are log-uniform: the positive shape spreads them from
        // 2^-30 to 2^30.
        if (s.log_scale) return std::exp2(s.lo + (s.hi - s.lo) * unit());
        return s.lo + (s.hi - s.lo) * unit();
    }
    // A fixed seed makes each run reproducible; later rounds and rows continue the same stream, so
    // no operands repeat.
    std::mt19937_64 rng_{20261214};
};

struct Timings {
    // One entry per round for each contender. A vector stays empty for a contender a row lacks, or
    // for the baseline when the row uses no CORE-MATH; its median is then NaN and prints as "n/a".
    std::vector<double> ours, ours_baseline, boost, mpfi, floor, floor_baseline;
};

// Takes its argument by value because nth_element reorders it; for an even count it returns the
// upper of the two middle values.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

volatile double sink;

template <class Body>
double ns_per_op(Body body) {
    const auto t0 = std::chrono::steady_clock::now();
    double acc = 0;
    for (std::size_t i = 0; i < N; ++i) acc += body(i);
    const auto t1 = std::chrono::steady_clock::now();
    // Storing the sum in a volatile makes the loop's results observable, so the timed calls are
    // kept.
    sink = acc;
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(N);
}

// Times one row: `ours`, `boost` and `floor` map (operands, i) to a result;
// `mpfi` computes into r[i] from x, y, z; nullptr marks a contender that does
// not offer the operation. Every contender is inlined into its own loop.
template <class Ours, class BoostOp, class MpfiOp, class Floor>
Timings measure(Source& src, const Shape (&shapes)[3], bool uses_coremath, Ours ours, BoostOp boost, MpfiOp mpfi,
                Floor floor) {
    Timings t;
    Operands o;
    // The MPFI arrays are allocated once per row and refilled each round, keeping allocation out
    // of the timings.
    Mpfi mr(N), mx(N), my(N), mz(N);
    for (int round = 0; round < ROUNDS; ++round) {
        // Drops the previous round's operands so the vectors hold exactly N values again.
        o = {};
        for (std::size_t i = 0; i < N; ++i) {
            const Interval x = src.draw(shapes[0]), y = src.draw(shapes[1]), z = src.draw(shapes[2]);
            o.x.push_back(x), o.y.push_back(y), o.z.push_back(z);
            o.bx.emplace_back(x.lo, x.hi), o.by.emplace_back(y.lo, y.hi), o.bz.emplace_back(z.lo, z.hi);
            // The floors use one point of each operand: x's lower end, y's upper end and z's lower
            // end.
            o.dx.push_back(x.lo), o.dy.push_back(y.hi), o.dz.push_back(z.lo);
        }
        mx.set(o.x), my.set(o.y), mz.set(o.z);
        // A lambda because the same timing runs again under the baseline table.
        const auto time_ours = [&] {
            return ns_per_op([&](std::size_t i) {
                const Interval r = ours(o, i);
                return r.lo + r.hi;
            });
        };
        t.ours.push_back(time_ours());
        // A contender passed as nullptr is left out at compile time; its lambdas are never
        // instantiated and its vector stays empty.
        if constexpr (!std::is_null_pointer_v<BoostOp>) {
            t.boost.push_back(ns_per_op([&](std::size_t i) {
                const Boost r = boost(o, i);
                return r.lower() + r.upper();
            }));
        }
        if constexpr (!std::is_null_pointer_v<MpfiOp>) {
            t.mpfi.push_back(ns_per_op([&](std::size_t i) {
                mpfi(mr[i], mx[i], my[i], mz[i]);
                // MPFI writes into mr, so nothing is summed; the result reported is always 0.
                return 0.0;
            }));
        }
        t.floor.push_back(ns_per_op([&](std::size_t i) { return floor(o, i); }));
        if (uses_coremath) {
            // Saves the table chosen at load, forces BASELINE for the second timings, then
            // restores it. The restore must come before the next round, because every other timing
            // expects the chosen variant.
            const varnelo::coremath::Table chosen = varnelo::coremath::active;
            varnelo::coremath::active = varnelo::coremath::BASELINE;
            t.ours_baseline.push_back(time_ours());
            t.floor_baseline.push_back(ns_per_op([&](std::size_t i) { return floor(o, i); }));
            varnelo::coremath::active = chosen;
        }
    }
    return t;
}

std::string cell(double v) {
    // NaN comes from an absent contender or from a ratio that uses one.
    if (std::isnan(v)) return "n/a";
    char buf[32];
    // Two decimals below 10, one decimal from 10 upwards.
    std::snprintf(buf, sizeof buf, v < 10 ? "%.2f" : "%.1f", v);
    return buf;
}


void print_row(const char* name, const Timings& t) {
    // The ratios divide the medians; they are not medians of per-round ratios. A Boost / varnelo
    // or MPFI / varnelo value above 1 means the kernel was faster.
    const double ours = median(t.ours), boost = median(t.boost), mpfi = median(t.mpfi), floor = median(t.floor);
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name, cell(ours).c_str(),
                cell(boost).c_str(), cell(mpfi).c_str(), cell(floor).c_str(), cell(ours / floor).c_str(),
                cell(boost / ours).c_str(), cell(mpfi / ours).c_str(), cell(median(t.ours_baseline)).c_str(),
                cell(median(t.floor_baseline)).c_str());
    // Rows take long to measure, so each one is flushed as soon as it is printed.
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace varnelo;
    namespace bn = boost::numeric;
    // A reference to the active table, not a copy: when measure swaps in BASELINE, the floor
    // lambdas that call through cm run the baseline variant too.
    const coremath::Table& cm = coremath::active;
    // mixed puts endpoints uniformly in [-100,100], positive log-uniformly in [2^-30, 2^30].
    // moderate [-20,20] keeps exp finite (e^20 is about 4.9e8), and small [-4,4] keeps cubes to at
    // most 64 in size.
    constexpr Shape mixed{-100, 100, false}, positive{-30, 30, true}, moderate{-20, 20, false}, small{-4, 4, false};
    constexpr Shape arith[3] = {mixed, mixed, mixed}, roots[3] = {positive, positive, positive},
                    exps[3] = {moderate, moderate, moderate}, cubes[3] = {small, small, small},
                    angles[3] = {mixed, positive, mixed};
    Source src;
    std::printf("CORE-MATH variant in use: %s; median of %d rounds of %zu fresh operands, ns per operation\n\n",
                varnelo_coremath_variant(), ROUNDS, N);
    std::printf("| op | varnelo | Boost.Interval | MPFI (53 bits) | floor | varnelo / floor | Boost / varnelo "
                "| MPFI / varnelo | varnelo, baseline CORE-MATH | floor, baseline |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    // Arithmetic rows pass false: they call no CORE-MATH, so no baseline timings are taken for
    // them.
    print_row("add", measure(
        src, arith, false, [](auto& o, auto i) { return add(o.x[i], o.y[i]); },
        [](auto& o, auto i) { return o.bx[i] + o.by[i]; }, [](auto r, auto x, auto y, auto) { mpfi_add(r, x, y); },
        [](auto& o, auto i) { return o.dx[i] + o.dy[i]; }));
    print_row("mul", measure(
        src, arith, false, [](auto& o, auto i) { return mul(o.x[i], o.y[i]); },
        [](auto& o, auto i) { return o.bx[i] * o.by[i]; }, [](auto r, auto x, auto y, auto) { mpfi_mul(r, x, y); },
        [](auto& o, auto i) { return o.dx[i] * o.dy[i]; }));
    print_row("div", measure(
        src, arith, false, [](auto& o, auto i) { return div(o.x[i], o.y[i]); },
        [](auto& o, auto i) { return o.bx[i] / o.by[i]; }, [](auto r, auto x, auto y, auto) { mpfi_div(r, x, y); },
        [](auto& o, auto i) { return o.dx[i] / o.dy[i]; }));
    print_row("sqrt", measure(
        src, roots, false, [](auto& o, auto i) { return sqrt(o.x[i]); },
        [](auto& o, auto i) { return bn::sqrt(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_sqrt(r, x); },
        [](auto& o, auto i) { return std::sqrt(o.dx[i]); }));
    print_row("fma", measure(
        src, arith, false, [](auto& o, auto i) { return fma(o.x[i], o.y[i], o.z[i]); },
        [](auto& o, auto i) { return o.bx[i] * o.by[i] + o.bz[i]; },
        [](auto r, auto x, auto y, auto z) {
            // MPFI has no fused operation here, so fma is a multiply into r and then an add of z
            // into r.
            mpfi_mul(r, x, y);
            mpfi_add(r, r, z);
        },
        [](auto& o, auto i) { return std::fma(o.dx[i], o.dy[i], o.dz[i]); }));
    // MPFI has no pown, so its column stays empty for this row.
    print_row("pown 3", measure(
        src, cubes, false, [](auto& o, auto i) { return pown(o.x[i], 3); },
        [](auto& o, auto i) { return bn::pow(o.bx[i], 3); }, nullptr,
        [](auto& o, auto i) { return o.dx[i] * o.dx[i] * o.dx[i]; }));
    print_row("exp", measure(
        src, exps, true, [](auto& o, auto i) { return exp(o.x[i]); },
        [](auto& o, auto i) { return bn::exp(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_exp(r, x); },
        [&cm](auto& o, auto i) { return cm.exp(o.x[i].lo) + cm.exp(o.x[i].hi); }));
    print_row("log", measure(
        src, roots, true, [](auto& o, auto i) { return log(o.x[i]); },
        [](auto& o, auto i) { return bn::log(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_log(r, x); },
        [&cm](auto& o, auto i) { return cm.log(o.x[i].lo) + cm.log(o.x[i].hi); }));
    print_row("sin", measure(
        src, arith, true, [](auto& o, auto i) { return sin(o.x[i]); },
        [](auto& o, auto i) { return bn::sin(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_sin(r, x); },
        [&cm](auto& o, auto i) { return cm.sin(o.x[i].lo) + cm.sin(o.x[i].hi); }));
    print_row("cos", measure(
        src, arith, true, [](auto& o, auto i) { return cos(o.x[i]); },
        [](auto& o, auto i) { return bn::cos(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_cos(r, x); },
        [&cm](auto& o, auto i) { return cm.cos(o.x[i].lo) + cm.cos(o.x[i].hi); }));
    print_row("tan", measure(
        src, arith, true, [](auto& o, auto i) { return tan(o.x[i]); },
        [](auto& o, auto i) { return bn::tan(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_tan(r, x); },
        [&cm](auto& o, auto i) { return cm.tan(o.x[i].lo) + cm.tan(o.x[i].hi); }));
    print_row("atan", measure(
        src, arith, true, [](auto& o, auto i) { return atan(o.x[i]); },
        [](auto& o, auto i) { return bn::atan(o.bx[i]); }, [](auto r, auto x, auto, auto) { mpfi_atan(r, x); },
        [&cm](auto& o, auto i) { return cm.atan(o.x[i].lo) + cm.atan(o.x[i].hi); }));
    // Boost offers no atan2. The floor evaluates only two of the four corners, both at y's lower
    // end.
    print_row("atan2", measure(
        src, angles, true, [](auto& o, auto i) { return atan2(o.x[i], o.y[i]); }, nullptr,
        [](auto r, auto y, auto x, auto) { mpfi_atan2(r, y, x); },
        [&cm](auto& o, auto i) { return cm.atan2(o.x[i].lo, o.y[i].lo) + cm.atan2(o.x[i].hi, o.y[i].lo); }));
    std::printf("\nfloor: the plain double operation on one point of the operands (fma: std::fma; pown 3: two "
                "multiplications); for a function two bare calls of the CORE-MATH variant at the endpoints (atan2: "
                "two of its four corners). Boost's fma is x*y+z (two roundings), MPFI's is mul then add; MPFI has "
                "no pown, Boost no atan2.\n");
    return 0;
}
