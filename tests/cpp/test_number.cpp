// Number texts: big-integer arithmetic, the number grammar, and conversion to
// the enclosing binary64 pair, checked against MPFR and GMP.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/value.hpp"
#include "oracle.hpp"
#include "text/biguint.hpp"
#include "text/number.hpp"

using namespace varnelo;

namespace {

// TINY is the smallest positive subnormal. Texts that round below it are enclosed as [0, TINY] or
// [-TINY, -0].
constexpr double TINY = MIN_SUBNORMAL;

// Concatenation by appending (GCC 12 warns falsely on literal + std::string at -O3).
template <class... Parts>
std::string cat(const Parts&... parts) {
    // The fold expression appends the parts left to right.
    std::string s;
    ((s += parts), ...);
    return s;
}

// ---------------------------------------------------------------- references

// A GMP integer with RAII.
struct Mpz {
    // Mpz owns its mpz_t. Copies are deleted, so mpz_clear runs once per object.
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(const std::string& decimal) { mpz_init_set_str(z, decimal.c_str(), 10); }
    ~Mpz() { mpz_clear(z); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    std::string str(int base = 10) const {
        // GMP documents that mpz_get_str needs mpz_sizeinbase + 2 bytes, for a sign and the
        // terminator. The size estimate can be one too large, so the string is trimmed at the
        // terminating NUL.
        std::string s(mpz_sizeinbase(z, base) + 2, '\0');
        mpz_get_str(s.data(), base, z);
        s.resize(std::char_traits<char>::length(s.c_str()));
        return s;
    }
};

void to_mpz(const BigUInt& x, mpz_t out) {
    // With order -1, limbs[0] is the least significant 32-bit word, in native byte order with no
    // nail bits. This matches BigUInt(0x100000000) holding {0, 1}.
    mpz_import(out, x.limbs.size(), -1, sizeof(std::uint32_t), 0, 0, x.limbs.data());
}

// A trimmed value has no zero high limb; zero is the empty vector.
bool trimmed(const BigUInt& x) { return x.limbs.empty() || x.limbs.back() != 0; }

// Holds the enclosing pair of a text: lo is rounded toward -inf and hi toward +inf.
struct Pair {
    double lo, hi;
};

// MPFR at 53 bits with binary64's exponent range and subnormals, reading the
// text itself (decimal, or hexadecimal with a "0x" prefix) or an exact
// quotient of integers, rounded toward -inf and toward +inf.
class TextOracle {
public:
    // MPFR significands lie in [0.5, 1). With emin -1073, the smallest value is 2^-1074 = TINY,
    // and emax 1024 keeps MAXD just below 2^1024. Both limits are set in MPFR's global state
    // before r_ is created.
    TextOracle() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_init2(r_, 53);
        mpq_init(q_);
    }
    ~TextOracle() {
        mpfr_clear(r_);
        mpq_clear(q_);
    }
    TextOracle(const TextOracle&) = delete;
    TextOracle& operator=(const TextOracle&) = delete;

