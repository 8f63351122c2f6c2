/*
 * Builds the endpoint, and for decorated classes the uint8 decoration-code, arrays behind interval
 * arrays, from scalar-like elements, endpoint pairs, literals, even subdivisions, grids and
 * pickled state. Each path fills a Parts (lo, hi, optional decoration) and ends in wrap_parts.
 * Conversion errors are tagged with the flat element index through add_element_index. Pickling
 * pairs __reduce__ with the module-level _restore function, whose object set_restore_function must
 * store before any array is pickled.
 */
#include "array/construct.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "array/broadcast.hpp"
#include "array/convert.hpp"
#include "array/object.hpp"
#include "array/scalars.hpp"
#include "array/state.hpp"
#include "decorations/decoration.hpp"
#include "kernel/value.hpp"

namespace varnelo::array {

namespace {

// Raw buffers; every loop here indexes them flat from 0 to the shape's size.
double* doubles(const Ref& a) noexcept { return static_cast<double*>(PyArray_DATA(a.array())); }
std::uint8_t* codes(const Ref& a) noexcept { return static_cast<std::uint8_t*>(PyArray_DATA(a.array())); }

// A pair is a valid interval when lo <= hi and neither bound sits at the wrong infinity. For
// example, [1, 2] and [-inf, +inf] pass, while [+inf, +inf] fails, and NaN fails because every
// comparison with it is false.
bool valid(double l, double h) noexcept { return h >= l && l != INF && h != -INF; }

// `x` as a C-contiguous array of Python objects.
Ref objects(PyObject* x) {
    // PyArray_FromAny steals the descriptor reference, so none is released here. A null Ref means
    // the conversion failed and the Python error is set.
    return Ref(PyArray_FromAny(x, PyArray_DescrFromType(NPY_OBJECT), 0, 0, NPY_ARRAY_C_CONTIGUOUS, nullptr));
}

// Borrowed element references of an object array made by objects().
PyObject** items(const Ref& a) noexcept { return static_cast<PyObject**>(PyArray_DATA(a.array())); }

// A real array (of a kind other than `other`), or null.
PyArrayObject* real_array(PyObject* x) noexcept {
    // Arrays whose kind_of is Kind::other go through the per-element object path instead.
    if (!PyArray_Check(x)) return nullptr;
    auto* a = reinterpret_cast<PyArrayObject*>(x);
    return kind_of(a) == Kind::other ? nullptr : a;
}

// Returns -1 so that callers can return its result directly after the error has been tagged with
// element i.
int fail_at(const Shape& s, npy_intp i, PyObject* error_type, const char* message) {
    PyErr_SetString(error_type, message);
    add_element_index(s, i);
    return -1;
}

// Points: the elements of x, each converted as Interval(x) converts it.
int points(PyObject* x, Ref& lo, Ref& hi) {
    // Real arrays take a bulk path, which still checks each pair. Anything else is converted
    // element by element through Python objects.
    if (refuse_masked(x) < 0) return -1;
    if (PyArrayObject* a = real_array(x)) {
        if (real_bounds(a, lo, hi) < 0) return -1;
        const double* l = doubles(lo);
        const double* h = doubles(hi);
        const Shape s = Shape::of(a);
        // The first invalid pair stops the pass and is reported with its index.
        for (npy_intp i = 0, n = s.size(); i < n; ++i)
            if (!valid(l[i], h[i])) return fail_at(s, i, PyExc_ValueError, INVALID_BOUNDS);
        return 0;
    }
    // The object fallback also covers nested lists and scalars, which give a 0-d shape.
    const Ref objs = objects(x);
    if (!objs) return -1;
    const Shape s = Shape::of(objs.array());
    lo = new_array(s, NPY_DOUBLE);
    hi = new_array(s, NPY_DOUBLE);
    if (!lo || !hi) return -1;
    PyObject** o = items(objs);
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        Interval v;
        // interval_of has set the error; the index of the failing element is appended to it.
        if (interval_of(o[i], v) < 0) {
            add_element_index(s, i);
            return -1;
        }
        doubles(lo)[i] = v.lo;
        doubles(hi)[i] = v.hi;
    }
    return 0;
}

// Intervals [x, y]: each pair of elements converted as Interval(x, y)
// converts it; with `allow_empty`, the pair (+inf, -inf) is the empty set.
// Whether a is a float64 array laid out as C-contiguous native doubles.
bool plain_doubles(PyArrayObject* a) noexcept {
    // Only under these conditions can the raw buffer be read as native doubles with plain pointer
    // arithmetic.
    return PyArray_TYPE(a) == NPY_DOUBLE && PyArray_IS_C_CONTIGUOUS(a) && PyArray_ISALIGNED(a) &&
           !PyArray_ISBYTESWAPPED(a);
}

// Bounds from two float64 arrays of one shape, read, canonicalised and
// checked in one pass.
int pairs_of_doubles(PyArrayObject* a, PyArrayObject* b, bool allow_empty, Ref& lo, Ref& hi) {
    // The caller guarantees that a and b have the same shape, so no broadcasting is needed and i
    // indexes both buffers.
    const Shape s = Shape::of(a);
    lo = new_array(s, NPY_DOUBLE);
    hi = new_array(s, NPY_DOUBLE);
    if (!lo || !hi) return -1;
    const auto* x = static_cast<const double*>(PyArray_DATA(a));
    const auto* y = static_cast<const double*>(PyArray_DATA(b));
    double* l = doubles(lo);
    double* h = doubles(hi);
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        // Both bounds are passed through positive_zero before the check, so the stored values are
        // those that valid tests.
        l[i] = positive_zero(x[i]);
        h[i] = positive_zero(y[i]);
        // With allow_empty, the exact pair (+inf, -inf) is kept as the empty set. Any other pair
        // that fails valid raises, for example (2, 1) or (NaN, 0).
        if (valid(l[i], h[i]) || (allow_empty && l[i] == INF && h[i] == -INF)) continue;
        return fail_at(s, i, PyExc_ValueError, INVALID_BOUNDS);
    }
    return 0;
}

