// Branch-free choice between two binary64 values.
#pragma once

#include <bit>
#include <cstdint>

namespace varnelo {

// `if_true` when c holds, `if_false` otherwise, as a blend of bit patterns:
// compilers keep integer masks as data instead of turning the choice into a
// conditional jump, which would mispredict on data whose sign is random.
inline double select(bool c, double if_true, double if_false) noexcept {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(c);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(if_true) & mask) |
                                 (std::bit_cast<std::uint64_t>(if_false) & ~mask));
}

}  // namespace varnelo
