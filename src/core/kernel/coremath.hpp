// Correctly rounded binary64 functions from CORE-MATH (linked in from the
// core-math-sys crate). Each returns the binary64 value nearest to the exact
// result, an infinity of the right sign on overflow and a zero on underflow.
#pragma once

extern "C" {
double cr_exp(double);
double cr_exp2(double);
double cr_exp10(double);
double cr_expm1(double);
double cr_log(double);
double cr_log2(double);
double cr_log10(double);
double cr_log1p(double);
double cr_cbrt(double);
double cr_sin(double);
double cr_cos(double);
double cr_tan(double);
double cr_asin(double);
double cr_acos(double);
double cr_atan(double);
double cr_atan2(double, double);
double cr_sinh(double);
double cr_cosh(double);
double cr_tanh(double);
double cr_asinh(double);
double cr_acosh(double);
double cr_atanh(double);
double cr_hypot(double, double);
double cr_erf(double);
double cr_erfc(double);
double cr_pow(double, double);
}
