// The kernel on random bit patterns: every operation, bare and decorated, on
// intervals whose endpoints come straight from the input. Results must be
// valid; decorated results must carry the bare interval and a decoration no
// higher than the inputs allow; at sample points of the inputs the exact
// point result (MPFR) must lie inside; the operations documented as tightest
// must give exactly the outward-rounded exact bounds.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "exact.hpp"
#include "fuzz_support.hpp"
#include "kernel/interval.hpp"
#include "oracle.hpp"

using namespace varnelo;

namespace {

// Reads the fuzz input front to back. Past the end every byte is 0, so inputs of any length
// decode.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Eight bytes in memory order, copied bit for bit, so any pattern is possible, including NaNs
    // and -0.
    double real() {
        std::uint8_t bytes[8] = {};
        for (auto& b : bytes) b = byte();
        double v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    Interval interval() {
        const double a = real(), b = real();
        // A NaN endpoint gives EMPTY. Otherwise the two values are ordered into a valid interval.
        if (std::isnan(a) || std::isnan(b)) return EMPTY;
        return make_interval(std::min(a, b), std::max(a, b));
    }
    // A decoration that a valid value may carry with x.
    DecoratedInterval decorated(const Interval& x) {
        // A byte picks one of five decorations. The next three checks give the decoration a valid
        // value could carry with x: ill yields NAI, empty allows only trv, and unbounded x demotes
        // com to dac.
        auto d = static_cast<Decoration>(byte() % 5);
        if (d == Decoration::ill) return NAI;
        if (is_empty(x)) return {x, Decoration::trv};
        if (d == Decoration::com && !is_bounded(x)) d = Decoration::dac;
        return {x, d};
    }
    // A point of nonempty x: an endpoint, a value from the input, or a midpoint.
    double point(const Interval& x) {
        // Picks an endpoint, the raw input value, or the midpoint. The midpoint halves each end
        // first, so x.lo + x.hi cannot overflow.
        const std::uint8_t how = byte() % 4;
        const double raw = real();
        double p = how == 0 ? x.lo : how == 1 ? x.hi : how == 2 ? raw : x.lo / 2 + x.hi / 2;
        // A candidate outside x, a NaN, or an infinity falls back to a finite endpoint, then to
        // the raw value, then to 0. For [-INF, 5] with how = 0, p = -INF, so the fallback is 5.
        if (!(p >= x.lo && p <= x.hi) || std::isinf(p)) {
            p = std::isfinite(x.lo) ? x.lo : std::isfinite(x.hi) ? x.hi : (std::isfinite(raw) ? raw : 0.0);
        }
        // Adding 0.0 turns -0 into +0 before the point reaches MPFR.
        return p + 0.0;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

using Mpfr1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Mpfr2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// One oracle shared by every check in the process, built on first use.
oracle::Binary64& mpfr() {
    static oracle::Binary64 b;
    return b;
}

// The adapters give 1/a, negation and absolute value the exact Mpfr1 signature the table's point
// slot needs.
int mpfr_recip(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, a, rnd); }
int mpfr_neg_op(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) { return mpfr_neg(r, a, rnd); }
int mpfr_abs_op(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) { return mpfr_abs(r, a, rnd); }

// MPFR's value is a real number: not NaN (outside the domain) and not an
// exact infinity (a pole such as log(0)); an overflow rounds down to MAXD.
bool defined_at(double down, double up) { return !std::isnan(down) && !std::isnan(up) && !(std::isinf(down) && std::isinf(up)); }

void require_contains(const Interval& r, Mpfr1 f, double p, const char* name, const std::string& detail) {
    // The exact value rounded down and up must both lie in r. Points where MPFR gives no real
    // value are skipped.
    const double down = mpfr().apply(f, p, MPFR_RNDD), up = mpfr().apply(f, p, MPFR_RNDU);
    if (!defined_at(down, up)) return;
    if (!(r.lo <= down && up <= r.hi)) fuzz::fail(name, detail + " misses f(" + fuzz::show(p) + ")");
}

void require_contains(const Interval& r, Mpfr2 f, double p, double q, const char* name, const std::string& detail) {
    const double down = mpfr().apply(f, p, q, MPFR_RNDD), up = mpfr().apply(f, p, q, MPFR_RNDU);
    if (!defined_at(down, up)) return;
    if (!(r.lo <= down && up <= r.hi))
        fuzz::fail(name, detail + " misses f(" + fuzz::show(p) + ", " + fuzz::show(q) + ")");
}

// Any bitwise difference from want, including the sign of a zero endpoint, fails as not tightest.
void require_tightest(const Interval& got, const Interval& want, const char* name, const std::string& detail) {
    if (!fuzz::same_interval(got, want)) fuzz::fail(name, detail + " tightest " + fuzz::show(want));
}

// u*v rounded, with 0 * inf = 0 (a corner where a zero side meets an unbounded one).
double product(double u, double v, mpfr_rnd_t rnd) {
    // A zero factor gives 0 even against an infinity. MPFR would return NaN for 0 * inf at a
    // corner such as x.lo = 0, y.hi = INF.
    if (u == 0 || v == 0) return 0.0;
    return mpfr().apply(mpfr_mul, u, v, rnd);
}

// The hull of corner values: the tightest result of an operation monotone in
// each argument on the box x * y.
template <class Corner>
Interval corner_hull(const Interval& x, const Interval& y, Corner corner) {
    // lo is the minimum of the corner values rounded down, and hi the maximum rounded up. For mul
    // on [-1, 2] and [3, 4] the corners are -3, -4, 6 and 8, so the hull is [-4, 8].
    double lo = INF, hi = -INF;
    for (const double u : {x.lo, x.hi})
        for (const double v : {y.lo, y.hi}) {
            lo = std::min(lo, corner(u, v, MPFR_RNDD));
            hi = std::max(hi, corner(u, v, MPFR_RNDU));
        }
    return make_interval(lo, hi);
}

// One operation: its name, bare and decorated forms, and MPFR's point
// function (nullptr where no point check applies).
template <class Bare, class Decorated, class Point>
struct Operation {
    // name labels failures, and bare and decorated point to the two overloads. point is MPFR's
    // function, or nullptr when no point check is made.
    const char* name;
    Bare* bare;
    Decorated* decorated;
    Point point;
};
using Unary = Operation<Interval(const Interval&), DecoratedInterval(const DecoratedInterval&), Mpfr1>;
using Binary = Operation<Interval(const Interval&, const Interval&),
                         DecoratedInterval(const DecoratedInterval&, const DecoratedInterval&), Mpfr2>;

// The same generic forwarding lambda appears twice. Converting it to each slot's function-pointer
// type selects the bare or decorated overload of f, and #f supplies the name.
#define VARNELO_OPERATION(f, m) \
    { #f, [](const auto&... a) { return f(a...); }, [](const auto&... a) { return f(a...); }, m }

// Operations whose point slot is nullptr are checked only for validity and decorations, not
// against point images.
const Unary UNARY[] = {
    VARNELO_OPERATION(neg, mpfr_neg_op), VARNELO_OPERATION(abs, mpfr_abs_op), VARNELO_OPERATION(sqr, mpfr_sqr),
    VARNELO_OPERATION(sqrt, mpfr_sqrt),  VARNELO_OPERATION(recip, mpfr_recip), VARNELO_OPERATION(exp, mpfr_exp),
    VARNELO_OPERATION(exp2, mpfr_exp2),  VARNELO_OPERATION(exp10, mpfr_exp10), VARNELO_OPERATION(expm1, mpfr_expm1),
    VARNELO_OPERATION(log, mpfr_log),    VARNELO_OPERATION(log2, mpfr_log2),   VARNELO_OPERATION(log10, mpfr_log10),
    VARNELO_OPERATION(log1p, mpfr_log1p), VARNELO_OPERATION(cbrt, mpfr_cbrt),  VARNELO_OPERATION(sin, mpfr_sin),
    VARNELO_OPERATION(cos, mpfr_cos),    VARNELO_OPERATION(tan, mpfr_tan),     VARNELO_OPERATION(asin, mpfr_asin),
    VARNELO_OPERATION(acos, mpfr_acos),  VARNELO_OPERATION(atan, mpfr_atan),   VARNELO_OPERATION(sinh, mpfr_sinh),
    VARNELO_OPERATION(cosh, mpfr_cosh),  VARNELO_OPERATION(tanh, mpfr_tanh),   VARNELO_OPERATION(asinh, mpfr_asinh),
    VARNELO_OPERATION(acosh, mpfr_acosh), VARNELO_OPERATION(atanh, mpfr_atanh), VARNELO_OPERATION(erf, mpfr_erf),
    VARNELO_OPERATION(erfc, mpfr_erfc),  VARNELO_OPERATION(floor, nullptr),    VARNELO_OPERATION(ceil, nullptr),
    VARNELO_OPERATION(trunc, nullptr),   VARNELO_OPERATION(round, nullptr),    VARNELO_OPERATION(round_ties_to_away, nullptr),
    VARNELO_OPERATION(sign, nullptr),    VARNELO_OPERATION(sqr_rev, nullptr),  VARNELO_OPERATION(abs_rev, nullptr),
};

// Binary operations in the same layout. Selector values past the unary table index here.
const Binary BINARY[] = {
    VARNELO_OPERATION(add, mpfr_add),      VARNELO_OPERATION(sub, mpfr_sub),          VARNELO_OPERATION(mul, mpfr_mul),
    VARNELO_OPERATION(div, mpfr_div),      VARNELO_OPERATION(atan2, mpfr_atan2),      VARNELO_OPERATION(hypot, mpfr_hypot),
    VARNELO_OPERATION(pow, mpfr_pow),      VARNELO_OPERATION(min, mpfr_min),          VARNELO_OPERATION(max, mpfr_max),
    VARNELO_OPERATION(hull, nullptr),      VARNELO_OPERATION(intersection, nullptr),  VARNELO_OPERATION(cancel_minus, nullptr),
    VARNELO_OPERATION(cancel_plus, nullptr), VARNELO_OPERATION(mul_rev, nullptr),     VARNELO_OPERATION(sqr_rev, nullptr),
    VARNELO_OPERATION(abs_rev, nullptr),
};

// Points outside an operation's domain, where MPFR's value is a limit or a
// convention the interval operation does not include.
bool outside_domain(const char* name, double p, double q) {
    const std::string n = name;
    // Division by a zero point, pow with a negative base or 0 raised to a nonpositive power, and
    // atan2 at the origin are skipped.
    if (n == "div") return q == 0;
    if (n == "pow") return p < 0 || (p == 0 && q <= 0);
    if (n == "atan2") return p == 0 && q == 0;
    return false;
}

// The tightest result of the operations documented as tightest, where the
// corner rule gives it; EMPTY-free nonempty operands only.
bool tightest_binary(const std::string& n, const Interval& x, const Interval& y, Interval& want) {
    auto& m = mpfr();
    if (n == "add") {
        // add's bounds are the lows' sum rounded down and the highs' sum rounded up. sub pairs
        // x.lo with y.hi and x.hi with y.lo.
        want = make_interval(m.apply(mpfr_add, x.lo, y.lo, MPFR_RNDD), m.apply(mpfr_add, x.hi, y.hi, MPFR_RNDU));
        return true;
    }
    if (n == "sub") {
        want = make_interval(m.apply(mpfr_sub, x.lo, y.hi, MPFR_RNDD), m.apply(mpfr_sub, x.hi, y.lo, MPFR_RNDU));
        return true;
    }
    if (n == "mul") {
        want = corner_hull(x, y, product);
        return true;
    }
    // div is held to the corner rule only when y excludes zero and at least one side is bounded.
    if (n == "div" && (y.lo > 0 || y.hi < 0) && (is_bounded(x) || is_bounded(y))) {
        want = corner_hull(x, y, [&m](double u, double v, mpfr_rnd_t r) { return m.apply(mpfr_div, u, v, r); });
        return true;
    }
    if (n == "cancel_minus" && is_bounded(x) && is_bounded(y)) {
        // Widths are compared exactly. If x is narrower than y the result is ENTIRE; otherwise it
        // is [x.lo - y.lo, x.hi - y.hi] rounded outward. For x = [0, 10] and y = [1, 3]: width 10
        // >= 2, giving [-1, 7].
        const exact::Real wx = exact::Real(x.hi) - x.lo, wy = exact::Real(y.hi) - y.lo;
        want = wx < wy ? ENTIRE
                       : make_interval((exact::Real(x.lo) - y.lo).down(), (exact::Real(x.hi) - y.hi).up());
        return true;
    }
    return false;
}

bool tightest_unary(const std::string& n, const Interval& x, Interval& want) {
    auto& m = mpfr();
    if (n == "sqr") {
        // mig is the distance from zero and mag the larger end magnitude. For [-3, 2], mig = 0 and
        // mag = 3, so sqr must give [0, 9].
        const double mig = x.lo > 0 ? x.lo : x.hi < 0 ? -x.hi : 0.0, mag = std::max(std::fabs(x.lo), std::fabs(x.hi));
        want = make_interval(m.apply(mpfr_sqr, mig, MPFR_RNDD), m.apply(mpfr_sqr, mag, MPFR_RNDU));
        return true;
    }
    if (n == "sqrt") {
        // An entirely negative x gives EMPTY. Otherwise lo is clamped to 0 before its square root.
        want = x.hi < 0 ? EMPTY
                        : make_interval(m.apply(mpfr_sqrt, std::max(x.lo, 0.0), MPFR_RNDD),
                                        m.apply(mpfr_sqrt, x.hi, MPFR_RNDU));
        return true;
    }
    return false;
}

// The decoration with the smaller decoration_value, the ceiling a result may carry.
Decoration lowest(Decoration a, Decoration b) { return decoration_value(a) < decoration_value(b) ? a : b; }

void check_decorated(const DecoratedInterval& d, const Interval& bare, Decoration inputs, const std::string& detail) {
    // The decorated result must be valid and carry exactly the bare result for the same interval.
    // Its decoration must not exceed the inputs' lowest.
    if (!fuzz::is_valid(d, false)) fuzz::fail("decorated result is not a valid value", detail);
    if (!fuzz::same_interval(d.interval, bare)) fuzz::fail("decorated interval differs from the bare one", detail);
    if (decoration_value(d.decoration) > decoration_value(inputs)) fuzz::fail("decoration rose", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // Byte 0 selects the operation. Three 16-byte intervals and three decoration bytes follow, and
    // the remaining bytes feed the sample points.
    const std::uint8_t selector = in.byte();
    const Interval x = in.interval(), y = in.interval(), z = in.interval();
    const DecoratedInterval dx = in.decorated(x), dy = in.decorated(y), dz = in.decorated(z);
    constexpr std::size_t unary_count = std::size(UNARY), binary_count = std::size(BINARY);
    // The two extra selector values pick fma and three-argument mul_rev.
    const std::size_t op = selector % (unary_count + binary_count + 2);

    if (op < unary_count) {
        const Unary& f = UNARY[op];
        const Interval r = f.bare(x);
        const std::string detail = std::string(f.name) + fuzz::show(x) + " = " + fuzz::show(r);
        if (!fuzz::is_valid(r)) fuzz::fail("invalid result", detail);
        // The decorated form is compared with the bare one on dx.interval, because dx may be NAI
        // rather than x.
        check_decorated(f.decorated(dx), f.bare(dx.interval), dx.decoration, detail);
        if (is_empty(x)) return 0;
        if (f.point != nullptr)
            for (int k = 0; k < 2; ++k) require_contains(r, f.point, in.point(x), "misses a point image", detail);
        Interval want;
        if (tightest_unary(f.name, x, want)) require_tightest(r, want, "not tightest", detail);
        return 0;
    }
    if (op < unary_count + binary_count) {
        const Binary& f = BINARY[op - unary_count];
        const Interval r = f.bare(x, y);
        const std::string detail = std::string(f.name) + fuzz::show(x) + fuzz::show(y) + " = " + fuzz::show(r);
        if (!fuzz::is_valid(r)) fuzz::fail("invalid result", detail);
        check_decorated(f.decorated(dx, dy), f.bare(dx.interval, dy.interval), lowest(dx.decoration, dy.decoration),
                        detail);
        if (is_empty(x) || is_empty(y)) return 0;
        if (f.point != nullptr)
            for (int k = 0; k < 2; ++k) {
                const double p = in.point(x), q = in.point(y);
                // Points at a domain edge are skipped, since MPFR's convention there is not part
                // of the interval result.
                if (!outside_domain(f.name, p, q)) require_contains(r, f.point, p, q, "misses a point image", detail);
            }
        Interval want;
        if (tightest_binary(f.name, x, y, want)) require_tightest(r, want, "not tightest", detail);
        return 0;
    }
    // A three-argument result may carry at most the lowest of the three decorations.
    const Decoration inputs = lowest(lowest(dx.decoration, dy.decoration), dz.decoration);
    if (op == unary_count + binary_count) {
        const Interval r = fma(x, y, z);
        const std::string detail = "fma" + fuzz::show(x) + fuzz::show(y) + fuzz::show(z) + " = " + fuzz::show(r);
        if (!fuzz::is_valid(r)) fuzz::fail("invalid result", detail);
        check_decorated(fma(dx, dy, dz), fma(dx.interval, dy.interval, dz.interval), inputs, detail);
        if (is_empty(x) || is_empty(y) || is_empty(z)) return 0;
        const double p = in.point(x), q = in.point(y), s = in.point(z);
        // fma's exact point image is checked unless it is undefined.
        const double down = mpfr().fma(p, q, s, MPFR_RNDD), up = mpfr().fma(p, q, s, MPFR_RNDU);
        if (defined_at(down, up) && !(r.lo <= down && up <= r.hi)) fuzz::fail("fma misses a point image", detail);
        // Tightness is checked only for bounded operands with no factor fixed at zero. The bounds
        // come from the four products u*v, fused with z.lo rounded down and with z.hi rounded up.
        const bool zero_factor = (x.lo == 0 && x.hi == 0) || (y.lo == 0 && y.hi == 0);
        if (is_bounded(x) && is_bounded(y) && is_bounded(z) && !zero_factor) {
            double lo = INF, hi = -INF;
            for (const double u : {x.lo, x.hi})
                for (const double v : {y.lo, y.hi}) {
                    lo = std::min(lo, mpfr().fma(u, v, z.lo, MPFR_RNDD));
                    hi = std::max(hi, mpfr().fma(u, v, z.hi, MPFR_RNDU));
                }
            require_tightest(r, make_interval(lo, hi), "fma not tightest", detail);
        }
        return 0;
    }
    // mul_rev is checked for validity and its decorated form, with no point or tightness check.
    const Interval r = mul_rev(x, y, z);
    const std::string detail = "mul_rev" + fuzz::show(x) + fuzz::show(y) + fuzz::show(z) + " = " + fuzz::show(r);
    if (!fuzz::is_valid(r)) fuzz::fail("invalid result", detail);
    check_decorated(mul_rev(dx, dy, dz), mul_rev(dx.interval, dy.interval, dz.interval), inputs, detail);
    return 0;
}
