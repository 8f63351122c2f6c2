// IEEE 1788 decorations and the decorated interval value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "kernel/value.hpp"

namespace varnelo {

// Ordered by strength: ill < trv < def < dac < com. Stored as a 32-bit signed
// integer; a value restored from a pickle may be any integer, so every reader
// tolerates values outside 0..4.
enum class Decoration : std::int32_t { ill = 0, trv = 1, def = 2, dac = 3, com = 4 };

constexpr std::int32_t decoration_value(Decoration d) noexcept { return static_cast<std::int32_t>(d); }

// "trv", "def", "dac", "com" for 1..4; "ill" for 0 and every other value.
constexpr std::string_view decoration_name(Decoration d) noexcept {
    constexpr std::string_view names[] = {"trv", "def", "dac", "com"};
    const std::int32_t v = decoration_value(d);
    return (v >= 1 && v <= 4) ? names[v - 1] : std::string_view("ill");
}

struct DecoratedInterval {
    Interval interval;
    Decoration decoration;
};

// Not an Interval.
inline constexpr DecoratedInterval NAI{EMPTY, Decoration::ill};

constexpr DecoratedInterval nai() noexcept { return NAI; }

constexpr Decoration min_decoration(Decoration a, Decoration b) noexcept {
    return decoration_value(b) < decoration_value(a) ? b : a;
}

// Implicit decoration of a bare interval: trv if empty, com if bounded, dac otherwise.
constexpr Decoration new_decoration(const Interval& x) noexcept {
    if (is_empty(x)) return Decoration::trv;
    return is_bounded(x) ? Decoration::com : Decoration::dac;
}

constexpr DecoratedInterval with_new_decoration(const Interval& x) noexcept { return {x, new_decoration(x)}; }

// Local decoration of an operation that is defined and continuous everywhere:
// trv for an empty result; dac if an input is empty or unbounded; otherwise
// com for a bounded result and dac for one that overflowed.
constexpr Decoration local_decoration(std::initializer_list<Interval> inputs, const Interval& result) noexcept {
    if (is_empty(result)) return Decoration::trv;
    for (const Interval& x : inputs)
        if (is_empty(x) || !is_bounded(x)) return Decoration::dac;
    return is_bounded(result) ? Decoration::com : Decoration::dac;
}

// Decorated evaluation, the one pattern behind every decorated operation: the
// bare operation on the input intervals, then the minimum of the local
// decoration and every input's decoration. An operation is a value `op` with
// `op.bare(intervals...)` and `op.local(result, intervals...)`; its row in
// kernel/decorated.hpp names both.
template <class Operation, class... Decorated>
constexpr DecoratedInterval evaluate_decorated(const Operation& op, const Decorated&... xs) noexcept {
    const Interval r = op.bare(xs.interval...);
    Decoration d = op.local(r, xs.interval...);
    ((d = min_decoration(d, xs.decoration)), ...);
    return {r, d};
}

// Local rule of an operation that is defined and continuous everywhere.
struct ContinuousEverywhere {
    template <class... Intervals>
    static constexpr Decoration local(const Interval& r, const Intervals&... in) noexcept {
        return local_decoration({in...}, r);
    }
};

// Local rule of an operation that certifies nothing about a function (set
// operations, cancellative and reverse operations): trv, so the result is
// trv, or ill from an ill input; the interval is computed all the same.
struct CertifiesNothing {
    template <class... Intervals>
    static constexpr Decoration local(const Interval&, const Intervals&...) noexcept {
        return Decoration::trv;
    }
};

constexpr bool is_common(const DecoratedInterval& x) noexcept { return x.decoration == Decoration::com; }
constexpr bool is_defined_and_continuous(const DecoratedInterval& x) noexcept {
    return decoration_value(x.decoration) >= decoration_value(Decoration::dac);
}
constexpr bool is_defined(const DecoratedInterval& x) noexcept {
    return decoration_value(x.decoration) >= decoration_value(Decoration::def);
}
constexpr bool is_nai(const DecoratedInterval& x) noexcept { return x.decoration == Decoration::ill; }

}  // namespace varnelo
