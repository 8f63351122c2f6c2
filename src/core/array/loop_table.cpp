// This build's loop table: every row of the catalogue instantiated on the
// kernel's rows, bare and decorated, with the predicates, the numeric
// functions and the row reductions.
#include "array/loop_table.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "array/fast.hpp"
#include "array/loops.hpp"
#include "array/reduce.hpp"
#include "kernel/interval.hpp"

namespace varnelo::array {

namespace {

// Only op::Pown is built from the parameter, its exponent; every other row is default-built and
// the parameter is ignored.
template <class Row>
Row make_row(std::int64_t parameter) noexcept {
    if constexpr (std::is_same_v<Row, op::Pown>)
        return Row{parameter};
    else
        return Row{};
}

// Copies the operation's arity operands into an array whose size comes from the catalogue row, so
// the loops can expand them as a pack; `in` must hold at least that many.
template <Op id>
std::array<Operand, row(id).arity> operands(const Operand* in) noexcept {
    std::array<Operand, row(id).arity> ops{};
    std::copy_n(in, ops.size(), ops.begin());
    return ops;
}

// The row is built once and shared by every chunk; parallel_for splits [0, n) by the row's cost,
// and each chunk writes only its own range of `out`.
template <Op id, class Row>
void run_bare(const Operand* in, const Output& out, std::size_t n, std::int64_t parameter) noexcept {
    const auto ops = operands<id>(in);
    const Row r = make_row<Row>(parameter);
    parallel_for(n, row(id).cost, [&](std::size_t b, std::size_t e) { bare_loop(r, ops, out, b, e); });
}

// This is the same as run_bare, except that decorated_loop also reads each operand's decoration
// and writes out.decoration.
template <Op id, class Row>
void run_decorated(const Operand* in, const Output& out, std::size_t n, std::int64_t parameter) noexcept {
    const auto ops = operands<id>(in);
    const Row r = make_row<Row>(parameter);
    parallel_for(n, row(id).cost, [&](std::size_t b, std::size_t e) { decorated_loop(r, ops, out, b, e); });
}

// Predicates and numeric functions all count as CHEAP work per element; F is a captureless lambda
// type, default-constructed in each chunk.
template <class T, std::size_t N, class F>
void run_values(const Operand* in, T* out, std::size_t n) noexcept {
    std::array<Operand, N> ops{};
    std::copy_n(in, N, ops.begin());
    parallel_for(n, CHEAP, [&](std::size_t b, std::size_t e) { value_loop<T>(F{}, ops, out, b, e); });
}

// Two accumulators are made once and passed to every row's interval_sum; row r starts at offset r
// * cols in both lo and hi.
void sum_rows(const double* lo, const double* hi, std::size_t rows, std::size_t cols, double* out_lo,
              double* out_hi) noexcept {
    LongAccumulator lower, upper;
    for (std::size_t r = 0; r < rows; ++r) {
        const Interval s = interval_sum(lo + r * cols, hi + r * cols, cols, lower, upper);
        out_lo[r] = s.lo;
        out_hi[r] = s.hi;
    }
}

// The hull of stored elements is [least lo, greatest hi]: an empty element,
// stored as [+inf, -inf], moves neither, and a row of empty elements (or of
// none) gives [+inf, -inf], the empty set.
void hull_rows(const double* lo, const double* hi, std::size_t rows, std::size_t cols, double* out_lo,
               double* out_hi) noexcept {
    using fast::V;
    // Full vector blocks first, then the lanes folded, then the scalar tail: for cols = 10 and a
    // WIDTH of 4, two blocks cover elements 0 to 7 and the tail reads 8 and 9.
    for (std::size_t r = 0; r < rows; ++r) {
        const double* l = lo + r * cols;
        const double* h = hi + r * cols;
        // Every lane starts at the identity of min or max, so when cols < WIDTH no block runs and
        // folding the lanes leaves a = +inf and b = -inf.
        V least = V{} + INF, greatest = V{} - INF;
        std::size_t i = 0;
        for (; i + fast::WIDTH <= cols; i += fast::WIDTH) {
            least = fast::min(least, fast::load(l, 1, i));
            greatest = fast::max(greatest, fast::load(h, 1, i));
        }
        double a = INF, b = -INF;
        for (std::size_t k = 0; k < fast::WIDTH; ++k) {
            a = std::min(a, least[k]);
            b = std::max(b, greatest[k]);
        }
        for (; i < cols; ++i) {
            a = std::min(a, l[i]);
            b = std::max(b, h[i]);
        }
        out_lo[r] = a;
        out_hi[r] = b;
    }
}

// Both the bare and the decorated entry of an operation come from the same Row type.
template <Op id, class Row>
void set(LoopTable& t) noexcept {
    t.bare[static_cast<std::size_t>(id)] = &run_bare<id, Row>;
    t.decorated[static_cast<std::size_t>(id)] = &run_decorated<id, Row>;
}

template <Predicate p, class F>
void set_predicate(LoopTable& t, F) noexcept {
    t.predicate[static_cast<std::size_t>(p)] = &run_values<bool, arity(p), F>;
}

template <Numeric f, class F>
void set_numeric(LoopTable& t, F) noexcept {
    t.numeric[static_cast<std::size_t>(f)] = &run_values<double, 1, F>;
}

LoopTable make_table() noexcept {
    LoopTable t{};
    // varnelo._array refuses a table whose abi differs from its own LOOP_TABLE_ABI.
    t.abi = LOOP_TABLE_ABI;
#if defined(__AVX2__) && defined(__FMA__)
    // The name reflects the target this translation unit is compiled for, not the processor it
    // runs on.
    t.variant = "x86-64-v3";
#else
    t.variant = "baseline";
#endif
// One set call is made for each operation the catalogue lists, with its row type named through
// VARNELO_LOOP_ROW.
#define VARNELO_SET_LOOPS(name, arity, loop) set<Op::name, op::VARNELO_LOOP_ROW(loop)>(t);
    VARNELO_OPERATIONS(VARNELO_SET_LOOPS, VARNELO_SET_LOOPS)
#undef VARNELO_SET_LOOPS

    using I = const Interval&;
    set_predicate<Predicate::equal>(t, [](I x, I y) { return equal(x, y); });
    set_predicate<Predicate::subset>(t, [](I x, I y) { return subset(x, y); });
    set_predicate<Predicate::superset>(t, [](I x, I y) { return superset(x, y); });
    set_predicate<Predicate::is_interior_to>(t, [](I x, I y) { return is_interior_to(x, y); });
    set_predicate<Predicate::is_disjoint>(t, [](I x, I y) { return is_disjoint(x, y); });
    set_predicate<Predicate::overlaps>(t, [](I x, I y) { return overlaps(x, y); });
    set_predicate<Predicate::precedes>(t, [](I x, I y) { return precedes(x, y); });
    set_predicate<Predicate::strict_precedes>(t, [](I x, I y) { return strict_precedes(x, y); });
    set_predicate<Predicate::less>(t, [](I x, I y) { return less(x, y); });
    set_predicate<Predicate::strict_less>(t, [](I x, I y) { return strict_less(x, y); });
    set_predicate<Predicate::is_empty>(t, [](I x) { return is_empty(x); });
    set_predicate<Predicate::is_entire>(t, [](I x) { return is_entire(x); });
    set_predicate<Predicate::is_singleton>(t, [](I x) { return is_singleton(x); });
    set_predicate<Predicate::is_common>(t, [](I x) { return is_common(x); });
    set_numeric<Numeric::mid>(t, [](I x) { return mid(x); });
    set_numeric<Numeric::rad>(t, [](I x) { return rad(x); });
    set_numeric<Numeric::wid>(t, [](I x) { return wid(x); });
    set_numeric<Numeric::mag>(t, [](I x) { return mag(x); });
    set_numeric<Numeric::mig>(t, [](I x) { return mig(x); });
    t.sum_rows = &sum_rows;
    t.hull_rows = &hull_rows;
    return t;
}

}  // namespace

// The table is built on the first call, under C++'s thread-safe static initialisation, and lives
// until exit, so module.cpp can keep a reference to it.
const LoopTable& loop_table() noexcept {
    static const LoopTable table = make_table();
    return table;
}

}  // namespace varnelo::array
