/*
 * Evaluates interval operations, predicates, equality and containment over interval arrays, scalar
 * intervals, Python numbers and NumPy numbers. Each operand is first converted into an Argument:
 * borrowed arrays, new bound arrays, or one interval. The operands are then broadcast to a common
 * shape, and prepare turns each into an Operand of contiguous buffers with a step of 0 or 1. The
 * element loop comes from the table set by use_loops and runs into new arrays or straight into
 * out=. The order is always convert_all, then check_output, then prepare, then run, and any buffer
 * made on the way is held in a Ref until the loop has finished.
 */
#include "array/evaluate.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "array/broadcast.hpp"
#include "array/construct.hpp"
#include "array/convert.hpp"
#include "array/loops.hpp"
#include "array/object.hpp"
#include "array/scalars.hpp"
#include "decorations/decoration.hpp"
#include "interrupt/python.hpp"
#include "kernel/value.hpp"

namespace varnelo::array {

namespace {

// Null until use_loops is called; evaluate and evaluate_predicate dereference it without a check,
// so use_loops must come first.
const LoopTable* active = nullptr;

// Work (element count times per-element cost, in interval additions) from
// which a loop runs with the GIL released.
constexpr std::size_t GIL_RELEASE_WORK = std::size_t{1} << 14;
// Work between two checks for an interruption: 10 to 30 ms, sixteen times
// the share that pays for a thread (array/loops.hpp), so that the threads
// started for each slice cost well under 1%.
constexpr std::size_t SLICE_WORK = MIN_WORK_PER_THREAD << 4;

// Sizes the fixed arrays in Call, evaluate, evaluate_predicate and run, so no call may pass more
// operands than this.
constexpr std::size_t MAX_OPERANDS = 3;

// An operand converted: arrays (borrowed from an interval array, or new
// conversions held in `keep_*`) or one interval held here.
struct Argument {
    Shape shape;
    // A null lo is how prepare tells a scalar from an array operand.
    PyArrayObject* lo = nullptr;  // null for a scalar
    PyArrayObject* hi = nullptr;
    PyArrayObject* decoration = nullptr;
    // These own the converted arrays that lo and hi borrow; for a NumPy scalar, keep_lo may
    // instead own the 0-d array itself.
    Ref keep_lo, keep_hi;
    DecoratedInterval value{};  // the scalar
    std::uint8_t code = 0;      // its decoration, or the new decoration of a one-element array
    bool decorated = false;
};

// foreign makes the caller return NotImplemented; error means a Python exception is set.
enum class Converted { yes, foreign, error };

// Leaves lo null and decorated false, so a bare interval or number never makes the call decorated.
Converted scalar(Argument& a, const Interval& x) noexcept {
    a.value = with_new_decoration(x);
    return Converted::yes;
}

// Float points must be finite; an array's element is named in the error.
bool finite_points(PyArrayObject* lo, PyArrayObject* hi) {
    // Only float input reaches here, so a non-finite bound is a NaN or infinity given by the
    // caller; the first one in C order is reported, with its index added to the error.
    const auto* l = static_cast<const double*>(PyArray_DATA(lo));
    const auto* h = static_cast<const double*>(PyArray_DATA(hi));
    const Shape s = Shape::of(lo);
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        if (std::isfinite(l[i]) && std::isfinite(h[i])) continue;
        PyErr_SetString(PyExc_ValueError, NON_FINITE_OPERAND);
        add_element_index(s, i);
        return false;
    }
    return true;
}

// A float64 array usable as it is: C-contiguous, finite, no negative zero.
bool plain_floats(PyArrayObject* a) noexcept {
    // A byte-swapped, misaligned or strided array cannot be read as native doubles in place. A
    // negative zero also disqualifies it, so real_bounds copies it and the zero becomes +0: [1.0,
    // -0.0] is copied, [1.0, 0.0] is used as it is.
    if (PyArray_TYPE(a) != NPY_DOUBLE || !PyArray_IS_C_CONTIGUOUS(a) || !PyArray_ISALIGNED(a) ||
        PyArray_ISBYTESWAPPED(a))
        return false;
    const auto* x = static_cast<const double*>(PyArray_DATA(a));
    bool plain = true;
    for (npy_intp i = 0, n = PyArray_SIZE(a); i < n; ++i)
        plain &= std::isfinite(x[i]) && !(x[i] == 0 && std::signbit(x[i]));
    return plain;
}

// Long doubles and other kinds are foreign here, so their operation falls back to NotImplemented.
Converted numbers(PyArrayObject* a, Argument& arg) {
    const Kind kind = kind_of(a);
    if (kind != Kind::floats && kind != Kind::integers) return Converted::foreign;
    arg.shape = Shape::of(a);
    if (plain_floats(a)) {
        // The same borrowed array serves as both ends, which makes every element a point interval.
        arg.lo = arg.hi = a;
        return Converted::yes;
    }
    if (real_bounds(a, arg.keep_lo, arg.keep_hi) < 0) return Converted::error;
    arg.lo = arg.keep_lo.array();
    arg.hi = arg.keep_hi.array();
    // Integer bounds are always finite; even int64 max rounds to 2^63, a finite double. Only float
    // bounds need the check.
    return kind == Kind::integers || finite_points(arg.lo, arg.hi) ? Converted::yes : Converted::error;
}

// Tests run from most to least specific. Interval arrays lend their parts without copying. Python
// ints (bool included) are enclosed exactly up to 53 bits and through the scalar class beyond
// that. A DecoratedInterval alone marks the argument decorated.
Converted convert(PyObject* x, Argument& a) {
    if (is_array(x)) {
        ArrayObject* o = as_array(x);
        a.shape = Shape::of(o->lo);
        a.lo = o->lo;
        a.hi = o->hi;
        a.decoration = o->decoration;
        a.decorated = o->decoration != nullptr;
        return Converted::yes;
    }
    if (PyFloat_Check(x)) {
        const double v = PyFloat_AS_DOUBLE(x);
        if (!std::isfinite(v)) {
            PyErr_SetString(PyExc_ValueError, NON_FINITE_OPERAND);
            return Converted::error;
        }
        return scalar(a, {positive_zero(v), positive_zero(v)});
    }
    if (PyLong_Check(x)) {
        Interval v;
        if (int_enclosure(x, v) < 0) return Converted::error;
        return scalar(a, v);
    }
    if (is_interval(x)) return scalar(a, interval_value(x));
    if (is_decorated(x)) {
        a.value = decorated_value(x);
        a.decorated = true;
        return Converted::yes;
    }
    if (PyArray_Check(x)) {
        if (refuse_masked(x) < 0) return Converted::error;
        return numbers(reinterpret_cast<PyArrayObject*>(x), a);
    }
    if (PyArray_IsScalar(x, Number) || PyArray_IsScalar(x, Bool)) {
        Ref zero_d(PyArray_FromScalar(x, nullptr));
        if (!zero_d) return Converted::error;
        const Converted c = numbers(zero_d.array(), a);
        // When numbers borrowed the 0-d array as plain floats, a.lo points into zero_d, which
        // would be freed on return without this move. A converted copy already sits in keep_lo, so
        // zero_d may then go.
        if (c == Converted::yes && a.lo == zero_d.array()) {  // keep the 0-d array alive
            a.keep_lo = std::move(zero_d);
        }
        return c;
    }
    return Converted::foreign;
}

// The buffers of one operand for the loops over `n` elements of `shape`.
struct Prepared {
    // Held by the caller until the loop has run, since the Operand points into these buffers.
    Ref lo, hi, decoration;  // new buffers this call made
};

// A scalar or one-element array gets step 0, so the loop reads its first element n times. Any
// other array is broadcast into a contiguous buffer of the full shape with step 1: shape (3, 1)
// against (4,) becomes 12 elements. Decoration codes are borrowed, computed for the single
// element, or computed for the whole array, and are left null when the call is undecorated.
bool prepare(Argument& a, const Shape& shape, bool decorated, Operand& op, Prepared& keep) {
    if (a.lo == nullptr) {  // a scalar: one element, repeated
        op = {&a.value.interval.lo, &a.value.interval.hi, nullptr, 0};
        a.code = static_cast<std::uint8_t>(decoration_value(a.value.decoration));
        if (decorated) op.decoration = &a.code;
        return true;
    }
    // Any size-1 shape, (1, 1) included, takes the step-0 path without broadcasting.
    const bool single = PyArray_SIZE(a.lo) == 1;
    PyArrayObject* lo = a.lo;
    PyArrayObject* hi = a.hi;
    PyArrayObject* d = a.decoration;
    if (!single) {
        keep.lo = broadcast_contiguous(lo, shape);
        keep.hi = broadcast_contiguous(hi, shape);
        if (!keep.lo || !keep.hi) return false;
        lo = keep.lo.array();
        hi = keep.hi.array();
        if (d != nullptr) {
            keep.decoration = broadcast_contiguous(d, shape);
            if (!keep.decoration) return false;
            d = keep.decoration.array();
        }
    }
    op = {static_cast<const double*>(PyArray_DATA(lo)), static_cast<const double*>(PyArray_DATA(hi)), nullptr,
          single ? 0u : 1u};
    if (!decorated) return true;
    if (d != nullptr) {
        op.decoration = static_cast<const std::uint8_t*>(PyArray_DATA(d));
    } else if (single) {
        a.code = static_cast<std::uint8_t>(decoration_value(new_decoration({op.lo[0], op.hi[0]})));
        op.decoration = &a.code;
    } else {
        keep.decoration = new_decorations(lo, hi);
        if (!keep.decoration) return false;
        op.decoration = static_cast<const std::uint8_t*>(PyArray_DATA(keep.decoration.array()));
    }
    return true;
}

// The operands of one call, converted and broadcast.
struct Call {
    Argument args[MAX_OPERANDS];
    std::size_t count = 0;
    bool decorated = false;
    Shape shape;
};

// Converts the operands; 1 when one is foreign, -1 on error.
int convert_all(PyObject* const* objects, std::size_t n, Call& call, const Shape* extra = nullptr) {
    call.count = n;
    Shape shapes[MAX_OPERANDS + 1];
    for (std::size_t k = 0; k < n; ++k) {
        const Converted c = convert(objects[k], call.args[k]);
        if (c == Converted::error) return -1;
        if (c == Converted::foreign) return 1;
        call.decorated |= call.args[k].decorated;
        shapes[k] = call.args[k].shape;
    }
    int count = static_cast<int>(n);
    if (extra != nullptr) shapes[count++] = *extra;
    return broadcast_shapes(shapes, count, call.shape);
}

// Runs the loop of op over n elements; false with a Python exception set
// where a signal handler raised (Ctrl-C) before it finished.
bool run(Op op, const Operand* in, const Output& out, std::size_t n, bool decorated, std::int64_t parameter) {
    const ElementLoop loop = decorated ? active->decorated[static_cast<std::size_t>(op)]
                                       : active->bare[static_cast<std::size_t>(op)];
    const std::size_t cost = row(op).cost;
    if (n * cost < GIL_RELEASE_WORK) {
        loop(in, out, n, parameter);
        return true;
    }
    // Slices of about SLICE_WORK, each split over the threads by the loop,
    // with a check for an interruption before each.
    const std::size_t slice = std::max<std::size_t>(1, SLICE_WORK / std::max<std::size_t>(1, cost));
    try {
        interrupt::without_gil([&] {
            for (std::size_t begin = 0; begin < n; begin += slice) {
                interrupt::check();
                Operand part[MAX_OPERANDS];
                for (std::size_t k = 0; k < row(op).arity; ++k) {
                    // A step-0 operand gets an offset of 0 and so keeps pointing at its single
                    // element in every slice.
                    const std::size_t at = begin * in[k].step;
                    part[k] = {in[k].lo + at, in[k].hi + at,
                               in[k].decoration != nullptr ? in[k].decoration + at : nullptr, in[k].step};
                }
                const Output into{out.lo + begin, out.hi + begin, out.decoration != nullptr ? out.decoration + begin : nullptr};
                loop(part, into, std::min(slice, n - begin), parameter);
            }
        });
    } catch (const interrupt::Stopped&) {
        return false;
    }
    return true;
}

double* doubles(PyArrayObject* a) noexcept { return static_cast<double*>(PyArray_DATA(a)); }

// Whether the result can be written straight into `out`: its parts
// C-contiguous, and no operand buffer overlapping them unless it is the very
// same elements.
bool writes_directly(const ArrayObject* out, const Operand* in, std::size_t count, std::size_t n) {
    PyArrayObject* parts[] = {out->lo, out->hi, out->decoration};
    for (PyArrayObject* p : parts) {
        if (p == nullptr) continue;
        if (!PyArray_IS_C_CONTIGUOUS(p) || !PyArray_ISALIGNED(p)) return false;
        for (std::size_t k = 0; k < count; ++k) {
            const void* bufs[] = {in[k].lo, in[k].hi, in[k].decoration};
            const std::size_t size[] = {sizeof(double), sizeof(double), 1};
            for (int b = 0; b < 3; ++b) {
                if (bufs[b] == nullptr) continue;
                const char* begin = static_cast<const char*>(bufs[b]);
                const char* end = begin + size[b] * (in[k].step == 0 ? 1 : n);
                if (!overlaps(p, begin, end)) continue;
                const bool same_elements = in[k].step == 1 && begin == PyArray_DATA(p) &&
                                           size[b] == static_cast<std::size_t>(PyArray_ITEMSIZE(p));
                if (!same_elements) return false;
            }
        }
    }
    return true;
}

// Copies `from` into the part `to` of an output interval array, which NumPy
// sees as read-only.
int copy_into(PyArrayObject* to, PyArrayObject* from) {
    // Writable only for the copy, so the output part stays read-only to NumPy code afterwards.
    PyArray_ENABLEFLAGS(to, NPY_ARRAY_WRITEABLE);
    const int status = PyArray_CopyInto(to, from);
    PyArray_CLEARFLAGS(to, NPY_ARRAY_WRITEABLE);
    return status;
}

// The checks NumPy makes of an output, for an interval array.
int check_output(PyObject* out, bool decorated, const Shape& shape) {
    // The type must match the result exactly: a decorated result needs a decorated out and a bare
    // result a bare one.
    if (!is_array(out) || is_decorated_array(out) != decorated) {
        PyErr_Format(PyExc_TypeError, "out= must be %s for this result",
                     decorated ? "a DecoratedIntervalArray" : "an IntervalArray (not decorated)");
        return -1;
    }
    ArrayObject* o = as_array(out);
    // An exact match is required here, although convert_all broadcast out='s shape with the
    // operands: out of shape (1,) against operands of shape (3,) gives a call shape of (3,) and
    // fails.
    if (!(Shape::of(o->lo) == shape)) {
        PyErr_SetString(PyExc_ValueError, "non-broadcastable output operand: its shape differs from the result's");
        return -1;
    }
    for (int k = 0; k < shape.ndim; ++k) {
        if (shape.dims[k] > 1 && (PyArray_STRIDE(o->lo, k) == 0 || PyArray_STRIDE(o->hi, k) == 0)) {
            PyErr_SetString(PyExc_ValueError, "output array is read-only: it is a broadcast view");
            return -1;
        }
    }
    const char *b, *e;
    memory_extent(o->lo, b, e);
    // Only the extent of lo is compared against hi and the decorations; overlapping endpoints
    // would make one end's write overwrite the other's.
    if (overlaps(o->hi, b, e) || (o->decoration != nullptr && overlaps(o->decoration, b, e))) {
        PyErr_SetString(PyExc_ValueError, "output array shares memory between its endpoints");
        return -1;
    }
    return 0;
}

}  // namespace

