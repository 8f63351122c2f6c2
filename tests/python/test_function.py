"""varnelo.Function: recording, batch evaluation against interval arrays, derivatives, the contractor."""

import math
import random
from decimal import Decimal
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import varnelo as vn
from varnelo import DecoratedInterval, DecoratedIntervalArray, Function, Interval, IntervalArray

mpmath.mp.dps = 100


def random_boxes(n, count, seed, spread=3.0):
    """count boxes of n variables, some of them points and some reaching far."""
    rng = random.Random(seed)
    lo, hi = [], []
    for _ in range(count):
        row_lo, row_hi = [], []
        for _ in range(n):
            a, b = rng.uniform(-spread, spread), rng.uniform(-spread, spread)
            if rng.random() < 0.1:
                b = a
            row_lo.append(min(a, b))
            row_hi.append(max(a, b))
        lo.append(row_lo)
        hi.append(row_hi)
    return np.array(lo), np.array(hi)


def points_in(lo, hi, rng):
    return [rng.uniform(a, b) if a < b else a for a, b in zip(lo, hi)]


def contains(lo, hi, exact):
    return Fraction(lo) <= exact <= Fraction(hi) if isinstance(exact, Fraction) else mpmath.mpf(lo) <= exact <= mpmath.mpf(hi)


# (recorded function, n, exact function on Fractions or mpmath numbers, exact derivatives or None)
RATIONAL = [
    (lambda x: x[0] ** 2 + 4 * x[1] ** 2 - 4, 2, lambda x: x[0] ** 2 + 4 * x[1] ** 2 - 4,
     lambda x: [2 * x[0], 8 * x[1]]),
    (lambda x: (x[0] * x[1] - 1) / (x[0] + 4), 2, lambda x: (x[0] * x[1] - 1) / (x[0] + 4),
     lambda x: [(x[1] * (x[0] + 4) - (x[0] * x[1] - 1)) / (x[0] + 4) ** 2, x[0] / (x[0] + 4)]),
    (lambda x: vn.array.pown(x, 5) - 3 * x ** 3 + Interval("0.1") * x, 1,
     lambda x: x[0] ** 5 - 3 * x[0] ** 3 + Fraction(1, 10) * x[0], lambda x: [5 * x[0] ** 4 - 9 * x[0] ** 2 + Fraction(1, 10)]),
]
TRANSCENDENTAL = [
    (lambda x: np.sin(x[0]) * x[1] + np.exp(x[0] / 4), 2,
     lambda x: mpmath.sin(x[0]) * x[1] + mpmath.exp(x[0] / 4),
     lambda x: [mpmath.cos(x[0]) * x[1] + mpmath.exp(x[0] / 4) / 4, mpmath.sin(x[0])]),
    (lambda x: [np.hypot(x[0], x[1]) + np.arctan(x[2]), np.tanh(x[0] * x[2]) - np.cos(x[1]) ** 3], 3,
     lambda x: [mpmath.hypot(x[0], x[1]) + mpmath.atan(x[2]), mpmath.tanh(x[0] * x[2]) - mpmath.cos(x[1]) ** 3],
     None),
    (lambda x: np.sum(np.sin(x) * x), 4, lambda x: sum(mpmath.sin(v) * v for v in x),
     lambda x: [mpmath.sin(v) + v * mpmath.cos(v) for v in x]),
    (lambda x: np.log1p(x[0] ** 2) * np.cbrt(x[1] + 5) + np.arctan2(x[1], x[0] + 10), 2,
     lambda x: mpmath.log1p(x[0] ** 2) * mpmath.cbrt(x[1] + 5) + mpmath.atan2(x[1], x[0] + 10),
     lambda x: [2 * x[0] / (1 + x[0] ** 2) * mpmath.cbrt(x[1] + 5) - x[1] / ((x[0] + 10) ** 2 + x[1] ** 2),
                mpmath.log1p(x[0] ** 2) / (3 * mpmath.cbrt(x[1] + 5) ** 2) + (x[0] + 10) / ((x[0] + 10) ** 2 + x[1] ** 2)]),
]


