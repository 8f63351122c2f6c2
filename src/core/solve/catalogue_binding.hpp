// The catalogue of operations as Python sees it (varnelo._solve):
//
//   operations() -> tuple of the tape's operation names, in catalogue order
//                   (the varnelo.array functions a recorded function can hold)
//   ufuncs()     -> {NumPy ufunc name: tape operation name, "power" or "pos"},
//                   the ufuncs interval arrays accept that are functions of points
//
// The tracer (varnelo._tracing) takes its tables from these, so what a
// recorded function accepts is what the arrays accept.
#pragma once

#include <pybind11/pybind11.h>

#include "array/ufunc_table.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

inline void register_catalogue(pybind11::module_& m) {
    namespace py = pybind11;
    m.def("operations", [] {
        py::list names;
#define VARNELO_TAPE_NAME_ITEM(name, arity, loop) names.append(#name);
        VARNELO_TAPE_OPERATIONS(VARNELO_TAPE_NAME_ITEM)
#undef VARNELO_TAPE_NAME_ITEM
        return py::tuple(names);
    });
    m.def("ufuncs", [] {
        py::dict table;
        for (const array::UfuncRow& r : array::UFUNCS) {
            switch (r.special) {
                case array::Special::none: table[r.numpy_name] = array::name(r.op); break;
                case array::Special::power: table[r.numpy_name] = "power"; break;
                case array::Special::positive: table[r.numpy_name] = "pos"; break;
                case array::Special::equal:
                case array::Special::not_equal: break;  // comparisons: no function of points
            }
        }
        return table;
    });
}

}  // namespace varnelo::solve
