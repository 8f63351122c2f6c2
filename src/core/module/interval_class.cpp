#include "module/register.hpp"

namespace varnelo::module {

void register_interval(pybind11::module_&) {}

}  // namespace varnelo::module
