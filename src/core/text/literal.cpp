#include "text/literal.hpp"

#include <stdexcept>
#include <string>

#include "text/ascii.hpp"
#include "text/number.hpp"

namespace varnelo {

namespace {

using text::equals_ignoring_case;
using text::is_decimal_digit;
using text::trim;

std::optional<NumberBounds> number_bounds(std::string_view s) {
    const NumberBounds b = convert_number(scan_number(s));
    if (!b.ok) return std::nullopt;
    return b;
}

// The final check of every literal with bounds: lo < +inf, hi > -inf, lo <= hi;
// zero bounds become +0.
std::optional<Interval> checked(double lo, double hi) {
    if (lo == INF || hi == -INF || !(lo <= hi)) return std::nullopt;
    return Interval{positive_zero(lo), positive_zero(hi)};
}

std::optional<Interval> parse_bracketed(std::string_view inner) {
    inner = trim(inner);
    if (inner.empty() || equals_ignoring_case(inner, "empty")) return EMPTY;
    if (equals_ignoring_case(inner, "entire")) return ENTIRE;
    const std::size_t comma = inner.find(',');
    if (comma == std::string_view::npos) {
        const auto b = number_bounds(inner);
        if (!b) return std::nullopt;
        return checked(b->lower, b->upper);
    }
    const std::string_view left = trim(inner.substr(0, comma)), right = trim(inner.substr(comma + 1));
    double lo = -INF, hi = INF;
    NumberToken lower, upper;
    NumberBounds lower_bounds, upper_bounds;
    if (!left.empty()) {
        lower = scan_number(left);
        lower_bounds = convert_number(lower);
        if (!lower_bounds.ok) return std::nullopt;
        lo = lower_bounds.lower;
    }
    if (!right.empty()) {
        upper = scan_number(right);
        upper_bounds = convert_number(upper);
        if (!upper_bounds.ok) return std::nullopt;
        hi = upper_bounds.upper;
    }
    const std::optional<Interval> x = checked(lo, hi);
    // The rounded bounds are ordered, but unless a's enclosure lies wholly
    // below b's, both numbers may fall between the same two binary64 values
    // (or either side of zero) in the wrong order: compare them exactly.
    if (x && !left.empty() && !right.empty() && !(lower_bounds.upper <= upper_bounds.lower) &&
        compare_numbers(lower, upper) > 0)
        return std::nullopt;
    return x;
}

__extension__ typedef __int128 i128;

// "<integer>e<exponent>" as a number text.
std::string scaled_integer_text(i128 integer, std::int64_t exponent) {
    const detail::u128 magnitude = integer < 0 ? static_cast<detail::u128>(-integer) : static_cast<detail::u128>(integer);
    std::string s = integer < 0 ? "-" : "";
    s += detail::decimal_text(magnitude);
    s += 'e';
    s += std::to_string(exponent);
    return s;
}

// Mantissa digits accumulate in 64 bits; a digit arriving above this fails
// the literal (the largest value reached, 9 * 10^18 + 9, still fits).
constexpr std::int64_t UNCERTAIN_DIGITS_LIMIT = 900'000'000'000'000'000;

// "m?r" forms: the mantissa m (sign, decimal digits, one optional point), then
// the radius in units of its last digit (none: half a unit; "?": infinite),
// an optional direction "u" or "d", an optional exponent.
std::optional<Interval> parse_uncertain(std::string_view t) {
    const std::size_t mark = t.find('?');
    const std::string_view mantissa = t.substr(0, mark), tail = t.substr(mark + 1);

    std::size_t i = 0;
    int sign = 1;
    if (i < mantissa.size() && (mantissa[i] == '-' || mantissa[i] == '+')) sign = mantissa[i++] == '-' ? -1 : 1;
    std::int64_t m = 0, after_point = 0;
    bool point = false, any_digit = false;
    for (; i < mantissa.size(); ++i) {
        const char c = mantissa[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (!is_decimal_digit(c) || m > UNCERTAIN_DIGITS_LIMIT) return std::nullopt;
        m = m * 10 + (c - '0');
        any_digit = true;
        after_point += point;
    }
    if (!any_digit) return std::nullopt;

    enum class Radius { implicit, explicit_, infinite } radius = Radius::implicit;
    std::int64_t r = 0;
    std::size_t j = 0;
    if (j < tail.size() && tail[j] == '?') {
        radius = Radius::infinite;
        ++j;
    } else {
        for (; j < tail.size() && is_decimal_digit(tail[j]); ++j) {
            if (radius == Radius::implicit) radius = Radius::explicit_;
            if (r > UNCERTAIN_DIGITS_LIMIT) radius = Radius::infinite;
            if (radius == Radius::explicit_) r = r * 10 + (tail[j] - '0');
        }
    }
    char direction = 0;
    if (j < tail.size()) {
        const char c = text::ascii_lower(tail[j]);
        if (c == 'u' || c == 'd') {
            direction = c;
            ++j;
        }
    }
    std::int64_t e = 0;
    bool saturated = false;
    if (j < tail.size()) {
        if (text::ascii_lower(tail[j]) != 'e') return std::nullopt;
        if (!detail::scan_exponent(tail.substr(j + 1), e, saturated)) return std::nullopt;
    }
    // A saturated exponent keeps its meaning (a value far outside the range)
    // only while the digit count cannot pull it back; always so for texts
    // that fit in memory.
    if (saturated && after_point >= detail::EXPONENT_LIMIT / 2) return std::nullopt;

    // Exact in 128 bits: |m| < 2^63, so |10 m| + r < 2^68.
    const i128 center = static_cast<i128>(sign) * m;
    if (radius == Radius::infinite) {
        if (direction == 0) return ENTIRE;
        const auto b = number_bounds(scaled_integer_text(center, e - after_point));
        if (!b) return std::nullopt;
        return direction == 'u' ? checked(b->lower, INF) : checked(-INF, b->upper);
    }
    // The implicit radius is half a unit of the last digit: 5 units of one
    // more digit.
    const bool implicit = radius == Radius::implicit;
    const i128 mid = implicit ? center * 10 : center;
    const i128 rad = implicit ? 5 : r;
    const std::int64_t x = implicit ? e - after_point - 1 : e - after_point;
    const auto lower = number_bounds(scaled_integer_text(direction == 'u' ? mid : mid - rad, x));
    const auto upper = number_bounds(scaled_integer_text(direction == 'd' ? mid : mid + rad, x));
    if (!lower || !upper) return std::nullopt;
    return checked(lower->lower, upper->upper);
}

// Strips one pair of enclosing brackets (and the spaces inside them).
std::string_view without_brackets(std::string_view s) {
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return trim(s.substr(1, s.size() - 2));
    return s;
}

}  // namespace

std::optional<Interval> parse_interval_literal(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    if (t.front() == '[') {
        if (t.size() < 2 || t.back() != ']') return std::nullopt;
        return parse_bracketed(t.substr(1, t.size() - 2));
    }
    if (t.find('?') != std::string_view::npos) return parse_uncertain(t);
    const auto b = number_bounds(t);
    if (!b) return std::nullopt;
    return checked(b->lower, b->upper);
}

bool literal_has_explicit_infinity(std::string_view body) {
    std::string folded(trim(body));
    for (char& c : folded) c = text::ascii_lower(c);
    const std::string_view s = folded;
    if (s.find("inf") != std::string_view::npos || s.find("entire") != std::string_view::npos ||
        s.find("??") != std::string_view::npos)
        return true;
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
        const std::string_view inner = trim(s.substr(1, s.size() - 2));
        const std::size_t comma = inner.find(',');
        if (comma != std::string_view::npos)
            return trim(inner.substr(0, comma)).empty() || trim(inner.substr(comma + 1)).empty();
    }
    return false;
}

DecoratedInterval parse_decorated_literal(std::string_view text) {
    const std::string_view t = trim(text);
    std::string_view body = t;
    std::string word;
    if (const std::size_t mark = t.rfind('_'); mark != std::string_view::npos && mark + 1 < t.size()) {
        const std::string_view suffix = t.substr(mark + 1);
        bool letters = true;
        for (const char c : suffix) letters = letters && text::is_ascii_letter(c);
        if (letters) {
            body = trim(t.substr(0, mark));
            for (const char c : suffix) word += text::ascii_lower(c);
        }
    }
    if (equals_ignoring_case(without_brackets(trim(body)), "nai")) return NAI;

    const std::optional<Interval> parsed = parse_interval_literal(body);
    if (!parsed) {
        std::string message = "malformed decorated interval literal: '";
        message += text;
        message += "'";
        throw std::invalid_argument(message);
    }
    const Interval x = *parsed;
    if (word.empty()) return with_new_decoration(x);
    if (word == "com") {
        if (is_empty(x)) return NAI;
        if (is_bounded(x)) return {x, Decoration::com};
        return literal_has_explicit_infinity(body) ? NAI : DecoratedInterval{x, Decoration::dac};
    }
    if (word == "dac" || word == "def") {
        if (is_empty(x)) return NAI;
        return {x, word == "dac" ? Decoration::dac : Decoration::def};
    }
    if (word == "trv") return {x, Decoration::trv};
    return NAI;
}

}  // namespace varnelo
