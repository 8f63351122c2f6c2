// Array forms of add, sub, mul, div and sqrt: four elements at a time, lo
// and hi ends in separate vectors, with the lane forms of kernel/lanes.hpp.
// A block is computed here only when every element is nonempty and every
// operand and result lies in the lanes' exact ranges; the kernel then takes
// its lane path on each of them with the same formulas, so the results are
// the scalar kernel's bit for bit. Any other block goes element by element
// through the scalar kernel.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "array/operand.hpp"
#include "kernel/interval.hpp"

namespace varnelo::array::fast {

// One register of binary64 lanes: AVX where the build targets it, SSE2
// otherwise (wider generic vectors split badly without AVX).
#if defined(__AVX__)
inline constexpr std::size_t WIDTH = 4;
#else
inline constexpr std::size_t WIDTH = 2;
#endif
using V = double __attribute__((vector_size(WIDTH * sizeof(double))));
using M = lanes::Mask<V>;

inline V load(const double* p, std::size_t step, std::size_t i) noexcept {
    if (step == 0) return V{} + p[0];
    V v;
    std::memcpy(&v, p + i, sizeof v);
    return v;
}

inline void store(double* p, V v) noexcept { std::memcpy(p, &v, sizeof v); }

// True in every lane: the lanes' sign bits gathered by one instruction.
inline bool all(M m) noexcept {
    constexpr int every = (1 << WIDTH) - 1;
#if defined(__AVX__)
    return __builtin_ia32_movmskpd256(std::bit_cast<V>(m)) == every;
#else
    return __builtin_ia32_movmskpd(std::bit_cast<V>(m)) == every;
#endif
}

// Lane-wise maximum of non-NaN lanes, one instruction; of two zeros it may
// give either, which the stores' +0 makes alike.
inline V max(V x, V y) noexcept {
#if defined(__AVX__)
    return __builtin_ia32_maxpd256(x, y);
#else
    return __builtin_ia32_maxpd(x, y);
#endif
}

// Lane-wise minimum of non-NaN lanes, one instruction, like max.
inline V min(V x, V y) noexcept {
#if defined(__AVX__)
    return __builtin_ia32_minpd256(x, y);
#else
    return __builtin_ia32_minpd(x, y);
#endif
}

// Lane-wise square root, correctly rounded: one instruction for the whole
// register (std::sqrt per lane would test each lane for errno).
inline V sqrt(V x) noexcept {
#if defined(__AVX__)
    return __builtin_ia32_sqrtpd256(x);
#else
    return __builtin_ia32_sqrtpd(x);
#endif
}

#if defined(__FMA__)
// u*v + w with a single rounding, one instruction for the whole register.
inline V fused(V u, V v, V w) noexcept { return __builtin_ia32_vfmaddpd256(u, v, w); }
#endif

// Decoration codes of a block, one byte per element.
using Codes = std::uint8_t __attribute__((vector_size(WIDTH)));

inline Codes load_codes(const std::uint8_t* p, std::size_t step, std::size_t i) noexcept {
    if (step == 0) return Codes{} + p[0];
    Codes c;
    std::memcpy(&c, p + i, sizeof c);
    return c;
}

struct Ends {
    V lo, hi;
};

template <std::size_t N>
struct Loaded {
    std::array<Ends, N> x;
    M nonempty;
};

template <std::size_t N>
Loaded<N> load_block(const std::array<Operand, N>& in, std::size_t i) noexcept {
    Loaded<N> b{};
    b.nonempty = ~M{};
    for (std::size_t k = 0; k < N; ++k) {
        b.x[k] = {load(in[k].lo, in[k].step, i), load(in[k].hi, in[k].step, i)};
        b.nonempty &= b.x[k].lo <= b.x[k].hi;
    }
    return b;
}

// [RD(l1 + l2), RU(h1 + h2)], as add_ends.
inline M sum_ends(V l1, V l2, V h1, V h2, Ends& r) noexcept {
    const V u = -l1, v = -l2;
    const V su = u + v, sh = h1 + h2;
    r.lo = -lanes::up(su, lanes::sum_error(u, v, su));
    r.hi = lanes::up(sh, lanes::sum_error(h1, h2, sh));
    using lanes::abs;
    return (abs(l1) <= lanes::SUM_OPERAND_MAX) & (abs(l2) <= lanes::SUM_OPERAND_MAX) &
           (abs(h1) <= lanes::SUM_OPERAND_MAX) & (abs(h2) <= lanes::SUM_OPERAND_MAX);
}

// u - q*w, exact in the lanes of quotient_in_range and for q = RN(sqrt(u)),
// w = q in range: one fused multiply-add, or the lanes' two-product form.
inline V exact_remainder(V u, V w, V q) noexcept {
#if defined(__FMA__)
    return fused(-q, w, u);
#else
    const V p = q * w;
    return (u - p) - lanes::product_error(q, w, p);
#endif
}

// RU(u / w) for lanes in quotient_in_range: the error u/w - q has the sign
// of the remainder, flipped for a negative w (as lanes::quotient_error_sign).
inline V quotient_up(V u, V w) noexcept {
    const V q = u / w;
    const V r = exact_remainder(u, w, q);
    const V e = std::bit_cast<V>(std::bit_cast<M>(r) ^ (std::bit_cast<M>(w) & INT64_MIN));
    return lanes::up(q, e);
}

// Exact error u*v - p of p = RN(u*v) in the lanes of product_in_range: one
// fused multiply-add per lane where the build targets the instruction,
// Dekker's product otherwise (the same exact value).
inline V product_error(V u, V v, V p) noexcept {
#if defined(__FMA__)
    return fused(u, v, -p);
#else
    return lanes::product_error(u, v, p);
#endif
}

// RU(u * v) and RD(u * v), for lanes in product_in_range: p = RN(u * v)
// moved one step up where its exact error e is positive, one step down where
// it is negative (as lanes::up, and lanes::up of -p and -e negated; p is 0
// only with e = 0 in that range). A step is one unit of the bit pattern:
// away from zero for a positive p, toward zero for a negative one.
inline void product_bounds(V u, V v, V& up, V& down) noexcept {
    const V p = u * v;
    const V e = product_error(u, v, p);
    const M bits = std::bit_cast<M>(p);
    const M toward = (p < 0) | 1;  // +1 for p > 0, -1 for p < 0
    up = std::bit_cast<V>(bits + ((e > 0) & toward));
    down = std::bit_cast<V>(bits - ((e < 0) & toward));
}

// The array form of an operation, when it has one: block(op, in, i, r)
// fills r with elements i..i+WIDTH and says whether all of them were in
// range.
// local_is_common: the operation's local decoration is com on every element
// that the array form computes.
template <class Op>
struct Form {
    static constexpr bool exists = false;
    static constexpr bool local_is_common = false;
};

template <>
struct Form<op::Add> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = true;
    static bool block(const auto&, const std::array<Operand, 2>& in, std::size_t i, Ends& r) noexcept {
        const Loaded<2> b = load_block(in, i);
        return all(b.nonempty & sum_ends(b.x[0].lo, b.x[1].lo, b.x[0].hi, b.x[1].hi, r));
    }
};

