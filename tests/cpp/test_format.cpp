// repr and str texts of both interval classes, and their round trips through
// the literal parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "decorations/decoration.hpp"
#include "decorations/from_parts.hpp"
#include "kernel/value.hpp"
#include "oracle.hpp"
#include "text/format.hpp"
#include "text/literal.hpp"

using namespace varnelo;

namespace {

constexpr double TINY = MIN_SUBNORMAL;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Compares bit patterns rather than values, so -0.0 and 0.0 count as different and a NaN endpoint
// can equal itself; == would get both of these wrong.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Each case checks the short decimal str text and the exact hexadecimal repr text of one interval;
// a null repr skips the repr check.
TEST(Format, IntervalTexts) {
    struct Case {
        Interval x;
        const char* str;
        const char* repr;
    };
    // str prints endpoints with seventeen significant digits and repr in "%a" form, so 0.1 shows
    // as 0.10000000000000001 and 0x1.999999999999ap-4. Any NaN end or lo > hi prints as [empty],
    // and -0.0 prints as 0 in str but keeps its sign in repr.
    const Case cases[] = {
        {{1, 2}, "[1, 2]", "Interval('[0x1p+0, 0x1p+1]')"},
        {{0, 0}, "[0, 0]", "Interval('[0x0p+0, 0x0p+0]')"},
        {{-INF, 5}, "[-inf, 5]", "Interval('[-inf, 0x1.4p+2]')"},
        {{3, INF}, "[3, inf]", "Interval('[0x1.8p+1, inf]')"},
        {ENTIRE, "[entire]", "Interval('[entire]')"},
        {EMPTY, "[empty]", "Interval('[empty]')"},
        {{0.1, 0.1}, "[0.10000000000000001, 0.10000000000000001]",
         "Interval('[0x1.999999999999ap-4, 0x1.999999999999ap-4]')"},
        {{0.5, 3}, "[0.5, 3]", "Interval('[0x1p-1, 0x1.8p+1]')"},
        {{-1, 1e-5}, "[-1, 1.0000000000000001e-05]", "Interval('[-0x1p+0, 0x1.4f8b588e368f1p-17]')"},
        {{1e300, MAXD}, "[1.0000000000000001e+300, 1.7976931348623157e+308]",
         "Interval('[0x1.7e43c8800759cp+996, 0x1.fffffffffffffp+1023]')"},
        {{-MAXD, -TINY}, "[-1.7976931348623157e+308, -4.9406564584124654e-324]", nullptr},
        // Values only an unchecked restore can hold.
        {{NaN, 1}, "[empty]", "Interval('[empty]')"},
        {{1, NaN}, "[empty]", "Interval('[empty]')"},
        {{-0.0, -0.0}, "[0, 0]", "Interval('[-0x0p+0, -0x0p+0]')"},
        {{2, 1}, "[empty]", "Interval('[empty]')"},
    };
    // Counting the checked cases makes the test fail if the case table were ever emptied.
    int count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(str_text(c.x), c.str);
        if (c.repr != nullptr) {
            EXPECT_EQ(repr_text(c.x), c.repr);
        }
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(Format, DecoratedTexts) {
    // A decorated str is the interval's str followed by an underscore and the decoration name; its
    // repr wraps the bare repr in a from_parts call with the quoted name.
    EXPECT_EQ(str_text(DecoratedInterval{{1, 2}, Decoration::com}), "[1, 2]_com");
    EXPECT_EQ(repr_text(DecoratedInterval{{1, 2}, Decoration::com}),
              "DecoratedInterval.from_parts(Interval('[0x1p+0, 0x1p+1]'), 'com')");
    EXPECT_EQ(str_text(NAI), "[empty]_ill");
    EXPECT_EQ(repr_text(NAI), "DecoratedInterval.from_parts(Interval('[empty]'), 'ill')");
    EXPECT_EQ(str_text(DecoratedInterval{EMPTY, Decoration::trv}), "[empty]_trv");
    EXPECT_EQ(str_text(DecoratedInterval{{1, INF}, Decoration::dac}), "[1, inf]_dac");
    EXPECT_EQ(str_text(DecoratedInterval{{1, 2}, Decoration::def}), "[1, 2]_def");
    EXPECT_EQ(repr_text(DecoratedInterval{{1, 2}, Decoration::ill}),
              "DecoratedInterval.from_parts(Interval('[0x1p+0, 0x1p+1]'), 'ill')");
    // Decoration integers outside 0..4 (an unchecked restore) print as ill.
    for (int v : {5, -1, 1 << 30}) {
        // The cast forces integer values that no Decoration enumerator holds.
        const DecoratedInterval d{{1, 2}, static_cast<Decoration>(v)};
        EXPECT_EQ(str_text(d), "[1, 2]_ill") << v;
        EXPECT_EQ(repr_text(d), "DecoratedInterval.from_parts(Interval('[0x1p+0, 0x1p+1]'), 'ill')") << v;
    }
}

// A random interval: finite endpoints from the hard regions, sometimes an
// infinite end, a point, EMPTY or ENTIRE.
Interval random_interval(oracle::Draw& draw) {
    // Twenty equally likely kinds: 0 gives EMPTY, 1 gives ENTIRE, 2 a point, 3 an infinite lower
    // end, 4 an infinite upper end, and the other fifteen two finite ends.
    const auto kind = draw.bits() % 20;
    if (kind == 0) return EMPTY;
    if (kind == 1) return ENTIRE;
    double a = draw.any(), b = kind == 2 ? a : draw.any();
    // Ordering the ends first keeps the interval nonempty before an end is replaced by an
    // infinity.
    if (a > b) std::swap(a, b);
    if (kind == 3) a = -INF;
    if (kind == 4) b = INF;
    return make_interval(a, b);
}

// The literal between "Interval('" and "')".
std::string literal_of_repr(const std::string& repr) {
    // The prefix and suffix checks are non-fatal, so a bad repr still yields a substring; for
    // example "Interval('[0x1p+0, 0x1p+1]')" gives "[0x1p+0, 0x1p+1]".
    const std::string head = "Interval('";
    EXPECT_EQ(repr.compare(0, head.size(), head), 0) << repr;
    EXPECT_EQ(repr.substr(repr.size() - 2), "')") << repr;
    return repr.substr(head.size(), repr.size() - head.size() - 2);
}

TEST(Format, ReprRoundTripsBitForBit) {
    // A fixed seed makes every run draw the same 50,000 intervals.
    oracle::Draw draw(31);
    int count = 0;
    for (int i = 0; i < 50'000; ++i) {
        const Interval x = random_interval(draw);
        const std::string repr = repr_text(x);
        const auto back = parse_interval_literal(literal_of_repr(repr));
        ASSERT_TRUE(back.has_value()) << repr;
        // Bit-exact equality demands that signed zeros and every last bit of each end survive the
        // print and parse.
        ASSERT_TRUE(same_bits(back->lo, x.lo) && same_bits(back->hi, x.hi)) << repr;
        ++count;
    }
    EXPECT_GT(count, 0);
    // Subnormal endpoints, whatever form "%a" gives them.
    for (const double v : {TINY, 3 * TINY, 0x1.fffffffffffffp-1023, 0x1p-1022}) {
        const auto back = parse_interval_literal(literal_of_repr(repr_text(Interval{-v, v})));
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(same_bits(back->lo, -v) && same_bits(back->hi, v)) << v;
    }
}

TEST(Format, DecoratedReprRoundTrips) {
    oracle::Draw draw(32);
    // All five decorations are tried with every drawn interval.
    const Decoration decorations[] = {Decoration::ill, Decoration::trv, Decoration::def, Decoration::dac,
                                      Decoration::com};
    int count = 0;
    for (int i = 0; i < 5'000; ++i) {
        const Interval x = random_interval(draw);
        for (const Decoration d : decorations) {
            // Only the pairs the validated constructors produce.
            if ((d == Decoration::com && !is_common(x)) ||
                ((d == Decoration::dac || d == Decoration::def) && is_empty(x)))
                continue;
            const std::string repr = repr_text(DecoratedInterval{x, d});
            const std::string head = "DecoratedInterval.from_parts(";
            ASSERT_EQ(repr.compare(0, head.size(), head), 0);
            // The last ", '" is the separator before the quoted decoration name, because the
            // interval's own ", " is followed by a digit, sign or letter rather than a quote.
            const std::size_t comma = repr.rfind(", '");
            const std::string inner = repr.substr(head.size(), comma - head.size());
            // Every decoration name is three letters long, so the name is the three characters
            // after the separator.
            const std::string name = repr.substr(comma + 3, 3);
            const auto interval = parse_interval_literal(literal_of_repr(inner));
            ASSERT_TRUE(interval.has_value()) << repr;
            // Rebuilding from the parsed interval and the name must give back the same ends and
            // the same decoration.
            const DecoratedInterval back = from_parts(*interval, name);
            ASSERT_TRUE(same_bits(back.interval.lo, x.lo) && same_bits(back.interval.hi, x.hi) &&
                        back.decoration == d)
                << repr;
            ++count;
        }
    }
    EXPECT_GT(count, 0);
}

// Decimal text rounded by MPFR toward -inf or +inf.
double mpfr_rounded(const std::string& text, mpfr_rnd_t rnd) {
    // With 53-bit precision, these exponent limits together with mpfr_subnormalize below make MPFR
    // round exactly as binary64 does, subnormals included; the limits stay set after the call
    // returns.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t r;
    mpfr_init2(r, 53);
    int t = mpfr_strtofr(r, text.c_str(), nullptr, 10, rnd);
    // The ternary value t lets check_range and subnormalize round once more for overflow or
    // subnormal results without rounding twice in the wrong direction.
    t = mpfr_check_range(r, t, rnd);
    mpfr_subnormalize(r, t, rnd);
    const double d = mpfr_get_d(r, rnd);
    mpfr_clear(r);
    return d;
}

TEST(Format, StrParsesToAnEnclosureOfThePrintedValue) {
    oracle::Draw draw(33);
    int count = 0;
    for (int i = 0; i < 20'000; ++i) {
        const Interval x = random_interval(draw);
        const std::string str = str_text(x);
        const auto back = parse_interval_literal(str);
        ASSERT_TRUE(back.has_value()) << str;
        // EMPTY and ENTIRE print as words, so they must parse back bit for bit, with no outward
        // widening.
        if (is_empty(x) || is_entire(x)) {
            ASSERT_TRUE(same_bits(back->lo, x.lo) && same_bits(back->hi, x.hi)) << str;
            continue;
        }
        // The printed endpoints, rounded outward by MPFR, are what comes back.
        const std::size_t comma = str.find(", ");
        // For "[1, 2]" the comma is at 2, so lo_text is the one character at 1, "1", and hi_text
        // is the one character at 4, "2", with the closing bracket dropped.
        const std::string lo_text = str.substr(1, comma - 1), hi_text = str.substr(comma + 2, str.size() - comma - 3);
        // Adding 0.0 turns an MPFR result of -0 into +0 before the bitwise comparison.
        const double lo = lo_text == "-inf" ? -INF : mpfr_rounded(lo_text, MPFR_RNDD) + 0.0;
        const double hi = hi_text == "inf" ? INF : mpfr_rounded(hi_text, MPFR_RNDU) + 0.0;
        ASSERT_TRUE(same_bits(back->lo, lo) && same_bits(back->hi, hi)) << str;
        // Seventeen digits name the endpoint itself, so the enclosure is the
        // original interval or one ulp wider at each end.
        ASSERT_TRUE(back->lo == x.lo || back->lo == std::nextafter(x.lo, -INF)) << str;
        ASSERT_TRUE(back->hi == x.hi || back->hi == std::nextafter(x.hi, INF)) << str;
        ++count;
    }
    EXPECT_GT(count, 0);
}


namespace locale_independence {

std::string printed(const char* format, double v) {
    char buf[64];
    // A 64-byte buffer is ample for "%a" or "%.17g" of any double, and n is the length of the text
    // written.
    const int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, static_cast<std::size_t>(n));
}

// The endpoint texts are those of printf's "%a" and "%.17g" in the "C" locale
// (str writes either zero as "0").
TEST(Format, EndpointsAreCLocalePrintfTexts) {
    // Forcing the "C" locale makes printf produce the reference texts that the formatter must
    // match.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    oracle::Draw draw(47);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 1e-5, 1e16, 1e17, 1e300, MAXD, -MAXD,
                                  TINY, -TINY, 3 * TINY, 0x1.fffffffffffffp-1023, 0x1p-1022};
    // 100,000 draws from the hard regions, then 100,000 arbitrary bit patterns; the non-finite
    // patterns among them are skipped below.
    for (int i = 0; i < 100'000; ++i) values.push_back(draw.any());
    for (int i = 0; i < 100'000; ++i) values.push_back(std::bit_cast<double>(draw.bits()));
    int checked = 0;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        const Interval x{v, v};
        const std::string hex = printed("%a", v), dec = v == 0 ? "0" : printed("%.17g", v);
        ASSERT_EQ(repr_text(x), "Interval('[" + hex + ", " + hex + "]')");
        ASSERT_EQ(str_text(x), "[" + dec + ", " + dec + "]");
        ++checked;
    }
    // Only about one bit pattern in 2048 is non-finite, so well over 150,000 of the roughly
    // 200,000 values should be checked.
    EXPECT_GT(checked, 150'000);
}

// A process locale whose decimal separator is "," changes neither the texts
// nor the parsing.
TEST(Format, TextsIgnoreTheProcessLocale) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // This confirms that the locale really prints a decimal comma; otherwise the test would prove
    // nothing.
    const bool comma = printed("%.1f", 1.5) == "1,5";
    // All the texts and parses are made while the comma locale is active.
    const std::string repr = repr_text(Interval{1.5, 2.25}), str = str_text(Interval{-0.1, 1e-5});
    const auto parsed = parse_interval_literal("[1.5, 0x1.2p+1]");
    // The uncertain form must give [240, 260] with com whatever the process locale.
    const DecoratedInterval decorated = parse_decorated_literal("2.5?1e2_com");
    // The locale is restored before any ASSERT can return early and leave de_DE active for later
    // tests.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(comma) << "the locale does not use a decimal comma";
    EXPECT_EQ(repr, "Interval('[0x1.8p+0, 0x1.2p+1]')");
    EXPECT_EQ(str, "[-0.10000000000000001, 1.0000000000000001e-05]");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->lo == 1.5 && parsed->hi == 2.25);
    EXPECT_TRUE(decorated.interval.lo == 240 && decorated.interval.hi == 260 &&
                decorated.decoration == Decoration::com);
}

}  // namespace locale_independence

}  // namespace
