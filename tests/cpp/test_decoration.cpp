// Decorations: names, implicit and local rules, combination, from_parts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "decorations/from_parts.hpp"
#include "kernel/interval.hpp"

using namespace varnelo;

namespace {

// Any value outside the five enumerators, here 5, -1 and ±2^30, is named "ill".
TEST(Decoration, Names) {
    EXPECT_EQ(decoration_name(Decoration::ill), "ill");
    EXPECT_EQ(decoration_name(Decoration::trv), "trv");
    EXPECT_EQ(decoration_name(Decoration::def), "def");
    EXPECT_EQ(decoration_name(Decoration::dac), "dac");
    EXPECT_EQ(decoration_name(Decoration::com), "com");
    for (int v : {5, -1, 1 << 30, -(1 << 30)}) EXPECT_EQ(decoration_name(static_cast<Decoration>(v)), "ill") << v;
}

// NAI stores the reversed pair [INF, -INF] as its interval.
TEST(Decoration, NaiAndQueries) {
    EXPECT_EQ(NAI.interval.lo, INF);
    EXPECT_EQ(NAI.interval.hi, -INF);
    EXPECT_TRUE(is_nai(NAI));
    EXPECT_FALSE(is_defined(NAI));
    EXPECT_FALSE(is_common(NAI));
    const DecoratedInterval empty_trv{EMPTY, Decoration::trv};
    // An empty interval decorated trv is not NAI, so is_nai must depend on the decoration and not
    // only on emptiness.
    EXPECT_FALSE(is_nai(empty_trv));
    EXPECT_TRUE(is_defined_and_continuous({{1, 2}, Decoration::dac}));
    EXPECT_FALSE(is_defined_and_continuous({{1, 2}, Decoration::def}));
    EXPECT_TRUE(is_defined({{1, 2}, Decoration::def}));
    EXPECT_TRUE(is_common({{1, 2}, Decoration::com}));
}

// A bounded nonempty interval gets com, an unbounded one dac, and the empty one trv.
TEST(Decoration, NewDecoration) {
    EXPECT_EQ(new_decoration({0, 0}), Decoration::com);
    EXPECT_EQ(new_decoration({-INF, 5}), Decoration::dac);
    EXPECT_EQ(new_decoration(ENTIRE), Decoration::dac);
    EXPECT_EQ(new_decoration(EMPTY), Decoration::trv);
}

// local_decoration takes the operand intervals and the result. An empty result gives trv. An
// unbounded or empty operand, or an overflowed result such as [MAXD, INF], caps it at dac. All
// bounded gives com.
TEST(Decoration, LocalRuleAndMinimum) {
    EXPECT_EQ(local_decoration({{1, 2}}, EMPTY), Decoration::trv);
    EXPECT_EQ(local_decoration({{1, 2}, {1, INF}}, {2, INF}), Decoration::dac);
    EXPECT_EQ(local_decoration({{1, 2}, EMPTY}, {1, 2}), Decoration::dac);
    EXPECT_EQ(local_decoration({{1, 2}, {MAXD, MAXD}}, {MAXD, INF}), Decoration::dac);
    EXPECT_EQ(local_decoration({{1, 2}, {3, 4}}, {4, 6}), Decoration::com);
    EXPECT_EQ(min_decoration(Decoration::com, Decoration::def), Decoration::def);
    EXPECT_EQ(min_decoration(Decoration::ill, Decoration::com), Decoration::ill);
    // With the out-of-range value 7, min_decoration returns com.
    EXPECT_EQ(min_decoration(static_cast<Decoration>(7), Decoration::com), Decoration::com);
}

// A decorated operation built on the generic evaluator: the sum of two
// intervals whose endpoints are small integers (exact).
struct ExactAdd : ContinuousEverywhere {
    // The endpoints are small integers, so the sums are exact and need no outward rounding.
    static Interval bare(const Interval& a, const Interval& b) noexcept {
        return is_empty(a) || is_empty(b) ? EMPTY : make_interval(a.lo + b.lo, a.hi + b.hi);
    }
};

// evaluate_decorated runs ExactAdd::bare on the intervals and combines the operand decorations
// with the local decoration, which, judging from the base class name, comes from
// ContinuousEverywhere.
DecoratedInterval exact_add(const DecoratedInterval& x, const DecoratedInterval& y) {
    return evaluate_decorated(ExactAdd{}, x, y);
}

TEST(Decoration, EvaluatedResultTakesTheMinimum) {
    const DecoratedInterval com12{{1, 2}, Decoration::com};
    // The def operand lowers the result to def even though both intervals are bounded.
    auto sum = exact_add(com12, {{3, 4}, Decoration::def});
    EXPECT_EQ(sum.decoration, Decoration::def);
    EXPECT_EQ(exact_add(com12, {{1, INF}, Decoration::dac}).decoration, Decoration::dac);
    EXPECT_EQ(exact_add(com12, {{3, 4}, Decoration::com}).decoration, Decoration::com);
    // A NAI operand makes the whole result NAI with an empty interval.
    const auto with_nai = exact_add(NAI, com12);
    EXPECT_TRUE(is_nai(with_nai) && is_empty(with_nai.interval));
    // An ill value with a nonempty interval keeps computing, decorated ill.
    const auto ill = exact_add(from_parts({1, 2}, "ill"), {{3, 4}, Decoration::com});
    EXPECT_EQ(ill.interval.lo, 4);
    EXPECT_EQ(ill.interval.hi, 6);
    EXPECT_EQ(ill.decoration, Decoration::ill);
}

// Returns the message of the std::invalid_argument thrown by from_parts, or "no error" when it
// accepts the input.
std::string from_parts_error(const Interval& x, const std::string& text) {
    try {
        from_parts(x, text);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}

TEST(FromParts, Validation) {
    EXPECT_EQ(from_parts(EMPTY, "trv").decoration, Decoration::trv);
    EXPECT_FALSE(is_nai(from_parts(EMPTY, "trv")));
    EXPECT_EQ(from_parts({1, INF}, "dac").decoration, Decoration::dac);
    EXPECT_EQ(from_parts({1, 2}, "def").decoration, Decoration::def);
    EXPECT_EQ(from_parts({1, 2}, "com").decoration, Decoration::com);
    // Unlike NAI, this ill value keeps its interval [1,2], and is_nai still reports it as NAI.
    const auto ill = from_parts({1, 2}, "ill");
    EXPECT_TRUE(is_nai(ill));
    EXPECT_EQ(ill.interval.lo, 1);

    // Decorations are validated against the interval: def and dac need a nonempty interval, and
    // com also needs a bounded one. Names are matched exactly and case-sensitively, so "COM", ""
    // and "comm" are rejected.
    EXPECT_EQ(from_parts_error(EMPTY, "def"), "decoration 'def' requires a nonempty interval");
    EXPECT_EQ(from_parts_error(EMPTY, "dac"), "decoration 'dac' requires a nonempty interval");
    EXPECT_EQ(from_parts_error(EMPTY, "com"), "decoration 'com' requires a bounded, nonempty interval");
    EXPECT_EQ(from_parts_error({1, INF}, "com"), "decoration 'com' requires a bounded, nonempty interval");
    EXPECT_EQ(from_parts_error({1, 2}, "COM"), "unknown decoration 'COM' (expected com/dac/def/trv/ill)");
    EXPECT_EQ(from_parts_error({1, 2}, ""), "unknown decoration '' (expected com/dac/def/trv/ill)");
    EXPECT_EQ(from_parts_error({1, 2}, "comm"), "unknown decoration 'comm' (expected com/dac/def/trv/ill)");
}

}  // namespace
