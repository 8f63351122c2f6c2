// The module exports CORE-MATH's scalar functions under their C names. The
// linker takes an archive member only when something refers to it, so this
// table refers to every exported function, including those the kernel does
// not call.
#include "kernel/coremath.hpp"

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

[[gnu::used]] const Unary exported_unary[] = {
    cr_exp,  cr_exp2, cr_exp10, cr_expm1, cr_log,  cr_log2,  cr_log10, cr_log1p, cr_cbrt,
    cr_sin,  cr_cos,  cr_tan,   cr_asin,  cr_acos, cr_atan,  cr_sinh,  cr_cosh,  cr_tanh,
    cr_asinh, cr_acosh, cr_atanh, cr_erf, cr_erfc,
};
[[gnu::used]] const Binary exported_binary[] = {cr_atan2, cr_hypot, cr_pow};

}  // namespace
