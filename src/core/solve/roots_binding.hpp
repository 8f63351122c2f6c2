// varnelo._solve.roots, included by solve/module.cpp:
//
//   roots(tape, box_lo, box_hi, method, tol, max_boxes, max_time=None, progress=None)
//       -> (lo, hi, status, reason, processed, complete, limit)
//
// box_lo, box_hi: n floats; method "krawczyk" or "newton". lo and hi have
// shape (k, n), status and reason shape (k,) with the codes of RootStatus and
// RootReason (solve/roots.hpp); max_time, progress and limit as for pave
// (solve/long_call.hpp). Runs without the GIL, interruptible; bad arguments
// raise ValueError.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "solve/long_call.hpp"
#include "solve/roots.hpp"

namespace varnelo::solve {

inline void register_roots(pybind11::module_& m, Workspace& (*workspace)()) {
    namespace py = pybind11;
    using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
    m.def(
        "roots",
        [workspace](const Tape& tape, const Doubles& box_lo, const Doubles& box_hi, const std::string& method,
                    double tol, std::size_t max_boxes, const py::object& max_time, const py::object& progress) {
            const std::size_t n = tape.inputs();
            if (static_cast<std::size_t>(box_lo.size()) != n || static_cast<std::size_t>(box_hi.size()) != n)
                throw py::value_error("the box needs one interval per variable");
            RootOptions options;
            if (method == "krawczyk") {
                options.method = NewtonMethod::krawczyk;
            } else if (method == "newton") {
                options.method = NewtonMethod::hansen_sengupta;
            } else {
                throw py::value_error("method must be 'krawczyk' or 'newton'");
            }
            options.tol = tol;
            options.limits = search_limits(max_boxes, max_time, progress);
            std::vector<Interval> box(n);
            for (std::size_t j = 0; j < n; ++j) box[j] = make_interval(box_lo.data()[j], box_hi.data()[j]);
            Roots found(n);
            try {
                found = released([&] { return find_roots(tape, box.data(), options, workspace()); });
            } catch (const std::invalid_argument& e) {
                throw py::value_error(e.what());
            }
            const auto k = static_cast<py::ssize_t>(found.boxes.size()), width = static_cast<py::ssize_t>(n);
            py::array_t<double> lo({k, width}), hi({k, width});
            py::array_t<std::uint8_t> status(k), reason(k);
            for (py::ssize_t i = 0; i < k; ++i) {
                const auto at = static_cast<std::size_t>(i);
                std::copy_n(found.boxes.lo(at), n, lo.mutable_data() + i * width);
                std::copy_n(found.boxes.hi(at), n, hi.mutable_data() + i * width);
                status.mutable_data()[i] = static_cast<std::uint8_t>(found.status[at]);
                reason.mutable_data()[i] = static_cast<std::uint8_t>(found.reason[at]);
            }
            return py::make_tuple(lo, hi, status, reason, found.processed, found.complete,
                                  static_cast<int>(found.limit));
        },
        py::arg("tape"), py::arg("box_lo"), py::arg("box_hi"), py::arg("method"), py::arg("tol"),
        py::arg("max_boxes"), py::arg("max_time") = py::none(), py::arg("progress") = py::none());
}

}  // namespace varnelo::solve
