// Generic adapters for the operators shared by Interval and DecoratedInterval.
#pragma once

#include <pybind11/pybind11.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/interval.hpp"
#include "module/construction.hpp"
#include "module/convert.hpp"

namespace varnelo::module {

inline pybind11::object not_implemented() { return pybind11::reinterpret_borrow<pybind11::object>(Py_NotImplemented); }

// Hash of the stored endpoint bits; equal intervals have equal bits (one
// stored empty set, zeros stored as +0). -1 is reserved by Python.
inline std::int64_t interval_hash(const Interval& x) {
    const auto lo = std::bit_cast<std::uint64_t>(x.lo);
    const auto hi = std::bit_cast<std::uint64_t>(x.hi);
    const std::uint64_t h = (lo * 1000003u) ^ (hi + 0x9E3779B97F4A7C15u);
    if (h >= UINT64_MAX - 1) return -2;
    return static_cast<std::int64_t>(h);
}

// How each class turns a Python operand into a kernel value.
template <class T>
struct ClassTraits;

template <>
struct ClassTraits<Interval> {
    static bool is_instance(pybind11::handle h) noexcept { return is_interval(h); }
    static const Interval& value(pybind11::handle h) { return interval_of(h); }
    static std::optional<Interval> operand(pybind11::handle h) { return operand_interval(h); }
    // Exponent of `**` for a float that is not an integer.
    static Interval real_exponent(double y) { return std::isfinite(y) ? Interval{y, y} : EMPTY; }
};

template <>
struct ClassTraits<DecoratedInterval> {
    static bool is_instance(pybind11::handle h) noexcept { return is_decorated(h); }
    static const DecoratedInterval& value(pybind11::handle h) { return decorated_of(h); }
    static std::optional<DecoratedInterval> operand(pybind11::handle h) { return decorated_operand(h); }
    static DecoratedInterval real_exponent(double y) {
        return std::isfinite(y) ? DecoratedInterval{{y, y}, Decoration::com} : DecoratedInterval{EMPTY, Decoration::trv};
    }
};

// `self op other` (or `other op self` when Reflected) for + - * /.
template <class T, T (*Op)(const T&, const T&), bool Reflected>
pybind11::object arithmetic_operator(const T& self, pybind11::object other) {
    const auto y = ClassTraits<T>::operand(other);
    if (!y) return not_implemented();
    return pybind11::cast(Reflected ? Op(*y, self) : Op(self, *y));
}

// `self ** exponent`: an int (or integral float) is an integer power, an
// interval of the same class or a non-integral float a real power.
template <class T>
pybind11::object power_operator(const T& self, pybind11::object exponent, pybind11::object modulo) {
    if (!modulo.is_none()) return not_implemented();
    if (PyLong_Check(exponent.ptr())) return pybind11::cast(pown(self, checked_exponent(exponent)));
    if (ClassTraits<T>::is_instance(exponent)) return pybind11::cast(pow(self, ClassTraits<T>::value(exponent)));
    if (!PyFloat_Check(exponent.ptr())) return not_implemented();
    const FloatExponent e = float_exponent(PyFloat_AS_DOUBLE(exponent.ptr()));
    if (e.integral) return pybind11::cast(pown(self, e.n));
    return pybind11::cast(pow(self, ClassTraits<T>::real_exponent(e.y)));
}

// Members common to both classes, registered in the order both share:
// + - * / with their reflected forms, unary -, +, abs, and **.
template <class T, class Class>
void def_arithmetic(Class& cls) {
    namespace py = pybind11;
    cls.def("__add__", &arithmetic_operator<T, add, false>)
        .def("__radd__", &arithmetic_operator<T, add, true>)
        .def("__sub__", &arithmetic_operator<T, sub, false>)
        .def("__rsub__", &arithmetic_operator<T, sub, true>)
        .def("__mul__", &arithmetic_operator<T, mul, false>)
        .def("__rmul__", &arithmetic_operator<T, mul, true>)
        .def("__truediv__", &arithmetic_operator<T, div, false>)
        .def("__rtruediv__", &arithmetic_operator<T, div, true>)
        .def("__neg__", [](const T& self) { return neg(self); })
        .def("__pos__", [](const T& self) { return pos(self); })
        .def("__abs__", [](const T& self) { return abs(self); })
        .def("__pow__", &power_operator<T>, py::arg("exponent"), py::arg("modulo") = py::none());
}

// __reduce__ (construction.hpp).
template <class Class>
void def_reduce(Class& cls) {
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    cls.def("__reduce__", [type](const pybind11::object& self) { return reduce_instance(self, type); });
}

}  // namespace varnelo::module
