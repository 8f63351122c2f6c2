// Exact real arithmetic on binary64 inputs for the tests: MPFR at 4400 bits
// with the widest exponent range, enough to hold any a*b + c - r of binary64
// values exactly (bits from 2^-2148 up to 2^2049). The binary64 exponent range
// that oracle::Binary64 relies on is restored after every call.
#pragma once

#include <mpfr.h>

#include <cmath>

namespace exact {

inline constexpr mpfr_prec_t PRECISION = 4400;

class WideRange {
public:
    WideRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
    ~WideRange() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    WideRange(const WideRange&) = delete;
    WideRange& operator=(const WideRange&) = delete;

private:
    mpfr_exp_t emin_, emax_;
};

// A real number held exactly (for the sums and products the tests form).
class Real {
public:
    Real() {
        WideRange w;
        mpfr_init2(v_, PRECISION);
        mpfr_set_zero(v_, 1);
    }
    explicit Real(double d) : Real() {
        WideRange w;
        mpfr_set_d(v_, d, MPFR_RNDN);
    }
    Real(const Real& o) : Real() {
        WideRange w;
        mpfr_set(v_, o.v_, MPFR_RNDN);
    }
    Real& operator=(const Real& o) {
        WideRange w;
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~Real() { mpfr_clear(v_); }

    // u*v with 0 * inf taken as 0 (the product at a corner of a box whose
    // zero side meets an unbounded side).
    static Real product(double u, double v) {
        Real r;
        WideRange w;
        if (u == 0 || v == 0) return r;
        mpfr_set_d(r.v_, u, MPFR_RNDN);
        Real b(v);
        mpfr_mul(r.v_, r.v_, b.v_, MPFR_RNDN);
        return r;
    }
    Real operator+(const Real& o) const {
        Real r;
        WideRange w;
        mpfr_add(r.v_, v_, o.v_, MPFR_RNDN);
        return r;
    }
    Real operator-(const Real& o) const {
        Real r;
        WideRange w;
        mpfr_sub(r.v_, v_, o.v_, MPFR_RNDN);
        return r;
    }
    Real operator+(double d) const { return *this + Real(d); }
    Real operator-(double d) const { return *this - Real(d); }
    bool operator<(const Real& o) const {
        WideRange w;
        return mpfr_less_p(v_, o.v_) != 0;
    }
    int sign() const {
        WideRange w;
        return mpfr_sgn(v_);
    }
    bool is_nan() const { return mpfr_nan_p(v_) != 0; }
    // Rounded to binary64 toward -inf / +inf (subnormals and overflow included).
    double down() const {
        WideRange w;
        return mpfr_get_d(v_, MPFR_RNDD);
    }
    double up() const {
        WideRange w;
        return mpfr_get_d(v_, MPFR_RNDU);
    }

private:
    mpfr_t v_;
};

}  // namespace exact
