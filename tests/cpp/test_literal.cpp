// Interval literals, bare and decorated. Expected bounds come from MPFR
// reading the decimal text of each bound, rounded outward.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "decorations/decoration.hpp"
#include "kernel/next.hpp"
#include "kernel/value.hpp"
#include "exact_text.hpp"
#include "oracle.hpp"
#include "text/literal.hpp"
#include "text/number.hpp"

using namespace varnelo;

namespace {

// The smallest positive subnormal. A negative bound too small to represent, such as -1e-400, has
// its lower end rounded outward to -TINY.
constexpr double TINY = MIN_SUBNORMAL;

// Appends each part to one string from left to right with a fold expression. Any argument that
// std::string's += accepts works here: strings, C strings or chars.
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string s;
    ((s += parts), ...);
    return s;
}

// A decimal or hexadecimal number text rounded by MPFR (53 bits, binary64's
// exponent range and subnormals).
double rounded_by_mpfr(const std::string& text, mpfr_rnd_t rnd) {
    // MPFR keeps its significand in [0.5, 1), so binary64's range maps to emin -1073 (smallest
    // subnormal 2^-1074 = 0.5 * 2^-1073) and emax 1024 (finite values stay below 2^1024). These
    // settings are global, and each call sets them again.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t r;
    mpfr_init2(r, 53);
    // Any "0x" in the text selects base 16. mpfr_strtofr reads no rational "p/q", so callers pass
    // only plain decimal or hexadecimal numbers.
    const bool hex = text.find("0x") != std::string::npos;
    char* end = nullptr;
    int t = mpfr_strtofr(r, text.c_str(), &end, hex ? 16 : 10, rnd);
    // Requires that the whole text was read. A typo then fails the test instead of silently
    // yielding the value of a prefix.
    EXPECT_EQ(*end, '\0') << text;
    // First rounds values outside the exponent range: up("1e400") gives +inf and down("1e400")
    // gives the largest finite value. Then the value is rounded again to the fewer bits a
    // subnormal holds, and the ternary t keeps that second rounding from being a double rounding.
    // After this, mpfr_get_d converts exactly.
    t = mpfr_check_range(r, t, rnd);
    mpfr_subnormalize(r, t, rnd);
    const double d = mpfr_get_d(r, rnd);
    mpfr_clear(r);
    return d;
}
// Lower bounds round toward minus infinity and upper bounds toward plus infinity, so the expected
// interval encloses the exact text.
double down(const std::string& text) { return rounded_by_mpfr(text, MPFR_RNDD); }
double up(const std::string& text) { return rounded_by_mpfr(text, MPFR_RNDU); }

// Compares bit patterns rather than using ==, so a stored -0 does not match an expected +0.
bool same_bits(const Interval& a, const Interval& b) {
    return std::bit_cast<std::uint64_t>(a.lo) == std::bit_cast<std::uint64_t>(b.lo) &&
           std::bit_cast<std::uint64_t>(a.hi) == std::bit_cast<std::uint64_t>(b.hi);
}

::testing::AssertionResult parses_to(const std::string& text, const Interval& expect) {
    const std::optional<Interval> got = parse_interval_literal(text);
    // Some literals carry about a thousand digits, so failure messages show only the first 60
    // characters.
    const std::string shown = text.size() > 60 ? cat(text.substr(0, 60), "...") : text;
    if (!got) return ::testing::AssertionFailure() << "'" << shown << "' did not parse";
    if (!same_bits(*got, expect))
        return ::testing::AssertionFailure() << "'" << shown << "' gave [" << got->lo << ", " << got->hi
                                             << "], expected [" << expect.lo << ", " << expect.hi << "]";
    return ::testing::AssertionSuccess();
}

