// Exact reference for the tests: MPFR at 53 bits with binary64's exponent
// range and gradual underflow, so that each result is the binary64 value that
// the exact operation rounds to in the requested direction.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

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
    explicit Draw(std::uint64_t seed) : rng_(seed) {}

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

}  // namespace oracle
