#include "text/number.hpp"

#include <stdlib.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "kernel/next.hpp"
#include "kernel/value.hpp"
#include "text/ascii.hpp"

namespace varnelo {

namespace {

using text::ascii_lower;
using text::equals_ignoring_case;
using text::is_decimal_digit;

// Significant decimal digits kept from a significand. A binary64 value has at
// most 767 significant decimal digits, so no binary64 value lies strictly
// between K kept digits and K kept digits plus one unit of the last when
// K > 767: a longer significand with a nonzero digit past the kept ones
// compares with every binary64 value as its kept prefix plus a little does.
constexpr std::size_t DECIMAL_KEPT_DIGITS = 800;
// The same for hexadecimal digits: 53 significant bits span at most 15
// hexadecimal digits.
constexpr std::size_t HEX_KEPT_DIGITS = 32;
// Digits per chunk when accumulating a significand: 10^9 and 16^7 fit in 32 bits.
constexpr unsigned DECIMAL_CHUNK = 9;
constexpr unsigned HEX_CHUNK = 7;
// A rational whose parts have at most this many significant digits is read
// into binary (quadratic in the digit count, so bounded); longer parts are
// compared in base 10^9, linear in the digit count.
constexpr std::size_t RATIONAL_BINARY_DIGITS = 800;
// Parts of a rational with at most this many significant digits are finite
// binary64 values for strtod_l (below 10^300 < MAXD).
constexpr std::size_t RATIONAL_STRTOD_DIGITS = 300;
// Powers of the kept significand beyond this are far outside binary64's
// range: the kept significand is below 10^800, and binary64 spans about
// 10^-324 to 10^309.
constexpr std::int64_t POWER_LIMIT = 100'000;

// Value of each byte as a hexadecimal digit, or -1.
constexpr auto HEX_DIGIT_VALUES = [] {
    struct Table {
        signed char v[256];
    } t{};
    for (int c = 0; c < 256; ++c) {
        t.v[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                 : -1);
    }
    return t;
}();

// Value of c as a digit in base 10 or 16, or -1.
constexpr int digit_value(char c, bool hex) noexcept {
    if (hex) return HEX_DIGIT_VALUES.v[static_cast<unsigned char>(c)];
    return is_decimal_digit(c) ? c - '0' : -1;
}

std::string_view without_leading_zeros(std::string_view digits) noexcept {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// Decimal digits into binary, nine at a time.
BigUInt decimal_to_binary(std::string_view digits) {
    BigUInt x;
    std::size_t i = 0;
    while (i < digits.size()) {
        std::uint32_t chunk = 0, scale = 1;
        for (unsigned k = 0; k < DECIMAL_CHUNK && i < digits.size(); ++k, ++i) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0');
            scale *= 10;
        }
        mul_small_add(x, scale, chunk);
    }
    return x;
}

// Clamps a power into [-POWER_LIMIT, POWER_LIMIT], flagging the token.
std::int32_t bounded_power(std::int64_t p, NumberToken& t) {
    if (p > POWER_LIMIT || p < -POWER_LIMIT) {
        t.out_of_range = true;
        p = p > 0 ? POWER_LIMIT : -POWER_LIMIT;
    }
    return static_cast<std::int32_t>(p);
}

// Length of the run of digits at the start of s.
std::size_t digit_run(std::string_view s, bool hex) noexcept {
    std::size_t i = 0;
    if (hex) {
        while (i < s.size() && digit_value(s[i], true) >= 0) ++i;
    } else {
        while (i < s.size() && is_decimal_digit(s[i])) ++i;
    }
    return i;
}

// Decimal or hexadecimal significand (after "0x") with optional exponent.
// One pass finds the extent of the significand; the leading significant
// digits go into the mantissa, the rest is only counted and checked for a
// nonzero digit.
void scan_positional(std::string_view body, bool hex, NumberToken& t) {
    const std::size_t integer_digits = digit_run(body, hex);
    std::size_t end = integer_digits;
    const bool point = end < body.size() && body[end] == '.';
    if (point) end += 1 + digit_run(body.substr(end + 1), hex);
    if (end == static_cast<std::size_t>(point)) return;  // no digit
    const auto after_point = static_cast<std::int64_t>(point ? end - integer_digits - 1 : 0);

    std::int64_t exponent = 0;
    bool saturated = false;
    if (end < body.size()) {
        if (ascii_lower(body[end]) != (hex ? 'p' : 'e')) return;
        if (!detail::scan_exponent(body.substr(end + 1), exponent, saturated)) return;
    }

    const std::size_t keep = hex ? HEX_KEPT_DIGITS : DECIMAL_KEPT_DIGITS;
    const unsigned chunk_digits = hex ? HEX_CHUNK : DECIMAL_CHUNK;
    const std::uint32_t base = hex ? 16 : 10;
    std::size_t i = 0;
    while (i < end && (body[i] == '0' || body[i] == '.')) ++i;  // leading zeros
    const bool nonzero = i < end;
    std::size_t kept = 0;
    std::uint32_t chunk = 0, scale = 1;
    unsigned in_chunk = 0;
    for (; i < end && kept < keep; ++i) {
        if (body[i] == '.') continue;
        chunk = chunk * base + static_cast<std::uint32_t>(digit_value(body[i], hex));
        scale *= base;
        ++kept;
        if (++in_chunk == chunk_digits) {
            mul_small_add(t.mantissa, scale, chunk);
            chunk = 0, scale = 1, in_chunk = 0;
        }
    }
    if (in_chunk != 0) mul_small_add(t.mantissa, scale, chunk);
    // Past the kept digits: count them and watch for a nonzero one.
    const std::string_view rest = body.substr(i, end - i);
    const bool rest_has_point = rest.find('.') != std::string_view::npos;
    const auto dropped = static_cast<std::int64_t>(rest.size() - rest_has_point);
    unsigned nonzero_rest = 0;
    for (const char c : rest) nonzero_rest |= static_cast<unsigned>((c != '0') & (c != '.'));
    t.sticky = nonzero_rest != 0;

    t.valid = true;
    t.is_zero = !nonzero;
    t.out_of_range = saturated;
    if (hex) {
        t.pow2 = bounded_power(exponent - 4 * after_point + 4 * dropped, t);
    } else {
        t.pow2 = t.pow5 = bounded_power(exponent - after_point + dropped, t);
    }
}

void scan_rational(std::string_view r, NumberToken& t) {
    const std::size_t slash = r.find('/');
    const std::string_view p = r.substr(0, slash), q = r.substr(slash + 1);
    if (p.empty() || q.empty()) return;
    for (const char c : p)
        if (!is_decimal_digit(c)) return;
    for (const char c : q)
        if (!is_decimal_digit(c)) return;
    const std::string_view p_digits = without_leading_zeros(p), q_digits = without_leading_zeros(q);
    if (q_digits.empty()) return;
    t.valid = true;
    t.is_rational = true;
    t.is_zero = p_digits.empty();
    t.text = p;
    t.denominator_text = q;
    if (p_digits.size() <= RATIONAL_BINARY_DIGITS && q_digits.size() <= RATIONAL_BINARY_DIGITS) {
        t.mantissa = decimal_to_binary(p_digits);
        t.denominator = decimal_to_binary(q_digits);
    } else {
        t.long_rational = true;
    }
}

// ---- exact comparison of a long rational, in base 10^9 ----

constexpr std::uint32_t BILLION = 1'000'000'000;
using Base1e9 = std::vector<std::uint32_t>;  // least significant limb first, trimmed

Base1e9 base1e9_from_digits(std::string_view digits) {
    digits = without_leading_zeros(digits);
    Base1e9 x;
    x.reserve(digits.size() / 9 + 1);
    for (std::size_t end = digits.size(); end > 0;) {
        const std::size_t begin = end > 9 ? end - 9 : 0;
        std::uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i) limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
        x.push_back(limb);
        end = begin;
    }
    return x;
}

// x = x * m for m <= 2^32: limb * m + carry < 10^9 * 2^32 + 2^33 < 2^63.
void base1e9_mul(Base1e9& x, std::uint64_t m) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : x) {
        const std::uint64_t t = limb * m + carry;
        limb = static_cast<std::uint32_t>(t % BILLION);
        carry = t / BILLION;
    }
    for (; carry != 0; carry /= BILLION) x.push_back(static_cast<std::uint32_t>(carry % BILLION));
    while (!x.empty() && x.back() == 0) x.pop_back();
}

