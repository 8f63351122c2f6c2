"""One catalogue of operations: what a recorded function accepts, interval arrays accept, with the same meaning.

Every ufunc NumPy has is tried on both; every operation a tape can hold is a varnelo.array function; and
each accepted form gives bit for bit the arrays' result on random decorated boxes. The one documented
difference: x ** y with an interval exponent is, in a recorded function, the power of points, which also
encloses the values of a negative base at integer exponents; the arrays' (and the scalar classes') real power
leaves those out. Where that power already encloses every point value the two agree bit for bit.
"""

import math
import random

import numpy as np
import pytest

import varnelo as vn
from varnelo import DecoratedIntervalArray, Function, Interval, IntervalArray
from varnelo._function import _solve

# The elementwise ufuncs (a generalized one, such as matmul, works on whole axes: not a function of points).
UFUNCS = sorted(name for name in dir(np)
                if isinstance(getattr(np, name), np.ufunc) and getattr(np, name).signature is None)
COMPARISONS = {"equal", "not_equal"}  # interval predicates on arrays; a recorded function cannot branch on them


def random_boxes(n, count, seed):
    rng = random.Random(seed)
    lo, hi = np.empty((count, n)), np.empty((count, n))
    for i in range(count):
        for j in range(n):
            a = rng.choice([rng.uniform(-4, 4), float(rng.randint(-3, 3)), 0.5])
            b = a if rng.random() < 0.2 else a + rng.choice([0.0, 0.25, 1.0, 3.0]) * rng.random()
            lo[i, j], hi[i, j] = a, b
    decorations = np.array([[rng.choice([2, 3, 4, 4]) for _ in range(n)] for _ in range(count)], dtype=np.uint8)
    return DecoratedIntervalArray.from_parts(IntervalArray(lo, hi), decorations)


def columns(boxes):
    """The batch as one decorated interval array per variable."""
    return [boxes[:, j] for j in range(boxes.shape[1])]


def assert_same(got, want):
    np.testing.assert_array_equal(got.lo, want.lo)
    np.testing.assert_array_equal(got.hi, want.hi)
    np.testing.assert_array_equal(got.decoration, want.decoration)


def arity(ufunc_name):
    return getattr(np, ufunc_name).nin


def accepted_by_arrays(u, args):
    try:
        u(*args)
    except TypeError:
        return False
    return True


def accepted_by_function(u, n):
    try:
        Function(lambda x: u(*(x[j] for j in range(n))) if n > 1 else u(x), n)
    except TypeError:
        return False
    return True


@pytest.mark.parametrize("name", UFUNCS)
def test_every_numpy_ufunc_is_accepted_by_both_or_by_neither(name):
    u = getattr(np, name)
    n = arity(name)
    if u.nout != 1 or n > 3:
        pytest.skip("several outputs: neither takes it")
    boxes = random_boxes(n, 50, seed=name)
    on_arrays = accepted_by_arrays(u, columns(boxes))
    recorded = accepted_by_function(u, n)
    if name in COMPARISONS:
        assert on_arrays and not recorded
        return
    assert on_arrays == recorded, (name, on_arrays, recorded)
    if not recorded:
        return
    if u is np.power or u is np.float_power:
        boxes = positive_bases(boxes)
    F = Function(lambda x: u(*(x[j] for j in range(n))) if n > 1 else u(x), n)
    assert_same(F(boxes), u(*columns(boxes)))


def test_the_ufunc_table_is_one_list():
    table = _solve.ufuncs()
    assert {"fabs", "fmin", "fmax", "float_power"} <= set(table)
    assert set(table.values()) <= set(_solve.operations()) | {"power", "pos"}


def positive_bases(boxes):
    """The boxes with their first variable moved above 0, where the two powers agree."""
    lo, hi = boxes.lo.copy(), boxes.hi.copy()
    shift = np.maximum(0.0, 0.5 - lo[:, 0])
    lo[:, 0] += shift
    hi[:, 0] += shift
    return DecoratedIntervalArray.from_parts(IntervalArray(lo, hi), boxes.decoration)


@pytest.mark.parametrize("name", _solve.operations())
def test_every_recordable_operation_is_an_array_function_with_the_same_meaning(name):
    f = getattr(vn.array, name)
    if name == "pown":
        for k in (-3, -1, 0, 2, 5):
            boxes = random_boxes(1, 200, seed=k)
            assert_same(Function(lambda x: vn.array.pown(x, k), 1)(boxes), vn.array.pown(boxes[:, 0], k))
        return
    n = {"fma": 3}.get(name, 2 if name in ("add", "sub", "mul", "div", "min", "max", "atan2", "hypot", "pow") else 1)
    boxes = random_boxes(n, 300, seed=name)
    if name == "pow":
        boxes = positive_bases(boxes)
    F = Function(lambda x: f(*(x[j] for j in range(n))) if n > 1 else f(x), n)
    assert_same(F(boxes), f(*columns(boxes)))


def test_operators_and_number_operands_mean_the_same():
    boxes = random_boxes(2, 300, seed=7)
    x, y = columns(boxes)
    for f in [lambda x, y: 2 ** x - y ** 3 + x ** -2, lambda x, y: 0.5 ** y * abs(x) + x ** 0.5 - (-x),
              lambda x, y: 1 / x + 3 - y * 2 + Interval("0.1") ** y, lambda x, y: np.float_power(x, 2) + np.fmin(x, y)]:
        F = Function(lambda v: f(v[0], v[1]), 2)
        assert_same(F(boxes), f(x, y))


def test_power_of_points_is_wider_only_where_the_real_power_misses_point_values():
    boxes = random_boxes(2, 2000, seed=3)
    F = Function(lambda v: v[0] ** v[1], 2)
    got, want = F(boxes), columns(boxes)[0] ** columns(boxes)[1]
    differ = 0
    for i in range(len(boxes)):
        (a, b), (c, d) = (boxes.lo[i, 0], boxes.hi[i, 0]), (boxes.lo[i, 1], boxes.hi[i, 1])
        integer_point = c == d and c == math.floor(c) and c != 0
        has_integer = math.floor(d) >= c
        same = got.lo[i] == want.lo[i] and got.hi[i] == want.hi[i]
        if integer_point or not has_integer or (a > 0):
            assert same and got.decoration[i] == want.decoration[i], (boxes[i], got[i], want[i])
        else:
            w = want[i].interval
            assert w.is_empty or (got.lo[i] <= w.lo and w.hi <= got.hi[i]), (boxes[i], got[i], want[i])
            differ += not same
    assert differ > 50