// Three paths. Two plain float64 arrays of one shape take the single pass. Other pairs of real
// arrays are broadcast. Anything else goes element by element through Python objects.
int pairs(PyObject* x, PyObject* y, bool allow_empty, Ref& lo, Ref& hi) {
    if (refuse_masked(x) < 0 || refuse_masked(y) < 0) return -1;
    PyArrayObject* a = real_array(x);
    PyArrayObject* b = real_array(y);
    if (a != nullptr && b != nullptr && plain_doubles(a) && plain_doubles(b) && Shape::of(a) == Shape::of(b))
        return pairs_of_doubles(a, b, allow_empty, lo, hi);
    // Both are real arrays, but with another dtype, layout or shape: the lower bounds of a and the
    // upper bounds of b are taken, then broadcast.
    if (a != nullptr && b != nullptr) {
        Ref al, bh;
        if (real_lower_bounds(a, al) < 0 || real_upper_bounds(b, bh) < 0) return -1;
        const Shape shapes[] = {Shape::of(a), Shape::of(b)};
        Shape s;
        // Broadcasting follows NumPy rules: for example, shapes (3,) and (2, 1) give (2, 3), while
        // (3,) and (4,) fail with the broadcast error.
        if (broadcast_shapes(shapes, 2, s) < 0) return -1;
        lo = broadcast_contiguous(al.array(), s);  // al and bh are new arrays of this call
        hi = broadcast_contiguous(bh.array(), s);
        if (!lo || !hi) return -1;
        const double* l = doubles(lo);
        const double* h = doubles(hi);
        // These bounds are not passed through positive_zero here, unlike in pairs_of_doubles.
        for (npy_intp i = 0, n = s.size(); i < n; ++i) {
            if (valid(l[i], h[i]) || (allow_empty && l[i] == INF && h[i] == -INF)) continue;
            return fail_at(s, i, PyExc_ValueError, INVALID_BOUNDS);
        }
        return 0;
    }
    // At least one operand is not a real array, so both go to object arrays and every pair is
    // converted as the scalar constructor converts it.
    Ref ox = objects(x), oy = objects(y);
    if (!ox || !oy) return -1;
    const Shape shapes[] = {Shape::of(ox.array()), Shape::of(oy.array())};
    Shape s;
    if (broadcast_shapes(shapes, 2, s) < 0) return -1;
    ox = broadcast_contiguous(ox.array(), s);
    oy = broadcast_contiguous(oy.array(), s);
    lo = new_array(s, NPY_DOUBLE);
    hi = new_array(s, NPY_DOUBLE);
    if (!ox || !oy || !lo || !hi) return -1;
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        PyObject* p = items(ox)[i];
        PyObject* q = items(oy)[i];
        Interval v;
        // Only two Python floats equal to +inf and -inf count as the empty set here. Other
        // representations of those values go to interval_of_pair.
        if (allow_empty && PyFloat_Check(p) && PyFloat_Check(q) && PyFloat_AS_DOUBLE(p) == INF &&
            PyFloat_AS_DOUBLE(q) == -INF) {
            v = EMPTY;
        } else if (interval_of_pair(p, q, v) < 0) {
            add_element_index(s, i);
            return -1;
        }
        doubles(lo)[i] = v.lo;
        doubles(hi)[i] = v.hi;
    }
    return 0;
}

