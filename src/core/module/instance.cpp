/*
 * Verifies at module start that both classes use the binding library's simple instance layout, and
 * records each class's type_info. It then makes the library's caster take the static default when
 * an instance has no value yet. Finally it swaps each class's tp_dealloc for release_instance,
 * which frees the plain cases itself and passes the rest to the saved library deallocation.
 * check_instance_layout must run before install_default_values, which writes through the
 * type_record it sets.
 */
#include "module/instance.hpp"

#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace py = pybind11;

namespace varnelo::module {

namespace {

template <class T>
void check_layout_of() {
    // For a simple layout the class needs exactly one registered type, which is T, with a holder
    // that fits the simple slot. The object must also be exactly the size of a bare instance.
    const auto& bases = py::detail::all_type_info(Held<T>::type());
    const bool simple = bases.size() == 1 && bases.front()->cpptype != nullptr &&
                        *bases.front()->cpptype == typeid(T) &&
                        bases.front()->holder_size_in_ptrs <= py::detail::instance_simple_holder_in_ptrs() &&
                        Held<T>::type()->tp_basicsize == static_cast<Py_ssize_t>(sizeof(py::detail::instance));
    if (!simple) throw py::import_error("varnelo._core: unexpected instance layout of the binding library");
    type_record<T> = bases.front();
}

// The binding library's caster, reading an instance without a value, takes
// this for the value's allocation: the static default, never freed.
template <class T>
void* static_default_value(std::size_t) {
    return default_value<T>();
}

bool is_static_value(const void* value) noexcept {
    return value == default_value<Interval>() || value == default_value<DecoratedInterval>();
}

// Clears the value pointers that point at a static value, which the binding
// library's deallocation would otherwise free.
void forget_static_values(py::detail::instance* inst) {
    for (auto slot : py::detail::values_and_holders(inst))
        if (!slot.holder_constructed() && is_static_value(slot.value_ptr())) slot.value_ptr() = nullptr;
}

// Index 0 holds the saved deallocation of Interval and index 1 that of DecoratedInterval, matching
// k below.
destructor library_dealloc[2] = {nullptr, nullptr};

template <class T>
void release_instance(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    PyTypeObject* type = Py_TYPE(self);
    constexpr int k = std::is_same_v<T, Interval> ? 0 : 1;
    // Subclasses, the non-simple layout, registered instances and instances with patients all need
    // the library's bookkeeping, so they go to its deallocation.
    if (type != Held<T>::type() || !inst->simple_layout || inst->simple_instance_registered || inst->has_patients) {
        forget_static_values(inst);
        library_dealloc[k](self);
        return;
    }
    void* value = inst->simple_value_holder[0];
    // A constructed holder owns the value, so destroying the unique_ptr deletes it.
    if (inst->simple_holder_constructed)
        std::destroy_at(reinterpret_cast<std::unique_ptr<T>*>(&inst->simple_value_holder[1]));
    else if (value != nullptr && !is_static_value(value))
        py::detail::call_operator_delete(static_cast<T*>(value), sizeof(T), alignof(T));
    // Weak references are cleared before the memory is freed, while the object is still valid.
    if (inst->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    type->tp_free(self);
    // The type was read before tp_free, because self must not be touched afterwards. This releases
    // the reference that tp_alloc took.
    Py_DECREF(type);
}

}  // namespace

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
    type_record<Interval>->operator_new = &static_default_value<Interval>;
    type_record<DecoratedInterval>->operator_new = &static_default_value<DecoratedInterval>;
}

}  // namespace varnelo::module
