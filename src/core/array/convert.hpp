// Real numbers, arrays of them and other objects as interval bounds, as the
// scalar classes convert them: ints (Python and NumPy) enclosed exactly,
// floats taken as they are, long doubles by the two doubles around them,
// anything else through the scalar class itself.
#pragma once

#include <cstdint>

#include "array/py.hpp"
#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo::array {

inline constexpr const char* INVALID_BOUNDS = "invalid interval bounds: require lo <= hi with lo < +inf and hi > -inf";
inline constexpr const char* NON_FINITE_OPERAND = "cannot use a non-finite scalar as an interval operand";

// How the elements of a NumPy array convert.
enum class Kind {
    floats,        // float16, float32, float64: exactly
    integers,      // bool and integers of up to 64 bits: exactly, or outward
    long_doubles,  // wider floats: outward
    other,         // objects, strings, complex and the rest: element by element through the scalar class
};
Kind kind_of(PyArrayObject* a) noexcept;

// TypeError for a NumPy masked array, whose masked values would otherwise be
// used: -1, else 0.
int refuse_masked(PyObject* x);

// Lower and upper binary64 bounds of the elements of an array of a real
// kind, as new C-contiguous float64 arrays of its shape (in C order,
// whatever its memory layout). A float is its own bound (a zero as +0; NaN
// and infinities are passed on for the caller to judge); an int or a long
// double not exactly a double lies strictly between its bounds.
int real_bounds(PyArrayObject* a, Ref& lo, Ref& hi);
// One side of them.
int real_lower_bounds(PyArrayObject* a, Ref& lo);
int real_upper_bounds(PyArrayObject* a, Ref& hi);

// Interval(x), Interval(x, y) and DecoratedInterval(x) as the scalar
// classes compute them: floats and ints of at most 53 bits here, anything
// else by calling the class. -1 with the class's error.
int interval_of(PyObject* x, Interval& out);
int interval_of_pair(PyObject* x, PyObject* y, Interval& out);
int decorated_of(PyObject* x, DecoratedInterval& out);

// The enclosure of a Python int (exact when it has at most 53 bits); -1 on
// failure.
int int_enclosure(PyObject* n, Interval& out);

}  // namespace varnelo::array
