// The scalar classes of varnelo._core, read and made from the array types.
//
// Their instances are read and made in the binding library's instance layout
// (module/instance.hpp), which varnelo._core checks when it is loaded; this
// module is built against the same pinned version of the library. The class
// objects are looked up once, when varnelo._array is loaded.
#pragma once

#include "array/py.hpp"

#include "kernel/value.hpp"
#include "decorations/decoration.hpp"

namespace varnelo::array {

// Imports varnelo._core and records its two classes; -1 with an exception
// set on failure.
int load_scalar_classes();

PyObject* interval_class() noexcept;   // varnelo.Interval
PyObject* decorated_class() noexcept;  // varnelo.DecoratedInterval

bool is_interval(PyObject* x) noexcept;   // an Interval (or subclass)
bool is_decorated(PyObject* x) noexcept;  // a DecoratedInterval (or subclass)
Interval interval_value(PyObject* x) noexcept;
DecoratedInterval decorated_value(PyObject* x) noexcept;

// New scalar instances; nullptr with MemoryError set when memory runs out.
PyObject* new_interval(const Interval& x) noexcept;
PyObject* new_decorated(const DecoratedInterval& x) noexcept;

}  // namespace varnelo::array
