"""Operators and module functions give exactly what the bound methods and the overload chain give.

Python's operators reach the classes' type slots, module functions run a fast call for plain
positional arguments. Each case here is evaluated both ways, on the same arguments, and must give
bit-identical results of the same class, or the same exception type and message.
"""

import itertools
import math
import operator
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import varnelo
from exact import MAXD
from varnelo import DecoratedInterval as D
from varnelo import Interval as I

INF, NAN, TINY = math.inf, math.nan, 5e-324


class SubI(I):
    pass


class SubD(D):
    pass


class FloatSub(float):
    pass


class Index:
    def __index__(self):
        return 3


def unset(cls):
    """An object made by __new__ alone."""
    return cls.__new__(cls)


INTERVALS = [
    I(1, 2),
    I(-3, -2),
    I(0),
    I(-1, 1),
    I.empty(),
    I.entire(),
    I(-INF, 0),
    I(TINY, MAXD),
    I(-MAXD, MAXD),
    SubI(0.5, 4),
    unset(I),
]
DECORATED = [
    D(1, 2),
    D(-1, 1),
    D.nai(),
    D(I.empty()),
    D(-INF, 3),
    D.from_parts(I(1, 2), "def"),
    D.from_parts(I(0, 1), "trv"),
    SubD(2, 3),
    unset(D),
]
NUMBERS = [
    0,
    3,
    -7,
    True,
    2**53,
    2**53 + 1,
    -(2**60) - 1,
    10**400,
    0.5,
    -0.0,
    1e-310,
    INF,
    NAN,
    FloatSub(2.5),
    2.0,
    1e10,
    2.0**63,
]
OTHERS = ["x", None, Fraction(1, 2), Decimal("0.1"), Index(), object()]
OPERANDS = INTERVALS + DECORATED + NUMBERS + OTHERS
# Reals enclosed exactly by the methods (the slots hand them over); NumPy's own reflected
# operators would take part in the arithmetic comparisons, so they are compared elsewhere.
EXACT_REALS = [
    np.int64(2**62 + 1),
    np.uint64(2**64 - 1),
    np.int64(5),
    Fraction(1, 3),
    Decimal("0.1"),
    Decimal("1e400"),
    Decimal("NaN"),
    np.longdouble(1) / 3,
    np.float32(0.5),
]


def outcome(call):
    """What a call gives, comparable bit for bit."""
    try:
        r = call()
    except Exception as error:  # noqa: BLE001 - every exception is compared
        return ("raises", type(error), str(error))
    if isinstance(r, (I, D)):
        interval = r if isinstance(r, I) else r.interval
        decoration = r.decoration if isinstance(r, D) else None
        return (type(r), interval.lo.hex(), interval.hi.hex(), decoration)
    if r is NotImplemented or isinstance(r, (bool, int)):
        return (type(r), r)
    raise AssertionError(f"unexpected result {r!r}")


class Unsupported(TypeError):
    pass


def by_methods(name, a, b):
    """Python's generic slot: a.__op__(b), then b.__rop__(a), through the class dicts."""
    r = NotImplemented
    forward = getattr(type(a), f"__{name}__", None)
    if forward is not None:
        r = forward(a, b)
    # a foreign right operand's own method is Python's business either way
    if r is NotImplemented and type(b) is not type(a) and isinstance(b, (I, D)):
        reflected = getattr(type(b), f"__r{name}__", None)
        if reflected is not None:
            r = reflected(b, a)
    return declined(r)


def declined(r):
    if r is NotImplemented:
        raise Unsupported
    return r


def same(fast, reference):
    """Equal outcomes; a TypeError that Python raises after both sides declined matches any."""
    if reference[:2] == ("raises", Unsupported):
        assert fast[:2] == ("raises", TypeError)
    else:
        assert fast == reference