void base1e9_mul_pow2(Base1e9& x, std::size_t n) {
    for (; n >= 32; n -= 32) base1e9_mul(x, std::uint64_t{1} << 32);
    if (n > 0) base1e9_mul(x, std::uint64_t{1} << n);
}

void base1e9_add(Base1e9& a, const Base1e9& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0u);
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < a.size() && (i < b.size() || carry != 0); ++i) {
        std::uint32_t s = a[i] + carry + (i < b.size() ? b[i] : 0u);  // < 3 * 10^9 < 2^32
        carry = s >= BILLION;
        if (carry) s -= BILLION;
        a[i] = s;
    }
    if (carry) a.push_back(carry);
}

int base1e9_compare(const Base1e9& a, const Base1e9& b) noexcept {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// x = m * 2^(e - 53) with m < 2^53, exactly, for finite x > 0.
void decompose(double x, std::uint64_t& m, int& e) {
    const double f = std::frexp(x, &e);
    m = static_cast<std::uint64_t>(std::ldexp(f, 53));
}

// The sign of p / q - x for decimal digit strings p and q (q nonzero).
int compare_rational_digits(std::string_view p, std::string_view q, double x) {
    if (x == INF) return -1;
    std::uint64_t m = 0;
    int e = 0;
    decompose(x, m, e);
    Base1e9 left = base1e9_from_digits(p);
    Base1e9 right = base1e9_from_digits(q);
    // right = q * m, with m split at bit 32 so that each factor is <= 2^32.
    Base1e9 high = right;
    base1e9_mul(right, m & 0xffffffffu);
    base1e9_mul(high, m >> 32);
    base1e9_mul_pow2(high, 32);
    base1e9_add(right, high);
    if (e >= 53)
        base1e9_mul_pow2(right, static_cast<std::size_t>(e - 53));
    else
        base1e9_mul_pow2(left, static_cast<std::size_t>(53 - e));
    return base1e9_compare(left, right);
}

// ---- conversion ----

int compare_magnitude(const NumberToken& t, double x) {
    if (t.is_rational)
        return t.long_rational ? compare_rational_digits(t.text, t.denominator_text, x)
                               : compare_rational(t.mantissa, t.denominator, x);
    const int c = compare_scaled(t.mantissa, t.pow2, t.pow5, x);
    // Dropped nonzero digits: the value exceeds the kept prefix, and no
    // binary64 value lies strictly between the prefix and the prefix plus one
    // unit, so x at or below the prefix is below the value, x above it is above.
    if (t.sticky) return c >= 0 ? 1 : -1;
    return c;
}

double strtod_c(const std::string& text) { return strtod_l(text.c_str(), nullptr, c_locale()); }

// Up to 19 leading significant digits as an integer; `rest` receives the
// number of significant digits after them.
std::uint64_t leading_digits(std::string_view digits, std::int64_t& rest) {
    digits = without_leading_zeros(digits);
    const std::size_t used = digits.size() < 19 ? digits.size() : 19;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < used; ++i) v = v * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    rest = static_cast<std::int64_t>(digits.size() - used);
    return v;
}

