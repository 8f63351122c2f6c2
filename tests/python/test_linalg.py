"""Verified linear algebra: products, solves, inverses, determinants and
symmetric eigenvalues against exact rational references."""

import itertools
import math
import os
import signal
import threading
import time
from fractions import Fraction

import numpy as np
import pytest

import varnelo as vn
from varnelo import DecoratedInterval, DecoratedIntervalArray, Interval, IntervalArray, linalg

U = 2.0 ** -53
RNG_SEED = 20261214


@pytest.fixture
def rng():
    return np.random.default_rng(RNG_SEED)


@pytest.fixture(params=["endpoints", "blas"])
def product_path(request, monkeypatch):
    """Runs a test on the endpoint loop and on the midpoint-radius BLAS path."""
    monkeypatch.setattr(linalg, "_ENDPOINT_WORK", 10 ** 12 if request.param == "endpoints" else 0)
    return request.param


@pytest.fixture(params=["compiled", "numpy"])
def solve_path(request, monkeypatch):
    """Runs a test on the compiled small-system solver and on the solver over NumPy."""
    monkeypatch.setattr(linalg, "_SMALL_SOLVE", 10 ** 6 if request.param == "compiled" else 0)
    return request.param


def fractions(x):
    return np.vectorize(Fraction, otypes=[object])(np.asarray(x, dtype=float))


def exact_interval_product(alo, ahi, blo, bhi):
    """Entrywise exact sums of the exact interval products: (lo, hi) as Fractions."""
    m, k = alo.shape
    n = blo.shape[1]
    lo = np.empty((m, n), dtype=object)
    hi = np.empty((m, n), dtype=object)
    for i in range(m):
        for j in range(n):
            s_lo = s_hi = Fraction(0)
            for l in range(k):
                corners = [Fraction(x) * Fraction(y) for x in (alo[i, l], ahi[i, l]) for y in (blo[l, j], bhi[l, j])]
                s_lo += min(corners)
                s_hi += max(corners)
            lo[i, j], hi[i, j] = s_lo, s_hi
    return lo, hi


def assert_encloses(result, exact_lo, exact_hi=None):
    exact_hi = exact_lo if exact_hi is None else exact_hi
    lo, hi = np.atleast_1d(result.lo).ravel(), np.atleast_1d(result.hi).ravel()
    for i, (l, h, el, eh) in enumerate(zip(lo, hi, np.ravel(exact_lo), np.ravel(exact_hi))):
        assert Fraction(l) <= el and eh <= Fraction(h), (i, l, h, el, eh)


# ------------------------------------------------------------------ products


@pytest.mark.parametrize("shape", [(3, 3, 3), (1, 7, 1), (12, 40, 9)])
@pytest.mark.parametrize("kind", ["integers", "floats"])
def test_point_products_enclose_the_exact_product_within_n_u_bound(rng, product_path, shape, kind):
    m, k, n = shape
    if kind == "integers":
        a, b = rng.integers(-9, 10, (m, k)).astype(float), rng.integers(-9, 10, (k, n)).astype(float)
    else:
        a = rng.standard_normal((m, k)) * np.exp2(rng.integers(-30, 30, (m, k)))
        b = rng.standard_normal((k, n))
    c = IntervalArray(a) @ b
    exact = fractions(a).dot(fractions(b))
    assert_encloses(c, exact)
    if kind == "integers" and product_path == "endpoints":  # every sum is exact in binary64
        assert np.array_equal(c.lo, c.hi) and np.array_equal(c.lo, a @ b)
    bound = 4 * k * U * (np.abs(a) @ np.abs(b)) + 1e-300
    assert np.all(c.hi - c.lo <= bound)