TEST(BareLiteral, ValidForms) {
    // Checks the oracle itself: 0.1 must land on the two binary64 neighbours written in hex.
    const double tenth_lo = down("0.1"), tenth_hi = up("0.1");
    ASSERT_EQ(tenth_lo, 0x1.9999999999999p-4);
    ASSERT_EQ(tenth_hi, 0x1.999999999999ap-4);
    struct Case {
        std::string text;
        Interval expect;
    };
    // The zero-valued cases expect +0 at both ends (written as the int 0). Under same_bits this
    // means the parser stores -0 bounds, and bounds that round to zero from below, as +0.
    const Case cases[] = {
        {"0.1", {tenth_lo, tenth_hi}},
        {"[0.1]", {tenth_lo, tenth_hi}},
        {"[0.1, 0.2]", {tenth_lo, up("0.2")}},
        {" \t[ 1 , 2 ]\t ", {1, 2}},
        {"[1,2]", {1, 2}},
        {"[]", EMPTY},
        {"[ ]", EMPTY},
        {"[\t]", EMPTY},
        {"[Empty]", EMPTY},
        {"[ eMpTy ]", EMPTY},
        {"[ENTIRE]", ENTIRE},
        {"[,]", ENTIRE},
        {"[ , ]", ENTIRE},
        {"[-inf, inf]", ENTIRE},
        {"[-infinity, +INF]", ENTIRE},
        {"[1,]", {1, INF}},
        {"[1, ]", {1, INF}},
        {"[, 2]", {-INF, 2}},
        {"[-inf, 2]", {-INF, 2}},
        {"[1/3, 0x1p-1]", {down("0.333333333333333333333333333333333333"), 0.5}},
        {"[-0, 0]", {0, 0}},
        {"-0", {0, 0}},
        {"[-1e-400, 0]", {-TINY, 0}},
        {"-1e-400", {-TINY, 0}},  // the -0 upper value is stored as +0
        {"[1, 1e400]", {1, INF}},
        {"[1e400, 2e400]", {MAXD, INF}},
        {"1e400", {MAXD, INF}},
        {"[-2e400, -1e400]", {-INF, -MAXD}},
        {"[0x1.8p1]", {3, 3}},
        {"[-1/3, 1/3]", {-up("0.333333333333333333333333333333333333"), up("0.333333333333333333333333333333333333")}},
        {"[ 1.5 , 1.5 ]", {1.5, 1.5}},
    };
    // Counting the cases guards against an empty table, which would let the test pass vacuously.
    int count = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(parses_to(c.text, c.expect));
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(BareLiteral, MalformedForms) {
    // Only space and tab count as surrounding whitespace, so the texts with \n, \v and \r must
    // fail. Infinite singletons, NaN bounds and bare keywords without brackets are rejected too.
    const char* invalid[] = {
        "",           " ",        "\t",           "[",          "]",         "[1, 2",     "1, 2]",      "[1, 2, 3]",
        "1, 2",       "[1 2]",    "[nan, 1]",     "[2, 1]",     "[inf]",     "[-inf]",    "inf",        "-inf",
        "[inf, inf]", "[-inf, -inf]", "[1,2]\n",  "\n[1,2]",    "empty",     "entire",    "nai",        "[nai]",
        "[1.5?]",     "[1, 2]x",  "x[1, 2]",      "[1e400, 1e401]x", "[1,,2]", "[,,]",     "[empty, 1]", "[1, entire]",
        "[1..2]",     "[0x]",     "[1/0]",        "[ 1 2 ]",    "[1;2]",     "1 2",       "[[1, 2]]",   "[1, 2]]",
        "[\v1, 2]",   "[1, 2\r]", "[0x1p-1, 1/3]", "[1e5000, 1]", "[1, -1e5000]",
    };
    int count = 0;
    for (const char* text : invalid) {
        const auto got = parse_interval_literal(text);
        // gtest evaluates the streamed message only when the expectation fails, that is, when got
        // holds a value. Dereferencing got there is therefore guarded.
        EXPECT_FALSE(got.has_value()) << "'" << text << "' gave [" << got->lo << ", " << got->hi << "]";
        ++count;
    }
    EXPECT_GT(count, 0);
}

// Bounds whose exact values are inverted although they round to ordered
// binary64 values (both between the same two, or either side of zero) are
// malformed like "[2, 1]"; the same texts in order give the tightest hull.
TEST(BareLiteral, InvertedExactBoundsAreMalformed) {
    // Nine hundred zeros push the significands far past any fixed-width arithmetic, so the order
    // must come from the full digit strings.
    const std::string tail(900, '0');
    // Example: in "[0.1, 0x1.9999999999999p-4]" the upper text is exactly down(0.1). Both bounds
    // therefore round to the same double, yet 0.1 is larger exactly, so the literal is malformed.
    const std::pair<std::string, std::string> pairs[] = {  // {larger, smaller}
        {"1e-400", "-1e-400"},
        {"0.30000000000000000001", "0.3"},
        {"0x1.0000000000000000001p0", "1"},
        {"0", "-1e-400"},
        {"1e-400", "-0"},
        {"2e-400", "1e-400"},
        {"1e400", "1e399"},
        {"-1e399", "-1e400"},
        {"0.1", "0x1.9999999999999p-4"},
        {"0x1.999999999999ap-4", "1/10"},
        {"1/3", "0.3333333333333333333333"},
        {"0.1000000000000000001", "100000000000000000/1000000000000000001"},
        {cat("0.1", tail, "2"), cat("0.1", tail, "1")},                  // long significands
        {cat("0.1", tail, "1"), cat("1", tail, "e-", std::to_string(tail.size() + 1))},
        {"0x1.00000000000000000000000000000000001p0", "1.0000000000000000000000000000000000000000001"},
        {cat("1", tail, "1/1", tail), "1.0000000000000000000000000000000000000000001"},  // long rational
    };
    int count = 0;
    for (const auto& [larger, smaller] : pairs) {
        int order = 0;
        // Confirms with the exact comparer that each pair really is labelled larger first. A
        // mislabelled row then stops the test here.
        ASSERT_TRUE(exact_text::compare(larger, smaller, order));
        ASSERT_EQ(order, 1) << larger << " " << smaller;
        const std::string inverted = cat("[", larger, ", ", smaller, "]");
        EXPECT_FALSE(parse_interval_literal(inverted).has_value()) << inverted.substr(0, 60);
        // The decorated parser reports the same inversion by throwing, even with a valid "_com"
        // suffix.
        EXPECT_THROW(parse_decorated_literal(cat(inverted, "_com")), std::invalid_argument) << inverted.substr(0, 60);
        // Each text parsed alone gives its own outward rounding. The ordered literal must use the
        // lower one's lo and the upper one's hi, so no bound is widened further.
        const auto lower = parse_interval_literal(smaller), upper = parse_interval_literal(larger);
        ASSERT_TRUE(lower && upper);
        EXPECT_TRUE(parses_to(cat("[", smaller, ", ", larger, "]"), Interval{lower->lo, upper->hi}));
        ++count;
    }
    EXPECT_GT(count, 0);
    // Bounds far beyond the range, where exact powers would be too large to
    // form: told apart by their logarithms or their decimal digits.
    const std::pair<std::string, std::string> far[] = {  // {larger, smaller}
        {"2e100001", "1e100001"},
        {"0x1p400000", "1e100000"},
        {"1e99999999999999999999", "1e400"},
        {"1e99999999999999999999", cat("0x1", std::string(300, '0'))},
        {"1e-400", "1e-99999999999999999999"},
        {"1e-100000", "0x1p-400000"},
        {"1e100001", "1" + tail + "/1"},
    };
    // Only acceptance is checked for these. Their rounded values (infinity, MAXD or zero) are not
    // compared.
    for (const auto& [larger, smaller] : far) {
        EXPECT_FALSE(parse_interval_literal(cat("[", larger, ", ", smaller, "]")).has_value()) << larger;
        EXPECT_TRUE(parse_interval_literal(cat("[", smaller, ", ", larger, "]")).has_value()) << larger;
    }
    // Equal values written in different forms are in order.
    for (const char* text : {"[0.1, 1/10]", "[1/10, 0.1]", "[0x1p-1, 5e-1]", "[0.50, 1/2]", "[-0, 0e-400]"})
        EXPECT_TRUE(parse_interval_literal(text).has_value()) << text;
}

// Random pairs of number texts close to each other: a pair in order parses,
// an inverted one does not, whatever their forms.
TEST(BareLiteral, BoundOrderDecidedExactly) {
    // A fixed seed, so the same 20000 draws and texts repeat on every run.
    oracle::Draw draw(83);
    const auto text_near = [&draw](double v) {
        char buf[64];
        // Picks one of four forms at random: decimal with 0 to 24 digits after the point, exact
        // hex (%a), 25 decimal digits, or a rational.
        switch (draw.bits() % 4) {
            case 0: std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(draw.bits() % 25), v); break;
            case 1: std::snprintf(buf, sizeof buf, "%a", v); break;
            case 2: std::snprintf(buf, sizeof buf, "%.25e", v); break;
            default: {
                // v times a ratio close to one
                const unsigned long q = 1 + draw.bits() % 100000;
                // Writes v as round(v * q) / q with q from 1 to 100000.
                std::snprintf(buf, sizeof buf, "%.0f/%lu", std::nearbyint(v * static_cast<double>(q)), q);
                // For v below 1 the rounded numerator loses v's digits (v = 0.001, q = 5 gives
                // "0/5"). Such texts are replaced with 20-digit decimal.
                if (v < 1 || v > 1e15) std::snprintf(buf, sizeof buf, "%.20e", v);
            }
        }
        std::string s = buf;
        // For one text in three without a slash, "01", or twenty zeros then "1", is inserted
        // before the first 'e' or 'p' (or at the end), nudging the exact value. A text without a
        // point then gets one after its first character. For example, "2e+00" becomes "201e+00"
        // and then "2.01e+00".
        if (draw.bits() % 3 == 0 && s.find('/') == std::string::npos) {
            const std::size_t e = s.find_first_of("ep");
            s.insert(e == std::string::npos ? s.size() : e, std::string(draw.bits() % 3 == 0 ? 20 : 1, '0') + "1");
            if (s.find('.') == std::string::npos) s.insert(s.find_first_of("ep") == std::string::npos ? 1 : 1, ".");
        }
        return s;
    };
    long inverted = 0, ordered = 0;
    for (int i = 0; i < 20'000; ++i) {
        const double v = std::fabs(draw.any());
        // !(v > 0) also drops NaN. Values over 1e300 are skipped too.
        if (!(v > 0) || v > 1e300) continue;
        // The second text comes from v or from its upper neighbour. The two exact values are then
        // close enough that their rounded bounds often coincide.
        const std::string a = text_near(v), b = text_near(draw.bits() % 2 ? v : next_up(v));
        int order = 0;
        // Pairs are skipped when either text is not a valid number or the exact comparer cannot
        // decide their order.
        if (!scan_number(a).valid || !scan_number(b).valid || !exact_text::compare(a, b, order)) continue;
        const auto got = parse_interval_literal(cat("[", a, ", ", b, "]"));
        // The literal must parse exactly when a <= b holds for the exact values, whatever the
        // rounded values are.
        EXPECT_EQ(got.has_value(), order <= 0) << "[" << a << ", " << b << "]";
        (order > 0 ? inverted : ordered) += 1;
    }
    // Demands many cases of each outcome, so that both acceptance and rejection are actually
    // exercised.
    EXPECT_GT(inverted, 1000);
    EXPECT_GT(ordered, 1000);
}

