"""The Interval class: construction, properties, operators, comparison, hashing, text, pickling, copying."""

import copy
import math
import pickle
import random
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from exact import MAXD, tightest
from varnelo import DecoratedInterval, Interval

INF = math.inf
NAN = math.nan
TINY = 5e-324
BOUNDS_ERROR = "invalid interval bounds: require lo <= hi with lo < +inf and hi > -inf"
CAST_ERROR = "Unable to cast Python instance of type "
RANGE_ERROR = "integer exponent out of supported range"
NONFINITE_ERROR = "cannot use a non-finite scalar as an interval operand"


def bits(x: Interval) -> tuple[str, str]:
    """Endpoints with their signs (distinguishes -0 from +0)."""
    return (x.lo.hex(), x.hi.hex())


def endpoints_are(x: Interval, lo: float, hi: float) -> bool:
    return bits(x) == (float(lo).hex(), float(hi).hex())


class FloatLike:
    def __float__(self) -> float:
        return 2.5


class IndexLike:
    def __index__(self) -> int:
        return 7


# ---------------------------------------------------------------- construction

CONSTRUCTED = [
    ((1, 2), (1, 2)),
    ((-0.0, 0.0), (0.0, 0.0)),
    ((-INF, INF), (-INF, INF)),
    ((3,), (3, 3)),
    ((True,), (1, 1)),
    ((2**53 + 1,), (2**53, 2**53 + 2)),
    ((2**53 + 1, 2**53 + 1), (2**53, 2**53 + 2)),
    ((-(2**53) - 1,), (-(2**53) - 2, -(2**53))),
    ((10**400,), (MAXD, INF)),
    ((-(10**400),), (-INF, -MAXD)),
    ((-(10**400), 10**400), (-INF, INF)),
    ((0.1,), (0.1, 0.1)),
    ((-0.0,), (0.0, 0.0)),
    (("0.1",), (float.fromhex("0x1.9999999999999p-4"), 0.1)),
    (("[0.1, 0.2]",), (float.fromhex("0x1.9999999999999p-4"), 0.2)),
    ((" \t[ 1 , 2 ]\t ",), (1, 2)),
    ((FloatLike(),), (2.5, 2.5)),
    ((IndexLike(), 8.0), (7, 8)),
    ((Fraction(1, 2), Decimal("0.75")), (0.5, 0.75)),
    ((1, None), (1, 1)),
]


@pytest.mark.parametrize("args, expected", CONSTRUCTED)
def test_construction(args, expected):
    x = Interval(*args)
    assert endpoints_are(x, *expected)


class FractionSub(Fraction):
    pass


# Reals that float() rounds, with their exact values: each is enclosed as an int is.
EXACT_REALS = [
    (np.int64(2**62 + 1), Fraction(2**62 + 1)),
    (np.int64(-(2**63)), Fraction(-(2**63))),
    (np.uint64(2**64 - 1), Fraction(2**64 - 1)),
    (np.array(2**62 + 1), Fraction(2**62 + 1)),
    (Fraction(1, 3), Fraction(1, 3)),
    (Fraction(-2, 3), Fraction(-2, 3)),
    (FractionSub(1, 10), Fraction(1, 10)),
    (Fraction(10**400, 3), Fraction(10**400, 3)),
    (Fraction(-1, 10**5000), Fraction(-1, 10**5000)),
    (Fraction(1, 2**1075), Fraction(1, 2**1075)),
    (Decimal("0.1"), Fraction(1, 10)),
    (Decimal("-1.5E+400"), Fraction(-15 * 10**399)),
    (Decimal("1e-400"), Fraction(1, 10**400)),
    (Decimal("-0"), Fraction(0)),
    (Decimal("123456789012345678901234567890"), Fraction(123456789012345678901234567890)),
    (np.longdouble(1) / 3, Fraction(*(np.longdouble(1) / 3).as_integer_ratio())),
    (np.longdouble("1e4000"), Fraction(*np.longdouble("1e4000").as_integer_ratio())),
    (np.longdouble("-1e-4000"), Fraction(*np.longdouble("-1e-4000").as_integer_ratio())),
]