// A binary64 value within a few ulps of p / q (p, q nonzero), or 0 or +inf
// when p / q is near or beyond the ends of the range.
double rational_estimate(const NumberToken& t) {
    const std::string_view p = without_leading_zeros(t.text), q = without_leading_zeros(t.denominator_text);
    if (p.size() <= RATIONAL_STRTOD_DIGITS && q.size() <= RATIONAL_STRTOD_DIGITS)
        return strtod_c(t.text) / strtod_c(t.denominator_text);  // both finite, p' >= 1, q' >= 1
    // Long parts: the quotient of the leading digits, scaled to at least 17
    // significant digits in exact integer arithmetic (relative error below
    // 10^-16), then rounded once by strtod_l with the power of ten.
    std::int64_t p_rest = 0, q_rest = 0;
    const std::uint64_t lp = leading_digits(p, p_rest), lq = leading_digits(q, q_rest);
    int lp_digits = 0;
    for (std::uint64_t v = lp; v != 0; v /= 10) ++lp_digits;
    const int scale = 37 - lp_digits;  // lp * 10^scale in [10^36, 10^37) < 2^128
    detail::u128 n = lp;
    for (int k = 0; k < scale; ++k) n *= 10;
    n /= lq;
    const std::int64_t power = p_rest - q_rest - scale;
    std::string text = detail::decimal_text(n);
    text += 'e';
    text += std::to_string(power);
    return strtod_c(text);
}

struct Pair {
    double lo, hi;
};