template <>
struct Form<op::Sub> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = true;
    static bool block(const auto&, const std::array<Operand, 2>& in, std::size_t i, Ends& r) noexcept {
        const Loaded<2> b = load_block(in, i);
        return all(b.nonempty & sum_ends(b.x[0].lo, -b.x[1].hi, b.x[0].hi, -b.x[1].lo, r));
    }
};

// Ends of magnitude 0 or within [2^-475, 2^510]. Products of two such are
// 0 or within [2^-950, 2^1020], in product_in_range. Quotients of two such
// (a nonzero divisor) are 0 or within [2^-985, 2^985], normal, with products
// by the divisor within [2^-475, 2^510]: in quotient_in_range. So the
// checks look at the four ends only.
inline constexpr double FACTOR_LOW = 0x1p-475;
inline constexpr double FACTOR_HIGH = 0x1p510;

inline M factor_in_range(V u) noexcept {
    const V m = lanes::abs(u);
    return (m <= FACTOR_HIGH) & ((m >= FACTOR_LOW) | (u == 0));
}

// The four corner products, each rounded both ways; bounds are their
// extremes, as in the kernel's mul.

template <>
struct Form<op::Mul> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = true;
    static bool block(const auto&, const std::array<Operand, 2>& in, std::size_t i, Ends& r) noexcept {
        const Loaded<2> b = load_block(in, i);
        const V a = b.x[0].lo, bb = b.x[0].hi, c = b.x[1].lo, d = b.x[1].hi;
        const M in_range =
            b.nonempty & factor_in_range(a) & factor_in_range(bb) & factor_in_range(c) & factor_in_range(d);
        V u1, d1, u2, d2, u3, d3, u4, d4;
        product_bounds(a, c, u1, d1);
        product_bounds(a, d, u2, d2);
        product_bounds(bb, c, u3, d3);
        product_bounds(bb, d, u4, d4);
        r.hi = max(max(u1, u2), max(u3, u4));
        r.lo = min(min(d1, d2), min(d3, d4));
        return all(in_range);
    }
};

// Divisors of one sign (c > 0 or d < 0), with the kernel's choice of
// numerator and divisor for each end.
template <>
struct Form<op::Div> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = true;
    static bool block(const auto&, const std::array<Operand, 2>& in, std::size_t i, Ends& r) noexcept {
        const Loaded<2> b = load_block(in, i);
        const V a = b.x[0].lo, bb = b.x[0].hi, c = b.x[1].lo, d = b.x[1].hi;
        const M positive = c > 0;
        const M in_range = b.nonempty & (positive | (d < 0)) & factor_in_range(a) & factor_in_range(bb) &
                           factor_in_range(c) & factor_in_range(d);
        using lanes::where;
        const V n1 = where(positive, a, bb), n2 = where(positive, bb, a);
        const V d1 = where(positive, where(a < 0, c, d), where(bb > 0, d, c));
        const V d2 = where(positive, where(bb > 0, c, d), where(a < 0, d, c));
        r.lo = -quotient_up(-n1, d1);
        r.hi = quotient_up(n2, d2);
        return all(in_range);
    }
};

