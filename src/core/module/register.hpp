// Registration of the module's members, one area per file.
#pragma once

#include <pybind11/pybind11.h>

#include "decorations/decoration.hpp"

namespace varnelo::module {

using DecoratedClass = pybind11::class_<DecoratedInterval>;

void register_interval(pybind11::module_& m);
// The DecoratedInterval class object exists before the module functions so
// that their signatures name it; its members are added after them.
DecoratedClass create_decorated_class(pybind11::module_& m);
void register_functions(pybind11::module_& m);
void register_decorated(pybind11::module_& m, DecoratedClass& cls);

// After registration: the classes' operator slots computed directly.
void install_number_slots();

}  // namespace varnelo::module
