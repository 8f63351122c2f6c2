// The preconditioned interval Gauss-Seidel step on a linear interval system,
// the core of the interval Newton (Hansen-Sengupta) operators.
//
// For an interval matrix A (k x k), an interval vector b and a box y, the
// step narrows y to a box that keeps every y' in y with A' y' + b' = 0 for
// some A' in A and b' in b. The system is first multiplied by Y, a binary64
// approximation of the inverse of A's midpoint matrix (Gauss-Jordan with
// partial pivoting; the identity where that matrix is singular): Y A' y' +
// Y b' = 0 holds as well, and Y A is near the identity. Then each row i in
// turn solves for y_i, with the other variables as narrowed so far:
// y_i in (-(Y b)_i - sum_{j != i} (Y A)_ij y_j) / (Y A)_ii, through mul_rev,
// which also divides by a diagonal entry holding 0 (two half-lines, of which
// the hull within y_i is kept). Every product and sum is an interval
// operation, so no y' is lost to rounding.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "kernel/interval.hpp"

namespace varnelo::solve {

namespace detail {

// The inverse of the k x k matrix m (row-major) into inv; false where a pivot
// is 0 or a value not finite.
inline bool invert(std::size_t k, std::vector<double> m, std::vector<double>& inv) {
    inv.assign(k * k, 0.0);
    for (std::size_t i = 0; i < k; ++i) inv[i * k + i] = 1.0;
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < k; ++r)
            if (std::fabs(m[r * k + c]) > std::fabs(m[pivot * k + c])) pivot = r;
        const double p = m[pivot * k + c];
        if (p == 0 || !std::isfinite(p)) return false;
        if (pivot != c)
            for (std::size_t j = 0; j < k; ++j) {
                std::swap(m[pivot * k + j], m[c * k + j]);
                std::swap(inv[pivot * k + j], inv[c * k + j]);
            }
        for (std::size_t j = 0; j < k; ++j) {
            m[c * k + j] /= p;
            inv[c * k + j] /= p;
        }
        for (std::size_t r = 0; r < k; ++r) {
            if (r == c) continue;
            const double f = m[r * k + c];
            if (f == 0) continue;
            for (std::size_t j = 0; j < k; ++j) {
                m[r * k + j] -= f * m[c * k + j];
                inv[r * k + j] -= f * inv[c * k + j];
            }
        }
    }
    for (const double v : inv)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace detail

// a: k x k row-major, b: k, y: k narrowed in place. False when some y_i
// becomes empty: no y' in y solves any system of the family.
inline bool gauss_seidel(std::size_t k, const Interval* a, const Interval* b, Interval* y) {
    std::vector<double> centre(k * k), inverse;
    for (std::size_t e = 0; e < k * k; ++e) centre[e] = mid(a[e]);
    const bool preconditioned = detail::invert(k, centre, inverse);
    std::vector<Interval> m(k * k), r(k);
    for (std::size_t i = 0; i < k; ++i) {
        if (!preconditioned) {
            for (std::size_t j = 0; j < k; ++j) m[i * k + j] = a[i * k + j];
            r[i] = b[i];
            continue;
        }
        for (std::size_t j = 0; j < k; ++j) {
            Interval s{0.0, 0.0};
            for (std::size_t l = 0; l < k; ++l) {
                const double c = inverse[i * k + l];
                if (c != 0) s = add(s, mul(Interval{c, c}, a[l * k + j]));
            }
            m[i * k + j] = s;
        }
        Interval s{0.0, 0.0};
        for (std::size_t l = 0; l < k; ++l) {
            const double c = inverse[i * k + l];
            if (c != 0) s = add(s, mul(Interval{c, c}, b[l]));
        }
        r[i] = s;
    }
    for (std::size_t i = 0; i < k; ++i) {
        Interval s = r[i];
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) s = add(s, mul(m[i * k + j], y[j]));
        y[i] = mul_rev(m[i * k + i], neg(s), y[i]);
        if (is_empty(y[i])) return false;
    }
    return true;
}

}  // namespace varnelo::solve
