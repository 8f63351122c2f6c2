// Registration of the module's members, one area per file.
#pragma once

#include <pybind11/pybind11.h>

namespace varnelo::module {

void register_interval(pybind11::module_& m);
void register_functions(pybind11::module_& m);
void register_decorated(pybind11::module_& m);

}  // namespace varnelo::module
