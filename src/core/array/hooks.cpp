/*
 * Holds the package's Python functions for the array types' rare paths in one table indexed by
 * Hook, which the module function _set_hooks fills. repr, str and matmul look the table up on
 * every call, so setting new hooks takes effect at once. Where a slot is empty, repr and str fall
 * back to the class name and shape, and matmul returns NotImplemented.
 */
#include "array/hooks.hpp"

#include <cstddef>

#include "array/object.hpp"

namespace varnelo::array {

namespace {

// Each set slot holds its own reference; every slot is nullptr until _set_hooks runs.
PyObject* hooks[static_cast<std::size_t>(Hook::count)] = {};

PyObject* set_hooks(PyObject*, PyObject* args, PyObject* kwds) {
    static const char* keywords[] = {"repr", "str", "array_function", "matmul", nullptr};
    PyObject* given[static_cast<std::size_t>(Hook::count)] = {};
    // matmul is optional; when it is left out, given[3] stays nullptr, so a later call without it
    // clears a matmul hook set before.
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "OOO|O:_set_hooks", const_cast<char**>(keywords), &given[0],
                                     &given[1], &given[2], &given[3]))
        return nullptr;
    for (std::size_t k = 0; k < static_cast<std::size_t>(Hook::count); ++k) {
        // The table takes its own reference before Py_XSETREF stores it and drops the one it
        // replaces.
        Py_XINCREF(given[k]);
        Py_XSETREF(hooks[k], given[k]);
    }
    Py_RETURN_NONE;
}

// Without the package's hooks (varnelo._array imported alone): the class
// and the shape.
PyObject* plain_text(PyObject* self) {
    Ref shape(PyObject_GetAttrString(self, "shape"));
    return shape ? PyUnicode_FromFormat("<%s of shape %R>", Py_TYPE(self)->tp_name, shape.get()) : nullptr;
}

PyObject* text(PyObject* self, Hook h) {
    PyObject* hook = python_hook(h);
    // Whatever the hook returns, or its error, is passed straight back as the result.
    return hook != nullptr ? PyObject_CallOneArg(hook, self) : plain_text(self);
}

}  // namespace

PyObject* python_hook(Hook h) noexcept { return hooks[static_cast<std::size_t>(h)]; }

PyObject* matmul(PyObject* a, PyObject* b) {
    PyObject* hook = python_hook(Hook::matmul);
    return hook != nullptr ? PyObject_CallFunctionObjArgs(hook, a, b, nullptr) : not_implemented();
}

PyObject* array_repr(PyObject* self) { return text(self, Hook::repr); }
PyObject* array_str(PyObject* self) { return text(self, Hook::str); }

PyMethodDef hook_functions[] = {
    {"_set_hooks", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(set_hooks)),
     METH_VARARGS | METH_KEYWORDS,
     "_set_hooks(repr, str, array_function, matmul=None)\n--\n\nThe Python functions of the array types' rare paths."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace varnelo::array