template <>
struct Form<op::Sqrt> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = false;  // trv where x reaches below 0
    static bool block(const auto&, const std::array<Operand, 1>& in, std::size_t i, Ends& r) noexcept {
        const Loaded<1> b = load_block(in, i);
        const V l = b.x[0].lo, h = b.x[0].hi;
        const V u = lanes::where(l < 0, V{}, l);  // std::max(l, 0.0)
        const V ql = sqrt(u), qh = sqrt(h);
        const M in_range = b.nonempty & (h >= 0) & lanes::product_in_range(ql, ql, ql * ql) &
                           lanes::product_in_range(qh, qh, qh * qh);
        r.lo = -lanes::up(-ql, -exact_remainder(u, ql, ql));
        r.hi = lanes::up(qh, exact_remainder(h, qh, qh));
        return all(in_range);
    }
};

// m^n for lanes m >= 0 and n >= 2, by the kernel's binary powering, every
// product rounded down in the lanes of `down` and up in the others.
inline V power_magnitude(V m, std::uint64_t n, M down, M& in_range) noexcept {
    const auto times = [&](V u, V v) {
        const V p = u * v;
        in_range &= lanes::product_in_range(u, v, p);
        V up, rounded_down;
        product_bounds(u, v, up, rounded_down);
        return lanes::where(down, rounded_down, up);
    };
    return varnelo::detail::binary_power(m, n, times);
}

// Exponents n >= 2; the others go element by element. The local decoration
// is com on every element computed here: x^n with n > 0 is defined and
// continuous everywhere.
template <>
struct Form<op::Pown> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = true;
    static bool block(const op::Pown& op, const std::array<Operand, 1>& in, std::size_t i, Ends& r) noexcept {
        if (op.n < 2) return false;
        const auto n = static_cast<std::uint64_t>(op.n);
        const Loaded<1> b = load_block(in, i);
        const V a = b.x[0].lo, bb = b.x[0].hi;
        M in_range = b.nonempty;
        using lanes::abs;
        using lanes::where;
        if (n & 1) {
            // A negative end's magnitude is rounded the other way, then negated.
            const M a_negative = a < 0, b_negative = bb < 0;
            const V lo = power_magnitude(abs(a), n, ~a_negative, in_range);
            const V hi = power_magnitude(abs(bb), n, b_negative, in_range);
            r.lo = where(a_negative, -lo, lo);
            r.hi = where(b_negative, -hi, hi);
        } else {
            const V small = where(abs(a) < abs(bb), abs(a), abs(bb)), big = where(abs(a) < abs(bb), abs(bb), abs(a));
            const V lo = power_magnitude(small, n, ~M{}, in_range);
            r.lo = where((a <= 0) & (bb >= 0), V{}, lo);
            r.hi = power_magnitude(big, n, M{}, in_range);
        }
        return all(in_range);
    }
};

// Monotone elementary functions, on blocks whose every argument (folded to
// |x| for an even function) lies strictly inside the domain's edges and whose
// every bound comes out finite. There the kernel takes the correctly rounded
// value at each end, steps it one ulp outward and clamps it to the range;
// here the same, with the correctly rounded function looked up once per block.
template <auto G, const detail::MonotoneFunction& F>
struct Form<op::Row<G, op::MonotoneDomain<F>>> {
    static constexpr bool exists = true;
    static constexpr bool local_is_common = true;
    static bool block(const auto&, const std::array<Operand, 1>& in, std::size_t i, Ends& r) noexcept {
        using lanes::where;
        const Loaded<1> b = load_block(in, i);
        V a = b.x[0].lo, bb = b.x[0].hi;
        if constexpr (F.even) {
            const V abs_a = lanes::abs(a), abs_b = lanes::abs(bb);
            const M a_smaller = abs_a < abs_b;
            a = where((a <= 0) & (bb >= 0), V{}, where(a_smaller, abs_a, abs_b));
            bb = where(a_smaller, abs_b, abs_a);
        }
        if (!all(b.nonempty & (a > F.lower_edge) & (bb < F.upper_edge))) return false;
        const coremath::Unary f = coremath::active.*F.scalar;
        V fa, fb;
        for (std::size_t k = 0; k < WIDTH; ++k) {
            fa[k] = f(a[k]);
            fb[k] = f(bb[k]);
        }
        V lo = lanes::next_down(F.decreasing ? fb : fa), hi = lanes::next_up(F.decreasing ? fa : fb);
        lo = where(lo < F.range_min, V{} + F.range_min, lo);
        hi = where(hi > F.range_max, V{} + F.range_max, hi);
        r = {lo, hi};
        return all((lanes::abs(lo) < __builtin_inf()) & (lanes::abs(hi) < __builtin_inf()));
    }
};

}  // namespace varnelo::array::fast
