// Construction of interval arrays: the constructors, from_literals,
// from_endpoints, from_parts, subdivide, and the restoring of pickled
// states.
#pragma once

#include "array/py.hpp"

namespace varnelo::array {

// The arrays of a new interval array.
struct Parts {
    Ref lo, hi, decoration;
};

// The arrays of IntervalArray(lo, hi) (hi None for points) and, when
// `decorated`, the decorations of DecoratedIntervalArray(lo, hi); -1 with
// the error, naming the index of an invalid element.
int construct(PyObject* lo, PyObject* hi, bool decorated, Parts& out);

// New decorations of the intervals [lo, hi]: com for a bounded one, dac for
// an unbounded one, trv for the empty set.
Ref new_decorations(PyArrayObject* lo, PyArrayObject* hi);

// Module functions: _restore (the unpickler) and _wrap.
extern PyMethodDef construction_functions[];

// The unpickling function, for __reduce__: looked up in the module once its
// functions are added.
int set_restore_function(PyObject* module);
PyObject* restore_function() noexcept;

}  // namespace varnelo::array
