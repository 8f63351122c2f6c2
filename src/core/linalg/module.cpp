// Module varnelo._linalg: the compiled parts of varnelo.linalg. The BLAS and
// LAPACK calls stay in Python (NumPy's); this module gives the loops around
// them that must round in a known direction. Arrays come as C-contiguous
// float64 arrays, results go out as new arrays of the input's shape.
//
//   gamma_up(k) -> float                 an upper bound of k u / (1 - k u)
//   split(lo, hi) -> (mid, rad)          midpoint-radius form of endpoint arrays
//   scale_add_up(g, x, y, out=None) -> g |x| + y   rounded up (y None: 0)
//   abs_add_up(x, y, out=None) -> |x| + y          rounded up
//   enclose(mid, r1, r2, k, s1=1, lo_out=None, hi_out=None) -> (lo, hi) or None   (product_bounds.hpp)
// An out array may be one of the inputs (the loops are elementwise).
//   endpoint_product(alo, ahi, blo, bhi) -> (lo, hi)   stacks (N, m, k) @ (N, k, n)
//   residual(a, x, b) -> (lo, hi)        b - A x for A (n, n), x and b (n, k)
//   rank_one_complement(m, c, w) -> (lo, hi)   I - R A from M = fl(R A) (product_bounds.hpp)
//   small_solve(alo, ahi, blo, bhi) -> (status, lo, hi)   status 0 proved, 1 singular, 2 unproved
//                                        (small_solve.hpp; for small n, without the GIL's release)
//
// Long loops run without the GIL in blocks of about 2^22 kernel operations
// (a few tens of milliseconds), asking the shared check for an interruption
// (interrupt/check.hpp) between blocks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "interrupt/python.hpp"
#include "kernel/coremath.hpp"
#include "linalg/endpoint_product.hpp"
#include "linalg/product_bounds.hpp"
#include "linalg/residual.hpp"
#include "linalg/small_solve.hpp"

namespace py = pybind11;

