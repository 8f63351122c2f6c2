// Comparison and printing of kernel intervals for the tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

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

}  // namespace testing_support
