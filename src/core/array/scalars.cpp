#include "array/scalars.hpp"

#include "module/instance.hpp"

namespace varnelo::module {

// The class pointers that module/instance.hpp reads, set from varnelo._core's
// classes (this module's own copies: each extension module keeps its
// symbols to itself).
PyTypeObject* interval_type = nullptr;
PyTypeObject* decorated_type = nullptr;

}  // namespace varnelo::module

namespace varnelo::array {

int load_scalar_classes() {
    Ref core(PyImport_ImportModule("varnelo._core"));
    if (!core) return -1;
    Ref interval(PyObject_GetAttrString(core.get(), "Interval"));
    Ref decorated(PyObject_GetAttrString(core.get(), "DecoratedInterval"));
    if (!interval || !decorated) return -1;
    if (!PyType_Check(interval.get()) || !PyType_Check(decorated.get())) {
        PyErr_SetString(PyExc_ImportError, "varnelo._core does not define the interval classes");
        return -1;
    }
    // Kept for the life of the process, as varnelo._core keeps them.
    module::interval_type = reinterpret_cast<PyTypeObject*>(interval.release());
    module::decorated_type = reinterpret_cast<PyTypeObject*>(decorated.release());
    return 0;
}

PyObject* interval_class() noexcept { return reinterpret_cast<PyObject*>(module::interval_type); }
PyObject* decorated_class() noexcept { return reinterpret_cast<PyObject*>(module::decorated_type); }

bool is_interval(PyObject* x) noexcept { return PyObject_TypeCheck(x, module::interval_type); }
bool is_decorated(PyObject* x) noexcept { return PyObject_TypeCheck(x, module::decorated_type); }

Interval interval_value(PyObject* x) noexcept { return module::value_of<Interval>(x); }
DecoratedInterval decorated_value(PyObject* x) noexcept { return module::value_of<DecoratedInterval>(x); }

PyObject* new_interval(const Interval& x) noexcept { return module::make_instance(x); }
PyObject* new_decorated(const DecoratedInterval& x) noexcept { return module::make_instance(x); }

}  // namespace varnelo::array