namespace varnelo::linalg {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Work of one block between two signal checks, in kernel operations.
constexpr std::size_t BLOCK_WORK = std::size_t{1} << 22;
// Below this much work a call keeps the GIL: releasing it costs more.
constexpr std::size_t SMALL_WORK = std::size_t{1} << 16;

// body(first, last) over [0, rows) in blocks, without the GIL for large
// work (never a noexcept GIL guard: exit with threads); between blocks the
// shared check for an interruption, whose exception (KeyboardInterrupt) then
// leaves the call.
template <class Body>
void by_blocks(std::size_t rows, std::size_t work_per_row, Body body) {
    work_per_row = std::max<std::size_t>(work_per_row, 1);
    if (rows * work_per_row < SMALL_WORK) {
        body(std::size_t{0}, rows);
        return;
    }
    const std::size_t block = std::max<std::size_t>(BLOCK_WORK / work_per_row, 1);
    try {
        interrupt::without_gil([&] {
            for (std::size_t first = 0; first < rows; first += block) {
                interrupt::check();
                body(first, std::min(rows, first + block));
            }
        });
    } catch (const interrupt::Stopped&) {
        throw py::error_already_set();
    }
}

Doubles like(const Doubles& x) {
    return Doubles(std::vector<py::ssize_t>(x.shape(), x.shape() + x.ndim()));
}

// The output array: `out` when given (a writeable C-contiguous float64 array
// of x's shape, which may be an input: the loops are elementwise), else new.
Doubles output(const Doubles& x, const py::object& out) {
    if (out.is_none()) return like(x);
    if (!py::isinstance<py::array_t<double>>(out)) throw py::type_error("out must be a float64 array");
    auto a = py::reinterpret_borrow<py::array>(out);
    if (!(a.flags() & py::array::c_style) || !a.writeable()) throw py::value_error("out must be C-contiguous and writeable");
    Doubles o = py::reinterpret_borrow<Doubles>(out);
    if (o.ndim() != x.ndim() || !std::equal(x.shape(), x.shape() + x.ndim(), o.shape()))
        throw py::value_error("out has another shape");
    return o;
}

void same_shape(const Doubles& x, const Doubles& y) {
    if (x.ndim() != y.ndim() || !std::equal(x.shape(), x.shape() + x.ndim(), y.shape()))
        throw py::value_error("arrays of different shapes");
}

std::size_t size(const Doubles& x) { return static_cast<std::size_t>(x.size()); }

py::tuple split_parts(const Doubles& lo, const Doubles& hi) {
    same_shape(lo, hi);
    Doubles mid = like(lo), rad = like(lo);
    const double *l = lo.data(), *h = hi.data();
    double *m = mid.mutable_data(), *r = rad.mutable_data();
    by_blocks(size(lo), 1, [&](std::size_t a, std::size_t b) { split(l + a, h + a, m + a, r + a, b - a); });
    return py::make_tuple(mid, rad);
}

Doubles scale_add(double g, const Doubles& x, const py::object& y_object, const py::object& out_object) {
    Doubles y;
    if (!y_object.is_none()) {
        y = y_object.cast<Doubles>();
        same_shape(x, y);
    }
    Doubles out = output(x, out_object);
    const double *xs = x.data(), *ys = y_object.is_none() ? nullptr : y.data();
    double* o = out.mutable_data();
    by_blocks(size(x), 1, [&](std::size_t a, std::size_t b) {
        scale_add_up(g, xs + a, ys == nullptr ? nullptr : ys + a, o + a, b - a);
    });
    return out;
}

Doubles abs_add(const Doubles& x, const Doubles& y, const py::object& out_object) {
    same_shape(x, y);
    Doubles out = output(x, out_object);
    const double *xs = x.data(), *ys = y.data();
    double* o = out.mutable_data();
    by_blocks(size(x), 1, [&](std::size_t a, std::size_t b) { abs_add_up(xs + a, ys + a, o + a, b - a); });
    return out;
}

py::object enclose_parts(const Doubles& mid, const Doubles& r1, const py::object& r2_object, double k, double s1,
                         const py::object& lo_out, const py::object& hi_out) {
    if (!(k >= 0 && k <= MAX_INNER)) throw py::value_error("inner dimension out of range");
    if (!(s1 >= 0 && s1 <= 1)) throw py::value_error("scale out of range");
    const RadiusScalars scalars = radius_scalars(k, s1);
    same_shape(mid, r1);
    Doubles r2;
    if (!r2_object.is_none()) {
        r2 = r2_object.cast<Doubles>();
        same_shape(mid, r2);
    }
    Doubles lo = output(mid, lo_out), hi = output(mid, hi_out);
    const double *m = mid.data(), *a = r1.data(), *c = r2_object.is_none() ? nullptr : r2.data();
    double *l = lo.mutable_data(), *h = hi.mutable_data();
    bool finite = true;
    by_blocks(size(mid), 1, [&](std::size_t s, std::size_t e) {
        finite &= enclose(m + s, a + s, c == nullptr ? nullptr : c + s, scalars, l + s, h + s, e - s);
    });
    if (!finite) return py::none();
    return py::make_tuple(lo, hi);
}

py::tuple endpoint_product_parts(const Doubles& alo, const Doubles& ahi, const Doubles& blo, const Doubles& bhi) {
    same_shape(alo, ahi);
    same_shape(blo, bhi);
    if (alo.ndim() != 3 || blo.ndim() != 3 || alo.shape(0) != blo.shape(0) || alo.shape(2) != blo.shape(1))
        throw py::value_error("stacks of products of shapes (N, m, k) and (N, k, n) expected");
    const ProductShape s{static_cast<std::size_t>(alo.shape(0)), static_cast<std::size_t>(alo.shape(1)),
                         static_cast<std::size_t>(alo.shape(2)), static_cast<std::size_t>(blo.shape(2))};
    Doubles lo(std::vector<py::ssize_t>{alo.shape(0), alo.shape(1), blo.shape(2)});
    Doubles hi(std::vector<py::ssize_t>{alo.shape(0), alo.shape(1), blo.shape(2)});
    const double *al = alo.data(), *ah = ahi.data(), *bl = blo.data(), *bh = bhi.data();
    double *l = lo.mutable_data(), *h = hi.mutable_data();
    by_blocks(s.rows(), s.k * s.n,
              [&](std::size_t first, std::size_t last) { endpoint_product(al, ah, bl, bh, l, h, s, first, last); });
    return py::make_tuple(lo, hi);
}

py::tuple residual_parts(const Doubles& a, const Doubles& x, const Doubles& b) {
    same_shape(x, b);
    if (a.ndim() != 2 || x.ndim() != 2 || a.shape(0) != a.shape(1) || x.shape(0) != a.shape(0))
        throw py::value_error("A of shape (n, n) and x, b of shape (n, k) expected");
    const std::size_t n = static_cast<std::size_t>(a.shape(0)), k = static_cast<std::size_t>(x.shape(1));
    Doubles lo = like(b), hi = like(b);
    const double *as = a.data(), *xs = x.data(), *bs = b.data();
    double *l = lo.mutable_data(), *h = hi.mutable_data();
    by_blocks(n, n * k, [&](std::size_t first, std::size_t last) { residual(as, xs, bs, l, h, n, k, first, last); });
    return py::make_tuple(lo, hi);
}

py::tuple rank_one_complement_parts(const Doubles& m, const Doubles& c, const Doubles& w) {
    if (m.ndim() != 2 || m.shape(0) != m.shape(1) || c.ndim() != 1 || w.ndim() != 1 || c.shape(0) != m.shape(0) ||
        w.shape(0) != m.shape(0))
        throw py::value_error("M of shape (n, n) and c, w of shape (n,) expected");
    const std::size_t n = static_cast<std::size_t>(m.shape(0));
    Doubles lo = like(m), hi = like(m);
    const double *ms = m.data(), *cs = c.data(), *ws = w.data();
    double *l = lo.mutable_data(), *h = hi.mutable_data();
    interrupt::without_gil([&] { rank_one_complement(ms, cs, ws, n, l, h); });  // about 10 operations an entry
    return py::make_tuple(lo, hi);
}

py::tuple small_solve_parts(const Doubles& alo, const Doubles& ahi, const Doubles& blo, const Doubles& bhi) {
    same_shape(alo, ahi);
    same_shape(blo, bhi);
    if (alo.ndim() != 2 || blo.ndim() != 2 || alo.shape(0) != alo.shape(1) || blo.shape(0) != alo.shape(0))
        throw py::value_error("A of shape (n, n) and B of shape (n, k) expected");
    const std::size_t n = static_cast<std::size_t>(alo.shape(0)), k = static_cast<std::size_t>(blo.shape(1));
    Doubles lo = like(blo), hi = like(blo);
    const SolveStatus status =
        small_solve(alo.data(), ahi.data(), blo.data(), bhi.data(), n, k, lo.mutable_data(), hi.mutable_data());
    return py::make_tuple(static_cast<int>(status), lo, hi);
}

}  // namespace

}  // namespace varnelo::linalg

