// Operators as direct type slots. The class dicts keep the bound methods
// (__add__ and the others); only the slots that Python's operators call are
// replaced. Each slot computes the common cases itself: operands of the
// class, ints of at most 53 bits and finite floats, none of which can raise.
// Every other operand is handed to the class's own method, so errors,
// NotImplemented and the conversions of rare operands stay exactly theirs.
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "kernel/interval.hpp"
#include "module/instance.hpp"
#include "module/operators.hpp"
#include "module/register.hpp"

namespace py = pybind11;

namespace varnelo::module {

namespace {

// The methods that take over the operands the slots leave to them.
enum Method { ADD, RADD, SUB, RSUB, MUL, RMUL, TRUEDIV, RTRUEDIV, POW, CONTAINS, METHOD_COUNT };
constexpr const char* METHOD_NAMES[METHOD_COUNT] = {"__add__",     "__radd__",     "__sub__", "__rsub__",
                                                     "__mul__",     "__rmul__",     "__truediv__",
                                                     "__rtruediv__", "__pow__",     "__contains__"};

template <class T>
PyObject* methods[METHOD_COUNT];

template <class T>
PyObject* call_method(Method method, PyObject* self, PyObject* other) {
    PyObject* args[2] = {self, other};
    return PyObject_Vectorcall(methods<T>[method], args, 2, nullptr);
}

// An int of at most 53 bits, which is an exact double; bool and other int
// subclasses are left to the methods.
std::optional<double> small_int(PyObject* obj) noexcept {
    if (!PyLong_CheckExact(obj)) return std::nullopt;
    return exact_small_int(obj);  // cannot fail on an exact int
}

// A point operand from a finite float or a small int.
std::optional<Interval> point_operand(PyObject* obj) noexcept {
    if (PyFloat_Check(obj)) {
        const double x = PyFloat_AS_DOUBLE(obj);
        if (!std::isfinite(x)) return std::nullopt;
        return Interval{positive_zero(x), positive_zero(x)};
    }
    if (const auto n = small_int(obj)) return Interval{positive_zero(*n), positive_zero(*n)};
    return std::nullopt;
}

// The exact classes and the number types are tested before the subclass
// tests, which walk the operand's base classes.
std::optional<Interval> fast_operand(PyObject* obj, const Interval*) noexcept {
    if (Py_IS_TYPE(obj, interval_type)) return value_of<Interval>(obj);
    if (const auto x = point_operand(obj)) return x;
    if (PyType_IsSubtype(Py_TYPE(obj), interval_type)) return value_of<Interval>(obj);
    return std::nullopt;
}

std::optional<DecoratedInterval> fast_operand(PyObject* obj, const DecoratedInterval*) noexcept {
    if (Py_IS_TYPE(obj, decorated_type)) return value_of<DecoratedInterval>(obj);
    if (Py_IS_TYPE(obj, interval_type)) return with_new_decoration(value_of<Interval>(obj));
    if (const auto x = point_operand(obj)) return with_new_decoration(*x);
    if (PyType_IsSubtype(Py_TYPE(obj), decorated_type)) return value_of<DecoratedInterval>(obj);
    if (PyType_IsSubtype(Py_TYPE(obj), interval_type)) return with_new_decoration(value_of<Interval>(obj));
    return std::nullopt;
}

template <class T>
std::optional<T> fast_operand(PyObject* obj) noexcept {
    return fast_operand(obj, static_cast<const T*>(nullptr));
}

// a op b, called with a or b of T's class (b when a's slot declined).
template <class T, T (*Op)(const T&, const T&), Method Forward, Method Reflected>
PyObject* binary_slot(PyObject* a, PyObject* b) {
    if (PyObject_TypeCheck(a, Held<T>::type())) {
        if (const auto y = fast_operand<T>(b)) return make_instance<T>(Op(value_of<T>(a), *y));
        return call_method<T>(Forward, a, b);
    }
    if (const auto x = fast_operand<T>(a)) return make_instance<T>(Op(*x, value_of<T>(b)));
    return call_method<T>(Reflected, b, a);
}

template <class T, T (*Op)(const T&)>
PyObject* unary_slot(PyObject* a) {
    return make_instance<T>(Op(value_of<T>(a)));
}

// An exponent that is an integer power in range: an exact int, or an
// integral float below 2^63 in magnitude.
std::optional<std::int64_t> fast_integer_exponent(PyObject* obj) noexcept {
    std::int64_t n = 0;
    if (PyLong_CheckExact(obj)) {
        int overflow = 0;
        n = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (overflow != 0) return std::nullopt;
    } else if (PyFloat_Check(obj)) {
        const double y = PyFloat_AS_DOUBLE(obj);
        if (!(std::floor(y) == y && std::fabs(y) < 0x1p63)) return std::nullopt;
        n = static_cast<std::int64_t>(y);
    } else {
        return std::nullopt;
    }
    if (!pown_exponent_in_range(n)) return std::nullopt;
    return n;
}

// a ** b. There is no reflected power: a that is not of the class declines.
template <class T>
PyObject* power_slot(PyObject* a, PyObject* b, PyObject* modulo) {
    if (!PyObject_TypeCheck(a, Held<T>::type())) Py_RETURN_NOTIMPLEMENTED;
    if (modulo == Py_None) {
        const T& x = value_of<T>(a);
        if (const auto n = fast_integer_exponent(b)) return make_instance<T>(pown(x, *n));
        if (PyObject_TypeCheck(b, Held<T>::type())) return make_instance<T>(pow(x, value_of<T>(b)));
        if (PyFloat_Check(b)) {
            const double y = PyFloat_AS_DOUBLE(b);
            // integral floats in range took the integer power above
            if (!std::isfinite(y) || std::floor(y) != y)
                return make_instance<T>(pow(x, ClassTraits<T>::real_exponent(y)));
        }
    }
    PyObject* args[3] = {a, b, modulo};
    return PyObject_Vectorcall(methods<T>[POW], args, 3, nullptr);
}

// == and != (the latter as the negation of == for both classes); other
// comparisons are not defined.
template <class T>
PyObject* richcompare_slot(PyObject* a, PyObject* b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, Held<T>::type())) Py_RETURN_NOTIMPLEMENTED;
    const bool same = equal(value_of<T>(a), value_of<T>(b));
    return PyBool_FromLong((op == Py_EQ) == same);
}