@pytest.mark.parametrize("value, exact", EXACT_REALS, ids=lambda v: type(v).__name__)
def test_reals_that_float_rounds_are_enclosed_exactly(value, exact):
    lo, hi = tightest(exact, exact)
    assert endpoints_are(Interval(value), lo, hi)
    assert endpoints_are(DecoratedInterval(value).interval, lo, hi)
    assert endpoints_are(Interval(value, value), lo, hi)
    assert endpoints_are(Interval(-INF, value), -INF, hi) and endpoints_are(Interval(value, INF), lo, INF)
    assert value in Interval(lo, hi) and Interval(lo, hi).contains(value)
    for neighbour in {lo, hi} - {exact, INF, -INF}:  # strictly between two doubles: in neither point
        assert value not in Interval(neighbour)


def test_other_conversions_keep_the_float_conversion():
    assert endpoints_are(Interval(Decimal("1E+999999999999999999")), MAXD, INF)
    assert endpoints_are(Interval(Decimal("-1E+999999999999999999")), -INF, -MAXD)
    assert endpoints_are(Interval(Decimal("-Infinity"), 1), -INF, 1)
    assert endpoints_are(Interval(np.array(1.5)), 1.5, 1.5)  # __index__ declines: float()
    assert endpoints_are(Interval(np.float32(0.1)), float(np.float32(0.1)), float(np.float32(0.1)))
    assert endpoints_are(Interval(np.True_), 1, 1)
    for bad in [Decimal("Infinity"), Decimal("NaN"), np.longdouble("inf"), np.longdouble("nan")]:
        with pytest.raises(ValueError, match=BOUNDS_ERROR.replace("+", r"\+")):
            Interval(bad)
        assert bad not in Interval.entire()


BAD_CONSTRUCTIONS = [
    ((2, 1), ValueError, BOUNDS_ERROR),
    ((INF, INF), ValueError, BOUNDS_ERROR),
    ((-INF, -INF), ValueError, BOUNDS_ERROR),
    ((1, NAN), ValueError, BOUNDS_ERROR),
    ((INF,), ValueError, BOUNDS_ERROR),
    ((NAN,), ValueError, BOUNDS_ERROR),
    (("[1, 2, 3]",), ValueError, "malformed interval literal: '[1, 2, 3]'"),
    (("  bogus ",), ValueError, "malformed interval literal: '  bogus '"),
    (("[2, 1]",), ValueError, "malformed interval literal: '[2, 1]'"),
    # exactly inverted bounds that round to ordered binary64 values
    (("[1e-400, -1e-400]",), ValueError, "malformed interval literal: '[1e-400, -1e-400]'"),
    (("[0.30000000000000000001, 0.3]",), ValueError, "malformed interval literal: '[0.30000000000000000001, 0.3]'"),
    (("[0x1.0000000000000000001p0, 1]",), ValueError, "malformed interval literal: '[0x1.0000000000000000001p0, 1]'"),
    # the whole text is quoted, a NUL and what follows it included
    (("1\x002",), ValueError, "malformed interval literal: '1\x002'"),
    (("[0.1, 0.2]", 1), RuntimeError, CAST_ERROR),
    ((Interval(1), 2), RuntimeError, CAST_ERROR),
    ((None,), RuntimeError, CAST_ERROR),
    ((object(),), RuntimeError, CAST_ERROR),
]


@pytest.mark.parametrize("args, error, message", BAD_CONSTRUCTIONS)
def test_construction_errors(args, error, message):
    with pytest.raises(error) as info:
        Interval(*args)
    assert str(info.value).startswith(message)
    if error is ValueError:
        assert str(info.value) == message


def test_construction_argument_count():
    with pytest.raises(TypeError):
        Interval()
    with pytest.raises(TypeError):
        Interval(1, 2, 3)


