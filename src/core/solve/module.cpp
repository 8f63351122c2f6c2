// Module varnelo._solve: tapes and their evaluations for varnelo.Function and
// varnelo.pave. Boxes come as C-contiguous float64 arrays of shape (N, n)
// (and uint8 decorations of the same shape), results go out as new arrays;
// every evaluation releases the GIL and splits large batches over threads.
//
//   TapeBuilder(n): constant(lo, hi, decoration) -> node, apply(name, a, b, c, exponent) -> node,
//                   finish(outputs) -> Tape
//   evaluate(tape, lo, hi[, d])              -> (lo, hi[, d])        shape (N, m)
//   jacobian(tape, lo, hi[, d])              -> (lo, hi, d, jlo, jhi, jd), values (N, m), Jacobian (N, m, n)
//   jacobian_bare(tape, lo, hi)              -> (jlo, jhi), the Jacobian without decorations
//   mean_value(tape, lo, hi[, d])            -> (lo, hi[, d])
//   contract(tape, lo, hi, target_lo, target_hi, passes) -> (lo, hi)
//   pave(tape, lo, hi, target_lo, target_hi, eps, max_boxes, max_time=None, progress=None)
//                                            -> (inner_lo, inner_hi, boundary_lo, boundary_hi, boxes, complete, limit)
//   evaluate_point(tape, x) -> f, gradient_point(tape, x) -> (f, jacobian)
//   roots(tape, box_lo, box_hi, method, tol, max_boxes, ...)  (solve/roots_binding.hpp)
//   minimize(tapes, lo, hi, tol, max_boxes, ...)              (solve/minimize_binding.hpp)
//   taylor(tape, lo, hi, order[, d]), integrate(tape, ...)     (solve/series_binding.hpp)
// limit: 0 none, 1 max_boxes, 2 max_time (solve/stop.hpp). Every call of
// compiled loops runs in released() (solve/long_call.hpp): Ctrl-C stops it
// with KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "array/pool.hpp"
#include "kernel/coremath.hpp"
#include "solve/catalogue_binding.hpp"
#include "solve/contract.hpp"
#include "solve/derivative.hpp"
#include "solve/evaluate.hpp"
#include "solve/long_call.hpp"
#include "solve/minimize_binding.hpp"
#include "solve/pave.hpp"
#include "solve/roots_binding.hpp"
#include "solve/series_binding.hpp"
#include "solve/tape.hpp"

namespace py = pybind11;

namespace varnelo::solve {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Codes = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

Op operation(const std::string& text) {
    static const std::map<std::string, Op> ops = {
#define VARNELO_TAPE_NAME_ENTRY(name, arity, row) {#name, Op::name},
        VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_NAME_ENTRY)
#undef VARNELO_TAPE_NAME_ENTRY
    };
    const auto it = ops.find(text);
    if (it == ops.end()) throw py::value_error("no recordable operation " + text);
    return it->second;
}

// The workspace of the calling thread, kept between calls; a call made by a
// signal handler during another call of the thread (interrupt/python.hpp)
// gets one of its own.
Workspace& workspace() {
    thread_local std::vector<std::unique_ptr<Workspace>> ws;
    const std::size_t depth = interrupt::active == nullptr ? 0 : interrupt::active->depth();
    while (ws.size() <= depth) ws.push_back(std::make_unique<Workspace>());
    return *ws[depth];
}

// Boxes of a call: (N, n) endpoint arrays and optional decorations.
struct BoxArgs {
    Doubles lo, hi;
    Codes decoration;
    bool decorated = false;
    std::size_t count = 0;

