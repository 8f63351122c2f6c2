/*
 * Works out and prepares the shapes and NumPy arrays that the interval array types compute with.
 * broadcast_shapes merges operand shapes by NumPy's rule, and broadcast_contiguous then turns each
 * operand into a C-contiguous array of that shape, either the operand itself or a copy made
 * through a stride-0 view. new_array allocates result arrays; large buffers come from the buffer
 * pool, and a capsule owned by the array gives each one back. memory_extent and overlaps find the
 * bytes an array spans. index_text and add_element_index append an element's index to an exception
 * already pending. On failure each function returns null or -1 with a Python error set.
 */
#include "array/broadcast.hpp"

#include <algorithm>
#include <new>

#include "array/pool.hpp"

namespace varnelo::array {

// Returns a new reference, or null with the error set; if one element cannot be made, the partly
// filled tuple is released before returning.
PyObject* shape_tuple(const Shape& s) {
    PyObject* t = PyTuple_New(s.ndim);
    if (t == nullptr) return nullptr;
    for (int k = 0; k < s.ndim; ++k) {
        PyObject* d = PyLong_FromSsize_t(s.dims[k]);
        if (d == nullptr) {
            Py_DECREF(t);
            return nullptr;
        }
        PyTuple_SET_ITEM(t, k, d);
    }
    return t;
}

int broadcast_shapes(const Shape* shapes, int count, Shape& out) {
    out.ndim = 0;
    // Shapes are aligned from the right, so the result has as many dimensions as the longest
    // shape, and each dimension starts at 1 so any size can replace it.
    for (int i = 0; i < count; ++i) out.ndim = std::max(out.ndim, shapes[i].ndim);
    for (int k = 0; k < out.ndim; ++k) out.dims[k] = 1;
    for (int i = 0; i < count; ++i) {
        const Shape& s = shapes[i];
        const int offset = out.ndim - s.ndim;
        for (int k = 0; k < s.ndim; ++k) {
            npy_intp& d = out.dims[offset + k];
            // A size equal to the current one, or a size of 1, changes nothing; a current 1 takes
            // the operand's size. For (3,1) with (4,): out starts as (1,1), becomes (3,1), then
            // the 4 replaces the trailing 1, giving (3,4); 3 against 4 raises.
            if (s.dims[k] == d || s.dims[k] == 1) continue;
            if (d == 1) {
                d = s.dims[k];
                continue;
            }
            // NumPy's wording, with each operand's shape.
            Ref text(PyUnicode_FromString("operands could not be broadcast together with shapes"));
            // Appends each operand's shape as the repr of a tuple; the loop stops as soon as a
            // formatting call fails and leaves text null, and then no ValueError overwrites that
            // error.
            for (int j = 0; j < count && text; ++j) {
                Ref t(shape_tuple(shapes[j]));
                if (!t) return -1;
                text = Ref(PyUnicode_FromFormat("%U %R", text.get(), t.get()));
            }
            if (text) PyErr_SetObject(PyExc_ValueError, text.get());
            return -1;
        }
    }
    return 0;
}

Ref broadcast_contiguous(PyArrayObject* a, const Shape& shape) {
    // Fast path: `a` already has the target shape, order and alignment, so a borrowed reference is
    // returned and nothing is copied.
    if (shape.of_array(a) && PyArray_IS_C_CONTIGUOUS(a) && PyArray_ISALIGNED(a))
        return Ref::borrow(reinterpret_cast<PyObject*>(a));
    // A strided view of `a` with the broadcast dimensions at stride 0, copied.
    npy_intp strides[NPY_MAXDIMS];
    const int offset = shape.ndim - PyArray_NDIM(a);
    for (int k = 0; k < shape.ndim; ++k) {
        const int j = k - offset;
        // A new leading dimension or a size-1 dimension gets stride 0, so the same element repeats
        // along it; a float64 array of shape (3,) going to (2,3) gets strides (0, 8).
        strides[k] = (j < 0 || PyArray_DIM(a, j) == 1) ? 0 : PyArray_STRIDE(a, j);
    }
    PyArray_Descr* descr = PyArray_DESCR(a);
    // PyArray_NewFromDescr steals a reference to the descriptor, so one is taken here to leave
    // `a`'s own reference intact.
    Py_INCREF(descr);
    Ref view(PyArray_NewFromDescr(&PyArray_Type, descr, shape.ndim, const_cast<npy_intp*>(shape.dims), strides,
                                  PyArray_DATA(a), 0, nullptr));
    if (!view) return {};
    // PyArray_SetBaseObject steals this reference; holding it keeps `a` alive while the view reads
    // its data.
    Py_INCREF(a);
    if (PyArray_SetBaseObject(view.array(), reinterpret_cast<PyObject*>(a)) < 0) return {};
    // Copying the view in C order turns the repeated elements into a real contiguous array of the
    // broadcast shape.
    return Ref(PyArray_NewCopy(view.array(), NPY_CORDER));
}

namespace {

constexpr const char* POOL_CAPSULE = "varnelo.array.buffer";

// Capsule destructor: hands the buffer that the capsule holds back to the pool when the owning
// array is freed.
void give_back(PyObject* capsule) noexcept { pool().give(PyCapsule_GetPointer(capsule, POOL_CAPSULE)); }

}  // namespace

Ref new_array(const Shape& shape, int type) {
    PyArray_Descr* descr = PyArray_DescrFromType(type);
    if (descr == nullptr) return {};
    const auto bytes = static_cast<std::size_t>(shape.size()) * static_cast<std::size_t>(PyDataType_ELSIZE(descr));
    npy_intp* dims = const_cast<npy_intp*>(shape.dims);
    // Below the pool's minimum size NumPy allocates the buffer itself; the descriptor reference
    // passes to the new array.
    if (bytes < BufferPool::MIN_BYTES)
        return Ref(PyArray_NewFromDescr(&PyArray_Type, descr, shape.ndim, dims, nullptr, nullptr, 0, nullptr));
    // One owner at a time: the pool until the capsule exists, then the
    // capsule, whose destructor gives the buffer back.
    try {
        return with_pooled_buffer(
            pool(), bytes,
            [](void* data) {
                Ref owner(PyCapsule_New(data, POOL_CAPSULE, give_back));
                // Throwing here ends up in the bad_alloc handler below, which returns null.
                if (!owner) throw std::bad_alloc();
                return owner;
            },
            [&](void* data, Ref owner) {
                Ref a(PyArray_NewFromDescr(&PyArray_Type, descr, shape.ndim, dims, nullptr, data, NPY_ARRAY_CARRAY,
                                           nullptr));
                // release() because PyArray_SetBaseObject steals the capsule reference; once it
                // succeeds the array owns the capsule and with it the buffer.
                if (a && PyArray_SetBaseObject(a.array(), owner.release()) < 0) return Ref();
                return a;
            });
    } catch (const std::bad_alloc&) {
        Py_DECREF(descr);
        // A bad_alloc thrown without a Python error behind it still has to leave one set, so
        // MemoryError is raised.
        if (!PyErr_Occurred()) PyErr_NoMemory();
        return {};
    }
}

void memory_extent(PyArrayObject* a, const char*& begin, const char*& end) noexcept {
    begin = end = static_cast<const char*>(PyArray_DATA(a));
    // An empty array spans no bytes: begin equals end, so it overlaps nothing.
    if (PyArray_SIZE(a) == 0) return;
    npy_intp low = 0, high = 0;
    for (int k = 0; k < PyArray_NDIM(a); ++k) {
        // Each dimension moves the last element by stride × (size − 1); negative moves widen the
        // range below the data pointer. For dims (2,3) and strides (24,8) the moves total 40, so
        // the range ends at 40 + 8 = 48 bytes past begin.
        const npy_intp step = PyArray_STRIDE(a, k) * (PyArray_DIM(a, k) - 1);
        (step < 0 ? low : high) += step;
    }
    end = begin + high + PyArray_ITEMSIZE(a);
    begin += low;
}

bool overlaps(PyArrayObject* a, const void* begin, const void* end) noexcept {
    const char *b, *e;
    memory_extent(a, b, e);
    // Two half-open ranges intersect exactly when each one starts before the other ends.
    return b < static_cast<const char*>(end) && static_cast<const char*>(begin) < e;
}

}  // namespace varnelo::array

