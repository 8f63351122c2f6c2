// The exponent rules of `x ** y` and pown(x, n) for interval arrays, as the
// scalar classes apply them: an int, or a float with an integral value, is
// an integer power (pown); an interval (array or scalar) or a float of
// another value is a real power (pow), a non-finite float the empty set.
#pragma once

#include <cstdint>

#include "array/py.hpp"

namespace varnelo::array {

// x ** y for an interval array x: the result, NotImplemented for another
// kind of y, or nullptr with the scalar classes' error. For x a number or a
// scalar interval and y an interval array (2 ** y), the real power pow(x, y).
PyObject* power(PyObject* x, PyObject* y);

// The exponent of pown(x, n), checked as the scalar pown checks it; -1
// with its error.
int pown_exponent(PyObject* n, std::int64_t& out);

}  // namespace varnelo::array
