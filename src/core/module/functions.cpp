// Module-level functions. Each name has an Interval overload and a
// DecoratedInterval overload, registered in a fixed order: overloads of one
// name are tried in the order registered.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <type_traits>

#include "kernel/interval.hpp"
#include "module/convert.hpp"
#include "module/function_calls.hpp"
#include "module/instance.hpp"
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
using Constant = T (*)();
template <class T>
using IntPower = T (*)(const T&, std::int64_t);

// The exponent passes through checked_exponent before pown. Both the library and the fast path
// call this same function, so both apply that check.
template <class T>
T checked_pown(const T& x, std::int64_t n) {
    return pown(x, checked_exponent(n));
}

using I = Interval;
using D = DecoratedInterval;

// The fast computation of each shape, on arguments already checked.
template <class T>
PyObject* invoke(Constant<T> f, PyObject* const*) {
    // Constants ignore the argument array, since their row is 0.
    return make_instance<T>(f());
}
template <class T>
PyObject* invoke(Unary<T> f, PyObject* const* a) {
    return make_instance<T>(f(value_of<T>(a[0])));
}
template <class T>
PyObject* invoke(Binary<T> f, PyObject* const* a) {
    return make_instance<T>(f(value_of<T>(a[0]), value_of<T>(a[1])));
}
template <class T>
PyObject* invoke(Ternary<T> f, PyObject* const* a) {
    return make_instance<T>(f(value_of<T>(a[0]), value_of<T>(a[1]), value_of<T>(a[2])));
}
// The exponent is a plain int in range.
template <class T>
PyObject* invoke(IntPower<T> f, PyObject* const* a) {
    // accepted has already confirmed an exact int that fits long long, so this conversion cannot
    // fail here.
    return make_instance<T>(f(value_of<T>(a[0]), PyLong_AsLongLong(a[1])));
}

// The pointer is cast back to exactly the type F that def_overload erased. Casting a function
// pointer to another function pointer type and back yields the original, so the call is well
// formed.
template <class F>
PyObject* invoke_erased(KernelFunction f, PyObject* const* args) {
    return invoke(reinterpret_cast<F>(f), args);
}

// One overload: registered with the binding library, and recorded for the
// fast call with the same kernel function.
template <class T, class... Params, class... Extra>
void def_overload(py::module_& m, const char* name, T (*f)(Params...), const Extra&... extra) {
    using F = T (*)(Params...);
    // The binding library gets the overload first, and it tries the overloads of one name in this
    // order.
    m.def(name, f, extra...);
    // Only the shape (const T&, std::int64_t) counts as an int exponent. For example,
    // checked_pown<I> has type IntPower<I>, so it is recorded with Rest::int_exponent.
    constexpr bool int_exponent = std::is_same_v<F, IntPower<T>>;
    // The arity is the parameter count, which is 3 for fma and 0 for the constant lambdas. The
    // column is chosen by return type, so the return type must be the class of the arguments.
    add_fast_overload(name, sizeof...(Params), std::is_same_v<T, D>, &invoke_erased<F>,
                      reinterpret_cast<KernelFunction>(f), int_exponent ? Rest::int_exponent : Rest::intervals);
}

// Interval overload immediately followed by the DecoratedInterval overload.
void def_unary(py::module_& m, const char* name, Unary<I> bare, Unary<D> decorated) {
    def_overload(m, name, bare, py::arg("x"));
    def_overload(m, name, decorated, py::arg("x"));
}

void def_binary(py::module_& m, const char* name, Binary<I> bare, Binary<D> decorated, const char* a = "x",
                const char* b = "y") {
    def_overload(m, name, bare, py::arg(a), py::arg(b));
    def_overload(m, name, decorated, py::arg(a), py::arg(b));
}

