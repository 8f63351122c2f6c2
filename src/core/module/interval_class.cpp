// The Interval class.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>

#include "kernel/interval.hpp"
#include "module/convert.hpp"
#include "module/operators.hpp"
#include "module/register.hpp"
#include "text/format.hpp"

namespace py = pybind11;

namespace varnelo::module {

namespace {

constexpr const char* INTERVAL_DOC = R"(
A closed, connected set of real numbers with double-precision endpoints.

Construct from bounds ``Interval(lo, hi)``, from a single real number
``Interval(x)`` (a degenerate point interval), or from a string
``Interval("[0.1, 0.2]")`` / ``Interval("0.1")`` which is parsed with correct
outward rounding so the result provably encloses the exact decimal value.

Every operation returns an interval guaranteed to contain the true image of
the operation over its inputs. Division by an interval containing zero yields
an unbounded interval (or the empty set) rather than raising.
)";

// Membership of a number or interval. An int, a Fraction, a Decimal or a
// longdouble is tested exactly, through its tightest enclosure (a number
// between two adjacent binary64 values lies in an interval with binary64
// ends exactly when both neighbours do), not after rounding it to the
// nearest double.
bool contains_value(const Interval& self, const py::object& value) {
    // An interval argument is tested as a subset of self.
    if (is_interval(value)) return contains(self, interval_of(value));
    // An empty self contains no number. For example, if lo is the double 0.1, Fraction(1, 10) lies
    // just below it and is not contained. Rounding it to nearest would give 0.1 and wrongly test
    // true.
    if (const auto x = exact_enclosure(value)) return !is_empty(self) && contains(self, *x);
    // Any other value is converted to a double and tested as a point.
    return contains(self, float_conversion(value));
}

py::object equal_operator(const Interval& self, const py::object& other, bool negate) {
    // Returning NotImplemented lets Python try the other operand's method before falling back to
    // identity.
    if (!is_interval(other)) return not_implemented();
    // XOR with negate makes one function serve both __eq__ and __ne__.
    return py::bool_(equal(self, interval_of(other)) != negate);
}

}  // namespace

void register_interval(py::module_& m) {
    py::class_<Interval> cls(m, "Interval", INTERVAL_DOC);
    // The class object is captured before any method is defined, because class_index,
    // make_instance and Held read interval_type.
    interval_type = reinterpret_cast<PyTypeObject*>(cls.ptr());

    using Predicate = bool (*)(const Interval&, const Interval&);
    // hi defaults to None, so the one-argument and string forms reach interval_from_args with hi
    // as None.
    cls.def(py::init([](const py::object& lo, const py::object& hi) { return interval_from_args(lo, hi); }),
            py::arg("lo"), py::arg("hi") = py::none())
        .def_static("empty", [] { return EMPTY; }, "The empty set.")
        .def_static("entire", [] { return ENTIRE; }, "The whole real line (-inf, +inf).")
        .def_property_readonly("lo", [](const Interval& x) { return x.lo; }, "Lower endpoint (+inf for the empty set).")
        .def_property_readonly("hi", [](const Interval& x) { return x.hi; }, "Upper endpoint (-inf for the empty set).")
        .def_property_readonly("mid", [](const Interval& x) { return mid(x); }, "A finite midpoint inside the interval.")
        .def_property_readonly("rad", [](const Interval& x) { return rad(x); }, "Radius (half width, rounded up).")
        .def_property_readonly("wid", [](const Interval& x) { return wid(x); }, "Width, rounded up.")
        .def_property_readonly("mag", [](const Interval& x) { return mag(x); },
                               "Magnitude: the largest absolute value attained in the interval.")
        .def_property_readonly("mig", [](const Interval& x) { return mig(x); },
                               "Mignitude: the smallest absolute value attained in the interval.")
        .def_property_readonly("is_empty", [](const Interval& x) { return is_empty(x); })
        .def_property_readonly("is_entire", [](const Interval& x) { return is_entire(x); })
        .def_property_readonly("is_singleton", [](const Interval& x) { return is_singleton(x); },
                               "True if the interval is a single point.")
        .def_property_readonly("is_common", [](const Interval& x) { return is_common(x); },
                               "True if the interval is nonempty and bounded.")
        .def_property_readonly("endpoints", [](const Interval& x) { return py::make_tuple(x.lo, x.hi); },
                               "The pair (lo, hi).");

    // The arithmetic operators come from the shared template in operators.hpp.
    def_arithmetic<Interval>(cls);

    // The set operators take Interval parameters, so a non-interval operand fails the binding
    // library's overload matching.
    cls.def("__and__", [](const Interval& x, const Interval& y) { return intersection(x, y); })
        .def("__or__", [](const Interval& x, const Interval& y) { return hull(x, y); })
        .def("intersection", [](const Interval& x, const Interval& y) { return intersection(x, y); },
             py::arg("other"))
        .def("hull", [](const Interval& x, const Interval& y) { return hull(x, y); }, py::arg("other"),
             "Interval hull of the union of self and other.")
        .def("__eq__", [](const Interval& x, const py::object& y) { return equal_operator(x, y, false); })
        .def("__ne__", [](const Interval& x, const py::object& y) { return equal_operator(x, y, true); })
        .def("__contains__", &contains_value);
    // Defining __eq__ made the binding library park __hash__ = None right
    // after it; drop that entry so that __hash__ takes its own place.
    py::delattr(cls, "__hash__");
    // Python requires that objects comparing equal hash equal, and equality here is equal() on the
    // intervals, so this hash must agree with equal().
    cls.def("__hash__", &interval_hash)
        .def("subset", static_cast<Predicate>(subset), py::arg("other"), "True if self is a subset of other.")
        .def("superset", static_cast<Predicate>(superset), py::arg("other"), "True if self is a superset of other.")
        .def("is_interior_to", static_cast<Predicate>(is_interior_to), py::arg("other"))
        .def("is_disjoint", static_cast<Predicate>(is_disjoint), py::arg("other"))
        .def("overlaps", static_cast<Predicate>(overlaps), py::arg("other"))
        .def("contains", &contains_value, py::arg("value"), "True if value (a number or interval) lies in self.")
        .def("precedes", static_cast<Predicate>(precedes), py::arg("other"))
        .def("strict_precedes", static_cast<Predicate>(strict_precedes), py::arg("other"))
        .def("less", static_cast<Predicate>(less), py::arg("other"))
        .def("strict_less", static_cast<Predicate>(strict_less), py::arg("other"))
        .def("__repr__", [](const Interval& x) { return repr_text(x); })
        .def("__str__", [](const Interval& x) { return str_text(x); })
        .def(py::pickle([](const Interval& x) { return py::make_tuple(x.lo, x.hi); },
                        [](const py::tuple& state) {
                            // The state is the (lo, hi) pair produced by the getter above, and a
                            // tuple of any other length is rejected.
                            if (state.size() != 2) throw std::runtime_error("invalid interval pickle");
                            // Any pair is accepted; one that is not a stored form (a NaN, lo > hi,
                            // an infinite point, a -0) is stored as its canonical form.
                            return make_interval(float_conversion(state[0]), float_conversion(state[1]));
                        }))
        .def("__copy__", [](const Interval& x) { return x; })
        .def("__deepcopy__", [](const Interval& x, const py::object&) { return x; }, py::arg("memo"));
    def_reduce(cls);
}

}  // namespace varnelo::module
