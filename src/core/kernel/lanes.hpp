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
// vectors would change the calling convention below AVX).
using D2 = double __attribute__((vector_size(16)));

// Lane masks: all ones (-1) where a comparison holds, 0 elsewhere.
using M2 = decltype(D2{} < D2{});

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

inline D2 abs(D2 x) noexcept { return std::bit_cast<D2>(std::bit_cast<M2>(x) & INT64_MAX); }


// Lane-wise square root, correctly rounded (an instruction per lane).
inline D2 sqrt(D2 x) noexcept { return D2{std::sqrt(x[0]), std::sqrt(x[1])}; }

// Lanes holding +-inf.
inline M2 is_inf(D2 x) noexcept { return abs(x) == __builtin_inf(); }

// x in the lanes where m holds, y in the others.
inline D2 where(M2 m, D2 x, D2 y) noexcept {
    return std::bit_cast<D2>((std::bit_cast<M2>(x) & m) | (std::bit_cast<M2>(y) & ~m));
}

// Lane-wise maximum of non-NaN lanes.
inline D2 max(D2 x, D2 y) noexcept { return where(x < y, y, x); }

// NaN lanes (a product of 0 and an infinity) as 0.
inline D2 nan_to_zero(D2 x) noexcept { return where(x == x, x, D2{}); }

// True in both lanes.
inline bool all(M2 m) noexcept { return (m[0] & m[1]) != 0; }

// Exact error (u + v) - s of s = RN(u + v) (Knuth's TwoSum: no ordering of
// the operands needed), for |u|, |v| <= SUM_OPERAND_MAX.
inline D2 sum_error(D2 u, D2 v, D2 s) noexcept {
    const D2 vv = s - u;
    return (u - (s - vv)) + (v - vv);
}

// Lanes where product_error is exact for p = RN(u * v).
inline M2 product_in_range(D2 u, D2 v, D2 p) noexcept {
    const D2 mp = abs(p);
    return (abs(u) <= FACTOR_MAX) & (abs(v) <= FACTOR_MAX) & (mp <= PRODUCT_MAX) &
           ((mp >= PRODUCT_MIN) | (u == 0) | (v == 0));
}

// Exact error u*v - p of p = RN(u*v) (Dekker's product over Veltkamp's
// split), in the lanes of product_in_range.
inline D2 product_error(D2 u, D2 v, D2 p) noexcept {
    const D2 cu = u * SPLITTER, cv = v * SPLITTER;
    const D2 uh = cu - (cu - u), vh = cv - (cv - v);
    const D2 ul = u - uh, vl = v - vh;
    return (((uh * vh - p) + uh * vl) + ul * vh) + ul * vl;
}

// Lanes where quotient_error_sign is exact for q = RN(u / w): a zero
// dividend over a finite divisor, or a normal quotient whose product with
// the divisor is in range for product_error.
inline M2 quotient_in_range(D2 u, D2 w, D2 q) noexcept {
    const D2 mq = abs(q);
    const M2 zero = (u == 0) & (abs(w) <= FACTOR_MAX);
    return zero | ((mq >= NORMAL_MIN) & product_in_range(q, w, q * w));
}

// A value with the sign of the error u/w - q of q = RN(u / w) (0 when q is
// exact), in the lanes of quotient_in_range. The remainder u - q*w is
// (u - P) - E with q*w = P + E exactly; u - P is exact (P is within a factor
// 2 of u), and rounding the last difference keeps its sign. Dividing by w
// flips that sign for a negative w, done on the sign bit.
inline D2 quotient_error_sign(D2 u, D2 w, D2 q) noexcept {
    const D2 p = q * w;
    const D2 r = (u - p) - product_error(q, w, p);
    const M2 sign_of_w = std::bit_cast<M2>(w) & INT64_MIN;
    return std::bit_cast<D2>(std::bit_cast<M2>(r) ^ sign_of_w);
}

// A value with the sign of the error sqrt(u) - q of q = RN(sqrt(u)), for
// u >= 0 where product_in_range(q, q, q*q) holds: the sign of u - q*q,
// computed as (u - P) - E with q*q = P + E exactly (u - P is exact, P being
// within a factor 2 of u).
inline D2 root_error_sign(D2 u, D2 q) noexcept {
    const D2 p = q * q;
    return (u - p) - product_error(q, q, p);
}

// p rounded up given a value e with the sign of the exact error of the
// rounding that produced p: p itself unless e > 0, then the next binary64
// above p (one step of the bit pattern away from zero for p > 0, toward zero
// for p < 0). For finite p; e != 0 implies p != 0 for the errors above.
// MAXD steps to +inf.
inline D2 up(D2 p, D2 e) noexcept {
    const M2 toward = (p < 0) | 1;  // +1 for p > 0, -1 for p < 0
    const M2 step = (e > 0) & toward;
    return std::bit_cast<D2>(std::bit_cast<M2>(p) + step);
}

}  // namespace varnelo::lanes
