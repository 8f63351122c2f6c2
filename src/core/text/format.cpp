#include "text/format.hpp"

#include <cstdio>

namespace varnelo {

namespace {

// No "%a" or "%.17g" text of a binary64 value exceeds 24 characters.
constexpr int ENDPOINT_BUFFER = 64;

std::string printed(const char* format, double v) {
    char buf[ENDPOINT_BUFFER];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0u);
}

std::string hex_endpoint_text(double v) {
    if (v >= INF) return "inf";
    if (v <= -INF) return "-inf";
    return printed("%a", v);
}

std::string decimal_endpoint_text(double v) {
    if (v >= INF) return "inf";
    if (v <= -INF) return "-inf";
    if (v == 0) return "0";
    return printed("%.17g", v);
}

// The bracketed form shared by repr and str; empty covers NaN endpoints.
template <class Endpoint>
std::string bracketed(const Interval& x, Endpoint endpoint) {
    if (!(x.hi >= x.lo)) return "[empty]";
    if (x.lo <= -INF && x.hi >= INF) return "[entire]";
    std::string s = "[";
    s += endpoint(x.lo);
    s += ", ";
    s += endpoint(x.hi);
    s += "]";
    return s;
}

}  // namespace

std::string repr_text(const Interval& x) {
    std::string s = "Interval('";
    s += bracketed(x, hex_endpoint_text);
    s += "')";
    return s;
}

std::string str_text(const Interval& x) { return bracketed(x, decimal_endpoint_text); }

std::string repr_text(const DecoratedInterval& x) {
    std::string s = "DecoratedInterval.from_parts(";
    s += repr_text(x.interval);
    s += ", '";
    s += decoration_name(x.decoration);
    s += "')";
    return s;
}

std::string str_text(const DecoratedInterval& x) {
    std::string s = str_text(x.interval);
    s += '_';
    s += decoration_name(x.decoration);
    return s;
}

}  // namespace varnelo
