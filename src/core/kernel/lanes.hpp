// Error-free transformations and upward rounding on pairs of binary64 lanes,
// free of branches: comparisons give lane masks and every choice is a
// blend, so random operands cost no mispredicted branch. The arithmetic
// kernels use them for their common case, in which every operand and result
// lies well inside the finite range; they take the scalar primitives of
// directed.hpp otherwise. An operation with an infinite operand is exact
// (a sum or product that is +-inf, a quotient that is 0 or +-inf), so such
// lanes take the rounded value as it is. Nothing here needs a fused
// multiply-add, which is a library call on targets without one.
//
// A lower bound is obtained by rounding the negated value up: RD(x) =
// -RU(-x), so one upward step serves both ends of an interval.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace varnelo::lanes {

// Two lanes: one SSE2 register, native on every x86-64 target (wider
// vectors would change the calling convention below AVX). The forms below
// take any vector of binary64 lanes; array loops use wider ones.
using D2 = double __attribute__((vector_size(16)));

// Lane masks: all ones (-1) where a comparison holds, 0 elsewhere.
template <class V>
using Mask = decltype(V{} < V{});
using M2 = Mask<D2>;

// The lanes' bit patterns as unsigned integers, in which stepping a pattern
// wraps instead of overflowing.
template <class V>
struct BitsOf {
    typedef std::uint64_t type __attribute__((vector_size(sizeof(V))));
};
template <class V>
using Bits = typename BitsOf<V>::type;

// 2^27 + 1, Veltkamp's constant for splitting a binary64 into two halves of
// at most 26 significant bits each.
inline constexpr double SPLITTER = 0x1.0000002p+27;

// Ranges in which the error computations below are exact.
// Sum operands up to 2^1022: the sum and every step of TwoSum stay finite.
inline constexpr double SUM_OPERAND_MAX = 0x1p1022;
// Factors up to 2^995: Veltkamp's split u * (2^27 + 1) stays finite.
inline constexpr double FACTOR_MAX = 0x1p995;
// Products up to 2^1021: no partial product of Dekker's method overflows.
inline constexpr double PRODUCT_MAX = 0x1p1021;
// Products from 2^-950 (or with a zero factor): every partial product and
// partial sum is a multiple of 2^-1074 with at most 53 significant bits, so
// gradual underflow loses nothing.
inline constexpr double PRODUCT_MIN = 0x1p-950;
// Smallest normal binary64, 2^-1022.
inline constexpr double NORMAL_MIN = 0x1p-1022;

template <class V>
inline V abs(V x) noexcept { return std::bit_cast<V>(std::bit_cast<Mask<V>>(x) & INT64_MAX); }