namespace varnelo::array {

PyObject* index_text(const Shape& s, npy_intp flat) {
    npy_intp index[NPY_MAXDIMS];
    // Peels the flat index from the last dimension outwards, taking a zero-size dimension as 1 so
    // no division by zero happens. For dims (2,3) and flat 4: 4 % 3 = 1, then 1 % 2 = 1, giving
    // "(1, 1)".
    for (int k = s.ndim - 1; k >= 0; --k) {
        const npy_intp d = s.dims[k] > 0 ? s.dims[k] : 1;
        index[k] = flat % d;
        flat /= d;
    }
    if (s.ndim == 1) return PyUnicode_FromFormat("%zd", index[0]);
    Ref text(PyUnicode_FromString("("));
    for (int k = 0; k < s.ndim && text; ++k)
        text = Ref(PyUnicode_FromFormat(k + 1 < s.ndim ? "%U%zd, " : "%U%zd)", text.get(), index[k]));
    return text.release();
}

void add_element_index(const Shape& s, npy_intp flat) {
    // A 0-d shape has no index to report, and with no pending error there is nothing to extend.
    if (s.ndim == 0 || !PyErr_Occurred()) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing turns the value into an exception instance, so %S below formats its message
    // text.
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref t(type), v(value), tb(traceback);
    Ref where(index_text(s, flat));
    Ref message(where && v ? PyUnicode_FromFormat("%S (element %U)", v.get(), where.get()) : nullptr);
    // Builds a new exception of the same class from the combined message, for example "...
    // (element (1, 1))".
    Ref error(message ? PyObject_CallOneArg(t.get(), message.get()) : nullptr);
    if (!error) {  // an exception class that cannot be made from a message: the original one
        PyErr_Clear();
        PyErr_Restore(t.release(), v.release(), tb.release());
        return;
    }
    PyErr_SetObject(t.get(), error.get());
}

}  // namespace varnelo::array
