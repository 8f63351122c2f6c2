// Conversions of Python objects into kernel values, shared by both classes.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo::module {

inline constexpr const char* INVALID_BOUNDS =
    "invalid interval bounds: require lo <= hi with lo < +inf and hi > -inf";
inline constexpr const char* NON_FINITE_OPERAND = "cannot use a non-finite scalar as an interval operand";
inline constexpr const char* EXPONENT_OUT_OF_RANGE = "integer exponent out of supported range";

// The class objects, set once when the classes are registered; used for fast
// exact-type-or-subclass checks on hot paths.
extern PyTypeObject* interval_type;
extern PyTypeObject* decorated_type;

inline bool is_interval(pybind11::handle h) noexcept { return PyObject_TypeCheck(h.ptr(), interval_type); }
inline bool is_decorated(pybind11::handle h) noexcept { return PyObject_TypeCheck(h.ptr(), decorated_type); }

// The kernel value held by a Python object known to be of the class (the
// class's default for an object made by __new__ alone).
const Interval& interval_of(pybind11::handle h);
const DecoratedInterval& decorated_of(pybind11::handle h);

// Python float conversion with implicit conversion allowed (float, int,
// __float__, __index__); raises the binding library's cast error otherwise.
double float_conversion(pybind11::handle obj);

// The value of a Python int of at most 53 bits, which is an exact double;
// nothing for a larger int, or with the error set when the conversion failed.
std::optional<double> exact_small_int(PyObject* n) noexcept;

// Tightest interval with binary64 endpoints containing the Python int n.
Interval int_enclosure(pybind11::handle n);

// Tightest interval with binary64 endpoints containing a real number that
// float() would round: a Python int or an object with __index__ (NumPy's
// integers), a fractions.Fraction, a finite decimal.Decimal or a finite
// numpy.longdouble. Nothing for every other object (floats included) and for
// non-finite values, which keep float_conversion.
std::optional<Interval> exact_enclosure(pybind11::handle x);

// Literal text (a Python str) to an interval; ValueError when malformed.
Interval parse_literal_or_raise(pybind11::handle text);
DecoratedInterval parse_decorated_literal_or_raise(pybind11::handle text);

// The constructor's conversion of (lo, hi), hi possibly None.
Interval interval_from_args(pybind11::handle lo, pybind11::handle hi);

// Operand of an arithmetic operator: an Interval, an int (its enclosure) or a
// finite float (a point). nullopt for other types; ValueError for a
// non-finite float.
std::optional<Interval> operand_interval(pybind11::handle other);

// Operand of a DecoratedInterval operator: a DecoratedInterval as it is, or an
// operand_interval with its implicit decoration.
std::optional<DecoratedInterval> decorated_operand(pybind11::handle other);

// Integer exponent from a Python int (the binding library's 64-bit
// conversion), range-checked.
std::int64_t checked_exponent(pybind11::handle n);
std::int64_t checked_exponent(std::int64_t n);

// Exponent of `**` after the int and interval cases: a float exponent, which
// is either an integer power (integral value) or a real-power exponent.
struct FloatExponent {
    bool integral;
    std::int64_t n;  // when integral
    double y;        // otherwise: finite non-integral, or inf/NaN
};
FloatExponent float_exponent(double y);

}  // namespace varnelo::module
