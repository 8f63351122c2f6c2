// The exact value of a number text as a GMP rational, independent of the
// converter under test: decimal ("1.5e-3"), hexadecimal ("0x1.8p1") and
// rational ("1/3") forms with an optional sign.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace exact_text {

// Exponents beyond this are not expanded (the value would not fit in memory).
inline constexpr long EXPONENT_LIMIT = 200'000;

// Sets q to the value of text (a text scan_number accepted, finite, without
// "inf"); false when an exponent exceeds EXPONENT_LIMIT.
inline bool value(std::string_view text, mpq_t q) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const std::string p(text.substr(0, slash)), d(text.substr(slash + 1));
        mpz_set_str(mpq_numref(q), p.c_str(), 10);
        mpz_set_str(mpq_denref(q), d.c_str(), 10);
        mpq_canonicalize(q);
    } else {
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        if (hex) text.remove_prefix(2);
        const char marker = hex ? 'p' : 'e';
        std::string digits;
        long fraction = 0;
        bool point = false;
        std::size_t i = 0;
        for (; i < text.size() && (text[i] | 0x20) != marker; ++i) {
            if (text[i] == '.') {
                point = true;
                continue;
            }
            digits += text[i];
            fraction += point;
        }
        long exponent = 0;
        if (i < text.size()) {
            std::string_view e = text.substr(i + 1);
            bool e_negative = false;
            if (!e.empty() && (e[0] == '-' || e[0] == '+')) {
                e_negative = e[0] == '-';
                e.remove_prefix(1);
            }
            e = e.substr(std::min(e.find_first_not_of('0'), e.size()));
            if (e.size() > 9) return false;
            exponent = std::strtol(std::string(e).c_str(), nullptr, 10);
            if (e_negative) exponent = -exponent;
        }
        if (hex) {
            exponent -= 4 * fraction;
        } else {
            exponent -= fraction;
        }
        if (exponent > EXPONENT_LIMIT || exponent < -EXPONENT_LIMIT) return false;
        mpz_set_str(mpq_numref(q), digits.c_str(), hex ? 16 : 10);
        mpz_set_ui(mpq_denref(q), 1);
        mpz_t power;
        mpz_init(power);
        if (hex) {
            mpz_ui_pow_ui(power, 2, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
        } else {
            mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
        }
        if (exponent >= 0)
            mpz_mul(mpq_numref(q), mpq_numref(q), power);
        else
            mpz_set(mpq_denref(q), power);
        mpz_clear(power);
        mpq_canonicalize(q);
    }
    if (negative) mpq_neg(q, q);
    return true;
}

// The sign of a - b for two finite number texts; false when either exponent
// is beyond EXPONENT_LIMIT.
inline bool compare(std::string_view a, std::string_view b, int& sign) {
    mpq_t x, y;
    mpq_inits(x, y, nullptr);
    const bool ok = value(a, x) && value(b, y);
    if (ok) {
        const int c = mpq_cmp(x, y);
        sign = (c > 0) - (c < 0);
    }
    mpq_clears(x, y, nullptr);
    return ok;
}

}  // namespace exact_text
