// The entry points of one build of the array loops.
//
// The loops are compiled twice, for the package's target CPU (module
// varnelo._array) and for x86-64-v3 (module varnelo._array_v3, which hands
// its table to varnelo._array in a capsule). The array types are defined
// once and call the build chosen when varnelo._array is loaded through this
// table. Every entry runs without the GIL and without Python objects, splits
// large work across threads, and never throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "array/catalogue.hpp"
#include "array/operand.hpp"

namespace varnelo::array {

// Changes whenever the table's layout does: both builds come from one
// source tree, and varnelo._array refuses a table of another layout.
inline constexpr std::uint32_t LOOP_TABLE_ABI = 1;
inline constexpr const char* LOOP_TABLE_CAPSULE = "varnelo._array_v3.loops";

// out[i] = op(in[0][i], ..., in[arity-1][i]) for i in [0, n); `parameter`
// is the exponent of pown and unused otherwise. The decorated form reads
// every operand's decoration and writes out.decoration.
using ElementLoop = void (*)(const Operand* in, const Output& out, std::size_t n, std::int64_t parameter) noexcept;
// out[i] = f(in[0][i], ...) for a predicate or a numeric function.
using PredicateLoop = void (*)(const Operand* in, bool* out, std::size_t n) noexcept;
using NumericLoop = void (*)(const Operand* in, double* out, std::size_t n) noexcept;
// Over `rows` rows of `cols` elements in C order, the intervals with these
// lower and upper ends: for sum_rows the tightest enclosure of each row's
// exact sum (empty for a row with an empty element, [0, 0] for a row of no
// elements), for hull_rows each row's hull (least lo, greatest hi).
using RowLoop = void (*)(const double* lo, const double* hi, std::size_t rows, std::size_t cols, double* out_lo,
                         double* out_hi) noexcept;

struct LoopTable {
    std::uint32_t abi;
    const char* variant;  // "baseline" or "x86-64-v3"
    ElementLoop bare[OP_COUNT];
    ElementLoop decorated[OP_COUNT];
    PredicateLoop predicate[PREDICATE_COUNT];
    NumericLoop numeric[NUMERIC_COUNT];
    RowLoop sum_rows;
    RowLoop hull_rows;
};

// This build's table.
const LoopTable& loop_table() noexcept;

}  // namespace varnelo::array
