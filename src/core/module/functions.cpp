// Module-level functions. Each name has an Interval overload and a
// DecoratedInterval overload, registered in a fixed order: overloads of one
// name are tried in the order registered.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <type_traits>

#include "kernel/interval.hpp"
#include "module/convert.hpp"
#include "module/register.hpp"

namespace py = pybind11;

namespace varnelo::module {

namespace {

// Signature shapes; a cast to one of them picks the bare or decorated
// overload of a kernel function.
template <class T>
using Unary = T (*)(const T&);
template <class T>
using Binary = T (*)(const T&, const T&);
template <class T>
using Ternary = T (*)(const T&, const T&, const T&);

template <class T>
T checked_pown(const T& x, std::int64_t n) {
    return pown(x, checked_exponent(n));
}

using I = Interval;
using D = DecoratedInterval;

// Interval overload immediately followed by the DecoratedInterval overload.
void def_unary(py::module_& m, const char* name, Unary<I> bare, Unary<D> decorated) {
    m.def(name, bare, py::arg("x"));
    m.def(name, decorated, py::arg("x"));
}

void def_binary(py::module_& m, const char* name, Binary<I> bare, Binary<D> decorated, const char* a = "x",
                const char* b = "y") {
    m.def(name, bare, py::arg(a), py::arg(b));
    m.def(name, decorated, py::arg(a), py::arg(b));
}

// The names with Interval overloads registered apart from their decorated
// ones: all bare forms first, then all decorated forms, in the same order.
template <class T>
void def_set_and_reverse(py::module_& m) {
    constexpr bool bare = std::is_same_v<T, I>;
    m.def("hull", Binary<T>(hull), py::arg("x"), py::arg("y"));
    m.def("intersection", Binary<T>(intersection), py::arg("x"), py::arg("y"));
    m.def("cancel_minus", Binary<T>(cancel_minus), py::arg("a"), py::arg("b"));
    m.def("cancel_plus", Binary<T>(cancel_plus), py::arg("a"), py::arg("b"));
    if constexpr (bare)
        m.def("mul_rev", Binary<T>(mul_rev), py::arg("b"), py::arg("c"), "{x : b*x meets c} as an interval hull.");
    else
        m.def("mul_rev", Binary<T>(mul_rev), py::arg("b"), py::arg("c"));
    m.def("mul_rev", Ternary<T>(mul_rev), py::arg("b"), py::arg("c"), py::arg("x"));
    m.def("sqr_rev", Unary<T>(sqr_rev), py::arg("c"));
    m.def("sqr_rev", Binary<T>(sqr_rev), py::arg("c"), py::arg("x"));
    m.def("abs_rev", Unary<T>(abs_rev), py::arg("c"));
    m.def("abs_rev", Binary<T>(abs_rev), py::arg("c"), py::arg("x"));
}

}  // namespace

void register_functions(py::module_& m) {
    m.def("empty", [] { return EMPTY; });
    m.def("entire", [] { return ENTIRE; });
    def_unary(m, "sqrt", sqrt, sqrt);
    def_unary(m, "sqr", sqr, sqr);
    def_unary(m, "abs", abs, abs);
    def_unary(m, "recip", recip, recip);
    m.def("fma", Ternary<I>(fma), py::arg("x"), py::arg("y"), py::arg("z"),
          "Fused multiply-add: a tight enclosure of x*y + z.");
    m.def("fma", Ternary<D>(fma), py::arg("x"), py::arg("y"), py::arg("z"));
    m.def("pown", &checked_pown<I>, py::arg("x"), py::arg("n"));
    m.def("pown", &checked_pown<D>, py::arg("x"), py::arg("n"));
    def_unary(m, "floor", floor, floor);
    def_unary(m, "ceil", ceil, ceil);
    def_unary(m, "trunc", trunc, trunc);
    def_unary(m, "round", round, round);
    def_unary(m, "round_ties_to_away", round_ties_to_away, round_ties_to_away);
    def_unary(m, "sign", sign, sign);
    def_binary(m, "min", min, min);
    def_binary(m, "max", max, max);
    def_set_and_reverse<I>(m);
    def_set_and_reverse<D>(m);
    def_unary(m, "exp", exp, exp);
    def_unary(m, "exp2", exp2, exp2);
    def_unary(m, "exp10", exp10, exp10);
    def_unary(m, "expm1", expm1, expm1);
    def_unary(m, "log", log, log);
    def_unary(m, "log2", log2, log2);
    def_unary(m, "log10", log10, log10);
    def_unary(m, "log1p", log1p, log1p);
    def_unary(m, "cbrt", cbrt, cbrt);
    def_unary(m, "sin", sin, sin);
    def_unary(m, "cos", cos, cos);
    def_unary(m, "tan", tan, tan);
    def_unary(m, "asin", asin, asin);
    def_unary(m, "acos", acos, acos);
    def_unary(m, "atan", atan, atan);
    def_binary(m, "atan2", atan2, atan2, "y", "x");
    def_unary(m, "sinh", sinh, sinh);
    def_unary(m, "cosh", cosh, cosh);
    def_unary(m, "tanh", tanh, tanh);
    def_unary(m, "asinh", asinh, asinh);
    def_unary(m, "acosh", acosh, acosh);
    def_unary(m, "atanh", atanh, atanh);
    def_binary(m, "hypot", hypot, hypot);
    def_binary(m, "pow", pow, pow);
    def_unary(m, "erf", erf, erf);
    def_unary(m, "erfc", erfc, erfc);
    m.def("pi", [] { return pi(); }, "A tight interval enclosing the mathematical constant pi.");
    m.def("e", [] { return e(); }, "A tight interval enclosing Euler's number e.");
}

}  // namespace varnelo::module
