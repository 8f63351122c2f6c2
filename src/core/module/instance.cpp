#include "module/instance.hpp"

#include <memory>
#include <new>
#include <type_traits>

namespace py = pybind11;

namespace varnelo::module {

namespace {

template <class T>
void check_layout_of() {
    const auto& bases = py::detail::all_type_info(Held<T>::type());
    const bool simple = bases.size() == 1 && bases.front()->cpptype != nullptr &&
                        *bases.front()->cpptype == typeid(T) &&
                        bases.front()->holder_size_in_ptrs <= py::detail::instance_simple_holder_in_ptrs() &&
                        Held<T>::type()->tp_basicsize == static_cast<Py_ssize_t>(sizeof(py::detail::instance));
    if (!simple) throw py::import_error("varnelo._core: unexpected instance layout of the binding library");
}

// The binding library allocates the value of an instance that has none (one
// made by __new__ alone) when a member first reads it; this allocation
// constructs the class's default there instead of leaving the bytes unset.
// The memory comes from ::operator new(size) as the library's own allocation
// does, so the library's operator delete frees it.
template <class T>
void* new_default_value(std::size_t size) {
    void* memory = ::operator new(size);
    return new (memory) T(Held<T>::DEFAULT);
}

destructor library_dealloc[2] = {nullptr, nullptr};

template <class T>
void release_instance(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    PyTypeObject* type = Py_TYPE(self);
    constexpr int k = std::is_same_v<T, Interval> ? 0 : 1;
    if (type != Held<T>::type() || !inst->simple_layout || inst->simple_instance_registered || inst->has_patients) {
        library_dealloc[k](self);
        return;
    }
    void* value = inst->simple_value_holder[0];
    if (inst->simple_holder_constructed)
        std::destroy_at(reinterpret_cast<std::unique_ptr<T>*>(&inst->simple_value_holder[1]));
    else if (value != nullptr)
        py::detail::call_operator_delete(static_cast<T*>(value), sizeof(T), alignof(T));
    if (inst->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    type->tp_free(self);
    Py_DECREF(type);
}

}  // namespace

const void* non_simple_value(py::detail::instance* inst, const std::type_info& type) {
    return inst->get_value_and_holder(py::detail::get_type_info(type)).value_ptr();
}

void check_instance_layout() {
    check_layout_of<Interval>();
    check_layout_of<DecoratedInterval>();
}

void install_deallocation() {
    library_dealloc[0] = interval_type->tp_dealloc;
    library_dealloc[1] = decorated_type->tp_dealloc;
    interval_type->tp_dealloc = &release_instance<Interval>;
    decorated_type->tp_dealloc = &release_instance<DecoratedInterval>;
}

void install_default_values() {
    py::detail::get_type_info(typeid(Interval))->operator_new = &new_default_value<Interval>;
    py::detail::get_type_info(typeid(DecoratedInterval))->operator_new = &new_default_value<DecoratedInterval>;
}

}  // namespace varnelo::module
