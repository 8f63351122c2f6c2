// Direct access to the instances of the two classes: reading the held value
// and making a result, without the binding library's generic caster.
//
// Layout relied on (pybind11 3.1, checked by check_instance_layout at module
// start and by the tests that compare these paths with the binding
// library's): each class has exactly one registered C++ type whose holder is
// a std::unique_ptr, so every instance has the simple layout
//     simple_value_holder[0]   the value pointer (nullptr until a value is set)
//     simple_value_holder[1]   the std::unique_ptr<T> holder, when constructed
// with the flags owned, simple_layout, simple_holder_constructed and
// simple_instance_registered beside them.
//
// Why every result made by make_instance is freed. make_instance sets
// owned = true, simple_layout = true, the value pointer to a fresh `new T`,
// constructs the unique_ptr holder on that pointer and sets
// simple_holder_constructed; it leaves simple_instance_registered false and
// never enters the instance registry. The classes' deallocation
// (release_instance) sees an instance of the exact class, in the simple
// layout, unregistered and without patients, and then:
//   - runs ~unique_ptr<T>, which is `delete value`, since the holder is
//     constructed (for an instance made by __new__ alone: frees a value read
//     before construction with the library's operator delete, or nothing);
//   - clears weak references, calls tp_free and drops the reference to the
//     type that tp_alloc took.
// Every other instance (registered by the binding library, of a subclass, or
// in the non-simple layout) goes to the binding library's own deallocation,
// which does the same for the one value slot after deregistering it.
// Nothing else refers to a value: values are immutable and never handed out
// by reference or pointer, so no registry lookup ever needs to find them.
// The registered flag stays false because the library's deallocation treats
// a registered flag without a registry entry as a fatal error.
//
// An instance made by __new__ alone has no value yet; it reads as the class's
// default (EMPTY, or NAI), the same value the binding library's lazy
// allocation gives it (see install_default_values).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <new>
#include <typeinfo>

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"
#include "module/convert.hpp"

namespace varnelo::module {

// The class object of T and the value an instance without one reads as.
template <class T>
struct Held;

template <>
struct Held<Interval> {
    static PyTypeObject* type() noexcept { return interval_type; }
    static constexpr Interval DEFAULT = EMPTY;
};

template <>
struct Held<DecoratedInterval> {
    static PyTypeObject* type() noexcept { return decorated_type; }
    static constexpr DecoratedInterval DEFAULT = NAI;
};

// The value pointer of an instance of a Python subclass that derives from
// more than one bound class (and so has the non-simple layout).
const void* non_simple_value(pybind11::detail::instance* inst, const std::type_info& type);

// The value held by an instance of T's class or of a subclass.
template <class T>
const T& value_of(PyObject* obj) noexcept {
    auto* inst = reinterpret_cast<pybind11::detail::instance*>(obj);
    const void* value = inst->simple_layout ? inst->simple_value_holder[0] : non_simple_value(inst, typeid(T));
    return value != nullptr ? *static_cast<const T*>(value) : Held<T>::DEFAULT;
}

// A new instance of T's class holding x; nullptr with MemoryError set when
// memory runs out.
template <class T>
PyObject* make_instance(const T& x) noexcept {
    PyTypeObject* type = Held<T>::type();
    PyObject* obj = type->tp_alloc(type, 0);  // zero-filled, takes a reference to type
    if (obj == nullptr) return nullptr;
    auto* inst = reinterpret_cast<pybind11::detail::instance*>(obj);
    inst->owned = true;
    inst->simple_layout = true;
    T* value = new (std::nothrow) T(x);
    if (value == nullptr) {
        Py_DECREF(obj);  // freed as an instance made by __new__ alone
        return PyErr_NoMemory();
    }
    inst->simple_value_holder[0] = value;
    new (&inst->simple_value_holder[1]) std::unique_ptr<T>(value);
    inst->simple_holder_constructed = true;
    return obj;
}

// Checks at module start that the classes have the layout above; raises
// ImportError otherwise.
void check_instance_layout();

// Values for instances that have none yet, set in the binding library's type
// records, so that every path reads the class's default.
void install_default_values();

// The classes' deallocation: the instances above directly, every other one
// through the binding library's.
void install_deallocation();

}  // namespace varnelo::module
