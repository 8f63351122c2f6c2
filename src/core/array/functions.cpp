// The elementwise functions of varnelo.array, as fast calls: one row per
// function, one generic call.
#include "array/functions.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "array/evaluate.hpp"
#include "array/object.hpp"
#include "array/power.hpp"

namespace varnelo::array {

namespace {

// How call dispatches a row: element evaluates op over the required arguments; reverse evaluates
// within instead, with the extra argument, when the optional last argument is given and not None;
// pown passes the exponent as evaluate's parameter rather than as an operand; numeric reads the
// attribute of the function's name from an interval array.
enum class Form {
    element,   // op(params...)
    reverse,   // op(params) without the last one, within(params) with it
    pown,      // op(x, n)
    numeric,   // an attribute of IntervalArray(x)
};

// One Python function of the module. params lists up to three names, ending early with nullptr;
// the first `required` of them must be given, and the rest default to None in the signature.
// within is NONE except on reverse rows, and op is NONE on numeric rows.
struct FunctionRow {
    const char* name;
    Form form;
    Op op;
    Op within;
    std::array<const char*, 3> params;
    int required;
    const char* summary;
};

// Op::count serves as the no-operation marker in a row's op or within slot.
constexpr Op NONE = Op::count;

constexpr FunctionRow unary(const char* name, Op op, const char* summary) {
    return {name, Form::element, op, NONE, {"x", nullptr, nullptr}, 1, summary};
}
constexpr FunctionRow binary(const char* name, Op op, const char* summary, const char* a = "x", const char* b = "y") {
    return {name, Form::element, op, NONE, {a, b, nullptr}, 2, summary};
}
constexpr FunctionRow numeric(const char* name, const char* summary) {
    return {name, Form::numeric, NONE, NONE, {"x", nullptr, nullptr}, 1, summary};
}

// A row's position in this table is its identity: add_functions hands it to each function object
// as self, and call indexes back with it. Names are also the module attribute names and, for
// numeric rows, the attribute read from the array.
constexpr FunctionRow FUNCTIONS[] = {
    binary("add", Op::add, "x + y."),
    binary("sub", Op::sub, "x - y."),
    binary("mul", Op::mul, "x * y."),
    binary("div", Op::div, "x / y (the hull of the quotients over the divisor without 0)."),
    unary("neg", Op::neg, "-x."),
    unary("sqrt", Op::sqrt, "The square root, over the part of x at or above 0."),
    unary("sqr", Op::sqr, "x squared (tighter than x * x)."),
    unary("abs", Op::abs, "The absolute value."),
    unary("recip", Op::recip, "1 / x."),
    {"fma", Form::element, Op::fma, NONE, {"x", "y", "z"}, 3,
     "Fused multiply-add: a tight enclosure of x*y + z, rounded once."},
    {"pown", Form::pown, Op::pown, NONE, {"x", "n", nullptr}, 2,
     "The integer power x**n (n an int, as the scalar pown takes it)."},
    binary("pow", Op::pow, "The real power x**y, over the part of x at or above 0."),
    unary("floor", Op::floor, "Rounding down to an integer."),
    unary("ceil", Op::ceil, "Rounding up to an integer."),
    unary("trunc", Op::trunc, "Rounding toward zero to an integer."),
    unary("round", Op::round, "Rounding to the nearest integer, ties to even."),
    unary("round_ties_to_away", Op::round_ties_to_away, "Rounding to the nearest integer, ties away from zero."),
    unary("sign", Op::sign, "The sign: -1, 0 or 1 over x."),
    binary("min", Op::min, "The interval minimum of x and y."),
    binary("max", Op::max, "The interval maximum of x and y."),
    binary("hull", Op::hull, "The interval hull of x and y."),
    binary("intersection", Op::intersection, "The intersection of x and y."),
    binary("cancel_minus", Op::cancel_minus, "The cancellative subtraction a - b: the interval z with z + b = a.",
           "a", "b"),
    binary("cancel_plus", Op::cancel_plus, "The cancellative addition: cancel_minus(a, -b).", "a", "b"),
    {"mul_rev", Form::reverse, Op::mul_rev, Op::mul_rev_within, {"b", "c", "x"}, 2,
     "{x : b*x meets c} as an interval hull, within x if given."},
    {"sqr_rev", Form::reverse, Op::sqr_rev, Op::sqr_rev_within, {"c", "x", nullptr}, 1,
     "{x : x*x meets c} as an interval hull, within x if given."},
    {"abs_rev", Form::reverse, Op::abs_rev, Op::abs_rev_within, {"c", "x", nullptr}, 1,
     "{x : |x| meets c} as an interval hull, within x if given."},
    unary("exp", Op::exp, "e**x."),
    unary("exp2", Op::exp2, "2**x."),
    unary("exp10", Op::exp10, "10**x."),
    unary("expm1", Op::expm1, "e**x - 1."),
    unary("log", Op::log, "The natural logarithm, over the part of x above 0."),
    unary("log2", Op::log2, "The base-2 logarithm."),
    unary("log10", Op::log10, "The base-10 logarithm."),
    unary("log1p", Op::log1p, "log(1 + x)."),
    unary("cbrt", Op::cbrt, "The cube root."),
    unary("sin", Op::sin, "The sine."),
    unary("cos", Op::cos, "The cosine."),
    unary("tan", Op::tan, "The tangent (entire where x reaches a pole)."),
    unary("asin", Op::asin, "The arc sine, over the part of x in [-1, 1]."),
    unary("acos", Op::acos, "The arc cosine, over the part of x in [-1, 1]."),
    unary("atan", Op::atan, "The arc tangent."),
    binary("atan2", Op::atan2, "The angle of the point (x, y), in [-pi, pi].", "y", "x"),
    unary("sinh", Op::sinh, "The hyperbolic sine."),
    unary("cosh", Op::cosh, "The hyperbolic cosine."),
    unary("tanh", Op::tanh, "The hyperbolic tangent."),
    unary("asinh", Op::asinh, "The inverse hyperbolic sine."),
    unary("acosh", Op::acosh, "The inverse hyperbolic cosine, over the part of x at or above 1."),
    unary("atanh", Op::atanh, "The inverse hyperbolic tangent, over the part of x in (-1, 1)."),
    binary("hypot", Op::hypot, "sqrt(x**2 + y**2)."),
    unary("erf", Op::erf, "The error function."),
    unary("erfc", Op::erfc, "The complementary error function."),
    numeric("mid", "The midpoints, a float array (NaN for empty elements)."),
    numeric("rad", "The radii, rounded up, a float array."),
    numeric("wid", "The widths, rounded up, a float array."),
    numeric("mag", "The magnitudes (greatest absolute values), a float array."),
    numeric("mig", "The mignitudes (least absolute values), a float array."),
    numeric("inf", "The lower endpoints, a new float array."),
    numeric("sup", "The upper endpoints, a new float array."),
};

constexpr std::size_t FUNCTION_COUNT = sizeof FUNCTIONS / sizeof FUNCTIONS[0];

// Text equality usable in a constant expression, for the static_assert below. It advances while a
// has characters and both agree, then reports equal only if both strings ended at the same place:
// "sqr" and "sqrt" differ at the terminator.
constexpr bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Every operation of the catalogue is a function here (a reverse one's form
// with the enclosing argument as `within`), and one that a recorded function
// can hold under its own name, which is how the tracer records it.
constexpr bool every_operation_has_its_function() {
    // First pass: each operation index below OP_COUNT appears as some row's op or within, so
    // reverse operations with an enclosing argument are covered by their reverse row.
    for (std::size_t k = 0; k < OP_COUNT; ++k) {
        const Op op = static_cast<Op>(k);
        bool found = false;
        for (const FunctionRow& f : FUNCTIONS) found = found || f.op == op || f.within == op;
        if (!found) return false;
    }
// Second pass, expanded once per operation that VARNELO_OPERATIONS hands to this callback: some
// row must carry that operation as op under a name spelled exactly as the operation, so Op::sqrt
// needs a row named "sqrt".
#define VARNELO_NAMED_FUNCTION(name_, arity, loop)                          \
    {                                                                       \
        bool named = false;                                                 \
        for (const FunctionRow& f : FUNCTIONS)                              \
            named = named || (f.op == Op::name_ && same_text(f.name, #name_)); \
        if (!named) return false;                                           \
    }
    VARNELO_OPERATIONS(VARNELO_NAMED_FUNCTION, VARNELO_NOT_RECORDABLE)
#undef VARNELO_NAMED_FUNCTION
    return true;
}
// A catalogue operation with no row, or without its same-named row, stops compilation here.
static_assert(every_operation_has_its_function(), "an operation of the catalogue lacks its varnelo.array function");

// Appended to the docstrings of element, reverse and pown rows; NUMERIC_NOTE goes to numeric rows
// instead.
const char* const ELEMENT_NOTE =
    "\n\nArguments are interval arrays, scalar intervals, ints (enclosed exactly), floats\n"
    "and float arrays, broadcast like NumPy; the result is a DecoratedIntervalArray\n"
    "when an argument is decorated, else an IntervalArray, and each element is bit\n"
    "for bit the scalar function's result.";
const char* const NUMERIC_NOTE = "\n\nx is an interval array, or anything IntervalArray(x) accepts.";

// The arguments by position or name into `given`; -1 with TypeError.
int gather(const FunctionRow& f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject* (&given)[3]) {
    // count is the number of named parameters, one to three; positions past it have no name to
    // match.
    int count = 0;
    while (count < 3 && f.params[static_cast<std::size_t>(count)] != nullptr) ++count;
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %d arguments (%zd given)", f.name, count, nargs);
        return -1;
    }
    // Positional arguments fill the leading slots; given must arrive all nullptr so that unfilled
    // slots read as absent.
    for (Py_ssize_t k = 0; k < nargs; ++k) given[k] = args[k];
    const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    // In the fast-call layout keyword values follow the positional ones, so the j-th keyword
    // name's value is args[nargs + j].
    for (Py_ssize_t j = 0; j < nkw; ++j) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, j);
        int k = 0;
        while (k < count && PyUnicode_CompareWithASCIIString(key, f.params[static_cast<std::size_t>(k)]) != 0) ++k;
        // An unknown name, or a slot already filled by position or an earlier keyword, is refused:
        // add(a, x=b) fails because x is taken by a.
        if (k == count || given[k] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected or repeated keyword argument '%U'", f.name, key);
            return -1;
        }
        given[k] = args[nargs + j];
    }
    // Only the leading required slots must be filled; optional ones may stay nullptr for the
    // caller to read as absent.
    for (int k = 0; k < f.required; ++k) {
        if (given[k] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", f.name,
                         f.params[static_cast<std::size_t>(k)]);
            return -1;
        }
    }
    return 0;
}

// Builds "T1, T2, ..." from the arguments' type names for the TypeError. If building the text
// fails, that failure's exception is left set instead; either way the result is nullptr.
PyObject* refuse(const FunctionRow& f, PyObject* const* args, int count) {
    Ref names(PyUnicode_FromString(""));
    for (int k = 0; k < count && names; ++k)
        names = Ref(PyUnicode_FromFormat(k == 0 ? "%U%s" : "%U, %s", names.get(), Py_TYPE(args[k])->tp_name));
    if (names)
        PyErr_Format(PyExc_TypeError, "%s() does not accept (%U) as interval arguments", f.name, names.get());
    return nullptr;
}

// The call taken over by an operand whose type has __varnelo_array_function__
// (the traced values that varnelo.Function records): hook(operand, name,
// arguments) for the first such operand; NotImplemented when none has one.
PyObject* handed_over(const FunctionRow& f, PyObject* const* args, int count) {
    // The hook is looked up on each operand's type, in order, so the first operand whose type has
    // it takes the call. AttributeError only means no hook and is cleared; any other lookup error
    // is returned.
    for (int k = 0; k < count; ++k) {
        Ref hook(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(args[k])), "__varnelo_array_function__"));
        if (!hook) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
            PyErr_Clear();
            continue;
        }
        // The tuple holds its own references to all count arguments, the hooked operand included.
        Ref arguments(PyTuple_New(count));
        if (!arguments) return nullptr;
        for (int j = 0; j < count; ++j) {
            Py_INCREF(args[j]);
            PyTuple_SET_ITEM(arguments.get(), j, args[j]);
        }
        // Format "OsO": the operand, the function name as a str, and the arguments tuple; the
        // hook's result or error is returned as it stands.
        return PyObject_CallFunction(hook.get(), "OsO", args[k], f.name, arguments.get());
    }
    Py_RETURN_NOTIMPLEMENTED;
}