const LoopTable& loops() noexcept { return *active; }
void use_loops(const LoopTable& table) noexcept { active = &table; }

// A foreign operand gives NotImplemented before out= is checked. An empty shape skips the loop but
// still returns the arrays or out. Both paths that return out add a reference to it.
PyObject* evaluate(Op op, PyObject* const* objects, std::size_t nargs, std::int64_t parameter, PyObject* out) {
    Call call;
    Shape out_shape;
    if (out != nullptr) {
        if (!is_array(out)) {
            PyErr_SetString(PyExc_TypeError, "out= must be an interval array");
            return nullptr;
        }
        out_shape = Shape::of(as_array(out)->lo);
    }
    const int status = convert_all(objects, nargs, call, out != nullptr ? &out_shape : nullptr);
    if (status < 0) return nullptr;
    if (status > 0) return not_implemented();
    if (out != nullptr && check_output(out, call.decorated, call.shape) < 0) return nullptr;

    Operand in[MAX_OPERANDS];
    Prepared keep[MAX_OPERANDS];
    for (std::size_t k = 0; k < nargs; ++k)
        if (!prepare(call.args[k], call.shape, call.decorated, in[k], keep[k])) return nullptr;
    const auto n = static_cast<std::size_t>(call.shape.size());

    if (out != nullptr && writes_directly(as_array(out), in, nargs, n)) {
        ArrayObject* o = as_array(out);
        const Output into{doubles(o->lo), doubles(o->hi),
                          o->decoration != nullptr ? static_cast<std::uint8_t*>(PyArray_DATA(o->decoration))
                                                   : nullptr};
        if (n > 0 && !run(op, in, into, n, call.decorated, parameter)) return nullptr;
        Py_INCREF(out);
        return out;
    }
    // The decoration array is made only when some operand is decorated; d stays null otherwise.
    Ref lo = new_array(call.shape, NPY_DOUBLE), hi = new_array(call.shape, NPY_DOUBLE), d;
    if (!lo || !hi) return nullptr;
    if (call.decorated) {
        d = new_array(call.shape, NPY_UINT8);
        if (!d) return nullptr;
    }
    const Output result{doubles(lo.array()), doubles(hi.array()),
                        d ? static_cast<std::uint8_t*>(PyArray_DATA(d.array())) : nullptr};
    if (n > 0 && !run(op, in, result, n, call.decorated, parameter)) return nullptr;
    // The three arrays are released to wrap, with d null for a bare result.
    if (out == nullptr) return wrap(result_class(call.decorated), lo.release(), hi.release(), d.release());
    ArrayObject* o = as_array(out);
    if (copy_into(o->lo, lo.array()) < 0 || copy_into(o->hi, hi.array()) < 0 ||
        (d && copy_into(o->decoration, d.array()) < 0))
        return nullptr;
    Py_INCREF(out);
    return out;
}

