// The buffers of one operand or result of an array loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/interval.hpp"

namespace varnelo::array {

// One operand: n elements, or a single element repeated (step 0).
struct Operand {
    const double* lo;
    const double* hi;
    const std::uint8_t* decoration;  // null for bare operands
    std::size_t step;                // 1, or 0 for a repeated element

    Interval interval(std::size_t i) const noexcept { return {lo[i * step], hi[i * step]}; }
    DecoratedInterval decorated(std::size_t i) const noexcept {
        return {interval(i), static_cast<Decoration>(decoration[i * step])};
    }
};

struct Output {
    double* lo;
    double* hi;
    std::uint8_t* decoration;  // null for bare results
};

}  // namespace varnelo::array
