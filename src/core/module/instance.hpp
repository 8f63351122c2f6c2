// Direct access to the instances of the two classes: reading the held value
// and making a result, without the binding library's generic caster.
//
// Layout relied on (pybind11 3.1, checked by check_instance_layout at module
// start and by the tests that compare these paths with the binding
// library's): each class has exactly one registered C++ type whose holder is
// a std::unique_ptr, so every instance of the class itself has the simple
// layout
//     simple_value_holder[0]   the value pointer
//     simple_value_holder[1]   the std::unique_ptr<T> holder, when constructed
// with the flags owned, simple_layout, simple_holder_constructed and
// simple_instance_registered beside them. (A Python class deriving from both
// classes has the library's non-simple layout: one such pair per class.)
//
// The value pointer of an instance is, in this order of its life:
//   - nullptr, or Held<T>::DEFAULT: no value yet (an object made by __new__
//     alone, or one whose construction is running), read as the class's
//     default. The binding library's caster "allocates" a missing value when
//     a member reads it; its allocation is this static value
//     (install_default_values).
//   - a value of its own, owned by the constructed holder: set once, never
//     replaced, and freed only with the instance.
// So no value is freed while the instance lives, and a call that reads an
// instance's value holds a reference to the instance: whatever user code a
// call runs (a __float__ of an operand that re-initialises or drops the
// objects operated on), the value it reads stays alive until it returns.
// The static value is never freed (release_instance, forget_static_values,
// and construction.cpp, which clears it before the library's constructor).
//
// Why every result made by make_instance is freed. make_instance sets
// owned = true, simple_layout = true, the value pointer to a fresh `new T`,
// constructs the unique_ptr holder on that pointer and sets
// simple_holder_constructed; it leaves simple_instance_registered false and
// never enters the instance registry. The classes' deallocation
// (release_instance) sees an instance of the exact class, in the simple
// layout, unregistered and without patients, and then:
//   - runs ~unique_ptr<T>, which is `delete value`, since the holder is
//     constructed (for an instance made by __new__ alone: nothing to free);
//   - clears weak references, calls tp_free and drops the reference to the
//     type that tp_alloc took.
// Every other instance (registered by the binding library, of a subclass, or
// in the non-simple layout) goes to the binding library's own deallocation,
// after its static values are forgotten; that deallocation does the same for
// each value slot after deregistering it, and an unregistered instance with a
// constructed holder (one constructed by install_value) needs no
// deregistering. Nothing else refers to a value: values are immutable and
// never handed out by reference or pointer, so no registry lookup ever needs
// to find them. The registered flag stays false because the library's
// deallocation treats a registered flag without a registry entry as a fatal
// error.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <new>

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

// The static default as a value pointer (never written through).
template <class T>
void* default_value() noexcept {
    return const_cast<T*>(&Held<T>::DEFAULT);
}

// The binding library's record of T's class, set at module start.
template <class T>
inline pybind11::detail::type_info* type_record = nullptr;

// The value slot of T's class in an instance of the class or of a subclass.
template <class T>
pybind11::detail::value_and_holder value_slot(PyObject* obj) {
    auto* inst = reinterpret_cast<pybind11::detail::instance*>(obj);
    if (inst->simple_layout) return {inst, type_record<T>, 0, 0};
    return inst->get_value_and_holder(type_record<T>, true);
}

// The value held by an instance of T's class or of a subclass.
template <class T>
const T& value_of(PyObject* obj) noexcept {
    const void* value = value_slot<T>(obj).value_ptr();
    return value != nullptr ? *static_cast<const T*>(value) : Held<T>::DEFAULT;
}

// Sets x as the value of a slot that has none yet, with its holder, leaving
// the instance unregistered; false with MemoryError set when memory runs out
// (the slot is then unchanged).
template <class T>
bool install_value(pybind11::detail::value_and_holder slot, const T& x) noexcept {
    T* value = new (std::nothrow) T(x);
    if (value == nullptr) {
        PyErr_NoMemory();
        return false;
    }
    slot.value_ptr() = value;
    new (&slot.holder<std::unique_ptr<T>>()) std::unique_ptr<T>(value);
    slot.set_holder_constructed();
    return true;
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
    if (!install_value<T>({inst, type_record<T>, 0, 0}, x)) {
        Py_DECREF(obj);  // freed as an instance made by __new__ alone
        return nullptr;
    }
    return obj;
}

// Checks at module start that the classes have the layout above and sets
// their type_record; raises ImportError otherwise.
void check_instance_layout();

// The static default as the value the binding library's caster gives an
// instance that has none yet, so that every path reads the class's default
// and nothing is allocated for it.
void install_default_values();

// The classes' deallocation: the instances above directly, every other one
// through the binding library's.
void install_deallocation();

}  // namespace varnelo::module