// The names with Interval overloads registered apart from their decorated
// ones: all bare forms first, then all decorated forms, in the same order.
template <class T>
void def_set_and_reverse(py::module_& m) {
    // bare only decides where the mul_rev docstring goes. The library joins the docstrings of a
    // name's overloads, so one text on the Interval overload is enough.
    constexpr bool bare = std::is_same_v<T, I>;
    def_overload(m, "hull", Binary<T>(hull), py::arg("x"), py::arg("y"));
    def_overload(m, "intersection", Binary<T>(intersection), py::arg("x"), py::arg("y"));
    def_overload(m, "cancel_minus", Binary<T>(cancel_minus), py::arg("a"), py::arg("b"));
    def_overload(m, "cancel_plus", Binary<T>(cancel_plus), py::arg("a"), py::arg("b"));
    if constexpr (bare)
        def_overload(m, "mul_rev", Binary<T>(mul_rev), py::arg("b"), py::arg("c"),
                     "{x : b*x meets c} as an interval hull.");
    else
        def_overload(m, "mul_rev", Binary<T>(mul_rev), py::arg("b"), py::arg("c"));
    // mul_rev has a 2-argument and a 3-argument form under one name, and they land in different
    // rows of the fast table.
    def_overload(m, "mul_rev", Ternary<T>(mul_rev), py::arg("b"), py::arg("c"), py::arg("x"));
    def_overload(m, "sqr_rev", Unary<T>(sqr_rev), py::arg("c"));
    def_overload(m, "sqr_rev", Binary<T>(sqr_rev), py::arg("c"), py::arg("x"));
    def_overload(m, "abs_rev", Unary<T>(abs_rev), py::arg("c"));
    def_overload(m, "abs_rev", Binary<T>(abs_rev), py::arg("c"), py::arg("x"));
}

}  // namespace

void register_functions(py::module_& m) {
    // Unary plus turns the capture-less lambda into a plain function pointer, so def_overload can
    // deduce T and an empty Params. Row 0 of the name then holds it.
    def_overload(m, "empty", +[] { return EMPTY; });
    def_overload(m, "entire", +[] { return ENTIRE; });
    // Each overloaded kernel name is resolved by the Unary<I> and Unary<D> parameter types of
    // def_unary.
    def_unary(m, "sqrt", sqrt, sqrt);
    def_unary(m, "sqr", sqr, sqr);
    def_unary(m, "abs", abs, abs);
    def_unary(m, "recip", recip, recip);
    // There is no ternary helper, so fma's two forms are picked by explicit Ternary casts.
    def_overload(m, "fma", Ternary<I>(fma), py::arg("x"), py::arg("y"), py::arg("z"),
                 "Fused multiply-add: a tight enclosure of x*y + z.");
    def_overload(m, "fma", Ternary<D>(fma), py::arg("x"), py::arg("y"), py::arg("z"));
    // The int64_t parameter makes this overload match IntPower<T>, so the fast path requires a
    // plain int in range for n.
    def_overload(m, "pown", &checked_pown<I>, py::arg("x"), py::arg("n"));
    def_overload(m, "pown", &checked_pown<D>, py::arg("x"), py::arg("n"));
    def_unary(m, "floor", floor, floor);
    def_unary(m, "ceil", ceil, ceil);
    def_unary(m, "trunc", trunc, trunc);
    def_unary(m, "round", round, round);
    def_unary(m, "round_ties_to_away", round_ties_to_away, round_ties_to_away);
    def_unary(m, "sign", sign, sign);
    def_binary(m, "min", min, min);
    def_binary(m, "max", max, max);
    // All bare forms of these names are registered before any decorated form. For each name the
    // Interval overload is still tried before the DecoratedInterval one.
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
    // atan2 keeps the (y, x) parameter order in its keyword names.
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
    // pi and e are registered once each, with no arguments, so a call to either reads row 0 of its
    // name.
    def_overload(m, "pi", +[] { return pi(); }, "A tight interval enclosing the mathematical constant pi.");
    def_overload(m, "e", +[] { return e(); }, "A tight interval enclosing Euler's number e.");
}

}  // namespace varnelo::module
