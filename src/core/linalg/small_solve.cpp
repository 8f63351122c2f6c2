#include "linalg/small_solve.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/interval.hpp"
#include "linalg/residual.hpp"

namespace varnelo::linalg {

namespace {

// Krawczyk steps before giving up, and tightening sweeps after a proof.
constexpr int KRAWCZYK_STEPS = 8;
constexpr int TIGHTENING_STEPS = 2;
// The inflation of E before each step: E [0.9, 1.1] + [-2^-1022, 2^-1022].
constexpr Interval INFLATION{0.9, 1.1};
constexpr Interval TINY{-0x1p-1022, 0x1p-1022};

using Matrix = std::vector<double>;
using IntervalMatrix = std::vector<Interval>;

// An approximate inverse of the n x n matrix m by Gauss-Jordan elimination
// with partial pivoting; false for a zero pivot or a result that is not finite.
bool approximate_inverse(Matrix m, std::size_t n, Matrix& inverse) {
    inverse.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) inverse[i * n + i] = 1.0;
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t p = j;
        for (std::size_t i = j + 1; i < n; ++i)
            if (std::fabs(m[i * n + j]) > std::fabs(m[p * n + j])) p = i;
        if (m[p * n + j] == 0.0) return false;
        for (std::size_t c = 0; c < n; ++c) {
            std::swap(m[j * n + c], m[p * n + c]);
            std::swap(inverse[j * n + c], inverse[p * n + c]);
        }
        const double f = 1.0 / m[j * n + j];
        for (std::size_t c = 0; c < n; ++c) {
            m[j * n + c] *= f;
            inverse[j * n + c] *= f;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double g = m[i * n + j];
            if (i == j || g == 0.0) continue;
            for (std::size_t c = 0; c < n; ++c) {
                m[i * n + c] -= g * m[j * n + c];
                inverse[i * n + c] -= g * inverse[j * n + c];
            }
        }
    }
    for (double v : inverse)
        if (!std::isfinite(v)) return false;
    return true;
}

// out (rows x k) = p (rows x n, point) times q (n x k), in floating point.
void float_product(const double* p, const double* q, std::size_t rows, std::size_t n, std::size_t k, double* out) {
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < k; ++j) {
            double s = 0.0;
            for (std::size_t l = 0; l < n; ++l) s += p[i * n + l] * q[l * k + j];
            out[i * k + j] = s;
        }
}

// out (n x k) encloses the product of the point matrix r (n x n) and the
// interval matrix q (n x k).
void point_interval_product(const Matrix& r, const IntervalMatrix& q, std::size_t n, std::size_t k,
                            IntervalMatrix& out) {
    out.assign(n * k, Interval{0.0, 0.0});
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t l = 0; l < n; ++l) {
            const Interval a = make_interval(r[i * n + l], r[i * n + l]);
            for (std::size_t j = 0; j < k; ++j) out[i * k + j] = add(out[i * k + j], mul(a, q[l * k + j]));
        }
}

// out = z + c y, intervals: c (n x n), y and z (n x k).
void krawczyk_image(const IntervalMatrix& z, const IntervalMatrix& c, const IntervalMatrix& y, std::size_t n,
                    std::size_t k, IntervalMatrix& out) {
    out = z;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t l = 0; l < n; ++l)
            for (std::size_t j = 0; j < k; ++j) out[i * k + j] = add(out[i * k + j], mul(c[i * n + l], y[l * k + j]));
}

// One interval Gauss-Seidel sweep on the preconditioned system R A x = R b,
// from an enclosure x of every solution: each solution satisfies
// x_i = ((R b')_i - sum_(j != i) (R A')_ij x_j) / (R A')_ii, so each new
// component, intersected with the old one, still holds it. M = I - C
// encloses R A'. Tighter than the Krawczyk operator on interval data.
void gauss_seidel(const Matrix& r, const IntervalMatrix& c, const double* blo, const double* bhi, std::size_t n,
                  std::size_t k, IntervalMatrix& x) {
    IntervalMatrix b(n * k), rb;
    for (std::size_t i = 0; i < n * k; ++i) b[i] = make_interval(blo[i], bhi[i]);
    point_interval_product(r, b, n, k, rb);
    for (std::size_t i = 0; i < n; ++i) {
        const Interval pivot = sub(Interval{1.0, 1.0}, c[i * n + i]);
        if (pivot.lo <= 0.0 && 0.0 <= pivot.hi) return;
        for (std::size_t j = 0; j < k; ++j) {
            Interval s = rb[i * k + j];
            for (std::size_t l = 0; l < n; ++l)
                if (l != i) s = add(s, mul(c[i * n + l], x[l * k + j]));  // -M_il = C_il off the diagonal
            x[i * k + j] = intersection(x[i * k + j], div(s, pivot));
        }
    }
}

}  // namespace