    // Returns false when MPFR does not read the whole text.
    bool number(const std::string& text, Pair& out) {
        // Base 16 is chosen when an "0x" or "0X" appears anywhere in the text. MPFR accepts that
        // prefix in base 16.
        const bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
        double r[2];
        const mpfr_rnd_t modes[2] = {MPFR_RNDD, MPFR_RNDU};
        for (int k = 0; k < 2; ++k) {
            char* end = nullptr;
            // The first pass rounds down and the second rounds up, giving the lower and upper
            // bound.
            int t = mpfr_strtofr(r_, text.c_str(), &end, hex ? 16 : 10, modes[k]);
            // Returns false if any character is left unread. The caller then fails the sample
            // instead of comparing.
            if (*end != '\0') return false;
            // check_range applies binary64 overflow and underflow. subnormalize then rounds to the
            // fewer bits a subnormal holds, using the ternary t to avoid a second rounding.
            // mpfr_get_d is then exact.
            t = mpfr_check_range(r_, t, modes[k]);
            mpfr_subnormalize(r_, t, modes[k]);
            r[k] = mpfr_get_d(r_, modes[k]);
        }
        out = {r[0], r[1]};
        return true;
    }
    Pair rational(const std::string& p, const std::string& q, bool negative) {
        // Builds the signed quotient text such as "-3/4". mpq_canonicalize reduces it, as GMP's
        // rational functions require.
        const std::string text = cat(negative ? "-" : "", p, "/", q);
        mpq_set_str(q_, text.c_str(), 10);
        mpq_canonicalize(q_);
        double r[2];
        const mpfr_rnd_t modes[2] = {MPFR_RNDD, MPFR_RNDU};
        for (int k = 0; k < 2; ++k) {
            int t = mpfr_set_q(r_, q_, modes[k]);
            t = mpfr_check_range(r_, t, modes[k]);
            mpfr_subnormalize(r_, t, modes[k]);
            r[k] = mpfr_get_d(r_, modes[k]);
        }
        return {r[0], r[1]};
    }

private:
    mpfr_t r_;
    mpq_t q_;
};

// A failed conversion is recorded as a test failure, but its bounds are still returned.
Pair convert(const std::string& text) {
    const NumberBounds b = convert_number(scan_number(text));
    EXPECT_TRUE(b.ok) << text;
    return {b.lower, b.upper};
}

// Compares bit patterns, so -0.0 and +0.0 differ here, unlike with ==.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// ---------------------------------------------------------------- BigUInt

TEST(BigUInt, ConstructionFromU64) {
    // Zero has no limbs. 2^32 splits into {0, 1}, least significant first.
    EXPECT_TRUE(BigUInt(0).limbs.empty());
    EXPECT_EQ(BigUInt(7).limbs, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(BigUInt(0xffffffffu).limbs, (std::vector<std::uint32_t>{0xffffffffu}));
    EXPECT_EQ(BigUInt(0x100000000u).limbs, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(BigUInt(~std::uint64_t{0}).limbs, (std::vector<std::uint32_t>{0xffffffffu, 0xffffffffu}));
}

TEST(BigUInt, OperationsMatchGmp) {
    // The fixed seed 11 repeats the same 3000 rounds on every run.
    std::mt19937_64 rng(11);
    Mpz a, b, expect, got;
    int cases = 0;
    for (int i = 0; i < 3000; ++i, ++cases) {
        // Random operands of 0 to 40 limbs, with runs of all-zero and all-one limbs.
        auto random_big = [&rng]() {
            BigUInt x;
            // Each limb is zero or all ones with probability 1/4 each, which stresses carry
            // propagation.
            const std::size_t n = rng() % 41;
            for (std::size_t k = 0; k < n; ++k) {
                const auto kind = rng() % 4;
                x.limbs.push_back(kind == 0 ? 0u : kind == 1 ? 0xffffffffu : static_cast<std::uint32_t>(rng()));
            }
            while (!x.limbs.empty() && x.limbs.back() == 0) x.limbs.pop_back();
            return x;
        };
        const BigUInt x = random_big(), y = random_big();
        to_mpz(x, a.z);
        to_mpz(y, b.z);

        // A third of the time m is 0, 1 or 2, testing the zero and identity multipliers. add is
        // zero half the time.
        const auto m = static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() % 3 : rng());
        const auto add = static_cast<std::uint32_t>(rng() % 2 ? 0 : rng());
        BigUInt r = x;
        mul_small_add(r, m, add);
        mpz_mul_ui(expect.z, a.z, m);
        mpz_add_ui(expect.z, expect.z, add);
        to_mpz(r, got.z);
        ASSERT_EQ(mpz_cmp(expect.z, got.z), 0) << "mul_small_add " << a.str() << " " << m << " " << add;
        ASSERT_TRUE(trimmed(r));

        // Shifts of 0 to 199 bits cover whole-limb moves and partial ones.
        const std::size_t n = rng() % 200;
        r = x;
        shift_left_bits(r, n);
        mpz_mul_2exp(expect.z, a.z, n);
        to_mpz(r, got.z);
        ASSERT_EQ(mpz_cmp(expect.z, got.z), 0) << "shift " << a.str() << " " << n;
        ASSERT_TRUE(trimmed(r));

        // k reaches 59, and 5^28 already exceeds 2^64. So mul_pow5 is tested beyond any single
        // 64-bit factor.
        const auto k = static_cast<std::uint32_t>(rng() % 60);
        r = x;
        mul_pow5(r, k);
        mpz_ui_pow_ui(expect.z, 5, k);
        mpz_mul(expect.z, expect.z, a.z);
        to_mpz(r, got.z);
        ASSERT_EQ(mpz_cmp(expect.z, got.z), 0) << "mul_pow5 " << a.str() << " " << k;

        r = multiply(x, y);
        mpz_mul(expect.z, a.z, b.z);
        to_mpz(r, got.z);
        ASSERT_EQ(mpz_cmp(expect.z, got.z), 0) << "multiply " << a.str() << " " << b.str();
        ASSERT_TRUE(trimmed(r));

        const int c = mpz_cmp(a.z, b.z);
        // compare must return exactly -1, 0 or 1, so mpz_cmp's sign is normalized before
        // comparing.
        ASSERT_EQ(compare(x, y), (c > 0) - (c < 0));
        ASSERT_EQ(compare(x, x), 0);
    }
    EXPECT_GT(cases, 0);
}

// ---------------------------------------------------------------- grammar

TEST(ScanNumber, RejectsMalformedTexts) {
    // Rejected texts include surrounding whitespace, NaN spellings, zero or signed denominators,
    // exponents or points in rationals, and hexadecimal rationals. Bare prefixes, missing exponent
    // digits and a fullwidth digit are also rejected.
    const char* invalid[] = {"",      "-",      "+",      "nan",    "NaN",   "-nan",   "infin",  "infinit", "infinityy",
                             "in",    "1/0",    "1/000",  "1.5/2",  "1/2.5", "/2",     "1/",     "1/2/3",   "-1/-2",
                             "1/+2",  "1/2e3",  "0x1/3",  "0x",     "0X",    "0x.",    "0xp1",   "0x1p",    "0x1p+",
                             "0x1g",  "0x1.2.3", "0x1q",  "1e",     "1e+",   "1e-",    ".",      "1..2",    "1.2.3",
                             "- 1",   " 1",     "1 ",     "1e5.0",  "1p5",   "e5",     ".e5",    "1e5e5",   "++1",
                             "+-1",   "1,5",    "0x1.8p1.5", "1d",  "１",    "1e0x10", "0x1p1e2", "\t1"};
    int cases = 0;
    for (const char* text : invalid) {
        const NumberToken t = scan_number(text);
        EXPECT_FALSE(t.valid) << '"' << text << '"';
        // convert_number must also refuse a token that scan_number marked invalid.
        EXPECT_FALSE(convert_number(t).ok) << '"' << text << '"';
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

TEST(ScanNumber, RecordsTheExactValue) {
    // For decimals the value is sign * mantissa * 2^pow2 * 5^pow5. For example, 1.25e3 = 125 *
    // 10^1 gives pow2 = pow5 = 1. In hexadecimal, 0x1.8p1 = 0x18 * 2^(1-4) = 3, and "0x1e5" reads
    // e and 5 as digits. body is the text without its sign; a rational keeps only its numerator
    // there.
    struct Case {
        const char* text;
        int sign;
        bool infinite, zero, rational;
        std::uint64_t mantissa, denominator;
        int pow2, pow5;
        const char* body;
    };
    const Case cases[] = {
        {"1.25e3", 1, false, false, false, 125, 0, 1, 1, "1.25e3"},
        {"-0.001", -1, false, false, false, 1, 0, -3, -3, "0.001"},
        {"+12.", 1, false, false, false, 12, 0, 0, 0, "12."},
        {".5", 1, false, false, false, 5, 0, -1, -1, ".5"},
        {"1.e5", 1, false, false, false, 1, 0, 5, 5, "1.e5"},
        {"007E-02", 1, false, false, false, 7, 0, -2, -2, "007E-02"},
        {"0x1.8p1", 1, false, false, false, 0x18, 0, -3, 0, "0x1.8p1"},
        {"-0XA.bP-2", -1, false, false, false, 0xab, 0, -6, 0, "0XA.bP-2"},
        {"0x.8", 1, false, false, false, 8, 0, -4, 0, "0x.8"},
        {"0x1e5", 1, false, false, false, 0x1e5, 0, 0, 0, "0x1e5"},
        {"3/4", 1, false, false, true, 3, 4, 0, 0, "3"},
        {"-0/7", -1, false, true, true, 0, 7, 0, 0, "0"},
        {"-0", -1, false, true, false, 0, 0, 0, 0, "0"},
        {"0.000e7", 1, false, true, false, 0, 0, 4, 4, "0.000e7"},
        {"inf", 1, true, false, false, 0, 0, 0, 0, "inf"},
        {"-INFINITY", -1, true, false, false, 0, 0, 0, 0, "INFINITY"},
        {"+Inf", 1, true, false, false, 0, 0, 0, 0, "Inf"},
    };
    int count = 0;
    for (const Case& c : cases) {
        const NumberToken t = scan_number(c.text);
        ASSERT_TRUE(t.valid) << c.text;
        EXPECT_EQ(t.sign, c.sign) << c.text;
        EXPECT_EQ(t.is_infinite, c.infinite) << c.text;
        EXPECT_EQ(t.is_zero, c.zero) << c.text;
        EXPECT_EQ(t.is_rational, c.rational) << c.text;
        EXPECT_EQ(t.text, c.body) << c.text;
        // Infinite and zero tokens skip the mantissa and exponent checks.
        if (!c.infinite && !c.zero) {
            EXPECT_EQ(compare(t.mantissa, BigUInt(c.mantissa)), 0) << c.text;
            EXPECT_EQ(compare(t.denominator, BigUInt(c.denominator)), 0) << c.text;
            EXPECT_EQ(t.pow2, c.pow2) << c.text;
            EXPECT_EQ(t.pow5, c.pow5) << c.text;
        }
        // None of these short texts drops a nonzero digit.
        EXPECT_FALSE(t.sticky) << c.text;
        ++count;
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(scan_number("12/345").denominator_text, "345");
}

TEST(ScanNumber, LongSignificandKeepsLeadingDigitsAndASticky) {
    // 1000 significant digits: 1, then 998 zeros, then 7.
    const std::string digits = cat("1", std::string(998, '0'), "7");
    // The digits past what scan_number keeps include the final 7. That nonzero dropped digit must
    // set sticky.
    const NumberToken t = scan_number(cat("0.000", digits));
    ASSERT_TRUE(t.valid);
    EXPECT_TRUE(t.sticky);
    EXPECT_FALSE(t.out_of_range);
    // Trailing zeros alone are no reason for a sticky flag.
    const NumberToken z = scan_number(cat("1", std::string(5000, '0'), "e-5000"));
    ASSERT_TRUE(z.valid);
    EXPECT_FALSE(z.sticky);
    EXPECT_EQ(convert(z.text).lo, 1.0);
    EXPECT_EQ(convert(z.text).hi, 1.0);
    // Exponents beyond the saturation bound mark the token out of range.
    EXPECT_TRUE(scan_number("1e999999999999999999999").out_of_range);
    EXPECT_TRUE(scan_number("1e-999999999999999999999").out_of_range);
}

// ---------------------------------------------------------------- conversion

TEST(ConvertNumber, EdgeCases) {
    struct Case {
        const char* text;
        double lo, hi;
    };
    // Exact texts expect lo == hi, and inexact ones expect adjacent doubles. "9007199254740993" is
    // 2^53 + 1, between 2^53 and 2^53 + 2. "0x1.8p-1074" is 1.5 * TINY, giving [TINY, 2 * TINY].
    // The long decimal row spells MAXD exactly.
    const Case cases[] = {
        {"0.1", 0x1.9999999999999p-4, 0x1.999999999999ap-4},
        {"-0.1", -0x1.999999999999ap-4, -0x1.9999999999999p-4},
        {"0.5", 0.5, 0.5},
        {"1e5", 1e5, 1e5},
        {"0x1.8p1", 3.0, 3.0},
        {"3/4", 0.75, 0.75},
        {"1/3", 0x1.5555555555555p-2, 0x1.5555555555556p-2},
        {"-1/3", -0x1.5555555555556p-2, -0x1.5555555555555p-2},
        {"1e400", MAXD, INF},
        {"-1e400", -INF, -MAXD},
        {"1e-400", 0.0, TINY},
        {"4.9406564584124654e-324", 0.0, TINY},
        {"inf", INF, INF},
        {"INFINITY", INF, INF},
        {"+Inf", INF, INF},
        {"-inf", -INF, -INF},
        {"-0", 0.0, 0.0},
        {"0/7", 0.0, 0.0},
        {"1.7976931348623157e308", std::nextafter(MAXD, 0.0), MAXD},  // just below MAXD
        {"1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715404"
         "5895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394"
         "2304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368",
         MAXD, MAXD},
        {"1.7976931348623158e308", MAXD, INF},
        {"0x1.fffffffffffff8p1023", MAXD, INF},
        {"0x1p-1074", TINY, TINY},
        {"0x1p-1075", 0.0, TINY},
        {"0x1.0000000000001p-1075", 0.0, TINY},
        {"0x1.8p-1074", TINY, 2 * TINY},
        {"2.4703282292062327e-324", 0.0, TINY},  // just below half of 2^-1074
        {"2.2250738585072014e-308", 0x1p-1022, 0x1.0000000000001p-1022},  // just above 2^-1022
        {"9007199254740993", 0x1p53, 0x1.0000000000001p53},  // halfway between 2^53 and 2^53 + 2
        {"1e1000000", MAXD, INF},
        {"1e-1000000", 0.0, TINY},
        {"1e99999999999999999999999", MAXD, INF},
        {"-1e-99999999999999999999999", -TINY, 0.0},
    };
    int count = 0;
    for (const Case& c : cases) {
        const Pair r = convert(c.text);
        // Adding 0.0 turns -0.0 into +0.0, so these rows ignore the sign of a zero. That sign is
        // checked separately for -1e-400 below.
        EXPECT_TRUE(same_bits(r.lo + 0.0, c.lo + 0.0) && same_bits(r.hi + 0.0, c.hi + 0.0))
            << c.text << ": got " << r.lo << ", " << r.hi;
        ++count;
    }
    EXPECT_GT(count, 0);
    // A rational whose denominator overflows binary64: 1 / 10^330.
    const Pair tiny = convert(cat("1/1", std::string(330, '0')));
    EXPECT_EQ(tiny.lo, 0.0);
    EXPECT_EQ(tiny.hi, TINY);
    const Pair huge = convert(cat("1", std::string(400, '0'), "/3"));
    EXPECT_EQ(huge.lo, MAXD);
    EXPECT_EQ(huge.hi, INF);
    // A tiny negative number keeps a -0 upper value; the literal parser stores +0.
    const Pair neg = convert("-1e-400");
    // The upper bound must be -0.0 bit for bit, not +0.0.
    EXPECT_EQ(neg.lo, -TINY);
    EXPECT_TRUE(same_bits(neg.hi, -0.0));
    // Several hundred digits that spell a binary64 value exactly: 2^-1074.
    Mpz five;
    // 5^1074 * 10^-1074 = 2^-1074 exactly, so both bounds are TINY.
    mpz_ui_pow_ui(five.z, 5, 1074);
    const Pair exact = convert(five.str() + "e-1074");
    EXPECT_EQ(exact.lo, TINY);
    EXPECT_EQ(exact.hi, TINY);
}

TEST(ConvertNumber, ExponentBeyondAMillionIsHandledExactly) {
    // 10^-(2000001) * 10^2000001 = 1: the exponent and the digit count cancel.
    const std::string one = cat("0.", std::string(2'000'000, '0'), "1e2000001");
    const Pair r = convert(one);
    EXPECT_EQ(r.lo, 1.0);
    EXPECT_EQ(r.hi, 1.0);
    const std::string tenth = cat("1", std::string(1'500'000, '0'), "e-1500001");
    const Pair t = convert(tenth);
    EXPECT_EQ(t.lo, 0x1.9999999999999p-4);
    EXPECT_EQ(t.hi, 0x1.999999999999ap-4);
}

TEST(CompareScaled, SignsAroundExactValues) {
    // 10 = 10 * 2^0 * 5^0 against 10, its neighbours and +inf.
    const BigUInt ten(10);
    // compare_scaled(m, pow2, pow5, d) gives the sign of m * 2^pow2 * 5^pow5 - d. +inf is above
    // every finite value, and zero is below 1.
    EXPECT_EQ(compare_scaled(ten, 0, 0, 10.0), 0);
    EXPECT_EQ(compare_scaled(ten, 0, 0, std::nextafter(10.0, 0.0)), 1);
    EXPECT_EQ(compare_scaled(ten, 0, 0, std::nextafter(10.0, INF)), -1);
    EXPECT_EQ(compare_scaled(ten, 0, 0, INF), -1);
    EXPECT_EQ(compare_scaled(BigUInt(), 0, 0, 1.0), -1);
    // 1 * 5^-1 * 2^-1 = 0.1 lies between the two binary64 neighbours.
    EXPECT_EQ(compare_scaled(BigUInt(1), -1, -1, 0x1.9999999999999p-4), 1);
    EXPECT_EQ(compare_scaled(BigUInt(1), -1, -1, 0x1.999999999999ap-4), -1);
    // 2^-1074 and its decimal expansion.
    EXPECT_EQ(compare_scaled(BigUInt(1), -1074, 0, TINY), 0);
    EXPECT_EQ(compare_scaled(BigUInt(3), -1075, 0, TINY), 1);
    // compare_rational(p, q, d) gives the sign of p / q - d. 6/8 equals 0.75 without reducing
    // first.
    EXPECT_EQ(compare_rational(BigUInt(1), BigUInt(3), 0x1.5555555555555p-2), 1);
    EXPECT_EQ(compare_rational(BigUInt(1), BigUInt(3), 0x1.5555555555556p-2), -1);
    EXPECT_EQ(compare_rational(BigUInt(6), BigUInt(8), 0.75), 0);
    EXPECT_EQ(compare_rational(BigUInt(6), BigUInt(8), INF), -1);
    EXPECT_EQ(compare_rational(BigUInt(1), BigUInt(1), TINY), 1);
}

// ---------------------------------------------------------------- against MPFR

// Random number texts whose exact values are known to GMP, with random
// cosmetic variation (point position, leading and trailing zeros, exponent
// letter case and sign).
class TextMaker {
public:
    // rng_ shapes the texts. draw_ gets a second seed derived from the same stream.
    explicit TextMaker(std::uint64_t stream) : rng_(stream), draw_(stream * 7 + 1) {}

    std::uint64_t next() { return rng_(); }
    // Uses a modulo, so n must be nonzero. Every call in this file passes at least 1.
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }

    // A finite positive binary64 value drawn from the hard regions.
    double positive_double() {
        for (;;) {
            // draw_.any() may give zero, infinities or NaN; these are redrawn. fabs drops the
            // sign.
            const double x = std::fabs(draw_.any());
            if (x != 0 && std::isfinite(x)) return x;
        }
    }

    std::string random_digits(std::size_t n, bool first_nonzero = true) {
        std::string s(n, '0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('0' + below(10));
        // Only the first digit is forced nonzero, so n is the count of significant digits.
        if (first_nonzero && n > 0 && s[0] == '0') s[0] = static_cast<char>('1' + below(9));
        return s;
    }

    // The value digits * 10^exp written with a point somewhere, optional zeros
    // and an exponent.
    std::string decimal(std::string digits, long exp) {
        // A quarter of the time, z zeros are appended and exp drops by z, keeping the value
        // unchanged. A third of those times z is 100 to 1599; otherwise it is 0 to 4.
        if (below(4) == 0) {  // trailing zeros moved out of the exponent
            const std::size_t z = below(3) == 0 ? 100 + below(1500) : below(5);
            digits.append(z, '0');
            exp -= static_cast<long>(z);
        }
        const std::size_t point = below(digits.size() + 1);
        std::string s;
        if (below(3) == 0) s.append(below(4), '0');  // leading zeros
        s += digits.substr(0, point);
        // A point at the very end is still written half the time, giving forms like "12.".
        if (point < digits.size() || below(2)) {
            s += '.';
            s += digits.substr(point);
        }
        // Example: digits "125", exp 0, point 1 gives "1.25", and exp becomes 0 + 3 - 1 = 2. That
        // yields "1.25e2" = 125.
        exp += static_cast<long>(digits.size() - point);
        // A zero exponent is written only half the time.
        if (exp != 0 || below(2)) {
            s += below(2) ? "e" : "E";
            if (exp >= 0 && below(2)) s += "+";
            s += std::to_string(exp);
        }
        return s;
    }

    std::string hexadecimal(const std::string& hexdigits, long exp2) {
        const std::size_t point = below(hexdigits.size() + 1);
        std::string s = below(2) ? "0x" : "0X";
        if (below(4) == 0) s += "00";
        s += hexdigits.substr(0, point);
        if (point < hexdigits.size() || below(2)) {
            s += '.';
            s += hexdigits.substr(point);
        }
        // Each hex digit after the point is worth 4 bits. Example: "18" with point 1 and exp2 -3
        // gives "0x1.8p1" = 3.
        exp2 += 4 * static_cast<long>(hexdigits.size() - point);
        if (exp2 != 0 || below(2)) {
            s += below(2) ? "p" : "P";
            if (exp2 >= 0 && below(2)) s += "+";
            s += std::to_string(exp2);
        }
        return s;
    }

    std::string sign() {
        const auto k = below(4);
        // "-" and "+" each come a quarter of the time; no sign comes half the time.
        return k == 0 ? "-" : k == 1 ? "+" : "";
    }

private:
    std::mt19937_64 rng_;
    oracle::Draw draw_;
};

// x = m * 2^e exactly, m odd or zero.
void split(double x, Mpz& m, long& e) {
    // frexp gives f in [0.5, 1), so f * 2^53 is an exact integer, also for subnormals. Trailing
    // zero bits are then moved into e. Example: 3 gives f = 0.75 and ex = 2, so mi = 3 * 2^51 and
    // e = -51, which strips to mi = 3 and e = 0.
    int ex = 0;
    const double f = std::frexp(x, &ex);
    auto mi = static_cast<std::uint64_t>(std::ldexp(f, 53));
    e = ex - 53;
    while (mi != 0 && (mi & 1) == 0) mi >>= 1, ++e;
    mpz_set_ui(m.z, 0);
    mpz_import(m.z, 1, -1, sizeof mi, 0, 0, &mi);
}

// Decimal digits D and exponent X with m * 2^e = D * 10^X exactly.
void exact_decimal(const Mpz& m, long e, std::string& digits, long& exp10) {
    // For e < 0, m * 2^e = m * 5^-e * 10^e, so the digits are m * 5^-e. Example: 0.75 = 3 * 2^-2
    // gives digits "75" and exp10 -2.
    Mpz v;
    if (e >= 0) {
        mpz_mul_2exp(v.z, m.z, static_cast<mp_bitcnt_t>(e));
        exp10 = 0;
    } else {
        mpz_ui_pow_ui(v.z, 5, static_cast<unsigned long>(-e));
        mpz_mul(v.z, v.z, m.z);
        exp10 = e;
    }
    digits = v.str();
}

// One random number text of a random kind. Rational texts also report their parts.
struct Sample {
    // p and q are set only for rational samples. negative lets the oracle build the signed
    // quotient.
    std::string text;
    bool rational = false;
    std::string p, q;
    bool negative = false;
};

Sample make_sample(TextMaker& g) {
    Sample s;
    const std::string sign = g.sign();
    s.negative = sign == "-";
    Mpz m;
    long e = 0;
    std::string digits;
    long exp10 = 0;
    // Twelve kinds: 0 is printf decimal, 1 exact, 2-3 midpoint, 4-5 random digits, 6 printf
    // hexadecimal, 7 constructed hexadecimal, and 8-11 rationals. So a third of the samples are
    // rationals.
    switch (g.below(12)) {
        case 0: {  // nearest-value text with 1 to 25 significant digits
            char buf[64];
            // A precision of 0 to 24 after the point gives 1 to 25 significant digits.
            std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(g.below(25)), g.positive_double());
            s.text = sign + buf;
            break;
        }
        case 1: {  // a binary64 value written out exactly
            split(g.positive_double(), m, e);
            exact_decimal(m, e, digits, exp10);
            s.text = sign + g.decimal(digits, exp10);
            break;
        }
        case 2:
        case 3: {  // halfway between two neighbours, exactly, or nudged by one unit far out
            split(g.positive_double(), m, e);
            mpz_mul_2exp(m.z, m.z, 1);
            // The value is x + 2^(e-1), half of x's lowest set bit above x.
            mpz_add_ui(m.z, m.z, 1);  // (2m + 1) * 2^(e - 1)
            exact_decimal(m, e - 1, digits, exp10);
            const auto nudge = g.below(3);
            if (nudge != 0) {
                // Two thirds of the time the value is scaled by 10^extra, with one unit added or
                // subtracted. This moves it just off the midpoint by 10^(exp10 - extra). extra is
                // 900 to 1099 a quarter of the time, otherwise 1 to 30.
                const std::size_t extra = g.below(4) == 0 ? 900 + g.below(200) : 1 + g.below(30);
                Mpz d(digits);
                // m is no longer needed after exact_decimal, so it holds 10^extra.
                mpz_ui_pow_ui(m.z, 10, extra);
                mpz_mul(d.z, d.z, m.z);
                if (nudge == 1)
                    mpz_add_ui(d.z, d.z, 1);
                else
                    mpz_sub_ui(d.z, d.z, 1);
                digits = d.str();
                exp10 -= static_cast<long>(extra);
            }
            s.text = sign + g.decimal(digits, exp10);
            break;
        }
        case 4:
        case 5: {  // random significand, short or long, anywhere from deep subnormal to overflow
            const auto kind = g.below(10);
            // Half the samples have 1 to 20 digits, 30% have 20 to 119, and 20% have 700 to 1099.
            const std::size_t n = kind < 5 ? 1 + g.below(20) : kind < 8 ? 20 + g.below(100) : 700 + g.below(400);
            digits = g.random_digits(n);
            const long magnitude = static_cast<long>(g.below(680)) - 345;  // 10^-345 .. 10^335
            // The exponent puts the leading digit at 10^magnitude. Example: n = 3, magnitude 0
            // gives exponent -2, so d.dd.
            s.text = sign + g.decimal(digits, magnitude - static_cast<long>(n) + 1);
            break;
        }
        case 6: {  // the hexadecimal form of a binary64 value
            char buf[64];
            std::snprintf(buf, sizeof buf, "%a", g.positive_double());
            s.text = sign + buf;
            break;
        }
        case 7: {  // hexadecimal halfway values, random and long hexadecimal significands
            std::string hex;
            long exp2 = 0;
            if (g.below(2)) {
                split(g.positive_double(), m, e);
                mpz_mul_2exp(m.z, m.z, 1);
                // A third of the time this gives 2m, exactly x. Otherwise it gives the value half
                // of x's lowest set bit above x.
                mpz_add_ui(m.z, m.z, g.below(3) == 0 ? 0 : 1);
                // A third of the time, 200 more bits are appended ending in a 1, so the value sits
                // just above that point.
                if (g.below(3) == 0) {
                    mpz_mul_2exp(m.z, m.z, 200);
                    mpz_add_ui(m.z, m.z, 1);
                    e -= 200;
                }
                hex = m.str(16);
                // exp2 = e - 1 compensates for doubling m.
                exp2 = e - 1;
            } else {
                const std::size_t n = g.below(3) == 0 ? 30 + g.below(60) : 1 + g.below(20);
                for (std::size_t i = 0; i < n; ++i) hex += "0123456789abcdef"[g.below(16)];
                if (hex[0] == '0') hex[0] = '1';
                // With a leading digit of at least 1, the value is about 2^(4n + exp2). That
                // places it roughly between 2^-1150 and 2^1050.
                exp2 = static_cast<long>(g.below(2200)) - 1150 - 4 * static_cast<long>(n);
            }
            s.text = sign + g.hexadecimal(hex, exp2);
            break;
        }
        default: {  // rationals
            s.rational = true;
            const auto kind = g.below(6);
            // p = m * c and q = c, with 2^|e| on whichever side e calls for. So p / q = m * 2^e =
            // x exactly, while c is a common factor to cancel.
            if (kind == 0) {  // p/q exactly a binary64 value, with a common factor
                split(g.positive_double(), m, e);
                Mpz c(g.random_digits(1 + g.below(30))), p, q;
                mpz_mul(p.z, m.z, c.z);
                mpz_set(q.z, c.z);
                if (e >= 0)
                    mpz_mul_2exp(p.z, p.z, static_cast<mp_bitcnt_t>(e));
                else
                    mpz_mul_2exp(q.z, q.z, static_cast<mp_bitcnt_t>(-e));
                s.p = p.str();
                s.q = q.str();
            } else if (kind == 1) {  // parts that overflow binary64, quotient anywhere
                const std::size_t np = 1 + g.below(700), nq = 1 + g.below(700);
                s.p = g.random_digits(np);
                s.q = g.random_digits(nq);
            } else if (kind == 2 && g.below(8) == 0) {  // long parts, compared digit by digit
                s.p = g.random_digits(790 + g.below(400));
                s.q = g.random_digits(790 + g.below(400));
                if (g.below(2)) {  // an exact multiple of the denominator times a power of two
                    Mpz q(s.q), p;
                    mpz_mul_ui(p.z, q.z, 3 + 2 * g.below(1000));
                    mpz_mul_2exp(p.z, p.z, g.below(60));
                    s.p = p.str();
                }
            } else {
                // An eighth of the time the numerator may start with 0, and it may even be all
                // zeros.
                s.p = g.random_digits(1 + g.below(25), g.below(8) != 0);
                s.q = g.random_digits(1 + g.below(25));
            }
            // A sixth of the time "000" is prefixed to p; it is part of the text but not of the
            // oracle's p.
            if (g.below(6) == 0) s.p = cat("000", s.p);
            s.text = cat(sign, s.p, "/", s.q);
        }
    }
    return s;
}

TEST(ConvertNumber, MatchesMpfrOnRandomTexts) {
    TextOracle oracle;
    // The fixed stream repeats the same 120,000 samples on every run.
    TextMaker maker(20261214);
    int checked = 0;
    for (int i = 0; i < 120'000; ++i) {
        const Sample s = make_sample(maker);
        Pair expect{};
        if (s.rational) {
            // An all-zero numerator expects [0, 0] directly instead of asking the oracle.
            expect = s.p.find_first_not_of('0') == std::string::npos ? Pair{0.0, 0.0}
                                                                     : oracle.rational(s.p, s.q, s.negative);
        } else {
            // Non-rational texts must be fully read by MPFR.
            ASSERT_TRUE(oracle.number(s.text, expect)) << s.text;
        }
        const NumberBounds got = convert_number(scan_number(s.text));
        ASSERT_TRUE(got.ok) << s.text;
        ASSERT_TRUE(oracle::same(got.lower, expect.lo) && oracle::same(got.upper, expect.hi))
            << s.text << "\n got " << got.lower << ", " << got.upper << "\n expected " << expect.lo << ", "
            << expect.hi;
        ++checked;
    }
    EXPECT_GE(checked, 100'000);
}

TEST(ConvertNumber, MillionDigitTextsMatchMpfr) {
    TextOracle oracle;
    TextMaker g(77);
    const std::size_t n = 1'000'000;
    // The digit strings are drawn in order from the seeded maker.
    std::vector<std::string> texts;
    texts.push_back(cat("0.", g.random_digits(n)));                                    // random digits
    texts.push_back(g.random_digits(n) + "e-1000300");                             // near the subnormal range
    texts.push_back(g.random_digits(n) + "e-999700");                              // near overflow
    texts.push_back(cat("1", std::string(n, '0'), "e-1000000"));                      // exactly 1, trailing zeros
    texts.push_back(cat("0.", std::string(n, '0'), "15e1000001"));                    // leading zeros: 1.5
    // 9007199254740993 * 10^n * 10^-n = 2^53 + 1, exactly between 2^53 and 2^53 + 2. The next two
    // texts move it one digit above and below that tie.
    texts.push_back(cat("9007199254740993", std::string(n, '0'), "e-", std::to_string(n)));  // a tie, exact
    texts.push_back(cat("9007199254740993", std::string(n, '0'), "1e-", std::to_string(n + 1)));  // just above it
    texts.push_back(cat("9007199254740992", std::string(n, '9'), "e-", std::to_string(n)));  // just below it
    texts.push_back(cat("0x1.", std::string(n, '8')));                                 // long hexadecimal
    // "0x1" followed by n zero hex digits is 16^n = 2^(4n), and times 2^-4n it is exactly 1.
    texts.push_back(cat("0x1", std::string(n, '0'), "p-", std::to_string(4 * n)));   // exactly 1
    int count = 0;
    for (const std::string& text : texts) {
        Pair expect{};
        // Only the first 40 characters are printed on failure.
        ASSERT_TRUE(oracle.number(text, expect)) << text.substr(0, 40);
        const Pair got = convert(text);
        EXPECT_TRUE(oracle::same(got.lo, expect.lo) && oracle::same(got.hi, expect.hi))
            << text.substr(0, 40) << "... got " << got.lo << ", " << got.hi;
        ++count;
    }
    EXPECT_GT(count, 0);

    // Rationals with million-digit parts: a random quotient and an exact one.
    const std::string q = g.random_digits(n);
    const std::string p = g.random_digits(n);
    Mpz qz(q), pz;
    mpz_mul_ui(pz.z, qz.z, 5);
    // p_exact = 5q, so p_exact / q = 5 exactly. The checks below expect both bounds to be 5.0.
    const std::string p_exact = pz.str();  // p / q = 5
    for (const std::string& num : {p, p_exact}) {
        const Pair expect = oracle.rational(num, q, false);
        const Pair got = convert(cat(num, "/", q));
        EXPECT_TRUE(oracle::same(got.lo, expect.lo) && oracle::same(got.hi, expect.hi))
            << "rational: got " << got.lo << ", " << got.hi;
    }
    const Pair five = convert(cat(p_exact, "/", q));
    EXPECT_EQ(five.lo, 5.0);
    EXPECT_EQ(five.hi, 5.0);
}

TEST(ConvertNumber, ConcurrentConversionsShareTheLocale) {
    // Four threads each convert "0.1" 200 times at once. Each thread writes only its own slot k of
    // ok.
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&ok, k] {
            for (int i = 0; i < 200; ++i) {
                const NumberBounds b = convert_number(scan_number("0.1"));
                ok[static_cast<std::size_t>(k)] += b.ok && b.lower == 0x1.9999999999999p-4 && b.upper == 0x1.999999999999ap-4;
            }
        });
    // All threads are joined before ok is read.
    for (auto& t : threads) t.join();
    for (int v : ok) EXPECT_EQ(v, 200);
    // Repeated calls to c_locale must return the same value.
    EXPECT_EQ(c_locale(), c_locale());
}

}  // namespace