@pytest.mark.parametrize("shape", [(2, 3, 2), (10, 25, 30)])
def test_interval_products_overestimate_the_exact_interval_sums_at_most_1_5_times(rng, product_path, shape):
    m, k, n = shape
    amid, bmid = rng.standard_normal((m, k)), rng.standard_normal((k, n))
    arad, brad = rng.uniform(0.01, 1.0, (m, k)) * abs(amid), rng.uniform(0.01, 1.0, (k, n)) * abs(bmid)
    alo, ahi, blo, bhi = amid - arad, amid + arad, bmid - brad, bmid + brad
    c = IntervalArray(alo, ahi) @ IntervalArray(blo, bhi)
    exact_lo, exact_hi = exact_interval_product(alo, ahi, blo, bhi)
    assert_encloses(c, exact_lo, exact_hi)
    exact_width = np.vectorize(float)(exact_hi - exact_lo)
    assert np.all(c.hi - c.lo <= 1.5 * exact_width * (1 + 1e-9))
    if product_path == "endpoints":  # one outward rounding a step
        assert np.all(c.hi - c.lo <= exact_width * (1 + 1e-12))


@pytest.mark.parametrize("interval", [False, True])
def test_products_near_underflow_and_overflow_are_enclosed(rng, product_path, interval):
    """Entries across the exponent range, subnormal products and sums that cancel."""
    m, k, n = 6, 40, 5
    a = rng.standard_normal((m, k)) * np.exp2(rng.integers(-560, 500, (m, k)).astype(float))
    b = rng.standard_normal((k, n)) * np.exp2(rng.integers(-560, 500, (k, n)).astype(float))
    a[0, :] = 2.0 ** -1074 * rng.integers(-3, 4, k)  # subnormal row
    b[:, 0] = np.where(np.arange(k) % 2 == 0, 1.0, -1.0)  # cancellation
    a[1, :] = 1.0
    if interval:
        pa = IntervalArray(a, np.nextafter(a, np.inf))
        pb = IntervalArray(np.nextafter(b, -np.inf), b)
        exact_lo, exact_hi = exact_interval_product(pa.lo, pa.hi, pb.lo, pb.hi)
        assert_encloses(pa @ pb, exact_lo, exact_hi)
    else:
        assert_encloses(IntervalArray(a) @ b, fractions(a).dot(fractions(b)))


def hard_doubles(rng, size):
    """Doubles from the hard regions: subnormal, tiny, ordinary, huge (near
    the overflow threshold), zeros, both signs."""
    exponents = rng.choice([-1074, -1060, -1022, -600, -30, 0, 30, 600, 1000, 1023], size)
    values = rng.uniform(1, 2, size) * np.exp2(exponents.astype(float))
    values[rng.uniform(size=size) < 0.1] = 0.0
    values[exponents == -1074] = 2.0 ** -1074 * rng.integers(1, 9, np.count_nonzero(exponents == -1074))
    return np.where(rng.uniform(size=size) < 0.5, -values, values)


def test_compiled_bounds_hold_in_the_hard_regions(rng):
    """The round-to-nearest margins of varnelo._linalg, checked exactly."""
    _linalg = linalg._linalg
    size = 4000
    x, y = hard_doubles(rng, size) / 2, np.abs(hard_doubles(rng, size)) / 4
    lo, hi = np.minimum(x, x + y), np.maximum(x, x + y)  # finite, lo <= hi
    mid, rad = _linalg.split(lo, hi)
    g = _linalg.gamma_up(1000)
    scaled = _linalg.scale_add_up(g, x, y)
    total = _linalg.abs_add_up(x, y)
    r1, r2 = np.abs(hard_doubles(rng, size)) / 4, np.abs(hard_doubles(rng, size)) / 4
    mid_c = hard_doubles(rng, size) / 4
    elo, ehi = _linalg.enclose(mid_c, r1, r2, 1000.0, g)
    ku = Fraction(1000, 2 ** 53)
    gamma_1000 = ku / (1 - ku)
    assert Fraction(g) >= gamma_1000
    for i in range(size):
        m, r = Fraction(mid[i]), Fraction(rad[i])
        assert m - r <= Fraction(lo[i]) and Fraction(hi[i]) <= m + r, (lo[i], hi[i])
        assert Fraction(scaled[i]) >= Fraction(g) * abs(Fraction(x[i])) + Fraction(y[i]), (x[i], y[i])
        assert Fraction(total[i]) >= abs(Fraction(x[i])) + Fraction(y[i]), (x[i], y[i])
        k_eta, s1 = 1000 * Fraction(2) ** -1074, Fraction(g)
        rho = k_eta + (s1 * Fraction(r1[i]) + Fraction(r2[i]) + (s1 + 1) * k_eta) / (1 - gamma_1000)
        if math.isfinite(elo[i]):
            assert Fraction(elo[i]) <= Fraction(mid_c[i]) - rho, (mid_c[i], r1[i], r2[i])
        if math.isfinite(ehi[i]):
            assert Fraction(ehi[i]) >= Fraction(mid_c[i]) + rho, (mid_c[i], r1[i], r2[i])


