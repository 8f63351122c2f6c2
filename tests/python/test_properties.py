"""Properties through the Python API on random intervals.

For random X, x inside X and points p inside x: every function gives
f(x) inside f(X) and contains the exact f(p) (rationals for the arithmetic,
mpmath at 320 bits for the rest); decorated results never carry a decoration
above the inputs'; repr reads back bit for bit and str to an enclosure at most
one ulp wider on each side.
"""

import math
from fractions import Fraction

import mpmath
import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

import varnelo as V
from exact import MAXD
from varnelo import DecoratedInterval, Interval

INF = math.inf
DECORATIONS = ("ill", "trv", "def", "dac", "com")
CHECKS = settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])

endpoint = st.one_of(
    st.floats(-8, 8),
    st.floats(allow_nan=False, allow_infinity=True),
    st.sampled_from([0.0, 0.5, 1.0, -1.0, 2.0, 5e-324, MAXD, -MAXD, 1e-300, 700.0, -745.0]),
).map(lambda v: v + 0.0)  # no -0


@st.composite
def nested(draw, count=1):
    """count triples (X, x, p): x inside X, p a real point of x."""
    out = []
    for _ in range(count):
        a, b = sorted((draw(endpoint), draw(endpoint)))
        assume(a < INF and b > -INF)
        inner = st.floats(
            min_value=a if a > -INF else None, max_value=b if b < INF else None, allow_nan=False, allow_infinity=False
        )
        c, d = sorted((draw(inner) + 0.0, draw(inner) + 0.0))
        p = draw(st.floats(min_value=c, max_value=d))
        out.append((Interval(a, b), Interval(c, d), p + 0.0))
    return out


def contains(r: Interval, value) -> bool:
    """Whether r holds the exact real value (a Fraction or an mpf)."""
    lo_ok = r.lo == -INF or (r.lo < INF and _le(r.lo, value))
    hi_ok = r.hi == INF or (r.hi > -INF and _le(value, r.hi))
    return lo_ok and hi_ok


def _le(a, b) -> bool:
    if isinstance(a, Fraction) or isinstance(b, Fraction):
        return Fraction(a) <= Fraction(b)
    return mpmath.mpf(a) <= mpmath.mpf(b)


def subset(inner: Interval, outer: Interval) -> bool:
    return inner.is_empty or (outer.lo <= inner.lo and inner.hi <= outer.hi)


def exact_fraction(f):
    def value(*ps):
        qs = [Fraction(p) for p in ps]
        try:
            return f(*qs)
        except ZeroDivisionError:
            return None

    return value


def mp_value(f, domain=lambda *ps: True):
    def value(*ps):
        if not domain(*ps):
            return None
        with mpmath.workprec(320):
            return f(*(mpmath.mpf(p) for p in ps))

    return value


ARITHMETIC = [
    ("add", 2, lambda x, y: x + y, exact_fraction(lambda p, q: p + q)),
    ("sub", 2, lambda x, y: x - y, exact_fraction(lambda p, q: p - q)),
    ("mul", 2, lambda x, y: x * y, exact_fraction(lambda p, q: p * q)),
    ("div", 2, lambda x, y: x / y, exact_fraction(lambda p, q: p / q)),
    ("neg", 1, lambda x: -x, exact_fraction(lambda p: -p)),
    ("abs", 1, V.abs, exact_fraction(abs)),
    ("sqr", 1, V.sqr, exact_fraction(lambda p: p * p)),
    ("recip", 1, V.recip, exact_fraction(lambda p: 1 / p)),
    ("pown3", 1, lambda x: V.pown(x, 3), exact_fraction(lambda p: p**3)),
    ("pown-2", 1, lambda x: V.pown(x, -2), exact_fraction(lambda p: p**-2)),
    ("min", 2, V.min, exact_fraction(min)),
    ("max", 2, V.max, exact_fraction(max)),
    ("fma", 3, V.fma, exact_fraction(lambda p, q, s: p * q + s)),
]