def test_copy_construction_and_statics():
    x = Interval(1, 2)
    y = Interval(x)
    assert y == x and y is not x
    assert Interval.empty() is not Interval.empty()
    assert Interval.empty().endpoints == (INF, -INF)
    assert Interval.entire().endpoints == (-INF, INF)
    assert Interval.empty.__doc__.rstrip().endswith("The empty set.")
    assert Interval.entire.__doc__.rstrip().endswith("The whole real line (-inf, +inf).")


def test_instances_are_immutable_and_subclassable():
    x = Interval(1, 2)
    with pytest.raises(AttributeError):
        x.lo = 3
    with pytest.raises(AttributeError):
        x.extra = 1

    class Sub(Interval):
        pass

    s = Sub(1, 2)
    assert isinstance(s, Interval) and s + 1 == Interval(2, 3)
    assert Interval(s) == s


# ---------------------------------------------------------------- properties


@pytest.mark.parametrize(
    "x, mid, rad, wid, mag, mig",
    [
        (Interval(1, 2), 1.5, 0.5, 1, 2, 1),
        (Interval(-3, 2), -0.5, 2.5, 5, 3, 0),
        (Interval.entire(), 0, INF, INF, INF, 0),
        (Interval(-INF, 5), -MAXD, INF, INF, INF, 0),
        (Interval(5, INF), MAXD, INF, INF, INF, 5),
        (Interval(-1e308, 1e308), 0, 1e308, INF, 1e308, 0),
    ],
)
def test_numeric_properties(x, mid, rad, wid, mag, mig):
    assert (x.mid, x.rad, x.wid, x.mag, x.mig) == (mid, rad, wid, mag, mig)


def test_midpoint_of_huge_endpoints_and_rounded_up_widths():
    x = Interval(1e308, 1.7e308)
    assert x.mid == 1.35e308  # the direct sum overflows; the halves are added
    m, a, b = Fraction(x.mid), Fraction(x.lo), Fraction(x.hi)
    assert x.rad == tightest(max(m - a, b - m), max(m - a, b - m))[1]
    assert x.wid == tightest(b - a, b - a)[1]
    y = Interval(1, 1 + 2**-52)
    assert (y.mid, y.rad) == (1, 2**-52)


def test_properties_of_empty():
    e = Interval.empty()
    assert all(math.isnan(v) for v in (e.mid, e.rad, e.wid, e.mag, e.mig))
    assert (e.is_empty, e.is_entire, e.is_singleton, e.is_common) == (True, False, False, False)
    assert (e.lo, e.hi) == (INF, -INF)


@pytest.mark.parametrize(
    "x, tests",
    [
        (Interval(2), (False, False, True, True)),
        (Interval(1, 2), (False, False, False, True)),
        (Interval.entire(), (False, True, False, False)),
        (Interval(-INF, 0), (False, False, False, False)),
    ],
)
def test_interval_tests(x, tests):
    assert (x.is_empty, x.is_entire, x.is_singleton, x.is_common) == tests


def test_property_docstrings():
    docs = {
        "lo": "Lower endpoint (+inf for the empty set).",
        "hi": "Upper endpoint (-inf for the empty set).",
        "mid": "A finite midpoint inside the interval.",
        "rad": "Radius (half width, rounded up).",
        "wid": "Width, rounded up.",
        "mag": "Magnitude: the largest absolute value attained in the interval.",
        "mig": "Mignitude: the smallest absolute value attained in the interval.",
        "is_singleton": "True if the interval is a single point.",
        "is_common": "True if the interval is nonempty and bounded.",
        "endpoints": "The pair (lo, hi).",
    }
    for name, doc in docs.items():
        assert getattr(Interval, name).__doc__ == doc, name
    assert not Interval.is_empty.__doc__
    assert Interval.__doc__.startswith("\nA closed, connected set of real numbers with double-precision endpoints.\n\n")
    assert Interval.__doc__.endswith("an unbounded interval (or the empty set) rather than raising.\n")


# ---------------------------------------------------------------- operators