@pytest.mark.parametrize("scale", [1.0, 2.0 ** -1000, 2.0 ** 400])
def test_rank_one_complement_encloses_i_minus_r_a(rng, scale):
    n = 30
    a = rng.standard_normal((n, n)) * scale + n * scale * np.eye(n)
    r = np.linalg.inv(a)
    c = linalg._rank_one_complement(r, linalg._Operand(a, a))
    exact = np.eye(n, dtype=object) - fractions(r).dot(fractions(a))
    assert_encloses(c, exact)
    assert np.all(c.hi - c.lo < 1e-10)


def test_mixed_and_stacked_products_follow_numpys_shapes(rng):
    a = IntervalArray(rng.standard_normal((4, 2, 3)), rng.standard_normal((4, 2, 3)) + 5)
    b = rng.standard_normal((3, 5))
    v = rng.standard_normal(3)
    cases = [
        (a @ b, (4, 2, 5)),
        (np.matmul(a, b), (4, 2, 5)),
        (a @ v, (4, 2)),
        (v @ a[0].T, (2,)),
        (b.T @ a[0].T, (5, 2)),
        (linalg.matmul(a, IntervalArray(b)), (4, 2, 5)),
        (np.dot(a[0], b), (2, 5)),
    ]
    for result, shape in cases:
        assert isinstance(result, IntervalArray) and result.shape == shape
    assert np.array_equal((a @ b).lo, (a @ IntervalArray(b)).lo)
    for s in range(4):  # a stack is its slices' products
        assert np.array_equal((a @ b)[s].hi, (a[s] @ b).hi)
    scalar = IntervalArray(v) @ v
    assert isinstance(scalar, Interval) and scalar.contains(float(v @ v))
    d4 = np.dot(a, rng.standard_normal((2, 3, 5)))
    assert d4.shape == np.dot(np.zeros((4, 2, 3)), np.zeros((2, 3, 5))).shape
    assert np.array_equal(np.dot(a, 2.0).lo, (a * 2.0).lo)


@pytest.mark.parametrize("left, right, message", [
    (np.zeros((2, 3)), np.zeros((2, 3)), "not aligned"),
    (np.zeros((2, 2, 3)), np.zeros((3, 3, 1)), "do not broadcast"),
    (np.zeros(()), np.zeros((2, 2)), "no dimensions"),
])
def test_products_of_mismatched_shapes_raise(left, right, message):
    with pytest.raises(ValueError, match=message):
        linalg.matmul(IntervalArray(left), right)


