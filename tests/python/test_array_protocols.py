"""Interval arrays as NumPy citizens: ufunc protocol with out= and reduce, the listed array
functions and methods against the object-array results they replace, repr, membership, and
the C API."""

import ctypes
import functools
import math
import operator
import random
from fractions import Fraction

import numpy as np
import pytest

import varnelo as vn
from varnelo import DecoratedInterval, DecoratedIntervalArray, Interval, IntervalArray

from test_arrays import bits, random_decorated, random_interval, special_intervals

INF = math.inf


def same(result, expected):
    """Elementwise bit identity of interval arrays (or object arrays of scalars) and scalars."""
    if isinstance(expected, np.ndarray) and expected.dtype == object:
        assert result.shape == expected.shape
        result, expected = list(result.astype(object).ravel()), list(expected.ravel())
    elif isinstance(expected, IntervalArray):
        assert type(result) is type(expected) and result.shape == expected.shape
        result, expected = list(result.astype(object).ravel()), list(expected.astype(object).ravel())
    else:
        result, expected = [result], [expected]
    for r, e in zip(result, expected):
        assert type(r) is type(e)
        assert (bits(r.lo), bits(r.hi)) == (bits(e.lo), bits(e.hi)), (r, e)
        if isinstance(e, DecoratedInterval):
            assert r.decoration == e.decoration, (r, e)


def array_of(cls, rng, shape):
    make = random_decorated if cls is DecoratedIntervalArray else random_interval
    items = np.empty(shape, dtype=object)
    for index in np.ndindex(shape):
        items[index] = make(rng)
    return cls.from_literals(items)


@pytest.fixture(params=[IntervalArray, DecoratedIntervalArray], ids=["bare", "decorated"])
def cls(request):
    return request.param


# ----------------------------------------------------------------------- ufuncs

def test_ufunc_out_writes_into_the_given_array(cls):
    rng = random.Random(5)
    a, b = array_of(cls, rng, (4, 5)), array_of(cls, rng, (4, 5))
    expected = a + b
    out = array_of(cls, rng, (4, 5))
    assert np.add(a, b, out=out) is out
    same(out, expected)
    same(np.exp(a, out=(out,)), np.exp(a))
    # In place, and over a shifted view of an operand (computed aside, then written).
    c = a.copy()
    np.multiply(c, b, out=c)
    same(c, a * b)
    row = a[0].copy()
    np.add(row[:-1], row[1:], out=row[1:])
    same(row[1:], a[0][:-1] + a[0][1:])
    same(row[0], a[0, 0])


@pytest.mark.parametrize("call, error", [
    (lambda a, d: np.add(a, a, out=d), TypeError),          # bare result into a decorated array
    (lambda a, d: np.add(d, d, out=a), TypeError),
    (lambda a, d: np.add(a, a, out=a[:2]), ValueError),     # shape
    (lambda a, d: np.add(a, a, out=np.broadcast_to(a[:1], a.shape)), ValueError),  # a broadcast view
    (lambda a, d: np.add(a, a, out=np.zeros(a.shape)), TypeError),
])
def test_ufunc_out_refuses_what_cannot_hold_the_result(call, error):
    a = IntervalArray([1.0, 2.0, 3.0], [2.0, 3.0, 4.0])
    with pytest.raises(error):
        call(a, DecoratedIntervalArray(a))


def test_ufunc_reduce_of_add_minimum_and_maximum(cls):
    rng = random.Random(6)
    a = array_of(cls, rng, (5, 3))
    same(np.add.reduce(a), a.sum(axis=0))
    same(np.add.reduce(a, axis=None), a.sum())
    same(np.add.reduce(a, axis=1, keepdims=True), a.sum(axis=1, keepdims=True))
    scalar_min, scalar_max = (vn.min, vn.max)
    objects = a.astype(object)
    same(np.minimum.reduce(a), np.array([functools.reduce(scalar_min, objects[:, j]) for j in range(3)], dtype=object))
    same(np.maximum.reduce(a, axis=1), np.array([functools.reduce(scalar_max, row) for row in objects], dtype=object))
    out = array_of(cls, rng, (3,))
    assert np.add.reduce(a, out=out) is out
    same(out, a.sum(axis=0))
    with pytest.raises(TypeError):
        np.multiply.reduce(a)
    with pytest.raises(ValueError, match="no identity"):
        np.minimum.reduce(a[:0])


def test_ufuncs_without_interval_meaning_are_refused():
    a = IntervalArray([1.0], [2.0])
    for call in (lambda: np.isnan(a), lambda: np.add.accumulate(a), lambda: np.add.outer(a, a),
                 lambda: np.exp(a, where=np.array([True])), lambda: np.add(a, a, dtype=np.float32)):
        with pytest.raises(TypeError):
            call()


