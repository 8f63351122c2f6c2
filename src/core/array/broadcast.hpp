// Shapes, broadcasting and new result arrays of the array types.
#pragma once

#include <cstddef>

#include "array/py.hpp"

namespace varnelo::array {

// The broadcast shape of `count` shapes, by NumPy's rule; -1 with
// ValueError naming the shapes when they do not broadcast.
int broadcast_shapes(const Shape* shapes, int count, Shape& out);

// `a` broadcast to `shape` as a C-contiguous array: `a` itself when it is
// one already, else a new copy.
Ref broadcast_contiguous(PyArrayObject* a, const Shape& shape);

// A new C-contiguous array of `shape` and NumPy type `type` (NPY_DOUBLE,
// NPY_UINT8 or NPY_BOOL), its contents unset. Large ones take their memory
// from the buffer pool, which gets it back when the array is freed.
Ref new_array(const Shape& shape, int type);

// True when the memory of `a` overlaps [begin, end).
bool overlaps(PyArrayObject* a, const void* begin, const void* end) noexcept;

// The bytes an array's elements span: [begin, end).
void memory_extent(PyArrayObject* a, const char*& begin, const char*& end) noexcept;

}  // namespace varnelo::array
