// The NumPy ufuncs with an interval meaning, by NumPy's name: an operation
// of the catalogue, or a special rule (the power's exponent rules, +x, the
// comparisons). The arrays' __array_ufunc__ dispatches on it, and the
// recorded functions' tracer takes its table of ufuncs from it (through
// varnelo._solve), so both accept the same ufuncs with the same meanings.
#pragma once

#include "array/catalogue.hpp"

namespace varnelo::array {

enum class Special { none, power, positive, equal, not_equal };

struct UfuncRow {
    const char* numpy_name;
    Op op;
    Special special = Special::none;
};

inline constexpr Op NONE = Op::count;

inline constexpr UfuncRow UFUNCS[] = {
    {"add", Op::add},         {"subtract", Op::sub},     {"multiply", Op::mul},       {"divide", Op::div},
    {"true_divide", Op::div}, {"negative", Op::neg},     {"positive", NONE, Special::positive},
    {"absolute", Op::abs},    {"fabs", Op::abs},         {"reciprocal", Op::recip},   {"sqrt", Op::sqrt},
    {"square", Op::sqr},      {"cbrt", Op::cbrt},        {"power", NONE, Special::power},
    {"float_power", NONE, Special::power},               {"exp", Op::exp},            {"exp2", Op::exp2},
    {"expm1", Op::expm1},     {"log", Op::log},          {"log2", Op::log2},          {"log10", Op::log10},
    {"log1p", Op::log1p},     {"sin", Op::sin},          {"cos", Op::cos},            {"tan", Op::tan},
    {"arcsin", Op::asin},     {"arccos", Op::acos},      {"arctan", Op::atan},        {"arctan2", Op::atan2},
    {"sinh", Op::sinh},       {"cosh", Op::cosh},        {"tanh", Op::tanh},          {"arcsinh", Op::asinh},
    {"arccosh", Op::acosh},   {"arctanh", Op::atanh},    {"hypot", Op::hypot},        {"floor", Op::floor},
    {"ceil", Op::ceil},       {"trunc", Op::trunc},      {"rint", Op::round},         {"sign", Op::sign},
    {"minimum", Op::min},     {"maximum", Op::max},      {"fmin", Op::min},           {"fmax", Op::max},
    {"equal", NONE, Special::equal},                     {"not_equal", NONE, Special::not_equal},
};

}  // namespace varnelo::array
