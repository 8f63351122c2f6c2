// Comparison and printing of kernel intervals for the tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "kernel/interval.hpp"
#include "oracle.hpp"

namespace varnelo {

inline std::ostream& operator<<(std::ostream& os, const Interval& x) {
    const auto flags = os.flags();
    os << std::hexfloat << "[" << x.lo << ", " << x.hi << "]";
    os.flags(flags);
    return os;
}

inline std::ostream& operator<<(std::ostream& os, const DecoratedInterval& x) {
    return os << x.interval << "_" << decoration_name(x.decoration);
}

}  // namespace varnelo

namespace testing_support {

using varnelo::Interval;

// Same bits in both endpoints: tells +0 from -0 and requires the one stored
// form of the empty set.
inline bool identical(const Interval& x, const Interval& y) {
    return std::bit_cast<std::uint64_t>(x.lo) == std::bit_cast<std::uint64_t>(y.lo) &&
           std::bit_cast<std::uint64_t>(x.hi) == std::bit_cast<std::uint64_t>(y.hi);
}

// The stored-value invariant: EMPTY, or lo <= hi with lo != +inf, hi != -inf
// and no -0 endpoint.
inline bool canonical(const Interval& x) {
    if (identical(x, varnelo::EMPTY)) return true;
    return x.lo <= x.hi && x.lo != varnelo::INF && x.hi != -varnelo::INF && !(x.lo == 0 && std::signbit(x.lo)) &&
           !(x.hi == 0 && std::signbit(x.hi));
}

inline Interval to_interval(const oracle::Endpoints& e) { return {e.lo, e.hi}; }

// Same set: both empty, or the same endpoints (+0 and -0 alike).
inline bool same_interval(const Interval& a, const Interval& b) {
    if (varnelo::is_empty(a) || varnelo::is_empty(b)) return varnelo::is_empty(a) && varnelo::is_empty(b);
    return a.lo == b.lo && a.hi == b.hi;
}

inline bool has_negative_zero(const Interval& x) {
    return (x.lo == 0 && std::signbit(x.lo)) || (x.hi == 0 && std::signbit(x.hi));
}

// Hexadecimal endpoints for failure messages.
inline std::string show(const Interval& x) {
    if (varnelo::is_empty(x)) return "EMPTY";
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%a, %a]", x.lo, x.hi);
    return buf;
}

// Tightness checks: a result against the exact bounds of the result set,
// rounded outward (or the empty set).
struct Expected {
    bool empty;
    double lo, hi;
};

inline ::testing::AssertionResult matches(const Interval& got, const Expected& e) {
    if (!canonical(got)) return ::testing::AssertionFailure() << "not canonical: " << got;
    if (e.empty) {
        if (identical(got, varnelo::EMPTY)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected EMPTY, got " << got;
    }
    if (oracle::same(got.lo, e.lo) && oracle::same(got.hi, e.hi)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", exact bounds rounded outward "
                                         << Interval{e.lo, e.hi};
}

// `cases` random operand pairs: unrelated random intervals, or a partner whose
// endpoints lead to cancellation, underflow or overflow against the first
// operand's. `check(x, y)` returns an AssertionResult; the first failures are
// reported with their operands.
template <class Check>
void random_pairs(std::uint64_t stream, int cases, Check check) {
    oracle::IntervalDraw draw(stream);
    long failures = 0;
    for (int i = 0; i < cases; ++i) {
        const oracle::Endpoints xe = draw.any();
        const oracle::Endpoints ye = (i % 2) ? draw.any() : draw.partner(xe);
        const Interval x = to_interval(xe), y = to_interval(ye);
        const ::testing::AssertionResult r = check(x, y);
        if (!r && ++failures <= 10) ADD_FAILURE() << "x = " << x << ", y = " << y << ": " << r.message();
    }
    EXPECT_EQ(failures, 0);
}

// Makes the kernel call the given CORE-MATH variant while in scope.
class UsingVariant {
public:
    explicit UsingVariant(const varnelo::coremath::Table& variant) : saved_(varnelo::coremath::active) {
        varnelo::coremath::active = variant;
    }
    ~UsingVariant() { varnelo::coremath::active = saved_; }
    UsingVariant(const UsingVariant&) = delete;
    UsingVariant& operator=(const UsingVariant&) = delete;

private:
    varnelo::coremath::Table saved_;
};

}  // namespace testing_support