@pytest.mark.parametrize("f, n, exact, derivative", RATIONAL + TRANSCENDENTAL)
def test_enclosures_hold_the_exact_values_and_derivatives(f, n, exact, derivative):
    F = Function(f, n)
    lo, hi = random_boxes(n, 120, seed=n)
    boxes = IntervalArray(lo, hi)
    values, jac, centred = F(boxes), F.jacobian(boxes), F.mean_value(boxes)
    m = F.m
    vlo = np.asarray(values.lo).reshape(len(lo), m)
    vhi = np.asarray(values.hi).reshape(len(lo), m)
    clo = np.asarray(centred.lo).reshape(len(lo), m)
    chi = np.asarray(centred.hi).reshape(len(lo), m)
    rng = random.Random(7)
    rational = (f, n, exact, derivative) in RATIONAL
    checked = 0
    for i in range(len(lo)):
        for _ in range(3):
            p = points_in(lo[i], hi[i], rng)
            x = [Fraction(v) for v in p] if rational else [mpmath.mpf(v) for v in p]
            fx = exact(x)
            fx = fx if isinstance(fx, list) else [fx]
            for o in range(m):
                assert contains(vlo[i, o], vhi[i, o], fx[o]), (p, o)
                assert contains(clo[i, o], chi[i, o], fx[o]), (p, o)
            if derivative is not None:
                for j, d in enumerate(derivative(x)):
                    assert contains(jac.lo[i, 0, j], jac.hi[i, 0, j], d), (p, j)
            checked += 1
    assert checked == 3 * len(lo)
    # The centred form is never wider than the natural one.
    assert np.all(clo >= vlo) and np.all(chi <= vhi)


def columns(lo, hi, decorations=None):
    """The batch as one interval array per variable, stacked: shape (n, N)."""
    if decorations is None:
        return IntervalArray(lo.T.copy(), hi.T.copy())
    return DecoratedIntervalArray.from_parts(IntervalArray(lo.T.copy(), hi.T.copy()), decorations.T.copy())


IDENTITY = [
    (lambda x: x[0] ** 2 + 4 * x[1] ** 2 - 4, 2),
    (lambda x: [np.sqrt(x[0]) / (x[1] - 1) + abs(x[0]), np.minimum(x[0], x[1]) * np.maximum(x[0], 1)], 2),
    (lambda x: np.tan(x[0]) + np.log(x[1]) - vn.array.erf(x[0] * x[1]) + x[0] ** -2 + x[1] ** 0.5, 2),
    (lambda x: [np.floor(x[0]) + np.sign(x[1]), vn.array.fma(x[0], x[1], 3) + np.square(x[0]), vn.array.pow(2, x[1])], 2),
    (lambda x: np.arcsin(x[0] / 4) + np.arccosh(x[1] + 3) + np.exp2(x[0]) - np.log10(abs(x[1])) + vn.pi() * x[0], 2),
]


@pytest.mark.parametrize("f, n", IDENTITY)
def test_batch_is_bit_identical_to_the_array_path(f, n):
    lo, hi = random_boxes(n, 300, seed=11)
    F = Function(f, n)
    got = F(IntervalArray(lo, hi))
    want = f(columns(lo, hi))
    want = want if isinstance(want, list) else [want]
    for o, w in enumerate(want):
        g = got if F.m == 1 and got.ndim == 1 else got[:, o]
        np.testing.assert_array_equal(g.lo, w.lo)
        np.testing.assert_array_equal(g.hi, w.hi)
    # Decorated boxes, with some inputs decorated below com.
    decorations = np.where(np.arange(lo.size).reshape(lo.shape) % 5 == 0, 2, 4).astype(np.uint8)
    boxes = DecoratedIntervalArray.from_parts(IntervalArray(lo, hi), decorations)
    got = F(boxes)
    want = f(columns(lo, hi, decorations))
    want = want if isinstance(want, list) else [want]
    for o, w in enumerate(want):
        g = got if F.m == 1 and got.ndim == 1 else got[:, o]
        np.testing.assert_array_equal(g.lo, w.lo)
        np.testing.assert_array_equal(g.hi, w.hi)
        np.testing.assert_array_equal(g.decoration, w.decoration)
    # The Jacobian of bare boxes (formed without decorations) is the decorated one's intervals.
    bare, decorated = F.jacobian(IntervalArray(lo, hi)), F.jacobian(boxes)
    np.testing.assert_array_equal(bare.lo, decorated.lo)
    np.testing.assert_array_equal(bare.hi, decorated.hi)
    # One box gives the same as its row of the batch.
    single = F(IntervalArray(lo[3], hi[3]))
    row = F(IntervalArray(lo, hi))[3]
    assert single == row if F.m == 1 else (single == row).all()