    BoxArgs(const Tape& tape, const py::handle& l, const py::handle& h, const py::handle& d)
        : lo(Doubles::ensure(l)), hi(Doubles::ensure(h)) {
        if (!lo || !hi) throw py::type_error("box endpoints must be float arrays");
        const auto n = static_cast<py::ssize_t>(tape.inputs());
        if (lo.ndim() != 2 || hi.ndim() != 2 || lo.shape(1) != n || hi.shape(1) != n || lo.shape(0) != hi.shape(0))
            throw py::value_error("boxes must be two arrays of shape (N, " + std::to_string(n) + ")");
        count = static_cast<std::size_t>(lo.shape(0));
        if (!d.is_none()) {
            decoration = Codes::ensure(d);
            if (!decoration || decoration.ndim() != 2 || decoration.shape(0) != lo.shape(0) || decoration.shape(1) != n)
                throw py::value_error("decorations must be a uint8 array of the boxes' shape");
            decorated = true;
        }
    }
    Boxes boxes() const { return {lo.data(), hi.data(), decorated ? decoration.data() : nullptr, count}; }
};

// A new C-contiguous array, its storage from the pool of array/pool.hpp when
// large (so that its pages are mapped already, as for the array loops' results).
template <class T>
py::array_t<T> new_array(std::vector<py::ssize_t> shape) {
    std::size_t count = 1;
    for (const py::ssize_t s : shape) count *= static_cast<std::size_t>(s);
    if (count * sizeof(T) < array::BufferPool::MIN_BYTES) return py::array_t<T>(shape);
    void* data = array::pool().take(count * sizeof(T));
    try {
        const py::capsule owner(data, [](void* p) { array::pool().give(p); });
        return py::array_t<T>(shape, static_cast<T*>(data), owner);
    } catch (...) {
        array::pool().give(data);
        throw;
    }
}

std::vector<Interval> targets(const Tape& tape, const Doubles& lo, const Doubles& hi) {
    if (static_cast<std::size_t>(lo.size()) != tape.outputs() || static_cast<std::size_t>(hi.size()) != tape.outputs())
        throw py::value_error("one target interval per output is needed");
    std::vector<Interval> t;
    for (std::size_t o = 0; o < tape.outputs(); ++o) t.push_back(make_interval(lo.data()[o], hi.data()[o]));
    return t;
}

py::tuple run_evaluate(const Tape& tape, const py::handle& l, const py::handle& h, const py::handle& d, bool centred) {
    const BoxArgs args(tape, l, h, d);
    const auto count = static_cast<py::ssize_t>(args.count), m = static_cast<py::ssize_t>(tape.outputs());
    auto lo = new_array<double>({count, m}), hi = new_array<double>({count, m});
    auto dec = args.decorated ? new_array<std::uint8_t>({count, m}) : py::array_t<std::uint8_t>();
    const Results out{lo.mutable_data(), hi.mutable_data(), args.decorated ? dec.mutable_data() : nullptr};
    released([&] {
        if (centred) {
            mean_value(tape, args.boxes(), out, workspace(), Threads::all);
        } else if (args.decorated) {
            evaluate_decorated(tape, args.boxes(), out, workspace(), Threads::all);
        } else {
            evaluate(tape, args.boxes(), out, workspace(), Threads::all);
        }
    });
    if (args.decorated) return py::make_tuple(lo, hi, dec);
    return py::make_tuple(lo, hi);
}

py::tuple run_jacobian(const Tape& tape, const py::handle& l, const py::handle& h, const py::handle& d) {
    const BoxArgs args(tape, l, h, d);
    const auto count = static_cast<py::ssize_t>(args.count), m = static_cast<py::ssize_t>(tape.outputs()),
               n = static_cast<py::ssize_t>(tape.inputs());
    auto lo = new_array<double>({count, m}), hi = new_array<double>({count, m});
    auto dec = new_array<std::uint8_t>({count, m});
    auto jlo = new_array<double>({count, m, n}), jhi = new_array<double>({count, m, n});
    auto jdec = new_array<std::uint8_t>({count, m, n});
    released([&] {
        jacobian(tape, args.boxes(), {lo.mutable_data(), hi.mutable_data(), dec.mutable_data()},
                 {jlo.mutable_data(), jhi.mutable_data(), jdec.mutable_data()}, workspace(), Threads::all);
    });
    return py::make_tuple(lo, hi, dec, jlo, jhi, jdec);
}

