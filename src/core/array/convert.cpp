#include "array/convert.hpp"

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "array/broadcast.hpp"
#include "array/enclose.hpp"
#include "array/scalars.hpp"

namespace varnelo::array {

Kind kind_of(PyArrayObject* a) noexcept {
    const PyArray_Descr* d = PyArray_DESCR(a);
    switch (d->kind) {
        case 'f':
            return PyArray_ITEMSIZE(a) <= 8 ? Kind::floats : Kind::long_doubles;
        case 'b':
        case 'i':
        case 'u':
            return PyArray_ITEMSIZE(a) <= 8 ? Kind::integers : Kind::other;
        default:
            return Kind::other;
    }
}

int refuse_masked(PyObject* x) {
    if (!PyArray_Check(x) || PyArray_CheckExact(x)) return 0;
    // A subclass: numpy.ma is looked up only when one comes by.
    Ref ma(PyImport_ImportModule("numpy.ma"));
    if (!ma) return -1;
    Ref masked(PyObject_GetAttrString(ma.get(), "MaskedArray"));
    if (!masked) return -1;
    const int is_masked = PyObject_IsInstance(x, masked.get());
    if (is_masked < 0) return -1;
    if (is_masked) {
        PyErr_SetString(PyExc_TypeError,
                        "masked arrays are not accepted as intervals: fill or compress them first");
        return -1;
    }
    return 0;
}

namespace {

// A new C-contiguous copy of `a` converted to `type`; exact for the kinds
// it is used on (floats to float64, integers to int64 or uint64, long
// doubles to long double).
Ref contiguous_as(PyArrayObject* a, int type) {
    if (PyArray_TYPE(a) == type && PyArray_IS_C_CONTIGUOUS(a) && PyArray_ISALIGNED(a))
        return Ref::borrow(reinterpret_cast<PyObject*>(a));
    return Ref(PyArray_FromAny(reinterpret_cast<PyObject*>(a), PyArray_DescrFromType(type), 0, 0,
                               NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST, nullptr));
}

// The ends of bounds(element) for each element of `a` (converted to T) into
// new arrays: both when lo and hi are given, one side when the other is null.
template <class T, class F>
int fill_bounds(PyArrayObject* a, int type, Ref* lo, Ref* hi, F bounds) {
    const Ref c = contiguous_as(a, type);
    if (!c) return -1;
    const Shape s = Shape::of(a);
    for (Ref* r : {lo, hi}) {
        if (r == nullptr) continue;
        *r = new_array(s, NPY_DOUBLE);
        if (!*r) return -1;
    }
    const auto* x = static_cast<const T*>(PyArray_DATA(c.array()));
    double* l = lo != nullptr ? static_cast<double*>(PyArray_DATA(lo->array())) : nullptr;
    double* h = hi != nullptr ? static_cast<double*>(PyArray_DATA(hi->array())) : nullptr;
    const npy_intp n = s.size();
    if (l != nullptr && h != nullptr) {
        for (npy_intp i = 0; i < n; ++i) {
            const Interval b = bounds(x[i]);
            l[i] = b.lo;
            h[i] = b.hi;
        }
    } else if (l != nullptr) {
        for (npy_intp i = 0; i < n; ++i) l[i] = bounds(x[i]).lo;
    } else {
        for (npy_intp i = 0; i < n; ++i) h[i] = bounds(x[i]).hi;
    }
    return 0;
}

int bounds_of(PyArrayObject* a, Ref* lo, Ref* hi) {
    switch (kind_of(a)) {
        case Kind::floats:
            return fill_bounds<double>(a, NPY_DOUBLE, lo, hi, [](double v) {
                return Interval{positive_zero(v), positive_zero(v)};
            });
        case Kind::integers:
            if (PyArray_DESCR(a)->kind == 'u')
                return fill_bounds<std::uint64_t>(a, NPY_UINT64, lo, hi,
                                                  [](std::uint64_t v) { return integer_enclosure(v); });
            return fill_bounds<std::int64_t>(a, NPY_INT64, lo, hi, [](std::int64_t v) { return integer_enclosure(v); });
        case Kind::long_doubles:
            // An infinite or NaN long double gives the point of its double,
            // which no caller takes for a valid bound.
            return fill_bounds<long double>(a, NPY_LONGDOUBLE, lo, hi, long_double_enclosure);
        case Kind::other:
            break;
    }
    PyErr_SetString(PyExc_SystemError, "bounds of a non-real array");
    return -1;
}

}  // namespace

int real_bounds(PyArrayObject* a, Ref& lo, Ref& hi) { return bounds_of(a, &lo, &hi); }
int real_lower_bounds(PyArrayObject* a, Ref& lo) { return bounds_of(a, &lo, nullptr); }
int real_upper_bounds(PyArrayObject* a, Ref& hi) { return bounds_of(a, nullptr, &hi); }

namespace {

// A Python int of at most 53 bits, which a double holds exactly.
bool small_int(PyObject* n, double& v) noexcept {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(n, &overflow);
    constexpr long long EXACT_INT_MAX = 1LL << 53;
    if (overflow != 0 || x < -EXACT_INT_MAX || x > EXACT_INT_MAX || (x == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    v = positive_zero(static_cast<double>(x));
    return true;
}

// A float or an int of at most 53 bits as a double; false for anything else.
bool simple_real(PyObject* x, double& v) noexcept {
    if (PyFloat_Check(x)) {
        v = positive_zero(PyFloat_AS_DOUBLE(x));
        return true;
    }
    return PyLong_Check(x) && small_int(x, v);
}

}  // namespace

int interval_of(PyObject* x, Interval& out) {
    double v;
    if (simple_real(x, v) && std::isfinite(v)) {
        out = {v, v};
        return 0;
    }
    if (is_interval(x)) {
        out = interval_value(x);
        return 0;
    }
    Ref r(PyObject_CallOneArg(interval_class(), x));
    if (!r) return -1;
    out = interval_value(r.get());
    return 0;
}

int interval_of_pair(PyObject* x, PyObject* y, Interval& out) {
    double l, h;
    if (simple_real(x, l) && simple_real(y, h) && h >= l && l != INF && h != -INF) {
        out = {l, h};
        return 0;
    }
    PyObject* args[] = {x, y};
    Ref r(PyObject_Vectorcall(interval_class(), args, 2, nullptr));
    if (!r) return -1;
    out = interval_value(r.get());
    return 0;
}

int decorated_of(PyObject* x, DecoratedInterval& out) {
    if (is_decorated(x)) {
        out = decorated_value(x);
        return 0;
    }
    Ref r(PyObject_CallOneArg(decorated_class(), x));
    if (!r) return -1;
    out = decorated_value(r.get());
    return 0;
}

int int_enclosure(PyObject* n, Interval& out) {
    double v;
    if (small_int(n, v)) {
        out = {v, v};
        return 0;
    }
    Ref r(PyObject_CallOneArg(interval_class(), n));
    if (!r) return -1;
    out = interval_value(r.get());
    return 0;
}

}  // namespace varnelo::array
