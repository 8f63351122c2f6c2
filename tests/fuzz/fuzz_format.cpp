// The text forms on arbitrary stored values (any two bit patterns and any
// decoration integer, as a pickle could restore them). Endpoints must print
// as printf's "%a" and "%.17g" in the "C" locale; repr must read back bit for
// bit and str to an enclosure at most one ulp wider on each side.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "kernel/next.hpp"
#include "text/format.hpp"
#include "text/literal.hpp"

using namespace varnelo;

namespace {

std::string printed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string hex_text(double v) { return v == INF ? "inf" : v == -INF ? "-inf" : printed("%a", v); }
std::string decimal_text(double v) {
    return v == INF ? "inf" : v == -INF ? "-inf" : v == 0 ? "0" : printed("%.17g", v);
}

double read_double(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint8_t bytes[8] = {};
    for (std::size_t i = 0; i < 8 && at + i < size; ++i) bytes[i] = data[at + i];
    double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// One side of a str round trip: the value read back is the endpoint itself
// or its neighbour outward.
bool within_one_ulp(double got, double printed_value, bool lower) {
    if (fuzz::same_bits(got + 0.0, printed_value + 0.0)) return true;
    return got == (lower ? next_down(printed_value) : next_up(printed_value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Interval x{read_double(data, size, 0), read_double(data, size, 8)};
    const auto decoration = static_cast<Decoration>(static_cast<std::int32_t>(size > 16 ? data[16] : 0) - 2);
    const std::string repr = repr_text(x), str = str_text(x);
    const std::string detail = fuzz::show(x) + " repr " + repr + " str " + str;

    const bool empty = !(x.lo <= x.hi), entire = !empty && x.lo == -INF && x.hi == INF;
    const std::string want_body = empty    ? "[empty]"
                                  : entire ? "[entire]"
                                           : "[" + hex_text(x.lo) + ", " + hex_text(x.hi) + "]";
    const std::string want_str = empty    ? "[empty]"
                                 : entire ? "[entire]"
                                          : "[" + decimal_text(x.lo) + ", " + decimal_text(x.hi) + "]";
    if (repr != "Interval('" + want_body + "')") fuzz::fail("repr is not the C-locale printf text", detail);
    if (str != want_str) fuzz::fail("str is not the C-locale printf text", detail);

    const std::string name(decoration_name(decoration));
    if (repr_text(DecoratedInterval{x, decoration}) != "DecoratedInterval.from_parts(" + repr + ", '" + name + "')")
        fuzz::fail("decorated repr", detail);
    if (str_text(DecoratedInterval{x, decoration}) != str + "_" + name) fuzz::fail("decorated str", detail);

    // Round trips of the values a valid construction can hold.
    if (empty || x.lo == INF || x.hi == -INF) return 0;
    const auto back = parse_interval_literal(want_body);
    if (!back || !fuzz::same_interval(*back, Interval{x.lo + 0.0, x.hi + 0.0}))
        fuzz::fail("repr does not read back bit for bit", detail);
    const auto read = parse_interval_literal(str);
    if (!read || !within_one_ulp(read->lo, x.lo, true) || !within_one_ulp(read->hi, x.hi, false))
        fuzz::fail("str does not read back to an enclosure at most one ulp wider", detail);
    return 0;
}
