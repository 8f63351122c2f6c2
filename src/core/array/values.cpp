// The predicates and numeric functions of interval arrays, as methods and
// attributes: bool and float arrays of the array's shape (or of the
// broadcast shape, for two operands).
#include <cstdint>

#include "array/broadcast.hpp"
#include "array/evaluate.hpp"
#include "array/object.hpp"

namespace varnelo::array {

namespace {

// Evaluates p on self and other broadcast together. evaluate_predicate gives Py_NotImplemented
// where other is no interval operand; this method drops that reference and raises a TypeError
// naming the method instead, so callers always get either a bool array or an error.
template <Predicate p>
PyObject* binary_predicate(PyObject* self, PyObject* other) {
    PyObject* args[] = {self, other};
    PyObject* r = evaluate_predicate(p, args, 2);
    if (r != Py_NotImplemented) return r;
    Py_DECREF(r);
    // Indexed by static_cast<int>(p), so this list must stay in the Predicate enum's order for the
    // binary predicates; unary ones such as is_empty never reach here.
    static const char* const names[] = {"equal",  "subset",  "superset",        "is_interior_to", "is_disjoint",
                                        "overlaps", "precedes", "strict_precedes", "less",           "strict_less"};
    PyErr_Format(PyExc_TypeError, "%s() needs an interval operand, not %.200s", names[static_cast<int>(p)],
                 Py_TYPE(other)->tp_name);
    return nullptr;
}

// Getter for a test of each element of self alone, through the same evaluation as the binary
// predicates with one operand.
template <Predicate p>
PyObject* unary_predicate(PyObject* self, void*) {
    return evaluate_predicate(p, &self, 1);
}

// Getter for one float per element: the numeric loop chosen by f in the loop table runs over flat
// lo and hi buffers and fills a new double array of self's shape.
template <Numeric f>
PyObject* numeric(PyObject* self, void*) {
    ArrayObject* a = as_array(self);
    const Shape s = Shape::of(a->lo);
    // Broadcasting to the array's own shape keeps the values but yields contiguous data, which the
    // flat loop needs since it walks both buffers by index.
    const Ref lo = broadcast_contiguous(a->lo, s), hi = broadcast_contiguous(a->hi, s);
    Ref out = new_array(s, NPY_DOUBLE);
    // All three are made before the check, so a failure in any of them returns null with that
    // step's Python error set.
    if (!lo || !hi || !out) return nullptr;
    const Operand in{static_cast<const double*>(PyArray_DATA(lo.array())),
                     static_cast<const double*>(PyArray_DATA(hi.array())), nullptr, 1};
    const auto n = static_cast<std::size_t>(s.size());
    // An empty array skips the loop and returns an empty float array of shape s.
    if (n > 0) loops().numeric[static_cast<std::size_t>(f)](&in, static_cast<double*>(PyArray_DATA(out.array())), n);
    return out.release();
}

// A C-order copy: the returned array is the caller's own, so writing to it never changes the
// interval array.
PyObject* endpoint_copy(PyArrayObject* part) { return PyArray_NewCopy(part, NPY_CORDER); }
PyObject* inf(PyObject* self, void*) { return endpoint_copy(as_array(self)->lo); }
PyObject* sup(PyObject* self, void*) { return endpoint_copy(as_array(self)->hi); }

// Decoration codes compared with one code: at least (or exactly) it.
template <std::uint8_t code, bool exactly>
PyObject* decoration_test(PyObject* self, void*) {
    PyArrayObject* d = as_array(self)->decoration;
    const Shape s = Shape::of(d);
    const Ref c = broadcast_contiguous(d, s);
    Ref out = new_array(s, NPY_BOOL);
    if (!c || !out) return nullptr;
    const auto* codes = static_cast<const std::uint8_t*>(PyArray_DATA(c.array()));
    bool* r = static_cast<bool*>(PyArray_DATA(out.array()));
    // With exactly, the code must match (4 for com, 0 for ill); otherwise any code at or above
    // passes, so with 3 both dac (3) and com (4) count, following ill < trv < def < dac < com.
    for (npy_intp i = 0, n = s.size(); i < n; ++i) r[i] = exactly ? codes[i] == code : codes[i] >= code;
    return out.release();
}

// Adapter that gives contains_values the METH_O signature.
PyObject* contains(PyObject* self, PyObject* value) { return contains_values(self, value); }

}  // namespace

// The docstring starts with a signature line ending in "--", the form from which CPython takes the
// method's __text_signature__.
#define VARNELO_PREDICATE(name, doc) \
    {#name, binary_predicate<Predicate::name>, METH_O, #name "($self, other, /)\n--\n\n" doc}

PyMethodDef predicate_methods[] = {
    VARNELO_PREDICATE(subset, "True where the element is a subset of other's (broadcast)."),
    VARNELO_PREDICATE(superset, "True where the element contains other's."),
    VARNELO_PREDICATE(is_interior_to, "True where the element lies in the interior of other's."),
    VARNELO_PREDICATE(is_disjoint, "True where the element and other's have no point in common."),
    VARNELO_PREDICATE(overlaps, "True where the element overlaps other's (Allen's relation)."),
    VARNELO_PREDICATE(precedes, "True where the element lies to the left of other's, touching allowed."),
    VARNELO_PREDICATE(strict_precedes, "True where the element lies strictly to the left of other's."),
    VARNELO_PREDICATE(less, "True where the element is less than or equal to other's in both ends."),
    VARNELO_PREDICATE(strict_less, "True where the element is strictly less than other's in both ends."),
    {"contains", contains, METH_O,
     "contains($self, value, /)\n--\n\n"
     "True where value (numbers, taken exactly, or intervals; broadcast) lies in the element."},
    {nullptr, nullptr, 0, nullptr},
};

#undef VARNELO_PREDICATE

// Read-only attributes (no setters); every access computes a new array.
PyGetSetDef value_attributes[] = {
    {"is_empty", unary_predicate<Predicate::is_empty>, nullptr, "True where the element is empty.", nullptr},
    {"is_entire", unary_predicate<Predicate::is_entire>, nullptr, "True where the element is the whole line.",
     nullptr},
    {"is_singleton", unary_predicate<Predicate::is_singleton>, nullptr, "True where the element is one point.",
     nullptr},
    {"is_common", unary_predicate<Predicate::is_common>, nullptr, "True where the element is bounded and nonempty.",
     nullptr},
    {"mid", numeric<Numeric::mid>, nullptr, "Midpoints (NaN for empty elements).", nullptr},
    {"rad", numeric<Numeric::rad>, nullptr, "Radii, rounded up.", nullptr},
    {"wid", numeric<Numeric::wid>, nullptr, "Widths, rounded up.", nullptr},
    {"mag", numeric<Numeric::mag>, nullptr, "Magnitudes: the greatest absolute value in each element.", nullptr},
    {"mig", numeric<Numeric::mig>, nullptr, "Mignitudes: the least absolute value in each element.", nullptr},
    {"inf", inf, nullptr, "The lower endpoints, as a new float array.", nullptr},
    {"sup", sup, nullptr, "The upper endpoints, as a new float array.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Attributes of decorated arrays, read from the decoration codes rather than the endpoints:
// is_common here means the com decoration, not a bounded nonempty element as in value_attributes.
PyGetSetDef decorated_value_attributes[] = {
    {"is_common", decoration_test<4, true>, nullptr, "True where the decoration is com.", nullptr},
    {"is_defined_and_continuous", decoration_test<3, false>, nullptr, "True where the decoration is dac or com.",
     nullptr},
    {"is_defined", decoration_test<2, false>, nullptr, "True where the decoration is def, dac or com.", nullptr},
    {"is_nai", decoration_test<0, true>, nullptr, "True where the element is NaI (decoration ill).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace varnelo::array
