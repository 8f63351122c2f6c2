// varnelo._solve.taylor and varnelo._solve.integrate, included by
// solve/module.cpp:
//
//   taylor(tape, lo, hi, order[, decoration]) -> (lo, hi[, decoration])
//       lo, hi: N floats (the intervals of the one variable), decorations N
//       uint8; results of shape (N, m, order + 1)
//   integrate(tape, a_lo, a_hi, b_lo, b_hi, tol, max_pieces, max_time, order)
//       -> (lo, hi, status, pieces, where_lo, where_hi)
//       status "done", "pieces", "time", "unbounded", "undefined" or "settled"
//       (the width is rounding); where the
//       piece that failed. Between batches of pieces it checks for an
//       interruption (solve/long_call.hpp: KeyboardInterrupt leaves at once)
//       and max_time (seconds; negative: none). Both run without the GIL.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>

#include "interrupt/check.hpp"
#include "solve/integrate.hpp"
#include "solve/long_call.hpp"
#include "solve/taylor_series.hpp"

namespace varnelo::solve {

inline void register_series(pybind11::module_& m) {
    namespace py = pybind11;
    using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
    using Codes = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;
    m.def(
        "taylor",
        [](const Tape& tape, const Doubles& lo, const Doubles& hi, std::size_t order, const py::handle& d) -> py::tuple {
            if (tape.inputs() != 1) throw py::value_error("Taylor coefficients need a function of one variable");
            if (lo.ndim() != 1 || hi.ndim() != 1 || lo.shape(0) != hi.shape(0))
                throw py::value_error("the intervals must be two arrays of shape (N,)");
            if (order > 1000) throw py::value_error("order must be at most 1000");
            const bool decorated = !d.is_none();
            Codes dec_in;
            if (decorated) {
                dec_in = Codes::ensure(d);
                if (!dec_in || dec_in.ndim() != 1 || dec_in.shape(0) != lo.shape(0))
                    throw py::value_error("decorations must be an array of shape (N,)");
            }
            const py::ssize_t count = lo.shape(0), m_ = static_cast<py::ssize_t>(tape.outputs()),
                              width = static_cast<py::ssize_t>(order + 1);
            py::array_t<double> out_lo({count, m_, width}), out_hi({count, m_, width});
            py::array_t<std::uint8_t> out_d =
                decorated ? py::array_t<std::uint8_t>({count, m_, width}) : py::array_t<std::uint8_t>();
            released([&] {
                taylor_coefficients(tape, order, lo.data(), hi.data(), decorated ? dec_in.data() : nullptr,
                                    static_cast<std::size_t>(count), out_lo.mutable_data(), out_hi.mutable_data(),
                                    decorated ? out_d.mutable_data() : nullptr, nullptr, Threads::all);
            });
            if (decorated) return py::make_tuple(out_lo, out_hi, out_d);
            return py::make_tuple(out_lo, out_hi);
        },
        py::arg("tape"), py::arg("lo"), py::arg("hi"), py::arg("order"), py::arg("decoration") = py::none());
    m.def(
        "integrate",
        [](const Tape& tape, double a_lo, double a_hi, double b_lo, double b_hi, double tol, std::size_t max_pieces,
           double max_time, std::size_t order) {
            if (tape.inputs() != 1 || tape.outputs() != 1)
                throw py::value_error("the integrand must be a function of one variable with one value");
            IntegrateOptions options;
            options.tol = tol;
            options.max_pieces = max_pieces;
            options.order = order;
            const auto start = std::chrono::steady_clock::now();
            const auto keep_going = [&] {
                interrupt::check();
                return max_time < 0 ||
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < max_time;
            };
            const Integral r = released(
                [&] { return integrate(tape, Interval{a_lo, a_hi}, Interval{b_lo, b_hi}, options, keep_going); });
            static const char* const names[] = {"done", "pieces", "time", "unbounded", "undefined", "settled"};
            return py::make_tuple(r.value.lo, r.value.hi, names[r.status], r.pieces, r.where.lo, r.where.hi);
        },
        py::arg("tape"), py::arg("a_lo"), py::arg("a_hi"), py::arg("b_lo"), py::arg("b_hi"), py::arg("tol"),
        py::arg("max_pieces"), py::arg("max_time"), py::arg("order") = 12);
}

}  // namespace varnelo::solve
