"""Interval arrays: every element is the scalar result, bit for bit."""

import math
import operator
import pickle
import random
import struct
from decimal import Decimal
from fractions import Fraction
from functools import reduce

import numpy as np
import pytest

import varnelo as vn
from exact import round_down, round_up
from varnelo import DecoratedInterval, DecoratedIntervalArray, Interval, IntervalArray

INF = math.inf
MAXD = 1.7976931348623157e308
TINY = 5e-324


def bits(v):
    return struct.unpack("<q", struct.pack("<d", v))[0]


def special_intervals():
    """Elements from the hard regions: empty, entire, unbounded, subnormal, zero-touching, huge."""
    return [
        Interval.empty(), Interval.entire(), Interval(-INF, 0), Interval(0, INF), Interval(1, INF),
        Interval(-INF, -2), Interval(0), Interval(0, TINY), Interval(-TINY, TINY), Interval(-2 * TINY, 0),
        Interval(-1, 1), Interval(0, 1), Interval(-3, -0.5), Interval(0.25, 7), Interval(MAXD), Interval(-MAXD, MAXD),
        Interval(1e300, MAXD), Interval(2), Interval(-5, 3), Interval(0.9, 1.1), Interval(1.5707963267948966, 1.6),
        Interval(-1, 0), Interval(3, 4),
    ]


def random_interval(rng):
    kind = rng.random()
    if kind < 0.2:
        return rng.choice(special_intervals())
    scale = rng.choice([1e-310, 1e-3, 1.0, 10.0, 1e5, 1e300])
    a, b = sorted(rng.uniform(-1, 1) * scale for _ in range(2))
    return Interval(a, b)


def random_decorated(rng):
    x = random_interval(rng)
    kind = rng.random()
    if kind < 0.08:
        return DecoratedInterval.nai()
    if kind < 0.16:
        return DecoratedInterval.from_parts(x, "trv")
    if kind < 0.24 and not x.is_empty:
        return DecoratedInterval.from_parts(x, "def")
    return DecoratedInterval(x)


@pytest.fixture(scope="module")
def elements():
    rng = random.Random(1788)
    n = 400
    bare = [[random_interval(rng) for _ in range(n)] for _ in range(3)]
    decorated = [[random_decorated(rng) for _ in range(n)] for _ in range(3)]
    return bare, decorated


BUILDS = ["baseline", "x86-64-v3"]


@pytest.fixture(params=BUILDS)
def build(request):
    """Runs a test on each build of the compiled loops this processor can run."""
    if request.param == "x86-64-v3" and not vn._array.runs_x86_64_v3():
        pytest.skip("no x86-64-v3 processor")
    previous = vn._array._use_loops(request.param)
    yield request.param
    vn._array._use_loops(previous)


def pown_with(n):
    return lambda x: vn.pown(x, n)


