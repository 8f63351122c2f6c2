// The two CORE-MATH variants, the choice between them and the exported cr_*
// functions that call the chosen one.
#include "kernel/coremath.hpp"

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

bool cpu_runs_x86_64_v3() noexcept {
#if VARNELO_COREMATH_V3
    // Checks the instruction sets and that the OS saves the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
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
