// Cost of converting long number literals, next to strtod_l on the same text.
// Not a test: run it by hand.
//
// Build and run from the repository root (the text sources need no CORE-MATH):
//   g++ -O2 -std=c++20 -ffp-contract=off -I src/core bench/bench_long_literal.cpp src/core/text/*.cpp -o build/bench_long_literal
//   ./build/bench_long_literal
//
// For each length it prints nanoseconds per digit for scan_number +
// convert_number, for the whole literal "[text]" through
// parse_interval_literal, and for strtod_l alone, and the ratio to strtod_l.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text/literal.hpp"
#include "text/number.hpp"

namespace {

using Clock = std::chrono::steady_clock;

volatile double sink = 0;

// Seconds per call of f, over enough repetitions to last about 0.2 s.
template <class F>
double seconds_per_call(F f) {
    int reps = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < reps; ++i) f();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > 0.2) return elapsed / reps;
        reps *= 2;
    }
}

std::string random_digits(std::mt19937_64& rng, std::size_t n) {
    std::string s(n, '0');
    for (char& c : s) c = static_cast<char>('0' + rng() % 10);
    if (s[0] == '0') s[0] = '7';
    return s;
}

struct Form {
    const char* name;
    std::string (*make)(std::mt19937_64&, std::size_t);
};

const Form forms[] = {
    {"decimal 0.ddd", [](std::mt19937_64& rng, std::size_t n) { return "0." + random_digits(rng, n); }},
    {"decimal ddd.e-n", [](std::mt19937_64& rng, std::size_t n) {
         return random_digits(rng, n) + "e-" + std::to_string(n + 5);
     }},
    {"decimal exact 1000..0e-n", [](std::mt19937_64&, std::size_t n) {
         return "1" + std::string(n - 1, '0') + "e-" + std::to_string(n - 1);
     }},
    {"hexadecimal 0x1.hhh", [](std::mt19937_64& rng, std::size_t n) {
         std::string s = "0x1.";
         for (std::size_t i = 0; i < n; ++i) s += "0123456789abcdef"[rng() % 16];
         return s;
     }},
};

}  // namespace

int main() {
    using namespace varnelo;
    std::mt19937_64 rng(1);
    std::printf("%-26s %9s %12s %12s %12s %8s\n", "form", "digits", "convert", "literal", "strtod_l", "ratio");
    std::printf("%-26s %9s %12s %12s %12s %8s\n", "", "", "ns/digit", "ns/digit", "ns/digit", "");
    for (const Form& form : forms) {
        for (std::size_t n : {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
            const std::string text = form.make(rng, n);
            const std::string literal = "[" + text + "]";
            const double convert = seconds_per_call([&] {
                const NumberBounds b = convert_number(scan_number(text));
                sink = sink + b.upper;
            });
            const double parse = seconds_per_call([&] {
                const auto x = parse_interval_literal(literal);
                sink = sink + (x ? x->hi : 0);
            });
            const double strtod = seconds_per_call([&] { sink = sink + strtod_l(text.c_str(), nullptr, c_locale()); });
            const double per = 1e9 / static_cast<double>(n);
            std::printf("%-26s %9zu %12.3f %12.3f %12.3f %8.2f\n", form.name, n, convert * per, parse * per,
                        strtod * per, convert / strtod);
        }
    }
    // Rationals with long parts have no strtod_l counterpart; their cost per digit.
    for (std::size_t n : {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
        const std::string p = random_digits(rng, n), q = random_digits(rng, n);
        const std::string text = p + "/" + q;
        const double convert = seconds_per_call([&] {
            const NumberBounds b = convert_number(scan_number(text));
            sink = sink + b.upper;
        });
        std::printf("%-26s %9zu %12.3f\n", "rational p/q", 2 * n, convert * 1e9 / static_cast<double>(2 * n));
    }
    return 0;
}
