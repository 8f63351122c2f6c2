// Indexing and iteration: an index that selects one element gives a scalar
// interval (Interval or DecoratedInterval), any other index (slices, masks,
// integer arrays) an array of the same class, by NumPy's indexing of the
// endpoint arrays.
#include <cstdint>

#include "array/object.hpp"
#include "array/scalars.hpp"
#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo::array {

namespace {

// The element at index i of each part along its only axis, as a scalar.
PyObject* element_of_vector(ArrayObject* a, npy_intp i) noexcept {
    const auto at = [i](PyArrayObject* part) { return PyArray_BYTES(part) + i * PyArray_STRIDE(part, 0); };
    const Interval x{*reinterpret_cast<const double*>(at(a->lo)), *reinterpret_cast<const double*>(at(a->hi))};
    if (a->decoration == nullptr) return new_interval(x);
    const auto code = *reinterpret_cast<const std::uint8_t*>(at(a->decoration));
    return new_decorated({x, static_cast<Decoration>(code)});
}

// The scalar read from the parts NumPy gave for an index selecting one
// element (NumPy scalars or 0-d arrays).
PyObject* scalar_of(PyObject* lo, PyObject* hi, PyObject* decoration) {
    const double l = PyFloat_AsDouble(lo), h = PyFloat_AsDouble(hi);
    if (PyErr_Occurred()) return nullptr;
    if (decoration == nullptr) return new_interval({l, h});
    const long code = PyLong_AsLong(decoration);
    if (code == -1 && PyErr_Occurred()) return nullptr;
    return new_decorated({{l, h}, static_cast<Decoration>(code)});
}

bool is_element(PyObject* x) noexcept {
    return !PyArray_Check(x) || PyArray_NDIM(reinterpret_cast<PyArrayObject*>(x)) == 0;
}

}  // namespace

Py_ssize_t length(PyObject* self) {
    PyArrayObject* lo = as_array(self)->lo;
    if (PyArray_NDIM(lo) == 0) {
        PyErr_SetString(PyExc_TypeError, "len() of unsized object");
        return -1;
    }
    return PyArray_DIM(lo, 0);
}

PyObject* item(PyObject* self, Py_ssize_t i) {
    ArrayObject* a = as_array(self);
    if (PyArray_NDIM(a->lo) == 0) {
        PyErr_SetString(PyExc_IndexError, "too many indices: the array has no dimensions");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(a->lo, 0);
    if (i < 0 || i >= n) {
        PyErr_Format(PyExc_IndexError, "index %zd is out of bounds for axis 0 with size %zd", i, n);
        return nullptr;
    }
    if (PyArray_NDIM(a->lo) == 1) return element_of_vector(a, i);
    Ref index(PyLong_FromSsize_t(i));
    return index ? PyObject_GetItem(self, index.get()) : nullptr;
}

namespace {

PyObject* subscript(PyObject* self, PyObject* key) {
    ArrayObject* a = as_array(self);
    if (is_array(key)) {
        PyErr_SetString(PyExc_IndexError, "interval arrays are not indices");
        return nullptr;
    }
    if (PyLong_CheckExact(key) && PyArray_NDIM(a->lo) == 1) {
        const Py_ssize_t i = PyLong_AsSsize_t(key);
        if (i == -1 && PyErr_Occurred()) {
            PyErr_Clear();  // out of range for a size: NumPy's own error below
        } else {
            const npy_intp n = PyArray_DIM(a->lo, 0);
            const npy_intp j = i < 0 ? i + n : i;
            if (j < 0 || j >= n) {
                PyErr_Format(PyExc_IndexError, "index %zd is out of bounds for axis 0 with size %zd", i, n);
                return nullptr;
            }
            return element_of_vector(a, j);
        }
    }
    Ref lo(PyObject_GetItem(reinterpret_cast<PyObject*>(a->lo), key));
    if (!lo) return nullptr;
    Ref hi(PyObject_GetItem(reinterpret_cast<PyObject*>(a->hi), key));
    if (!hi) return nullptr;
    Ref d;
    if (a->decoration != nullptr) {
        d = Ref(PyObject_GetItem(reinterpret_cast<PyObject*>(a->decoration), key));
        if (!d) return nullptr;
    }
    if (is_element(lo.get())) return scalar_of(lo.get(), hi.get(), d.get());
    return wrap(Py_TYPE(self), lo.release(), hi.release(), d.release());
}

}  // namespace

PyObject* iterate(PyObject* self) {
    if (length(self) < 0) {
        PyErr_SetString(PyExc_TypeError, "iteration over an interval array of no dimensions");
        return nullptr;
    }
    return PySeqIter_New(self);
}

PyMappingMethods mapping_slots = [] {
    PyMappingMethods m{};
    m.mp_length = length;
    m.mp_subscript = subscript;
    return m;
}();

}  // namespace varnelo::array
