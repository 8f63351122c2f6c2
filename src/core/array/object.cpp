/*
 * Defines the two interval array types and the steps of an instance's life: array_new gives a
 * fresh instance the shared empty arrays, array_init replaces them with the frozen arrays that
 * construct builds, and array_dealloc releases them. wrap is the single place a computed result
 * becomes an instance, and map_parts builds on it for views. add_types must run before any
 * instance exists. It makes the shared empty arrays, fills both type objects with slots and with
 * method tables gathered from each concept's table, readies the types and adds them to the module.
 */
#include "array/object.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "array/construct.hpp"

namespace varnelo::array {

namespace {

// A type object with every slot empty, filled in by add_types.
PyTypeObject blank_type() noexcept {
    PyTypeObject t{};
    // Starts each static type object at one reference so the interpreter never frees it.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
    return t;
}

}  // namespace

PyTypeObject interval_array_type = blank_type();
PyTypeObject decorated_array_type = blank_type();

namespace {

// What an instance made by __new__ alone holds until __init__ runs: arrays
// of no elements, shared by all such instances.
PyObject* no_floats = nullptr;
// Both are set once, in add_types, and are never released.
PyObject* no_codes = nullptr;

void freeze(PyObject* a) noexcept { PyArray_CLEARFLAGS(reinterpret_cast<PyArrayObject*>(a), NPY_ARRAY_WRITEABLE); }

// The shared empty arrays are increfed twice for lo and hi because wrap steals one reference per
// argument, and the same object is passed for both.
PyObject* array_new(PyTypeObject* type, PyObject*, PyObject*) {
    Py_INCREF(no_floats);
    Py_INCREF(no_floats);
    // The decoration array is passed, and so increfed, only for decorated classes; wrap would
    // release a decoration given to a bare class.
    if (is_decorated_class(type)) Py_INCREF(no_codes);
    return wrap(type, no_floats, no_floats, is_decorated_class(type) ? no_codes : nullptr);
}

// The new value is stored before the old one is released, because a decref can run arbitrary code
// that could otherwise see a slot holding a freed array.
void replace(PyArrayObject*& slot, PyObject* value) noexcept {
    PyArrayObject* old = slot;
    slot = reinterpret_cast<PyArrayObject*>(value);
    Py_XDECREF(old);
}

// Whether to build decorations follows from the instance itself: array_new gave it a decoration
// array exactly when its class is decorated.
int array_init(PyObject* self, PyObject* args, PyObject* kwds) {
    static const char* keywords[] = {"lo", "hi", nullptr};
    PyObject* lo = nullptr;
    // hi defaults to None, which construct reads as the one-argument form IntervalArray(points).
    PyObject* hi = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O|O:IntervalArray", const_cast<char**>(keywords), &lo, &hi))
        return -1;
    Parts parts;
    if (construct(lo, hi, as_array(self)->decoration != nullptr, parts) < 0) return -1;
    // Every new array is frozen before it is stored, so none is ever seen writeable in an
    // instance.
    for (PyObject* p : {parts.lo.get(), parts.hi.get(), parts.decoration.get()})
        if (p != nullptr) freeze(p);
    ArrayObject* a = as_array(self);
    replace(a->lo, parts.lo.release());
    replace(a->hi, parts.hi.release());
    if (a->decoration != nullptr) replace(a->decoration, parts.decoration.release());
    return 0;
}

void array_dealloc(PyObject* self) {
    ArrayObject* a = as_array(self);
    // Weak references are cleared first, while the object is still whole.
    if (a->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    Py_XDECREF(a->lo);
    Py_XDECREF(a->hi);
    Py_XDECREF(a->decoration);
    Py_TYPE(self)->tp_free(self);
}

// The method and attribute tables of a type, gathered from the tables of
// each concept (each ends with an empty entry).
const char* name_of(const PyMethodDef& m) noexcept { return m.ml_name; }
const char* name_of(const PyGetSetDef& g) noexcept { return g.name; }

// Copies each table's entries up to its empty entry, then writes one empty entry. With tables of 3
// and 2 entries, k ends at 5 and storage[5] becomes the terminator. Too many entries for N make
// storage.at throw std::out_of_range.
template <class Entry, std::size_t N>
Entry* gather(std::array<Entry, N>& storage, std::initializer_list<const Entry*> tables) {
    std::size_t k = 0;
    for (const Entry* t : tables)
        for (; name_of(*t) != nullptr; ++t) storage.at(k++) = *t;
    storage.at(k) = Entry{};
    return storage.data();
}

std::array<PyMethodDef, 80> interval_methods{};
std::array<PyMethodDef, 80> decorated_methods{};
std::array<PyGetSetDef, 40> interval_attributes{};
std::array<PyGetSetDef, 40> decorated_attributes{};

constexpr const char* INTERVAL_ARRAY_DOC =
    "IntervalArray(lo, hi=None)\n"
    "--\n\n"
    "An N-dimensional array of intervals with binary64 endpoints.\n\n"
    "IntervalArray(lo, hi) encloses [lo, hi] elementwise, IntervalArray(points)\n"
    "the points; both broadcast like NumPy. Ints (Python and NumPy) are enclosed\n"
    "exactly, floats are taken as they are and must be finite, other objects are\n"
    "converted as the scalar class converts them. An invalid element raises the\n"
    "scalar class's error with its index. Elementwise operations broadcast like\n"
    "NumPy and every element is bit for bit the scalar operation's result.";

constexpr const char* DECORATED_ARRAY_DOC =
    "DecoratedIntervalArray(lo, hi=None)\n"
    "--\n\n"
    "An N-dimensional array of decorated intervals: the intervals of an\n"
    "IntervalArray, each with its decoration (codes 0 to 4 for ill, trv, def,\n"
    "dac and com). Constructed from bounds it gets the new decorations (com,\n"
    "dac for an unbounded element, trv for an empty one); from a\n"
    "DecoratedIntervalArray it keeps them.";

void fill_type(PyTypeObject& t, const char* name, const char* doc, PyTypeObject* base) {
    t.tp_name = name;
    t.tp_doc = doc;
    t.tp_basicsize = sizeof(ArrayObject);
    // BASETYPE lets DecoratedIntervalArray and Python classes derive from these types.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_base = base;
    t.tp_new = array_new;
    t.tp_init = array_init;
    t.tp_dealloc = array_dealloc;
    t.tp_weaklistoffset = offsetof(ArrayObject, weakrefs);
    t.tp_as_number = &number_slots;
    t.tp_as_mapping = &mapping_slots;
    t.tp_as_sequence = &sequence_slots;
    t.tp_richcompare = rich_compare;
    t.tp_iter = iterate;
    t.tp_repr = array_repr;
    t.tp_str = array_str;
    // Instances are unhashable.
    t.tp_hash = PyObject_HashNotImplemented;
}

}  // namespace

PyObject* wrap(PyTypeObject* type, PyObject* lo, PyObject* hi, PyObject* decoration) noexcept {
    // The Refs take ownership at once, so every early return releases the stolen arguments.
    Ref l(lo), h(hi), d(decoration);
    if (!l || !h || (is_decorated_class(type) && !d)) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "interval array without its endpoint arrays");
        return nullptr;
    }
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    for (PyObject* p : {lo, hi, decoration})
        if (p != nullptr) freeze(p);
    ArrayObject* a = as_array(self);
    a->lo = reinterpret_cast<PyArrayObject*>(l.release());
    a->hi = reinterpret_cast<PyArrayObject*>(h.release());
    // For a bare class the decoration is not stored, so d's destructor releases any decoration
    // given.
    a->decoration = is_decorated_class(type) ? reinterpret_cast<PyArrayObject*>(d.release()) : nullptr;
    return self;
}

