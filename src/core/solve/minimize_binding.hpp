// varnelo._solve.minimize, for varnelo.minimize (solve/minimize.hpp), included by
// solve/module.cpp:
//
//   minimize(tapes, lo, hi, tol, max_boxes, max_time=None, progress=None)
//       -> (value_lo, value_hi, boxes_lo, boxes_hi, point, boxes, complete, reason, limit)
//
// tapes: the objective's tape (one output) and the constraints' tapes, joined
// into one problem; lo, hi: the search box (n values each); boxes (K, n)
// arrays; point an array of n values or None; reason the code of
// MinimumReason; max_time, progress and limit as for pave
// (solve/long_call.hpp). The tapes are taken by reference (None is refused
// with TypeError, never a null pointer). The search releases the GIL and is
// interruptible.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "solve/compose.hpp"
#include "solve/long_call.hpp"
#include "solve/minimize.hpp"

namespace varnelo::solve {

inline void register_minimize(pybind11::module_& m, Workspace& (*workspace)()) {
    namespace py = pybind11;
    using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
    m.def(
        "minimize",
        [workspace](const std::vector<std::reference_wrapper<const Tape>>& tapes, const Doubles& lo, const Doubles& hi,
                    double tol, std::size_t max_boxes, const py::object& max_time, const py::object& progress) {
            if (tapes.empty() || tapes.front().get().outputs() != 1)
                throw py::value_error("the objective must have exactly one output");
            const std::size_t n = tapes.front().get().inputs();
            for (const Tape& t : tapes)
                if (t.inputs() != n) throw py::value_error("every constraint must take the objective's variables");
            if (static_cast<std::size_t>(lo.size()) != n || static_cast<std::size_t>(hi.size()) != n)
                throw py::value_error("the box needs one interval per variable");
            std::vector<Interval> box;
            for (std::size_t j = 0; j < n; ++j) box.push_back(make_interval(lo.data()[j], hi.data()[j]));
            const MinimizeOptions options{tol, search_limits(max_boxes, max_time, progress)};
            const Minimum r = released([&] {
                if (tapes.size() == 1) return minimize(tapes.front(), box.data(), options, workspace());
                std::vector<const Tape*> parts;
                for (const Tape& t : tapes) parts.push_back(&t);
                return minimize(join_outputs(parts), box.data(), options, workspace());
            });
            const auto rows = [n](const std::vector<double>& v) {
                py::array_t<double> a({static_cast<py::ssize_t>(v.size() / n), static_cast<py::ssize_t>(n)});
                std::copy(v.begin(), v.end(), a.mutable_data());
                return a;
            };
            py::object point = py::none();
            if (!r.point.empty()) {
                py::array_t<double> p(static_cast<py::ssize_t>(n));
                std::copy(r.point.begin(), r.point.end(), p.mutable_data());
                point = p;
            }
            return py::make_tuple(r.value.lo, r.value.hi, rows(r.lo), rows(r.hi), point, r.boxes, r.complete,
                                  static_cast<int>(r.reason), static_cast<int>(r.limit));
        },
        py::arg("tapes"), py::arg("lo"), py::arg("hi"), py::arg("tol"), py::arg("max_boxes"),
        py::arg("max_time") = py::none(), py::arg("progress") = py::none());
}

}  // namespace varnelo::solve