PYBIND11_MODULE(VARNELO_LINALG_MODULE, m) {
    using namespace varnelo::linalg;
    m.doc() = "Compiled loops of varnelo.linalg: directed bounds around NumPy's BLAS and LAPACK.";
    m.def("runs_x86_64_v3", [] { return varnelo::coremath::cpu_runs_x86_64_v3(); });
    m.def("gamma_up", &gamma_up, py::arg("k"));
    m.def("split", &split_parts, py::arg("lo"), py::arg("hi"));
    m.def("scale_add_up", &scale_add, py::arg("g"), py::arg("x"), py::arg("y"), py::arg("out") = py::none());
    m.def("abs_add_up", &abs_add, py::arg("x"), py::arg("y"), py::arg("out") = py::none());
    m.def("enclose", &enclose_parts, py::arg("mid"), py::arg("r1"), py::arg("r2"), py::arg("k"), py::arg("s1") = 1.0,
          py::arg("lo_out") = py::none(), py::arg("hi_out") = py::none());
    m.def("endpoint_product", &endpoint_product_parts, py::arg("alo"), py::arg("ahi"), py::arg("blo"),
          py::arg("bhi"));
    m.def("residual", &residual_parts, py::arg("a"), py::arg("x"), py::arg("b"));
    m.def("rank_one_complement", &rank_one_complement_parts, py::arg("m"), py::arg("c"), py::arg("w"));
    m.def("small_solve", &small_solve_parts, py::arg("alo"), py::arg("ahi"), py::arg("blo"), py::arg("bhi"));
}
