// Validated pairing of an interval with a decoration given as text.
#pragma once

#include <string_view>

#include "decorations/decoration.hpp"

namespace varnelo {

// Pairs x with the decoration named by `text` ("com", "dac", "def", "trv" or
// "ill", exactly). Throws std::invalid_argument (ValueError in Python) for an
// unknown name, for com on an empty or unbounded x, and for dac or def on an
// empty x. "ill" keeps x as it is.
DecoratedInterval from_parts(const Interval& x, std::string_view text);

}  // namespace varnelo