TEST(UncertainLiteral, ValidForms) {
    struct Case {
        std::string text;
        std::string lo, hi;  // exact decimal bounds; "" for an infinite bound
    };
    // The radius counts units of the last written digit, and the default is half a unit: "-1.5?3"
    // gives -1.5 ± 0.3 = [-1.8, -1.2], and "1.5?" gives ± 0.05. A "u" or "d" suffix keeps only the
    // upper or lower half. The exponent scales the result afterwards: "2.5?1e2" gives [240, 260].
    const Case cases[] = {
        {"1.5?", "1.45", "1.55"},
        {"-1.5?3", "-1.8", "-1.2"},
        {"2.5?1e2", "240", "260"},
        {"2.5?1E+2", "240", "260"},
        {"1.5?u", "1.5", "1.55"},
        {"1.5?U", "1.5", "1.55"},
        {"1.5?3d", "1.2", "1.5"},
        {"1.5?3De-1", "0.12", "0.15"},
        {"1??u", "1", ""},
        {"-7??d", "", "-7"},
        {"1.??u", "1", ""},
        {"+0.5?", "0.45", "0.55"},
        {".5?", "0.45", "0.55"},
        {"1.?", "0.5", "1.5"},
        {"0?", "-0.5", "0.5"},
        {"-0?", "-0.5", "0.5"},
        {"0.1?", "0.05", "0.15"},
        {"12?5e-400", "7e-400", "17e-400"},
        {"1?e400", "0.5e400", "1.5e400"},
        {"123456789012345678?", "123456789012345677.5", "123456789012345678.5"},
        // Beyond 64-bit arithmetic, computed exactly: 10 m + 5 and m + r exceed 2^63.
        {"9000000000000000009?", "9000000000000000008.5", "9000000000000000009.5"},
        {"-9000000000000000009?", "-9000000000000000009.5", "-9000000000000000008.5"},
        {"9000000000000000009?9000000000000000009", "0", "18000000000000000018"},
        {"-9000000000000000009?9000000000000000009", "-18000000000000000018", "0"},
        {"900000000000000000.9?", "900000000000000000.85", "900000000000000000.95"},
        // The exponent and the count of digits after the point cancel beyond a million.
        {cat("0.", std::string(1'000'004, '0'), "1?e1000005"), "0.5", "1.5"},
        {cat("0.", std::string(1'000'004, '0'), "1??ue1000005"), "1", ""},
    };
    int count = 0;
    for (const Case& c : cases) {
        // Adding 0.0 turns a -0 from MPFR into +0, matching the zeros the parser stores.
        const Interval expect{c.lo.empty() ? -INF : down(c.lo) + 0.0, c.hi.empty() ? INF : up(c.hi) + 0.0};
        EXPECT_TRUE(parses_to(c.text, expect)) << c.text.substr(0, 40);
        ++count;
    }
    EXPECT_GT(count, 0);
    EXPECT_TRUE(parses_to("1??", ENTIRE));
    EXPECT_TRUE(parses_to("-1.5??e3", ENTIRE));
    // A radius digit arriving above 9 * 10^17 makes the radius infinite.
    EXPECT_TRUE(parses_to("1?90000000000000000091", ENTIRE));
    EXPECT_TRUE(parses_to("1?90000000000000000091u", Interval{1, INF}));
    EXPECT_TRUE(parses_to("  1.5?  ", Interval{down("1.45"), up("1.55")}));
}