// A scalar result needs a 0-d out. A bare interval is given a new decoration, but check_output
// then demands a bare out, so only the bounds are written.
int copy_result_into(PyObject* out, PyObject* result) {
    if (!is_array(result)) {  // a scalar interval, into an array of no dimensions
        const bool decorated = is_decorated(result);
        if (check_output(out, decorated, Shape{}) < 0) return -1;
        const DecoratedInterval x = decorated ? decorated_value(result) : with_new_decoration(interval_value(result));
        ArrayObject* o = as_array(out);
        *doubles(o->lo) = x.interval.lo;
        *doubles(o->hi) = x.interval.hi;
        if (decorated)
            *static_cast<std::uint8_t*>(PyArray_DATA(o->decoration)) =
                static_cast<std::uint8_t>(decoration_value(x.decoration));
        return 0;
    }
    ArrayObject* r = as_array(result);
    if (check_output(out, r->decoration != nullptr, Shape::of(r->lo)) < 0) return -1;
    ArrayObject* o = as_array(out);
    if (copy_into(o->lo, r->lo) < 0 || copy_into(o->hi, r->hi) < 0) return -1;
    return r->decoration != nullptr ? copy_into(o->decoration, r->decoration) : 0;
}

// Decorations are ignored, since prepare is told the call is undecorated. The predicate loop
// always runs with the GIL held and without interruption checks, and an empty shape yields an
// empty bool array.
PyObject* evaluate_predicate(Predicate p, PyObject* const* objects, std::size_t nargs) {
    Call call;
    const int status = convert_all(objects, nargs, call);
    if (status < 0) return nullptr;
    if (status > 0) return not_implemented();
    Operand in[MAX_OPERANDS];
    Prepared keep[MAX_OPERANDS];
    for (std::size_t k = 0; k < nargs; ++k)
        if (!prepare(call.args[k], call.shape, false, in[k], keep[k])) return nullptr;
    Ref result = new_array(call.shape, NPY_BOOL);
    if (!result) return nullptr;
    const auto n = static_cast<std::size_t>(call.shape.size());
    if (n > 0) active->predicate[static_cast<std::size_t>(p)](in, static_cast<bool*>(PyArray_DATA(result.array())), n);
    return result.release();
}