// Decorated intervals of the elements of `items`, each converted as
// DecoratedInterval(x) converts it (a DecoratedInterval kept as it is), or
// as Interval(x) when bare.
int literals(PyObject* source, bool decorated, Parts& out) {
    // Arrays are used as they are. Any other source goes through PySequence_List first, so a
    // one-shot iterable is consumed once into a list.
    if (refuse_masked(source) < 0) return -1;
    Ref list = PyArray_Check(source) ? Ref::borrow(source) : Ref(PySequence_List(source));
    if (!list) return -1;
    const Ref objs = objects(list.get());
    if (!objs) return -1;
    const Shape s = Shape::of(objs.array());
    out.lo = new_array(s, NPY_DOUBLE);
    out.hi = new_array(s, NPY_DOUBLE);
    // The decoration array exists only for decorated classes, and its absence is tested only in
    // that case.
    if (decorated) out.decoration = new_array(s, NPY_UINT8);
    if (!out.lo || !out.hi || (decorated && !out.decoration)) return -1;
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        DecoratedInterval v;
        // With decorated false, only v.interval is filled, and v.decoration is never read.
        const int status = decorated ? decorated_of(items(objs)[i], v) : interval_of(items(objs)[i], v.interval);
        if (status < 0) {
            add_element_index(s, i);
            return -1;
        }
        doubles(out.lo)[i] = v.interval.lo;
        doubles(out.hi)[i] = v.interval.hi;
        if (decorated) codes(out.decoration)[i] = static_cast<std::uint8_t>(decoration_value(v.decoration));
    }
    return 0;
}

// Indexed by code, so DECORATION_NAMES[c] is the name of code c (0..4).
constexpr const char* DECORATION_NAMES[] = {"ill", "trv", "def", "dac", "com"};
// Marks an unrecognised name or integer. check_decorations rejects it, because it is above 4.
constexpr std::uint8_t NO_CODE = 255;

// Decoration codes from names or integer codes, broadcast to `shape`;
// `given` keeps the decorations as given (broadcast too), for error texts.
int decoration_codes(PyObject* decorations, const Shape& shape, Ref& out, Ref& given) {
    // The result holds codes 0..4 or NO_CODE; validity against the intervals is left to
    // check_decorations.
    if (refuse_masked(decorations) < 0) return -1;
    // No dtype is forced, so the array's kind decides whether names or integers are expected.
    Ref d(PyArray_FromAny(decorations, nullptr, 0, 0, 0, nullptr));
    if (!d) return -1;
    const char kind = PyArray_DESCR(d.array())->kind;
    const bool names = kind == 'U' || kind == 'S' || kind == 'O';
    // An empty array skips the kind test, so an empty float array is accepted when it broadcasts.
    if (!names && kind != 'i' && kind != 'u' && PyArray_SIZE(d.array()) != 0) {
        PyErr_SetString(PyExc_TypeError, "decorations must be names or integer codes");
        return -1;
    }
    given = objects(d.get());
    if (!given) return -1;
    const Shape shapes[] = {Shape::of(given.array()), shape};
    Shape s;
    if (broadcast_shapes(shapes, 2, s) < 0) return -1;
    // Decorations may only be stretched to the intervals' shape, never enlarge it. For example,
    // decorations of shape (2, 3) against intervals of shape (3,) broadcast to (2, 3), which
    // differs, so they are refused.
    if (!(s == shape)) {
        PyErr_SetString(PyExc_ValueError, "decorations do not broadcast to the intervals' shape");
        return -1;
    }
    given = broadcast_contiguous(given.array(), shape);
    out = new_array(shape, NPY_UINT8);
    if (!given || !out) return -1;
    for (npy_intp i = 0, n = shape.size(); i < n; ++i) {
        PyObject* item = items(given)[i];
        std::uint8_t code = NO_CODE;
        // Bytes are decoded as ASCII with replacement, so non-ASCII bytes can never match a name
        // and leave NO_CODE.
        if (PyUnicode_Check(item) || PyBytes_Check(item)) {
            Ref text = PyBytes_Check(item) ? Ref(PyUnicode_DecodeASCII(PyBytes_AS_STRING(item), PyBytes_GET_SIZE(item),
                                                                        "replace"))
                                           : Ref::borrow(item);
            if (!text) return -1;
            for (std::uint8_t c = 0; c < 5; ++c)
                if (PyUnicode_CompareWithASCIIString(text.get(), DECORATION_NAMES[c]) == 0) code = c;
        } else if (!names && PyLong_Check(item)) {
            // An overflowing int such as 2**70 has its error cleared and stays NO_CODE, to be
            // reported by check_decorations.
            const long v = PyLong_AsLong(item);
            if (v == -1 && PyErr_Occurred()) PyErr_Clear();
            if (v >= 0 && v <= 4) code = static_cast<std::uint8_t>(v);
        }
        codes(out)[i] = code;
    }
    return 0;
}

// The decorations checked against the intervals as DecoratedInterval.from_parts
// checks them, which also gives the error of the first bad element.
int check_decorations(const Ref& lo, const Ref& hi, const Ref& codes_array, const Ref& given) {
    const Shape s = Shape::of(lo.array());
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        const Interval x{doubles(lo)[i], doubles(hi)[i]};
        const std::uint8_t c = codes(codes_array)[i];
        // Codes 0 and 1 fit any interval, codes 2 and 3 need a nonempty one, and code 4 needs
        // is_common. For example, code 2 on the empty set fails, and NO_CODE (255) fails every
        // branch.
        const bool ok = c <= 1 || (c <= 3 && !is_empty(x)) || (c == 4 && is_common(x));
        if (ok) continue;
        // On a bad element, the scalar DecoratedInterval.from_parts is called with the same
        // interval and name, so the user sees its error. If that call unexpectedly succeeds, a
        // generic ValueError is set instead. Any failure in building the element or name leaves
        // that error in place.
        Ref element(new_interval(x));
        Ref name(!element                ? nullptr
                 : c < 5                 ? PyUnicode_FromString(DECORATION_NAMES[c])
                                         : PyObject_Str(items(given)[i]));
        Ref check(name ? PyObject_CallMethod(decorated_class(), "from_parts", "OO", element.get(), name.get())
                       : nullptr);
        if (check) PyErr_SetString(PyExc_ValueError, "invalid decoration");
        add_element_index(s, i);
        return -1;
    }
    return 0;
}

