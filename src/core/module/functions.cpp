#include "module/register.hpp"

namespace varnelo::module {

void register_functions(pybind11::module_&) {}

}  // namespace varnelo::module