// The enclosing pair of the positive magnitude from an estimate v (finite,
// positive), by exact comparisons and single ulp steps.
template <class Compare>
Pair walk(double v, Compare cmp) {
    int c = cmp(v);
    if (c == 0) return {v, v};
    if (c > 0) {
        double lo = v;
        for (;;) {
            const double t = next_up(lo);
            c = cmp(t);
            if (c == 0) return {t, t};
            if (c < 0) return {lo, t};
            lo = t;
        }
    }
    double hi = v;
    for (;;) {
        const double t = next_down(hi);
        if (t <= 0) return {0.0, hi};
        c = cmp(t);
        if (c == 0) return {t, t};
        if (c > 0) return {t, hi};
        hi = t;
    }
}

// ---- exact comparison of two numbers ----

// The digits and exponent of a decimal or hexadecimal text (without its
// sign): the value is digits * base^-fraction_digits * (10 or 2)^exponent.
struct Positional {
    bool hex = false;
    std::string digits;  // all significand digits, the point removed
    std::int64_t fraction_digits = 0;
    std::int64_t exponent = 0;
    bool saturated = false;  // the exponent reached detail::EXPONENT_LIMIT
};

// Splits a text already accepted by scan_number.
Positional positional_parts(std::string_view text) {
    Positional p;
    p.hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (p.hex) text.remove_prefix(2);
    const char marker = p.hex ? 'p' : 'e';
    std::size_t end = 0;
    bool point = false;
    for (; end < text.size() && ascii_lower(text[end]) != marker; ++end) {
        if (text[end] == '.') {
            point = true;
            continue;
        }
        p.digits += text[end];
        p.fraction_digits += point;
    }
    if (end < text.size()) detail::scan_exponent(text.substr(end + 1), p.exponent, p.saturated);
    return p;
}

// Hexadecimal digits into binary, eight to a limb: linear in their count.
BigUInt hex_to_binary(std::string_view digits) {
    BigUInt x;
    for (std::size_t end = digits.size(); end > 0;) {
        const std::size_t begin = end > 8 ? end - 8 : 0;
        std::uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i)
            limb = limb << 4 | static_cast<std::uint32_t>(digit_value(digits[i], true));
        x.limbs.push_back(limb);
        end = begin;
    }
    while (!x.limbs.empty() && x.limbs.back() == 0) x.limbs.pop_back();
    return x;
}

// A positive number as num / den * 2^pow2, exactly.
struct Fraction {
    BigUInt num;
    BigUInt den{1};
    std::int64_t pow2 = 0;
};

// num * 5^pow5 / 1 or num / 5^-pow5.
void apply_pow5(Fraction& f, std::int64_t pow5) {
    if (pow5 >= 0)
        mul_pow5(f.num, static_cast<std::uint32_t>(pow5));
    else
        mul_pow5(f.den, static_cast<std::uint32_t>(-pow5));
}

// The exact magnitude of a finite, nonzero token. Kept prefixes serve when
// they are exact; long significands and long rationals are read in full.
Fraction exact_magnitude(const NumberToken& t) {
    Fraction f;
    if (t.is_rational) {
        if (!t.long_rational) {
            f.num = t.mantissa;
            f.den = t.denominator;
        } else {
            f.num = decimal_to_binary(without_leading_zeros(t.text));
            f.den = decimal_to_binary(without_leading_zeros(t.denominator_text));
        }
        return f;
    }
    if (!t.sticky) {
        f.num = t.mantissa;
        f.pow2 = t.pow2;
        apply_pow5(f, t.pow5);
        return f;
    }
    const Positional p = positional_parts(t.text);
    if (p.hex) {
        f.num = hex_to_binary(p.digits);
        f.pow2 = p.exponent - 4 * p.fraction_digits;
    } else {
        f.num = decimal_to_binary(without_leading_zeros(p.digits));
        f.pow2 = p.exponent - p.fraction_digits;
        apply_pow5(f, f.pow2);
    }
    return f;
}

int compare_fractions(const Fraction& a, const Fraction& b) {
    BigUInt left = multiply(a.num, b.den), right = multiply(b.num, a.den);
    if (a.pow2 >= b.pow2)
        shift_left_bits(left, static_cast<std::size_t>(a.pow2 - b.pow2));
    else
        shift_left_bits(right, static_cast<std::size_t>(b.pow2 - a.pow2));
    return compare(left, right);
}