// Only IntervalArray or its subclasses may be named by _restore and _wrap, since wrap builds
// objects of that layout.
PyTypeObject* class_argument(PyObject* cls) noexcept {
    if (PyType_Check(cls) && PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), &interval_array_type))
        return reinterpret_cast<PyTypeObject*>(cls);
    PyErr_SetString(PyExc_TypeError, "expected a subclass of IntervalArray");
    return nullptr;
}

// Hands the three references over to wrap; for a bare class, decoration is a null Ref.
PyObject* wrap_parts(PyTypeObject* type, Parts& p) {
    return wrap(type, p.lo.release(), p.hi.release(), p.decoration.release());
}

// A class method receives the class itself as cls, so the cast to a type object holds.
PyObject* from_literals(PyObject* cls, PyObject* source) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    Parts p;
    if (literals(source, is_decorated_class(type), p) < 0) return nullptr;
    return wrap_parts(type, p);
}

PyObject* from_endpoints(PyObject* cls, PyObject* args, PyObject* kwds) {
    static const char* keywords[] = {"lo", "hi", "decoration", nullptr};
    PyObject *lo, *hi, *decoration = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "OO|O:from_endpoints", const_cast<char**>(keywords), &lo, &hi,
                                     &decoration))
        return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    Parts p;
    // Unlike construct, from_endpoints accepts (+inf, -inf) as the empty set, making it the
    // inverse of .lo and .hi.
    if (pairs(lo, hi, true, p.lo, p.hi) < 0) return nullptr;
    if (is_decorated_class(type)) {
        if (decoration == Py_None) {
            // Without explicit decorations, each element gets the decoration that new_decoration
            // gives its interval.
            p.decoration = new_decorations(p.lo.array(), p.hi.array());
        } else {
            Ref given;
            if (decoration_codes(decoration, Shape::of(p.lo.array()), p.decoration, given) < 0 ||
                check_decorations(p.lo, p.hi, p.decoration, given) < 0)
                return nullptr;
        }
        // Catches a failure of new_decorations; the explicit path has already returned on error.
        if (!p.decoration) return nullptr;
    } else if (decoration != Py_None) {
        PyErr_SetString(PyExc_TypeError, "a bare interval array takes no decorations");
        return nullptr;
    }
    return wrap_parts(type, p);
}

PyObject* from_parts(PyObject* cls, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_SetString(PyExc_TypeError, "from_parts() takes an IntervalArray and its decorations");
        return nullptr;
    }
    // Only a bare IntervalArray may be paired; a decorated one is refused.
    if (!is_array(args[0]) || is_decorated_array(args[0])) {
        PyErr_SetString(PyExc_TypeError, "from_parts() needs an IntervalArray");
        return nullptr;
    }
    ArrayObject* bare = as_array(args[0]);
    // The endpoint arrays are borrowed, so the new decorated array shares them with the bare one,
    // and only the decorations are new.
    Parts p{Ref::borrow(bare->lo), Ref::borrow(bare->hi), {}};
    Ref given;
    if (decoration_codes(args[1], Shape::of(bare->lo), p.decoration, given) < 0 ||
        check_decorations(p.lo, p.hi, p.decoration, given) < 0)
        return nullptr;
    return wrap_parts(reinterpret_cast<PyTypeObject*>(cls), p);
}

// Cut k is the weighted mean (a/n)(n - k) + (b/n)k, which never forms b - a
// (that overflows for wide ranges): each product stays below MAXD, and the
// sum can overflow only where the cut lies within rounding of MAXD. Clamped
// to [a, b] and made monotone, with both ends exact, the cuts tile [a, b]
// exactly with n valid adjacent pieces: piece k is [l[k], h[k]].
void cut(double a, double b, Py_ssize_t n, double* l, double* h) noexcept {
    // Worked example: a = 0, b = 1, n = 4 gives a_part = 0 and b_part = 0.25. The cuts are 0.25,
    // 0.5 and 0.75, and the last is exactly 1, so the pieces are [0, .25], [.25, .5], [.5, .75]
    // and [.75, 1]. For a = -MAXD, b = MAXD, n = 2, the first cut is -MAXD/2 + MAXD/2 = 0.
    const auto pieces = static_cast<double>(n);
    const double a_part = a / pieces, b_part = b / pieces;
    double previous = a;
    for (Py_ssize_t k = 1; k <= n; ++k) {
        const auto weight = static_cast<double>(k);
        // The last cut is set to b itself, so rounding cannot leave a gap at the top.
        double cut = k == n ? b : a_part * (pieces - weight) + b_part * weight;
        // fmax with the previous cut keeps pieces nonempty and adjacent, and fmin with b keeps
        // them inside [a, b]. Each piece starts where the previous one ended.
        cut = positive_zero(std::fmin(std::fmax(cut, previous), b));
        l[k - 1] = previous;
        h[k - 1] = cut;
        previous = cut;
    }
}

