"""Verified linear algebra on interval arrays.

Products (``A @ B``, numpy.matmul, numpy.dot, :func:`matmul`) enclose every
product A'B' of members A' of A and B' of B; :func:`solve`, :func:`inv`,
:func:`det` and :func:`eigvalsh` enclose the solutions, inverses,
determinants and eigenvalues of every member, or raise
numpy.linalg.LinAlgError when they cannot prove the matrix regular. Float
arrays and numbers stand for themselves (point intervals).

The heavy work is NumPy's: the products run on its BLAS in midpoint-radius
form, with a bound of the rounding errors that holds for any order of
summation (varnelo._linalg assembles it with outward rounding), and the
solvers start from LAPACK's approximate inverse and prove the result with a
Krawczyk operator. Small products use the kernel's interval operations on
the endpoints instead, which are tighter and faster there.
"""

from __future__ import annotations

import math
from typing import Any

import numpy as np

from varnelo import _array_functions, _linalg
from varnelo._array import DecoratedIntervalArray, IntervalArray, _wrap
from varnelo._core import DecoratedInterval, Interval

if _linalg.runs_x86_64_v3():  # the same code built for AVX2 and FMA
    try:
        from varnelo import _linalg_v3 as _linalg  # type: ignore[no-redef]
    except ImportError:  # a build for another processor family
        pass

__all__ = ["matmul", "solve", "inv", "det", "eigvalsh"]

# Products with at most this many terms (stack size x m x n x k) take the
# endpoint loop: below it, the loop is faster than the three BLAS calls and
# their bounds, and it is tighter.
_ENDPOINT_WORK = 1_000
# Decoration codes.
_ILL, _TRV, _DAC, _COM = 0, 1, 3, 4
# Krawczyk iterations before a solver gives up; tightening sweeps after success.
_KRAWCZYK_STEPS = 8
_TIGHTENING_STEPS = 2
# Systems up to this order are solved by the compiled solver on the kernel's
# interval operations (varnelo._linalg.small_solve), larger ones on NumPy.
_SMALL_SOLVE = 24
# Interval systems with at most this many terms (n^2 k) get a Gauss-Seidel
# sweep after the proof; it runs a Python step a row.
_GAUSS_SEIDEL_WORK = 4_000_000
_UNPROVED = "{}: could not prove the matrix regular (it is singular, ill-conditioned or too wide)"


class _Operand:
    """An operand as endpoint arrays: float64 lo and hi (the same array for
    numbers) and the decoration codes (None when bare); `finite` when every
    end is known to be finite."""

    __slots__ = ("lo", "hi", "decoration", "_point", "finite")

    def __init__(self, lo: np.ndarray, hi: np.ndarray, decoration: np.ndarray | None = None,
                 point: bool | None = None, finite: bool = False) -> None:
        self.lo, self.hi, self.decoration = lo, hi, decoration
        self._point = True if lo is hi else point
        self.finite = finite

    @property
    def point(self) -> bool:
        """Whether every element is a point (found on first use)."""
        if self._point is None:
            self._point = bool(np.array_equal(self.lo, self.hi))
        return self._point

    @property
    def ndim(self) -> int:
        return self.lo.ndim

    @property
    def shape(self) -> tuple[int, ...]:
        return self.lo.shape  # type: ignore[no-any-return]

    def map(self, f: Any) -> _Operand:
        lo = f(self.lo)
        return _Operand(lo, lo if self.lo is self.hi else f(self.hi),
                        None if self.decoration is None else f(self.decoration), self._point, self.finite)


def _operand(x: Any) -> _Operand:
    """x as an operand; TypeError for what no interval array takes."""
    if isinstance(x, IntervalArray):
        return _Operand(x.lo, x.hi, x.decoration if isinstance(x, DecoratedIntervalArray) else None)
    if isinstance(x, (Interval, DecoratedInterval)):
        return _operand(_array_functions._interval_array(x))
    a = np.asarray(x)
    if a.dtype.kind in "fb" or (a.dtype.kind in "iu" and a.dtype.itemsize <= 4):  # exact in float64
        a = np.asarray(a, dtype=np.float64, order="C")
        if np.isfinite(a).all():
            return _Operand(a, a, finite=True)
    return _operand(IntervalArray(x))