OPERATIONS = [
    (lambda: Interval(1, 2) + 1, (2, 3)),
    (lambda: 1 + Interval(1, 2), (2, 3)),
    (lambda: 5 - Interval(1, 2), (3, 4)),
    (lambda: Interval(1, 2) - 5, (-4, -3)),
    (lambda: 2 * Interval(1, 2), (2, 4)),
    (lambda: 1 / Interval(2, 4), (0.25, 0.5)),
    (lambda: Interval(2, 4) / 2, (1, 2)),
    (lambda: Interval(0) + (2**53 + 1), (2**53, 2**53 + 2)),
    (lambda: Interval(0) + 10**400, (MAXD, INF)),
    (lambda: Interval(0) - 10**400, (-INF, -MAXD)),
    (lambda: True * Interval(1, 2), (1, 2)),
    (lambda: -Interval(0, 1), (-1, 0)),
    (lambda: +Interval(1, 2), (1, 2)),
    (lambda: abs(Interval(-3, 2)), (0, 3)),
    (lambda: Interval(1, 2) / Interval(-1, 1), (-INF, INF)),
]


@pytest.mark.parametrize("compute, expected", OPERATIONS)
def test_operators(compute, expected):
    assert endpoints_are(compute(), *expected)


def test_scalar_is_an_exact_point():
    # 1 + 0.1 is not representable: the result is the enclosure of the exact
    # sum of 1 and the binary64 number 0.1, not of the decimal 0.1.
    r = Interval(1) + 0.1
    exact = 1 + Fraction(0.1)
    assert Fraction(r.lo) <= exact <= Fraction(r.hi) and r.lo < r.hi


@pytest.mark.parametrize("bad", [NAN, INF, -INF])
def test_non_finite_scalar_operands(bad):
    x = Interval(1)
    for compute in (lambda: x + bad, lambda: bad * x, lambda: x / bad, lambda: bad - x):
        with pytest.raises(ValueError, match=NONFINITE_ERROR):
            compute()


@pytest.mark.parametrize("foreign", ["x", Decimal(1), Fraction(1, 2), None, [1], 1j])
def test_foreign_operands_are_not_implemented(foreign):
    x = Interval(1)
    for op in ("__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__", "__truediv__", "__rtruediv__"):
        assert getattr(x, op)(foreign) is NotImplemented
    with pytest.raises(TypeError):
        x + foreign
    with pytest.raises(TypeError):
        foreign - x


def test_no_ordering_or_reflected_set_operators():
    x = Interval(1, 2)
    for compute in (lambda: x < x, lambda: x <= x, lambda: x > x, lambda: x >= x, lambda: 2 ** x, lambda: 1 & x):
        with pytest.raises(TypeError):
            compute()


POWERS = [
    (Interval(2), 3, (8, 8)),
    (Interval(-3, 2), 3, (-27, 8)),
    (Interval(2), 2.0, (4, 4)),
    (Interval(-2, 3), 2.0, (0, 9)),
    (Interval(2), True, (2, 2)),
    (Interval(2), -1, (0.5, 0.5)),
    (Interval(2), float("inf"), (INF, -INF)),
    (Interval(2), float("nan"), (INF, -INF)),
    (Interval(4), 0.5, (1.9999999999999996, 2.0000000000000004)),
    (Interval(4), Interval(0.5), (1.9999999999999996, 2.0000000000000004)),
    (Interval(-2, -1), Interval(2), (1, 4)),
]


@pytest.mark.parametrize("base, exponent, expected", POWERS)
def test_power(base, exponent, expected):
    assert endpoints_are(base**exponent, *expected)


@pytest.mark.parametrize("exponent", [10**10, 1e10, -(10**9) - 1, 2.0**63, -(2.0**70), 2000000000])
def test_power_exponent_range(exponent):
    with pytest.raises(ValueError, match=RANGE_ERROR):
        Interval(2) ** exponent


