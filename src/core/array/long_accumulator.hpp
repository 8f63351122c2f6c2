// Exact sums of binary64 values, rounded once at the end.
//
// A finite binary64 value is +-m * 2^(p - 1074) with an integer m < 2^53 and
// a bit position p = max(biased exponent, 1) - 1 in [0, 2045]. The
// accumulator holds the exact sum as an integer in units of 2^-1074, in
// signed digits of base 2^32: digit i weighs 2^(32 i). A value adds the low
// 32 bits of m * 2^(p mod 32) to digit p / 32 and the bits above them (fewer
// than 2^53) to the next digit, so no addition rounds and no partial sum can
// overflow, whatever the order, the cancellation or the magnitudes.
//
// Digits are int64. Normalising brings every digit but the last into
// [-2^31, 2^31) by moving floor((d + 2^31) / 2^32) into the digit above; a
// value changes a digit by less than 2^53, so BLOCK = 2^9 values keep every
// digit below 2^31 + 2^62 in magnitude between normalisations. The last digit
// (weight 2^2112 units, 2^1038, far above MAXD) takes what is carried out of
// the one below, at most 1 per normalisation, and is never carried out of.
//
// Only the digits that values touched, [bottom, top], are normalised,
// rounded and cleared, so a short sum stays cheap; zeros touch nothing.
// Infinities and NaN are counted apart: the sum is NaN with a NaN or with
// infinities of both signs, else the infinity.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernel/value.hpp"

namespace varnelo::array {

class LongAccumulator {
public:
    // Adds x[0..n).
    void add(const double* x, std::size_t n) noexcept {
        while (n > 0) {
            const std::size_t count = std::min(n, BLOCK - pending_);
            Range range{bottom_, top_};  // in registers through the loop
            for (std::size_t i = 0; i < count; ++i) add_one(x[i], range);
            bottom_ = range.bottom;
            top_ = range.top;
            x += count;
            n -= count;
            pending_ += count;
            if (pending_ == BLOCK) normalise();
        }
    }

    // The exact sum rounded toward -inf (down) or +inf (up), zero as +0;
    // a finite sum beyond MAXD gives +-MAXD on the inner side and +-inf on
    // the outer one. Leaves the accumulator empty.
    double take_down() noexcept { return take(false); }
    double take_up() noexcept { return take(true); }

private:
    static constexpr std::size_t BLOCK = 512;
    static constexpr int DIGIT_BITS = 32;
    // Digits 0..64 receive values (p / 32 + 1 <= 64); 65 and 66 take carries.
    static constexpr int DIGITS = 67;
    static constexpr int LAST = DIGITS - 1;
    static constexpr std::int64_t BASE = std::int64_t{1} << DIGIT_BITS;
    static constexpr std::int64_t HALF_BASE = BASE / 2;
    // 2^-1074, the unit of digit 0.
    static constexpr int UNIT_EXPONENT = -1074;

    std::array<std::int64_t, DIGITS> digit_{};
    int bottom_ = DIGITS;  // the touched digits, [bottom_, top_]; empty when bottom_ > top_
    int top_ = -1;
    std::size_t pending_ = 0;  // values added since the last normalisation
    bool nan_ = false, plus_inf_ = false, minus_inf_ = false;

    struct Range {
        int bottom, top;
    };

    void add_one(double v, Range& range) noexcept {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        const auto biased = static_cast<unsigned>(bits >> 52) & 0x7ffU;
        if (biased == 0x7ffU) [[unlikely]] {
            add_special(v);
            return;
        }
        const std::uint64_t normal = biased != 0 ? 1 : 0;
        const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (normal << 52);
        const unsigned p = biased - static_cast<unsigned>(normal);  // max(biased, 1) - 1
        const unsigned shift = p % DIGIT_BITS;
        const auto index = static_cast<int>(p / DIGIT_BITS);
        // m * 2^shift split at bit 32: the high part is m >> (32 - shift).
        auto low = static_cast<std::int64_t>((m << shift) & (BASE - 1));
        auto high = static_cast<std::int64_t>(m >> (DIGIT_BITS - shift));
        const std::int64_t negative = -static_cast<std::int64_t>(bits >> 63);  // 0 or -1
        low = (low ^ negative) - negative;
        high = (high ^ negative) - negative;
        digit_[static_cast<std::size_t>(index)] += low;
        digit_[static_cast<std::size_t>(index) + 1] += high;
        const bool nonzero = m != 0;
        range.bottom = std::min(range.bottom, nonzero ? index : range.bottom);
        range.top = std::max(range.top, nonzero ? index + 1 : range.top);
    }

    void add_special(double v) noexcept {
        if (std::isnan(v)) nan_ = true;
        else if (v > 0) plus_inf_ = true;
        else minus_inf_ = true;
    }

    std::int64_t& at(int i) noexcept { return digit_[static_cast<std::size_t>(i)]; }
    std::int64_t digit(int i) const noexcept { return digit_[static_cast<std::size_t>(i)]; }