def _result(lo: np.ndarray, hi: np.ndarray, decoration: np.ndarray | None) -> Any:
    cls = IntervalArray if decoration is None else DecoratedIntervalArray
    result = _wrap(cls, lo, hi, decoration)
    return result[()] if result.ndim == 0 else result


# ------------------------------------------------------------------ products


def _stacked(x: np.ndarray, stack: tuple[int, ...]) -> np.ndarray:
    """x broadcast to the stack shape and flattened to (N, rows, cols), contiguous."""
    return np.ascontiguousarray(np.broadcast_to(x, stack + x.shape[-2:]).reshape((-1,) + x.shape[-2:]))


def _product_parts(a: _Operand, b: _Operand) -> tuple[np.ndarray, np.ndarray]:
    """Endpoint arrays enclosing a @ b, for a and b of at least two dimensions
    whose stacks broadcast and whose inner dimensions agree."""
    stack = np.broadcast_shapes(a.shape[:-2], b.shape[:-2])
    m, k, n = a.shape[-2], a.shape[-1], b.shape[-1]
    work = math.prod(stack) * m * n * k
    if work > _ENDPOINT_WORK and _all_finite(a) and _all_finite(b):
        parts = _midpoint_radius(a, b, k)
        if parts is not None:
            return parts
    if not stack:
        lo, hi = _linalg.endpoint_product(a.lo[np.newaxis], a.hi[np.newaxis], b.lo[np.newaxis], b.hi[np.newaxis])
        return lo[0], hi[0]
    lo, hi = _linalg.endpoint_product(_stacked(a.lo, stack), _stacked(a.hi, stack),
                                      _stacked(b.lo, stack), _stacked(b.hi, stack))
    shape = stack + (m, n)
    return lo.reshape(shape), hi.reshape(shape)


def _all_finite(a: _Operand) -> bool:
    return a.finite or bool(np.isfinite(a.lo).all() and (a.lo is a.hi or np.isfinite(a.hi).all()))


def _midpoint_radius(a: _Operand, b: _Operand, k: int) -> tuple[np.ndarray, np.ndarray] | None:
    """The product on NumPy's BLAS with its rounding errors bounded
    (varnelo._linalg's enclose); None where a midpoint overflowed."""
    ma, ra = (a.lo, None) if a.point else _linalg.split(a.lo, a.hi)
    mb, rb = (b.lo, None) if b.point else _linalg.split(b.lo, b.hi)
    g = _linalg.gamma_up(k)
    # Temporaries of large products are few and reused where they are free:
    # each new array of 8 MB costs its page faults.
    with np.errstate(over="ignore", invalid="ignore"):  # an overflow is answered below
        mid = np.matmul(ma, mb)
        if ra is None and rb is None:  # |AB - mid| <= g |A| |B| + k eta
            r1 = np.matmul(np.abs(ma), np.abs(mb))
            return _linalg.enclose(mid, r1, None, k, g, lo_out=r1)  # type: ignore[no-any-return]
        if rb is None:  # |A'B - ma mb| <= (g |ma| + ra) |mb|
            r1 = np.matmul(_linalg.scale_add_up(g, ma, ra, out=ra), np.abs(mb))
            return _linalg.enclose(mid, r1, None, k, lo_out=r1)  # type: ignore[no-any-return]
        # <= |ma| (g |mb| + rb) + ra (|mb| + g |mb| + rb); ma, mb and rb are
        # this call's own arrays when split from intervals.
        rb = _linalg.scale_add_up(g, mb, rb, out=rb)
        r1 = np.matmul(np.abs(ma) if ra is None else np.abs(ma, out=ma), rb)
        if ra is None:
            return _linalg.enclose(mid, r1, None, k, lo_out=r1)  # type: ignore[no-any-return]
        r2 = np.matmul(ra, _linalg.abs_add_up(mb, rb, out=mb))
    return _linalg.enclose(mid, r1, r2, k, lo_out=r1, hi_out=r2)  # type: ignore[no-any-return]