def test_power_errors_and_fallbacks():
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        Interval(2) ** 2**70
    with pytest.raises(TypeError):
        pow(Interval(2), 3, 5)
    assert Interval(2).__pow__(3, 5) is NotImplemented
    assert Interval(2).__pow__("2") is NotImplemented
    assert Interval(2).__pow__(Decimal(2)) is NotImplemented
    with pytest.raises(TypeError):
        2 ** Interval(3)


def test_set_operators():
    a, b = Interval(1, 3), Interval(2, 4)
    assert (a & b) == Interval(2, 3) == a.intersection(b)
    assert (a | Interval(5, 6)) == Interval(1, 6) == a.hull(other=Interval(5, 6))
    assert (Interval(1, 2) & Interval(3, 4)).is_empty
    with pytest.raises(TypeError):
        a & 1
    with pytest.raises(TypeError):
        a.hull(2)
    assert Interval.hull.__doc__.rstrip().endswith("Interval hull of the union of self and other.")


# ---------------------------------------------------------------- comparison


def test_equality():
    assert Interval.empty() == Interval.empty()
    assert not (Interval.empty() != Interval.empty())
    assert Interval.empty() != Interval(0)
    assert Interval(1, 2) == Interval(1, 2)
    assert Interval(1) != 1 and not (Interval(1) == 1)
    assert Interval(1).__eq__(1) is NotImplemented
    assert Interval(1).__ne__(1.0) is NotImplemented
    # A restored pair holding a NaN is an empty set and equals the empty set.
    odd = Interval.__new__(Interval)
    odd.__setstate__((NAN, 1.0))
    assert odd == Interval.empty()


MEMBERSHIP = [
    (Interval.empty(), Interval(1, 2), True),
    (Interval(1, 2), Interval.empty(), False),
    (Interval.empty(), Interval.empty(), True),
    (INF, Interval.entire(), False),
    (NAN, Interval(1, 2), False),
    (1.5, Interval(1, 2), True),
    (3, Interval(1, 5), True),
    (2, Interval(1, 2), True),
    (0, Interval.empty(), False),
    (Interval(2, 4), Interval(1, 3), False),
    (True, Interval(1, 2), True),
    (FloatLike(), Interval(2, 3), True),
    # ints are tested exactly, not after rounding to the nearest double
    (2**53 + 1, Interval(2**53), False),
    (2**53 + 1, Interval(2**53, 2**53 + 2), True),
    (10**400, Interval.entire(), True),
    (10**400, Interval(0, MAXD), False),
    (-(10**400), Interval(-INF, 0), True),
    (3**40, Interval(3**40), True),
]


@pytest.mark.parametrize("value, x, expected", MEMBERSHIP)
def test_membership(value, x, expected):
    assert (value in x) is expected
    assert x.contains(value) is expected
    assert x.contains(value=value) is expected


def test_membership_errors():
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        "a" in Interval(1, 2)
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        Interval(1, 2).contains(None)


PREDICATES = [
    ("subset", Interval.empty(), Interval.empty(), True),
    ("subset", Interval(1, 2), Interval.empty(), False),
    ("subset", Interval(1, 2), Interval(1, 2), True),
    ("superset", Interval(1, 2), Interval.empty(), True),
    ("is_interior_to", Interval.empty(), Interval.empty(), True),
    ("is_interior_to", Interval(1, 2), Interval(0, 3), True),
    ("is_interior_to", Interval(0, 1), Interval(0, 3), False),
    ("is_interior_to", Interval(0, INF), Interval(-1, INF), True),
    ("is_interior_to", Interval.entire(), Interval.entire(), True),
    ("is_disjoint", Interval.empty(), Interval(1, 2), True),
    ("is_disjoint", Interval(1, 2), Interval(2, 3), False),
    ("overlaps", Interval(1, 2), Interval(2, 3), True),
    ("overlaps", Interval.empty(), Interval.entire(), False),
    ("precedes", Interval.empty(), Interval(1, 2), True),
    ("precedes", Interval(1, 2), Interval(2, 3), True),
    ("strict_precedes", Interval(1, 2), Interval(2, 3), False),
    ("strict_precedes", Interval(1, 2), Interval.empty(), True),
    ("less", Interval.empty(), Interval.empty(), True),
    ("less", Interval.empty(), Interval(1, 2), False),
    ("less", Interval(1, 3), Interval(2, 3), True),
    ("strict_less", Interval(1, 3), Interval(2, 3), False),
    ("strict_less", Interval(-INF, 1), Interval(-INF, 2), True),
    ("strict_less", Interval.entire(), Interval.entire(), True),
]