// Two positive decimal texts compared digit by digit, linear in their length:
// each is 0.d1d2... * 10^k with d1 nonzero.
int compare_decimal_texts(std::string_view a, std::string_view b) {
    struct Normal {
        std::string_view digits;  // significant digits, no leading or trailing zeros
        std::int64_t k;
    };
    const auto normal = [](const Positional& p) {
        std::string_view d = p.digits;
        const std::size_t lead = d.find_first_not_of('0');
        d.remove_prefix(lead);
        d = d.substr(0, d.find_last_not_of('0') + 1);
        const auto integer_digits = static_cast<std::int64_t>(p.digits.size()) - p.fraction_digits;
        return Normal{d, p.exponent + integer_digits - static_cast<std::int64_t>(lead)};
    };
    const Positional pa = positional_parts(a), pb = positional_parts(b);
    const Normal x = normal(pa), y = normal(pb);
    if (x.k != y.k) return x.k < y.k ? -1 : 1;
    const int c = x.digits.compare(y.digits);
    return (c > 0) - (c < 0);
}

bool is_hex_text(std::string_view text) { return text.size() > 2 && text[0] == '0' && ascii_lower(text[1]) == 'x'; }

// log2 of a positive token's magnitude, within `error`: from its first 17
// significant digits and its exponent. Only the counts of digits matter for
// a rational.
struct Magnitude {
    long double log2;
    long double error;
    bool saturated;
};

Magnitude magnitude(const NumberToken& t) {
    constexpr long double LOG2_10 = 3.321928094887362347870319429489390175865L;
    if (t.is_rational) {
        const auto p = static_cast<long double>(without_leading_zeros(t.text).size());
        const auto q = static_cast<long double>(without_leading_zeros(t.denominator_text).size());
        return {(p - q) * LOG2_10, 2 * LOG2_10, false};  // p / q in (10^(p-q-1), 10^(p-q+1))
    }
    const Positional pos = positional_parts(t.text);
    const std::string_view d = pos.digits;
    const std::size_t lead = d.find_first_not_of('0');
    const long double digit_bits = pos.hex ? 4 : LOG2_10;
    long double m = 0, scale = 1;  // 0.d1d2...d17 in the text's base
    for (std::size_t i = lead; i < d.size() && i < lead + 17; ++i) {
        scale /= pos.hex ? 16 : 10;
        m += scale * static_cast<long double>(digit_value(d[i], pos.hex));
    }
    const auto integer_digits = static_cast<long double>(static_cast<std::int64_t>(d.size()) - pos.fraction_digits);
    const long double exponent_bits = static_cast<long double>(pos.exponent) * (pos.hex ? 1 : LOG2_10);
    const long double log2 = std::log2(m) + (integer_digits - static_cast<long double>(lead)) * digit_bits + exponent_bits;
    return {log2, 0.5L, pos.saturated};
}

// Magnitudes of which one lies beyond 10^100000 or 2^100000 or below their
// inverses, where exact powers would be too large to form: decided from
// their logarithms, exactly by digits for two decimal texts with exponents
// below the saturation limit. Two magnitudes that are neither told apart by
// their logarithms nor decimal compare as equal; such bounds lie between the
// same two binary64 values far outside the range, so the literal's interval
// encloses both whichever is larger.
int compare_far(const NumberToken& a, const NumberToken& b) {
    const Magnitude x = magnitude(a), y = magnitude(b);
    if (!x.saturated && !y.saturated && x.log2 - y.log2 > x.error + y.error) return 1;
    if (!x.saturated && !y.saturated && y.log2 - x.log2 > x.error + y.error) return -1;
    if (x.saturated != y.saturated) return x.saturated == (x.log2 > 0) ? 1 : -1;
    const bool decimal = !a.is_rational && !b.is_rational && !is_hex_text(a.text) && !is_hex_text(b.text);
    if (decimal && !x.saturated && !y.saturated) return compare_decimal_texts(a.text, b.text);
    return 0;
}

int compare_magnitudes(const NumberToken& a, const NumberToken& b) {
    if (a.is_infinite || b.is_infinite) return static_cast<int>(a.is_infinite) - static_cast<int>(b.is_infinite);
    if (a.out_of_range || b.out_of_range) return compare_far(a, b);
    if (!a.is_rational && !b.is_rational && !is_hex_text(a.text) && !is_hex_text(b.text))
        return compare_decimal_texts(a.text, b.text);
    return compare_fractions(exact_magnitude(a), exact_magnitude(b));
}

}  // namespace