// A count of pieces: a positive int (NumPy's ints too), else -1 with the error.
Py_ssize_t piece_count(PyObject* count) {
    // bool is refused even though it is an int subclass. Floats and other non-integers reach the n
    // < 1 test as 0 and get the positive-int error.
    const bool integer = (PyLong_Check(count) && !PyBool_Check(count)) || PyArray_IsScalar(count, Integer);
    // Counts beyond Py_ssize_t raise OverflowError instead of being clipped.
    const Py_ssize_t n = integer ? PyNumber_AsSsize_t(count, PyExc_OverflowError) : 0;
    if (n == -1 && PyErr_Occurred()) return -1;
    if (n < 1) {
        PyErr_SetString(PyExc_ValueError, "the number of pieces must be a positive int");
        return -1;
    }
    return n;
}

PyObject* subdivide(PyObject* cls, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3) {
        PyErr_SetString(PyExc_TypeError, "subdivide() takes a, b and the number of pieces n");
        return nullptr;
    }
    const Py_ssize_t n = piece_count(args[2]);
    if (n < 0) return nullptr;
    Interval whole;
    // a and b are converted as the two-argument scalar constructor converts them, which also
    // validates them.
    if (interval_of_pair(args[0], args[1], whole) < 0) return nullptr;
    if (!std::isfinite(whole.lo) || !std::isfinite(whole.hi)) {
        PyErr_SetString(PyExc_ValueError, "subdivide requires finite bounds");
        return nullptr;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    Shape s;
    // A 1-D array of n pieces.
    s.ndim = 1;
    s.dims[0] = n;
    Parts p{new_array(s, NPY_DOUBLE), new_array(s, NPY_DOUBLE), {}};
    if (!p.lo || !p.hi) return nullptr;
    cut(whole.lo, whole.hi, n, doubles(p.lo), doubles(p.hi));
    if (is_decorated_class(type)) {
        p.decoration = new_decorations(p.lo.array(), p.hi.array());
        if (!p.decoration) return nullptr;
    }
    return wrap_parts(type, p);
}

// Side `item` of a box for grid(): an (lo, hi) pair or a scalar interval,
// finite and nonempty; -1 with the error.
int box_side(PyObject* item, Py_ssize_t j, Interval& side) {
    // Scalar intervals are taken directly. Anything else must be a sequence of exactly two items,
    // converted as a pair.
    if (is_interval(item)) {
        if (interval_of(item, side) < 0) return -1;
    } else {
        Ref pair(PySequence_Fast(item, "grid(): each side of the box is an (lo, hi) pair or an Interval"));
        if (!pair) return -1;
        if (PySequence_Fast_GET_SIZE(pair.get()) != 2) {
            PyErr_Format(PyExc_ValueError, "grid(): side %zd of the box is not an (lo, hi) pair", j);
            return -1;
        }
        if (interval_of_pair(PySequence_Fast_GET_ITEM(pair.get(), 0), PySequence_Fast_GET_ITEM(pair.get(), 1),
                             side) < 0)
            return -1;
    }
    if (!std::isfinite(side.lo) || !std::isfinite(side.hi)) {
        PyErr_Format(PyExc_ValueError, "grid(): side %zd of the box must be finite and nonempty", j);
        return -1;
    }
    return 0;
}