@pytest.mark.parametrize("name, x, y, expected", PREDICATES)
def test_predicates(name, x, y, expected):
    assert getattr(x, name)(y) is expected
    assert getattr(x, name)(other=y) is expected


def test_predicates_reject_numbers():
    with pytest.raises(TypeError):
        Interval(1, 2).subset(1)
    assert Interval.subset.__doc__.rstrip().endswith("True if self is a subset of other.")
    assert Interval.superset.__doc__.rstrip().endswith("True if self is a superset of other.")
    assert Interval.contains.__doc__.rstrip().endswith("True if value (a number or interval) lies in self.")


# ---------------------------------------------------------------- hashing


@pytest.mark.parametrize(
    "x, expected",
    [
        (Interval(1, 2), 5037128545848687637),
        (Interval(0), -7046029254386353131),
        (Interval.empty(), -4181739891378717675),
        (Interval.entire(), -4181739891378717675),
    ],
)
def test_hash(x, expected):
    assert hash(x) == expected


def test_equal_intervals_hash_equal():
    assert hash(Interval(-0.0, 0.0)) == hash(Interval(0))
    assert len({Interval(1, 2), Interval(1, 2), Interval("[1, 2]")}) == 1


# ---------------------------------------------------------------- text


@pytest.mark.parametrize(
    "x, r, s",
    [
        (Interval(1, 2), "Interval('[0x1p+0, 0x1p+1]')", "[1, 2]"),
        (Interval(0), "Interval('[0x0p+0, 0x0p+0]')", "[0, 0]"),
        (Interval(-INF, 5), "Interval('[-inf, 0x1.4p+2]')", "[-inf, 5]"),
        (Interval(3, INF), "Interval('[0x1.8p+1, inf]')", "[3, inf]"),
        (Interval.entire(), "Interval('[entire]')", "[entire]"),
        (Interval.empty(), "Interval('[empty]')", "[empty]"),
        (Interval(0.1), "Interval('[0x1.999999999999ap-4, 0x1.999999999999ap-4]')",
         "[0.10000000000000001, 0.10000000000000001]"),
    ],
)
def test_text(x, r, s):
    assert repr(x) == r and str(x) == s
    assert eval(repr(x)) == x


# ---------------------------------------------------------------- pickling and copying

SAMPLES = [Interval(1, 2), Interval.empty(), Interval.entire(), Interval(0), Interval(-INF, 5), Interval(TINY, MAXD)]


@pytest.mark.parametrize("x", SAMPLES)
def test_pickle_and_copy(x):
    assert x.__getstate__() == (x.lo, x.hi)
    for y in (pickle.loads(pickle.dumps(x)), copy.copy(x), copy.deepcopy(x), x.__deepcopy__(memo={})):
        assert y == x and y is not x and bits(y) == bits(x)


RESTORED_STATES = [
    ((-0.0, 3), (0.0, 3.0)),
    ((-0.0, -0.0), (0.0, 0.0)),
    ((2.0, 1.0), (INF, -INF)),
    ((NAN, 1.0), (INF, -INF)),
    ((1.0, NAN), (INF, -INF)),
    ((INF, INF), (INF, -INF)),
    ((-INF, -INF), (INF, -INF)),
    ((-INF, INF), (-INF, INF)),
    ((1, 2), (1.0, 2.0)),
]


