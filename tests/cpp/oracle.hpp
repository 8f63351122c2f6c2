// Exact reference for the tests: MPFR at 53 bits with binary64's exponent
// range and gradual underflow, so that each result is the binary64 value that
// the exact operation rounds to in the requested direction.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "exact.hpp"

namespace oracle {

class Binary64 {
public:
    Binary64() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_inits2(53, a_, b_, c_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Binary64() { mpfr_clears(a_, b_, c_, r_, static_cast<mpfr_ptr>(nullptr)); }
    Binary64(const Binary64&) = delete;
    Binary64& operator=(const Binary64&) = delete;

    using Op2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
    using Op1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

    double apply(Op2 op, double a, double b, mpfr_rnd_t rnd) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        mpfr_set_d(b_, b, MPFR_RNDN);
        return finish(op(r_, a_, b_, rnd), rnd);
    }
    double apply(Op1 op, double a, mpfr_rnd_t rnd) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        return finish(op(r_, a_, rnd), rnd);
    }
    // a*b + c in one rounding.
    double fma(double a, double b, double c, mpfr_rnd_t rnd) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        mpfr_set_d(b_, b, MPFR_RNDN);
        mpfr_set_d(c_, c, MPFR_RNDN);
        return finish(mpfr_fma(r_, a_, b_, c_, rnd), rnd);
    }

    // The binary64 values around an exact result: rounded toward -inf, to
    // nearest and toward +inf, from one evaluation to nearest whose ternary
    // value says on which side of the exact result the nearest value lies.
    struct Rounded {
        double down, nearest, up;
    };
    Rounded around(Op1 op, double a) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        return neighbours(op(r_, a_, MPFR_RNDN));
    }
    Rounded around(Op2 op, double a, double b) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        mpfr_set_d(b_, b, MPFR_RNDN);
        return neighbours(op(r_, a_, b_, MPFR_RNDN));
    }
    Rounded around_pow_si(double a, long n) {
        mpfr_set_d(a_, a, MPFR_RNDN);
        return neighbours(mpfr_pow_si(r_, a_, n, MPFR_RNDN));
    }

private:
    Rounded neighbours(int ternary) {
        ternary = mpfr_subnormalize(r_, ternary, MPFR_RNDN);
        const double n = mpfr_get_d(r_, MPFR_RNDN);
        if (ternary > 0) return {std::nextafter(n, -INFINITY), n, n};
        if (ternary < 0) return {n, n, std::nextafter(n, INFINITY)};
        return {n, n, n};
    }
    double finish(int ternary, mpfr_rnd_t rnd) {
        ternary = mpfr_subnormalize(r_, ternary, rnd);
        return mpfr_get_d(r_, rnd);
    }
    mpfr_t a_, b_, c_, r_;
};

// Same value, treating +0 and -0 as equal and NaN as equal to NaN.
inline bool same(double x, double y) { return x == y || (x != x && y != y); }

// Random binary64 values drawn from the regions where directed rounding is
// hard: the whole exponent range, subnormals, near overflow, small integers
// (exact results and ties), and values close to a given partner.
class Draw {
public:
    explicit Draw(std::uint64_t stream) : rng_(stream) {}

    std::uint64_t bits() { return rng_(); }
    double sign(double x) { return (rng_() & 1) ? -x : x; }

    // Random sign, exponent uniform over [lo, hi], random 52-bit fraction.
    double with_exponent(int lo, int hi) {
        if (lo > hi) std::swap(lo, hi);
        std::uniform_int_distribution<int> e(lo, hi);
        const int exp = e(rng_);
        const std::uint64_t frac = rng_() & ((std::uint64_t{1} << 52) - 1);
        double m = std::bit_cast<double>((std::uint64_t{1023} << 52) | frac);  // [1, 2)
        return sign(std::ldexp(m, exp));
    }
    double subnormal() {
        const std::uint64_t frac = (rng_() & ((std::uint64_t{1} << 52) - 1)) >> (rng_() % 52);
        return sign(std::bit_cast<double>(frac == 0 ? std::uint64_t{1} : frac));
    }
    double small_integer() { return sign(static_cast<double>(rng_() % 4096)); }
    // A value with few significant bits, so that sums and products are often exact.
    double short_value() {
        const double m = static_cast<double>(rng_() % 64 + 1);
        std::uniform_int_distribution<int> e(-1080, 1020);
        return sign(std::ldexp(m, e(rng_)));
    }
    double any() {
        switch (rng_() % 6) {
            case 0: return with_exponent(-1022, 1023);
            case 1: return subnormal();
            case 2: return small_integer();
            case 3: return short_value();
            case 4: return with_exponent(-30, 30);
            default: return with_exponent(1000, 1023);
        }
    }
    // A partner for x: unrelated, close in magnitude, or chosen so that a
    // product or quotient lands near underflow or overflow.
    double partner(double x) {
        int ex = 0;
        std::frexp(x, &ex);
        switch (rng_() % 6) {
            case 0: return any();
            case 1: return sign(x * (1 + std::ldexp(static_cast<double>(rng_() % 1024), -60)));
            case 2: return with_exponent(std::max(-1074, -1000 - ex), std::min(1023, -940 - ex));  // product near 2^-969
            case 3: return with_exponent(std::max(-1074, 1000 - ex), std::min(1023, 1030 - ex));  // product near overflow
            case 4: return with_exponent(std::max(-1074, ex - 1030), std::min(1023, ex + 1080));   // quotient near the ends
            default: return short_value();
        }
    }

private:
    std::mt19937_64 rng_;
};