def _product_decoration(da: np.ndarray | None, db: np.ndarray | None, lo: np.ndarray,
                        hi: np.ndarray) -> np.ndarray:
    """The weakest decoration of each entry's row and column, com lowered to
    dac where the sum overflowed; NaI entries get the empty set."""
    row = np.full(lo.shape[:-1], _COM, np.uint8) if da is None else da.min(axis=-1, initial=_COM)
    col = np.full(lo.shape[:-2] + lo.shape[-1:], _COM, np.uint8) if db is None else db.min(axis=-2, initial=_COM)
    d = np.minimum(row[..., :, None], col[..., None, :])
    d = np.where((d == _COM) & ((lo == -np.inf) | (hi == np.inf)), np.uint8(_DAC), d)
    ill = d == _ILL
    if ill.any():
        lo[ill], hi[ill] = np.inf, -np.inf
    return np.ascontiguousarray(d, dtype=np.uint8)


def _matmul(a: _Operand, b: _Operand) -> Any:
    if a.ndim == 0 or b.ndim == 0:
        raise ValueError("matmul: an operand has no dimensions (use * for scalars)")
    a2 = a.map(lambda p: p[np.newaxis, :]) if a.ndim == 1 else a
    b2 = b.map(lambda p: p[:, np.newaxis]) if b.ndim == 1 else b
    if a2.shape[-1] != b2.shape[-2]:
        raise ValueError(f"matmul: shapes {a.shape} and {b.shape} are not aligned "
                         f"({a2.shape[-1]} is not {b2.shape[-2]})")
    try:
        np.broadcast_shapes(a2.shape[:-2], b2.shape[:-2])
    except ValueError:
        raise ValueError(f"matmul: the stacks of shapes {a.shape} and {b.shape} do not broadcast") from None
    lo, hi = _product_parts(a2, b2)
    decoration = None
    if a.decoration is not None or b.decoration is not None:
        da = None if a2.decoration is None else np.broadcast_to(a2.decoration, a2.shape)
        db = None if b2.decoration is None else np.broadcast_to(b2.decoration, b2.shape)
        decoration = _product_decoration(da, db, lo, hi)
    if a.ndim == 1:
        lo, hi = lo[..., 0, :], hi[..., 0, :]
        decoration = None if decoration is None else decoration[..., 0, :]
    if b.ndim == 1:
        lo, hi = lo[..., 0], hi[..., 0]
        decoration = None if decoration is None else decoration[..., 0]
    if not lo.flags.c_contiguous:
        lo, hi = lo.copy(), hi.copy()
        decoration = None if decoration is None else decoration.copy()
    return _result(lo, hi, decoration)


def matmul(a: Any, b: Any) -> Any:
    """a @ b for interval arrays, float arrays and scalar intervals, with
    NumPy's rules for 1-D operands and stacks: an enclosure of every product
    of members. Decorated when either operand is: each entry gets the weakest
    decoration of its row of a and its column of b (dac instead of com where
    the sum overflowed), and NaI where either holds a NaI."""
    return _matmul(_operand(a), _operand(b))


def _matmul_operator(a: Any, b: Any) -> Any:
    """The @ operator and numpy.matmul: NotImplemented for foreign operands."""
    try:
        x, y = _operand(a), _operand(b)
    except TypeError:
        return NotImplemented
    return _matmul(x, y)


def _dot(a: Any, b: Any, out: None = None) -> Any:
    """numpy.dot: the product for 1-D and 2-D operands, * with a scalar, and
    NumPy's sum over the last axis of a and the second-to-last of b otherwise."""
    if out is not None:
        raise TypeError("numpy.dot on interval arrays takes no out=")
    x, y = _operand(a), _operand(b)
    if x.ndim == 0 or y.ndim == 0:
        return _array_functions._interval_array(a) * b if x.ndim != 0 else _array_functions._interval_array(b) * a
    if y.ndim <= 2:
        return _matmul(x, y)
    k = y.shape[-2]
    rest = y.shape[:-2] + y.shape[-1:]
    y2 = y.map(lambda p: np.moveaxis(p, -2, 0).reshape(k, -1))
    product = _matmul(x, y2)
    return product.reshape(x.shape[:-1] + rest)


