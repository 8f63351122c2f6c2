#include "module/convert.hpp"

#include <cmath>
#include <stdexcept>

#include "kernel/next.hpp"
#include "kernel/power.hpp"
#include "module/instance.hpp"
#include "text/literal.hpp"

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
        if (PyLong_Check(lo.ptr())) return int_enclosure(lo);
        const double x = float_conversion(lo);
        if (!std::isfinite(x)) throw py::value_error(INVALID_BOUNDS);
        return {positive_zero(x), positive_zero(x)};
    }
    const double l = PyLong_Check(lo.ptr()) ? int_enclosure(lo).lo : float_conversion(lo);
    const double h = PyLong_Check(hi.ptr()) ? int_enclosure(hi).hi : float_conversion(hi);
    if (h == -INF || l == INF || !(h >= l)) throw py::value_error(INVALID_BOUNDS);
    return {positive_zero(l), positive_zero(h)};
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
