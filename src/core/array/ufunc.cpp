// NumPy's protocols: __array_ufunc__ for the ufuncs with an interval meaning
// (calls, out=, and the reduce method of add, minimum and maximum), and
// __array_function__, which the package's Python hook answers.
#include <cstddef>

#include "array/evaluate.hpp"
#include "array/hooks.hpp"
#include "array/object.hpp"
#include "array/power.hpp"
#include "array/reductions.hpp"
#include "array/ufunc_table.hpp"

namespace varnelo::array {

namespace {

// ufunc object -> index in UFUNCS.
PyObject* ufunc_rows = nullptr;
// numpy.matmul, answered by the matmul hook.
PyObject* matmul_ufunc = nullptr;

const UfuncRow* row_of(PyObject* ufunc) {
    // Two cases return nullptr: a ufunc that is not in the table, with no error set, or a failed
    // lookup, with an error set. The caller tells them apart with PyErr_Occurred.
    PyObject* index = PyDict_GetItemWithError(ufunc_rows, ufunc);
    return index != nullptr ? &UFUNCS[PyLong_AsSize_t(index)] : nullptr;
}

// Whether `dtype` names the arrays' own dtype, float64 (which Dask passes).
bool own_dtype(PyObject* dtype) {
    // dtype=None counts as the arrays' own dtype. A value that fails to convert has its error
    // cleared and is treated as a foreign dtype, so the call ends in NotImplemented.
    if (dtype == Py_None) return true;
    PyArray_Descr* descr = nullptr;
    if (!PyArray_DescrConverter2(dtype, &descr) || descr == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool same = descr->type_num == NPY_DOUBLE;
    Py_DECREF(descr);
    return same;
}

// The interval array given by out=, which NumPy passes as a 1-tuple; Py_None
// for none, nullptr for anything else.
PyObject* output(PyObject* out) {
    if (PyTuple_Check(out)) {
        // A tuple of more than one output is refused; a bare array, not in a tuple, is accepted as
        // well.
        if (PyTuple_GET_SIZE(out) != 1) return nullptr;
        out = PyTuple_GET_ITEM(out, 0);
    }
    return out == Py_None || is_array(out) ? out : nullptr;
}

// out stays Py_None when none is given, and axis stays nullptr when it is absent, so reduce can
// apply its own default. understood turns false at the first keyword that cannot be honoured.
struct Keywords {
    PyObject* out = Py_None;
    PyObject* axis = nullptr;
    bool keepdims = false;
    bool understood = true;
};

// The keywords of a call (out, dtype, where) or a reduction (also axis,
// keepdims); anything else is not understood.
Keywords keywords(PyObject* kwds, bool reduction) {
    Keywords k;
    if (kwds == nullptr) return k;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (k.understood && PyDict_Next(kwds, &pos, &key, &value)) {
        if (PyUnicode_CompareWithASCIIString(key, "out") == 0) {
            k.out = output(value);
            k.understood = k.out != nullptr;
        } else if (PyUnicode_CompareWithASCIIString(key, "dtype") == 0) {
            k.understood = own_dtype(value);
        } else if (PyUnicode_CompareWithASCIIString(key, "where") == 0) {
            // Only where=True, NumPy's unmasked default, is accepted.
            k.understood = value == Py_True;
        } else if (reduction && PyUnicode_CompareWithASCIIString(key, "axis") == 0) {
            // The axis is taken as given and checked later by reduce_array; an explicit axis=None
            // arrives as Py_None and reduces all axes.
            k.axis = value;
        } else if (reduction && PyUnicode_CompareWithASCIIString(key, "keepdims") == 0) {
            k.keepdims = PyObject_IsTrue(value) == 1;
        } else {
            k.understood = false;
        }
    }
    return k;
}

PyObject* call(const UfuncRow& r, PyObject* const* inputs, Py_ssize_t n, PyObject* kwds) {
    const Keywords k = keywords(kwds, false);
    if (!k.understood) return not_implemented();
    PyObject* out = k.out == Py_None ? nullptr : k.out;
    switch (r.special) {
        case Special::none:
            // The input count must match the operation's arity; for example, add needs 2.
            if (static_cast<std::size_t>(n) != row(r.op).arity) return not_implemented();
            return evaluate(r.op, inputs, static_cast<std::size_t>(n), 0, out);
        case Special::power:
            if (n != 2 || out != nullptr) return not_implemented();
            return power(inputs[0], inputs[1]);
        case Special::positive:
            // np.positive returns the same object only when the input is itself an interval array.
            if (n != 1 || out != nullptr || !is_array(inputs[0])) return not_implemented();
            Py_INCREF(inputs[0]);
            return inputs[0];
        case Special::equal:
        case Special::not_equal: {
            // Same derivation of != from == as rich_compare.
            if (n != 2 || out != nullptr) return not_implemented();
            PyObject* equal = evaluate_equal(inputs[0], inputs[1]);
            if (equal == nullptr || r.special == Special::equal || equal == Py_NotImplemented) return equal;
            Ref same(equal);
            return PyNumber_Invert(same.get());
        }
    }
    return not_implemented();
}

PyObject* reduce(const UfuncRow& r, PyObject* const* inputs, Py_ssize_t n, PyObject* kwds) {
    const Keywords k = keywords(kwds, true);
    // Only a single interval-array input is reduced.
    if (!k.understood || n != 1 || !is_array(inputs[0])) return not_implemented();
    Reduction kind;
    if (r.op == Op::add) kind = Reduction::sum;
    else if (r.op == Op::min) kind = Reduction::min;
    else if (r.op == Op::max) kind = Reduction::max;
    else return not_implemented();
    Ref zero;
    PyObject* axis = k.axis;
    // For example, np.add.reduce on an array of shape (3, 4) sums along axis 0 and gives shape
    // (4,). reduce_array would reduce every axis if it received nullptr.
    if (axis == nullptr) {  // a ufunc reduces along the first axis unless told otherwise
        zero = Ref(PyLong_FromLong(0));
        if (!zero) return nullptr;
        axis = zero.get();
    }
    Ref result(reduce_array(inputs[0], kind, axis, k.keepdims));
    if (!result || k.out == Py_None) return result.release();
    // With out= given, the result is copied into that array, which is returned with a new
    // reference.
    if (copy_result_into(k.out, result.get()) < 0) return nullptr;
    Py_INCREF(k.out);
    return k.out;
}

PyObject* array_ufunc(PyObject*, PyObject* args, PyObject* kwds) {
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n < 2) {
        PyErr_SetString(PyExc_TypeError, "__array_ufunc__(ufunc, method, *inputs, **kwargs)");
        return nullptr;
    }
    PyObject* method = PyTuple_GET_ITEM(args, 1);
    // The arguments are (ufunc, method, *inputs); the offset of 2 skips the first two.
    PyObject* const* inputs = PySequence_Fast_ITEMS(args) + 2;
    const bool called = PyUnicode_Check(method) && PyUnicode_CompareWithASCIIString(method, "__call__") == 0;
    // matmul is checked before the table lookup and answered by the matmul hook. n == 4 means
    // exactly two operands.
    if (PyTuple_GET_ITEM(args, 0) == matmul_ufunc) {
        const Keywords k = keywords(kwds, false);
        if (!called || n != 4 || !k.understood || k.out != Py_None) return not_implemented();
        return matmul(inputs[0], inputs[1]);
    }
    const UfuncRow* r = row_of(PyTuple_GET_ITEM(args, 0));
    if (r == nullptr) return PyErr_Occurred() ? nullptr : not_implemented();
    if (called) return call(*r, inputs, n - 2, kwds);
    if (PyUnicode_Check(method) && PyUnicode_CompareWithASCIIString(method, "reduce") == 0)
        return reduce(*r, inputs, n - 2, kwds);
    // Other methods, such as accumulate, outer and at, are declined.
    return not_implemented();
}

PyObject* array_function(PyObject* self, PyObject* args) {
    PyObject* hook = python_hook(Hook::array_function);
    // Without the Python hook, every NumPy function is declined.
    if (hook == nullptr) return not_implemented();
    PyObject *func, *types, *func_args, *func_kwargs;
    if (!PyArg_ParseTuple(args, "OOOO:__array_function__", &func, &types, &func_args, &func_kwargs)) return nullptr;
    (void)self;
    return PyObject_CallFunctionObjArgs(hook, func, types, func_args, func_kwargs, nullptr);
}

}  // namespace

// Fills the globals that array_ufunc reads, so it has to succeed before __array_ufunc__ is used.
int load_ufuncs() {
    Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return -1;
    ufunc_rows = PyDict_New();
    if (ufunc_rows == nullptr) return -1;
    matmul_ufunc = PyObject_GetAttrString(numpy.get(), "matmul");
    if (matmul_ufunc == nullptr) return -1;
    for (std::size_t k = 0; k < sizeof UFUNCS / sizeof UFUNCS[0]; ++k) {
        Ref ufunc(PyObject_GetAttrString(numpy.get(), UFUNCS[k].numpy_name));
        if (!ufunc) {  // absent from this NumPy
            PyErr_Clear();
            continue;
        }
        // When two names give the same ufunc object, the first row listed in UFUNCS is kept.
        if (PyDict_Contains(ufunc_rows, ufunc.get()) == 1) continue;  // an alias (divide, true_divide)
        Ref index(PyLong_FromSize_t(k));
        if (!index || PyDict_SetItem(ufunc_rows, ufunc.get(), index.get()) < 0) return -1;
    }
    return 0;
}

// array_ufunc takes keywords, so it is cast through a plain function pointer type and flagged
// METH_KEYWORDS.
PyMethodDef protocol_methods[] = {
    {"__array_ufunc__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(array_ufunc)),
     METH_VARARGS | METH_KEYWORDS,
     "__array_ufunc__($self, ufunc, method, /, *inputs, **kwargs)\n--\n\n"
     "NumPy ufuncs with an interval meaning: their calls (with out= an interval array)\n"
     "and the reduce method of add (the sum), minimum and maximum; matmul as the @ operator."},
    {"__array_function__", array_function, METH_VARARGS,
     "__array_function__($self, func, types, args, kwargs, /)\n--\n\n"
     "NumPy functions on interval arrays: those of varnelo's list; any other is refused."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace varnelo::array