// On any failure the Refs release the parts already made, and the result keeps the class of self.
PyObject* map_parts(PyObject* self, PartMap f, void* context) noexcept {
    ArrayObject* a = as_array(self);
    Ref lo(f(a->lo, context));
    if (!lo) return nullptr;
    Ref hi(f(a->hi, context));
    if (!hi) return nullptr;
    Ref d;
    if (a->decoration != nullptr) {
        d = Ref(f(a->decoration, context));
        if (!d) return nullptr;
    }
    return wrap(Py_TYPE(self), lo.release(), hi.release(), d.release());
}

int add_types(PyObject* module) {
    npy_intp zero = 0;
    // These arrays must exist before any instance is created, because array_new hands them out.
    no_floats = PyArray_SimpleNew(1, &zero, NPY_DOUBLE);
    no_codes = PyArray_SimpleNew(1, &zero, NPY_UINT8);
    if (no_floats == nullptr || no_codes == nullptr) return -1;
    freeze(no_floats);
    freeze(no_codes);

    fill_type(interval_array_type, "varnelo.IntervalArray", INTERVAL_ARRAY_DOC, nullptr);
    interval_array_type.tp_methods = gather(interval_methods, {construction_methods, shape_methods,
                                                               reduction_methods, predicate_methods,
                                                               protocol_methods});
    interval_array_type.tp_getset = gather(interval_attributes, {shape_attributes, value_attributes});
    fill_type(decorated_array_type, "varnelo.DecoratedIntervalArray", DECORATED_ARRAY_DOC, &interval_array_type);
    decorated_array_type.tp_methods = gather(decorated_methods, {decorated_construction_methods});
    decorated_array_type.tp_getset =
        gather(decorated_attributes, {decorated_shape_attributes, decorated_value_attributes});
    // The base is readied first; the decorated type inherits its slots through tp_base.
    if (PyType_Ready(&interval_array_type) < 0 || PyType_Ready(&decorated_array_type) < 0) return -1;
    // PyModule_AddObject steals the reference only on success, so the increfs precede it and the
    // decrefs undo them on failure.
    Py_INCREF(&interval_array_type);
    if (PyModule_AddObject(module, "IntervalArray", reinterpret_cast<PyObject*>(&interval_array_type)) < 0) {
        Py_DECREF(&interval_array_type);
        return -1;
    }
    Py_INCREF(&decorated_array_type);
    if (PyModule_AddObject(module, "DecoratedIntervalArray", reinterpret_cast<PyObject*>(&decorated_array_type)) <
        0) {
        Py_DECREF(&decorated_array_type);
        return -1;
    }
    return 0;
}

}  // namespace varnelo::array