    // Every touched digit below the last into [-2^31, 2^31); the carry out of
    // the top digit widens the touched range.
    void normalise() noexcept {
        pending_ = 0;
        if (bottom_ > top_) return;
        const int end = std::min(top_, LAST - 1);
        for (int i = bottom_; i <= end; ++i) {
            const std::int64_t carry = (at(i) + HALF_BASE) >> DIGIT_BITS;
            at(i) -= carry * BASE;
            at(i + 1) += carry;
        }
        if (top_ < LAST && at(top_ + 1) != 0) ++top_;
    }

    // Empties the touched digits and the flags.
    void clear() noexcept {
        for (int i = bottom_; i <= top_; ++i) at(i) = 0;
        bottom_ = DIGITS;
        top_ = -1;
        pending_ = 0;
        nan_ = plus_inf_ = minus_inf_ = false;
    }

    double take(bool up) noexcept {
        double r;
        if (nan_ || (plus_inf_ && minus_inf_)) r = std::numeric_limits<double>::quiet_NaN();
        else if (plus_inf_) r = INF;
        else if (minus_inf_) r = -INF;
        else r = round_finite(up);
        clear();
        return r;
    }

    // The finite digits' sum rounded toward +inf (up) or -inf.
    double round_finite(bool up) noexcept {
        normalise();
        // Digits in [-2^31, 2^31) below a nonzero digit d weigh less than |d|
        // times its weight: the sign of the sum is the sign of the top nonzero digit.
        int top = top_;
        while (top >= bottom_ && at(top) == 0) --top;
        if (top < bottom_) return 0.0;
        const bool negative = at(top) < 0;
        if (negative)
            for (int i = bottom_; i <= top; ++i) at(i) = -at(i);
        // Digits in [0, 2^32) below the top: borrow from the digit above.
        for (int i = bottom_; i < top; ++i) {
            if (at(i) < 0) {
                at(i) += BASE;
                at(i + 1) -= 1;
            }
        }
        while (at(top) == 0) --top;
        // Rounding the magnitude up gives the upper bound of a positive sum
        // and the lower bound of a negative one.
        const double magnitude = round_magnitude(top, up != negative);
        return negative ? -magnitude : magnitude;
    }

    // The magnitude held in digits [bottom_, top] (each below 2^32, the top one
    // nonzero), rounded up or down to binary64: beyond MAXD, MAXD rounding
    // down and +inf rounding up.
    double round_magnitude(int top, bool up) const noexcept {
        // A nonzero last digit alone exceeds MAXD.
        if (top == LAST) return up ? INF : MAXD;
        // The top three digits (digits above top_ are zero), and whether any
        // digit below them is nonzero.
        const int base = std::max(top - 2, 0);
        const u128 head = (u128(unsigned_digit(base + 2)) << 64) | (u128(unsigned_digit(base + 1)) << 32) |
                          unsigned_digit(base);
        bool sticky = false;
        for (int i = bottom_; i < base; ++i) sticky |= digit(i) != 0;
        return to_double(head, DIGIT_BITS * base, sticky, up);
    }

    __extension__ typedef unsigned __int128 u128;

    std::uint64_t unsigned_digit(int i) const noexcept { return static_cast<std::uint64_t>(digit(i)); }

    // head * 2^(scale - 1074) plus, when sticky, a positive amount below
    // 2^(scale - 1074), rounded up or down to binary64 (head > 0).
    static double to_double(u128 head, int scale, bool sticky, bool up) noexcept {
        const int length = 128 - count_leading_zeros(head);
        // At most 53 bits at the unit scale: the value itself, exactly.
        if (length <= 53 && scale == 0) return static_cast<double>(static_cast<std::uint64_t>(head)) * MIN_SUBNORMAL;
        // Otherwise the value is at least 2^53 units, a normal number: keep 53 bits.
        const int drop = length - 53;
        auto kept = static_cast<std::uint64_t>(head >> drop);
        const bool inexact = sticky || (head & ((u128{1} << drop) - 1)) != 0;
        if (up && inexact) ++kept;
        int exponent = scale + drop + UNIT_EXPONENT + 52 + 1023;  // biased, of kept * 2^-52
        if (kept == std::uint64_t{1} << 53) {
            kept >>= 1;
            ++exponent;
        }
        if (exponent >= 0x7ff) return up ? INF : MAXD;
        return std::bit_cast<double>((static_cast<std::uint64_t>(exponent) << 52) |
                                     (kept & ((std::uint64_t{1} << 52) - 1)));
    }

    static int count_leading_zeros(u128 v) noexcept {
        const auto high = static_cast<std::uint64_t>(v >> 64);
        if (high != 0) return std::countl_zero(high);
        return 64 + std::countl_zero(static_cast<std::uint64_t>(v));
    }
};

}  // namespace varnelo::array
