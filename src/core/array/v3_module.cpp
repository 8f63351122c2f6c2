// Module varnelo._array_v3: the array loops compiled for x86-64-v3 (AVX2,
// FMA). It defines no types or functions of its own: varnelo._array reads
// its loop table from the capsule `loops` when the processor runs this
// build, and calls it instead of its own.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "array/loop_table.hpp"

namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "varnelo._array_v3",
    "The interval array loops compiled for x86-64-v3, used by varnelo._array where the processor has it.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__array_v3() {
    PyObject* module = PyModule_Create(&module_def);
    if (module == nullptr) return nullptr;
    auto* table = const_cast<varnelo::array::LoopTable*>(&varnelo::array::loop_table());
    PyObject* capsule = PyCapsule_New(table, varnelo::array::LOOP_TABLE_CAPSULE, nullptr);
    if (capsule == nullptr || PyModule_AddObject(module, "loops", capsule) < 0) {
        Py_XDECREF(capsule);
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
