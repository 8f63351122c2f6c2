// Branch-free choice between two binary64 values.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnelo {

// `if_true` when c holds, `if_false` otherwise, as a blend of bit patterns:
// compilers keep integer masks as data instead of turning the choice into a
// conditional jump, which would mispredict on data whose sign is random.
inline double select(bool c, double if_true, double if_false) noexcept {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(c);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(if_true) & mask) |
                                 (std::bit_cast<std::uint64_t>(if_false) & ~mask));
}

// The smaller and the larger of two values that are not NaN, as minsd and
// maxsd where SSE2 exists: std::min on doubles may become a conditional jump.
inline double min_of(double a, double b) noexcept {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b)));
#else
    return std::min(a, b);
#endif
}

inline double max_of(double a, double b) noexcept {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b)));
#else
    return std::max(a, b);
#endif
}

}  // namespace varnelo
