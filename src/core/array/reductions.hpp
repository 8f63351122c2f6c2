// Reductions of interval arrays over all elements or along axes: the hull,
// the sum (both bounds of the exact sum), the interval minimum and maximum,
// and the mean (an enclosure of the exact mean).
#pragma once

#include "array/py.hpp"

namespace varnelo::array {

enum class Reduction { hull, sum, min, max, mean };

// The reduction of the interval array `self` along `axis` (None: all axes;
// an int or a tuple of ints): a scalar interval when no dimension remains
// (a 0-d array instead where `zero_d`), else an array of the base class;
// `keepdims` keeps reduced axes with length one.
PyObject* reduce_array(PyObject* self, Reduction r, PyObject* axis, bool keepdims, bool zero_d = false);

}  // namespace varnelo::array