namespace {

// A number or an array of numbers (real or complex): Python's and NumPy's,
// and any numbers.Number (Fraction, Decimal).
bool is_number(PyObject* x) {
    if (PyFloat_Check(x) || PyLong_Check(x) || PyComplex_Check(x) || PyArray_IsScalar(x, Number) ||
        PyArray_IsScalar(x, Bool))
        return true;
    if (PyArray_Check(x)) {
        const char kind = PyArray_DESCR(reinterpret_cast<PyArrayObject*>(x))->kind;
        return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f' || kind == 'c';
    }
    // Looked up once per process. If the import fails, the error is cleared and only the built-in
    // checks above apply from then on.
    static PyObject* number_class = [] {
        Ref numbers(PyImport_ImportModule("numbers"));
        PyObject* c = numbers ? PyObject_GetAttrString(numbers.get(), "Number") : nullptr;
        if (c == nullptr) PyErr_Clear();
        return c;
    }();
    const int is = number_class != nullptr ? PyObject_IsInstance(x, number_class) : 0;
    if (is < 0) PyErr_Clear();
    return is == 1;
}

bool interval_like(PyObject* x) noexcept { return is_array(x) || is_interval(x) || is_decorated(x); }
bool decorated_like(PyObject* x) noexcept { return is_decorated_array(x) || is_decorated(x); }

// All false in the broadcast shape of the operands: an interval never
// equals a number, as for the scalar classes.
PyObject* never_equal(PyObject* a, PyObject* b) {
    Shape shapes[2];
    for (int k = 0; k < 2; ++k) {
        PyObject* x = k == 0 ? a : b;
        if (is_array(x)) shapes[k] = Shape::of(as_array(x)->lo);
        else if (PyArray_Check(x)) shapes[k] = Shape::of(reinterpret_cast<PyArrayObject*>(x));
    }
    Shape s;
    if (broadcast_shapes(shapes, 2, s) < 0) return nullptr;
    Ref r = new_array(s, NPY_BOOL);
    if (!r) return nullptr;
    // NPY_BOOL elements are one byte, so s.size() bytes clear the whole array.
    std::memset(PyArray_DATA(r.array()), 0, static_cast<std::size_t>(s.size()));
    return r.release();
}

}  // namespace

