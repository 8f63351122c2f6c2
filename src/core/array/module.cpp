// Module varnelo._array: the compiled loops behind IntervalArray and
// DecoratedIntervalArray. Every function takes flat C-contiguous buffers of
// n elements (or of one element, repeated), releases the GIL for the loop
// and returns new flat buffers; shapes and broadcasting are the Python
// classes' business.
//
//   bare.<op>(lo0, hi0, lo1, hi1, ...)            -> (lo, hi)
//   decorated.<op>(lo0, hi0, d0, lo1, hi1, d1, ...) -> (lo, hi, d)
//   bare.pown(n, lo, hi), decorated.pown(n, lo, hi, d)
//   predicates.<name>(lo0, hi0, ...)              -> bool buffer
//   numeric.<name>(lo, hi)                        -> float buffer
//   convert.enclosures(a)                         -> (lo, hi), tightest around each
//                                                    int64, uint64 or longdouble element
//   state.intervals(lo, hi), state.decorations(d) -> the stored forms of restored elements
//   reduce.sum(lo, hi)                            -> (lo, hi), over the last axis of 2-D buffers,
//                                                    EMPTY as (inf, -inf)
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "array/enclose.hpp"
#include "array/loops.hpp"
#include "array/pool.hpp"
#include "array/reduce.hpp"
#include "array/state.hpp"
#include "kernel/coremath.hpp"
#include "kernel/interval.hpp"

namespace py = pybind11;

