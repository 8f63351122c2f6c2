// The literal parsers on arbitrary bytes. Accepted values must be valid; a
// number, "[a]" and "[a, b]" must give exactly the tightest enclosure of the
// exact values (GMP rationals rounded by MPFR), "[a, b]" is accepted exactly
// when a <= b; an uncertain form gives the outward rounding of its exact
// bounds and so contains its centre; the decorated parser agrees with the
// bare one.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exact_text.hpp"
#include "fuzz_support.hpp"
#include "text/ascii.hpp"
#include "text/literal.hpp"
#include "text/number.hpp"

using namespace varnelo;

namespace {

// An exact bound: a rational, or an infinity (sign -1 or +1).
struct Bound {
    mpq_t q;
    int infinite = 0;
    Bound() { mpq_init(q); }
    ~Bound() { mpq_clear(q); }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
};

// The exact value of one number text; false when it is not a number or its
// exponent is too large for the exact oracle.
bool number_bound(std::string_view text, Bound& b) {
    const NumberToken t = scan_number(text);
    if (!t.valid) return false;
    if (t.is_infinite) {
        b.infinite = t.sign;
        return true;
    }
    return exact_text::value(text, b.q);
}

int compare(const Bound& a, const Bound& b) {
    if (a.infinite != 0 || b.infinite != 0) return a.infinite - b.infinite;  // both finite: 0 - 0
    const int c = mpq_cmp(a.q, b.q);
    return (c > 0) - (c < 0);
}

double round(fuzz::Rounder& r, const Bound& b, mpfr_rnd_t rnd) {
    if (b.infinite != 0) return b.infinite * INF;
    return r.round(b.q, rnd);
}

// The literal a well-behaved parser gives for exact bounds lo, hi: the
// outward rounding, or nothing when lo > hi or a bound is an infinity on the
// wrong side.
std::optional<Interval> expected(fuzz::Rounder& r, const Bound& lo, const Bound& hi) {
    if (lo.infinite > 0 || hi.infinite < 0 || compare(lo, hi) > 0) return std::nullopt;
    return Interval{round(r, lo, MPFR_RNDD), round(r, hi, MPFR_RNDU)};
}

// "m?r" with direction and exponent, scanned independently of the parser.
// Returns false when the text is not an uncertain form the oracle handles;
// sets `malformed` for texts the grammar rejects.
bool uncertain_bounds(std::string_view t, Bound& lo, Bound& hi, bool& malformed) {
    malformed = true;
    const std::size_t mark = t.find('?');
    std::string_view m = t.substr(0, mark), tail = t.substr(mark + 1);
    bool negative = false;
    if (!m.empty() && (m[0] == '-' || m[0] == '+')) {
        negative = m[0] == '-';
        m.remove_prefix(1);
    }
    std::string digits;
    long fraction = 0;
    bool point = false;
    for (const char c : m) {
        if (c == '.' && !point) {
            point = true;
        } else if (text::is_decimal_digit(c)) {
            digits += c;
            fraction += point;
        } else {
            return true;
        }
    }
    if (digits.empty()) return true;
    // A mantissa digit arriving above 9 * 10^17 fails the literal.
    mpz_t z, limit;
    mpz_inits(z, limit, nullptr);
    mpz_set_str(limit, "900000000000000000", 10);
    bool too_long = false;
    for (const char c : digits) {
        if (mpz_cmp(z, limit) > 0) too_long = true;
        mpz_mul_ui(z, z, 10);
        mpz_add_ui(z, z, static_cast<unsigned long>(c - '0'));
    }
    std::size_t j = 0;
    bool infinite_radius = false, implicit = true;
    mpz_t r;
    mpz_init(r);
    if (j < tail.size() && tail[j] == '?') {
        infinite_radius = true;
        ++j;
    } else {
        for (; j < tail.size() && text::is_decimal_digit(tail[j]); ++j) {
            implicit = false;
            if (mpz_cmp(r, limit) > 0) infinite_radius = true;
            mpz_mul_ui(r, r, 10);
            mpz_add_ui(r, r, static_cast<unsigned long>(tail[j] - '0'));
        }
    }
    char direction = 0;
    if (j < tail.size() && (text::ascii_lower(tail[j]) == 'u' || text::ascii_lower(tail[j]) == 'd'))
        direction = text::ascii_lower(tail[j++]);
    std::int64_t e = 0;
    if (j < tail.size()) {
        bool saturated = false;
        if (text::ascii_lower(tail[j]) != 'e' || !detail::scan_exponent(tail.substr(j + 1), e, saturated)) {
            mpz_clears(z, limit, r, nullptr);
            return true;
        }
        if (saturated) e = exact_text::EXPONENT_LIMIT * 2;  // beyond the oracle
    }
    malformed = too_long;
    // centre = m * 10^(E - F); the last digit's unit is 10^(E - F).
    const std::string unit_exponent = "e" + std::to_string(e - fraction);
    Bound centre, unit;
    const bool ok = !too_long && exact_text::value(digits + unit_exponent, centre.q) &&
                    exact_text::value("1" + unit_exponent, unit.q);
    if (ok) {
        if (negative) mpq_neg(centre.q, centre.q);
        mpq_t radius;  // r units, or half a unit
        mpq_init(radius);
        if (implicit)
            mpq_set_ui(radius, 1, 2);
        else
            mpq_set_z(radius, r);
        mpq_mul(radius, radius, unit.q);
        mpq_set(lo.q, centre.q);
        mpq_set(hi.q, centre.q);
        if (infinite_radius) {
            if (direction != 'u') lo.infinite = -1;
            if (direction != 'd') hi.infinite = 1;
        } else {
            if (direction != 'u') mpq_sub(lo.q, centre.q, radius);
            if (direction != 'd') mpq_add(hi.q, centre.q, radius);
        }
        mpq_clear(radius);
    }
    mpz_clears(z, limit, r, nullptr);
    return ok;
}

// What the bare parser must give for the text, or false when the oracle
// cannot tell (a word, a decoration, an exponent beyond its range).
bool bare_expectation(std::string_view text, fuzz::Rounder& r, std::optional<Interval>& want) {
    const std::string_view t = text::trim(text);
    want.reset();
    if (t.empty()) return true;
    if (t.front() == '[') {
        if (t.size() < 2 || t.back() != ']') return true;
        const std::string_view inner = text::trim(t.substr(1, t.size() - 2));
        if (inner.empty() || text::equals_ignoring_case(inner, "empty")) {
            want = EMPTY;
            return true;
        }
        if (text::equals_ignoring_case(inner, "entire")) {
            want = ENTIRE;
            return true;
        }
        const std::size_t comma = inner.find(',');
        Bound lo, hi;
        if (comma == std::string_view::npos) {
            if (!scan_number(inner).valid) return true;
            if (!number_bound(inner, lo) || !number_bound(inner, hi)) return false;
        } else {
            const std::string_view a = text::trim(inner.substr(0, comma)), b = text::trim(inner.substr(comma + 1));
            if ((!a.empty() && !scan_number(a).valid) || (!b.empty() && !scan_number(b).valid)) return true;
            if (a.empty()) lo.infinite = -1;
            if (b.empty()) hi.infinite = 1;
            if ((!a.empty() && !number_bound(a, lo)) || (!b.empty() && !number_bound(b, hi))) return false;
        }
        want = expected(r, lo, hi);
        return true;
    }
    if (t.find('?') != std::string_view::npos) {
        Bound lo, hi;
        bool malformed = false;
        const bool known = uncertain_bounds(t, lo, hi, malformed);
        if (malformed) return true;
        if (!known) return false;
        want = expected(r, lo, hi);
        return true;
    }
    if (!scan_number(t).valid) return true;
    Bound lo, hi;
    if (!number_bound(t, lo) || !number_bound(t, hi)) return false;
    want = expected(r, lo, hi);
    return true;
}

bool has_nai_or_suffix(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text::equals_ignoring_case(text.substr(i, 3), "nai")) return true;
    return text.find('_') != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Rounder rounder;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::optional<Interval> bare = parse_interval_literal(text);
    if (bare && !fuzz::is_valid(*bare)) fuzz::fail("bare literal gave an invalid interval", text);
    std::optional<Interval> want;
    if (bare_expectation(text, rounder, want)) {
        if (bare.has_value() != want.has_value())
            fuzz::fail(bare ? "bare literal accepted, the exact bounds say malformed"
                            : "bare literal rejected, the exact bounds say valid",
                       text);
        if (bare && !fuzz::same_interval(*bare, *want))
            fuzz::fail("bare literal is not the tightest enclosure",
                       text + " gave " + fuzz::show(*bare) + ", tightest " + fuzz::show(*want));
    }

    try {
        const DecoratedInterval d = parse_decorated_literal(text);
        if (!fuzz::is_valid(d, true)) fuzz::fail("decorated literal gave an invalid value", text);
        if (!has_nai_or_suffix(text)) {
            if (!bare) fuzz::fail("decorated literal accepted a body the bare parser rejects", text);
            if (!fuzz::same_interval(d.interval, *bare) || d.decoration != new_decoration(*bare))
                fuzz::fail("decorated literal differs from the bare one with its new decoration", text);
        }
    } catch (const std::invalid_argument& e) {
        // what() ends at the first NUL byte of the quoted text.
        const std::string message = e.what(), want = "malformed decorated interval literal: '" + text + "'";
        if (message != want.substr(0, want.find('\0'))) fuzz::fail("unexpected message", message);
        if (!has_nai_or_suffix(text) && bare) fuzz::fail("decorated literal rejected a valid bare literal", text);
    }
    return 0;
}