_array_functions._IMPLEMENTATIONS[np.dot] = _dot


# ------------------------------------------------------------------ solvers


def _matrix_operand(x: Any, what: str) -> _Operand:
    try:
        return _operand(x)
    except ValueError as e:
        raise ValueError(f"{what}: the entries must be finite, nonempty intervals or numbers ({e})") from None


def _square(a: _Operand, what: str) -> int:
    if a.ndim != 2 or a.shape[0] != a.shape[1]:
        raise ValueError(f"{what}: A must be a square matrix of shape (n, n), not {a.shape}")
    _finite(a, what)
    return a.shape[0]  # type: ignore[no-any-return]


def _finite(a: _Operand, what: str) -> None:
    if not _all_finite(a):
        raise ValueError(f"{what}: the entries must be finite, nonempty intervals or numbers")


def _decoration_of(*operands: _Operand) -> int | None:
    """The weakest decoration of decorated operands; None when all are bare."""
    codes = [int(x.decoration.min(initial=_COM)) for x in operands if x.decoration is not None]
    return min(codes) if codes else None


def _mid(a: _Operand) -> np.ndarray:
    return a.lo if a.point else _linalg.split(a.lo, a.hi)[0]


def _interval(lo: np.ndarray, hi: np.ndarray) -> IntervalArray:
    return _wrap(IntervalArray, np.asarray(lo, order="C"), np.asarray(hi, order="C"), None)


def _bare(x: IntervalArray) -> _Operand:
    return _Operand(x.lo, x.hi, None, False)


def _approximate_inverse(ma: np.ndarray, what: str) -> np.ndarray:
    try:
        r = np.linalg.inv(ma)
    except np.linalg.LinAlgError:
        raise np.linalg.LinAlgError(f"{what}: the matrix is singular (its midpoint has no inverse)") from None
    if not np.isfinite(r).all():
        raise np.linalg.LinAlgError(f"{what}: the matrix is singular to working precision")
    return r


def _verified_solution(a: _Operand, b: _Operand, what: str) -> IntervalArray:
    """An enclosure of every solution x of A'x = b' (A' in a, b' in b), b of
    shape (n, k), by a Krawczyk operator with epsilon-inflation.

    With R an approximate inverse and x~ an approximate solution, let Z
    enclose R (b' - A'x~) and C enclose I - R A' for every member. If
    Z + C Y lies in the interior of a box Y, then R and every A' are
    regular and every solution lies in x~ + Z + C Y (Brouwer's fixed-point
    theorem applied to e -> R (b' - A'x~) + (I - R A') e for each member).
    """
    n = a.shape[0]
    if n <= _SMALL_SOLVE:
        status, lo, hi = _linalg.small_solve(a.lo, a.hi, b.lo, b.hi)
        if status == 0:
            return _interval(lo, hi)
        if status == 1:
            raise np.linalg.LinAlgError(f"{what}: the matrix is singular (its midpoint has no inverse)")
        raise np.linalg.LinAlgError(_UNPROVED.format(what))
    ma, mb = _mid(a), _mid(b)
    r = _approximate_inverse(ma, what)
    x = r @ mb
    for _ in range(2):  # residual correction in floating point
        x = x + r @ (mb - ma @ x)
    if not np.isfinite(x).all():
        raise np.linalg.LinAlgError(f"{what}: the approximate solution overflows")
    point_x = _Operand(x, x, None, True)
    if a.point and b.point:
        res = _linalg.residual(ma, x, mb)
        residual = _Operand(res[0], res[1], None, False)
    else:
        plo, phi = _product_parts(a, point_x)
        residual = _bare(_interval(b.lo, b.hi) - _interval(plo, phi))
    point_r = _Operand(r, r, None, True)
    z = _interval(*_product_parts(point_r, residual))
    for c in (_rank_one_complement(r, a), None):  # the cheap enclosure first, where it exists
        if c is None:
            eye = _interval(np.eye(n), np.eye(n))
            c = eye - _interval(*_product_parts(point_r, a))
        e = _krawczyk(z, _bare(c))
        if e is not None:
            solution = _interval(x, x) + e
            if (a.point and b.point) or n * n * b.shape[1] > _GAUSS_SEIDEL_WORK:
                return solution  # type: ignore[no-any-return]
            rb = _interval(*_product_parts(point_r, b))
            return _gauss_seidel(_interval(np.eye(n), np.eye(n)) - c, rb, solution)
    raise np.linalg.LinAlgError(_UNPROVED.format(what))