BINARY = {"add": operator.add, "sub": operator.sub, "mul": operator.mul, "truediv": operator.truediv}
PAIRS = [
    (a, b)
    for a, b in itertools.product(OPERANDS, OPERANDS)
    if isinstance(a, (I, D)) or isinstance(b, (I, D))
    if not isinstance(a, str)  # str + x is Python's own concatenation error
]


@pytest.mark.parametrize("name", BINARY)
def test_arithmetic_operators(name):
    assert len(PAIRS) > 500
    for a, b in PAIRS:
        same(outcome(lambda: BINARY[name](a, b)), outcome(lambda: by_methods(name, a, b)))


def test_power_operator():
    # (a Fraction exponent takes Fraction.__rpow__, Python's own path either way)
    exponents = [b for b in OPERANDS if not isinstance(b, Fraction)]
    exponents += [-3, 10**9, 10**9 + 1, -(10**10), 2**63, 2**70, 0.25, -INF, 1e300]
    checked = 0
    for a in INTERVALS + DECORATED:
        for b in exponents:
            same(outcome(lambda: a**b), outcome(lambda: by_methods("pow", a, b)))
            same(outcome(lambda: pow(a, b, 5)), outcome(lambda: declined(type(a).__pow__(a, b, 5))))
            checked += 1
    for b in INTERVALS + DECORATED:  # there is no reflected power
        for a in (2, 0.5, I(2), D(2)):
            same(outcome(lambda: a**b), outcome(lambda: by_methods("pow", a, b)))
    assert checked > 100


@pytest.mark.parametrize("symbol", ["neg", "pos", "abs"])
def test_unary_operators(symbol):
    op = getattr(operator, symbol)
    for a in INTERVALS + DECORATED:
        assert outcome(lambda: op(a)) == outcome(lambda: getattr(type(a), f"__{symbol}__")(a))


def reference_equality(a, b, negate):
    """== and != through __eq__ (and Interval's own __ne__), then identity."""
    name = "__ne__" if negate and isinstance(a, I) else "__eq__"
    r = getattr(type(a), name)(a, b) if isinstance(a, (I, D)) else NotImplemented
    if r is not NotImplemented and negate and name == "__eq__":
        r = not r
    if r is NotImplemented and isinstance(b, (I, D)):
        name = "__ne__" if negate and isinstance(b, I) else "__eq__"
        r = getattr(type(b), name)(b, a)
        if r is not NotImplemented and negate and name == "__eq__":
            r = not r
    if r is NotImplemented:
        r = (a is not b) if negate else (a is b)
    return r


def test_equality_hash_and_membership():
    values = INTERVALS + DECORATED + [1, 1.0, "x", None]
    for a, b in itertools.product(values, values):
        if not (isinstance(a, (I, D)) or isinstance(b, (I, D))):
            continue
        assert outcome(lambda: a == b) == outcome(lambda: reference_equality(a, b, False))
        assert outcome(lambda: a != b) == outcome(lambda: reference_equality(a, b, True))
        assert outcome(lambda: a < b)[:2] == ("raises", TypeError)
    for x in INTERVALS:
        assert hash(x) == I.__hash__(x)
        for v in INTERVALS + NUMBERS + OTHERS + EXACT_REALS:
            assert outcome(lambda: v in x) == outcome(lambda: I.__contains__(x, v))


# ---------------------------------------------------------------- module functions


def overload_names():
    """name -> {argument count: keyword names}, from the joined signatures."""
    from test_functions import CATALOGUE

    table: dict = {}
    for name, _cls, args in CATALOGUE:
        table.setdefault(name, {})[len(args)] = args
    return table


SIGNATURES = overload_names()


def function_arguments(arity):
    """Argument lists: all of one class (with subclasses), mixed classes, numbers."""
    for cls_values in (INTERVALS, DECORATED):
        yield from itertools.islice(itertools.product(cls_values, repeat=arity), 40)
    if arity >= 1:
        yield (I(1, 2),) + (D(1, 2),) * (arity - 1)
        yield (D(1, 2),) + (I(1, 2),) * (arity - 1)
        yield (2,) * arity
        yield ("[1, 2]",) * arity


