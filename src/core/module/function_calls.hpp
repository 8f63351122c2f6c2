// Fast calls of the module functions, set on the binding library's own
// function objects.
//
// A module function stays the binding library's builtin function, with its
// name, its joined __doc__ and its overload chain; only the C function its
// method record points to is replaced by one that computes the common call
// itself (positional arguments of one class, subclasses included, matching an
// overload) and hands every other call, unchanged, to the library's
// dispatcher: keywords, other types, mixed classes, other argument counts and
// any int exponent that is not a plain int in range. The library's messages
// and the order in which it tries overloads thus stay its own; only a call it
// refuses with TypeError goes on to an argument whose type has
// __varnelo_function__(argument, name, arguments), which answers it (a traced
// value of a recorded function says what to write instead).
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

#include "module/instance.hpp"

namespace varnelo::module {

using KernelFunction = void (*)();
using FastInvoke = PyObject* (*)(KernelFunction, PyObject* const* args);

// What an overload takes after its first interval argument.
enum class Rest { intervals, int_exponent };

// Records that the overload of `name` with `arity` arguments of T's class is
// computed by invoke(function, args). Recorded in registration order.
void add_fast_overload(const char* name, std::size_t arity, bool decorated, FastInvoke invoke,
                       KernelFunction function, Rest rest = Rest::intervals);

// Sets the fast call on every module function with recorded overloads.
void install_fast_calls(pybind11::module_& m);

}  // namespace varnelo::module
