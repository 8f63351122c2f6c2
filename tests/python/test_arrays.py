"""Interval arrays: every element is the scalar result, bit for bit."""

import math
import operator
import pickle
import random
import struct
from fractions import Fraction
from functools import reduce

import numpy as np
import pytest

import varnelo as vn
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


def test_subdivide_tiles_the_interval_exactly():
    for a, b, n in [(0, 1, 7), (-3.5, 1e-300, 1000), (1, 1 + 2**-50, 9), (2, 2, 3), (0.1, 0.7, 1)]:
        pieces = IntervalArray.subdivide(a, b, n)
        whole = Interval(a, b)
        assert pieces.size == n
        assert pieces.lo[0] == whole.lo and pieces.hi[-1] == whole.hi
        assert np.all(pieces.hi[:-1] == pieces.lo[1:]) and np.all(pieces.lo <= pieces.hi)
    with pytest.raises(ValueError):
        IntervalArray.subdivide(0, INF, 4)
    with pytest.raises(ValueError):
        IntervalArray.subdivide(0, 1, 0)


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


def test_sum_encloses_the_exact_sum_tightly():
    rng = random.Random(7)
    for _ in range(200):
        n = rng.randrange(1, 60)
        lo = [rng.choice([1.0, -1.0]) * rng.uniform(0, 1) * 2.0 ** rng.randrange(-60, 60) for _ in range(n)]
        hi = [v + abs(v) * rng.random() * 1e-10 for v in lo]
        s = IntervalArray(lo, hi).sum()
        exact_lo, exact_hi = exact_sum(lo), exact_sum(hi)
        assert Fraction(s.lo) <= exact_lo and exact_hi <= Fraction(s.hi)
        # at most one binary64 step beyond the exact bounds
        assert Fraction(np.nextafter(s.lo, INF)) > exact_lo or s.lo == float(exact_lo)
        assert Fraction(np.nextafter(s.hi, -INF)) < exact_hi or s.hi == float(exact_hi)


@pytest.mark.parametrize("texts, lo, hi", [
    (["[0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023]"] * 3, MAXD, INF),
    (["[1, 2]", "[-inf, 3]"], -INF, 5),
    (["[1, 2]", "[empty]"], INF, -INF),
    ([], 0, 0),
])
def test_sum_special_cases(texts, lo, hi):
    s = IntervalArray.from_literals(texts).sum() if texts else IntervalArray(np.zeros(0)).sum()
    assert (s.lo, s.hi) == (lo, hi)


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
