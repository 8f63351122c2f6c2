// Module varnelo._array: the interval array types IntervalArray and
// DecoratedIntervalArray, the elementwise functions of varnelo.array, and
// the compiled loops for the package's target CPU. Where the processor runs
// x86-64-v3, the loops of varnelo._array_v3 are used instead (their table is
// chosen once, here, when the module is loaded).
#define VARNELO_IMPORTS_NUMPY
#include "array/py.hpp"

#include <array>
#include <cstring>

#include "array/capi.hpp"
#include "array/construct.hpp"
#include "array/evaluate.hpp"
#include "array/functions.hpp"
#include "array/hooks.hpp"
#include "array/loop_table.hpp"
#include "array/object.hpp"
#include "array/scalars.hpp"

namespace varnelo::array {

int load_ufuncs();  // ufunc.cpp

namespace {

bool runs_v3() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3") != 0;
#else
    return false;
#endif
}

// The table of varnelo._array_v3; nullptr with ImportError when it cannot
// be had.
const LoopTable* v3_table() {
    const Ref v3(PyImport_ImportModule("varnelo._array_v3"));
    const Ref capsule(v3 ? PyObject_GetAttrString(v3.get(), "loops") : nullptr);
    auto* table = capsule ? static_cast<const LoopTable*>(PyCapsule_GetPointer(capsule.get(), LOOP_TABLE_CAPSULE))
                          : nullptr;
    if (table != nullptr && table->abi != LOOP_TABLE_ABI) {
        PyErr_SetString(PyExc_ImportError, "varnelo._array_v3 is of another build than varnelo._array");
        return nullptr;
    }
    return table;
}

PyObject* runs_x86_64_v3(PyObject*, PyObject*) { return PyBool_FromLong(runs_v3()); }

PyObject* loops_variant(PyObject*, PyObject*) { return PyUnicode_FromString(loops().variant); }

// Chooses a build of the loops by name ("baseline" or "x86-64-v3"), for
// tests that compare them; returns the name of the one in use before.
PyObject* use_loops_by_name(PyObject*, PyObject* name) {
    Ref previous(PyUnicode_FromString(loops().variant));
    if (!previous) return nullptr;
    if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "baseline") == 0) {
        use_loops(loop_table());
    } else if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "x86-64-v3") == 0) {
        if (!runs_v3()) {
            PyErr_SetString(PyExc_RuntimeError, "this processor does not run x86-64-v3 code");
            return nullptr;
        }
        const LoopTable* t = v3_table();
        if (t == nullptr) return nullptr;
        use_loops(*t);
    } else {
        PyErr_SetString(PyExc_ValueError, "a build of the loops is 'baseline' or 'x86-64-v3'");
        return nullptr;
    }
    return previous.release();
}

// The build chosen at load: x86-64-v3 where the processor runs it and the
// module is there (it is not on other processor families), else this one.
int choose_loops() {
    use_loops(loop_table());
    if (!runs_v3()) return 0;
    const LoopTable* t = v3_table();
    if (t == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) return -1;
        PyErr_Clear();
        return 0;
    }
    use_loops(*t);
    return 0;
}

int api_parts(PyObject* x, PyObject** lo, PyObject** hi, PyObject** decoration) {
    if (!is_array(x)) {
        PyErr_Format(PyExc_TypeError, "expected an interval array, not %.200s", Py_TYPE(x)->tp_name);
        return -1;
    }
    ArrayObject* a = as_array(x);
    *lo = reinterpret_cast<PyObject*>(a->lo);
    *hi = reinterpret_cast<PyObject*>(a->hi);
    *decoration = reinterpret_cast<PyObject*>(a->decoration);
    return 0;
}

PyObject* api_from_endpoints(PyObject* lo, PyObject* hi, PyObject* decoration) {
    PyObject* type = reinterpret_cast<PyObject*>(decoration != nullptr ? &decorated_array_type : &interval_array_type);
    return decoration != nullptr ? PyObject_CallMethod(type, "from_endpoints", "OOO", lo, hi, decoration)
                                 : PyObject_CallMethod(type, "from_endpoints", "OO", lo, hi);
}

PyObject* api_adopt(PyObject* lo, PyObject* hi, PyObject* decoration) {
    return wrap(result_class(decoration != nullptr), lo, hi, decoration);
}

const ArrayApi API = {ARRAY_API_VERSION, &interval_array_type, &decorated_array_type,
                      api_parts,         api_from_endpoints,   api_adopt};

PyMethodDef module_functions[] = {
    {"runs_x86_64_v3", runs_x86_64_v3, METH_NOARGS,
     "runs_x86_64_v3()\n--\n\nWhether this processor runs the x86-64-v3 build of the loops."},
    {"loops_variant", loops_variant, METH_NOARGS,
     "loops_variant()\n--\n\nThe build of the loops in use: 'x86-64-v3' or 'baseline' (the package's target)."},
    {"_use_loops", use_loops_by_name, METH_O,
     "_use_loops(name)\n--\n\nUse the named build of the loops; returns the name of the previous one."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "varnelo._array",
    "The interval array types and the compiled loops of varnelo's interval arrays.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int add_function_table(PyObject* module, PyMethodDef* table) { return PyModule_AddFunctions(module, table); }

}  // namespace

}  // namespace varnelo::array

PyMODINIT_FUNC PyInit__array() {
    using namespace varnelo::array;
    if (_import_array() < 0) return nullptr;
    if (load_scalar_classes() < 0) return nullptr;
    Ref module(PyModule_Create(&module_def));
    if (!module) return nullptr;
    if (add_function_table(module.get(), module_functions) < 0 ||
        add_function_table(module.get(), construction_functions) < 0 ||
        add_function_table(module.get(), hook_functions) < 0 || set_restore_function(module.get()) < 0 ||
        choose_loops() < 0 || load_ufuncs() < 0 || add_types(module.get()) < 0 || add_functions(module.get()) < 0)
        return nullptr;
    PyObject* api = PyCapsule_New(const_cast<ArrayApi*>(&API), ARRAY_API_CAPSULE, nullptr);
    if (api == nullptr || PyModule_AddObject(module.get(), "_C_API", api) < 0) {
        Py_XDECREF(api);
        return nullptr;
    }
    return module.release();
}