def _gauss_seidel(m: IntervalArray, rb: IntervalArray, x: IntervalArray) -> IntervalArray:
    """One interval Gauss-Seidel sweep on the preconditioned system M x = R b
    (M enclosing R A' and rb enclosing R b' for every member), starting from
    an enclosure x of every solution: each solution satisfies
    x_i = ((R b')_i - sum_(j != i) (R A')_ij x_j) / (R A')_ii, so each new
    component, intersected with the old one, still holds it. Tighter than
    the Krawczyk operator on interval data."""
    lo, hi = np.array(x.lo), np.array(x.hi)
    n = m.shape[0]
    for i in range(n):
        pivot = m[i, i]
        if 0 in pivot:
            break
        others = np.arange(n) != i
        row = m[i][others][:, np.newaxis]
        s = (rb[i] - (row * _interval(lo[others], hi[others])).sum(axis=0)) / pivot
        new = _interval(lo[i], hi[i]) & s
        lo[i], hi[i] = new.lo, new.hi
    return _interval(lo, hi)


def _rank_one_complement(r: np.ndarray, a: _Operand) -> IntervalArray | None:
    """An enclosure of I - R A for a point matrix A with one BLAS product:
    the error of fl(R A) is at most g |R| |A| + n eta <= g u w^T + n eta,
    with u bounding the row sums of |R| and w the column maxima of |A|
    (varnelo._linalg.rank_one_complement). Cruder than the full bound by up
    to the spread of A's columns, which matters only for systems near the
    edge of what can be proved; None for interval A or when the product
    overflows."""
    if not a.point:
        return None
    n = r.shape[0]
    with np.errstate(over="ignore", invalid="ignore"):
        m = r @ a.lo
    if not np.isfinite(m).all():
        return None
    ones = np.ones((n, 1))
    row_sums = _product_parts(_Operand(np.abs(r), np.abs(r)), _Operand(ones, ones))[1][:, 0]
    c = (_interval(row_sums, row_sums) * _linalg.gamma_up(n)).hi
    if not np.isfinite(c).all():  # an infinite c_i times a zero w_j would make a NaN
        return None
    w = np.abs(a.lo).max(axis=0)
    return _interval(*_linalg.rank_one_complement(m, c, w))


def _krawczyk(z: IntervalArray, c: _Operand) -> IntervalArray | None:
    """The error box e of the solutions, proved by Z + C Y inside Y for Y the
    last iterate inflated; None when no step proves it."""
    inflation = IntervalArray(0.9, 1.1)
    tiny = IntervalArray(-2.0 ** -1022, 2.0 ** -1022)
    e = z
    for _ in range(_KRAWCZYK_STEPS):
        y = e * inflation + tiny
        e = z + _interval(*_product_parts(c, _bare(y)))
        if not (np.isfinite(e.lo).all() and np.isfinite(e.hi).all()):
            return None
        if (e.lo > y.lo).all() and (e.hi < y.hi).all():
            for _ in range(_TIGHTENING_STEPS):  # the operator maps the enclosure into itself
                e = e & (z + _interval(*_product_parts(c, _bare(e))))
            return e
    return None


def _decorated(result: IntervalArray, decoration: int | None) -> Any:
    if decoration is None:
        return result
    codes = np.full(result.shape, decoration, np.uint8)
    codes[(codes == _COM) & ((result.lo == -np.inf) | (result.hi == np.inf))] = _DAC
    return _wrap(DecoratedIntervalArray, result.lo, result.hi, codes)


