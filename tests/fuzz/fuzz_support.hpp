// Shared checks of the fuzz harnesses: a failed check prints what it saw and
// aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "check failed: %s\n  %.*s\n", what, static_cast<int>(detail.size() > 2000 ? 2000 : detail.size()),
                 detail.data());
    std::abort();
}

inline std::string show(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

inline std::string show(const varnelo::Interval& x) { return "[" + show(x.lo) + ", " + show(x.hi) + "]"; }

inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool same_interval(const varnelo::Interval& a, const varnelo::Interval& b) {
    return same_bits(a.lo, b.lo) && same_bits(a.hi, b.hi);
}

// A stored value: EMPTY, or lo <= hi with lo < +inf, hi > -inf, no NaN and
// no -0 endpoint.
inline bool is_valid(const varnelo::Interval& x) {
    using varnelo::INF;
    if (same_interval(x, varnelo::EMPTY)) return true;
    return x.lo <= x.hi && x.lo != INF && x.hi != -INF && !same_bits(x.lo, -0.0) && !same_bits(x.hi, -0.0);
}

// A decorated value: a valid interval, a decoration among the five, empty
// intervals trv or ill, com only on bounded nonempty intervals. A literal's
// only ill value is NAI; operations on an ill operand keep their interval
// (nai_only false).
inline bool is_valid(const varnelo::DecoratedInterval& d, bool nai_only) {
    using varnelo::Decoration;
    const auto v = varnelo::decoration_value(d.decoration);
    if (!is_valid(d.interval) || v < 0 || v > 4) return false;
    const bool empty = varnelo::is_empty(d.interval);
    if (d.decoration == Decoration::ill) return empty || !nai_only;
    if (empty) return d.decoration == Decoration::trv;
    return d.decoration != Decoration::com || varnelo::is_bounded(d.interval);
}

// Rounding of exact values to binary64 with MPFR: 53 bits, binary64's
// exponent range and gradual underflow.
class Rounder {
public:
    Rounder() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_init2(r_, 53);
    }
    ~Rounder() { mpfr_clear(r_); }
    Rounder(const Rounder&) = delete;
    Rounder& operator=(const Rounder&) = delete;

    double round(const mpq_t q, mpfr_rnd_t rnd) {
        const int t = mpfr_set_q(r_, q, rnd);
        return finish(t, rnd);
    }

private:
    double finish(int t, mpfr_rnd_t rnd) {
        t = mpfr_check_range(r_, t, rnd);
        mpfr_subnormalize(r_, t, rnd);
        return mpfr_get_d(r_, rnd) + 0.0;  // zeros as +0
    }
    mpfr_t r_;
};

}  // namespace fuzz