# ------------------------------------------------------------- array functions

def branches(rng, cls):
    return array_of(cls, rng, (2, 3)), array_of(IntervalArray, rng, (2, 3))


ARRAY_FUNCTIONS = [
    ("concatenate", lambda x, y: np.concatenate([x, y])),
    ("concatenate axis", lambda x, y: np.concatenate([x, y], axis=1)),
    ("concatenate none", lambda x, y: np.concatenate([x, y], axis=None)),
    ("stack", lambda x, y: np.stack([x, y], axis=1)),
    ("vstack", lambda x, y: np.vstack([x, y])),
    ("hstack", lambda x, y: np.hstack([x, y])),
    ("where", lambda x, y: np.where(np.array([[True, False, True], [False, False, True]]), x, y)),
    ("copy", lambda x, y: np.copy(x)),
    ("reshape", lambda x, y: np.reshape(x, (3, 2))),
    ("transpose", lambda x, y: np.transpose(x)),
    ("ravel", lambda x, y: np.ravel(x)),
    ("squeeze", lambda x, y: np.squeeze(x[:1])),
    ("expand_dims", lambda x, y: np.expand_dims(x, 1)),
    ("broadcast_to", lambda x, y: np.broadcast_to(x[0], (4, 3))),
    ("take", lambda x, y: np.take(x, [5, 0, 2])),
    ("take axis", lambda x, y: np.take(x, [2, 0], axis=1)),
]


@pytest.mark.parametrize("name, f", ARRAY_FUNCTIONS, ids=[f[0] for f in ARRAY_FUNCTIONS])
def test_array_functions_match_the_object_arrays_they_replace(cls, name, f):
    rng = random.Random(name)
    x, y = branches(rng, cls)
    result = f(x, y)
    ox, oy = x.astype(object), y.astype(object)
    if cls is DecoratedIntervalArray:  # a bare operand joins a decorated one with its new decoration
        oy = np.vectorize(DecoratedInterval, otypes=[object])(oy)
    expected = f(ox, oy)
    kind = DecoratedIntervalArray if cls is DecoratedIntervalArray else IntervalArray
    assert type(result) is kind
    same(result, np.asarray(expected, dtype=object))


def test_reductions_enclose_the_exact_results(cls):
    rng = random.Random(8)
    a = array_of(cls, rng, (6, 7))
    objects = a.astype(object)
    for axis in (None, 0, 1, (0, 1)):
        for f, scalar in ((np.min, vn.min), (np.max, vn.max)):
            result = f(a, axis=axis)
            if axis in (None, (0, 1)):  # NumPy's functions give arrays a 0-d array
                assert result.ndim == 0
                same(result[()], functools.reduce(scalar, objects.ravel()))
                same(getattr(a, f.__name__)(axis=axis), result[()])
            else:
                rows = objects if axis == 1 else objects.T
                same(result, np.array([functools.reduce(scalar, row) for row in rows], dtype=object))
        assert np.sum(a, axis=axis, keepdims=True).ndim == 2
    # The sum and mean enclose the exact ones, within the object array's sum.
    rng = random.Random(9)
    ends = sorted((rng.uniform(-1, 1) * 10.0 ** rng.randrange(-20, 20), rng.uniform(-1, 1)) for _ in range(40))
    lo = np.array([min(p) for p in ends])
    bounded = cls(lo, lo + np.array([abs(p[1]) for p in ends]))
    exact_lo, exact_hi = sum(map(Fraction, bounded.lo)), sum(map(Fraction, bounded.hi))
    total, mean = np.sum(bounded)[()], np.mean(bounded)[()]
    naive = functools.reduce(operator.add, bounded.astype(object))
    assert Fraction(total.lo) <= exact_lo and exact_hi <= Fraction(total.hi)
    assert total.lo >= naive.lo and total.hi <= naive.hi
    assert Fraction(mean.lo) <= exact_lo / 40 and exact_hi / 40 <= Fraction(mean.hi)
    # Given a dtype (as array libraries give it), the methods answer over all axes with a 0-d array, which has
    # one, as the functions do; without it, or with None, with the scalar.
    for method in ("sum", "mean"):
        scalar = getattr(bounded, method)()
        assert type(scalar) is type(getattr(bounded, method)(dtype=None)) is type(bounded[0])
        for axis, dtype in ((None, np.float64), ((0,), "f8"), (0, float)):
            result = getattr(bounded, method)(axis=axis, dtype=dtype)
            assert type(result) is cls and result.shape == ()
            same(result[()], scalar)
        same(getattr(bounded, method)(0, np.float64), np.sum(bounded) if method == "sum" else np.mean(bounded))
    with pytest.raises(TypeError):
        bounded.sum(dtype=np.float32)
    with pytest.raises(TypeError):
        np.sum(a, dtype=np.int64)
    with pytest.raises(TypeError):
        np.sum(a, where=np.ones(a.shape, dtype=bool))