@pytest.mark.parametrize("state, stored", RESTORED_STATES)
def test_restored_state_is_stored_canonical(state, stored):
    # Any pair is accepted; one that no operation produces is stored as the
    # value it stands for, so equality, hashing and every operation agree.
    x = Interval.__new__(Interval)
    x.__setstate__(state)
    assert endpoints_are(x, *stored)
    twin = Interval.empty() if stored == (INF, -INF) else Interval(*stored)
    assert x == twin and hash(x) == hash(twin)
    assert endpoints_are(x * Interval(0), *(twin * Interval(0)).endpoints)


def test_state_errors():
    with pytest.raises(RuntimeError, match="invalid interval pickle"):
        Interval.__new__(Interval).__setstate__((1.0,))
    with pytest.raises(TypeError):
        Interval.__new__(Interval).__setstate__([1.0, 2.0])
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        Interval.__new__(Interval).__setstate__(("a", 2.0))


# ---------------------------------------------------------------- member order

INTERVAL_MEMBERS = (
    "__init__ empty entire lo hi mid rad wid mag mig is_empty is_entire is_singleton is_common endpoints "
    "__add__ __radd__ __sub__ __rsub__ __mul__ __rmul__ __truediv__ __rtruediv__ __neg__ __pos__ __abs__ "
    "__pow__ __and__ __or__ intersection hull __eq__ __ne__ __contains__ __hash__ subset superset "
    "is_interior_to is_disjoint overlaps contains precedes strict_precedes less strict_less __repr__ __str__ "
    "__getstate__ __setstate__ __copy__ __deepcopy__"
).split()


# Entries every class of the binding library has.
BINDING_ENTRIES = {"__module__", "__doc__", "_pybind11_conduit_v1_"}


def test_member_order():
    # The members in registration order, then __reduce__, which makes every
    # pickle protocol rebuild the object (subclasses included) through
    # __new__ and __setstate__; nothing else.
    names = [n for n in vars(Interval) if n not in BINDING_ENTRIES]
    assert names == INTERVAL_MEMBERS + ["__reduce__"]
    assert "_pybind11_conduit_v1_" in vars(Interval)


# ---------------------------------------------------------------- random operands

def random_interval(rng: random.Random) -> Interval:
    def endpoint():
        kind = rng.randrange(5)
        if kind == 0:
            return rng.uniform(-10, 10)
        if kind == 1:
            return float(rng.randrange(-50, 50))
        if kind == 2:
            return math.ldexp(rng.uniform(-1, 1), rng.randrange(-1074, 1024))
        if kind == 3:
            return 0.0
        return rng.choice([0.1, 1 / 3, -2.5, 1e300, -1e-300])

    a, b = sorted((endpoint(), endpoint()))
    return Interval(a, b)


def exact_image(op, x: Interval, y: Interval):
    xs = [Fraction(x.lo), Fraction(x.hi)]
    ys = [Fraction(y.lo), Fraction(y.hi)]
    values = [op(p, q) for p in xs for q in ys]
    return min(values), max(values)


OPS = {
    "+": (lambda a, b: a + b, lambda p, q: p + q),
    "-": (lambda a, b: a - b, lambda p, q: p - q),
    "*": (lambda a, b: a * b, lambda p, q: p * q),
    "/": (lambda a, b: a / b, lambda p, q: p / q),
}


@pytest.mark.parametrize("symbol", OPS)
def test_random_operators_are_tight_and_ordered(symbol):
    python_op, exact_op = OPS[symbol]
    rng = random.Random(symbol)
    checked = 0
    for _ in range(3000):
        x, y = random_interval(rng), random_interval(rng)
        scalar = rng.choice([rng.randrange(-(2**60), 2**60), rng.uniform(-5, 5), 3])
        s = Interval(scalar)
        # mixed operands go through the same conversion as Interval(scalar),
        # in the right order
        assert python_op(x, scalar) == python_op(x, s)
        assert python_op(scalar, x) == python_op(s, x)
        if symbol == "/" and y.lo <= 0 <= y.hi:
            continue
        lo, hi = exact_image(exact_op, x, y)
        r = python_op(x, y)
        assert (r.lo, r.hi) == tightest(lo, hi), (x, y)
        checked += 1
    assert checked > 500
