// The operators of the array types as type slots: + - * / (either operand
// an interval array), unary -, +, abs, ** with the scalar classes' exponent
// rules, & (intersection), | (hull), == and != (elementwise), `in`, and @
// (through varnelo.linalg).
#include <cmath>
#include <cstdint>

#include "array/convert.hpp"
#include "array/evaluate.hpp"
#include "array/hooks.hpp"
#include "array/object.hpp"
#include "array/power.hpp"
#include "array/scalars.hpp"

namespace varnelo::array {

namespace {

// A slot receives the operands in expression order, whichever of them is the interval array, and
// evaluate gets them in that same order.
template <Op op>
PyObject* binary(PyObject* a, PyObject* b) {
    PyObject* args[] = {a, b};
    return evaluate(op, args, 2);
}

template <Op op>
PyObject* unary(PyObject* a) {
    return evaluate(op, &a, 1);
}

// Unary + returns the same object, not a copy.
PyObject* positive(PyObject* a) {
    Py_INCREF(a);
    return a;
}

PyObject* power_slot(PyObject* a, PyObject* b, PyObject* modulo) {
    // The three-argument form pow(a, b, m) is not supported and yields NotImplemented.
    if (modulo != Py_None) return not_implemented();
    return power(a, b);
}

int contains_slot(PyObject* self, PyObject* value) {
    Ref inside(contains_values(self, value));
    if (!inside) return -1;
    const auto* flags = static_cast<const bool*>(PyArray_DATA(inside.array()));
    // True as soon as any element's flag is set. An empty array gives 0, that is, False; -1
    // signals an error.
    for (npy_intp i = 0, n = PyArray_SIZE(inside.array()); i < n; ++i)
        if (flags[i]) return 1;
    return 0;
}

}  // namespace

PyObject* rich_compare(PyObject* a, PyObject* b, int op) {
    // Ordering comparisons return NotImplemented. != is derived from == by inverting its result,
    // which for a bool array negates each element. A NotImplemented or error result from == is
    // passed on unchanged.
    if (op != Py_EQ && op != Py_NE) return not_implemented();
    PyObject* equal = evaluate_equal(a, b);
    if (equal == nullptr || op == Py_EQ || equal == Py_NotImplemented) return equal;
    Ref same(equal);
    return PyNumber_Invert(same.get());
}

PyNumberMethods number_slots = [] {
    // Zero-initialised, so every slot not set below stays null.
    PyNumberMethods m{};
    m.nb_add = binary<Op::add>;
    m.nb_subtract = binary<Op::sub>;
    m.nb_multiply = binary<Op::mul>;
    m.nb_true_divide = binary<Op::div>;
    m.nb_negative = unary<Op::neg>;
    m.nb_positive = positive;
    m.nb_absolute = unary<Op::abs>;
    m.nb_power = power_slot;
    m.nb_and = binary<Op::intersection>;
    m.nb_or = binary<Op::hull>;
    m.nb_matrix_multiply = matmul;
    return m;
}();

PySequenceMethods sequence_slots = [] {
    PySequenceMethods m{};
    m.sq_length = length;
    m.sq_item = item;
    m.sq_contains = contains_slot;
    return m;
}();

}  // namespace varnelo::array
