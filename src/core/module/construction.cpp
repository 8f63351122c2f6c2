#include "module/construction.hpp"

#include <structmember.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "module/convert.hpp"
#include "module/instance.hpp"
#include "module/library_function.hpp"

namespace py = pybind11;

namespace varnelo::module {

namespace {

enum Kind { INIT, SETSTATE };
constexpr std::array<const char*, 2> KIND_NAMES = {"__init__", "__setstate__"};

template <class T>
constexpr const char* CLASS_NAME = std::is_same_v<T, Interval> ? "Interval" : "DecoratedInterval";

// Length of the class's own pickled state: (lo, hi) or (lo, hi, decoration).
template <class T>
constexpr Py_ssize_t STATE_SIZE = std::is_same_v<T, Interval> ? 2 : 3;

template <class T, Kind K>
LibraryDispatcher library_constructor = nullptr;

// The constructor's conversion of (lo[, hi]) where it runs no user code and
// raises nothing (convert.hpp).
template <class T>
std::optional<T> plain_value(PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs < 1 || nargs > 2) return std::nullopt;
    PyObject* hi = nargs == 2 ? args[1] : nullptr;
    if constexpr (std::is_same_v<T, Interval>)
        return plain_interval_from_args(args[0], hi);
    else
        return plain_decorated_from_args(args[0], hi);
}

// The instance dict of obj, a new reference; nullptr (no error set) when its
// class gives its instances none.
PyObject* instance_dict(PyObject* obj) {
    if (Py_TYPE(obj)->tp_dictoffset == 0) return nullptr;
    return PyObject_GenericGetDict(obj, nullptr);
}

// The objects whose __init__ or __setstate__ is running, few at a time (all
// of them under the GIL).
std::vector<PyObject*> under_construction;

bool is_under_construction(PyObject* obj) noexcept {
    return std::find(under_construction.begin(), under_construction.end(), obj) != under_construction.end();
}

// The library's function on self, an object without a value that is marked
// as under construction while the function runs. The library frees a value
// pointer it finds set before it calls the constructor, so a static default
// is cleared first.
template <class T, Kind K>
PyObject* construct(py::detail::value_and_holder slot, PyObject* function, PyObject* const* args,
                    Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* self = args[0];
    try {
        under_construction.push_back(self);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    if (slot.value_ptr() == default_value<T>()) slot.value_ptr() = nullptr;
    PyObject* result = call_library(library_constructor<T, K>, function, args, nargsf, kwnames);
    under_construction.erase(std::find(under_construction.begin(), under_construction.end(), self));
    return result;
}

// __setstate__ of a subclass instance from its state and its attributes.
template <class T>
PyObject* restore_with_attributes(py::detail::value_and_holder slot, PyObject* function, PyObject* self,
                                  PyObject* state, PyObject* attributes) {
    const py::object own_state = py::reinterpret_steal<py::object>(PyTuple_GetSlice(state, 0, STATE_SIZE<T>));
    if (!own_state) return nullptr;
    PyObject* args[2] = {self, own_state.ptr()};
    PyObject* result = construct<T, SETSTATE>(slot, function, args, 2, nullptr);
    if (result == nullptr) return nullptr;
    const py::object dict = py::reinterpret_steal<py::object>(instance_dict(self));
    if (!dict || PyDict_Update(dict.ptr(), attributes) < 0) {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

template <class T, Kind K>
PyObject* guarded_constructor(PyObject* function, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = argument_count(nargsf);
    // A missing or foreign self: the library's error.
    if (nargs < 1 || !PyObject_TypeCheck(args[0], Held<T>::type()))
        return call_library(library_constructor<T, K>, function, args, nargsf, kwnames);
    const py::detail::value_and_holder slot = value_slot<T>(args[0]);
    if (slot.holder_constructed()) Py_RETURN_NONE;
    if (is_under_construction(args[0])) {
        PyErr_Format(PyExc_RuntimeError, "%s.%s(): the object is already being constructed", CLASS_NAME<T>,
                     KIND_NAMES[K]);
        return nullptr;
    }
    if constexpr (K == INIT) {
        if (kwnames == nullptr)
            if (const auto x = plain_value<T>(args + 1, nargs - 1)) {
                if (!install_value<T>(slot, *x)) return nullptr;
                Py_RETURN_NONE;
            }
    }
    if constexpr (K == SETSTATE) {
        PyObject* state = nargs == 2 && kwnames == nullptr ? args[1] : nullptr;
        if (state != nullptr && PyTuple_Check(state) && PyTuple_GET_SIZE(state) == STATE_SIZE<T> + 1 &&
            PyDict_Check(PyTuple_GET_ITEM(state, STATE_SIZE<T>)) && Py_TYPE(args[0])->tp_dictoffset != 0)
            return restore_with_attributes<T>(slot, function, args[0], state, PyTuple_GET_ITEM(state, STATE_SIZE<T>));
    }
    return construct<T, K>(slot, function, args, nargsf, kwnames);
}

// A call of the class itself, as a vectorcall: plain arguments make the
// instance and its value directly; every other call goes, as a call without
// the vectorcall would, to the metaclass's call (the binding library's: the
// class's tp_new and tp_init, then its check that every value was set). So
// does any call once __new__ or __init__ of the class was reassigned, which
// replaces the library's tp_new or class_init in its slot.
template <class T>
newfunc library_new = nullptr;
template <class T>
initproc library_init = nullptr;

// The class's tp_init: the library's (which calls __init__ through the class
// dict), under a name of its own.
template <class T>
int class_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return library_init<T>(self, args, kwargs);
}

PyObject* call_through_metaclass(PyObject* type, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const py::object positional = py::reinterpret_steal<py::object>(PyTuple_New(nargs));
    if (!positional) return nullptr;
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(positional.ptr(), i, args[i]);
    }
    py::object keywords;
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) > 0) {
        keywords = py::reinterpret_steal<py::object>(PyDict_New());
        if (!keywords) return nullptr;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i)
            if (PyDict_SetItem(keywords.ptr(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) < 0) return nullptr;
    }
    if (Py_EnterRecursiveCall(" while calling a Python object")) return nullptr;
    PyObject* result = Py_TYPE(type)->tp_call(type, positional.ptr(), keywords.ptr());
    Py_LeaveRecursiveCall();
    return result;
}