@pytest.mark.parametrize("f, n", [(lambda x: np.sin(x[0]) * x[1] + np.exp(x[1]), 2),
                                  (lambda x: [np.cos(x[0] - x[1]), x[0] * x[1]], 2)])
def test_large_batches_split_over_threads_give_the_rows_of_small_ones(f, n):
    F = Function(f, n)
    lo, hi = random_boxes(n, 12_000, seed=5)
    boxes = IntervalArray(lo, hi)
    pieces = [IntervalArray(lo[k:k + 100], hi[k:k + 100]) for k in range(0, len(lo), 100)]
    target = [(-0.5, 0.5)] * F.m if F.m > 1 else (-0.5, 0.5)
    for call in (F, F.jacobian, F.mean_value, lambda b: F.contract(b, target)):
        whole, parts = call(boxes), [call(p) for p in pieces]
        np.testing.assert_array_equal(whole.lo, np.concatenate([p.lo for p in parts]))
        np.testing.assert_array_equal(whole.hi, np.concatenate([p.hi for p in parts]))


def test_shapes_and_box_forms():
    F = Function(lambda x: [x[0] + x[1], x[0] * x[1]], 2)
    assert (F.n, F.m) == (2, 2)
    assert F([(1, 2), (3, 4)]).shape == (2,)
    assert F([Interval(1, 2), Interval(3, 4)]).shape == (2,)
    assert F(IntervalArray([[1, 3], [0, 0]], [[2, 4], [1, 1]])).shape == (2, 2)
    assert F.jacobian([(1, 2), (3, 4)]).shape == (2, 2)
    assert F.jacobian(IntervalArray([[1, 3]] * 5, [[2, 4]] * 5)).shape == (5, 2, 2)
    with pytest.raises(ValueError, match="shape"):
        F(IntervalArray([1, 2, 3], [1, 2, 3]))
    with pytest.raises(ValueError, match="scalar"):
        F.gradient([(1, 2), (3, 4)])
    # One variable: x, x[0] and unpacking all work; an Interval is one box.
    for f in (lambda x: x * x + 1, lambda x: x[0] * x[0] + 1, lambda x: (lambda a: a * a + 1)(*x)):
        G = Function(f, 1)
        assert G(Interval(1, 2)) == Interval(2, 5)
        assert G(IntervalArray([[1], [2]], [[2], [3]])).shape == (2,)
    assert Function(lambda x: 3, 2)([(0, 1), (0, 1)]) == Interval(3)
    assert Function(lambda x: x[0] ** 2, 1).gradient(Interval(1, 2)).shape == (1,)
    # Shared subexpressions are recorded once.
    assert len(Function(lambda x: np.sin(x[0] * x[1]) + np.sin(x[0] * x[1]), 2)._tape) == 5


def test_empty_and_decorated_results():
    F = Function(lambda x: np.sqrt(x - 2), 1)
    got = F(IntervalArray([[0], [3]], [[1], [6]]))
    assert got.is_empty.tolist() == [True, False]
    d = F(DecoratedIntervalArray([[0], [3], [1]], [[1], [6], [3]]))
    assert d.decoration.tolist() == [1, 4, 1]
    assert str(F(DecoratedInterval(3, 6))) == "[1, 2]_com"


