/*
 * Replaces the C function behind each module function with a fast path while keeping the binding
 * library's function object. add_fast_overload fills one table row per name, indexed by argument
 * count and by class. install_fast_calls then points each function's method record at the
 * fast_call<N> whose N is that name's position in names, so every name must be recorded before
 * installation. A positional call whose classes match a recorded overload is computed through its
 * invoke. Every other call goes to the library's dispatcher, and a TypeError from it is offered to
 * a __varnelo_function__ hook through refused.
 */
#include "module/function_calls.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kernel/power.hpp"
#include "module/library_function.hpp"

namespace py = pybind11;

namespace varnelo::module {

namespace {

// One recorded overload: invoke unpacks the arguments and calls the type-erased function, and a
// null invoke marks an empty slot.
struct FastOverload {
    FastInvoke invoke = nullptr;
    KernelFunction function = nullptr;
    Rest rest = Rest::intervals;
};

// The rows run from 0 to MAX_ARITY, so zero-argument functions use row 0.
constexpr std::size_t MAX_ARITY = 3;

struct FastName {
    std::string name;
    // [argument count][0 for Interval, 1 for DecoratedInterval]
    std::array<std::array<FastOverload, 2>, MAX_ARITY + 1> overloads{};
    LibraryDispatcher dispatcher = nullptr;
};

// One C function per module function name: the method record carries no
// data of its own, so the index is compiled in.
constexpr std::size_t MAX_NAMES = 64;
// fast_call<N> reads entry N, and add_fast_overload only appends, so a name keeps its index once
// it has one.
std::vector<FastName> names;

// The exact-type checks come first as the cheap common case, and the TypeCheck pair then admits
// subclasses. An object of a class deriving from both gets 0, because Interval is tested first.
int class_index(PyObject* obj) noexcept {
    if (Py_IS_TYPE(obj, interval_type)) return 0;
    if (Py_IS_TYPE(obj, decorated_type)) return 1;
    if (PyObject_TypeCheck(obj, interval_type)) return 0;
    if (PyObject_TypeCheck(obj, decorated_type)) return 1;
    return -1;
}

// PyLong_CheckExact rejects bool and int subclasses. Out of range of long long sets overflow
// instead of raising, so such a call falls back to the library rather than erroring here.
bool int_exponent_in_range(PyObject* obj) noexcept {
    if (!PyLong_CheckExact(obj)) return false;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(obj, &overflow);
    return overflow == 0 && pown_exponent_in_range(n);
}

// The first argument's class picks the column, and every further interval argument must be of that
// same class. For example, sqrt(a subclass instance) reads overloads[1][0]. For an int exponent
// only args[1] is checked, since that overload is recorded with arity 2.
const FastOverload* accepted(const FastName& f, PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs < 0 || static_cast<std::size_t>(nargs) > MAX_ARITY) return nullptr;
    const int cls = nargs == 0 ? 0 : class_index(args[0]);
    if (cls < 0) return nullptr;
    const FastOverload& o = f.overloads[static_cast<std::size_t>(nargs)][static_cast<std::size_t>(cls)];
    if (o.invoke == nullptr) return nullptr;
    if (o.rest == Rest::int_exponent) return int_exponent_in_range(args[1]) ? &o : nullptr;
    PyTypeObject* type = cls == 0 ? interval_type : decorated_type;
    for (Py_ssize_t i = 1; i < nargs; ++i)
        if (!PyObject_TypeCheck(args[i], type)) return nullptr;
    return &o;
}

// A call the library refused with TypeError, handed to the first positional
// argument whose type has __varnelo_function__ (the traced values of a
// function being recorded, which say what to write instead):
// hook(argument, name, arguments). Without one, or for any other error, the
// library's error stands.
PyObject* refused(const FastName& f, PyObject* const* args, Py_ssize_t nargs) {
    // Only a TypeError, or a subclass of it, is redirected.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return nullptr;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    // Fetching clears the pending error so the attribute lookups below can run, and keeps it for
    // restoring.
    PyErr_Fetch(&type, &value, &traceback);
    for (Py_ssize_t k = 0; k < nargs; ++k) {
        // The hook is looked up on the argument's type, so an attribute set on the instance alone
        // does not count.
        PyObject* hook = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(args[k])), "__varnelo_function__");
        if (hook == nullptr) {
            // Any lookup error other than AttributeError stops the search, and it is reported
            // below in place of the TypeError.
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) break;
            PyErr_Clear();
            continue;
        }
        // Once a hook is found, the library's TypeError is discarded, and the hook's result or
        // exception becomes the call's.
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        // The tuple takes new references to all positional arguments. If allocating it fails, the
        // call returns null with MemoryError set.
        PyObject* arguments = PyTuple_New(nargs);
        PyObject* result = nullptr;
        if (arguments != nullptr) {
            for (Py_ssize_t j = 0; j < nargs; ++j) {
                Py_INCREF(args[j]);
                PyTuple_SET_ITEM(arguments, j, args[j]);
            }
            result = PyObject_CallFunction(hook, "OsO", args[k], f.name.c_str(), arguments);
            Py_DECREF(arguments);
        }
        Py_DECREF(hook);
        return result;
    }
    // This is reached through the break above, with the lookup's error still set.
    if (PyErr_Occurred()) {  // looking up a hook failed: that error, not the library's
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return nullptr;
    }
    PyErr_Restore(type, value, traceback);
    return nullptr;
}

// N is a template argument because the method record gives the C function no data of its own to
// find its entry.
template <std::size_t N>
PyObject* fast_call(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    const FastName& f = names[N];
    // Any keyword argument goes straight to the library, which alone knows the parameter names.
    if (kwnames == nullptr)
        if (const FastOverload* o = accepted(f, args, argument_count(nargsf))) return o->invoke(o->function, args);
    PyObject* result = call_library(f.dispatcher, self, args, nargsf, kwnames);
    return result != nullptr ? result : refused(f, args, argument_count(nargsf));
}

// This builds MAX_NAMES entry points at compile time, one per possible name index.
template <std::size_t... N>
constexpr std::array<FastCallFunction, sizeof...(N)> fast_calls(std::index_sequence<N...>) {
    return {&fast_call<N>...};
}

}  // namespace

// arity must not exceed MAX_ARITY, since the row index is not checked. A second record for the
// same name, arity and class replaces the first.
void add_fast_overload(const char* name, std::size_t arity, bool decorated, FastInvoke invoke,
                       KernelFunction function, Rest rest) {
    auto f = std::find_if(names.begin(), names.end(), [&](const FastName& g) { return g.name == name; });
    if (f == names.end()) f = names.insert(names.end(), FastName{name});
    f->overloads[arity][decorated ? 1 : 0] = {invoke, function, rest};
}

void install_fast_calls(py::module_& m) {
    static constexpr auto calls = fast_calls(std::make_index_sequence<MAX_NAMES>());
    // The check comes before any method record is changed, so a failure leaves every function on
    // the library's own path.
    if (names.size() > calls.size()) throw std::logic_error("more module functions than fast calls");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // m.attr throws if a recorded name was never defined on the module.
        PyMethodDef* record = method_record(m.attr(names[i].name.c_str()).ptr());
        replace_method(record, names[i].dispatcher, calls[i]);
    }
}

}  // namespace varnelo::module