def solve(a: Any, b: Any) -> Any:
    """An enclosure of every solution x of A'x = b' for A' in a (shape (n, n))
    and b' in b (shape (n,) or (n, k)): the hull of the united solution set,
    or more. Raises numpy.linalg.LinAlgError when a regularity proof fails
    (a singular or nearly singular matrix, or an interval matrix that may
    hold a singular one), and ValueError for bad shapes or entries that are
    not finite."""
    x, y = _matrix_operand(a, "solve"), _matrix_operand(b, "solve")
    n = _square(x, "solve")
    if y.ndim not in (1, 2) or y.shape[0] != n:
        raise ValueError(f"solve: b must have shape ({n},) or ({n}, k), not {y.shape}")
    _finite(y, "solve")
    decoration = _decoration_of(x, y)
    y2 = y.map(lambda p: p[:, np.newaxis]) if y.ndim == 1 else y
    result = _verified_solution(x, y2, "solve")
    if y.ndim == 1:
        result = _interval(result.lo.reshape(n), result.hi.reshape(n))
    return _decorated(result, decoration)


def inv(a: Any) -> Any:
    """An enclosure of the inverse of every member of the square matrix a;
    numpy.linalg.LinAlgError when a cannot be proved regular."""
    x = _matrix_operand(a, "inv")
    n = _square(x, "inv")
    eye = np.eye(n)
    return _decorated(_verified_solution(x, _Operand(eye, eye, None, True), "inv"), _decoration_of(x))


def det(a: Any) -> Interval | DecoratedInterval:
    """An Interval enclosing the determinant of every member of the square
    matrix a: of an LU-preconditioned matrix (close to the identity) by
    interval Gaussian elimination, divided by the preconditioners' exact
    determinants. Where a pivot holds zero, elimination with pivoting on a
    itself takes over, and gives [-inf, inf] when a pivot holds zero there
    too."""
    x = _matrix_operand(a, "det")
    n = _square(x, "det")
    decoration = _decoration_of(x)
    value = _determinant(x, n)
    if decoration is None:
        return value
    if decoration == _COM and not (math.isfinite(value.lo) and math.isfinite(value.hi)):
        decoration = _DAC
    return DecoratedInterval.from_parts(value, ["ill", "trv", "def", "dac", "com"][decoration])


def _lu(m: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray, int]:
    """An approximate LU factorisation with partial pivoting, P m ~ L U:
    the row order, L (unit lower), U (upper) and the permutation's sign."""
    n = m.shape[0]
    u = m.copy()
    lower = np.eye(n)
    order = np.arange(n)
    sign = 1
    for j in range(n - 1):
        p = j + int(np.argmax(np.abs(u[j:, j])))
        if p != j:
            u[[j, p]] = u[[p, j]]
            lower[[j, p], :j] = lower[[p, j], :j]
            order[[j, p]] = order[[p, j]]
            sign = -sign
        if u[j, j] != 0:
            f = u[j + 1:, j] / u[j, j]
            lower[j + 1:, j] = f
            u[j + 1:, j:] -= np.outer(f, u[j, j:])
    return order, lower, np.triu(u), sign


def _determinant(a: _Operand, n: int) -> Interval:
    if n == 0:
        return Interval(1.0)
    order, lower, upper, sign = _lu(_mid(a))
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        left = np.tril(np.linalg.inv(lower), -1) + np.eye(n)  # unit lower: determinant exactly 1
        right = np.triu(np.linalg.inv(upper)) if np.all(np.diag(upper) != 0) else None
    if right is None or not (np.isfinite(left).all() and np.isfinite(right).all()):
        right = np.eye(n)
    permuted = a.map(lambda p: p[order])
    m = _product_parts(_Operand(left, left, None, True), permuted)
    m = _product_parts(_Operand(*m, None, False), _Operand(right, right, None, True))
    # det(P A) det(right) = det(m), det(P) = sign, det(right) = prod(diag(right)).
    lo, hi = m[0].copy(), m[1].copy()
    value = Interval(float(sign))
    for j in range(n):
        pivot = Interval(float(lo[j, j]), float(hi[j, j]))
        value = value * pivot
        if j + 1 == n:
            break
        if 0 in pivot:
            return _gauss_fallback(a, n)
        rows = _interval(lo[j + 1:, j], hi[j + 1:, j]) / pivot
        below = _interval(lo[j + 1:, j + 1:], hi[j + 1:, j + 1:])
        rest = below - rows[:, np.newaxis] * _interval(lo[j, j + 1:], hi[j, j + 1:])[np.newaxis, :]
        lo[j + 1:, j + 1:], hi[j + 1:, j + 1:] = rest.lo, rest.hi
    scale = Interval(1.0)
    for d in np.diag(right):
        scale = scale * Interval(float(d))
    return value / scale