namespace detail {

// Exponent digits with saturation; false when there is no digit or a
// character other than a digit follows.
bool scan_exponent(std::string_view s, std::int64_t& exponent, bool& saturated) {
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!is_decimal_digit(s[i])) return false;
        value = value * 10 + (s[i] - '0');
        if (value >= EXPONENT_LIMIT) {
            value = EXPONENT_LIMIT;
            saturated = true;
        }
    }
    exponent = negative ? -value : value;
    return true;
}

std::string decimal_text(u128 v) {
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    return std::string(p, end);
}

}  // namespace detail

locale_t c_locale() {
    static const locale_t locale = [] {
        const locale_t created = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (created == static_cast<locale_t>(nullptr)) throw std::runtime_error("cannot create the \"C\" locale");
        return created;
    }();
    return locale;
}

NumberToken scan_number(const char* text, std::size_t length) {
    NumberToken t;
    std::string_view r(text, length);
    if (!r.empty() && (r[0] == '-' || r[0] == '+')) {
        t.sign = r[0] == '-' ? -1 : 1;
        r.remove_prefix(1);
    }
    if (r.empty()) return t;
    if (equals_ignoring_case(r, "nan")) return t;
    if (equals_ignoring_case(r, "inf") || equals_ignoring_case(r, "infinity")) {
        t.valid = true;
        t.is_infinite = true;
        t.text = r;
        return t;
    }
    if (r.find('/') != std::string_view::npos) {
        scan_rational(r, t);
    } else if (r.size() > 2 && r[0] == '0' && (r[1] == 'x' || r[1] == 'X')) {
        scan_positional(r.substr(2), true, t);
    } else {
        scan_positional(r, false, t);
    }
    if (t.valid && !t.is_rational) t.text = r;
    return t;
}

int compare_scaled(const BigUInt& m, std::int32_t a, std::int32_t b, double x) {
    if (m.is_zero()) return x > 0 ? -1 : 0;
    if (x == INF) return -1;
    std::uint64_t mx = 0;
    int e = 0;
    decompose(x, mx, e);
    BigUInt left = m, right(mx);
    if (b >= 0)
        mul_pow5(left, static_cast<std::uint32_t>(b));
    else
        mul_pow5(right, static_cast<std::uint32_t>(-static_cast<std::int64_t>(b)));
    const std::int64_t d = (std::int64_t{e} - 53) - a;
    if (d > 0)
        shift_left_bits(right, static_cast<std::size_t>(d));
    else
        shift_left_bits(left, static_cast<std::size_t>(-d));
    return compare(left, right);
}

int compare_rational(const BigUInt& p, const BigUInt& q, double x) {
    if (x == INF) return -1;
    std::uint64_t mx = 0;
    int e = 0;
    decompose(x, mx, e);
    BigUInt left = p;
    BigUInt right = multiply(BigUInt(mx), q);
    if (e >= 53)
        shift_left_bits(right, static_cast<std::size_t>(e - 53));
    else
        shift_left_bits(left, static_cast<std::size_t>(53 - e));
    return compare(left, right);
}

int compare_numbers(const NumberToken& a, const NumberToken& b) {
    const int sa = a.is_zero ? 0 : a.sign, sb = b.is_zero ? 0 : b.sign;
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    return sa * compare_magnitudes(a, b);
}

NumberBounds convert_number(const NumberToken& t) {
    if (!t.valid) return {};
    if (t.is_infinite) {
        const double v = t.sign < 0 ? -INF : INF;
        return {true, v, v};
    }
    if (t.is_zero) return {true, 0.0, 0.0};

    const auto cmp = [&t](double x) { return compare_magnitude(t, x); };
    Pair r{};
    if (!t.is_rational) {
        const double v = strtod_c(t.text);
        if (v == INF) {
            r = {MAXD, INF};
        } else if (v == 0) {
            r = {0.0, MIN_SUBNORMAL};
        } else if (t.out_of_range) {
            return {};  // the scanned powers cannot hold a value inside the range
        } else {
            r = walk(v, cmp);
        }
    } else {
        double v = rational_estimate(t);
        if (v == INF && cmp(MAXD) > 0) {
            r = {MAXD, INF};
        } else if (v == 0 && cmp(MIN_SUBNORMAL) < 0) {
            r = {0.0, MIN_SUBNORMAL};
        } else {
            if (v == INF) v = MAXD;
            if (v == 0) v = MIN_SUBNORMAL;
            r = walk(v, cmp);
        }
    }
    if (t.sign < 0) return {true, -r.hi, -r.lo};
    return {true, r.lo, r.hi};
}

}  // namespace varnelo
