// The stored form of an array element restored from a pickled state, as the
// scalar classes' __setstate__ stores theirs: any pair of doubles becomes its
// canonical interval (EMPTY for a NaN, lo > hi or an infinite point; zeros as
// +0) and any decoration code outside 0..4 becomes ill.
#pragma once

#include <cstdint>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo::array {

inline Interval restored_interval(double lo, double hi) noexcept { return make_interval(lo, hi); }

inline std::uint8_t restored_decoration(std::int64_t code) noexcept {
    return code >= 0 && code <= 4 ? static_cast<std::uint8_t>(code) : static_cast<std::uint8_t>(Decoration::ill);
}

}  // namespace varnelo::array