// The Jacobian alone, without decorations.
py::tuple run_jacobian_bare(const Tape& tape, const py::handle& l, const py::handle& h) {
    const BoxArgs args(tape, l, h, py::none());
    const auto count = static_cast<py::ssize_t>(args.count), m = static_cast<py::ssize_t>(tape.outputs()),
               n = static_cast<py::ssize_t>(tape.inputs());
    auto jlo = new_array<double>({count, m, n}), jhi = new_array<double>({count, m, n});
    released([&] {
        jacobian(tape, args.boxes(), {nullptr, nullptr, nullptr}, {jlo.mutable_data(), jhi.mutable_data(), nullptr},
                 workspace(), Threads::all);
    });
    return py::make_tuple(jlo, jhi);
}

py::tuple run_contract(const Tape& tape, const py::handle& l, const py::handle& h, const Doubles& target_lo,
                       const Doubles& target_hi, int passes) {
    const BoxArgs args(tape, l, h, py::none());
    const std::vector<Interval> t = targets(tape, target_lo, target_hi);
    if (passes < 1) throw py::value_error("passes must be at least 1");
    const auto count = static_cast<py::ssize_t>(args.count), n = static_cast<py::ssize_t>(tape.inputs());
    auto lo = new_array<double>({count, n}), hi = new_array<double>({count, n});
    released([&] {
        contract(tape, t.data(), args.boxes(), {lo.mutable_data(), hi.mutable_data(), nullptr}, workspace(),
                 Threads::all, passes);
    });
    return py::make_tuple(lo, hi);
}

py::array_t<double> rows(const std::vector<double>& values, std::size_t n) {
    auto a = new_array<double>({static_cast<py::ssize_t>(values.size() / n), static_cast<py::ssize_t>(n)});
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

py::tuple run_pave(const Tape& tape, const Doubles& box_lo, const Doubles& box_hi, const Doubles& target_lo,
                   const Doubles& target_hi, double eps, std::size_t max_boxes, const py::object& max_time,
                   const py::object& progress) {
    const std::size_t n = tape.inputs();
    if (static_cast<std::size_t>(box_lo.size()) != n || static_cast<std::size_t>(box_hi.size()) != n)
        throw py::value_error("the box needs one interval per variable");
    std::vector<Interval> box;
    for (std::size_t j = 0; j < n; ++j) box.push_back(make_interval(box_lo.data()[j], box_hi.data()[j]));
    const std::vector<Interval> t = targets(tape, target_lo, target_hi);
    const Limits limits = search_limits(max_boxes, max_time, progress);
    const Paving p = released([&] { return pave(tape, box.data(), t.data(), eps, limits, workspace()); });
    return py::make_tuple(rows(p.inner_lo, n), rows(p.inner_hi, n), rows(p.boundary_lo, n), rows(p.boundary_hi, n),
                          p.boxes, p.complete, static_cast<int>(p.limit));
}

Doubles point(const Tape& tape, const Doubles& x) {
    if (static_cast<std::size_t>(x.size()) != tape.inputs()) throw py::value_error("the point needs one value per variable");
    return x;
}

}  // namespace

}  // namespace varnelo::solve