// Directed results of exact operations on binary64 operands, computed at 256
// bits in MPFR's widest exponent range and then rounded to binary64 by
// mpfr_get_d, which rounds correctly into the subnormals and overflows to
// +-inf or +-MAXD by direction. Two roundings in the same direction equal one,
// since every binary64 value is a 256-bit value. The caller's exponent range
// (oracle::Binary64 sets binary64's) is restored after every call.
class Wide {
public:
    // A stand-in for an infinite operand: 2^4000, beyond any binary64 product
    // or sum, so that an operation on it is the limit over an unbounded end
    // (and 0 times it is 0).
    static constexpr long HUGE_EXPONENT = 4000;

    Wide() {
        exact::WideRange r;
        mpfr_inits2(256, a_, b_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Wide() { mpfr_clears(a_, b_, r_, static_cast<mpfr_ptr>(nullptr)); }
    Wide(const Wide&) = delete;
    Wide& operator=(const Wide&) = delete;

    using Op2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
    using Op1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

    // op(a, b) rounded toward rnd. With huge_infinities, an infinite operand
    // enters as +-2^4000 instead.
    double apply(Op2 op, double a, double b, mpfr_rnd_t rnd, bool huge_infinities = false) {
        exact::WideRange r;
        set(a_, a, huge_infinities);
        set(b_, b, huge_infinities);
        op(r_, a_, b_, rnd);
        return mpfr_get_d(r_, rnd);
    }
    double apply(Op1 op, double a, mpfr_rnd_t rnd) {
        exact::WideRange r;
        set(a_, a, false);
        op(r_, a_, rnd);
        return mpfr_get_d(r_, rnd);
    }

private:
    static void set(mpfr_ptr v, double x, bool huge_infinities) {
        if (huge_infinities && std::isinf(x)) {
            mpfr_set_si_2exp(v, x > 0 ? 1 : -1, HUGE_EXPONENT, MPFR_RNDN);
        } else {
            mpfr_set_d(v, x, MPFR_RNDN);
        }
    }
    mpfr_t a_, b_, r_;
};

// Endpoint pair of a random interval, independent of the kernel's types.
struct Endpoints {
    double lo, hi;
};

// Random intervals for the interval operations: bounded, half-unbounded and
// entire; touching zero, holding it inside or not at all; points, narrow
// ones, the empty set, [0, 0]; endpoints from Draw's hard regions
// (subnormals, near overflow, exact small values). Zero endpoints are +0 and
// the empty set is [+inf, -inf], as the kernel stores them.
class IntervalDraw {
public:
    explicit IntervalDraw(std::uint64_t stream) : draw_(stream) {}

    Draw& scalars() { return draw_; }

    Endpoints any() { return shape(draw_.any(), draw_.any()); }

    // An interval whose endpoints are partners (Draw::partner) of x's finite
    // nonzero endpoints, so that products and quotients with x reach
    // underflow, overflow and the exactness boundaries.
    Endpoints partner(const Endpoints& x) {
        const double base_lo = usable(x.lo) ? x.lo : (usable(x.hi) ? x.hi : 1.0);
        const double base_hi = usable(x.hi) ? x.hi : base_lo;
        return shape(draw_.partner(base_lo), draw_.partner(base_hi));
    }

private:
    static bool usable(double v) { return v != 0 && std::isfinite(v); }
    // +0 for -0; an overflowed draw becomes +-MAXD (stored endpoints are
    // finite unless the shape asks for an infinite end).
    static double finite_plus_zero(double v) {
        const double maxd = std::numeric_limits<double>::max();
        return std::isinf(v) ? (v > 0 ? maxd : -maxd) : v + 0.0;
    }
    static double plus_zero(double v) { return v + 0.0; }

    Endpoints shape(double u, double v) {
        const double inf = std::numeric_limits<double>::infinity();
        u = finite_plus_zero(u);
        v = finite_plus_zero(v);
        switch (draw_.bits() % 20) {
            case 0: return {inf, -inf};
            case 1: return {-inf, inf};
            case 2: return {0.0, 0.0};
            case 3:
            case 4: return {u, u};
            case 5: return {0.0, std::fabs(u)};
            case 6: return {-std::fabs(u), 0.0};
            case 7: return {u, inf};
            case 8: return {-inf, u};
            case 9: return {0.0, inf};
            case 10: return {-inf, 0.0};
            case 11:
            case 12: return {plus_zero(-std::fabs(u)), std::fabs(v)};
            case 13: {  // a few ulps wide
                double w = u;
                for (std::uint64_t k = draw_.bits() % 4; k > 0; --k) w = std::nextafter(w, inf);
                return {u, plus_zero(w)};
            }
            default: return {std::min(u, v), std::max(u, v)};
        }
    }

    Draw draw_;
};

}  // namespace oracle