@pytest.mark.parametrize("f, box, decoration", [
    (lambda x: abs(x), (-1, 1), "trv"),
    (lambda x: abs(x), (1, 2), "com"),
    (lambda x: np.sqrt(x), (0, 1), "trv"),
    (lambda x: np.maximum(x, 1 - x), (0, 1), "trv"),
    (lambda x: np.maximum(x, 1 - x), (0.75, 1), "com"),
    (lambda x: np.floor(x), (0.5, 1.5), "trv"),
    (lambda x: np.exp(x) * np.sin(x), (-1, 1), "com"),
    (lambda x: x ** Interval("0.5"), (0, 1), "trv"),
])
def test_derivative_decorations(f, box, decoration):
    F = Function(f, 1)
    assert F.jacobian(DecoratedIntervalArray([box[0]], [box[1]]))[0, 0].decoration == decoration


# ------------------------------------------------------------------ contractor

def exact_value(name, args):
    """mpmath at 100 digits, or None where the function is undefined."""
    try:
        with mpmath.workdps(100):
            v = REFERENCE[name](*[mpmath.mpf(a) for a in args])
    except (ValueError, ZeroDivisionError):
        return None
    if v is None or isinstance(v, mpmath.mpc) or not mpmath.isfinite(v):
        return None
    return v


def enclosure(v):
    """The binary64 interval around the exact v."""
    lo = hi = float(v)
    if mpmath.mpf(lo) > v:
        lo = math.nextafter(lo, -math.inf)
    if mpmath.mpf(hi) < v:
        hi = math.nextafter(hi, math.inf)
    return Interval(lo, hi)


REFERENCE = {
    "add": lambda a, b: a + b, "sub": lambda a, b: a - b, "mul": lambda a, b: a * b,
    "div": lambda a, b: a / b if b != 0 else None, "sqr": lambda a: a * a, "sqrt": lambda a: mpmath.sqrt(a) if a >= 0 else None,
    "pown2": lambda a: a ** 2, "pown3": lambda a: a ** 3, "pown-2": lambda a: a ** -2 if a != 0 else None,
    "pow": lambda a, b: a ** b if a > 0 else None, "abs": abs, "neg": lambda a: -a, "recip": lambda a: 1 / a if a != 0 else None,
    "min": min, "max": max, "exp": mpmath.exp, "log": lambda a: mpmath.log(a) if a > 0 else None,
    "exp2": lambda a: 2 ** a, "log10": lambda a: mpmath.log10(a) if a > 0 else None, "expm1": mpmath.expm1,
    "log1p": lambda a: mpmath.log1p(a) if a > -1 else None, "cbrt": mpmath.cbrt,
    "sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan,
    "asin": lambda a: mpmath.asin(a) if abs(a) <= 1 else None, "acos": lambda a: mpmath.acos(a) if abs(a) <= 1 else None,
    "atan": mpmath.atan, "sinh": mpmath.sinh, "cosh": mpmath.cosh, "tanh": mpmath.tanh,
    "atanh": lambda a: mpmath.atanh(a) if abs(a) < 1 else None, "atan2": lambda y, x: mpmath.atan2(y, x) if (x, y) != (0, 0) else None,
    "hypot": mpmath.hypot, "fma": lambda a, b, c: a * b + c,
    "composed": lambda a, b: mpmath.sin(a * b) + mpmath.exp(a) / (1 + b * b) - mpmath.sqrt(abs(a)),
}
RECORDED = {
    "add": lambda x: x[0] + x[1], "sub": lambda x: x[0] - x[1], "mul": lambda x: x[0] * x[1], "div": lambda x: x[0] / x[1],
    "sqr": lambda x: np.square(x), "sqrt": lambda x: np.sqrt(x), "pown2": lambda x: x ** 2, "pown3": lambda x: x ** 3,
    "pown-2": lambda x: x ** -2, "pow": lambda x: x[0] ** x[1], "abs": lambda x: abs(x), "neg": lambda x: -x,
    "recip": lambda x: np.reciprocal(x), "min": lambda x: np.minimum(x[0], x[1]), "max": lambda x: np.maximum(x[0], x[1]),
    "exp": np.exp, "log": np.log, "exp2": np.exp2, "log10": np.log10, "expm1": np.expm1, "log1p": np.log1p,
    "cbrt": np.cbrt, "sin": np.sin, "cos": np.cos, "tan": np.tan, "asin": np.arcsin, "acos": np.arccos,
    "atan": np.arctan, "sinh": np.sinh, "cosh": np.cosh, "tanh": np.tanh, "atanh": np.arctanh,
    "atan2": lambda x: np.arctan2(x[0], x[1]), "hypot": lambda x: np.hypot(x[0], x[1]),
    "fma": lambda x: vn.array.fma(x[0], x[1], x[2]),
    "composed": lambda x: np.sin(x[0] * x[1]) + np.exp(x[0]) / (1 + x[1] * x[1]) - np.sqrt(abs(x[0])),
}
ARITY = {"add": 2, "sub": 2, "mul": 2, "div": 2, "pow": 2, "min": 2, "max": 2, "atan2": 2, "hypot": 2, "fma": 3,
         "composed": 2}