// An interval compared with a number gives all false, with any other object NotImplemented, and a
// decorated operand with a bare one also NotImplemented. Two decorated operands are equal only
// where both the bounds and the decoration codes match. A scalar's code is a Python int, which
// NumPy broadcasts against the other side's uint8 array.
PyObject* evaluate_equal(PyObject* a, PyObject* b) {
    if (!interval_like(a) || !interval_like(b)) {
        if ((interval_like(a) && is_number(b)) || (interval_like(b) && is_number(a))) return never_equal(a, b);
        return not_implemented();
    }
    if (decorated_like(a) != decorated_like(b)) return not_implemented();
    PyObject* args[] = {a, b};
    Ref same(evaluate_predicate(Predicate::equal, args, 2));
    if (!same || same.get() == Py_NotImplemented || !decorated_like(a)) return same.release();
    // Decorations too: compare them through NumPy, broadcast as the intervals are.
    Ref da(is_array(a) ? Ref::borrow(as_array(a)->decoration)
                       : Ref(PyLong_FromLong(decoration_value(decorated_value(a).decoration))));
    Ref db(is_array(b) ? Ref::borrow(as_array(b)->decoration)
                       : Ref(PyLong_FromLong(decoration_value(decorated_value(b).decoration))));
    if (!da || !db) return nullptr;
    Ref equal_codes(PyObject_RichCompare(da.get(), db.get(), Py_EQ));
    if (!equal_codes) return nullptr;
    return PyNumber_InPlaceAnd(same.get(), equal_codes.get());
}

