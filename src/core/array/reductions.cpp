/*
 * Implements the hull, sum, mean, min and max methods of interval arrays. method parses
 * NumPy-style arguments and checks dtype. reduce_array turns the axis argument into flags, moves
 * the reduced axes last and makes each part C-contiguous, so every output element reduces one row
 * of cols contiguous inputs. The loop for each kind fills new lo, hi and decoration arrays. The
 * result is wrapped as an array, or returned as a scalar interval when every axis is reduced and
 * no dtype was given. An out argument receives a copy of the result.
 */
#include "array/reductions.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "array/broadcast.hpp"
#include "array/evaluate.hpp"
#include "array/object.hpp"
#include "array/scalars.hpp"
#include "kernel/interval.hpp"

namespace varnelo::array {

namespace {

// The reduced axes (flags) from an axis argument; -1 with NumPy's errors.
int reduced_axes(PyObject* axis, int ndim, bool (&reduced)[NPY_MAXDIMS]) {
    // With axis None every axis is reduced; otherwise all start unreduced and are flagged one by
    // one.
    for (int k = 0; k < ndim; ++k) reduced[k] = axis == Py_None;
    if (axis == Py_None) return 0;
    // A single axis is packed into a one-item tuple so both forms share the loop below.
    Ref items = PyTuple_Check(axis) ? Ref::borrow(axis) : Ref(PyTuple_Pack(1, axis));
    if (!items) return -1;
    for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(items.get()); ++j) {
        const Ref index(PyNumber_Index(PyTuple_GET_ITEM(items.get(), j)));
        if (!index) return -1;
        const long k = PyLong_AsLong(index.get());
        if (k == -1 && PyErr_Occurred()) return -1;
        // Negative axes count from the end; anything outside [-ndim, ndim) is refused.
        if (k < -ndim || k >= ndim) {
            // NumPy's AxisError names the axis and the number of dimensions.
            Ref exceptions(PyImport_ImportModule("numpy.exceptions"));
            // If the import or lookup fails, its own exception stays set and -1 is still returned.
            Ref axis_error(exceptions ? PyObject_GetAttrString(exceptions.get(), "AxisError") : nullptr);
            if (axis_error) {
                Ref error(PyObject_CallFunction(axis_error.get(), "li", k, ndim));
                if (error) PyErr_SetObject(axis_error.get(), error.get());
            }
            return -1;
        }
        // For ndim 3, axis -1 normalizes to 2, so axis=(0, -3) names axis 0 twice and is refused
        // as a duplicate.
        const int normal = static_cast<int>(k < 0 ? k + ndim : k);
        if (reduced[normal]) {
            PyErr_SetString(PyExc_ValueError, "duplicate value in 'axis'");
            return -1;
        }
        reduced[normal] = true;
    }
    return 0;
}

// The rows to reduce: the part with the kept axes first and the reduced
// ones last, as `rows` C-ordered rows of `cols` elements.
Ref rows_of(PyArrayObject* part, PyArray_Dims* order) {
    // The transposed view has the same shape as its source in the new order, and
    // broadcast_contiguous lays it out in C order, so row r occupies elements [r*cols,
    // (r+1)*cols).
    Ref moved(PyArray_Transpose(part, order));
    if (!moved) return moved;
    return broadcast_contiguous(moved.array(), Shape::of(moved.array()));
}

const double* doubles(const Ref& a) noexcept { return static_cast<const double*>(PyArray_DATA(a.array())); }
double* out_doubles(const Ref& a) noexcept { return static_cast<double*>(PyArray_DATA(a.array())); }

template <class F>
void fold(const double* lo, const double* hi, const std::uint8_t* d, npy_intp rows, npy_intp cols, double* out_lo,
          double* out_hi, std::uint8_t* out_d, F f) {
    for (npy_intp r = 0; r < rows; ++r) {
        const npy_intp base = r * cols;
        // The row's first element seeds the accumulator, so cols must be at least 1; reduce_array
        // checks this for min and max. Bare elements are read as com.
        DecoratedInterval acc{{lo[base], hi[base]}, d ? static_cast<Decoration>(d[base]) : Decoration::com};
        for (npy_intp c = 1; c < cols; ++c) {
            const DecoratedInterval x{{lo[base + c], hi[base + c]},
                                      d ? static_cast<Decoration>(d[base + c]) : Decoration::com};
            // Bare arrays fold with the interval form of f, so decorations play no part in them.
            acc = d ? f(acc, x) : DecoratedInterval{f(acc.interval, x.interval), Decoration::com};
        }
        out_lo[r] = acc.interval.lo;
        out_hi[r] = acc.interval.hi;
        if (out_d) out_d[r] = static_cast<std::uint8_t>(decoration_value(acc.decoration));
    }
}

}  // namespace

