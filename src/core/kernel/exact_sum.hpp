// The exact sign of a sum of four binary64 terms, from error-free
// transformations in round-to-nearest: TwoSum turns each rounded sum into a
// head and an exact tail, repeated VecSum passes make the terms
// non-overlapping, and the sign is read from the largest one.
#pragma once

#include <array>
#include <cmath>

#include "kernel/directed.hpp"
#include "kernel/value.hpp"

namespace varnelo::detail {

// A pass sequence that has not settled after this many passes is read as it stands.
inline constexpr int MAX_PASSES = 6;

// A rounded value and its exact error.
struct TwoTerms {
    double head;
    double tail;
};

// u + v = head + tail exactly for finite u, v whose sum does not overflow.
inline TwoTerms two_sum(double u, double v) noexcept {
    const double s = u + v;
    return {s, sum_error(u, v, s)};
}

// Four terms whose exact sum is the quantity whose sign is wanted.
using Terms = std::array<double, 4>;

// One VecSum pass: acc runs through the prefix sums, each rounded sum leaving
// its exact error behind; the output [t1, t2, t3, acc] has the input's exact
// sum. The three sums come first and the errors afterwards, side by side.
// Returns false when the pass left the vector unchanged (numerically), which
// is exactly when every error equals the accumulator it came from and every
// new accumulator equals the element added.
inline bool vec_sum_pass(Terms& v) noexcept {
    const double s1 = v[0] + v[1];
    const double s2 = s1 + v[2];
    const double s3 = s2 + v[3];
    const double t1 = sum_error(v[0], v[1], s1);
    const double t2 = sum_error(s1, v[2], s2);
    const double t3 = sum_error(s2, v[3], s3);
    const bool changed = !(t1 == v[0] && t2 == v[1] && t3 == v[2] && s3 == v[3]);
    v = {t1, t2, t3, s3};
    return changed;
}

// Sign of the first nonzero term scanning from the last (largest) one back;
// 0 when all are zero.
inline int leading_sign(const Terms& v) noexcept {
    for (int i = 3; i >= 0; --i)
        if (v[static_cast<unsigned>(i)] != 0) return v[static_cast<unsigned>(i)] > 0 ? 1 : -1;
    return 0;
}

// Sign of the exact sum of four finite terms whose partial sums stay finite:
// passes until one leaves the vector unchanged (at most MAX_PASSES), then the
// sign of the leading term.
inline int exact_sum_sign(Terms v) noexcept {
    for (int pass = 0; pass < MAX_PASSES; ++pass)
        if (!vec_sum_pass(v)) break;
    return leading_sign(v);
}

// -1, 0 or +1 as v is negative, zero or positive.
constexpr int sign_index(double v) noexcept { return (v > 0) - (v < 0); }

// Sets `sign` to the sign of the exact sum of the pairs P = p1 + p2 and
// Q = q1 + q2 of finite terms; false, leaving it, when P or Q overflows. Each
// rounded pair sum has the sign of its exact sum (zero only when that is
// zero), so a zero pair or pairs of one sign decide at once; pairs of opposite
// signs cannot overflow when added, and their heads and tails make the four
// terms.
inline bool sign_of_pairs(double p1, double p2, double q1, double q2, int& sign) noexcept {
    const double P = p1 + p2, Q = q1 + q2;
    if (!(std::fabs(P) <= MAXD) || !(std::fabs(Q) <= MAXD)) return false;
    const int sp = sign_index(P), sq = sign_index(Q);
    if (sp == 0 || sq == 0 || sp == sq) {
        sign = sp != 0 ? sp : sq;
        return true;
    }
    sign = exact_sum_sign({sum_error(p1, p2, P), P, Q, sum_error(q1, q2, Q)});
    return true;
}

// Sign (-1, 0, +1) of the exact a + b + c + d for any finite terms, even where
// rounded partial sums would overflow. The three ways of pairing the terms are
// tried in turn for one whose pair sums stay finite. When none does, every
// pairing puts two terms of one sign whose sum exceeds MAXD together, which
// needs at least three terms of that sign; their sum then exceeds the fourth
// term's magnitude, so that sign is the sign of the whole.
inline int exact_sign_of_sum(double a, double b, double c, double d) noexcept {
    int sign = 0;
    if (sign_of_pairs(a, b, c, d, sign) || sign_of_pairs(a, c, b, d, sign) || sign_of_pairs(a, d, b, c, sign))
        return sign;
    const int positive = (a > 0) + (b > 0) + (c > 0) + (d > 0);
    return positive >= 3 ? 1 : -1;
}

}  // namespace varnelo::detail
