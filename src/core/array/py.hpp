// Python and NumPy C API for the array types: NumPy's API table (imported
// once, in module.cpp), owned references and array shapes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL varnelo_array_numpy_api
#ifndef VARNELO_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#include <cstddef>
#include <utility>

namespace varnelo::array {

// An owned reference: released when the holder goes out of scope.
class Ref {
public:
    Ref() noexcept = default;
    explicit Ref(PyObject* owned) noexcept : p_(owned) {}
    template <class T>
    explicit Ref(T* owned) noexcept : p_(reinterpret_cast<PyObject*>(owned)) {}
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }
    template <class T>
    static Ref borrow(T* p) noexcept {
        return borrow(reinterpret_cast<PyObject*>(p));
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept {
        Ref old(std::exchange(p_, other.release()));
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    PyArrayObject* array() const noexcept { return reinterpret_cast<PyArrayObject*>(p_); }
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    PyObject* p_ = nullptr;
};

// A new reference to Py_NotImplemented.
inline PyObject* not_implemented() noexcept { Py_RETURN_NOTIMPLEMENTED; }

// The shape of an array (or of a scalar: ndim 0). Only the first ndim
// dimensions are ever set, read or copied: the rest stays uninitialized,
// which keeps making and copying a Shape cheap on the per-call path.
struct Shape {
    int ndim;
    npy_intp dims[NPY_MAXDIMS];

    Shape() noexcept : ndim(0) {}
    Shape(const Shape& o) noexcept : ndim(o.ndim) { copy_dims(o); }
    Shape& operator=(const Shape& o) noexcept {
        ndim = o.ndim;
        copy_dims(o);
        return *this;
    }

    static Shape of(PyArrayObject* a) noexcept {
        Shape s;
        s.ndim = PyArray_NDIM(a);
        for (int k = 0; k < s.ndim; ++k) s.dims[k] = PyArray_DIM(a, k);
        return s;
    }
    npy_intp size() const noexcept {
        npy_intp n = 1;
        for (int k = 0; k < ndim; ++k) n *= dims[k];
        return n;
    }
    bool operator==(const Shape& o) const noexcept {
        if (ndim != o.ndim) return false;
        for (int k = 0; k < ndim; ++k)
            if (dims[k] != o.dims[k]) return false;
        return true;
    }
    // Whether the array has this shape.
    bool of_array(PyArrayObject* a) const noexcept {
        if (PyArray_NDIM(a) != ndim) return false;
        for (int k = 0; k < ndim; ++k)
            if (PyArray_DIM(a, k) != dims[k]) return false;
        return true;
    }

private:
    void copy_dims(const Shape& o) noexcept {
        for (int k = 0; k < ndim; ++k) dims[k] = o.dims[k];
    }
};

// The shape as a Python tuple.
PyObject* shape_tuple(const Shape& s);

// "3" for one dimension, "(1, 2)" for more: the index of the flat element
// `flat` in an array of shape s, as error texts name it.
PyObject* index_text(const Shape& s, npy_intp flat);

// Re-raises the pending exception with " (element <index>)" appended to its
// message, keeping its type; for a shape of no dimensions it is left as it is.
void add_element_index(const Shape& s, npy_intp flat);

}  // namespace varnelo::array
