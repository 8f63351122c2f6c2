#include "text/format.hpp"

#include <charconv>
#include <cmath>

namespace varnelo {

namespace {

// No endpoint text of a binary64 value exceeds 24 characters.
constexpr std::size_t ENDPOINT_BUFFER = 64;

// printf's "%a" as in the "C" locale: "-0x" or "0x", then the shortest exact
// hexadecimal form ("1.8p+1", subnormals as "0.0000000000001p-1022").
std::string hex_endpoint_text(double v) {
    if (v >= INF) return "inf";
    if (v <= -INF) return "-inf";
    char buf[ENDPOINT_BUFFER];
    const bool negative = std::signbit(v);
    std::string s = negative ? "-0x" : "0x";
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::hex);
    s.append(buf, r.ptr);
    return s;
}

// printf's "%.17g" as in the "C" locale; zero of either sign is "0".
std::string decimal_endpoint_text(double v) {
    if (v >= INF) return "inf";
    if (v <= -INF) return "-inf";
    if (v == 0) return "0";
    char buf[ENDPOINT_BUFFER];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    return std::string(buf, r.ptr);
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
