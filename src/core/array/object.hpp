// The interval array types, IntervalArray and DecoratedIntervalArray: an
// object holding the endpoint arrays (and the decoration codes) as NumPy
// arrays.
//
// The held arrays are never writeable through NumPy: every one is made or
// copied here and frozen, and the `lo`, `hi` and `decoration` attributes
// give read-only views of them, which NumPy refuses to make writeable. Only
// a ufunc's `out=` writes into them, in place. lo and hi of one array never
// share memory. DecoratedIntervalArray derives from IntervalArray, and an
// object holds decorations exactly when it is an instance of it.
#pragma once

#include <cstdint>

#include "array/py.hpp"

namespace varnelo::array {

struct ArrayObject {
    PyObject_HEAD
    PyArrayObject* lo;          // float64
    PyArrayObject* hi;          // float64, same shape
    PyArrayObject* decoration;  // uint8 codes 0..4 (ill, trv, def, dac, com), same shape; null when bare
    PyObject* weakrefs;
};

extern PyTypeObject interval_array_type;   // varnelo.IntervalArray
extern PyTypeObject decorated_array_type;  // varnelo.DecoratedIntervalArray

inline ArrayObject* as_array(PyObject* x) noexcept { return reinterpret_cast<ArrayObject*>(x); }
inline bool is_array(PyObject* x) noexcept { return PyObject_TypeCheck(x, &interval_array_type); }
inline bool is_decorated_array(PyObject* x) noexcept { return is_array(x) && as_array(x)->decoration != nullptr; }
inline bool is_decorated_class(PyTypeObject* t) noexcept { return PyType_IsSubtype(t, &decorated_array_type); }

// The class of a computed result.
inline PyTypeObject* result_class(bool decorated) noexcept {
    return decorated ? &decorated_array_type : &interval_array_type;
}

// A new instance of `type` (a subclass of IntervalArray) holding the arrays,
// which it takes over and freezes: float64 lo and hi of one shape and, for a
// decorated class, uint8 decorations of that shape (else nullptr). Steals
// all three references, also on failure (nullptr, exception set).
PyObject* wrap(PyTypeObject* type, PyObject* lo, PyObject* hi, PyObject* decoration) noexcept;

// The same arrays as `self` (views of them, or them) under the class of
// `self`: for reshaping, transposing and indexing.
using PartMap = PyObject* (*)(PyArrayObject* part, void* context);
PyObject* map_parts(PyObject* self, PartMap f, void* context) noexcept;

// Readies both types and adds them to the module; -1 on failure.
int add_types(PyObject* module);

// The method and attribute tables of the types, defined by concept in
// their own files and gathered here.
extern PyMethodDef construction_methods[];          // construct.cpp
extern PyMethodDef decorated_construction_methods[];
extern PyMethodDef reduction_methods[];             // reductions.cpp
extern PyMethodDef predicate_methods[];             // values.cpp
extern PyGetSetDef value_attributes[];
extern PyGetSetDef decorated_value_attributes[];
extern PyMethodDef protocol_methods[];              // ufunc.cpp
extern PyMethodDef shape_methods[];                 // shape.cpp
extern PyGetSetDef shape_attributes[];
extern PyGetSetDef decorated_shape_attributes[];
extern PyNumberMethods number_slots;                // slots.cpp
extern PyMappingMethods mapping_slots;              // indexing.cpp
extern PySequenceMethods sequence_slots;            // slots.cpp
PyObject* rich_compare(PyObject* a, PyObject* b, int op);  // slots.cpp
PyObject* iterate(PyObject* self);                         // indexing.cpp
Py_ssize_t length(PyObject* self);
PyObject* item(PyObject* self, Py_ssize_t i);
PyObject* array_repr(PyObject* self);                      // hooks.cpp
PyObject* array_str(PyObject* self);

}  // namespace varnelo::array
