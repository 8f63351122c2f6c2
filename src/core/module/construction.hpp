// Construction and pickling of instances: calls of the classes, __init__,
// __setstate__ and __reduce__.
//
// __init__ and __setstate__ stay the binding library's functions (signature,
// __doc__, argument conversion and messages); their C function becomes a
// guard around the library's, which
//   - does nothing on an object that holds a value already, as the library
//     does for the objects it registered: values are set once;
//   - sets the value of __init__'s plain arguments (convert.hpp: exact floats
//     and small ints, an Interval, a literal) itself, as the library's
//     conversion would, and hands every other call to the library;
//   - marks the object as under construction while the library's function
//     runs, and refuses with RuntimeError a construction of the same object
//     meanwhile, which a conversion callback (a __float__ of an argument) may
//     attempt; the object reads as the class's default until the value is
//     set (instance.hpp);
//   - for __setstate__, accepts the class's state followed by the instance
//     dict, which __reduce__ writes for a subclass instance with attributes.
// A call of a class itself, Interval(1.5, 2.5), is a vectorcall through the
// classes' metaclass, which makes the instance of plain arguments at once and
// hands every other call to the binding library's metaclass call: its tp_new,
// then tp_init, which calls __init__. A subclass is called through the
// library's metaclass call, and its instances are set by the guarded __init__.
#pragma once

#include <pybind11/pybind11.h>

namespace varnelo::module {

// The metaclass of both classes: the binding library's, with a vectorcall
// for calls of the classes themselves (construction.cpp). Made once.
PyObject* class_metaclass();

// __reduce__ of an instance of cls or of a subclass: rebuilt through
// type.__new__(type) and __setstate__ at every pickle protocol (the default
// reduction of protocols 0 and 1 would call the binding library's base
// class, which cannot make an instance). The state is
// __getstate__(), followed by the instance's __dict__ when it has attributes
// and its class keeps cls's __getstate__; the classes themselves have no
// __dict__, so their pickles stay (lo, hi) and (lo, hi, decoration).
pybind11::tuple reduce_instance(const pybind11::object& self, PyTypeObject* cls);

// Sets the guards on __init__ and __setstate__ of both classes.
void install_constructors();

}  // namespace varnelo::module