def test_unbounded_empty_and_huge_entries_stay_rigorous(product_path):
    n = 30
    lo = np.ones((n, n))
    hi = lo.copy()
    lo[0, 0], hi[0, 0] = -np.inf, 2.0        # row 0 unbounded below
    lo[1, 1], hi[1, 1] = np.inf, -np.inf     # row 1 empty
    lo[2, :] = hi[2, :] = 1e307              # row 2 overflows
    a = IntervalArray.from_endpoints(lo, hi)
    b = IntervalArray(np.full((n, 2), 2.0), np.full((n, 2), 3.0))
    c = a @ b
    reference = [[sum((a[i, l] * b[l, j] for l in range(n)), Interval(0)) for j in range(2)] for i in range(n)]
    for i in range(n):
        for j in range(2):
            assert c[i, j] == reference[i][j] or c[i, j].contains(reference[i][j]), (i, j)
    assert c[0, 0].lo == -np.inf and c[1, 0].is_empty and c[2, 0].hi == np.inf
    huge = IntervalArray(np.full((n, n), 1e307)) @ np.full((n, 2), 3.0)  # finite data, overflowing sums
    assert np.all(huge.lo == np.finfo(float).max) and np.all(huge.hi == np.inf)
    wide = IntervalArray(np.full((n, n), -1.5e308), np.full((n, n), 1.5e308))  # radii overflow
    assert np.all((wide @ np.zeros((n, 2))).lo == 0) and np.all((np.zeros((2, n)) @ wide).hi == 0)
    assert np.all((wide @ wide).lo == -np.inf)


def test_decorated_products_take_the_weakest_decoration_of_row_and_column():
    a = DecoratedIntervalArray.from_literals([["[1, 2]_com", "[1, 1]_def"], ["[0, 1]_com", "[2, 3]_com"],
                                              ["[nai]", "[1, 1]_com"]])
    b = DecoratedIntervalArray.from_literals([["[1, 1]_com", "[1, 1]_trv"], ["[2, 2]_com", "[1e308, 1e308]_com"]])
    c = a @ b
    assert isinstance(c, DecoratedIntervalArray)
    names = [[str(c[i, j]).rsplit("_", 1)[-1] for j in range(2)] for i in range(3)]
    assert names == [["def", "trv"], ["com", "trv"], ["ill", "ill"]]
    big = DecoratedIntervalArray.from_literals([["[1e308, 1e308]_com", "[1e308, 1e308]_com"]])
    overflow = big @ DecoratedIntervalArray.from_literals([["[2, 2]_com"], ["[2, 2]_com"]])
    assert str(overflow[0, 0]).endswith("_dac")
    assert isinstance(np.ones(2) @ a[:2], DecoratedIntervalArray)


def test_products_check_for_signals():
    n = 700
    lo = np.ones((n, n))
    lo[0, 0] = -np.inf  # forces the endpoint loop: about 3e8 interval operations
    a = IntervalArray.from_endpoints(lo, np.ones((n, n)))
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    start = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            a @ a
    finally:
        timer.cancel()
    assert time.monotonic() - start < 2.0


# ------------------------------------------------------------------ solvers


def exact_solve(a, b):
    """Gauss-Jordan elimination over the rationals; None for a singular matrix."""
    n = len(a)
    m = [list(map(Fraction, row)) + list(map(Fraction, rhs)) for row, rhs in zip(a, b)]
    for j in range(n):
        p = next((i for i in range(j, n) if m[i][j] != 0), None)
        if p is None:
            return None
        m[j], m[p] = m[p], m[j]
        for i in range(n):
            if i != j and m[i][j] != 0:
                f = m[i][j] / m[j][j]
                m[i] = [x - f * y for x, y in zip(m[i], m[j])]
    return [[m[i][c] / m[i][i] for c in range(n, len(m[0]))] for i in range(n)]


def exact_det(a):
    n = len(a)
    m = [list(map(Fraction, row)) for row in a]
    d = Fraction(1)
    for j in range(n):
        p = next((i for i in range(j, n) if m[i][j] != 0), None)
        if p is None:
            return Fraction(0)
        if p != j:
            m[j], m[p] = m[p], m[j]
            d = -d
        d *= m[j][j]
        for i in range(j + 1, n):
            f = m[i][j] / m[j][j]
            m[i] = [x - f * y for x, y in zip(m[i], m[j])]
    return d


