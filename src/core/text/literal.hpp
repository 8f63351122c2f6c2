// Interval literals. Bare: "[a, b]", "[a]", "a", "[a,]", "[, b]", "[]",
// "[empty]", "[entire]" and the uncertain forms "m?", "m?r", "m??" with an
// optional direction "u" or "d" and exponent. Decorated: a bare literal with
// an optional "_dec" suffix, or "nai". Every number is converted with outward
// rounding (its lower value for a lower bound, its upper value for an upper
// bound), so the result is the tightest interval containing the literal's set.
#pragma once

#include <optional>
#include <string_view>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo {

// The interval a bare literal denotes, or nothing when the text is not one.
// Whitespace is the space and the tab only.
std::optional<Interval> parse_interval_literal(std::string_view text);

// The decorated interval a decorated literal denotes. An unknown or invalid
// decoration gives NAI; a body that is not a bare literal throws
// std::invalid_argument("malformed decorated interval literal: '<text>'").
DecoratedInterval parse_decorated_literal(std::string_view text);

// Whether the text of a bare literal itself asks for an infinite bound ("inf",
// "entire", "??", or an empty side of a bracketed pair), as opposed to a
// finite number that overflowed.
bool literal_has_explicit_infinity(std::string_view body);

}  // namespace varnelo