def test_other_numpy_functions_are_refused_by_name():
    a = IntervalArray([1.0, 2.0], [2.0, 3.0])
    for f in (np.unique, np.sort, np.cumsum, np.isin):
        with pytest.raises(TypeError, match=rf"numpy\.{f.__name__} is not defined on interval arrays; those that "
                                            r"are: .*concatenate"):
            f(a, a) if f is np.isin else f(a)


def test_shape_only_functions(cls):
    a = cls(np.zeros((2, 3)), np.ones((2, 3)))
    assert (np.ndim(a), np.shape(a), np.size(a), np.size(a, 1), np.size(a, -2)) == (2, (2, 3), 6, 3, 2)
    assert np.isrealobj(a) and not np.iscomplexobj(a)
    assert (np.ndim(a[0, 0]), np.shape(cls(1.0)), np.size(cls(1.0))) == (0, (), 1)


# ---------------------------------------------------- methods and attributes

def test_methods_and_attributes_of_a_duck_array(cls):
    rng = random.Random(10)
    a = array_of(cls, rng, (2, 3))
    objects = a.astype(object)
    assert objects.dtype == object and objects.shape == (2, 3)
    same(a.T, objects.T)
    same(a.transpose(1, 0), objects.T)
    same(a.transpose((1, 0)), objects.T)
    same(a.flatten(), objects.flatten())
    same(a.copy(), objects)
    listed = a.tolist()
    assert len(listed) == 2 and len(listed[0]) == 3
    same(np.array(listed, dtype=object), objects)
    same(a[0, 0], a.reshape(-1).tolist()[0])
    assert a.astype(np.float64) is not a
    same(a.astype(float, copy=False), objects)
    with pytest.raises(TypeError):
        a.astype(np.int64)
    assert (a.shape, a.ndim, a.size, a.dtype) == ((2, 3), 2, 6, np.dtype(np.float64))
    assert a.nbytes == (17 if cls is DecoratedIntervalArray else 16) * 6
    assert a.T.lo.base is not None  # a view, not a copy


def test_membership_means_some_element_contains_the_value():
    a = IntervalArray([0.5, 2**53, -3.0], [1.0, 2**53, -2.0])
    assert 0.75 in a and -2 in a and Interval(0.6, 0.9) in a
    assert 2**53 + 1 not in a and 1.5 not in a and INF not in a and math.nan not in a
    assert 2 in IntervalArray.from_literals(["[1, 3]"])
    assert 1 not in IntervalArray(np.zeros(0))


def test_views_keep_a_subclass_and_computations_give_the_base_class(cls):
    class Sub(cls):
        pass

    s = Sub([[1.0, 2.0], [3.0, 4.0]], [[2.0, 3.0], [4.0, 5.0]])
    for view in (s[0], s[:, 1:], s.reshape(-1), s.T, s.ravel(), s.copy(), s.flatten(), np.squeeze(s[:1])):
        assert type(view) is Sub
    for computed in (s + 1, -s, np.exp(s), vn.array.sqrt(s), s.sum(axis=0), np.concatenate([s, s])):
        assert type(computed) is cls
    assert type(Sub.subdivide(0, 1, 3)) is Sub and type(Sub.from_literals(["[1, 2]"])) is Sub


# ------------------------------------------------------------------------ repr

def repr_elements(rng):
    x = random_interval(rng)
    return x if rng.random() < 0.8 else rng.choice([Interval.empty(), Interval.entire(), Interval(5e-324, 1e-310)])


@pytest.mark.parametrize("shape", [(), (7,), (3, 4), (0,), (2, 0), (1, 1, 2)])
def test_repr_evaluates_back_to_the_same_array(cls, shape):
    rng = random.Random(str(shape))
    namespace = {"IntervalArray": IntervalArray, "DecoratedIntervalArray": DecoratedIntervalArray}
    for _ in range(20):
        items = np.empty(shape, dtype=object)
        for index in np.ndindex(shape):
            x = repr_elements(rng)
            if cls is DecoratedIntervalArray:
                x = rng.choice([DecoratedInterval(x), DecoratedInterval.nai(),
                                DecoratedInterval.from_parts(x, rng.choice(["trv", "ill"]))])
            items[index] = x
        a = cls.from_literals(items)
        b = eval(repr(a), namespace)
        assert type(b) is cls and b.shape == a.shape
        assert [bits(v) for v in b.lo.ravel()] == [bits(v) for v in a.lo.ravel()]
        assert [bits(v) for v in b.hi.ravel()] == [bits(v) for v in a.hi.ravel()]
        if cls is DecoratedIntervalArray:
            assert np.array_equal(b.decoration, a.decoration)