namespace {

PyObject* refuse(PyObject* value) {
    PyErr_Format(PyExc_TypeError, "contains() needs numbers or intervals, not %.200s", Py_TYPE(value)->tp_name);
    return nullptr;
}

// NotImplemented from the predicate means the value was foreign; it arrives as a new reference,
// which is dropped before the TypeError is raised.
PyObject* superset_or_refuse(PyObject* self, PyObject* value) {
    PyObject* args[] = {self, value};
    PyObject* r = evaluate_predicate(Predicate::superset, args, 2);
    if (r != Py_NotImplemented) return r;
    Py_DECREF(r);
    return refuse(value);
}

// Real numbers given as an array (or a float or NumPy scalar): each taken
// exactly (an int or a long double by the interval around it); an infinity
// or NaN lies in no element.
PyObject* contains_reals(PyObject* self, PyArrayObject* values) {
    Ref lo, hi;
    if (real_bounds(values, lo, hi) < 0) return nullptr;
    const Shape s = Shape::of(values);
    Ref real = new_array(s, NPY_BOOL);
    if (!real) return nullptr;
    double* l = doubles(lo.array());
    double* h = doubles(hi.array());
    bool* r = static_cast<bool*>(PyArray_DATA(real.array()));
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        r[i] = h[i] >= l[i] && l[i] != INF && h[i] != -INF;
        if (!r[i]) l[i] = h[i] = 0.0;
    }
    Ref enclosures(wrap(&interval_array_type, lo.release(), hi.release(), nullptr));
    if (!enclosures) return nullptr;
    Ref inside(superset_or_refuse(self, enclosures.get()));
    return inside ? PyNumber_InPlaceAnd(inside.get(), real.get()) : nullptr;
}

}  // namespace