PyObject* reduce_array(PyObject* self, Reduction kind, PyObject* axis, bool keepdims, bool zero_d) {
    ArrayObject* a = as_array(self);
    const Shape s = Shape::of(a->lo);
    bool reduced[NPY_MAXDIMS];
    if (reduced_axes(axis, s.ndim, reduced) < 0) return nullptr;
    npy_intp order[NPY_MAXDIMS];
    Shape kept, result;
    // Kept axes come first in order and reduced axes last. For shape (2, 3, 4) and axis=1, order
    // is [0, 2, 1], rows is 2*4 = 8 and cols is 3. result is (2, 4), or (2, 1, 4) with keepdims.
    int j = 0;
    npy_intp rows = 1, cols = 1;
    for (int k = 0; k < s.ndim; ++k)
        if (!reduced[k]) {
            order[j++] = k;
            kept.dims[kept.ndim++] = s.dims[k];
            rows *= s.dims[k];
        }
    for (int k = 0; k < s.ndim; ++k)
        if (reduced[k]) {
            order[j++] = k;
            cols *= s.dims[k];
        }
    for (int k = 0; k < s.ndim; ++k)
        if (!reduced[k] || keepdims) result.dims[result.ndim++] = reduced[k] ? 1 : s.dims[k];
    // An empty row has no first element to fold, as NumPy's minimum and maximum have no identity.
    if ((kind == Reduction::min || kind == Reduction::max) && cols == 0) {
        PyErr_Format(PyExc_ValueError, "zero-size array to reduction operation %s which has no identity",
                     kind == Reduction::min ? "minimum" : "maximum");
        return nullptr;
    }
    PyArray_Dims permutation{order, s.ndim};
    const Ref lo = rows_of(a->lo, &permutation), hi = rows_of(a->hi, &permutation);
    const Ref d = a->decoration != nullptr ? rows_of(a->decoration, &permutation) : Ref();
    if (!lo || !hi || (a->decoration != nullptr && !d)) return nullptr;
    const bool decorated = d.get() != nullptr;
    Ref out_lo = new_array(result, NPY_DOUBLE), out_hi = new_array(result, NPY_DOUBLE);
    Ref out_d = decorated ? new_array(result, NPY_UINT8) : Ref();
    if (!out_lo || !out_hi || (decorated && !out_d)) return nullptr;
    const double* l = doubles(lo);
    const double* h = doubles(hi);
    const auto* codes = decorated ? static_cast<const std::uint8_t*>(PyArray_DATA(d.array())) : nullptr;
    double* rl = out_doubles(out_lo);
    double* rh = out_doubles(out_hi);
    auto* rd = decorated ? static_cast<std::uint8_t*>(PyArray_DATA(out_d.array())) : nullptr;
    const auto n_rows = static_cast<std::size_t>(rows), n_cols = static_cast<std::size_t>(cols);

    switch (kind) {
        case Reduction::hull:
            loops().hull_rows(l, h, n_rows, n_cols, rl, rh);
            // An element's code below trv can only be ill (0), so each row gets trv, or ill where
            // an element is ill.
            for (npy_intp r = 0; decorated && r < rows; ++r) {  // trv, or ill from an ill element
                std::uint8_t least = decoration_value(Decoration::trv);
                for (npy_intp c = 0; c < cols; ++c) least = std::min(least, codes[r * cols + c]);
                rd[r] = least;
            }
            break;
        case Reduction::sum:
        case Reduction::mean: {
            // Below 2^14 elements the sum runs holding the GIL; larger sums release it, as the
            // loop touches only plain buffers.
            if (n_rows * n_cols < (std::size_t{1} << 14)) {
                loops().sum_rows(l, h, n_rows, n_cols, rl, rh);
            } else {
                Py_BEGIN_ALLOW_THREADS loops().sum_rows(l, h, n_rows, n_cols, rl, rh);
                Py_END_ALLOW_THREADS
            }
            for (npy_intp r = 0; r < rows; ++r) {
                // The sum's local decoration: trv for an empty result, dac for
                // an unbounded input or result, com otherwise.
                bool empty = false, unbounded = false;
                std::uint8_t least = decoration_value(Decoration::com);
                for (npy_intp c = 0; c < cols; ++c) {
                    const Interval x{l[r * cols + c], h[r * cols + c]};
                    empty |= is_empty(x);
                    unbounded |= !is_bounded(x);
                    if (decorated) least = std::min(least, codes[r * cols + c]);
                }
                // sum_rows gives only the bounds, so emptiness and boundedness are worked out
                // again here to set the local decoration. The result's decoration is the lower of
                // that local decoration and the least input code.
                Interval sum = empty ? EMPTY : Interval{positive_zero(rl[r]), positive_zero(rh[r])};
                Decoration local = empty                                ? Decoration::trv
                                   : unbounded || !is_bounded(sum) ? Decoration::dac
                                                                        : Decoration::com;
                DecoratedInterval x{sum, min_decoration(local, static_cast<Decoration>(least))};
                if (kind == Reduction::mean) {
                    const auto count = static_cast<double>(cols);
                    // A decorated mean uses decorated division by a com count, so the division's
                    // own decoration also applies; a bare mean keeps the sum's decoration.
                    x = decorated ? varnelo::div(x, DecoratedInterval{{count, count}, Decoration::com})
                                  : DecoratedInterval{varnelo::div(x.interval, Interval{count, count}), x.decoration};
                }
                rl[r] = x.interval.lo;
                rh[r] = x.interval.hi;
                if (decorated) rd[r] = static_cast<std::uint8_t>(decoration_value(x.decoration));
            }
            break;
        }
        case Reduction::min:
            fold(l, h, codes, rows, cols, rl, rh, rd, [](const auto& x, const auto& y) { return varnelo::min(x, y); });
            break;
        case Reduction::max:
            fold(l, h, codes, rows, cols, rl, rh, rd, [](const auto& x, const auto& y) { return varnelo::max(x, y); });
            break;
    }
    // Reducing every axis without keepdims leaves a shape of no dimensions holding one element: it
    // is wrapped as a 0-d array when a dtype was given, otherwise it is read back as a scalar.
    if (result.ndim > 0 || zero_d) return wrap(result_class(decorated), out_lo.release(), out_hi.release(), out_d.release());
    const Interval x{rl[0], rh[0]};
    return decorated ? new_decorated({x, static_cast<Decoration>(rd[0])}) : new_interval(x);
}

