// The module exports CORE-MATH's scalar functions under their C names (each
// calls the variant in use) and varnelo_coremath_variant, which names that
// variant. They are defined in the kernel library; this table refers to every
// one, so that the linker keeps them all, including those the kernel does not
// call.
#include "kernel/coremath.hpp"

namespace {

#define VARNELO_ADDRESS(name) reinterpret_cast<const void*>(&cr_##name),
[[gnu::used]] const void* const exported[] = {
    VARNELO_COREMATH_FUNCTIONS(VARNELO_ADDRESS, VARNELO_ADDRESS) reinterpret_cast<const void*>(&varnelo_coremath_variant),
};
#undef VARNELO_ADDRESS

}  // namespace
