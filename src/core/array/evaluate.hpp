// Elementwise evaluation: Python operands converted by the operand rule of
// the scalar operators extended to arrays, broadcast, and run through the
// loop table of the build chosen at load.
//
// Operands: interval arrays, scalar intervals (bare or decorated), Python
// ints (enclosed exactly), finite floats (points), NumPy integer and float
// scalars and arrays (ints exact, floats finite points, bool as 0 and 1).
// Anything else is foreign. The result is decorated when any operand is; a
// bare operand then takes its new decoration. Results are of the base
// classes IntervalArray and DecoratedIntervalArray.
#pragma once

#include <cstddef>
#include <cstdint>

#include "array/catalogue.hpp"
#include "array/loop_table.hpp"
#include "array/py.hpp"

namespace varnelo::array {

// The loop table in use: this module's own, or varnelo._array_v3's.
const LoopTable& loops() noexcept;
void use_loops(const LoopTable& table) noexcept;

// op over the operands: a new interval array, or a new reference to
// NotImplemented when an operand is foreign, or nullptr with an exception.
// With `out` (an interval array of the result's kind, or null) the result
// is written into it and it is returned.
PyObject* evaluate(Op op, PyObject* const* args, std::size_t nargs, std::int64_t parameter = 0,
                   PyObject* out = nullptr);

// Copies the interval array `result` into the interval array `out` of the
// same kind and shape; -1 with the error.
int copy_result_into(PyObject* out, PyObject* result);

// A predicate over the operands: a new bool array, NotImplemented or nullptr.
PyObject* evaluate_predicate(Predicate p, PyObject* const* args, std::size_t nargs);

// Elementwise equality of two operands: intervals equal and, when both are
// decorated, decorations equal; NotImplemented for a foreign operand.
PyObject* evaluate_equal(PyObject* a, PyObject* b);

// True where the element of `self` contains `value` (a number, taken
// exactly, or an interval): a bool array.
PyObject* contains_values(PyObject* self, PyObject* value);

}  // namespace varnelo::array