TEST(UncertainLiteral, MalformedForms) {
    // Hexadecimal and rational mantissas, brackets, spaces inside the number and repeated or
    // clashing suffixes are all rejected.
    const char* invalid[] = {"?1",   "?",      "-?",     ".?",    "1.5?x",  "1.5?3?",  "1.5??3",   "1.5?ud",
                             "1.5?e", "1.5?e+", "1.5?1e2.5", "1e2?", "0x1?", "1/2?",   "1.2.3?",   "1 ?",
                             "1? 2",  "1?u e2", "1?2 x", "[1.5?]", "1.5?-2", "--1?",   "1?p3",     "1?uu",
                             // A mantissa digit arriving above 9 * 10^17 fails the literal.
                             "90000000000000000010?", "9999999999999999999?"};
    int count = 0;
    for (const char* text : invalid) {
        EXPECT_FALSE(parse_interval_literal(text).has_value()) << "'" << text << "'";
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(UncertainLiteral, BoundsBeyondTheRange) {
    // An exponent far beyond the range still parses: [0.5e999999, 1.5e999999] rounds outward to
    // [MAXD, INF].
    const auto huge = parse_interval_literal("1?e999999");
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(same_bits(*huge, Interval{MAXD, INF}));
    // [-1.5e-999999, -0.5e-999999] rounds outward to [-TINY, -0], and the zero is stored as +0.
    const auto tiny = parse_interval_literal("-1?e-999999");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_TRUE(same_bits(*tiny, Interval{-TINY, 0}));
}

TEST(ExplicitInfinity, Table) {
    struct Case {
        const char* body;
        bool expect;
    };
    const Case cases[] = {
        {"[1, inf]", true},   {"[1, +Infinity]", true}, {"[ENTIRE]", true},  {"1??u", true},     {"-7??d", true},
        {"[1,]", true},       {"[, 2]", true},          {"[ , ]", true},      {" [1, ] ", true},  {"[1, 1e400]", false},
        {"1e400", false},     {"[1, 2]", false},        {"[empty]", false},   {"1.5?", false},    {"[1]", false},
        {"1?", false},        {"[1, 2", false},
    };
    int count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(literal_has_explicit_infinity(c.body), c.expect) << c.body;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(DecoratedLiteral, DecorationRules) {
    const Interval tenth{down("0.1"), up("0.1")};
    struct Case {
        const char* text;
        DecoratedInterval expect;
    };
    // Without a suffix, a bounded result gets com, an unbounded one dac, and empty gets trv. A
    // finite text that overflows, such as "1e400_com", is lowered to dac, but an explicit infinity
    // with _com gives NAI. Empty with any decoration but trv is NAI, and so is an unknown or
    // misspelt decoration name.
    const Case cases[] = {
        {"[1, 2]", {{1, 2}, Decoration::com}},
        {"[1, +inf]", {{1, INF}, Decoration::dac}},
        {"[empty]", {EMPTY, Decoration::trv}},
        {"[entire]", {ENTIRE, Decoration::dac}},
        {"0.1", {tenth, Decoration::com}},
        {"[1, 2]_DEF", {{1, 2}, Decoration::def}},
        {"[1, 2]_com", {{1, 2}, Decoration::com}},
        {"[1, 2] _com", {{1, 2}, Decoration::com}},
        {" [1, 2]_dac ", {{1, 2}, Decoration::dac}},
        {"[1, 2]_trv", {{1, 2}, Decoration::trv}},
        {"[1, 2]_TrV", {{1, 2}, Decoration::trv}},
        {"[empty]_trv", {EMPTY, Decoration::trv}},
        {"[]_trv", {EMPTY, Decoration::trv}},
        {"[empty]_def", NAI},
        {"[empty]_dac", NAI},
        {"[empty]_com", NAI},
        {"[1, 2]_ill", NAI},
        {"[1, 2]_xyz", NAI},
        {"[1, 2]_comm", NAI},
        {"[1, 2]_co", NAI},
        {"nai", NAI},
        {"NaI", NAI},
        {"[ nai ]", NAI},
        {"[NAI]_com", NAI},
        {"nai_com", NAI},
        {" nai _trv", NAI},
        {"1e400_com", {{MAXD, INF}, Decoration::dac}},
        {"[1, 1e400]_com", {{1, INF}, Decoration::dac}},
        {"[1, inf]_com", NAI},
        {"[1,]_com", NAI},
        {"[entire]_com", NAI},
        {"1??u_com", NAI},
        {"[1, inf]_dac", {{1, INF}, Decoration::dac}},
        {"[1, inf]_def", {{1, INF}, Decoration::def}},
        {"1.5?_def", {{down("1.45"), up("1.55")}, Decoration::def}},
        {"[-0, 0]_com", {{0, 0}, Decoration::com}},
    };
    int count = 0;
    for (const Case& c : cases) {
        // Returns NAI for a bad decoration but throws for a malformed body.
        const DecoratedInterval got = parse_decorated_literal(c.text);
        EXPECT_TRUE(same_bits(got.interval, c.expect.interval) && got.decoration == c.expect.decoration)
            << "'" << c.text << "' gave [" << got.interval.lo << ", " << got.interval.hi << "]_"
            << decoration_name(got.decoration);
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(DecoratedLiteral, MalformedBodiesThrowWithTheGivenText) {
    const char* invalid[] = {"[1, 2]_",   "[1, 2]_ com", "[1, 2]_c0m", " [2, 1]_com ", "",      "_com",
                             "[1, 2]__",  "empty",       "[1, 2",      "[2, 1]_xyz",   "nai_",  "[nai",
                             "[1, 2]\n",  "[1, 2]_com\n"};
    int count = 0;
    for (const char* text : invalid) {
        // Only std::invalid_argument is caught. Any other exception escapes the test body and
        // fails the test.
        try {
            parse_decorated_literal(text);
            ADD_FAILURE() << "'" << text << "' did not throw";
        } catch (const std::invalid_argument& e) {
            // The message quotes the text as given, surrounding spaces included. "[2, 1]_xyz"
            // throws instead of giving NAI, so an inverted body is reported even when the
            // decoration name is also bad.
            EXPECT_EQ(std::string(e.what()), cat("malformed decorated interval literal: '", text, "'"));
        }
        ++count;
    }
    EXPECT_GT(count, 0);
}

}  // namespace
