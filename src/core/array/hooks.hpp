// The package's Python functions that the array types call for their rare
// paths: repr and str (formatting) and __array_function__ (NumPy functions
// rebuilt from the endpoint arrays). varnelo._arrays sets them on import.
#pragma once

#include "array/py.hpp"

namespace varnelo::array {

enum class Hook { repr, str, array_function, count };

// The hook, borrowed; nullptr when it is not set.
PyObject* python_hook(Hook h) noexcept;

// Module function _set_hooks(repr, str, array_function).
extern PyMethodDef hook_functions[];

}  // namespace varnelo::array