def compare_call(fn, names, args):
    fast = outcome(lambda: fn(*args))
    chain = outcome(lambda: fn(**dict(zip(names, args))))
    if chain[0] == "raises" and chain[1] is TypeError:
        # the chain echoes its arguments; positionally they are listed as reprs
        head = chain[2].split("Invoked with: ")[0]
        chain = (chain[0], chain[1], head + "Invoked with: " + ", ".join(map(repr, args)))
    assert fast == chain, (fn.__name__, args)


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_module_function_matches_overload_chain(name):
    fn = getattr(varnelo, name)
    cases = 0
    for arity, names in SIGNATURES[name].items():
        for args in function_arguments(arity):
            compare_call(fn, names, args)
            cases += 1
    assert cases > 0


@pytest.mark.parametrize(
    "n", [0, 3, -2, True, Index(), 10**9, 10**9 + 1, -(10**9) - 1, 2**63, -(2**63), 2**70, 3.0, "3", None]
)
def test_pown_exponents(n):
    for x in (I(2), D(-2, 3), SubI(2), unset(I), unset(D)):
        compare_call(varnelo.pown, ("x", "n"), (x, n))


def test_wrong_argument_counts_and_keywords_reach_the_chain():
    for call in (
        lambda: varnelo.sqrt(),
        lambda: varnelo.sqrt(I(1), I(2)),
        lambda: varnelo.mul_rev(I(1), I(2), I(3), I(4)),
        lambda: varnelo.pi(I(1)),
        lambda: varnelo.exp(I(1), x=I(1)),
    ):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            call()
    assert varnelo.fma(I(1, 2), I(3), z=I(1)) == varnelo.fma(I(1, 2), I(3), I(1))


def test_functions_stay_the_binding_library_functions():
    for name in SIGNATURES:
        fn = getattr(varnelo, name)
        assert type(fn).__name__ == "builtin_function_or_method" and fn.__name__ == name
        assert fn.__doc__.startswith(f"{name}(")
    assert type(varnelo.sqrt(SubI(4))) is I and type(varnelo.sqrt(SubD(4))) is D
    for const in (varnelo.empty, varnelo.entire, varnelo.pi, varnelo.e):
        assert const() is not const() and type(const()) is I


# ---------------------------------------------------------------- objects before construction


def test_object_made_by_new_alone_reads_as_the_empty_value():
    for cls, default in ((I, I.empty()), (D, D.nai())):
        x = unset(cls)
        assert x == default and repr(x) == repr(default) and str(x) == str(default)
        assert x.__getstate__() == default.__getstate__()
        assert outcome(lambda: x + 1) == outcome(lambda: default + 1)
        assert outcome(lambda: varnelo.exp(x)) == outcome(lambda: varnelo.exp(default))
    x = unset(I)
    assert x.lo == INF and x.hi == -INF and x.is_empty and I(x) == I.empty()
    # construction and restoring still work on such objects, once
    for first in ("repr", "none"):
        y = unset(I)
        if first == "repr":
            repr(y)
        y.__init__(1, 2)
        assert y == I(1, 2)
        y.__init__(5)
        y.__setstate__((7.0, 8.0))
        assert y == I(1, 2)
    d = unset(D)
    d.__setstate__((1.0, 2.0, 3))
    assert d == D.from_parts(I(1, 2), "dac")


@pytest.mark.parametrize(
    "make",
    [
        lambda: I(1, 2) + 1,
        lambda: -I(1, 2),
        lambda: varnelo.sqrt(I(1, 4)),
        lambda: D(1, 2) * 2,
        lambda: varnelo.sqrt(D(1, 4)),
    ],
)
def test_results_stay_immutable(make):
    r = make()
    before = outcome(lambda: r)
    r.__init__(5)
    r.__setstate__((9.0, 10.0) if isinstance(r, I) else (9.0, 10.0, 4))
    assert outcome(lambda: r) == before