// The boxes of a grid over an n-dimensional box, as an (N, n) array in C
// order (the last side varies fastest): side j cut as subdivide cuts it, so
// neighbouring boxes share a face and their union is exactly the box.
PyObject* grid_of(PyObject* cls, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_SetString(PyExc_TypeError, "grid() takes a box (a sequence of (lo, hi) pairs) and the pieces per side");
        return nullptr;
    }
    // A decorated array, or an array that is not 1-D, is refused. A 1-D bare array goes on to the
    // sequence handling below.
    if (is_array(args[0]) && (is_decorated_array(args[0]) || PyArray_NDIM(as_array(args[0])->lo) != 1)) {
        PyErr_SetString(PyExc_ValueError, "grid(): a box given as an array is a 1-D IntervalArray, one element a side");
        return nullptr;
    }
    std::vector<Interval> sides;
    Ref items(PySequence_Fast(args[0], "grid(): the box is a sequence of (lo, hi) pairs"));
    if (!items) return nullptr;
    for (Py_ssize_t j = 0; j < PySequence_Fast_GET_SIZE(items.get()); ++j) {
        Interval side;
        if (box_side(PySequence_Fast_GET_ITEM(items.get(), j), j, side) < 0) return nullptr;
        sides.push_back(side);
    }
    const auto n = static_cast<Py_ssize_t>(sides.size());
    if (n == 0) {
        PyErr_SetString(PyExc_ValueError, "grid(): the box has no sides");
        return nullptr;
    }
    std::vector<Py_ssize_t> counts;
    // A sequence gives one count per side and must match the number of sides; otherwise one count
    // is used for every side.
    if (PySequence_Check(args[1])) {
        Ref items(PySequence_Fast(args[1], "grid(): the pieces per side are an int or a sequence of ints"));
        if (!items) return nullptr;
        if (PySequence_Fast_GET_SIZE(items.get()) != n) {
            PyErr_Format(PyExc_ValueError, "grid(): %zd counts of pieces for a box of %zd sides",
                         PySequence_Fast_GET_SIZE(items.get()), n);
            return nullptr;
        }
        for (Py_ssize_t j = 0; j < n; ++j) {
            const Py_ssize_t k = piece_count(PySequence_Fast_GET_ITEM(items.get(), j));
            if (k < 0) return nullptr;
            counts.push_back(k);
        }
    } else {
        const Py_ssize_t k = piece_count(args[1]);
        if (k < 0) return nullptr;
        counts.assign(static_cast<std::size_t>(n), k);
    }
    // The products are checked before they are formed. For example, with counts (2, 3), total is
    // 6; any count that would push total past NPY_MAX_INTP is refused.
    npy_intp total = 1;
    for (const Py_ssize_t k : counts) {
        if (total > NPY_MAX_INTP / k) {
            PyErr_SetString(PyExc_ValueError, "grid(): too many boxes");
            return nullptr;
        }
        total *= k;
    }
    // Each output array holds total * n doubles, so that product must fit as well.
    if (total > NPY_MAX_INTP / n) {
        PyErr_SetString(PyExc_ValueError, "grid(): too many boxes");
        return nullptr;
    }
    // The pieces of each side, one after the other.
    std::vector<double> lows, highs;
    std::vector<std::size_t> first;
    for (Py_ssize_t j = 0; j < n; ++j) {
        const std::size_t k = static_cast<std::size_t>(counts[static_cast<std::size_t>(j)]);
        first.push_back(lows.size());
        lows.resize(lows.size() + k);
        highs.resize(highs.size() + k);
        const Interval& s = sides[static_cast<std::size_t>(j)];
        cut(s.lo, s.hi, static_cast<Py_ssize_t>(k), lows.data() + first.back(), highs.data() + first.back());
    }
    Shape s;
    s.ndim = 2;
    s.dims[0] = total;
    s.dims[1] = n;
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    Parts p{new_array(s, NPY_DOUBLE), new_array(s, NPY_DOUBLE), {}};
    if (!p.lo || !p.hi) return nullptr;
    double* l = doubles(p.lo);
    double* h = doubles(p.hi);
    // Row r is read as a mixed-radix number whose last digit is side n-1. With counts (2, 3), r =
    // 4 gives 4 % 3 = 1 for side 1, then rest 1 and 1 % 2 = 1 for side 0.
    for (npy_intp r = 0; r < total; ++r) {
        npy_intp rest = r;
        for (Py_ssize_t j = n - 1; j >= 0; --j) {
            const auto k = static_cast<npy_intp>(counts[static_cast<std::size_t>(j)]);
            const std::size_t piece = first[static_cast<std::size_t>(j)] + static_cast<std::size_t>(rest % k);
            rest /= k;
            l[r * n + j] = lows[piece];
            h[r * n + j] = highs[piece];
        }
    }
    if (is_decorated_class(type)) {
        p.decoration = new_decorations(p.lo.array(), p.hi.array());
        if (!p.decoration) return nullptr;
    }
    return wrap_parts(type, p);
}