namespace {

// Whether `dtype` asks for the arrays' own dtype (float64), as NumPy's
// reductions take it.
bool own_dtype(PyObject* dtype) {
    if (dtype == Py_None) return true;
    PyArray_Descr* descr = nullptr;
    // A dtype that cannot be converted leaves the converter's error set and returns false.
    if (!PyArray_DescrConverter(dtype, &descr)) return false;
    const bool same = descr->type_num == NPY_DOUBLE;
    Py_DECREF(descr);
    if (!same) PyErr_SetString(PyExc_TypeError, "interval arrays reduce to intervals: dtype can only be float64");
    return same;
}

// The methods take NumPy's arguments, in NumPy's order: axis, dtype (sum and
// mean), out (an interval array) and keepdims. A result asked for in a dtype
// is one that has a dtype: a 0-d array where everything is reduced, not the
// scalar interval, which has none. Array libraries pass the dtype and then
// call array methods on the result (Dask's mean converts the sum of its
// chunks' sums with astype).
PyObject* method(PyObject* self, PyObject* args, PyObject* kwds, Reduction r) {
    static const char* with_dtype[] = {"axis", "dtype", "out", "keepdims", nullptr};
    static const char* without_dtype[] = {"axis", "out", "keepdims", nullptr};
    static const char* hull_keywords[] = {"axis", "keepdims", nullptr};
    PyObject *axis = Py_None, *dtype = Py_None, *out = Py_None;
    int keepdims = 0;
    int parsed = 0;
    switch (r) {
        case Reduction::sum:
        case Reduction::mean:
            // Parsed positional arguments follow NumPy's order: sum(0, None, None, True) is axis
            // 0, no dtype, no out, keepdims.
            parsed = PyArg_ParseTupleAndKeywords(args, kwds, r == Reduction::sum ? "|OOOp:sum" : "|OOOp:mean",
                                                 const_cast<char**>(with_dtype), &axis, &dtype, &out, &keepdims);
            break;
        case Reduction::min:
        case Reduction::max:
            parsed = PyArg_ParseTupleAndKeywords(args, kwds, r == Reduction::min ? "|OOp:min" : "|OOp:max",
                                                 const_cast<char**>(without_dtype), &axis, &out, &keepdims);
            break;
        case Reduction::hull:
            parsed = PyArg_ParseTupleAndKeywords(args, kwds, "|Op:hull", const_cast<char**>(hull_keywords), &axis,
                                                 &keepdims);
            break;
    }
    if (!parsed || !own_dtype(dtype)) return nullptr;
    // Any dtype that got past own_dtype is float64 and asks for a 0-d array instead of a scalar.
    Ref result(reduce_array(self, r, axis, keepdims != 0, dtype != Py_None));
    if (!result || out == Py_None) return result.release();
    // The result is copied into out, and out is returned with a new reference.
    if (copy_result_into(out, result.get()) < 0) return nullptr;
    Py_INCREF(out);
    return out;
}

PyObject* hull(PyObject* self, PyObject* args, PyObject* kwds) { return method(self, args, kwds, Reduction::hull); }
PyObject* sum(PyObject* self, PyObject* args, PyObject* kwds) { return method(self, args, kwds, Reduction::sum); }
PyObject* min(PyObject* self, PyObject* args, PyObject* kwds) { return method(self, args, kwds, Reduction::min); }
PyObject* max(PyObject* self, PyObject* args, PyObject* kwds) { return method(self, args, kwds, Reduction::max); }
PyObject* mean(PyObject* self, PyObject* args, PyObject* kwds) { return method(self, args, kwds, Reduction::mean); }

// Casts through a generic function pointer to the PyCFunction type that METH_KEYWORDS entries are
// stored as.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
constexpr PyCFunction with_keywords() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

}  // namespace