Py_hash_t hash_slot(PyObject* a) { return static_cast<Py_hash_t>(interval_hash(value_of<Interval>(a))); }

// `value in a` for intervals, floats and small ints.
int contains_slot(PyObject* a, PyObject* value) {
    const Interval& x = value_of<Interval>(a);
    if (PyObject_TypeCheck(value, interval_type)) return contains(x, value_of<Interval>(value));
    if (PyFloat_Check(value)) return contains(x, PyFloat_AS_DOUBLE(value));
    if (const auto n = small_int(value)) return contains(x, *n);
    PyObject* result = call_method<Interval>(CONTAINS, a, value);
    if (result == nullptr) return -1;
    const int truth = PyObject_IsTrue(result);
    Py_DECREF(result);
    return truth;
}

template <class T>
void install(PyTypeObject* type) {
    PyObject* dict = type->tp_dict;
    for (int i = 0; i < METHOD_COUNT; ++i) {
        PyObject* method = PyDict_GetItemString(dict, METHOD_NAMES[i]);
        if (method == nullptr) continue;  // __contains__ of DecoratedInterval
        // The class dict holds instance-method wrappers around the functions.
        if (PyInstanceMethod_Check(method)) method = PyInstanceMethod_GET_FUNCTION(method);
        Py_INCREF(method);
        methods<T>[i] = method;
    }
    PyNumberMethods* number = type->tp_as_number;
    number->nb_add = &binary_slot<T, add, ADD, RADD>;
    number->nb_subtract = &binary_slot<T, sub, SUB, RSUB>;
    number->nb_multiply = &binary_slot<T, mul, MUL, RMUL>;
    number->nb_true_divide = &binary_slot<T, div, TRUEDIV, RTRUEDIV>;
    number->nb_negative = &unary_slot<T, neg>;
    number->nb_positive = &unary_slot<T, pos>;
    number->nb_absolute = &unary_slot<T, abs>;
    number->nb_power = &power_slot<T>;
    type->tp_richcompare = &richcompare_slot<T>;
}

}  // namespace

void install_number_slots() {
    install<Interval>(interval_type);
    interval_type->tp_hash = &hash_slot;
    interval_type->tp_as_sequence->sq_contains = &contains_slot;
    install<DecoratedInterval>(decorated_type);
    PyType_Modified(interval_type);
    PyType_Modified(decorated_type);
}

}  // namespace varnelo::module