def test_repr_and_str_forms():
    a = IntervalArray([1, 2], [2, 3.5])
    assert repr(a) == "IntervalArray([1.0, 2.0], [2.0, 3.5])"
    assert str(a) == "[[1, 2] [2, 3.5]]"
    assert repr(IntervalArray.from_literals(["[empty]", "[1, 2]"])) == (
        "IntervalArray.from_endpoints([float('inf'), 1.0], [float('-inf'), 2.0])")
    assert repr(DecoratedIntervalArray([0.0], [INF])) == "DecoratedIntervalArray([0.0], [float('inf')])"
    long = repr(IntervalArray.subdivide(0, 1, 5000))
    assert "..." in long and len(long) < 400


# ------------------------------------------------------------- namespace, C API

def test_array_namespace_exports_no_builtin_shadows_and_documents_every_function():
    shadowing = {"abs", "min", "max", "round", "pow"}
    assert not shadowing & set(vn.array.__all__)
    assert all(hasattr(vn.array, name) for name in shadowing | set(vn.array.__all__))
    namespace = {}
    exec("from varnelo.array import *", namespace)
    assert namespace.get("abs", abs) is abs
    for name in set(vn.array.__all__) | shadowing:
        f = getattr(vn.array, name)
        assert f.__doc__ and len(f.__doc__) > 40, name


def test_native_paths_match_the_general_ones():
    """Fast paths (an int index, a plain float array operand, the slots) against NumPy's indexing, converted
    operands and the function calls, on the same arguments."""
    rng = random.Random(11)
    a = array_of(DecoratedIntervalArray, rng, (50,))
    for i in (0, 7, -1, -50):
        same(a[i], a[np.array(i)])
        same(a[i], a[(i,)])
    x = np.linspace(-3, 3, 50)
    strided = np.repeat(x, 2)[::2]
    assert not strided.flags.c_contiguous
    same(a * x, a * strided)
    same(a * x, vn.array.mul(a, x))
    same(a + a, np.add(a, a))
    same(a - 2**60, vn.array.sub(a, IntervalArray(2**60)))
    with pytest.raises(IndexError):
        a[50]
    with pytest.raises(IndexError):
        a[-51]
    # Two float64 arrays of one shape, and the same values as strided arrays and as lists.
    lo = np.array([-0.0, 1.0, -INF, 5e-324, INF])
    hi = np.array([0.0, 2.0, 0.0, 1e-300, -INF])
    fast, general = IntervalArray.from_endpoints(lo, hi), IntervalArray.from_endpoints(np.repeat(lo, 2)[::2], list(hi))
    same(fast, general)
    assert bits(fast.lo[0]) == 0
    for args in ((hi, lo), (np.repeat(hi, 2)[::2], list(lo))):
        with pytest.raises(ValueError, match=r"\(element 1\)$"):
            IntervalArray(*args)


class ArrayApi(ctypes.Structure):
    _fields_ = [
        ("version", ctypes.c_uint32),
        ("interval_array_type", ctypes.c_void_p),
        ("decorated_array_type", ctypes.c_void_p),
        ("parts", ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object, ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_void_p))),
        ("from_endpoints", ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.py_object, ctypes.c_void_p)),
        ("adopt", ctypes.c_void_p),
    ]


def test_c_api_reads_and_makes_arrays():
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype, get.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
    api = ArrayApi.from_address(get(vn._array._C_API, b"varnelo._array._C_API"))
    assert api.version == 1 and api.interval_array_type == id(IntervalArray)
    d = DecoratedIntervalArray([1.0, 2.0], [3.0, INF])
    lo, hi, dec = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    assert api.parts(d, ctypes.byref(lo), ctypes.byref(hi), ctypes.byref(dec)) == 0
    assert ctypes.cast(lo, ctypes.py_object).value is not None
    assert np.array_equal(ctypes.cast(hi, ctypes.py_object).value, d.hi)
    assert np.array_equal(ctypes.cast(dec, ctypes.py_object).value, d.decoration)
    made = api.from_endpoints(np.array([1.0, INF]), np.array([2.0, -INF]), None)
    same(made, IntervalArray.from_literals(["[1, 2]", "[empty]"]))