// The vectors in grid_of can throw std::bad_alloc. It is turned into a Python MemoryError here, so
// no C++ exception leaves the method.
PyObject* grid(PyObject* cls, PyObject* const* args, Py_ssize_t nargs) {
    try {
        return grid_of(cls, args, nargs);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// Pickle calls restore(type, lo, hi[, decoration]) with these arguments, giving four for decorated
// arrays and three for bare ones.
PyObject* reduce(PyObject* self, PyObject*) {
    ArrayObject* a = as_array(self);
    Ref lo(PyArray_View(a->lo, nullptr, nullptr)), hi(PyArray_View(a->hi, nullptr, nullptr));
    if (!lo || !hi) return nullptr;
    Ref d;
    if (a->decoration != nullptr) {
        d = Ref(PyArray_View(a->decoration, nullptr, nullptr));
        if (!d) return nullptr;
    }
    PyObject* restore = restore_function();
    if (d) return Py_BuildValue("(O(OOOO))", restore, Py_TYPE(self), lo.get(), hi.get(), d.get());
    return Py_BuildValue("(O(OOO))", restore, Py_TYPE(self), lo.get(), hi.get());
}

// Unpickling: the stored arrays made canonical as the scalar classes'
// __setstate__ makes a state (NaN, lo > hi, [+-inf, +-inf] give the empty
// set; -0 gives +0; a code outside 0..4 gives ill), under the pickled class.
PyObject* restore(PyObject*, PyObject* args) {
    PyObject *cls, *lo, *hi, *decoration = Py_None;
    if (!PyArg_ParseTuple(args, "OOO|O:_restore", &cls, &lo, &hi, &decoration)) return nullptr;
    PyTypeObject* type = class_argument(cls);
    if (type == nullptr) return nullptr;
    // ENSURECOPY keeps the canonicalising writes below from touching the caller's arrays, and
    // FORCECAST accepts any numeric dtype.
    const int flags = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ENSURECOPY | NPY_ARRAY_FORCECAST;
    Parts p{Ref(PyArray_FromAny(lo, PyArray_DescrFromType(NPY_DOUBLE), 0, 0, flags, nullptr)),
            Ref(PyArray_FromAny(hi, PyArray_DescrFromType(NPY_DOUBLE), 0, 0, flags, nullptr)), {}};
    if (!p.lo || !p.hi) return nullptr;
    const Shape s = Shape::of(p.lo.array());
    const bool decorated = is_decorated_class(type);
    Ref stored;  // the pickled codes, as integers
    if (decorated && decoration != Py_None) {
        stored = Ref(PyArray_FromAny(decoration, nullptr, 0, 0, 0, nullptr));
        if (!stored) return nullptr;
        const char kind = PyArray_DESCR(stored.array())->kind;
        // Only bool and integer codes are read; another kind leaves a null Ref without an error,
        // which the shape test below turns into the pickle error.
        stored = kind == 'b' || kind == 'i' || kind == 'u'
                     ? Ref(PyArray_FromAny(stored.get(), PyArray_DescrFromType(NPY_INT64), 0, 0, flags, nullptr))
                     : Ref();
        p.decoration = stored ? new_array(Shape::of(stored.array()), NPY_UINT8) : Ref();
    }
    // A missing or mismatched array, along with TypeError and ValueError from the conversions,
    // becomes one ValueError. Other errors, such as MemoryError, are kept.
    if (!(Shape::of(p.hi.array()) == s) || (decorated && (!p.decoration || !(Shape::of(p.decoration.array()) == s)))) {
        if (!PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "invalid interval-array pickle");
        }
        return nullptr;
    }
    for (npy_intp i = 0, n = s.size(); i < n; ++i) {
        const Interval x = restored_interval(doubles(p.lo)[i], doubles(p.hi)[i]);
        doubles(p.lo)[i] = x.lo;
        doubles(p.hi)[i] = x.hi;
        if (!decorated) continue;
        // stored was cast to C-contiguous int64 with the same flags, so it can be read flat by i.
        const std::int64_t code = static_cast<const std::int64_t*>(PyArray_DATA(stored.array()))[i];
        codes(p.decoration)[i] = restored_decoration(code);
    }
    return wrap_parts(type, p);
}

// _wrap(cls, lo, hi, decoration=None): an interval array taking over the
// given arrays as they are (float64 endpoints of one shape, valid intervals,
// not shared with anything but interval arrays, and uint8 codes for a
// decorated class), for the package's own functions.
PyObject* wrap_arrays(PyObject*, PyObject* args) {
    // Only alignment is requested, so float64 arrays are taken as they are, without copy or checks
    // of the endpoint values.
    PyObject *cls, *lo, *hi, *decoration = Py_None;
    if (!PyArg_ParseTuple(args, "OOO|O:_wrap", &cls, &lo, &hi, &decoration)) return nullptr;
    PyTypeObject* type = class_argument(cls);
    if (type == nullptr) return nullptr;
    const int flags = NPY_ARRAY_ALIGNED;
    Parts p{Ref(PyArray_FromAny(lo, PyArray_DescrFromType(NPY_DOUBLE), 0, 0, flags, nullptr)),
            Ref(PyArray_FromAny(hi, PyArray_DescrFromType(NPY_DOUBLE), 0, 0, flags, nullptr)), {}};
    if (!p.lo || !p.hi) return nullptr;
    // The same object passed for lo and hi would make both fields one array, so hi gets its own
    // copy.
    if (p.lo.get() == p.hi.get()) p.hi = Ref(PyArray_NewCopy(p.lo.array(), NPY_CORDER));
    if (is_decorated_class(type)) {
        p.decoration = decoration == Py_None
                           ? new_decorations(p.lo.array(), p.hi.array())
                           : Ref(PyArray_FromAny(decoration, PyArray_DescrFromType(NPY_UINT8), 0, 0, flags, nullptr));
        if (!p.decoration) return nullptr;
    }
    const Shape s = Shape::of(p.lo.array());
    // !p.hi also covers a failed copy above.
    if (!p.hi || !(Shape::of(p.hi.array()) == s) || (p.decoration && !(Shape::of(p.decoration.array()) == s))) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "endpoint arrays of different shapes");
        return nullptr;
    }
    return wrap_parts(type, p);
}

