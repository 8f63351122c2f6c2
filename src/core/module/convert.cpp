#include "module/convert.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "kernel/next.hpp"
#include "kernel/power.hpp"
#include "module/instance.hpp"
#include "text/literal.hpp"
#include "text/number.hpp"

namespace py = pybind11;

namespace varnelo::module {

PyTypeObject* interval_type = nullptr;
PyTypeObject* decorated_type = nullptr;

const Interval& interval_of(py::handle h) { return value_of<Interval>(h.ptr()); }
const DecoratedInterval& decorated_of(py::handle h) { return value_of<DecoratedInterval>(h.ptr()); }

double float_conversion(py::handle obj) { return py::cast<double>(obj); }

std::optional<double> exact_small_int(PyObject* n) noexcept {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(n, &overflow);
    constexpr long long EXACT_INT_MAX = 1LL << 53;
    if (overflow != 0 || v < -EXACT_INT_MAX || v > EXACT_INT_MAX) return std::nullopt;
    if (v == -1 && PyErr_Occurred()) return std::nullopt;
    return static_cast<double>(v);
}

Interval int_enclosure(py::handle n) {
    // Fast path: integers of at most 53 bits are exact doubles.
    if (const auto d = exact_small_int(n.ptr())) return {positive_zero(*d), positive_zero(*d)};
    if (PyErr_Occurred()) throw py::error_already_set();
    const double d = PyLong_AsDouble(n.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        const py::int_ zero(0);
        const int nonnegative = PyObject_RichCompareBool(n.ptr(), zero.ptr(), Py_GE);
        if (nonnegative < 0) throw py::error_already_set();
        return nonnegative ? Interval{MAXD, INF} : Interval{-INF, -MAXD};
    }
    const py::object m = py::reinterpret_steal<py::object>(PyLong_FromDouble(d));
    if (!m) throw py::error_already_set();
    const int above = PyObject_RichCompareBool(n.ptr(), m.ptr(), Py_GT);
    if (above < 0) throw py::error_already_set();
    if (above) return make_interval(d, next_up(d));
    const int below = PyObject_RichCompareBool(n.ptr(), m.ptr(), Py_LT);
    if (below < 0) throw py::error_already_set();
    if (below) return make_interval(next_down(d), d);
    return {positive_zero(d), positive_zero(d)};
}

namespace {

// The class `name` of the module `module` when that module has been imported
// (a value of the class cannot exist before), else null. Found once, then
// kept.
struct ImportedClass {
    const char* module;
    const char* name;
    PyObject* type = nullptr;

    bool holds(PyObject* x) {
        if (type == nullptr) {
            PyObject* m = PyImport_GetModule(py::str(module).ptr());
            if (m == nullptr) {
                if (PyErr_Occurred()) throw py::error_already_set();
                return false;
            }
            type = PyObject_GetAttrString(m, name);
            Py_DECREF(m);
            if (type == nullptr) throw py::error_already_set();
            if (!PyType_Check(type)) {
                Py_CLEAR(type);
                return false;
            }
        }
        return PyObject_TypeCheck(x, reinterpret_cast<PyTypeObject*>(type));
    }

