// Module entry and body of varnelo._core. Registration order is part of the
// interface: overloads of one name are tried in the order registered.
#include <pybind11/pybind11.h>

#include "module/construction.hpp"
#include "module/function_calls.hpp"
#include "module/instance.hpp"
#include "module/register.hpp"

namespace py = pybind11;

namespace {

constexpr const char* MODULE_DOC =
    "Compiled core of varnelo: rigorous IEEE 1788-2015 set-based interval arithmetic with correctly rounded "
    "double-precision endpoints.";

#if defined(__clang__)
// Clang is tested first because it also defines __GNUC__; the version macro is concatenated with
// the prefix at compile time into one literal.
constexpr const char* COMPILER_TEXT = "Clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char* COMPILER_TEXT = "GCC " __VERSION__;
#else
constexpr const char* COMPILER_TEXT = "unknown compiler";
#endif

// Builds a new dict on each call; cxx_standard is the raw __cplusplus value, converted to a Python
// int.
py::dict build_info() {
    py::dict info;
    info["ieee754_doubles"] = true;
    info["cxx_standard"] = static_cast<long>(__cplusplus);
    info["compiler"] = py::str(COMPILER_TEXT);
    return info;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    using namespace varnelo::module;
    m.doc() = MODULE_DOC;
    m.attr("__version__") = "0.3.0";
    m.attr("KERNEL_ABI_VERSION") = 1;
    m.def("build_info", &build_info, "Return information about how the extension module was compiled.");
    register_interval(m);
    // The class object must exist before register_functions runs; its members are added only
    // afterwards, by register_decorated.
    DecoratedClass decorated = create_decorated_class(m);
    register_functions(m);
    register_decorated(m, decorated);
    check_instance_layout();
    install_default_values();
    install_deallocation();
    install_constructors();
    // Reads __add__ and the other bound methods from both class dicts, so it must come after all
    // registration; it replaces only the type slots.
    install_number_slots();
    install_fast_calls(m);
}