@pytest.mark.parametrize("name", sorted(RECORDED))
def test_contractor_never_removes_a_solution(name):
    n = ARITY.get(name, 1)
    F = Function(RECORDED[name], n)
    rng = random.Random(name)
    kept = narrowed = 0
    for k in range(150):
        spread = [1.5, 4.0, 40.0][k % 3]
        p = [rng.uniform(-spread, spread) for _ in range(n)]
        if name in ("asin", "acos", "atanh"):
            p = [rng.uniform(-1, 1)]
        v = exact_value(name, p)
        if v is None:
            continue
        # A target holding f(p) tightly, or with room; a box around p.
        width = [0, 1e-12, 0.1, 1.0][k % 4] * (1 + abs(float(v)))
        t = enclosure(v) | Interval(float(v) - width, float(v) + width)
        lo = [a - rng.uniform(0, spread) for a in p]
        hi = [a + rng.uniform(0, spread) for a in p]
        got = F.contract([(a, b) for a, b in zip(lo, hi)], t)
        for j in range(n):
            assert got[j].lo <= p[j] <= got[j].hi, (p, t, lo, hi, got)
            narrowed += got[j].lo > lo[j] or got[j].hi < hi[j]
        kept += 1
    assert kept > 60
    assert narrowed > 0


def test_contractor_empties_boxes_that_miss_the_set():
    ring = Function(lambda x: x[0] ** 2 + x[1] ** 2, 2)
    got = ring.contract(IntervalArray([[0, 0], [2, 2], [-0.5, -0.5], [0.5, 0]], [[0.3, 0.3], [3, 3], [0.5, 0.5], [1.5, 1]]),
                        (1, 2))
    assert got.is_empty.all(axis=1).tolist() == [True, True, True, False]
    assert got[3, 0].lo == 0.5 and math.sqrt(2) <= got[3, 0].hi < 1.4142135623731  # x^2 <= 2
    # sin(x) = 2 has no solution; sin(x) = 0.5 near pi keeps only 5 pi / 6.
    assert Function(np.sin, 1).contract(Interval(-10, 10), 2).is_empty
    near = Function(np.sin, 1).contract(Interval(2, 3), 0.5)
    assert near.lo <= 5 * math.pi / 6 <= near.hi and near.hi - near.lo < 1e-12
    # Several outputs, each with its target.
    both = Function(lambda x: [x[0] + x[1], x[0] - x[1]], 2).contract([(0, 10), (0, 10)], [(2, 2), (0, 0)])
    assert (both == IntervalArray([0, 0], [2, 2])).all()


# ------------------------------------------------------------------ recording errors

