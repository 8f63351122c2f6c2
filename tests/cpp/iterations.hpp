// Iteration counts of the randomized tests. Sanitizer builds run a fifth of
// each loop (ASan and UBSan make it several times slower); their job there is
// to catch memory errors and undefined behaviour, which the normal build's
// full loops cannot.
#pragma once

namespace testing_support {

#ifdef VARNELO_SANITIZED
inline constexpr long ITERATION_DIVISOR = 5;
#else
inline constexpr long ITERATION_DIVISOR = 1;
#endif

// n iterations in a normal build, n / ITERATION_DIVISOR under sanitizers; a
// threshold on what the loop counted scales the same way.
constexpr int iterations(long n) { return static_cast<int>(n / ITERATION_DIVISOR); }

}  // namespace testing_support
