#include "array/power.hpp"

#include <cmath>

#include "array/evaluate.hpp"
#include "array/object.hpp"
#include "array/scalars.hpp"
#include "kernel/power.hpp"

namespace varnelo::array {

namespace {

constexpr const char* EXPONENT_OUT_OF_RANGE = "integer exponent out of supported range";

int out_of_range() {
    PyErr_SetString(PyExc_ValueError, EXPONENT_OUT_OF_RANGE);
    return -1;
}

// An int (Python or NumPy) as an exponent.
int integer_exponent(PyObject* n, std::int64_t& out) {
    const Ref index(PyNumber_Index(n));
    if (!index) return -1;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (v == -1 && PyErr_Occurred()) return -1;
    if (overflow != 0 || !pown_exponent_in_range(v)) return out_of_range();
    out = v;
    return 0;
}

bool is_integer(PyObject* n) noexcept { return PyLong_Check(n) || PyArray_IsScalar(n, Integer); }

}  // namespace

int pown_exponent(PyObject* n, std::int64_t& out) {
    if (is_integer(n)) return integer_exponent(n, out);
    // Another type: whatever the scalar function makes of it, its error first.
    const Ref core(PyImport_ImportModule("varnelo._core"));
    const Ref pown(core ? PyObject_GetAttrString(core.get(), "pown") : nullptr);
    const Ref one(pown ? new_interval({1.0, 1.0}) : nullptr);
    const Ref checked(one ? PyObject_CallFunctionObjArgs(pown.get(), one.get(), n, nullptr) : nullptr);
    if (!checked) return -1;
    return integer_exponent(n, out);
}

PyObject* power(PyObject* x, PyObject* y) {
    if (!is_array(x)) {
        // A number or a scalar interval raised to an array: the real power
        // of the base's enclosure (2 ** x), as a recorded function takes it.
        if (!is_array(y)) return not_implemented();
        PyObject* args[] = {x, y};
        return evaluate(Op::pow, args, 2);
    }
    if (is_integer(y)) {
        std::int64_t n;
        if (integer_exponent(y, n) < 0) return nullptr;
        return evaluate(Op::pown, &x, 1, n);
    }
    if (PyFloat_Check(y) || PyArray_IsScalar(y, Floating)) {
        const double v = PyFloat_AsDouble(y);
        if (v == -1.0 && PyErr_Occurred()) return nullptr;
        if (std::isfinite(v) && std::floor(v) == v) {
            // Integral floats of 2^63 and beyond are out of range too.
            if (!(std::fabs(v) < 0x1p63) || !pown_exponent_in_range(static_cast<std::int64_t>(v))) {
                out_of_range();
                return nullptr;
            }
            return evaluate(Op::pown, &x, 1, static_cast<std::int64_t>(v));
        }
        const Interval e = std::isfinite(v) ? Interval{v, v} : EMPTY;
        const Ref exponent(is_decorated_array(x) ? new_decorated(with_new_decoration(e)) : new_interval(e));
        if (!exponent) return nullptr;
        PyObject* args[] = {x, exponent.get()};
        return evaluate(Op::pow, args, 2);
    }
    if (PyArray_Check(y)) return not_implemented();
    PyObject* args[] = {x, y};
    return evaluate(Op::pow, args, 2);
}

}  // namespace varnelo::array
