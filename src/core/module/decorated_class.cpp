#include "module/register.hpp"

namespace varnelo::module {

void register_decorated(pybind11::module_&) {}

}  // namespace varnelo::module