PYBIND11_MODULE(VARNELO_SOLVE_MODULE, m) {
    using namespace varnelo;
    using namespace varnelo::solve;
    m.doc() = "Compiled tapes of varnelo.Function: batch evaluation, derivatives, contractors and paving.";
    // Whether this processor runs the x86-64-v3 build of this module (the
    // kernel's cpuid test: clang 14 has no __builtin_cpu_supports("x86-64-v3")).
    m.def("runs_x86_64_v3", [] { return coremath::cpu_runs_x86_64_v3(); });
    py::class_<Tape>(m, "Tape", py::module_local())
        .def_property_readonly("inputs", &Tape::inputs)
        .def_property_readonly("outputs", &Tape::outputs)
        .def("__len__", [](const Tape& t) { return t.nodes().size(); })
        .def("nodes", [](const Tape& t) {
            py::list out;
            for (const Node& node : t.nodes()) {
                py::tuple args(arity(node.op));
                for (int i = 0; i < arity(node.op); ++i) args[static_cast<std::size_t>(i)] = node.arg[i];
                out.append(py::make_tuple(name(node.op), args, node.n, node.constant.interval.lo,
                                          node.constant.interval.hi, decoration_value(node.constant.decoration)));
            }
            return out;
        })
        .def_property_readonly("output_nodes", &Tape::output_nodes);
    py::class_<TapeBuilder>(m, "TapeBuilder", py::module_local())
        .def(py::init<std::size_t>())
        .def("__len__", &TapeBuilder::size)
        .def("constant",
             [](TapeBuilder& b, double lo, double hi, int decoration) {
                 return b.constant({{lo, hi}, static_cast<Decoration>(decoration)});
             })
        .def("apply",
             [](TapeBuilder& b, const std::string& op, std::uint32_t x, std::uint32_t y, std::uint32_t z,
                std::int64_t exponent) { return b.apply(operation(op), x, y, z, exponent); },
             py::arg("op"), py::arg("a"), py::arg("b") = 0, py::arg("c") = 0, py::arg("exponent") = 0)
        .def("finish", &TapeBuilder::finish);
    m.def("evaluate", [](const Tape& t, const py::handle& lo, const py::handle& hi, const py::handle& d) {
        return run_evaluate(t, lo, hi, d, false);
    }, py::arg("tape"), py::arg("lo"), py::arg("hi"), py::arg("decoration") = py::none());
    m.def("mean_value", [](const Tape& t, const py::handle& lo, const py::handle& hi, const py::handle& d) {
        return run_evaluate(t, lo, hi, d, true);
    }, py::arg("tape"), py::arg("lo"), py::arg("hi"), py::arg("decoration") = py::none());
    m.def("jacobian", &run_jacobian, py::arg("tape"), py::arg("lo"), py::arg("hi"), py::arg("decoration") = py::none());
    m.def("jacobian_bare", &run_jacobian_bare, py::arg("tape"), py::arg("lo"), py::arg("hi"));
    m.def("contract", &run_contract, py::arg("tape"), py::arg("lo"), py::arg("hi"), py::arg("target_lo"),
          py::arg("target_hi"), py::arg("passes") = 1);
    m.def("pave", &run_pave, py::arg("tape"), py::arg("box_lo"), py::arg("box_hi"), py::arg("target_lo"),
          py::arg("target_hi"), py::arg("eps"), py::arg("max_boxes"), py::arg("max_time") = py::none(),
          py::arg("progress") = py::none());
    register_roots(m, &workspace);
    m.def("evaluate_point", [](const Tape& t, const Doubles& x) {
        const Doubles p = point(t, x);
        auto f = new_array<double>({static_cast<py::ssize_t>(t.outputs())});
        evaluate_point(t, p.data(), f.mutable_data());
        return f;
    });
    m.def("gradient_point", [](const Tape& t, const Doubles& x) {
        const Doubles p = point(t, x);
        auto f = new_array<double>({static_cast<py::ssize_t>(t.outputs())});
        auto j = new_array<double>({static_cast<py::ssize_t>(t.outputs()), static_cast<py::ssize_t>(t.inputs())});
        gradient_point(t, p.data(), f.mutable_data(), j.mutable_data());
        return py::make_tuple(f, j);
    });
    register_minimize(m, &workspace);
    register_catalogue(m);
    register_series(m);
}
