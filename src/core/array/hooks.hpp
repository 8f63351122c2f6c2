// The package's Python functions that the array types call for their rare
// paths: repr and str (formatting), __array_function__ (NumPy functions
// rebuilt from the endpoint arrays) and matmul (the @ operator and
// numpy.matmul, from varnelo.linalg). varnelo._arrays sets them on import.
#pragma once

#include "array/py.hpp"

namespace varnelo::array {

enum class Hook { repr, str, array_function, matmul, count };

// The hook, borrowed; nullptr when it is not set.
PyObject* python_hook(Hook h) noexcept;

// a @ b through the matmul hook; NotImplemented without it.
PyObject* matmul(PyObject* a, PyObject* b);

// Module function _set_hooks(repr, str, array_function, matmul=None).
extern PyMethodDef hook_functions[];

}  // namespace varnelo::array