# name, arity, scalar function, array function
OPERATIONS = [
    ("add", 2, operator.add, operator.add),
    ("sub", 2, operator.sub, operator.sub),
    ("mul", 2, operator.mul, operator.mul),
    ("div", 2, operator.truediv, operator.truediv),
    ("neg", 1, operator.neg, operator.neg),
    ("abs", 1, operator.abs, operator.abs),
    ("pow_op_3", 1, lambda x: x**3, lambda a: a**3),
    ("pow_op_-2", 1, lambda x: x**-2, lambda a: a**-2),
    ("pown_0", 1, pown_with(0), lambda a: vn.array.pown(a, 0)),
    ("pown_4", 1, pown_with(4), lambda a: vn.array.pown(a, 4)),
    ("pown_-3", 1, pown_with(-3), lambda a: vn.array.pown(a, -3)),
    ("fma", 3, vn.fma, vn.array.fma),
    ("mul_rev_within", 3, vn.mul_rev, vn.array.mul_rev),
]
for _name in ["sqrt", "sqr", "recip", "floor", "ceil", "trunc", "round", "round_ties_to_away", "sign", "exp", "exp2",
              "exp10", "expm1", "log", "log2", "log10", "log1p", "cbrt", "sin", "cos", "tan", "asin", "acos", "atan",
              "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "erf", "erfc", "sqr_rev", "abs_rev"]:
    OPERATIONS.append((_name, 1, getattr(vn, _name), getattr(vn.array, _name)))
for _name in ["min", "max", "hull", "intersection", "cancel_minus", "cancel_plus", "mul_rev", "sqr_rev", "abs_rev",
              "atan2", "hypot", "pow"]:
    OPERATIONS.append((_name + "_2", 2, getattr(vn, _name), getattr(vn.array, _name)))


def assert_same_elements(result, expected):
    assert result.shape == (len(expected),)
    for i, (r, e) in enumerate(zip(result, expected)):
        assert type(r) is type(e)
        assert (bits(r.lo), bits(r.hi)) == (bits(e.lo), bits(e.hi)), (i, r, e)
        if isinstance(e, DecoratedInterval):
            assert r.decoration == e.decoration, (i, r, e)


@pytest.mark.parametrize("decorated", [False, True], ids=["bare", "decorated"])
@pytest.mark.parametrize("name, arity, scalar, array", OPERATIONS, ids=[op[0] for op in OPERATIONS])
def test_elements_match_the_scalar_operation(build, elements, decorated, name, arity, scalar, array):
    columns = elements[1 if decorated else 0][:arity]
    cls = DecoratedIntervalArray if decorated else IntervalArray
    arrays = [cls.from_literals(column) for column in columns]
    expected = [scalar(*args) for args in zip(*columns)]
    assert_same_elements(array(*arrays), expected)


def block_operand(rng, n):
    """Mostly finite intervals of every magnitude, with the edges of the block forms' ranges."""
    edges = [0.0, -0.0, 2.0**1022, 2.0**1021, 2.0**995, 2.0**-950, 2.0**-969, 2.0**-1022, TINY, MAXD, 1.0, 3.0]
    lo, hi = [], []
    for _ in range(n):
        if rng.random() < 0.1:
            a, b = sorted(rng.choice([-1, 1]) * rng.choice(edges) * rng.choice([1, 1 + 2**-52]) for _ in range(2))
        else:
            e = rng.randrange(-1074, 1024) if rng.random() < 0.2 else rng.randrange(-30, 30)
            a = rng.uniform(-2, 2) * 2.0**e
            b = a + abs(a) * rng.choice([0, 2**-52, 1e-9, 0.5, 3])
        a, b = (max(-MAXD, min(MAXD, v)) for v in (a, b))
        lo.append(a)
        hi.append(b if b >= a else a)
    return interval_array_from_pairs(lo, hi)


def interval_array_from_pairs(lo, hi):
    return IntervalArray(np.array(lo), np.array(hi))


def moderate(a):
    """The operand scaled by 2^-26 (exact but for subnormals, and order-keeping): bounded images mostly."""
    return IntervalArray(np.ldexp(a.lo, -26), np.ldexp(a.hi, -26))


def positive(a):
    m = moderate(a)
    lo, hi = np.abs(m.lo), np.abs(m.hi)
    return IntervalArray(np.minimum(lo, hi), np.maximum(lo, hi))


def above_one(a):
    p = positive(a)
    return IntervalArray(p.lo + 1, p.hi + 1)


def within_one(a):
    return IntervalArray(np.tanh(a.lo), np.tanh(a.hi))


BLOCK_FORMS = [("add", 2, operator.add, operator.add, None), ("sub", 2, operator.sub, operator.sub, None),
               ("mul", 2, operator.mul, operator.mul, None), ("div", 2, operator.truediv, operator.truediv, None),
               ("sqrt", 1, vn.array.sqrt, vn.sqrt, None)] + [
    (f"pown_{n}", 1, lambda a, n=n: a**n, pown_with(n), None) for n in (2, 3, 4, 5, 8, 13)] + [
    (name, 1, getattr(vn.array, name), getattr(vn, name), domain) for name, domain in [
        ("exp", moderate), ("exp2", moderate), ("exp10", moderate), ("expm1", moderate), ("log", positive),
        ("log2", positive), ("log10", positive), ("log1p", positive), ("cbrt", None), ("asin", within_one),
        ("acos", within_one), ("atan", None), ("sinh", moderate), ("cosh", moderate), ("tanh", None),
        ("asinh", None), ("acosh", above_one), ("atanh", within_one), ("erf", moderate), ("erfc", moderate)]]


@pytest.mark.parametrize("name, arity, op, scalar, domain", BLOCK_FORMS, ids=[f[0] for f in BLOCK_FORMS])
def test_block_forms_match_the_scalar_kernel(build, name, arity, op, scalar, domain):
    rng = random.Random(name)
    args = tuple((domain or (lambda a: a))(block_operand(rng, 4000)) for _ in range(arity))
    xs = [list(a) for a in args]
    assert_same_elements(op(*args), [scalar(*e) for e in zip(*xs)])
    d = [DecoratedIntervalArray.from_parts(a, np.where(a.is_common, 4, 3)) for a in args]
    assert_same_elements(op(*d), [scalar(*e) for e in zip(*[list(a) for a in d])])


def test_operation_table_covers_the_catalogue():
    covered = {name.rsplit("_", 1)[0] if name[-1].isdigit() else name for name, *_ in OPERATIONS}
    wanted = {"sqrt", "exp", "erfc", "pown", "pow", "atan2", "hypot", "fma", "floor", "sign", "min", "max", "hull",
              "intersection", "cancel_minus", "cancel_plus", "mul_rev", "sqr_rev", "abs_rev"}
    assert wanted <= covered


@pytest.mark.parametrize("other", [Interval(1, 2), DecoratedInterval("[1, 2]_def"), 3, -0.5, 2**60 + 1, True,
                                   np.float64(0.1), np.int64(-7)], ids=repr)
def test_scalar_operands_act_as_in_the_scalar_operators(elements, other):
    for cls, column in ((IntervalArray, elements[0][0]), (DecoratedIntervalArray, elements[1][0])):
        a = cls.from_literals(column)
        for op in (operator.add, operator.sub, operator.mul, operator.truediv):
            assert_same_elements(op(a, other), [op(x, other) for x in column])
            assert_same_elements(op(other, a), [op(other, x) for x in column])


def test_bare_and_decorated_arrays_mix_into_decorated_results(elements):
    bare, decorated = elements[0][0], elements[1][0]
    a, d = IntervalArray.from_literals(bare), DecoratedIntervalArray.from_literals(decorated)
    expected = [y + x for x, y in zip(bare, decorated)]
    assert_same_elements(a + d, expected)
    assert_same_elements(d + a, [y + x for x, y in zip(bare, decorated)])


def test_broadcasting_follows_numpy():
    a = IntervalArray(np.arange(3.0).reshape(3, 1), np.arange(3.0).reshape(3, 1) + 1)
    b = IntervalArray(np.arange(4.0), np.arange(4.0) + 0.5)
    s = a * b
    assert s.shape == (3, 4)
    for i in range(3):
        for j in range(4):
            assert s[i, j] == a[i, 0] * b[j]
    assert (a + np.array([1.0, 2.0])).shape == (3, 2)
    with pytest.raises(ValueError, match="broadcast"):
        IntervalArray(np.zeros(3)) + IntervalArray(np.zeros(4))
    empty = IntervalArray(np.zeros((0, 2)))
    assert (empty + 1).shape == (0, 2) and (np.exp(empty)).shape == (0, 2)


BOUNDS_ERROR = "invalid interval bounds: require lo <= hi with lo < +inf and hi > -inf"


@pytest.mark.parametrize("args, where", [
    (([1, 2], [0, 3]), "0"),
    (([[1.0, 2.0], [3.0, 4.0]], [[1.0, 2.0], [3.0, 3.5]]), "(1, 1)"),
    (([0.0, math.nan],), "1"),
    (([1.0, INF],), "1"),
    (([1, INF], [2, INF]), "1"),
    (([1, 2**1100], [2, 3]), "1"),
])
def test_invalid_bounds_name_the_element(args, where):
    with pytest.raises(ValueError) as info:
        IntervalArray(*args)
    assert str(info.value) == f"{BOUNDS_ERROR} (element {where})"


def test_conversions_are_the_scalar_class_conversions():
    ints = [2**53 + 1, -(2**60) - 3, 7, 10**400]
    assert_same_elements(IntervalArray(ints), [Interval(n) for n in ints])
    assert_same_elements(IntervalArray(np.array(ints[:3], dtype=np.int64)), [Interval(n) for n in ints[:3]])
    pairs = [(2**53 + 1, 2**54 + 1), (-0.0, 0), (0.1, 1)]
    assert_same_elements(IntervalArray([p[0] for p in pairs], [p[1] for p in pairs]),
                         [Interval(*p) for p in pairs])
    assert_same_elements(IntervalArray(np.float32([0.1])), [Interval(float(np.float32(0.1)))])
    assert_same_elements(IntervalArray.from_literals(["[1, 2]", "0.1", Interval(3)]),
                         [Interval("[1, 2]"), Interval("0.1"), Interval(3)])
    assert_same_elements(DecoratedIntervalArray.from_literals(["[1, 2]_def", "nai", DecoratedInterval(2)]),
                         [DecoratedInterval("[1, 2]_def"), DecoratedInterval.nai(), DecoratedInterval(2)])
    with pytest.raises(ValueError, match=r"malformed interval literal.*\(element 1\)"):
        IntervalArray.from_literals(["[1, 2]", "[2, 1]"])
    with pytest.raises(RuntimeError, match=r"\(element 0\)"):
        IntervalArray(["x"], [1.0])
    with pytest.raises(ValueError, match=r"^cannot use a non-finite scalar as an interval operand$"):
        IntervalArray([1.0]) + math.inf
    with pytest.raises(ValueError, match=r"non-finite scalar.*\(element 2\)"):
        IntervalArray([1.0, 2.0, 3.0]) * np.array([1.0, 2.0, math.nan])
    with pytest.raises(TypeError):
        IntervalArray([1.0]) + "1"


BIG_INTS = {
    np.int64: [[2**53 + 3, 1, -(2**62) - 1], [2, 2**63 - 1, -(2**63)]],
    np.uint64: [[2**53 + 3, 1, 2**64 - 1], [2, 2**63 + 1, 3]],
}
LAYOUTS = {
    "C": lambda a: a,
    "transposed": lambda a: a.T,
    "Fortran": np.asfortranarray,
    "strided": lambda a: a[:, ::2],
    "swapped axes": lambda a: np.swapaxes(a[None], 0, 2),
}


def elementwise(values, make):
    """make(value) for each element of an array-like, in C order, as ints where they are ints."""
    return [make(v.item() if isinstance(v, np.generic) else v) for v in np.asarray(values, dtype=object).flat]


@pytest.mark.parametrize("layout", LAYOUTS, ids=list(LAYOUTS))
@pytest.mark.parametrize("dtype", BIG_INTS, ids=lambda t: t.__name__)
def test_integer_arrays_are_enclosed_exactly_in_every_layout(dtype, layout):
    ints = LAYOUTS[layout](np.array(BIG_INTS[dtype], dtype=dtype))
    points = elementwise(ints, Interval)
    assert_same_elements(IntervalArray(ints).ravel(), points)
    assert_same_elements(IntervalArray(ints, ints).ravel(), elementwise(ints, lambda n: Interval(n, n)))
    zeros = IntervalArray(np.zeros(ints.shape))
    assert_same_elements((zeros + ints).ravel(), points)
    assert_same_elements((ints + zeros).ravel(), points)
    # membership of each int in the point at its nearest double: exact, so only where that is the int
    assert IntervalArray(ints.astype(float)).contains(ints).ravel().tolist() == [
        n in Interval(float(n)) for n in elementwise(ints, int)]


@pytest.mark.parametrize("values", [
    [2**63 + 1, -1],
    [2**53 + 1, 0.5],
    [[2**53 + 1], [0.5]],
    [np.int64(2**62 + 1), 0.5],
    [True, 2**60 + 1, 1.5],
    [2**64 + 5, 1],
    np.array([2**53 + 1, 0.5], dtype=object),
    [Fraction(1, 3), Decimal("0.1"), np.longdouble(1) / 3, 2**70 + 1],
    np.array([1, np.longdouble(1) / 3, np.longdouble("1e400"), np.longdouble("-1e-4000")], dtype=np.longdouble)[::-1],
], ids=["uint64-float", "int-float", "nested", "numpy-int", "bool", "object", "object-array", "exact-reals",
        "longdouble"])
def test_numbers_in_lists_are_enclosed_as_the_scalar_class_encloses_them(values):
    points = elementwise(values, Interval)
    assert_same_elements(IntervalArray(values).ravel(), points)
    assert_same_elements(IntervalArray(values, values).ravel(), elementwise(values, lambda v: Interval(v, v)))
    assert_same_elements(DecoratedIntervalArray(values).ravel(), elementwise(values, DecoratedInterval))


@pytest.mark.parametrize("value, inside, outside", [
    (Fraction(1, 3), Interval(0.3333333333333333, 0.33333333333333337), Interval(1 / 3)),
    (Decimal("0.1"), Interval("0.1"), Interval(0.1)),
    (np.int64(2**62 + 1), Interval(2**62 + 1), Interval(2.0**62)),
    (np.longdouble(1) / 3, Interval("1/3"), Interval(1 / 3)),
    (2**53 + 1, Interval(2**53, 2**54), Interval(2.0**53)),
], ids=repr)
def test_membership_of_exact_numbers_is_decided_exactly(value, inside, outside):
    a = IntervalArray.from_literals([inside, outside, Interval.empty()])
    assert a.contains(value).tolist() == [True, False, False] == [value in x for x in a]


def test_membership_of_numbers_outside_the_reals():
    a = IntervalArray.from_literals(["[entire]", "[1, 2]"])
    for value in [INF, math.nan, Decimal("Infinity"), np.longdouble("inf"), np.array([INF, 1.5])]:
        assert not a.contains(value)[0]
    assert a.contains(np.array([-INF, 1.5])).tolist() == [False, True]


MASKED = np.ma.masked_array([1.0, 2.0], mask=[False, True])


@pytest.mark.parametrize("use", [
    lambda: IntervalArray(MASKED),
    lambda: IntervalArray(MASKED, [3.0, 4.0]),
    lambda: IntervalArray([0.0, 0.0], MASKED),
    lambda: IntervalArray([1.0, 2.0]) + MASKED,
    lambda: vn.array.atan2(IntervalArray([1.0, 2.0]), MASKED),
    lambda: np.add(MASKED, IntervalArray([1.0, 2.0])),
    lambda: IntervalArray([1.0, 2.0]).contains(MASKED),
    lambda: IntervalArray.from_literals(MASKED),
    lambda: DecoratedIntervalArray.from_parts(IntervalArray([1.0, 2.0]), np.ma.masked_array([4, 4], mask=[0, 1])),
], ids=["constructor", "lo", "hi", "operand", "function", "ufunc", "contains", "literals", "decorations"])
def test_masked_arrays_are_refused(use):
    with pytest.raises(TypeError, match="masked"):
        use()


@pytest.mark.parametrize("cls", [IntervalArray, DecoratedIntervalArray])
@pytest.mark.parametrize("number", [1.0, 1, math.nan, np.float64(2.0), np.array([1.0, 3.0]), Fraction(1)],
                         ids=repr)
def test_comparison_with_numbers_means_the_scalar_comparison(cls, number):
    a = cls(np.array([1.0, 3.0]))
    assert (a == number).tolist() == [x == v for x, v in zip(a, np.broadcast_to(number, a.shape))] == [False] * 2
    assert (a != number).tolist() == [True, True]
    assert np.equal(a, number).tolist() == np.equal(number, a).tolist() == [False, False]


def test_from_parts_of_no_elements():
    for shape in [(0,), (2, 0)]:
        d = DecoratedIntervalArray.from_parts(IntervalArray(np.zeros(shape)), [])
        assert d.shape == shape and d.decoration.dtype == np.uint8


def test_from_parts_validates_like_the_scalar_from_parts():
    bare = IntervalArray.from_literals(["[1, 2]", "[1, inf]", "[empty]"])
    d = DecoratedIntervalArray.from_parts(bare, ["com", "dac", "trv"])
    assert list(d.decoration) == [4, 3, 1]
    assert DecoratedIntervalArray.from_parts(bare, [4, 0, 0]).is_nai.tolist() == [False, True, True]
    for decorations, message in [
        (["com", "com", "trv"], "decoration 'com' requires a bounded, nonempty interval (element 1)"),
        (["com", "dac", "def"], "decoration 'def' requires a nonempty interval (element 2)"),
        (["com", "xyz", "trv"], "unknown decoration 'xyz' (expected com/dac/def/trv/ill) (element 1)"),
        ([4, 3, 7], "unknown decoration '7' (expected com/dac/def/trv/ill) (element 2)"),
    ]:
        with pytest.raises(ValueError) as info:
            DecoratedIntervalArray.from_parts(bare, decorations)
        assert str(info.value) == message


@pytest.mark.parametrize("a, b, n", [
    (0, 1, 7), (-3.5, 1e-300, 1000), (1, 1 + 2**-50, 9), (2, 2, 3), (0.1, 0.7, 1), (-TINY, 2 * TINY, 5),
    # b - a overflows
    (-1e308, 1e308, 4), (-MAXD, MAXD, 2), (-MAXD, MAXD, 6), (-MAXD, MAXD, 1001), (-MAXD, 0, 3),
    (MAXD * (1 - 2**-52), MAXD, 5), (-MAXD, -MAXD * (1 - 2**-50), 4), (2**53 + 1, 2**54, 3),
])
def test_subdivide_tiles_the_interval_exactly(a, b, n):
    pieces = IntervalArray.subdivide(a, b, n)
    whole = Interval(a, b)
    assert pieces.size == n and not pieces.is_empty.any()
    assert pieces.lo[0] == whole.lo and pieces.hi[-1] == whole.hi
    assert np.all(pieces.hi[:-1] == pieces.lo[1:]) and np.all(pieces.lo <= pieces.hi)
    assert pieces.hull() == whole


def test_subdivide_errors():
    with pytest.raises(ValueError):
        IntervalArray.subdivide(0, INF, 4)
    with pytest.raises(ValueError):
        IntervalArray.subdivide(0, 1, 0)


@pytest.mark.parametrize("cls", [IntervalArray, DecoratedIntervalArray])
@pytest.mark.parametrize("box, n", [
    ([(0, 1), (0, 3)], (2, 3)), ([(-3.5, 1e-300), (1, 1 + 2**-50), (2, 2)], 3), ([(-MAXD, MAXD)], 5),
    ([Interval("[0.1, 0.7]"), (-1e308, 1e308)], [1, 4]), (IntervalArray([0, -1, 5], [1, 1, 6]), (2, 1, 3)),
])
def test_grid_tiles_the_box_exactly(cls, box, n):
    boxes = cls.grid(box, n)
    sides = [side if isinstance(side, Interval) else Interval(*side) for side in box]
    counts = [n] * len(sides) if isinstance(n, int) else list(n)
    assert type(boxes) is cls and boxes.shape == (int(np.prod(counts)), len(sides))
    if cls is DecoratedIntervalArray:
        assert boxes.is_common.all()
    # Row (i, j, ...) in C order holds piece i of side 0, piece j of side 1, ...: the pieces of subdivide.
    cells = boxes.reshape(*counts, len(sides))
    for j, (side, k) in enumerate(zip(sides, counts)):
        pieces = IntervalArray.subdivide(side.lo, side.hi, k)
        index = [0] * len(sides)
        for i in range(k):
            index[j] = i
            column = cells[tuple(index)][j]
            assert column.lo == pieces.lo[i] and column.hi == pieces.hi[i]
    # Every row's sides are such pieces, so the boxes tile the box: the hull of each side is the side.
    for j, side in enumerate(sides):
        assert IntervalArray(boxes.lo[:, j], boxes.hi[:, j]).hull() == side


@pytest.mark.parametrize("box, n, error, message", [
    ([(0, 1)], 0, ValueError, "positive int"),
    ([(0, 1)], 2.0, ValueError, "positive int"),
    ([(0, 1)], [2, 3], ValueError, "2 counts of pieces for a box of 1 sides"),
    ([], 2, ValueError, "no sides"),
    ([(1, 0)], 2, ValueError, "invalid interval bounds"),
    ([(0, INF)], 2, ValueError, "finite and nonempty"),
    ([Interval.empty()], 2, ValueError, "finite and nonempty"),
    ([(0, 1, 2)], 2, ValueError, "not an .lo, hi. pair"),
    (5, 2, TypeError, "sequence of .lo, hi. pairs"),
    (IntervalArray([[0]], [[1]]), 2, ValueError, "1-D IntervalArray"),
    ([(0, 1)] * 4, 2**20, ValueError, "too many boxes"),
])
def test_grid_errors(box, n, error, message):
    with pytest.raises(error, match=message):
        IntervalArray.grid(box, n)


def test_numpy_ufuncs_dispatch_to_the_interval_functions(elements):
    column = elements[1][0]
    d = DecoratedIntervalArray.from_literals(column)
    for ufunc, function in [(np.exp, vn.exp), (np.sqrt, vn.sqrt), (np.arctan, vn.atan), (np.square, vn.sqr),
                            (np.negative, operator.neg), (np.rint, vn.round)]:
        assert_same_elements(ufunc(d), [function(x) for x in column])
    assert_same_elements(np.add(d, 1.5), [x + 1.5 for x in column])
    assert_same_elements(np.add(np.full(len(column), 1.5), d), [1.5 + x for x in column])
    assert_same_elements(np.power(d, 3), [x**3 for x in column])
    assert_same_elements(np.arctan2(d, d), [vn.atan2(x, x) for x in column])
    for call in [lambda: np.bitwise_and(d, d), lambda: np.isnan(d), lambda: np.add.accumulate(d),
                 lambda: np.exp(d, where=d.is_nai)]:
        with pytest.raises(TypeError):
            call()


def test_predicates_and_numeric_functions_match_the_scalar_ones(elements):
    xs, ys = elements[0][0], elements[0][1]
    a, b = IntervalArray.from_literals(xs), IntervalArray.from_literals(ys)
    for name in ["subset", "superset", "is_interior_to", "is_disjoint", "overlaps", "precedes", "strict_precedes",
                 "less", "strict_less"]:
        assert getattr(a, name)(b).tolist() == [getattr(x, name)(y) for x, y in zip(xs, ys)], name
    assert (a == b).tolist() == [x == y for x, y in zip(xs, ys)]
    assert (a != a).tolist() == [False] * len(xs)
    for name in ["is_empty", "is_entire", "is_singleton", "is_common"]:
        assert getattr(a, name).tolist() == [getattr(x, name) for x in xs], name
    for name in ["mid", "rad", "wid", "mag", "mig"]:
        got = getattr(vn.array, name)(a)
        want = [getattr(x, name) for x in xs]
        assert [bits(v) for v in got] == [bits(v) for v in want], name
    assert np.array_equal(vn.array.inf(a), [x.lo for x in xs]) and np.array_equal(vn.array.sup(a), [x.hi for x in xs])
    for value in [0.5, 2**53 + 1, -INF, 0]:
        assert a.contains(value).tolist() == [value in x for x in xs]
    d = DecoratedIntervalArray.from_literals(elements[1][0])
    assert (d == d).all() and not (d == a).__class__ is np.ndarray
    for name in ["is_nai", "is_defined", "is_defined_and_continuous", "is_common"]:
        assert getattr(d, name).tolist() == [getattr(x, name) for x in elements[1][0]], name


def test_indexing_gives_scalars_for_integers_and_arrays_otherwise():
    d = DecoratedIntervalArray.from_literals([["[1, 2]", "[3, 4]_def"], ["nai", "[0, inf]"]])
    assert d[0, 1] == DecoratedInterval("[3, 4]_def")
    assert d[1][0] == DecoratedInterval.nai()
    assert isinstance(d[0], DecoratedIntervalArray) and d[0].shape == (2,)
    assert d[:, 1].decoration.tolist() == [2, 3]
    assert d[d.is_nai].shape == (1,)
    assert len(d) == 2 and d.ndim == 2 and d.size == 4
    assert [list(row) for row in d][1][1] == DecoratedInterval("[0, inf]")
    with pytest.raises(ValueError):
        d.lo[0, 0] = 5.0
    with pytest.raises(ValueError):
        d.lo.setflags(write=True)
    assert str(d) == "[[[1, 2]_com [3, 4]_def]\n [[empty]_ill [0, inf]_dac]]"


def exact_sum(values):
    return sum((Fraction(v) for v in values), Fraction(0))


def adversarial_terms(rng, n):
    """Terms that cancel across magnitudes, reach the subnormals, and overflow in partial sums."""
    terms = []
    while len(terms) < n:
        kind = rng.random()
        if kind < 0.3:
            v = rng.choice([-1.0, 1.0]) * rng.uniform(1, 2) * 2.0 ** rng.randrange(-1074, 1024)
        elif kind < 0.45:
            v = rng.choice([-1.0, 1.0]) * rng.choice([MAXD, 1e308, 2.0**1023, 0.75 * MAXD])
        elif kind < 0.6:
            v = rng.choice([-1.0, 1.0]) * TINY * rng.randrange(1, 2**20)
        else:
            v = rng.choice([-1.0, 1.0]) * rng.uniform(0, 1) * 2.0 ** rng.randrange(-60, 60)
        v = max(-MAXD, min(MAXD, v))
        terms.append(v)
        if rng.random() < 0.5:  # its negation, or a neighbour of it, somewhere later
            terms.append(-v if rng.random() < 0.5 else -math.nextafter(v, rng.choice([-INF, INF])))
    rng.shuffle(terms)
    return [max(-MAXD, min(MAXD, v)) for v in terms[:n]]


def assert_tightest_sum(s, lo, hi):
    """Both ends the exact sums rounded outward once (+0 for zero)."""
    want = (round_down(exact_sum(lo)) + 0.0, round_up(exact_sum(hi)) + 0.0)
    assert (s.lo.hex(), s.hi.hex()) == (want[0].hex(), want[1].hex()), (lo, hi)


@pytest.mark.parametrize("lo, hi, expected", [
    ([1e16, 1e-13, 1, -1, -1e-13, -1e16], None, (0, 0)),
    ([1e308, 1e308, -1e308], None, (1e308, 1e308)),
    ([MAXD, MAXD, -MAXD, -MAXD, TINY], None, (TINY, TINY)),
    ([MAXD, 2.0**970], None, (MAXD, INF)),
    ([1.0, TINY], [1.0, TINY], (1.0, math.nextafter(1.0, 2.0))),
    ([-0.0, -0.0], [0.0, -0.0], (0.0, 0.0)),
], ids=["cancellation", "overflowing partial sum", "back from beyond MAXD", "just beyond MAXD", "tiny term",
        "zeros"])
def test_sum_is_the_tightest_enclosure(lo, hi, expected):
    s = IntervalArray(lo, lo if hi is None else hi).sum()
    assert (s.lo.hex(), s.hi.hex()) == (float(expected[0]).hex(), float(expected[1]).hex())


def test_sum_matches_exact_rational_sums_on_adversarial_data():
    rng = random.Random(15)
    for _ in range(150):
        n = rng.randrange(1, 80)
        lo = adversarial_terms(rng, n)
        hi = [v if rng.random() < 0.3 else min(MAXD, v + abs(v) * rng.random()) for v in lo]
        assert_tightest_sum(IntervalArray(lo, hi).sum(), lo, hi)
    # along each axis, rows crossing the accumulator's blocks of terms
    rows, cols = 3, 700
    lo = np.array(adversarial_terms(rng, rows * cols)).reshape(rows, cols)
    with np.errstate(over="ignore"):
        hi = np.minimum(lo + np.abs(lo) * 0.5, MAXD)
    a = IntervalArray(lo, hi)
    for i, s in enumerate(a.sum(axis=1)):
        assert_tightest_sum(s, lo[i], hi[i])
    for j in rng.sample(range(cols), 20):
        assert_tightest_sum(a.sum(axis=0)[j], lo[:, j], hi[:, j])


@pytest.mark.parametrize("texts, lo, hi", [
    (["[0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023]"] * 3, MAXD, INF),
    (["[1, 2]", "[-inf, 3]"], -INF, 5),
    (["[1, 2]", "[empty]"], INF, -INF),
    ([], 0, 0),
])
def test_sum_special_cases(texts, lo, hi):
    s = IntervalArray.from_literals(texts).sum() if texts else IntervalArray(np.zeros(0)).sum()
    assert (s.lo, s.hi) == (lo, hi)


@pytest.mark.parametrize("cls", [IntervalArray, DecoratedIntervalArray])
@pytest.mark.parametrize("shape, axis", [((3, 0), 1), ((0, 3), 0), ((2, 0, 4), 1), ((0, 2), 1), ((0,), None)])
def test_sum_over_an_empty_axis_is_zero(cls, shape, axis):
    s = cls(np.zeros(shape)).sum(axis=axis)
    out_shape = np.zeros(shape).sum(axis=axis).shape
    assert np.shape(s.lo) == out_shape
    assert np.array_equal(s.lo, np.zeros(out_shape)) and np.array_equal(s.hi, np.zeros(out_shape))
    if cls is DecoratedIntervalArray:
        assert np.all(np.asarray(s.decoration) == (4 if out_shape else "com"))


def test_sum_and_hull_along_an_axis_and_decorated():
    rng = random.Random(3)
    column = [random_decorated(rng) for _ in range(24)]
    d = DecoratedIntervalArray.from_literals(column).reshape(4, 6)
    h = d.hull(axis=1)
    for i in range(4):
        assert h[i] == reduce(vn.hull, column[6 * i:6 * i + 6])
    assert d.hull() == reduce(vn.hull, column)
    s = d.interval.sum(axis=0)
    for j in range(6):
        exact = reduce(operator.add, [column[6 * i + j].interval for i in range(4)])
        assert s[j].subset(exact) or s[j] == exact
    com = DecoratedIntervalArray([1, 2], [3, 4])
    assert com.sum() == DecoratedInterval("[3, 7]")
    assert DecoratedIntervalArray([1, 2], [3, INF]).sum().decoration == "dac"
    assert DecoratedIntervalArray.from_literals(["[1, 2]", "nai"]).sum() == DecoratedInterval.nai()
    assert DecoratedIntervalArray.from_literals(["[1, 2]_def", "[3, 4]"]).sum().decoration == "def"


@pytest.mark.parametrize("make", [
    lambda: IntervalArray.from_literals([["[1, 2]", "[empty]"], ["[-inf, 0]", "0.1"]]),
    lambda: DecoratedIntervalArray.from_literals(["[1, 2]_def", "nai", "[0, inf]"]),
    lambda: IntervalArray.subdivide(0, 1, 1000)[::3],
], ids=["bare", "decorated", "view"])
def test_pickle_round_trips_compactly(make):
    a = make()
    restored = pickle.loads(pickle.dumps(a, protocol=5))
    assert type(restored) is type(a) and restored.shape == a.shape
    assert np.array_equal(restored.lo, a.lo) and np.array_equal(restored.hi, a.hi)
    if isinstance(a, DecoratedIntervalArray):
        assert np.array_equal(restored.decoration, a.decoration)
    assert len(pickle.dumps(a, protocol=5)) < 17 * a.size + 400


class Tagged(IntervalArray):
    pass


class TaggedDecorated(DecoratedIntervalArray):
    pass


@pytest.mark.parametrize("cls", [Tagged, TaggedDecorated])
def test_pickled_subclasses_keep_their_class_and_decorations(cls):
    a = cls(IntervalArray.from_literals(["[1, 2]", "[0, inf]", "[empty]"]))
    restored = pickle.loads(pickle.dumps(a))
    assert type(restored) is cls
    assert np.array_equal(restored.lo, a.lo) and np.array_equal(restored.hi, a.hi)
    if cls is TaggedDecorated:
        assert restored.decoration.tolist() == [4, 3, 1]


def with_stored_values(a, replaced):
    """a pickled and unpickled with some stored values swapped for others (bytes for bytes): a
    state that no operation makes, as a pickle written elsewhere may hold."""
    data = pickle.dumps(a, protocol=5)
    for old, new in replaced:
        assert data.count(old) == 1
        data = data.replace(old, new)
    return pickle.loads(data)


def double(v):
    return struct.pack("<d", v)


# Stored (lo, hi) pairs as a pickle may hold them, in place of sentinel elements.
RAW_PAIRS = [(math.nan, 1.0), (2.0, 1.0), (INF, INF), (-INF, -INF), (-0.0, -0.0), (1.0, math.nan), (-1.0, 2.0)]
RAW_CODES = [9, 4, 200, 1, 3, 255, 2]


@pytest.mark.parametrize("cls", [IntervalArray, DecoratedIntervalArray])
def test_restored_states_are_stored_as_the_scalar_classes_store_them(cls):
    lo = [11.25 + k for k in range(len(RAW_PAIRS))]
    hi = [51.25 + k for k in range(len(RAW_PAIRS))]
    replaced = [(double(a), double(b)) for a, b in zip(lo + hi, [p[0] for p in RAW_PAIRS] + [p[1] for p in RAW_PAIRS])]
    a = cls(lo, hi)
    if cls is DecoratedIntervalArray:
        a = cls.from_parts(a.interval, [4, 3, 2, 1, 4, 3, 2])
        replaced.append((bytes([4, 3, 2, 1, 4, 3, 2]), bytes(RAW_CODES)))
    restored = with_stored_values(a, replaced)
    expected = []
    for (l, h), code in zip(RAW_PAIRS, RAW_CODES):
        x = (DecoratedInterval if cls is DecoratedIntervalArray else Interval).__new__(
            DecoratedInterval if cls is DecoratedIntervalArray else Interval)
        x.__setstate__((l, h, code) if cls is DecoratedIntervalArray else (l, h))
        expected.append(x)
    assert_same_elements(restored, expected)
    # the stored form is the one every operation reads
    assert restored.is_empty.tolist() == [x.is_empty if cls is IntervalArray else x.interval.is_empty
                                          for x in expected]
    assert [x.hex() for x in restored.lo] == [(x.lo).hex() for x in expected]
    assert_same_elements(restored + 1, [x + 1 for x in expected])
    if cls is DecoratedIntervalArray:
        assert restored.decoration.tolist() == [0, 4, 0, 1, 3, 0, 2]


def test_large_results_keep_their_values_while_freed_storage_is_reused():
    n = 140_000  # every result buffer, decorations included, large enough to be kept for reuse when freed
    base = np.arange(n, dtype=float)
    x = DecoratedIntervalArray(IntervalArray(base, base + 1))
    kept = {}
    for k in range(30):
        r = (x + k, (x.interval - k).is_empty)
        if k % 4 == 0:
            kept[k] = r
        del r
    for k, (r, empty) in kept.items():
        assert np.array_equal(r.interval.lo, base + k) and np.array_equal(r.interval.hi, base + k + 1)
        assert (r.decoration == 4).all() and not empty.any()
