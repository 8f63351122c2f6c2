// The bindings' long calls (included by solve/module.cpp and the search
// bindings): compiled work without the GIL, interruptible by the signal
// handlers, and the searches' limits and progress reports from Python.
//
//   released(work)              runs work() without the GIL (interrupt/python.hpp);
//                               an interruption leaves as the Python exception
//                               that a signal handler raised (KeyboardInterrupt)
//   search_limits(max_boxes, max_time, progress)
//                               the Limits of a search (solve/stop.hpp): max_time
//                               None or seconds > 0; progress None or a callable
//                               progress(processed, left, minimum_lo, minimum_hi),
//                               called with the GIL held
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <limits>
#include <utility>

#include "interrupt/python.hpp"
#include "solve/stop.hpp"

namespace varnelo::solve {

template <class Work>
auto released(Work&& work) {
    try {
        return interrupt::without_gil(std::forward<Work>(work));
    } catch (const interrupt::Stopped&) {
        throw pybind11::error_already_set();
    }
}

inline Limits search_limits(std::size_t max_boxes, const pybind11::object& max_time, const pybind11::object& progress) {
    namespace py = pybind11;
    Limits limits;
    limits.max_boxes = max_boxes;
    if (!max_time.is_none()) {
        limits.max_time = max_time.cast<double>();
        if (!(limits.max_time > 0)) throw py::value_error("max_time must be positive");
    }
    if (!progress.is_none()) {
        // Called on the search's thread, which holds no GIL: the call takes it
        // for the report (an exception in the report ends the search with it).
        // A handle, borrowed from the caller's argument for the call: copies
        // of the limits made without the GIL touch no reference count.
        const py::handle report = progress;
        limits.progress = [report](const Progress& p) {
            interrupt::with_gil([&] {
                try {
                    report(p.processed, p.left, p.minimum.lo, p.minimum.hi);
                    return true;
                } catch (py::error_already_set& e) {
                    e.restore();
                    return false;
                }
            });
        };
    }
    return limits;
}

}  // namespace varnelo::solve
