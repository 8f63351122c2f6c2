// The C API of varnelo._array, for other extension modules: read the
// endpoint (and decoration) arrays of an interval array, and make new
// interval arrays from NumPy arrays, without going through Python calls.
//
// Usage, once the module is imported (e.g. at module start):
//
//     #include "array/capi.hpp"
//     const varnelo::array::ArrayApi* api = varnelo::array::import_array_api();
//     if (api == nullptr) return nullptr;  // the error is set
//
// Every entry keeps the arrays' invariants: endpoint arrays are float64 of
// one shape, decorations uint8 codes 0..4 (ill, trv, def, dac, com).
#pragma once

#include <Python.h>

#include <cstdint>

namespace varnelo::array {

inline constexpr std::uint32_t ARRAY_API_VERSION = 1;
inline constexpr const char* ARRAY_API_CAPSULE = "varnelo._array._C_API";

struct ArrayApi {
    std::uint32_t version;  // ARRAY_API_VERSION
    PyTypeObject* interval_array_type;   // varnelo.IntervalArray
    PyTypeObject* decorated_array_type;  // varnelo.DecoratedIntervalArray (a subclass of it)
    // The arrays held by an interval array, borrowed (read-only NumPy
    // arrays, possibly not C-contiguous); *decoration is null for a bare
    // array. -1 with TypeError for any other object.
    int (*parts)(PyObject* array, PyObject** lo, PyObject** hi, PyObject** decoration);
    // A new interval array from endpoint arrays, converted and checked as
    // IntervalArray.from_endpoints (DecoratedIntervalArray.from_endpoints
    // when `decoration` is not null: names or codes) does it; null with the
    // error.
    PyObject* (*from_endpoints)(PyObject* lo, PyObject* hi, PyObject* decoration);
    // A new interval array taking over the given arrays as they are, with
    // no check of the values: C-contiguous float64 lo and hi of one shape,
    // valid intervals (lo <= hi, lo < +inf, hi > -inf, zeros as +0, or the
    // empty set as (+inf, -inf)), not shared with any other object, and
    // uint8 codes of that shape (or null for a bare array). Steals the three
    // references, also on failure (null, error set).
    PyObject* (*adopt)(PyObject* lo, PyObject* hi, PyObject* decoration);
};

// The API of varnelo._array (imported if need be); null with the error set when it
// cannot be had.
inline const ArrayApi* import_array_api() {
    PyObject* module = PyImport_ImportModule("varnelo._array");
    PyObject* capsule = module != nullptr ? PyObject_GetAttrString(module, "_C_API") : nullptr;
    auto* api = capsule != nullptr ? static_cast<const ArrayApi*>(PyCapsule_GetPointer(capsule, ARRAY_API_CAPSULE))
                                   : nullptr;
    Py_XDECREF(capsule);  // the module keeps it
    Py_XDECREF(module);
    if (api != nullptr && api->version != ARRAY_API_VERSION) {
        PyErr_SetString(PyExc_ImportError, "varnelo._array: C API of another version");
        return nullptr;
    }
    return api;
}

}  // namespace varnelo::array
