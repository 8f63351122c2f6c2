/*
 * Pairs an interval with a decoration named by text, accepting only the five exact lowercase names
 * and checking that the interval meets what the chosen decoration demands before returning the
 * pair.
 */
#include "decorations/from_parts.hpp"

#include <stdexcept>
#include <string>

namespace varnelo {

DecoratedInterval from_parts(const Interval& x, std::string_view text) {
    if (text == "com") {
        if (!is_common(x)) throw std::invalid_argument("decoration 'com' requires a bounded, nonempty interval");
        return {x, Decoration::com};
    }
    if (text == "dac" || text == "def") {
        if (is_empty(x))
            throw std::invalid_argument("decoration '" + std::string(text) + "' requires a nonempty interval");
        return {x, text == "dac" ? Decoration::dac : Decoration::def};
    }
    if (text == "trv") return {x, Decoration::trv};
    // ill is taken with any interval, empty or not, and keeps it unchanged, as trv does.
    if (text == "ill") return {x, Decoration::ill};
    throw std::invalid_argument("unknown decoration '" + std::string(text) + "' (expected com/dac/def/trv/ill)");
}

}  // namespace varnelo