PyObject* contains_values(PyObject* self, PyObject* value) {
    // Refused before NumPy conversion, which would otherwise turn a string into a 0-d array and
    // pass it on to the scalar class.
    if (PyUnicode_Check(value) || PyBytes_Check(value)) return refuse(value);
    // These go straight to the superset predicate, where convert encloses a Python int exactly or
    // through the scalar class.
    if (is_array(value) || is_interval(value) || is_decorated(value) || PyLong_Check(value))
        return superset_or_refuse(self, value);
    if (refuse_masked(value) < 0) return nullptr;
    Ref values(PyArray_FromAny(value, nullptr, 0, 0, 0, nullptr));
    // A real kind, including long doubles, is checked element by element.
    if (values && kind_of(values.array()) != Kind::other) return contains_reals(self, values.array());
    // A failed conversion, or a non-real array with dimensions, becomes the TypeError from refuse.
    if (!values || PyArray_NDIM(values.array()) != 0) {
        PyErr_Clear();
        return refuse(value);
    }
    // Another number (a Fraction, a Decimal): enclosed exactly by the scalar
    // class; one that is not a real (an infinity) lies in no element.
    Ref enclosure(PyObject_CallOneArg(interval_class(), value));
    if (!enclosure) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) return nullptr;
        PyErr_Clear();
        // All false in the shape of self alone: the value here is a single scalar, so it adds no
        // dimensions.
        Ref none = new_array(Shape::of(as_array(self)->lo), NPY_BOOL);
        if (none) std::memset(PyArray_DATA(none.array()), 0, static_cast<std::size_t>(PyArray_NBYTES(none.array())));
        return none.release();
    }
    return superset_or_refuse(self, enclosure.get());
}

}  // namespace varnelo::array
