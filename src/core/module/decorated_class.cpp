// The DecoratedInterval class.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "decorations/from_parts.hpp"
#include "kernel/interval.hpp"
#include "module/construction.hpp"
#include "module/convert.hpp"
#include "module/operators.hpp"
#include "module/register.hpp"
#include "text/format.hpp"

namespace py = pybind11;

namespace varnelo::module {

namespace {

constexpr const char* DECORATED_DOC = R"(
An interval paired with an IEEE 1788 decoration certifying, from the
computation's history, the strongest property known of the function evaluated
so far: 'com' (defined, continuous, bounded on a common input), 'dac' (defined
and continuous), 'def' (defined), 'trv' (only the enclosure is guaranteed), or
'ill' (not an interval). A result decoration of 'dac' or 'com' is a
machine-checked certificate that the whole composed expression is defined and
continuous on its input box.
)";

}  // namespace

// Creates the class under the metaclass from class_metaclass, so a call of DecoratedInterval
// itself goes through that metaclass's vectorcall. It also stores the type in decorated_type,
// which is_decorated and decorated_operand test; that pointer must be set before any operator or
// conversion checks an object. Methods are added later by register_decorated, so the class exists
// before functions that refer to it are registered.
DecoratedClass create_decorated_class(py::module_& m) {
    DecoratedClass cls(m, "DecoratedInterval", DECORATED_DOC, py::metaclass(class_metaclass()));
    decorated_type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    return cls;
}

void register_decorated(py::module_& m, DecoratedClass& cls) {
    using D = DecoratedInterval;
    // hi defaults to None, so one argument is a decorated literal (a str), an interval or a single
    // number, and two are bounds. decorated_from_args gives anything but a lone str the new-value
    // decoration. install_constructors later wraps this function's C entry in its guard.
    cls.def(py::init([](const py::object& lo, const py::object& hi) { return decorated_from_args(lo, hi); }),
            py::arg("lo"), py::arg("hi") = py::none())
        .def_static("from_parts",
                    [](const Interval& interval, const std::string& decoration) {
                        return from_parts(interval, decoration);
                    },
                    py::arg("interval"), py::arg("decoration"),
                    "Build a decorated interval from a bare interval and an explicit decoration.")
        .def_static("nai", [] { return NAI; }, "The Not-an-Interval (ill) value.")
        .def_property_readonly("interval", [](const D& x) { return x.interval; }, "The bare interval.")
        .def_property_readonly("decoration", [](const D& x) { return std::string(decoration_name(x.decoration)); },
                               "The decoration as one of 'com'/'dac'/'def'/'trv'/'ill'.")
        .def_property_readonly("lo", [](const D& x) { return x.interval.lo; })
        .def_property_readonly("hi", [](const D& x) { return x.interval.hi; })
        .def_property_readonly("is_common", [](const D& x) { return is_common(x); })
        .def_property_readonly("is_defined_and_continuous", [](const D& x) { return is_defined_and_continuous(x); })
        .def_property_readonly("is_defined", [](const D& x) { return is_defined(x); })
        .def_property_readonly("is_nai", [](const D& x) { return is_nai(x); });

    def_arithmetic<D>(cls);

    cls.def("__repr__", [](const D& x) { return repr_text(x); })
        .def("__str__", [](const D& x) { return str_text(x); })
        .def("__eq__",
             [](const D& self, const py::object& other) -> py::object {
                 // Returning NotImplemented lets Python try the other operand's __eq__, so a bare
                 // Interval or a number is never judged equal here.
                 if (!is_decorated(other)) return not_implemented();
                 // equal compares interval and decoration together.
                 return py::bool_(equal(self, decorated_of(other)));
             })
        .def(py::pickle(
            [](const D& x) { return py::make_tuple(x.interval.lo, x.interval.hi, decoration_value(x.decoration)); },
            [](const py::tuple& state) {
                // The getter above always writes (lo, hi, decoration code). A subclass pickle's
                // fourth item, its attribute dict, is cut off by the __setstate__ guard before
                // this runs.
                if (state.size() != 3) throw std::runtime_error("invalid decorated-interval pickle");
                // Any state is accepted: the interval is stored in its canonical
                // form (an invalid pair as EMPTY) with its decoration, and a
                // decoration code outside 0..4 as ill.
                const double lo = float_conversion(state[0]);
                // float_conversion accepts any float-convertible object, not only the floats the
                // getter stores.
                const double hi = float_conversion(state[1]);
                const auto code = py::cast<std::int32_t>(state[2]);
                // Codes 0 to 4 cast straight to Decoration. Any other code, such as 7 or -1,
                // becomes ill.
                const auto decoration = code >= 0 && code <= 4 ? static_cast<Decoration>(code) : Decoration::ill;
                return D{make_interval(lo, hi), decoration};
            }));
    def_reduce(cls);

    // Registered last in the module: move the class to the end of the module
    // namespace, after the functions that were registered while it was empty.
    py::object class_object = m.attr("DecoratedInterval");
    // Module dicts keep insertion order, and assigning to an existing key keeps its place.
    // Deleting first makes the new assignment land at the end.
    py::delattr(m, "DecoratedInterval");
    m.attr("DecoratedInterval") = class_object;
}

}  // namespace varnelo::module