@pytest.mark.parametrize("f, message", [
    (lambda x: x[0] if x[0] > 0 else -x[0], "comparisons"),
    (lambda x: x[0] if x[1] else x[0], "truth value"),
    (lambda x: x[0] == x[1], "comparisons"),
    (lambda x: float(x[0]), "float value"),
    (lambda x: math.sin(x[0]), "np.sin"),
    (lambda x: int(x[0]), "integer value"),
    (lambda x: [1, 2][x[0]], "integer value"),
    (lambda x: np.fmod(x[0], 2), "np.fmod"),
    (lambda x: np.greater(x[0], 2), "np.greater"),
    (lambda x: x[0] // 2, "np.floor"),
    (lambda x: round(x[0]), "np.rint"),
    (lambda x: vn.array.hull(x[0], x[1]), "set operation"),
    (lambda x: vn.array.mul_rev(x[0], x[1]), "set operation"),
    (lambda x: x[0] * "a", "constant of type str"),
    (lambda x: x[0] + IntervalArray([1, 2]), "constant of type IntervalArray"),
    (lambda x: x[0] * np.array(2.5), "constant of type ndarray"),
    (lambda x: np.add(x[0], x[1], dtype=object), "keyword"),
    (lambda x: np.add.accumulate(x[0]), "accumulate"),
    (lambda x: [[x[0]], [x[1]]], "flat sequence"),
    (lambda x: {"a": x[0]}.get, "sequence of values"),
    (lambda x: Function(lambda y: y[0] * x[0], 2)._tape, "another Function"),
    # The module functions compute on scalar intervals: each names what records instead.
    (lambda x: vn.sin(x[0]), r"varnelo\.sin .* write np\.sin\(\.\.\.\) or varnelo\.array\.sin"),
    (lambda x: vn.atan2(x[0], x[1]), r"write np\.arctan2"),
    (lambda x: vn.min(x[0], x[1]), r"write np\.minimum"),
    (lambda x: vn.sqr(x[0]), r"write np\.square"),
    (lambda x: vn.round(x[0]), r"write np\.rint"),
    (lambda x: vn.exp10(x[0]), r"write varnelo\.array\.exp10"),
    (lambda x: vn.fma(x[0], x[1], x[0]), r"write varnelo\.array\.fma"),
    (lambda x: vn.pown(x[0], 3), r"write x \*\* n"),
    (lambda x: vn.pow(x[0], x[1]), r"write x \*\* y"),
    (lambda x: vn.abs(x[0]), r"write abs\(x\)"),
    (lambda x: vn.sin(x=x[0]), "incompatible function arguments"),  # keywords stay the library's call
    (lambda x: vn.hull(x[0], x[1]), r"varnelo\.hull is a set operation"),
    (lambda x: vn.sqr_rev(x[0]), "set operation"),
    (lambda x: vn.array.mid(x[0]), r"varnelo\.array\.mid reads a number"),
    (lambda x: vn.array.wid(x), "reads a number"),
    (lambda x: vn.sin(x), r"write np\.sin"),
    (lambda x: x[0] @ x[1], "write x \\* y"),
    (lambda x: np.sort(x), r"np\.sort compares values"),
    (lambda x: np.median(x), r"np\.partition compares values"),
    (lambda x: np.isnan(x[0]), r"np\.isnan has no interval meaning"),
    (lambda x: x[0] + np.longdouble("inf"), "finite"),
])
def test_unrecordable_uses_raise_type_error(f, message):
    with pytest.raises((TypeError, ValueError), match=message):
        Function(f, 2)


def test_module_functions_on_intervals_keep_their_results_and_errors():
    # The hook answers only calls the binding library refuses, and only for traced values.
    assert vn.sin(Interval(1, 2)) == vn.array.sin(IntervalArray(1, 2))[()]
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vn.sin("x")
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vn.pown(Interval(1, 2), 1.5)


BOXES_2 = IntervalArray([[1, -1], [-2, 0.5], [0, 0]], [[2, 1], [3, 0.75], [0, 0]])


@pytest.mark.parametrize("f, same", [
    (lambda x: x @ x, lambda x: np.dot(x, x)),
    (lambda x: np.matmul(x, np.array([2.0, -1.0])), lambda x: 2.0 * x[0] - 1.0 * x[1]),
    (lambda x: np.array([[1, 2], [3, 4]]) @ x, lambda x: [x[0] + 2 * x[1], 3 * x[0] + 4 * x[1]]),
    (lambda x: np.clip(x, -0.5, 1.5), lambda x: [np.minimum(np.maximum(x[0], -0.5), 1.5),
                                                  np.minimum(np.maximum(x[1], -0.5), 1.5)]),
    (lambda x: np.clip(x[0], 0, None), lambda x: np.maximum(x[0], 0)),
    (lambda x: vn.array.sin(x) * vn.array.pown(x, 3), lambda x: np.sin(x) * x ** 3),
    (lambda x: np.clip(x[1], a_min=None, a_max=x[0]), lambda x: np.minimum(x[1], x[0])),
    (lambda x: x[0] + Fraction(1, 3), lambda x: x[0] + Interval(Fraction(1, 3))),
    (lambda x: x[0] * (np.longdouble(1) / 3), lambda x: x[0] * Interval(np.longdouble(1) / 3)),
])
def test_matmul_clip_and_exact_constants_record_as_their_meanings(f, same):
    # Each records the operations its meaning spells out: the same enclosures, bit for bit.
    a, b = Function(f, 2)(BOXES_2), Function(same, 2)(BOXES_2)
    assert a.shape == b.shape and bool(np.all((a.lo == b.lo) & (a.hi == b.hi)))


@pytest.mark.parametrize("value", [Fraction(1, 3), Fraction(-7, 10), Decimal("0.1"), np.longdouble(1) / 3,
                                   np.int64(2**62 + 1), 2**80 + 1, np.uint8(7), True])
def test_exact_constants_are_enclosed_as_interval_encloses_them(value):
    got = Function(lambda x: x + value, 1)(Interval(0))
    exact = Fraction(*value.as_integer_ratio()) if isinstance(value, np.floating) else Fraction(value)
    assert got == Interval(value) and Fraction(got.lo) <= exact <= Fraction(got.hi)


def test_one_variable_is_a_scalar_to_numpy():
    # Not a sequence holding itself: NumPy functions and arrays of x record.
    assert Function(lambda x: np.array([x, x ** 2]), 1)(Interval(2, 3)).tolist() == [Interval(2, 3), Interval(4, 9)]
    assert Function(lambda x: np.clip(x, 0, 1), 1)(Interval(-1, 0.5)) == Interval(0, 0.5)
    with pytest.raises(TypeError, match="no float64 value"):
        Function(lambda x: np.asarray(x, dtype=float), 1)


def test_interval_constants_are_parameters():
    # f(x, k) for every k in K: the roots enclose every root of every member, each box proved for each k.
    K = Interval(1, 2)
    found = vn.roots(lambda x: x ** 2 - K, (0, 3))
    assert [r.status for r in found] == ["unique"]
    assert all(math.sqrt(k) in found[0].box for k in np.linspace(1, 2, 11))
    # A paving's inner boxes hold for every k (0.5 <= r^2 <= 1), inner and boundary cover the set of any k
    # (r^2 <= 2).
    p = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2 - K, [(-2, 2), (-2, 2)], (-1.5, 0), 0.05)
    rng = np.random.default_rng(7)
    inner = p.inner.lo + rng.random(p.inner.shape) * p.inner.wid
    assert len(inner) > 0 and bool(np.all((0.5 <= np.sum(inner ** 2, axis=1)) & (np.sum(inner ** 2, axis=1) <= 1)))
    points = rng.uniform(-2, 2, (2000, 2))
    points = points[np.sum(points ** 2, axis=1) <= 2]
    covered = np.zeros(len(points), dtype=bool)
    for boxes in (p.inner, p.boundary):
        for lo, hi in zip(boxes.lo, boxes.hi):
            covered |= np.all((lo <= points) & (points <= hi), axis=1)
    assert covered.all()
    # minimize: the value holds the minimum for every k; with tol above f's spread over K it completes.
    r = vn.minimize(lambda x: (x - K) ** 2, (-5, 5), tol=1.01)
    assert r.complete and 0 in r.value and r.minimizers[0].superset(K)