// result, or for NotImplemented the call handed over to an operand (of the
// `given` arguments, which for pown include the exponent) or TypeError.
PyObject* checked(const FunctionRow& f, PyObject* result, PyObject* const* args, int count, int given = -1) {
    // A real result, or nullptr with its exception set, passes through unchanged.
    if (result != Py_NotImplemented) return result;
    Py_DECREF(result);
    // With `given` the hook search may cover more arguments than the refusal lists: pown offers x
    // and n to hooks, but its TypeError names only x's type.
    PyObject* other = handed_over(f, args, given < 0 ? count : given);
    if (other != Py_NotImplemented) return other;
    Py_DECREF(other);
    return refuse(f, args, count);
}

PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // self is the row index stored in add_functions.
    const FunctionRow& f = FUNCTIONS[PyLong_AsSize_t(self)];
    PyObject* given[3] = {nullptr, nullptr, nullptr};
    // Fast path for the common call, such as add(a, b): exactly the required arguments, all
    // positional, on an element row, passed to evaluate without copying into slots.
    if (kwnames == nullptr && nargs == f.required && f.form == Form::element) {
        return checked(f, evaluate(f.op, args, static_cast<std::size_t>(nargs)), args, static_cast<int>(nargs));
    }
    if (gather(f, args, nargs, kwnames, given) < 0) return nullptr;
    switch (f.form) {
        case Form::element:
            return checked(f, evaluate(f.op, given, static_cast<std::size_t>(f.required)), given, f.required);
        case Form::reverse: {
            // An optional argument of None counts as absent, so sqr_rev(c, None) evaluates
            // Op::sqr_rev over one operand.
            const bool within = given[f.required] != nullptr && given[f.required] != Py_None;
            const int count = f.required + (within ? 1 : 0);
            return checked(f, evaluate(within ? f.within : f.op, given, static_cast<std::size_t>(count)), given,
                           count);
        }
        case Form::pown: {
            std::int64_t n;
            // pown_exponent sets the error itself when n is not an acceptable exponent; only x is
            // an operand, n rides as the parameter.
            if (pown_exponent(given[1], n) < 0) return nullptr;
            return checked(f, evaluate(Op::pown, given, 1, n), given, 1, 2);
        }
        case Form::numeric: {
            // An operand that is not an interval array is first offered to a hook; only if none
            // takes it is it converted with IntervalArray(x), whose errors propagate.
            if (!is_array(given[0])) {  // an operand with __varnelo_array_function__ answers the call
                PyObject* other = handed_over(f, given, 1);
                if (other != Py_NotImplemented) return other;
                Py_DECREF(other);
            }
            Ref x = is_array(given[0]) ? Ref::borrow(given[0])
                                       : Ref(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&interval_array_type),
                                                                 given[0]));
            // The attribute shares the function's name, so mid(x) reads x.mid.
            return x ? PyObject_GetAttrString(x.get(), f.name) : nullptr;
        }
    }
    return nullptr;
}