@pytest.mark.parametrize("n", range(4, 13))
def test_hilbert_systems_are_enclosed_or_refused(solve_path, n):
    scale = math.lcm(*range(1, 2 * n))
    a = np.array([[scale // (i + j + 1) for j in range(n)] for i in range(n)], dtype=float)  # exact
    b = np.ones(n)
    exact = [row[0] for row in exact_solve(a, b[:, None])]
    try:
        x = linalg.solve(a, b)
    except np.linalg.LinAlgError as e:
        assert "regular" in str(e) or "singular" in str(e)
        return
    assert_encloses(x, exact)
    if n <= 8:  # well within reach of binary64: a tight enclosure
        assert np.all(x.hi - x.lo <= 1e-6 * np.abs(x.lo))


@pytest.mark.parametrize("n, k", [(1, 1), (3, 1), (20, 2)])
def test_point_systems_are_enclosed_tightly(solve_path, rng, n, k):
    a = rng.standard_normal((n, n)) + n * np.eye(n)
    b = rng.standard_normal((n, k))
    x = linalg.solve(a, b if k > 1 else b[:, 0])
    exact = exact_solve(a, b)
    assert_encloses(x, np.array(exact, dtype=object) if k > 1 else [row[0] for row in exact])
    assert np.all(x.hi - x.lo <= 8 * U * np.abs(x.hi) + 1e-300)


def vertices(lo, hi):
    for choice in itertools.product((0, 1), repeat=lo.size):
        yield np.where(np.reshape(choice, lo.shape) == 1, hi, lo)


@pytest.mark.parametrize("n", [2, 3])
def test_interval_systems_enclose_every_vertex_solution(solve_path, rng, n):
    for _ in range(3):
        amid = rng.standard_normal((n, n)) + 3 * np.eye(n)
        arad = 0.05 * rng.uniform(0, 1, (n, n))
        bmid, brad = rng.standard_normal(n), 0.1 * rng.uniform(0, 1, n)
        a, b = IntervalArray(amid - arad, amid + arad), IntervalArray(bmid - brad, bmid + brad)
        x = linalg.solve(a, b)
        for av in vertices(a.lo, a.hi):
            for bv in vertices(b.lo, b.hi):
                assert_encloses(x, [row[0] for row in exact_solve(av, bv[:, None])])
        assert np.all(x.hi - x.lo < 1.0)


@pytest.mark.parametrize("a", [
    [[1.0, 2.0], [2.0, 4.0]],
    IntervalArray([[1.0, 1.0], [2.0, 4.0]], [[1.0, 3.0], [2.0, 4.0]]),  # holds a singular matrix
], ids=["singular", "holds-singular"])
def test_singular_systems_raise_linalgerror(solve_path, a):
    with pytest.raises(np.linalg.LinAlgError, match="solve: .*(singular|regular)"):
        linalg.solve(a, np.ones(2))


@pytest.mark.parametrize("a, b, message", [
    (np.ones((2, 3)), np.ones(2), "square"),
    (np.eye(2), np.ones(3), "shape"),
    (np.array([[1.0, np.nan], [0.0, 1.0]]), np.ones(2), "finite"),
    (np.eye(2), np.array([np.inf, 1.0]), "finite"),
])
def test_bad_systems_raise_valueerror(a, b, message):
    with pytest.raises(ValueError, match=message):
        linalg.solve(a, b)


def test_decorated_systems_and_inverses_keep_the_weakest_decoration():
    a = DecoratedIntervalArray.from_literals([["[2, 2.5]_com", "[1]_def"], ["[0]_com", "[4]_com"]])
    x = linalg.solve(a, np.ones(2))
    assert isinstance(x, DecoratedIntervalArray) and list(x.decoration) == [2, 2]
    assert isinstance(linalg.inv(a), DecoratedIntervalArray)


@pytest.mark.parametrize("interval", [False, True])
def test_inverses_enclose_every_vertex_inverse(solve_path, rng, interval):
    n = 3
    mid = rng.integers(-4, 5, (n, n)).astype(float) + 6 * np.eye(n)
    rad = 0.01 * np.ones((n, n)) if interval else np.zeros((n, n))
    a = IntervalArray(mid - rad, mid + rad)
    r = linalg.inv(a)
    for av in (vertices(a.lo, a.hi) if interval else [mid]):
        exact = exact_solve(av, np.eye(n))
        assert_encloses(r, np.array(exact, dtype=object))
    if not interval:  # a few ulps, relative to the largest entry where the inverse has a zero
        assert np.all(r.hi - r.lo <= 8 * U * (np.abs(r.hi) + 1e-15 * np.abs(r.hi).max()))


@pytest.mark.parametrize("n", [1, 2, 3, 6])
def test_determinants_enclose_the_vertex_range(rng, n):
    mid = rng.integers(-5, 6, (n, n)).astype(float)
    point = linalg.det(mid)
    exact = exact_det(mid)
    assert isinstance(point, Interval) and Fraction(point.lo) <= exact <= Fraction(point.hi)
    assert point.hi - point.lo <= 1e-12 * max(1.0, abs(float(exact)))
    if n <= 3:
        rad = 0.1 * rng.uniform(0, 1, (n, n))
        a = IntervalArray(mid - rad, mid + rad)
        d = linalg.det(a)
        values = [exact_det(v) for v in vertices(a.lo, a.hi)]
        assert Fraction(d.lo) <= min(values) and max(values) <= Fraction(d.hi)


def test_determinant_of_a_singular_matrix_holds_zero():
    d = linalg.det(np.array([[1.0, 2.0], [2.0, 4.0]]))
    assert 0 in d and d.hi - d.lo < 1e-12
    assert linalg.det(np.zeros((0, 0))) == Interval(1)
    assert isinstance(linalg.det(DecoratedIntervalArray(np.eye(2))), DecoratedInterval)


@pytest.mark.parametrize("n", [1, 4, 9])
def test_symmetric_eigenvalues_enclose_mpmaths(rng, n):
    mpmath = pytest.importorskip("mpmath")
    mpmath.mp.dps = 50
    g = rng.standard_normal((n, n))
    a = g + g.T
    e = linalg.eigvalsh(a)
    exact = sorted(mpmath.eigsy(mpmath.matrix(a.tolist()), eigvals_only=True))
    for i in range(n):
        assert mpmath.mpf(e.lo[i]) <= exact[i] <= mpmath.mpf(e.hi[i]), i
    assert np.all(e.hi - e.lo <= 1e-12 * np.abs(a).sum())


def test_interval_eigenvalues_enclose_sampled_members(rng):
    n = 3
    g = rng.standard_normal((n, n))
    mid, rad = g + g.T, 0.05 * np.ones((n, n))
    e = linalg.eigvalsh(IntervalArray(mid - rad, mid + rad))
    for _ in range(50):
        s = rng.uniform(-1, 1, (n, n))
        member = mid + rad * (s + s.T) / 2
        approximate = np.linalg.eigvalsh(member)  # within 1e-12 of the exact eigenvalues
        assert np.all(e.lo <= approximate + 1e-12) and np.all(approximate - 1e-12 <= e.hi)
    with pytest.raises(ValueError, match="symmetric"):
        linalg.eigvalsh(np.array([[1.0, 2.0], [0.0, 1.0]]))


def test_linalg_is_part_of_the_package():
    assert vn.linalg is linalg and "linalg" in vn.__all__
    assert set(linalg.__all__) == {"matmul", "solve", "inv", "det", "eigvalsh"}