SolveStatus small_solve(const double* alo, const double* ahi, const double* blo, const double* bhi, std::size_t n,
                        std::size_t k, double* xlo, double* xhi) {
    const std::size_t nn = n * n, nk = n * k;
    bool point = true;
    Matrix ma(nn), mb(nk);
    for (std::size_t i = 0; i < nn; ++i) {
        ma[i] = alo[i] == ahi[i] ? alo[i] : 0.5 * alo[i] + 0.5 * ahi[i];
        point &= alo[i] == ahi[i];
    }
    for (std::size_t i = 0; i < nk; ++i) {
        mb[i] = blo[i] == bhi[i] ? blo[i] : 0.5 * blo[i] + 0.5 * bhi[i];
        point &= blo[i] == bhi[i];
    }
    Matrix r;
    if (!approximate_inverse(ma, n, r)) return SolveStatus::singular;
    // x~ = R mb, corrected twice by the residual in floating point.
    Matrix x(nk), t(nk), d(nk);
    float_product(r.data(), mb.data(), n, n, k, x.data());
    for (int step = 0; step < 2; ++step) {
        float_product(ma.data(), x.data(), n, n, k, t.data());
        for (std::size_t i = 0; i < nk; ++i) t[i] = mb[i] - t[i];
        float_product(r.data(), t.data(), n, n, k, d.data());
        for (std::size_t i = 0; i < nk; ++i) x[i] += d[i];
    }
    for (double v : x)
        if (!std::isfinite(v)) return SolveStatus::unproved;
    // The residual b' - A'x~: error-free for point data, interval otherwise.
    IntervalMatrix res(nk);
    if (point) {
        Matrix lo(nk), hi(nk);
        residual(ma.data(), x.data(), mb.data(), lo.data(), hi.data(), n, k, 0, n);
        for (std::size_t i = 0; i < nk; ++i) res[i] = Interval{lo[i], hi[i]};
    } else {
        for (std::size_t i = 0; i < nk; ++i) res[i] = make_interval(blo[i], bhi[i]);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t l = 0; l < n; ++l) {
                const Interval a = make_interval(alo[i * n + l], ahi[i * n + l]);
                for (std::size_t j = 0; j < k; ++j)
                    res[i * k + j] = sub(res[i * k + j], mul(a, make_interval(x[l * k + j], x[l * k + j])));
            }
    }
    for (const Interval& v : res)
        if (!is_common(v)) return SolveStatus::unproved;
    IntervalMatrix z, a(nn), c;
    point_interval_product(r, res, n, k, z);
    for (std::size_t i = 0; i < nn; ++i) a[i] = make_interval(alo[i], ahi[i]);
    point_interval_product(r, a, n, n, c);
    for (std::size_t i = 0; i < nn; ++i) c[i] = sub(i % (n + 1) == 0 ? Interval{1.0, 1.0} : Interval{0.0, 0.0}, c[i]);
    IntervalMatrix e = z, y(nk), next;
    for (int step = 0; step < KRAWCZYK_STEPS; ++step) {
        for (std::size_t i = 0; i < nk; ++i) y[i] = add(mul(e[i], INFLATION), TINY);
        krawczyk_image(z, c, y, n, k, next);
        bool inside = true;
        for (std::size_t i = 0; i < nk; ++i) {
            inside &= next[i].lo > y[i].lo && next[i].hi < y[i].hi;
            if (!is_common(next[i])) return SolveStatus::unproved;
        }
        e.swap(next);
        if (!inside) continue;
        for (int sweep = 0; sweep < TIGHTENING_STEPS; ++sweep) {
            krawczyk_image(z, c, e, n, k, next);
            for (std::size_t i = 0; i < nk; ++i) e[i] = intersection(e[i], next[i]);
        }
        IntervalMatrix solution(nk);
        for (std::size_t i = 0; i < nk; ++i) solution[i] = add(make_interval(x[i], x[i]), e[i]);
        if (!point) gauss_seidel(r, c, blo, bhi, n, k, solution);
        for (std::size_t i = 0; i < nk; ++i) {
            xlo[i] = solution[i].lo;
            xhi[i] = solution[i].hi;
        }
        return SolveStatus::proved;
    }
    return SolveStatus::unproved;
}

}  // namespace varnelo::linalg