// Signatures and docstrings, made once: the PyMethodDef entries point into them.
std::array<std::string, FUNCTION_COUNT> docs;
// Static storage because each PyMethodDef and the docstring its ml_doc points into must outlive
// the function objects made from them.
std::array<PyMethodDef, FUNCTION_COUNT> defs;

// For example mul_rev gives "mul_rev(b, c, x=None)": parameters past `required` are marked
// optional.
std::string signature(const FunctionRow& f) {
    std::string s = std::string(f.name) + "(";
    for (int k = 0; k < 3 && f.params[static_cast<std::size_t>(k)] != nullptr; ++k) {
        if (k > 0) s += ", ";
        s += f.params[static_cast<std::size_t>(k)];
        if (k >= f.required) s += "=None";
    }
    return s + ")";
}

}  // namespace

int add_functions(PyObject* module) {
    Ref name(PyUnicode_FromString("varnelo.array"));
    if (!name) return -1;
    for (std::size_t k = 0; k < FUNCTION_COUNT; ++k) {
        const FunctionRow& f = FUNCTIONS[k];
        try {
            // The "\n--\n\n" after the signature is CPython's marker for a text signature, which
            // exposes the parameters to introspection. Building the strings can throw
            // std::bad_alloc, which is turned into MemoryError.
            docs[k] = signature(f) + "\n--\n\n" + f.summary + (f.form == Form::numeric ? NUMERIC_NOTE : ELEMENT_NOTE);
        } catch (const std::exception&) {
            PyErr_NoMemory();
            return -1;
        }
        // call is cast through a plain function pointer type to PyCFunction; METH_FASTCALL |
        // METH_KEYWORDS tells CPython to invoke it with the fast-call signature it really has.
        defs[k] = {f.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call)),
                   METH_FASTCALL | METH_KEYWORDS, docs[k].c_str()};
        // The index object becomes the function's self; the function keeps its own references to
        // it and to the module name, so the Refs may drop theirs.
        Ref index(PyLong_FromSize_t(k));
        Ref function(index ? PyCFunction_NewEx(&defs[k], index.get(), name.get()) : nullptr);
        // PyModule_AddObject takes over the reference only on success, so it is released only
        // then; on failure the Ref still drops it.
        if (!function || PyModule_AddObject(module, f.name, function.get()) < 0) return -1;
        function.release();
    }
    return 0;
}

}  // namespace varnelo::array
