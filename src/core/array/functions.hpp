// The elementwise functions of varnelo.array, defined in varnelo._array.
#pragma once

#include "array/py.hpp"

namespace varnelo::array {

// Adds the functions to the module; -1 on failure.
int add_functions(PyObject* module);

}  // namespace varnelo::array