positive = lambda p: p > 0  # noqa: E731
ELEMENTARY = [
    ("sqrt", 1, V.sqrt, mp_value(mpmath.sqrt, lambda p: p >= 0)),
    ("exp", 1, V.exp, mp_value(mpmath.exp)),
    ("exp2", 1, V.exp2, mp_value(lambda p: mpmath.mpf(2) ** p)),
    ("exp10", 1, V.exp10, mp_value(lambda p: mpmath.mpf(10) ** p)),
    ("expm1", 1, V.expm1, mp_value(mpmath.expm1)),
    ("log", 1, V.log, mp_value(mpmath.log, positive)),
    ("log2", 1, V.log2, mp_value(lambda p: mpmath.log(p, 2), positive)),
    ("log10", 1, V.log10, mp_value(mpmath.log10, positive)),
    ("log1p", 1, V.log1p, mp_value(mpmath.log1p, lambda p: p > -1)),
    ("cbrt", 1, V.cbrt, mp_value(lambda p: mpmath.sign(p) * mpmath.cbrt(abs(p)))),
    ("sin", 1, V.sin, mp_value(mpmath.sin)),
    ("cos", 1, V.cos, mp_value(mpmath.cos)),
    ("tan", 1, V.tan, mp_value(mpmath.tan)),
    ("asin", 1, V.asin, mp_value(mpmath.asin, lambda p: -1 <= p <= 1)),
    ("acos", 1, V.acos, mp_value(mpmath.acos, lambda p: -1 <= p <= 1)),
    ("atan", 1, V.atan, mp_value(mpmath.atan)),
    ("sinh", 1, V.sinh, mp_value(mpmath.sinh)),
    ("cosh", 1, V.cosh, mp_value(mpmath.cosh)),
    ("tanh", 1, V.tanh, mp_value(mpmath.tanh)),
    ("asinh", 1, V.asinh, mp_value(mpmath.asinh)),
    ("acosh", 1, V.acosh, mp_value(mpmath.acosh, lambda p: p >= 1)),
    ("atanh", 1, V.atanh, mp_value(mpmath.atanh, lambda p: -1 < p < 1)),
    ("erf", 1, V.erf, mp_value(mpmath.erf)),
    ("erfc", 1, V.erfc, mp_value(mpmath.erfc)),
    ("atan2", 2, V.atan2, mp_value(mpmath.atan2, lambda p, q: p != 0 or q != 0)),
    ("hypot", 2, V.hypot, mp_value(mpmath.hypot)),
    ("pow", 2, V.pow, mp_value(lambda p, q: p**q, lambda p, q: p > 0 or (p == 0 and q > 0))),
]

FUNCTIONS = ARITHMETIC + ELEMENTARY
# pow is valid but not always tightest (corners through exp and log): a
# narrower argument can give a result one ulp wider at an end where the wider
# argument hits an exact value, e.g. pow([0, 0.5], [0, 2^-1023]) has the upper
# end 1 + 2^-52 while pow([0, 1], [0, 1]) has 1.
NOT_ISOTONE = {"pow"}


@pytest.mark.parametrize("name, arity, f, exact", FUNCTIONS, ids=[row[0] for row in FUNCTIONS])
@CHECKS
@given(data=st.data())
def test_inclusion_and_containment(name, arity, f, exact, data):
    triples = data.draw(nested(arity))
    big = f(*(t[0] for t in triples))
    small = f(*(t[1] for t in triples))
    if name not in NOT_ISOTONE:
        assert subset(small, big), f"{name}: f(x) = {small!r} not inside f(X) = {big!r}"
    value = exact(*(t[2] for t in triples))
    if value is None or (isinstance(value, mpmath.mpf) and not mpmath.isfinite(value)):
        return
    assert contains(small, value), f"{name}{tuple(t[2] for t in triples)} = {value} not in {small!r}"


@st.composite
def decorated(draw):
    a, b = sorted((draw(endpoint), draw(endpoint)))
    x = Interval(a, b) if a < INF and b > -INF else Interval.empty()
    allowed = ["trv"] if x.is_empty else ["trv", "def", "dac"] + (["com"] if x.is_common else [])
    if draw(st.booleans()) and draw(st.booleans()):
        return DecoratedInterval.nai()
    return DecoratedInterval.from_parts(x, draw(st.sampled_from(allowed)))


def _decorated_forms():
    rows = [(n, a, f) for n, a, f, _ in FUNCTIONS]
    rows += [("floor", 1, V.floor), ("sign", 1, V.sign), ("cancel_minus", 2, V.cancel_minus)]
    rows += [("hull", 2, V.hull), ("intersection", 2, V.intersection), ("mul_rev", 3, V.mul_rev)]
    return rows


DECORATED = _decorated_forms()


@pytest.mark.parametrize("name, arity, f", DECORATED, ids=[row[0] for row in DECORATED])
@CHECKS
@given(data=st.data())
def test_decorations_never_rise(name, arity, f, data):
    args = [data.draw(decorated()) for _ in range(arity)]
    r = f(*args)
    allowed = min(DECORATIONS.index(a.decoration) for a in args)
    assert DECORATIONS.index(r.decoration) <= allowed, f"{name}{args!r} = {r!r}"
    bare = f(*(a.interval for a in args))
    assert r.interval.lo == bare.lo and r.interval.hi == bare.hi or (r.interval.is_empty and bare.is_empty)


@st.composite
def stored(draw):
    a, b = sorted((draw(endpoint), draw(endpoint)))
    assume(a < INF and b > -INF)
    return Interval(a, b)


@CHECKS
@given(x=stored(), decoration=st.sampled_from(DECORATIONS[1:]))
def test_text_round_trips(x, decoration):
    back = eval(repr(x), {"Interval": Interval})
    assert (back.lo.hex(), back.hi.hex()) == (x.lo.hex(), x.hi.hex())
    read = Interval(str(x))
    assert read.lo in (x.lo, math.nextafter(x.lo, -INF)) and read.hi in (x.hi, math.nextafter(x.hi, INF))
    if decoration == "com" and not x.is_common:
        decoration = "dac"
    d = DecoratedInterval.from_parts(x, decoration)
    assert eval(repr(d), {"Interval": Interval, "DecoratedInterval": DecoratedInterval}) == d
    assert str(d) == str(x) + "_" + decoration