template <class T>
PyObject* class_vectorcall(PyObject* type, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    auto* cls = reinterpret_cast<PyTypeObject*>(type);
    if (kwnames == nullptr && cls == Held<T>::type() && cls->tp_new == library_new<T> &&
        cls->tp_init == &class_init<T>)
        if (const auto x = plain_value<T>(args, PyVectorcall_NARGS(nargsf))) return make_instance<T>(*x);
    return call_through_metaclass(type, args, nargsf, kwnames);
}

template <class T>
void install_class_call() {
    PyTypeObject* type = Held<T>::type();
    library_new<T> = type->tp_new;
    if (type->tp_init != &class_init<T>) library_init<T> = type->tp_init;
    type->tp_init = &class_init<T>;
    type->tp_vectorcall = &class_vectorcall<T>;
    PyType_Modified(type);
}

template <class T, Kind K>
void install_guard() {
    PyObject* function = PyDict_GetItemString(Held<T>::type()->tp_dict, KIND_NAMES[K]);
    if (function == nullptr) throw std::logic_error("missing constructor");
    replace_method(method_record(function), library_constructor<T, K>, &guarded_constructor<T, K>);
}

}  // namespace

PyObject* class_metaclass() {
    static PyObject* metaclass = [] {
        static PyMemberDef members[] = {
            {"__vectorcalloffset__", T_PYSSIZET, offsetof(PyTypeObject, tp_vectorcall), READONLY, nullptr},
            {nullptr, 0, 0, 0, nullptr}};
        static PyType_Slot slots[] = {{Py_tp_members, members}, {0, nullptr}};
        static PyType_Spec spec = {"varnelo._core.IntervalType", 0, 0,
                                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL, slots};
        const py::tuple bases =
            py::make_tuple(py::handle(reinterpret_cast<PyObject*>(py::detail::get_internals().default_metaclass)));
        PyObject* type = PyType_FromSpecWithBases(&spec, bases.ptr());
        if (type == nullptr) throw py::error_already_set();
        return type;
    }();
    return metaclass;
}

py::tuple reduce_instance(const py::object& self, PyTypeObject* cls) {
    const py::object newobj = py::module_::import("copyreg").attr("__newobj__");
    const py::handle type = py::type::of(self);
    py::object state = self.attr("__getstate__")();
    if (type.ptr() != reinterpret_cast<PyObject*>(cls) &&
        type.attr("__getstate__").is(py::handle(reinterpret_cast<PyObject*>(cls)).attr("__getstate__"))) {
        const py::object dict = py::reinterpret_steal<py::object>(instance_dict(self.ptr()));
        if (PyErr_Occurred()) throw py::error_already_set();
        if (dict && PyDict_GET_SIZE(dict.ptr()) > 0) state = state + py::make_tuple(dict);
    }
    return py::make_tuple(newobj, py::make_tuple(type), state);
}

void install_constructors() {
    install_class_call<Interval>();
    install_class_call<DecoratedInterval>();
    install_guard<Interval, INIT>();
    install_guard<Interval, SETSTATE>();
    install_guard<DecoratedInterval, INIT>();
    install_guard<DecoratedInterval, SETSTATE>();
}

}  // namespace varnelo::module
