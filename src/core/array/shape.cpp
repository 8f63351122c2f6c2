// The array attributes and the methods that rearrange elements: each applies
// NumPy's operation to the endpoint (and decoration) arrays alike, as views
// where NumPy gives views, and keeps the class of the array.
#include <cstdint>

#include "array/broadcast.hpp"
#include "array/object.hpp"
#include "array/scalars.hpp"
#include "decorations/decoration.hpp"

namespace varnelo::array {

namespace {

// Returns a new NumPy view of one part. It shares the part's memory, so no element is copied, and
// the stored part object itself is never handed out.
PyObject* view(PyArrayObject* part) { return PyArray_View(part, nullptr, nullptr); }

PyObject* lo(PyObject* self, void*) { return view(as_array(self)->lo); }
PyObject* hi(PyObject* self, void*) { return view(as_array(self)->hi); }
// Listed only in decorated_shape_attributes, so it is read only from arrays that carry a
// decoration part.
PyObject* decoration(PyObject* self, void*) { return view(as_array(self)->decoration); }

// Builds a bare IntervalArray over the same lo and hi arrays, with nullptr for the decoration
// part. The two increments are the references handed to the new object along with the arrays.
// Nothing is copied, so the result sees the same endpoints.
PyObject* interval(PyObject* self, void*) {
    ArrayObject* a = as_array(self);
    Py_INCREF(a->lo);
    Py_INCREF(a->hi);
    return wrap(&interval_array_type, reinterpret_cast<PyObject*>(a->lo), reinterpret_cast<PyObject*>(a->hi),
                nullptr);
}

// shape, ndim and size are all read from lo. Its shape is taken as the array's shape; scalars
// broadcasts hi and the decoration to it.
PyObject* shape(PyObject* self, void*) { return shape_tuple(Shape::of(as_array(self)->lo)); }
PyObject* ndim(PyObject* self, void*) { return PyLong_FromLong(PyArray_NDIM(as_array(self)->lo)); }
PyObject* size(PyObject* self, void*) { return PyLong_FromSsize_t(PyArray_SIZE(as_array(self)->lo)); }

// The element type that libraries reading `dtype` see: float64, the type of
// each endpoint. (Dask, for one, infers result types by running an
// operation on plain NumPy arrays of this dtype.)
PyObject* dtype(PyObject*, void*) { return reinterpret_cast<PyObject*>(PyArray_DescrFromType(NPY_DOUBLE)); }

// Sums each part's own byte count. For example, a decorated array of 3 elements gives 24 + 24 + 3
// = 51.
PyObject* nbytes(PyObject* self, void*) {
    ArrayObject* a = as_array(self);
    npy_intp n = PyArray_NBYTES(a->lo) + PyArray_NBYTES(a->hi);
    if (a->decoration != nullptr) n += PyArray_NBYTES(a->decoration);
    return PyLong_FromSsize_t(n);
}

// The callback that map_parts applies to each part, with the axes passed through the void pointer.
// A null axes pointer makes NumPy reverse the axes.
PyObject* transposed(PyArrayObject* part, void* axes) {
    return PyArray_Transpose(part, static_cast<PyArray_Dims*>(axes));
}

// The same permutation is applied to every part, so each element's endpoints and decoration stay
// at matching positions.
PyObject* transpose_of(PyObject* self, PyArray_Dims* axes) { return map_parts(self, transposed, axes); }

// Reverses all axes; for example, shape (2, 3, 4) becomes (4, 3, 2).
PyObject* T(PyObject* self, void*) { return transpose_of(self, nullptr); }

// The dimensions given as separate ints or as one sequence; -1 on error.
int dims_argument(PyObject* args, PyArray_Dims& dims) {
    // One argument is converted on its own, so both reshape((2, 3)) and reshape(6) work; several
    // arguments are converted as the whole tuple, as in reshape(2, 3). On success the converter
    // allocates dims.ptr, which the caller frees with PyDimMem_FREE.
    PyObject* given = PyTuple_GET_SIZE(args) == 1 ? PyTuple_GET_ITEM(args, 0) : args;
    return PyArray_IntpConverter(given, &dims) ? 0 : -1;
}

PyObject* transpose(PyObject* self, PyObject* args) {
    // No argument, or a single None, means the default reversal of the axes.
    if (PyTuple_GET_SIZE(args) == 0 || (PyTuple_GET_SIZE(args) == 1 && PyTuple_GET_ITEM(args, 0) == Py_None))
        return transpose_of(self, nullptr);
    PyArray_Dims axes{nullptr, 0};
    if (dims_argument(args, axes) < 0) return nullptr;
    PyObject* r = transpose_of(self, &axes);
    // Freed after map_parts whether or not it succeeded, because every part has already been
    // transposed by then.
    PyDimMem_FREE(axes.ptr);
    return r;
}

PyObject* reshaped(PyArrayObject* part, void* dims) {
    // C order. NumPy gives a view when the part's layout allows one and a copy otherwise, and it
    // infers a -1 dimension.
    return PyArray_Newshape(part, static_cast<PyArray_Dims*>(dims), NPY_CORDER);
}

PyObject* reshape(PyObject* self, PyObject* args) {
    PyArray_Dims dims{nullptr, 0};
    if (dims_argument(args, dims) < 0) return nullptr;
    PyObject* r = map_parts(self, reshaped, &dims);
    PyDimMem_FREE(dims.ptr);
    return r;
}

// ravel may return a view; flatten and copy always make a new C-ordered array of each part.
PyObject* raveled(PyArrayObject* part, void*) { return PyArray_Ravel(part, NPY_CORDER); }
PyObject* flattened(PyArrayObject* part, void*) { return PyArray_Flatten(part, NPY_CORDER); }
PyObject* copied(PyArrayObject* part, void*) { return PyArray_NewCopy(part, NPY_CORDER); }

PyObject* ravel(PyObject* self, PyObject*) { return map_parts(self, raveled, nullptr); }
PyObject* flatten(PyObject* self, PyObject*) { return map_parts(self, flattened, nullptr); }
PyObject* copy(PyObject* self, PyObject*) { return map_parts(self, copied, nullptr); }

// The elements as scalar intervals, in C order, into `out` (n slots).
int scalars(ArrayObject* a, PyObject** out) {
    // Each part is broadcast to lo's shape as a contiguous array, so flat index i addresses the
    // same element in every part, in C order.
    const Shape s = Shape::of(a->lo);
    const Ref lo = broadcast_contiguous(a->lo, s), hi = broadcast_contiguous(a->hi, s);
    const Ref d = a->decoration != nullptr ? broadcast_contiguous(a->decoration, s) : Ref();
    if (!lo || !hi || (a->decoration != nullptr && !d)) return -1;
    const auto* l = static_cast<const double*>(PyArray_DATA(lo.array()));
    const auto* h = static_cast<const double*>(PyArray_DATA(hi.array()));
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        const Interval x{l[i], h[i]};
        // The decoration byte at index i is cast to Decoration and paired with the endpoints. An
        // array without decorations yields bare Interval scalars.
        out[i] = d ? new_decorated({x, static_cast<Decoration>(static_cast<const std::uint8_t*>(
                                            PyArray_DATA(d.array()))[i])})
                   : new_interval(x);
        // On failure, slots filled earlier keep their new references and later slots are left
        // untouched; object_array deals with both.
        if (out[i] == nullptr) return -1;
    }
    return 0;
}

// An object array of the elements as scalar intervals.
PyObject* object_array(PyObject* self) {
    ArrayObject* a = as_array(self);
    // The result has the same shape as lo.
    Ref out(PyArray_SimpleNew(PyArray_NDIM(a->lo), PyArray_DIMS(a->lo), NPY_OBJECT));  // filled with None
    if (!out) return nullptr;
    auto** slots = static_cast<PyObject**>(PyArray_DATA(out.array()));
    const npy_intp n = PyArray_SIZE(out.array());
    // Drops the None references and leaves each slot null, so that scalars can store its new
    // references without leaking any.
    for (npy_intp i = 0; i < n; ++i) Py_CLEAR(slots[i]);  // the slots take new references below
    if (scalars(a, slots) < 0) {
        // Slots still null after a failure get None again, so the array released by out's Ref
        // holds no null slot. Scalars created before the failure are released with it.
        for (npy_intp i = 0; i < n; ++i)
            if (slots[i] == nullptr) {
                Py_INCREF(Py_None);
                slots[i] = Py_None;
            }
        return nullptr;
    }
    return out.release();
}

PyObject* tolist(PyObject* self, PyObject*) {
    // The temporary object array is released by its Ref once PyArray_ToList has built the nested
    // lists of scalars.
    Ref objects(object_array(self));
    if (!objects) return nullptr;
    return PyArray_ToList(objects.array());
}

PyObject* astype(PyObject* self, PyObject* args, PyObject* kwds) {
    static const char* keywords[] = {"dtype", "copy", nullptr};
    PyObject* type = nullptr;
    // copy defaults to true; the "p" format accepts any object and stores its truth value.
    int copy_flag = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O|p:astype", const_cast<char**>(keywords), &type, &copy_flag))
        return nullptr;
    PyArray_Descr* descr = nullptr;
    // The descriptor is a new reference. Only its type number is needed, so it is released at
    // once.
    if (!PyArray_DescrConverter(type, &descr)) return nullptr;
    const int num = descr->type_num;
    Py_DECREF(descr);
    // The object conversion always builds a new array, whatever copy says.
    if (num == NPY_OBJECT) return object_array(self);
    if (num == NPY_DOUBLE) {  // the array's own dtype: the array, or a copy
        if (copy_flag) return copy(self, nullptr);
        Py_INCREF(self);
        return self;
    }
    // Any other dtype is refused; for example, astype("float32") raises TypeError.
    PyErr_SetString(PyExc_TypeError,
                    "an interval array converts only to object (an array of scalar intervals) or to its own dtype");
    return nullptr;
}

}  // namespace