    // The class's own method `method` on x (not a subclass's override).
    py::object call(const char* method, py::handle x) const {
        return py::reinterpret_borrow<py::object>(type).attr(method)(x);
    }
};

ImportedClass fraction_class{"fractions", "Fraction"};
ImportedClass decimal_class{"decimal", "Decimal"};
ImportedClass longdouble_class{"numpy", "longdouble"};

// Tightest interval containing p / q for Python ints p and q > 0: Python's
// int division rounds to nearest (an OverflowError beyond the binary64
// range), and the exact comparison of p with d * q tells the side.
Interval rational_enclosure(const py::object& p, const py::object& q) {
    PyObject* quotient = PyNumber_TrueDivide(p.ptr(), q.ptr());
    if (quotient == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
        PyErr_Clear();
        return p > py::int_(0) ? Interval{MAXD, INF} : Interval{-INF, -MAXD};
    }
    const double d = PyFloat_AsDouble(quotient);
    Py_DECREF(quotient);
    if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    const py::tuple ratio = py::float_(d).attr("as_integer_ratio")();  // d = a / b
    const py::object a = ratio[0], b = ratio[1];
    const py::object lhs = p * b, rhs = a * q;
    if (lhs > rhs) return make_interval(d, next_up(d));
    if (lhs < rhs) return make_interval(next_down(d), d);
    return {positive_zero(d), positive_zero(d)};
}

// Tightest interval containing the number a text of the literal grammar
// denotes (the text is known to be one).
Interval number_enclosure(const std::string& text) {
    const NumberBounds b = convert_number(scan_number(text));
    if (!b.ok) throw std::logic_error("not a number text: " + text);
    return make_interval(b.lower, b.upper);
}

std::string_view utf8_view(py::handle text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
}

// ValueError "<prefix><text>'", quoting the text as the caller gave it. The
// message is formed from the Python str itself: a C string would end at the
// first NUL of the text.
[[noreturn]] void raise_malformed(const char* prefix, py::handle text) {
    PyObject* message = PyUnicode_FromFormat("%s%U'", prefix, text.ptr());
    if (message != nullptr) {
        PyErr_SetObject(PyExc_ValueError, message);
        Py_DECREF(message);
    }
    throw py::error_already_set();
}

}  // namespace

std::optional<Interval> exact_enclosure(py::handle x) {
    PyObject* obj = x.ptr();
    if (PyLong_Check(obj)) return int_enclosure(x);
    if (PyFloat_Check(obj)) return std::nullopt;
    if (PyIndex_Check(obj)) {
        // An object whose __index__ declines (a NumPy float array of one
        // element) keeps the float conversion.
        const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(obj));
        if (n) return int_enclosure(n);
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        return std::nullopt;
    }
    if (fraction_class.holds(obj)) {
        const py::tuple ratio = fraction_class.call("as_integer_ratio", x);
        return rational_enclosure(ratio[0], ratio[1]);
    }
    if (decimal_class.holds(obj)) {
        // The decimal's own digits: its str is a number text of the literal
        // grammar ("-1.25E+400").
        if (!decimal_class.call("is_finite", x).cast<bool>()) return std::nullopt;
        return number_enclosure(decimal_class.call("__str__", x).cast<std::string>());
    }
    if (longdouble_class.holds(obj)) {
        // A finite value is a dyadic rational; infinities and NaN have no ratio.
        py::tuple ratio;
        try {
            ratio = longdouble_class.call("as_integer_ratio", x);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_OverflowError) && !e.matches(PyExc_ValueError)) throw;
            return std::nullopt;
        }
        return rational_enclosure(ratio[0], ratio[1]);
    }
    return std::nullopt;
}

Interval parse_literal_or_raise(py::handle text) {
    if (const auto x = parse_interval_literal(utf8_view(text))) return *x;
    raise_malformed("malformed interval literal: '", text);
}

DecoratedInterval parse_decorated_literal_or_raise(py::handle text) {
    try {
        return parse_decorated_literal(utf8_view(text));
    } catch (const std::invalid_argument&) {
        raise_malformed("malformed decorated interval literal: '", text);
    }
}

Interval interval_from_args(py::handle lo, py::handle hi) {
    if (hi.is_none()) {
        if (PyUnicode_Check(lo.ptr())) return parse_literal_or_raise(lo);
        if (is_interval(lo)) return interval_of(lo);
        if (const auto x = exact_enclosure(lo)) return *x;
        const double x = float_conversion(lo);
        if (!std::isfinite(x)) throw py::value_error(INVALID_BOUNDS);
        return {positive_zero(x), positive_zero(x)};
    }
    const auto lo_exact = exact_enclosure(lo);
    const double l = lo_exact ? lo_exact->lo : float_conversion(lo);
    const auto hi_exact = exact_enclosure(hi);
    const double h = hi_exact ? hi_exact->hi : float_conversion(hi);
    if (h == -INF || l == INF || !(h >= l)) throw py::value_error(INVALID_BOUNDS);
    return {positive_zero(l), positive_zero(h)};
}

