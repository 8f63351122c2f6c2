#include "array/convert.hpp"

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "array/broadcast.hpp"
#include "array/scalars.hpp"
#include "kernel/next.hpp"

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

void int64_bounds(std::int64_t v, double& lo, double& hi) noexcept {
    const double d = static_cast<double>(v);  // the nearest double, at most 2^63
    // d is an integer; below 2^63 it converts back exactly.
    const int order = d >= 0x1p63 ? 1 : (static_cast<std::int64_t>(d) > v) - (static_cast<std::int64_t>(d) < v);
    lo = positive_zero(order > 0 ? next_down(d) : d);
    hi = positive_zero(order < 0 ? next_up(d) : d);
}

void uint64_bounds(std::uint64_t v, double& lo, double& hi) noexcept {
    const double d = static_cast<double>(v);  // at most 2^64
    const int order = d >= 0x1p64 ? 1 : (static_cast<std::uint64_t>(d) > v) - (static_cast<std::uint64_t>(d) < v);
    lo = positive_zero(order > 0 ? next_down(d) : d);
    hi = positive_zero(order < 0 ? next_up(d) : d);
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

// The bounds of each element of `a` (converted to T) into new arrays: both
// when lo and hi are given, one side when the other is null.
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
    double unused;
    if (l != nullptr && h != nullptr) {
        for (npy_intp i = 0; i < n; ++i) bounds(x[i], l[i], h[i]);
    } else if (l != nullptr) {
        for (npy_intp i = 0; i < n; ++i) bounds(x[i], l[i], unused);
    } else {
        for (npy_intp i = 0; i < n; ++i) bounds(x[i], unused, h[i]);
    }
    return 0;
}

void long_double_bounds(long double v, double& lo, double& hi) noexcept {
    const auto d = static_cast<double>(v);  // nearest; NaN stays NaN, overflow gives an infinity
    const long double back = d;
    lo = positive_zero(back > v ? next_down(d) : d);
    hi = positive_zero(back < v ? next_up(d) : d);
}

int bounds_of(PyArrayObject* a, Ref* lo, Ref* hi) {
    switch (kind_of(a)) {
        case Kind::floats:
            return fill_bounds<double>(a, NPY_DOUBLE, lo, hi, [](double v, double& l, double& h) {
                l = h = positive_zero(v);
            });
        case Kind::integers:
            if (PyArray_DESCR(a)->kind == 'u') return fill_bounds<std::uint64_t>(a, NPY_UINT64, lo, hi, uint64_bounds);
            return fill_bounds<std::int64_t>(a, NPY_INT64, lo, hi, int64_bounds);
        case Kind::long_doubles:
            return fill_bounds<long double>(a, NPY_LONGDOUBLE, lo, hi, long_double_bounds);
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
