// The binding library's function objects, whose C function this module
// replaces by one that computes common calls itself and hands the others on.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <stdexcept>

namespace varnelo::module {

// The C function type through which Python calls a function object with the
// METH_FASTCALL | METH_KEYWORDS convention.
using FastCallFunction = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);

// The binding library's dispatcher, under its own declaration: it takes the
// argument count as size_t, and a call through any other function type is
// undefined.
struct LibraryFunction : pybind11::cpp_function {
    using pybind11::cpp_function::dispatcher;
};
using LibraryDispatcher = decltype(&LibraryFunction::dispatcher);

// The count of positional arguments in a call's nargsf.
inline Py_ssize_t argument_count(Py_ssize_t nargsf) noexcept {
    return PyVectorcall_NARGS(static_cast<std::size_t>(nargsf));
}

inline PyObject* call_library(LibraryDispatcher dispatcher, PyObject* self, PyObject* const* args,
                              Py_ssize_t nargsf, PyObject* kwnames) {
    return dispatcher(self, args, static_cast<std::size_t>(nargsf), kwnames);
}

// The method record of a function object made by the binding library.
inline PyMethodDef* method_record(PyObject* function) {
    if (PyInstanceMethod_Check(function)) function = PyInstanceMethod_GET_FUNCTION(function);
    if (!PyCFunction_Check(function)) throw std::logic_error("not a builtin function");
    PyMethodDef* record = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    if (record->ml_flags != (METH_FASTCALL | METH_KEYWORDS)) throw std::logic_error("unexpected calling convention");
    return record;
}

// Points the record at replacement, keeping the library's dispatcher it
// replaces in original; a record that already points at the replacement
// stays as it is.
inline void replace_method(PyMethodDef* record, LibraryDispatcher& original, FastCallFunction replacement) {
    const auto current = reinterpret_cast<void (*)()>(record->ml_meth);
    if (current == reinterpret_cast<void (*)()>(replacement)) return;
    original = reinterpret_cast<LibraryDispatcher>(current);
    record->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(replacement));
}

}  // namespace varnelo::module