// Owned reference to the module's _restore, null until set_restore_function succeeds.
PyObject* restore_object = nullptr;

}  // namespace

// The shape comes from lo, and hi is broadcast to it; each code is the one new_decoration gives
// that interval.
Ref new_decorations(PyArrayObject* lo, PyArrayObject* hi) {
    const Shape s = Shape::of(lo);
    Ref d = new_array(s, NPY_UINT8);
    if (!d) return d;
    const Ref l = broadcast_contiguous(lo, s), h = broadcast_contiguous(hi, s);
    if (!l || !h) return {};
    for (npy_intp i = 0, n = s.size(); i < n; ++i)
        codes(d)[i] = static_cast<std::uint8_t>(decoration_value(new_decoration({doubles(l)[i], doubles(h)[i]})));
    return d;
}

// An interval array with hi None shares its arrays, and reuses its decorations or computes new
// ones when it was bare. Otherwise, points or pairs convert the input, with (+inf, -inf) refused,
// and decorated results get new decorations.
int construct(PyObject* lo, PyObject* hi, bool decorated, Parts& out) {
    if (hi == Py_None && is_array(lo)) {
        ArrayObject* a = as_array(lo);
        out.lo = Ref::borrow(a->lo);
        out.hi = Ref::borrow(a->hi);
        if (!decorated) return 0;
        out.decoration = a->decoration != nullptr ? Ref::borrow(a->decoration) : new_decorations(a->lo, a->hi);
        return out.decoration ? 0 : -1;
    }
    if ((hi == Py_None ? points(lo, out.lo, out.hi) : pairs(lo, hi, false, out.lo, out.hi)) < 0) return -1;
    if (decorated) {
        out.decoration = new_decorations(out.lo.array(), out.hi.array());
        if (!out.decoration) return -1;
    }
    return 0;
}

// Borrowed; null before set_restore_function has run.
PyObject* restore_function() noexcept { return restore_object; }

PyMethodDef construction_functions[] = {
    {"_restore", restore, METH_VARARGS,
     "_restore(cls, lo, hi, decoration=None, /)\n--\n\nAn interval array from its pickled arrays."},
    {"_wrap", wrap_arrays, METH_VARARGS,
     "_wrap(cls, lo, hi, decoration=None, /)\n--\n\nAn interval array taking over valid endpoint arrays."},
    {nullptr, nullptr, 0, nullptr},
};

// The module must already hold the _restore attribute from construction_functions when this runs;
// the reference obtained is kept for the module's life.
int set_restore_function(PyObject* module) {
    restore_object = PyObject_GetAttrString(module, "_restore");
    return restore_object != nullptr ? 0 : -1;
}

// Class methods shared by bare and decorated classes, plus __reduce__ on instances.
PyMethodDef construction_methods[] = {
    {"from_literals", reinterpret_cast<PyCFunction>(from_literals), METH_O | METH_CLASS,
     "from_literals($type, items, /)\n--\n\n"
     "An array from interval literals or scalar intervals, one per element (nested\n"
     "sequences give more dimensions), each converted as the scalar class converts it."},
    {"from_endpoints", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(from_endpoints)),
     METH_VARARGS | METH_KEYWORDS | METH_CLASS,
     "from_endpoints($type, /, lo, hi, decoration=None)\n--\n\n"
     "An array from its endpoint arrays, as the (lo, hi) constructor makes one, where\n"
     "also the pair (inf, -inf) stands for the empty set: the inverse of .lo and .hi.\n"
     "A decorated array takes decoration names or codes (as from_parts), or gets\n"
     "the new decorations."},
    {"subdivide", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(subdivide)), METH_FASTCALL | METH_CLASS,
     "subdivide($type, a, b, n, /)\n--\n\n"
     "n adjacent pieces whose union is exactly [a, b], for finite a <= b."},
    {"grid", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(grid)), METH_FASTCALL | METH_CLASS,
     "grid($type, box, n, /)\n--\n\n"
     "The boxes of a grid over a box of finite sides, as an array of shape (N, d) for\n"
     "Function(boxes): box is a sequence of d (lo, hi) pairs or intervals, n the\n"
     "pieces per side (an int, or one int per side), N the product of the counts.\n"
     "Each side is cut as subdivide cuts it; rows run in C order (the last side\n"
     "varies fastest, as np.meshgrid(..., indexing='ij')), neighbouring boxes share\n"
     "a face, and their union is exactly the box."},
    {"__reduce__", reduce, METH_NOARGS, "__reduce__($self, /)\n--\n\nPickling: the endpoint (and decoration) arrays."},
    {nullptr, nullptr, 0, nullptr},
};

// Registered only on the decorated class, since from_parts takes a bare array and returns one with
// decorations.
PyMethodDef decorated_construction_methods[] = {
    {"from_parts", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(from_parts)), METH_FASTCALL | METH_CLASS,
     "from_parts($type, intervals, decorations, /)\n--\n\n"
     "Pair a bare array with decorations (names or codes 0 to 4, broadcast), checked\n"
     "as DecoratedInterval.from_parts checks them."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace varnelo::array