namespace varnelo::array {

namespace {

using Doubles = py::array_t<double, py::array::c_style>;
using Codes = py::array_t<std::uint8_t, py::array::c_style>;

// Per-element cost, in units of one interval addition, deciding when a loop
// is split across threads.
enum Cost : std::size_t { CHEAP = 1, ARITHMETIC = 2, ELEMENTARY = 40, TRIGONOMETRIC = 120 };

// The operands of one call, with the buffers they point into kept alive.
template <std::size_t N>
struct Operands {
    std::array<Operand, N> in{};
    std::vector<py::array> keep;
    std::size_t n = 1;
};

template <class Buffer>
Buffer buffer(const py::handle& h) {
    Buffer b = Buffer::ensure(h);
    if (!b) throw py::type_error("expected a buffer of the element type");
    if (b.ndim() != 1) throw py::value_error("expected a flat buffer");
    return b;
}

// A new flat array of n elements, its storage from the pool when large. The
// capsule that gives the storage back is its only owner once made: also when
// building the array around it fails.
template <class T>
py::array_t<T> result_buffer(std::size_t n) {
    const auto length = static_cast<py::ssize_t>(n);
    if (n * sizeof(T) < BufferPool::MIN_BYTES) return py::array_t<T>(length);
    return with_pooled_buffer(
        pool(), n * sizeof(T), [](void* data) { return py::capsule(data, [](void* p) { pool().give(p); }); },
        [length](void* data, py::capsule owner) {
            return py::array_t<T>({length}, {static_cast<py::ssize_t>(sizeof(T))}, static_cast<T*>(data), owner);
        });
}

template <std::size_t N>
Operands<N> operands(const py::args& args, bool decorated) {
    const std::size_t per = decorated ? 3 : 2;
    if (args.size() != per * N) throw py::type_error("expected " + std::to_string(per * N) + " buffers");
    Operands<N> ops;
    std::array<std::size_t, N> sizes{};
    for (std::size_t k = 0; k < N; ++k) {
        Doubles lo = buffer<Doubles>(args[per * k]), hi = buffer<Doubles>(args[per * k + 1]);
        if (lo.size() != hi.size()) throw py::value_error("lo and hi buffers differ in length");
        sizes[k] = static_cast<std::size_t>(lo.size());
        ops.in[k] = {lo.data(), hi.data(), nullptr, 1};
        ops.keep.push_back(lo);
        ops.keep.push_back(hi);
        if (decorated) {
            Codes d = buffer<Codes>(args[per * k + 2]);
            if (d.size() != lo.size()) throw py::value_error("decoration buffer differs in length");
            ops.in[k].decoration = d.data();
            ops.keep.push_back(d);
        }
        if (sizes[k] != 1) ops.n = sizes[k];
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (sizes[k] != 1 && sizes[k] != ops.n) throw py::value_error("operand buffers differ in length");
        if (sizes[k] == 1) ops.in[k].step = 0;
    }
    return ops;
}

template <class Op, std::size_t N>
py::tuple run_bare(const Op& op, const py::args& args, std::size_t cost) {
    Operands<N> ops = operands<N>(args, false);
    Doubles lo = result_buffer<double>(ops.n), hi = result_buffer<double>(ops.n);
    const Output out{lo.mutable_data(), hi.mutable_data(), nullptr};
    {
        py::gil_scoped_release release;
        parallel_for(ops.n, cost, [&](std::size_t b, std::size_t e) { bare_loop(op, ops.in, out, b, e); });
    }
    return py::make_tuple(lo, hi);
}

template <class Op, std::size_t N>
py::tuple run_decorated(const Op& op, const py::args& args, std::size_t cost) {
    Operands<N> ops = operands<N>(args, true);
    Doubles lo = result_buffer<double>(ops.n), hi = result_buffer<double>(ops.n);
    Codes d = result_buffer<std::uint8_t>(ops.n);
    const Output out{lo.mutable_data(), hi.mutable_data(), d.mutable_data()};
    {
        py::gil_scoped_release release;
        parallel_for(ops.n, cost, [&](std::size_t b, std::size_t e) { decorated_loop(op, ops.in, out, b, e); });
    }
    return py::make_tuple(lo, hi, d);
}

template <class T, std::size_t N, class F>
py::array run_values(F f, const py::args& args) {
    Operands<N> ops = operands<N>(args, false);
    py::array_t<T> out = result_buffer<T>(ops.n);
    T* data = out.mutable_data();
    {
        py::gil_scoped_release release;
        parallel_for(ops.n, CHEAP, [&](std::size_t b, std::size_t e) { value_loop(f, ops.in, data, b, e); });
    }
    return out;
}

struct Modules {
    py::module_ bare, decorated, predicates, numeric;
};

// One operation of the table, in both forms.
template <class Op, std::size_t N>
void def_operation(Modules& m, const char* name, std::size_t cost) {
    m.bare.def(name, [cost](const py::args& a) { return run_bare<Op, N>(Op{}, a, cost); });
    m.decorated.def(name, [cost](const py::args& a) { return run_decorated<Op, N>(Op{}, a, cost); });
}

template <std::size_t N, class F>
void def_predicate(Modules& m, const char* name, F f) {
    m.predicates.def(name, [f](const py::args& a) { return run_values<bool, N>(f, a); });
}

template <class F>
void def_numeric(Modules& m, const char* name, F f) {
    m.numeric.def(name, [f](const py::args& a) { return run_values<double, 1>(f, a); });
}

// The sums of the rows of two 2-D buffers of lower and upper ends: the
// tightest enclosure of each row's sum (EMPTY for a row with an empty term).
py::tuple sum_rows(const Doubles& lo, const Doubles& hi) {
    if (lo.ndim() != 2 || hi.ndim() != 2 || lo.shape(0) != hi.shape(0) || lo.shape(1) != hi.shape(1))
        throw py::value_error("expected two 2-D buffers of one shape");
    const auto rows = static_cast<std::size_t>(lo.shape(0)), cols = static_cast<std::size_t>(lo.shape(1));
    Doubles out_lo(lo.shape(0)), out_hi(lo.shape(0));
    const double* l = lo.data();
    const double* h = hi.data();
    double* ol = out_lo.mutable_data();
    double* oh = out_hi.mutable_data();
    {
        py::gil_scoped_release release;
        LongAccumulator lower, upper;
        for (std::size_t r = 0; r < rows; ++r) {
            const Interval s = interval_sum(l + r * cols, h + r * cols, cols, lower, upper);
            ol[r] = s.lo;
            oh[r] = s.hi;
        }
    }
    return py::make_tuple(out_lo, out_hi);
}

// f(element) -> Interval over a flat buffer of T, as two endpoint buffers.
template <class T, class F>
py::tuple enclose_each(const py::array& a, F f) {
    const auto values = py::array_t<T, py::array::c_style>::ensure(a);
    if (!values) throw py::error_already_set();
    const auto n = static_cast<std::size_t>(values.size());
    Doubles lo = result_buffer<double>(n), hi = result_buffer<double>(n);
    const T* v = values.data();
    double* l = lo.mutable_data();
    double* h = hi.mutable_data();
    {
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < n; ++i) {
            const Interval x = f(v[i]);
            l[i] = x.lo;
            h[i] = x.hi;
        }
    }
    return py::make_tuple(lo, hi);
}

py::tuple enclosures(const py::array& a) {
    if (a.ndim() != 1) throw py::value_error("expected a flat buffer");
    if (py::isinstance<py::array_t<std::int64_t>>(a))
        return enclose_each<std::int64_t>(a, [](std::int64_t v) { return integer_enclosure(v); });
    if (py::isinstance<py::array_t<std::uint64_t>>(a))
        return enclose_each<std::uint64_t>(a, [](std::uint64_t v) { return integer_enclosure(v); });
    if (py::isinstance<py::array_t<long double>>(a))
        return enclose_each<long double>(a, long_double_enclosure);
    throw py::type_error("expected an int64, uint64 or longdouble buffer");
}

py::tuple restored_intervals(const Doubles& lo, const Doubles& hi) {
    if (lo.ndim() != 1 || hi.ndim() != 1 || lo.size() != hi.size())
        throw py::value_error("expected two flat buffers of one length");
    const auto n = static_cast<std::size_t>(lo.size());
    Doubles out_lo = result_buffer<double>(n), out_hi = result_buffer<double>(n);
    const double* l = lo.data();
    const double* h = hi.data();
    double* ol = out_lo.mutable_data();
    double* oh = out_hi.mutable_data();
    for (std::size_t i = 0; i < n; ++i) {
        const Interval x = restored_interval(l[i], h[i]);
        ol[i] = x.lo;
        oh[i] = x.hi;
    }
    return py::make_tuple(out_lo, out_hi);
}

Codes restored_decorations(const py::array_t<std::int64_t, py::array::c_style>& codes) {
    if (codes.ndim() != 1) throw py::value_error("expected a flat buffer");
    const auto n = static_cast<std::size_t>(codes.size());
    Codes out = result_buffer<std::uint8_t>(n);
    const std::int64_t* c = codes.data();
    std::uint8_t* o = out.mutable_data();
    for (std::size_t i = 0; i < n; ++i) o[i] = restored_decoration(c[i]);
    return out;
}

void register_operations(Modules& m) {
    def_operation<op::Add, 2>(m, "add", CHEAP);
    def_operation<op::Sub, 2>(m, "sub", CHEAP);
    def_operation<op::Mul, 2>(m, "mul", ARITHMETIC);
    def_operation<op::Div, 2>(m, "div", ARITHMETIC);
    def_operation<op::Recip, 1>(m, "recip", ARITHMETIC);
    def_operation<op::Neg, 1>(m, "neg", CHEAP);
    def_operation<op::Abs, 1>(m, "abs", CHEAP);
    def_operation<op::Min, 2>(m, "min", CHEAP);
    def_operation<op::Max, 2>(m, "max", CHEAP);
    def_operation<op::Sqr, 1>(m, "sqr", ARITHMETIC);
    def_operation<op::Sqrt, 1>(m, "sqrt", ARITHMETIC);
    def_operation<op::Fma, 3>(m, "fma", ELEMENTARY);
    def_operation<op::Hull, 2>(m, "hull", CHEAP);
    def_operation<op::Intersection, 2>(m, "intersection", CHEAP);
    def_operation<op::CancelMinus, 2>(m, "cancel_minus", ARITHMETIC);
    def_operation<op::CancelPlus, 2>(m, "cancel_plus", ARITHMETIC);
    def_operation<op::MulRev, 2>(m, "mul_rev", ARITHMETIC);
    def_operation<op::MulRevWithin, 3>(m, "mul_rev_within", ARITHMETIC);
    def_operation<op::SqrRev, 1>(m, "sqr_rev", ARITHMETIC);
    def_operation<op::SqrRevWithin, 2>(m, "sqr_rev_within", ARITHMETIC);
    def_operation<op::AbsRev, 1>(m, "abs_rev", CHEAP);
    def_operation<op::AbsRevWithin, 2>(m, "abs_rev_within", CHEAP);
    def_operation<op::Floor, 1>(m, "floor", CHEAP);
    def_operation<op::Ceil, 1>(m, "ceil", CHEAP);
    def_operation<op::Trunc, 1>(m, "trunc", CHEAP);
    def_operation<op::Round, 1>(m, "round", CHEAP);
    def_operation<op::RoundTiesToAway, 1>(m, "round_ties_to_away", CHEAP);
    def_operation<op::Sign, 1>(m, "sign", CHEAP);
    def_operation<op::Exp, 1>(m, "exp", ELEMENTARY);
    def_operation<op::Exp2, 1>(m, "exp2", ELEMENTARY);
    def_operation<op::Exp10, 1>(m, "exp10", ELEMENTARY);
    def_operation<op::Expm1, 1>(m, "expm1", ELEMENTARY);
    def_operation<op::Log, 1>(m, "log", ELEMENTARY);
    def_operation<op::Log2, 1>(m, "log2", ELEMENTARY);
    def_operation<op::Log10, 1>(m, "log10", ELEMENTARY);
    def_operation<op::Log1p, 1>(m, "log1p", ELEMENTARY);
    def_operation<op::Cbrt, 1>(m, "cbrt", ELEMENTARY);
    def_operation<op::Asin, 1>(m, "asin", ELEMENTARY);
    def_operation<op::Acos, 1>(m, "acos", ELEMENTARY);
    def_operation<op::Atan, 1>(m, "atan", ELEMENTARY);
    def_operation<op::Sinh, 1>(m, "sinh", ELEMENTARY);
    def_operation<op::Cosh, 1>(m, "cosh", ELEMENTARY);
    def_operation<op::Tanh, 1>(m, "tanh", ELEMENTARY);
    def_operation<op::Asinh, 1>(m, "asinh", ELEMENTARY);
    def_operation<op::Acosh, 1>(m, "acosh", ELEMENTARY);
    def_operation<op::Atanh, 1>(m, "atanh", ELEMENTARY);
    def_operation<op::Erf, 1>(m, "erf", ELEMENTARY);
    def_operation<op::Erfc, 1>(m, "erfc", ELEMENTARY);
    def_operation<op::Sin, 1>(m, "sin", TRIGONOMETRIC);
    def_operation<op::Cos, 1>(m, "cos", TRIGONOMETRIC);
    def_operation<op::Tan, 1>(m, "tan", TRIGONOMETRIC);
    def_operation<op::Atan2, 2>(m, "atan2", TRIGONOMETRIC);
    def_operation<op::Hypot, 2>(m, "hypot", ELEMENTARY);
    def_operation<op::Pow, 2>(m, "pow", TRIGONOMETRIC);
    // The exponent is checked by the caller, like the scalar functions check it.
    m.bare.def("pown", [](std::int64_t n, const py::args& a) { return run_bare<op::Pown, 1>({n}, a, ELEMENTARY); });
    m.decorated.def("pown",
                    [](std::int64_t n, const py::args& a) { return run_decorated<op::Pown, 1>({n}, a, ELEMENTARY); });
}

void register_values(Modules& m) {
    using I = const Interval&;
    def_predicate<2>(m, "equal", [](I x, I y) { return equal(x, y); });
    def_predicate<2>(m, "subset", [](I x, I y) { return subset(x, y); });
    def_predicate<2>(m, "superset", [](I x, I y) { return superset(x, y); });
    def_predicate<2>(m, "is_interior_to", [](I x, I y) { return is_interior_to(x, y); });
    def_predicate<2>(m, "is_disjoint", [](I x, I y) { return is_disjoint(x, y); });
    def_predicate<2>(m, "overlaps", [](I x, I y) { return overlaps(x, y); });
    def_predicate<2>(m, "precedes", [](I x, I y) { return precedes(x, y); });
    def_predicate<2>(m, "strict_precedes", [](I x, I y) { return strict_precedes(x, y); });
    def_predicate<2>(m, "less", [](I x, I y) { return less(x, y); });
    def_predicate<2>(m, "strict_less", [](I x, I y) { return strict_less(x, y); });
    def_predicate<1>(m, "is_empty", [](I x) { return is_empty(x); });
    def_predicate<1>(m, "is_entire", [](I x) { return is_entire(x); });
    def_predicate<1>(m, "is_singleton", [](I x) { return is_singleton(x); });
    def_predicate<1>(m, "is_common", [](I x) { return is_common(x); });
    def_numeric(m, "mid", [](I x) { return mid(x); });
    def_numeric(m, "rad", [](I x) { return rad(x); });
    def_numeric(m, "wid", [](I x) { return wid(x); });
    def_numeric(m, "mag", [](I x) { return mag(x); });
    def_numeric(m, "mig", [](I x) { return mig(x); });
}

}  // namespace

}  // namespace varnelo::array

PYBIND11_MODULE(VARNELO_ARRAY_MODULE, m) {
    using namespace varnelo::array;
    m.doc() = "Compiled elementwise loops and reductions of varnelo's interval arrays.";
    // Whether this processor runs the x86-64-v3 build of this module.
    m.def("runs_x86_64_v3", [] { return varnelo::coremath::cpu_runs_x86_64_v3(); });
    m.attr("vector_width") = fast::WIDTH;
    Modules modules{m.def_submodule("bare"), m.def_submodule("decorated"), m.def_submodule("predicates"),
                    m.def_submodule("numeric")};
    register_operations(modules);
    register_values(modules);
    py::module_ reduce = m.def_submodule("reduce");
    reduce.def("sum", &sum_rows);
    m.def_submodule("convert").def("enclosures", &enclosures);
    py::module_ state = m.def_submodule("state");
    state.def("intervals", &restored_intervals);
    state.def("decorations", &restored_decorations);
}
