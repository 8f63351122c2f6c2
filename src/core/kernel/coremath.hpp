// Correctly rounded binary64 functions from CORE-MATH. Each returns the
// binary64 value nearest to the exact result, an infinity of the right sign
// on overflow and a zero on underflow.
//
// CORE-MATH is compiled in two variants: one for the build's target CPU
// (`baseline`) and one for x86-64-v3 (`v3`: FMA and AVX2, where CORE-MATH's
// fast paths are much faster). Both are correctly rounded, so their results
// are identical. `coremath::active` holds the variant the kernel calls; it
// starts as the baseline and is switched to v3 once, while the library is
// loaded, when the CPU and the operating system support x86-64-v3.
#pragma once

// Every function as X(name) for one argument and X2(name) for two.
#define VARNELO_COREMATH_FUNCTIONS(X, X2)                                                          \
    X(exp) X(exp2) X(exp10) X(expm1) X(log) X(log2) X(log10) X(log1p) X(cbrt) X(sin) X(cos) X(tan) \
    X(asin) X(acos) X(atan) X2(atan2) X(sinh) X(cosh) X(tanh) X(asinh) X(acosh) X(atanh)          \
    X2(hypot) X(erf) X(erfc) X2(pow)

extern "C" {
// The functions of the variant in use, under their C names (exported by the
// extension module).
#define VARNELO_DECLARE_1(name) double cr_##name(double);
#define VARNELO_DECLARE_2(name) double cr_##name(double, double);
VARNELO_COREMATH_FUNCTIONS(VARNELO_DECLARE_1, VARNELO_DECLARE_2)
#undef VARNELO_DECLARE_1
#undef VARNELO_DECLARE_2

// "x86-64-v3" or "baseline": the variant in use.
const char* varnelo_coremath_variant(void);
}

namespace varnelo::coremath {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// One variant: a pointer to each of its functions.
struct Table {
#define VARNELO_MEMBER_1(name) Unary name;
#define VARNELO_MEMBER_2(name) Binary name;
    VARNELO_COREMATH_FUNCTIONS(VARNELO_MEMBER_1, VARNELO_MEMBER_2)
#undef VARNELO_MEMBER_1
#undef VARNELO_MEMBER_2
};

// A function of a table, to be called in the active variant.
using UnaryEntry = Unary Table::*;

extern const Table BASELINE;
// The x86-64-v3 variant where it was built (x86-64), else the baseline's.
extern const Table X86_64_V3;
// True when X86_64_V3 is a variant of its own and this CPU can run it.
bool cpu_runs_x86_64_v3() noexcept;

// The variant in use, fixed before any call can reach it.
extern Table active;

}  // namespace varnelo::coremath
