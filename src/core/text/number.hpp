// Conversion of one number text to the two binary64 values that enclose it
// most tightly, without changing the rounding mode: strtod_l in the "C"
// locale gives the nearest value, exact integer comparisons tell on which
// side of the number it lies, and nextafter steps bracket the number.
//
// Number texts: an optional sign, then "inf" or "infinity" (any case); a
// decimal significand with an optional "e" exponent; "0x" and a hexadecimal
// significand with an optional "p" exponent (a power of two); or a rational
// "p/q" of two decimal digit strings. No spaces; "nan" is not a number.
//
// Cost is close to linear in the length of the text. A binary64 value has at
// most 767 significant decimal digits (at most 15 significant hexadecimal
// digits), so the conversion keeps the leading digits of a long significand
// plus a sticky flag for the nonzero digits after them; rationals with long
// parts are compared in base 10^9 without converting them to binary.
#pragma once

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/biguint.hpp"

namespace varnelo {

// The scanned form of one number text. For a valid finite text that is not a
// rational, the magnitude is exactly mantissa * 2^pow2 * 5^pow5 when sticky is
// false, and lies strictly between that and (mantissa + 1) * 2^pow2 * 5^pow5
// when sticky is true.
struct NumberToken {
    bool valid = false;
    std::int32_t sign = 1;     // -1 when the text begins with "-"
    bool is_infinite = false;  // "inf" or "infinity"
    bool is_zero = false;      // zero significand, or zero numerator
    bool is_rational = false;  // p/q
    // The leading significant digits of the significand read as one integer
    // (base 10 or 16, the point ignored); the numerator p of a rational.
    BigUInt mantissa;
    BigUInt denominator;  // q of a rational; empty otherwise
    std::int32_t pow2 = 0;
    std::int32_t pow5 = 0;
    std::string text;              // the number without its sign; p of a rational
    std::string denominator_text;  // q of a rational; empty otherwise
    // Nonzero digits follow those kept in mantissa.
    bool sticky = false;
    // The exponent saturated, or the powers left the 32-bit range: the value
    // is then far below or far above the binary64 range.
    bool out_of_range = false;
    // p or q of a rational has too many digits to convert to binary cheaply;
    // mantissa and denominator are then left empty and the digit texts are
    // compared directly.
    bool long_rational = false;
};

// The binary64 values just below and just above a number; equal when the
// number is representable. lower may be -0 for a tiny negative number.
struct NumberBounds {
    bool ok = false;
    double lower = 0.0;
    double upper = 0.0;
};

// Checks the text against the number grammar and records its exact value.
NumberToken scan_number(const char* text, std::size_t length);
inline NumberToken scan_number(std::string_view text) { return scan_number(text.data(), text.size()); }

// The enclosing pair of a scanned number (rounded toward -inf and toward
// +inf); ok is false for an invalid token.
NumberBounds convert_number(const NumberToken& token);

// The sign (-1, 0, +1) of a - b for two valid tokens whose conversion
// succeeded (their exponents did not saturate). Linear in the text lengths
// when both are decimal; long hexadecimal or rational texts compared with a
// number of another form are read into binary in full.
int compare_numbers(const NumberToken& a, const NumberToken& b);

// The sign (-1, 0, +1) of M * 2^a * 5^b - x, for x > 0 (-1 for x = +inf).
int compare_scaled(const BigUInt& m, std::int32_t a, std::int32_t b, double x);

// The sign (-1, 0, +1) of p / q - x, for q nonzero and x > 0 (-1 for x = +inf).
int compare_rational(const BigUInt& p, const BigUInt& q, double x);

// The process-wide "C" locale used for every strtod_l call. Created once,
// thread-safely, on first use; a failed creation throws std::runtime_error and
// is retried by the next caller. Never freed.
locale_t c_locale();

namespace detail {

// Exponent digits accumulate with saturation at this value: far beyond the
// length of any text that fits in memory, so a saturated exponent always
// means a value far outside binary64's range.
inline constexpr std::int64_t EXPONENT_LIMIT = 100'000'000'000'000'000;  // 10^17

// An exponent: optional sign and one or more decimal digits, nothing else;
// the magnitude saturates at EXPONENT_LIMIT (then `saturated` is set).
bool scan_exponent(std::string_view text, std::int64_t& exponent, bool& saturated);

__extension__ typedef unsigned __int128 u128;

// The decimal digits of v, without leading zeros ("0" for zero).
std::string decimal_text(u128 v);

}  // namespace detail

}  // namespace varnelo