def _gauss_fallback(a: _Operand, n: int) -> Interval:
    """Interval Gaussian elimination with pivoting by the largest midpoint
    magnitude on a itself; [-inf, inf] when a pivot holds zero."""
    lo, hi = np.array(a.lo, dtype=float), np.array(a.hi, dtype=float)
    value = Interval(1.0)
    for j in range(n):
        mags = np.maximum(np.abs(lo[j:, j]), np.abs(hi[j:, j]))
        p = j + int(np.argmax(mags))
        if p != j:
            lo[[j, p]], hi[[j, p]] = lo[[p, j]], hi[[p, j]]
            value = -value
        pivot = Interval(float(lo[j, j]), float(hi[j, j]))
        value = value * pivot
        if j + 1 == n:
            break
        if 0 in pivot:
            return Interval(-math.inf, math.inf)
        rows = _interval(lo[j + 1:, j], hi[j + 1:, j]) / pivot
        rest = _interval(lo[j + 1:, j + 1:], hi[j + 1:, j + 1:]) - rows[:, np.newaxis] * _interval(
            lo[j, j + 1:], hi[j, j + 1:])[np.newaxis, :]
        lo[j + 1:, j + 1:], hi[j + 1:, j + 1:] = rest.lo, rest.hi
    return value


def eigvalsh(a: Any) -> Any:
    """The eigenvalues of every symmetric member of a (float, or interval with
    symmetric ends), in ascending order: element i encloses the i-th smallest
    eigenvalue of each member.

    With V the midpoint's approximate eigenvectors, V^T A' V = D + E for a
    diagonal D and every member A', so by Weyl's theorem its i-th eigenvalue
    lies within ||E||_2 <= ||E||_inf (E is symmetric) of D's i-th smallest
    entry, and by Ostrowski's theorem the i-th eigenvalue of A' is that one
    divided by some theta in [1 - delta, 1 + delta], delta >= ||V^T V - I||_2."""
    x = _matrix_operand(a, "eigvalsh")
    n = _square(x, "eigvalsh")
    if not (np.array_equal(x.lo, x.lo.T) and np.array_equal(x.hi, x.hi.T)):
        raise ValueError("eigvalsh: the matrix must be symmetric (with symmetric endpoint matrices)")
    decoration = _decoration_of(x)
    if n == 0:
        return _decorated(_interval(np.zeros(0), np.zeros(0)), decoration)
    _, v = np.linalg.eigh(_mid(x))
    vt = np.ascontiguousarray(v.T)
    pv, pvt = _Operand(v, v, None, True), _Operand(vt, vt, None, True)
    m = _interval(*_product_parts(pvt, _Operand(*_product_parts(x, pv), None, False)))
    g = _interval(*_product_parts(pvt, pv)) - _interval(np.eye(n), np.eye(n))
    delta = _row_sum_bound(g)
    if not delta < 1:
        raise np.linalg.LinAlgError("eigvalsh: the computed eigenvectors are too far from orthogonal")
    d = (m.lo.diagonal() + m.hi.diagonal()) / 2  # any choice of diagonal works
    e = m - _interval(np.diag(d), np.diag(d))
    radius = _row_sum_bound(e)
    ordered = np.sort(d)
    mu = _interval(ordered, ordered) + IntervalArray(-radius, radius)
    shrink = Interval(1.0) - Interval(delta)
    grow = Interval(1.0) + Interval(delta)
    theta = Interval(shrink.lo, grow.hi)
    return _decorated(mu / theta, decoration)


def _row_sum_bound(x: IntervalArray) -> float:
    """An upper bound of the largest row sum of the magnitudes of x."""
    return float(abs(x).sum(axis=1).hi.max()) if x.shape[0] else 0.0