// gather copies entries up to the empty one, so the terminator must stay last.
PyMethodDef reduction_methods[] = {
    {"hull", with_keywords<hull>(), METH_VARARGS | METH_KEYWORDS,
     "hull($self, /, axis=None, keepdims=False)\n--\n\n"
     "The interval hull of the elements, over all of them or along axes (decorated: trv,\n"
     "or ill where an element is)."},
    {"sum", with_keywords<sum>(), METH_VARARGS | METH_KEYWORDS,
     "sum($self, /, axis=None, dtype=None, out=None, keepdims=False)\n--\n\n"
     "An enclosure of the exact sum of the elements, over all of them or along axes:\n"
     "its lower end bounds the exact sum of the lower ends, its upper end that of the\n"
     "upper ends. An empty element makes the sum empty; a sum of no elements is 0.\n"
     "Over all axes a scalar interval, or a 0-d array where dtype (float64) is given."},
    {"min", with_keywords<min>(), METH_VARARGS | METH_KEYWORDS,
     "min($self, /, axis=None, out=None, keepdims=False)\n--\n\n"
     "The interval minimum of the elements, [least lo, least hi], as vn.min folds it."},
    {"max", with_keywords<max>(), METH_VARARGS | METH_KEYWORDS,
     "max($self, /, axis=None, out=None, keepdims=False)\n--\n\n"
     "The interval maximum of the elements, [greatest lo, greatest hi], as vn.max folds it."},
    {"mean", with_keywords<mean>(), METH_VARARGS | METH_KEYWORDS,
     "mean($self, /, axis=None, dtype=None, out=None, keepdims=False)\n--\n\n"
     "An enclosure of the exact mean: the enclosure of the sum divided by the count.\n"
     "Over all axes a scalar interval, or a 0-d array where dtype (float64) is given."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace varnelo::array