// Lane-wise square root, correctly rounded: one sqrtpd for both lanes (the
// library's sqrt keeps a call for negative arguments, to set errno).
inline D2 sqrt(D2 x) noexcept {
#if defined(__SSE2__)
    return __builtin_ia32_sqrtpd(x);
#else
    return D2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// Lanes holding +-inf.
template <class V>
inline Mask<V> is_inf(V x) noexcept { return abs(x) == __builtin_inf(); }

// x in the lanes where m holds, y in the others.
template <class V>
inline V where(Mask<V> m, V x, V y) noexcept {
    return std::bit_cast<V>((std::bit_cast<Mask<V>>(x) & m) | (std::bit_cast<Mask<V>>(y) & ~m));
}

// Lane-wise maximum of non-NaN lanes.
template <class V>
inline V max(V x, V y) noexcept { return where(x < y, y, x); }

// NaN lanes (a product of 0 and an infinity) as 0.
template <class V>
inline V nan_to_zero(V x) noexcept { return where(x == x, x, V{}); }

// True in both lanes.
inline bool all(M2 m) noexcept { return (m[0] & m[1]) != 0; }

// Exact error (u + v) - s of s = RN(u + v) (Knuth's TwoSum: no ordering of
// the operands needed), for |u|, |v| <= SUM_OPERAND_MAX.
template <class V>
inline V sum_error(V u, V v, V s) noexcept {
    const V vv = s - u;
    return (u - (s - vv)) + (v - vv);
}

// Lanes where product_error is exact for p = RN(u * v).
template <class V>
inline Mask<V> product_in_range(V u, V v, V p) noexcept {
    const V mp = abs(p);
    return (abs(u) <= FACTOR_MAX) & (abs(v) <= FACTOR_MAX) & (mp <= PRODUCT_MAX) &
           ((mp >= PRODUCT_MIN) | (u == 0) | (v == 0));
}

// Exact error u*v - p of p = RN(u*v) (Dekker's product over Veltkamp's
// split), in the lanes of product_in_range.
template <class V>
inline V product_error(V u, V v, V p) noexcept {
    const V cu = u * SPLITTER, cv = v * SPLITTER;
    const V uh = cu - (cu - u), vh = cv - (cv - v);
    const V ul = u - uh, vl = v - vh;
    return (((uh * vh - p) + uh * vl) + ul * vh) + ul * vl;
}

// Lanes where quotient_error_sign is exact for q = RN(u / w): a zero
// dividend over a finite divisor, or a normal quotient whose product with
// the divisor is in range for product_error.
template <class V>
inline Mask<V> quotient_in_range(V u, V w, V q) noexcept {
    const V mq = abs(q);
    const Mask<V> zero = (u == 0) & (abs(w) <= FACTOR_MAX);
    return zero | ((mq >= NORMAL_MIN) & product_in_range(q, w, q * w));
}

// A value with the sign of the error u/w - q of q = RN(u / w) (0 when q is
// exact), in the lanes of quotient_in_range. The remainder u - q*w is
// (u - P) - E with q*w = P + E exactly; u - P is exact (P is within a factor
// 2 of u), and rounding the last difference keeps its sign. Dividing by w
// flips that sign for a negative w, done on the sign bit.
template <class V>
inline V quotient_error_sign(V u, V w, V q) noexcept {
    const V p = q * w;
    const V r = (u - p) - product_error(q, w, p);
    const Mask<V> sign_of_w = std::bit_cast<Mask<V>>(w) & INT64_MIN;
    return std::bit_cast<V>(std::bit_cast<Mask<V>>(r) ^ sign_of_w);
}

// A value with the sign of the error sqrt(u) - q of q = RN(sqrt(u)), for
// u >= 0 where product_in_range(q, q, q*q) holds: the sign of u - q*q,
// computed as (u - P) - E with q*q = P + E exactly (u - P is exact, P being
// within a factor 2 of u).
template <class V>
inline V root_error_sign(V u, V q) noexcept {
    const V p = q * q;
    return (u - p) - product_error(q, q, p);
}

// nextafter(x, +inf) lane-wise, bit for bit the kernel's next_up: -0 is
// first folded to +0; the bit pattern then moves one step away from zero for
// positive values and toward zero for negative ones; +inf stays.
template <class V>
inline V next_up(V x) noexcept {
    const V y = x + 0.0;
    const Bits<V> u = std::bit_cast<Bits<V>>(y);
    const Bits<V> stepped = u + 1 - ((u >> 63) << 1);
    return where(y == __builtin_inf(), y, std::bit_cast<V>(stepped));
}

// nextafter(x, -inf) lane-wise.
template <class V>
inline V next_down(V x) noexcept { return -next_up(-x); }

// p rounded up given a value e with the sign of the exact error of the
// rounding that produced p: p itself unless e > 0, then the next binary64
// above p (one step of the bit pattern away from zero for p > 0, toward zero
// for p < 0). For finite p; e != 0 implies p != 0 for the errors above.
// MAXD steps to +inf.
template <class V>
inline V up(V p, V e) noexcept {
    const Mask<V> toward = (p < 0) | 1;  // +1 for p > 0, -1 for p < 0
    const Bits<V> step = std::bit_cast<Bits<V>>((e > 0) & toward);
    return std::bit_cast<V>(std::bit_cast<Bits<V>>(p) + step);
}

}  // namespace varnelo::lanes