// Every entry has a null setter, so these attributes can be read but not assigned.
PyGetSetDef shape_attributes[] = {
    {"lo", lo, nullptr, "The lower endpoints: a read-only float64 array.", nullptr},
    {"hi", hi, nullptr, "The upper endpoints: a read-only float64 array.", nullptr},
    {"shape", shape, nullptr, "The array's dimensions.", nullptr},
    {"ndim", ndim, nullptr, "The number of dimensions.", nullptr},
    {"size", size, nullptr, "The number of elements.", nullptr},
    {"dtype", dtype, nullptr, "float64, the type of each endpoint (for libraries that read dtype).", nullptr},
    {"nbytes", nbytes, nullptr, "The bytes the endpoint (and decoration) arrays hold.", nullptr},
    {"T", T, nullptr, "The transpose, as a view.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef decorated_shape_attributes[] = {
    {"decoration", decoration, nullptr,
     "The decoration codes 0 to 4 (ill, trv, def, dac, com): a read-only uint8 array.", nullptr},
    {"interval", interval, nullptr, "The bare intervals, as an IntervalArray sharing the endpoint arrays.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef shape_methods[] = {
    {"reshape", reshape, METH_VARARGS,
     "reshape($self, /, *shape)\n--\n\nThe elements in a new shape (a view where NumPy gives one)."},
    {"transpose", transpose, METH_VARARGS,
     "transpose($self, /, *axes)\n--\n\nThe axes permuted (reversed by default), as a view."},
    {"ravel", ravel, METH_NOARGS,
     "ravel($self, /)\n--\n\nThe elements in one dimension (a view where NumPy gives one)."},
    {"flatten", flatten, METH_NOARGS, "flatten($self, /)\n--\n\nA copy of the elements in one dimension."},
    {"copy", copy, METH_NOARGS, "copy($self, /)\n--\n\nA copy of the array."},
    {"tolist", tolist, METH_NOARGS, "tolist($self, /)\n--\n\nThe elements as nested lists of scalar intervals."},
    {"astype", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(astype)), METH_VARARGS | METH_KEYWORDS,
     "astype($self, /, dtype, copy=True)\n--\n\n"
     "astype(object): an object array of scalar intervals; astype of the array's own\n"
     "dtype (float64): the array (copied unless copy=False)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace varnelo::array
