// The two CORE-MATH variants, the choice between them and the exported cr_*
// functions that call the chosen one.
#include "kernel/coremath.hpp"

#if VARNELO_COREMATH_V3
#include <cpuid.h>
#endif

extern "C" {
#define VARNELO_DECLARE_1(name) double cr_##name##_baseline(double);
#define VARNELO_DECLARE_2(name) double cr_##name##_baseline(double, double);
VARNELO_COREMATH_FUNCTIONS(VARNELO_DECLARE_1, VARNELO_DECLARE_2)
#undef VARNELO_DECLARE_1
#undef VARNELO_DECLARE_2
#if VARNELO_COREMATH_V3
#define VARNELO_DECLARE_1(name) double cr_##name##_v3(double);
#define VARNELO_DECLARE_2(name) double cr_##name##_v3(double, double);
VARNELO_COREMATH_FUNCTIONS(VARNELO_DECLARE_1, VARNELO_DECLARE_2)
#undef VARNELO_DECLARE_1
#undef VARNELO_DECLARE_2
#endif
}

namespace varnelo::coremath {

#define VARNELO_ENTRY(name) cr_##name##_baseline,
constexpr Table BASELINE{VARNELO_COREMATH_FUNCTIONS(VARNELO_ENTRY, VARNELO_ENTRY)};
#undef VARNELO_ENTRY

#if VARNELO_COREMATH_V3
#define VARNELO_ENTRY(name) cr_##name##_v3,
constexpr Table X86_64_V3{VARNELO_COREMATH_FUNCTIONS(VARNELO_ENTRY, VARNELO_ENTRY)};
#undef VARNELO_ENTRY
#else
constexpr Table X86_64_V3 = BASELINE;
#endif

// x86-64-v3 is AVX, AVX2, BMI1, BMI2, F16C, FMA, LZCNT, MOVBE and XSAVE, with
// the AVX registers saved by the OS. Read from cpuid directly, which every
// compiler accepts (not all of them know the level's name).
bool cpu_runs_x86_64_v3() noexcept {
#if VARNELO_COREMATH_V3
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1, ecx: FMA (12), MOVBE (22), XSAVE (26), OSXSAVE (27), AVX (28), F16C (29).
    constexpr unsigned LEAF1_ECX = (1u << 12) | (1u << 22) | (1u << 26) | (1u << 27) | (1u << 28) | (1u << 29);
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & LEAF1_ECX) != LEAF1_ECX) return false;
    // XCR0: the OS saves the SSE (bit 1) and AVX (bit 2) register states.
    unsigned xcr0_lo = 0, xcr0_hi = 0;
    __asm__("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    if ((xcr0_lo & 6u) != 6u) return false;
    // Leaf 7, ebx: BMI1 (3), AVX2 (5), BMI2 (8).
    constexpr unsigned LEAF7_EBX = (1u << 3) | (1u << 5) | (1u << 8);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || (b & LEAF7_EBX) != LEAF7_EBX) return false;
    // Leaf 0x80000001, ecx: LZCNT (5).
    return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & (1u << 5)) != 0;
#else
    return false;
#endif
}

// Constant-initialised, so never unset: code that runs before the switch
// below (another static initialiser) gets the baseline, which is as exact.
constinit Table active = BASELINE;

namespace {
// Runs once while the library is loaded, before any Python call.
[[gnu::used]] const bool selected = [] {
    if (cpu_runs_x86_64_v3()) active = X86_64_V3;
    return true;
}();
}  // namespace

}  // namespace varnelo::coremath

extern "C" {
#define VARNELO_DISPATCH_1(name) \
    [[gnu::visibility("default")]] double cr_##name(double x) { return varnelo::coremath::active.name(x); }
#define VARNELO_DISPATCH_2(name)                                             \
    [[gnu::visibility("default")]] double cr_##name(double x, double y) {    \
        return varnelo::coremath::active.name(x, y);                         \
    }
VARNELO_COREMATH_FUNCTIONS(VARNELO_DISPATCH_1, VARNELO_DISPATCH_2)
#undef VARNELO_DISPATCH_1
#undef VARNELO_DISPATCH_2

[[gnu::visibility("default")]] const char* varnelo_coremath_variant(void) {
    return varnelo::coremath::active.exp == varnelo::coremath::BASELINE.exp ? "baseline" : "x86-64-v3";
}
}