DecoratedInterval decorated_from_args(py::handle lo, py::handle hi) {
    if (hi.is_none() && PyUnicode_Check(lo.ptr())) return parse_decorated_literal_or_raise(lo);
    return with_new_decoration(interval_from_args(lo, hi));
}

namespace {

// Sets x to an exact float, or to an exact int of at most 53 bits (an exact
// double); false for any other object.
bool plain_number(PyObject* obj, double& x) noexcept {
    if (PyFloat_CheckExact(obj)) {
        x = PyFloat_AS_DOUBLE(obj);
        return true;
    }
    if (!PyLong_CheckExact(obj)) return false;
    const auto n = exact_small_int(obj);  // cannot fail on an exact int
    if (n) x = *n;
    return n.has_value();
}

// The UTF-8 text of an exact str; nothing (no error set) for any other
// object or text that has none.
std::optional<std::string_view> plain_text(PyObject* obj) noexcept {
    if (!PyUnicode_CheckExact(obj)) return std::nullopt;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data == nullptr) {
        PyErr_Clear();  // the conversion raises it again
        return std::nullopt;
    }
    return std::string_view{data, static_cast<std::size_t>(size)};
}

}  // namespace

std::optional<Interval> plain_interval_from_args(PyObject* lo, PyObject* hi) noexcept {
    double l = 0, h = 0;
    if (hi == nullptr || hi == Py_None) {
        if (plain_number(lo, l)) {
            if (!std::isfinite(l)) return std::nullopt;
            return Interval{positive_zero(l), positive_zero(l)};
        }
        if (is_interval(lo)) return interval_of(lo);
        if (const auto text = plain_text(lo)) {
            try {
                return parse_interval_literal(*text);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    if (!plain_number(lo, l) || !plain_number(hi, h) || h == -INF || l == INF || !(h >= l)) return std::nullopt;
    return Interval{positive_zero(l), positive_zero(h)};
}

std::optional<DecoratedInterval> plain_decorated_from_args(PyObject* lo, PyObject* hi) noexcept {
    if (hi == nullptr || hi == Py_None) {
        if (const auto text = plain_text(lo)) {
            try {
                return parse_decorated_literal(*text);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    if (const auto x = plain_interval_from_args(lo, hi)) return with_new_decoration(*x);
    return std::nullopt;
}

std::optional<Interval> operand_interval(py::handle other) {
    if (is_interval(other)) return interval_of(other);
    if (PyLong_Check(other.ptr())) return int_enclosure(other);
    if (PyFloat_Check(other.ptr())) {
        const double x = PyFloat_AS_DOUBLE(other.ptr());
        if (!std::isfinite(x)) throw py::value_error(NON_FINITE_OPERAND);
        return Interval{positive_zero(x), positive_zero(x)};
    }
    return std::nullopt;
}

std::optional<DecoratedInterval> decorated_operand(py::handle other) {
    if (is_decorated(other)) return decorated_of(other);
    if (const auto x = operand_interval(other)) return with_new_decoration(*x);
    return std::nullopt;
}

std::int64_t checked_exponent(std::int64_t n) {
    if (!pown_exponent_in_range(n)) throw py::value_error(EXPONENT_OUT_OF_RANGE);
    return n;
}

std::int64_t checked_exponent(py::handle n) { return checked_exponent(py::cast<std::int64_t>(n)); }

FloatExponent float_exponent(double y) {
    if (std::isfinite(y) && std::floor(y) == y) {
        // Integral floats of 2^63 and beyond are out of range too; test before
        // converting so that the truncation is defined.
        constexpr double LIMIT = 0x1p63;
        if (!(std::fabs(y) < LIMIT)) throw py::value_error(EXPONENT_OUT_OF_RANGE);
        return {true, checked_exponent(static_cast<std::int64_t>(y)), y};
    }
    return {false, 0, y};
}

}  // namespace varnelo::module
