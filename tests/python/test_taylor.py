"""Function.taylor: enclosures of Taylor coefficients against mpmath at 50 digits, for every recorded operation."""

import mpmath
import numpy as np
import pytest

import varnelo as v
from varnelo import array as A
from varnelo._function import _solve

mpmath.mp.dps = 50


def inner(x, shift):
    """A nonlinear inner function, so that each rule meets a series with every coefficient set."""
    return x * x / 2 + x / 4 + shift


def mp_inner(x, shift):
    return x * x / 2 + x / 4 + shift


# name: (recorded f, mpmath f, point). Each case records the operation it is named for.
CASES = {
    "add": (lambda x: x + A.exp(x), lambda x: x + mpmath.exp(x), 0.3),
    "sub": (lambda x: x - A.exp(x), lambda x: x - mpmath.exp(x), 0.3),
    "mul": (lambda x: x * A.exp(x), lambda x: x * mpmath.exp(x), 0.3),
    "div": (lambda x: A.exp(x) / (x + 2), lambda x: mpmath.exp(x) / (x + 2), 0.3),
    "recip": (lambda x: A.recip(inner(x, 2)), lambda x: 1 / mp_inner(x, 2), 0.3),
    "neg": (lambda x: -A.exp(x), lambda x: -mpmath.exp(x), 0.3),
    "abs": (lambda x: abs(inner(x, -1)), lambda x: abs(mp_inner(x, -1)), 0.3),
    "min": (lambda x: A.min(x, 2 - x), lambda x: min(x, 2 - x), 0.3),
    "max": (lambda x: A.max(x * x, 2 - x), lambda x: max(x * x, 2 - x), 0.3),
    "sqr": (lambda x: A.sqr(A.exp(x) - x), lambda x: (mpmath.exp(x) - x) ** 2, 0.3),
    "sqrt": (lambda x: A.sqrt(inner(x, 1)), lambda x: mpmath.sqrt(mp_inner(x, 1)), 0.3),
    "fma": (lambda x: A.fma(x, A.exp(x), A.sin(x)), lambda x: x * mpmath.exp(x) + mpmath.sin(x), 0.3),
    "floor": (lambda x: A.floor(x + 2) * x, lambda x: mpmath.floor(x + 2) * x, 0.3),
    "ceil": (lambda x: A.ceil(x + 2) * x, lambda x: mpmath.ceil(x + 2) * x, 0.3),
    "trunc": (lambda x: A.trunc(x + 2) * x, lambda x: 2 * x, 0.3),
    "round": (lambda x: A.round(x + 2) * x, lambda x: 2 * x, 0.3),
    "round_ties_to_away": (lambda x: A.round_ties_to_away(x + 2) * x, lambda x: 2 * x, 0.3),
    "sign": (lambda x: A.sign(x) * A.exp(x), lambda x: mpmath.exp(x), 0.3),
    "exp": (lambda x: A.exp(inner(x, 0)), lambda x: mpmath.exp(mp_inner(x, 0)), 0.3),
    "exp2": (lambda x: A.exp2(inner(x, 0)), lambda x: 2 ** mp_inner(x, 0), 0.3),
    "exp10": (lambda x: A.exp10(inner(x, 0)), lambda x: 10 ** mp_inner(x, 0), 0.3),
    "expm1": (lambda x: A.expm1(inner(x, 0)), lambda x: mpmath.expm1(mp_inner(x, 0)), 0.3),
    "log": (lambda x: A.log(inner(x, 0.5)), lambda x: mpmath.log(mp_inner(x, 0.5)), 0.3),
    "log2": (lambda x: A.log2(inner(x, 0.5)), lambda x: mpmath.log(mp_inner(x, 0.5), 2), 0.3),
    "log10": (lambda x: A.log10(inner(x, 0.5)), lambda x: mpmath.log10(mp_inner(x, 0.5)), 0.3),
    "log1p": (lambda x: A.log1p(inner(x, 0)), lambda x: mpmath.log1p(mp_inner(x, 0)), 0.3),
    "cbrt": (lambda x: A.cbrt(inner(x, 0.5)), lambda x: mpmath.cbrt(mp_inner(x, 0.5)), 0.3),
    "sinh": (lambda x: A.sinh(inner(x, 0)), lambda x: mpmath.sinh(mp_inner(x, 0)), 0.3),
    "cosh": (lambda x: A.cosh(inner(x, 0)), lambda x: mpmath.cosh(mp_inner(x, 0)), 0.3),
    "tanh": (lambda x: A.tanh(inner(x, 0)), lambda x: mpmath.tanh(mp_inner(x, 0)), 0.3),
    "asinh": (lambda x: A.asinh(inner(x, 0)), lambda x: mpmath.asinh(mp_inner(x, 0)), 0.3),
    "acosh": (lambda x: A.acosh(inner(x, 1.5)), lambda x: mpmath.acosh(mp_inner(x, 1.5)), 0.3),
    "atanh": (lambda x: A.atanh(inner(x, 0)), lambda x: mpmath.atanh(mp_inner(x, 0)), 0.3),
    "erf": (lambda x: A.erf(inner(x, 0)), lambda x: mpmath.erf(mp_inner(x, 0)), 0.3),
    "erfc": (lambda x: A.erfc(inner(x, 0)), lambda x: mpmath.erfc(mp_inner(x, 0)), 0.3),
    "sin": (lambda x: A.sin(inner(x, 0)), lambda x: mpmath.sin(mp_inner(x, 0)), 0.3),
    "cos": (lambda x: A.cos(inner(x, 0)), lambda x: mpmath.cos(mp_inner(x, 0)), 0.3),
    "tan": (lambda x: A.tan(inner(x, 0)), lambda x: mpmath.tan(mp_inner(x, 0)), 0.3),
    "asin": (lambda x: A.asin(inner(x, 0)), lambda x: mpmath.asin(mp_inner(x, 0)), 0.3),
    "acos": (lambda x: A.acos(inner(x, 0)), lambda x: mpmath.acos(mp_inner(x, 0)), 0.3),
    "atan": (lambda x: A.atan(inner(x, 0)), lambda x: mpmath.atan(mp_inner(x, 0)), 0.3),
    "atan2": (lambda x: A.atan2(inner(x, 0), 2 - x), lambda x: mpmath.atan2(mp_inner(x, 0), 2 - x), 0.3),
    "hypot": (lambda x: A.hypot(x, inner(x, 1)), lambda x: mpmath.hypot(x, mp_inner(x, 1)), 0.3),
    "pown": (lambda x: A.pown(inner(x, 0.5), -3), lambda x: mp_inner(x, 0.5) ** -3, 0.3),
    "pow": (lambda x: A.pow(inner(x, 0.5), x), lambda x: mp_inner(x, 0.5) ** x, 0.3),
}

# Further paths of the rules: the same operations where another branch applies.
MORE = {
    "pown at 0": (lambda x: A.pown(x, 5) + A.pown(x, 2), lambda x: x**5 + x**2, 0.0),
    "pown positive": (lambda x: A.pown(inner(x, 0.5), 7), lambda x: mp_inner(x, 0.5) ** 7, 0.3),
    "pow constant": (lambda x: A.pow(inner(x, 0.5), 2.5), lambda x: mp_inner(x, 0.5) ** 2.5, 0.3),
    "pow integer negative base": (lambda x: A.pow(x - 1, 3.0), lambda x: (x - 1) ** 3, 0.3),
    "div by series": (lambda x: A.sin(x) / A.exp(x), lambda x: mpmath.sin(x) / mpmath.exp(x), 0.3),
    "cos companion": (lambda x: A.cos(x) * A.sin(x), lambda x: mpmath.cos(x) * mpmath.sin(x), 1.2),
    "atan2 left": (lambda x: A.atan2(x + 1, x - 2), lambda x: mpmath.atan2(x + 1, x - 2), 0.3),
}


def coefficients(f, x0, order):
    return mpmath.taylor(f, mpmath.mpf(x0), order)


def assert_contains(result, exact, where):
    lo, hi = np.asarray(result.lo), np.asarray(result.hi)
    for k, c in enumerate(exact):
        assert mpmath.mpf(lo[k]) <= c <= mpmath.mpf(hi[k]), f"{where}: coefficient {k}: {c} not in [{lo[k]}, {hi[k]}]"


def test_every_operation_has_a_case():
    recorded = set()
    for f, _, _ in CASES.values():
        recorded |= {node[0] for node in v.Function(f, 1)._tape.nodes()}
    assert set(_solve.operations()) <= recorded
    assert set(CASES) == set(_solve.operations())


@pytest.mark.parametrize("name", list(CASES) + list(MORE))
@pytest.mark.parametrize("order", [0, 1, 6, 20])
def test_coefficients_at_a_point(name, order):
    f, exact, x0 = {**CASES, **MORE}[name]
    F = v.Function(f, 1)
    result = F.taylor(x0, order)
    assert result.shape == (order + 1,)
    c = coefficients(exact, x0, order)
    assert_contains(result, c, f"{name} at {x0}")
    # Tight at a point: rigorous recurrences, no overestimation beyond rounding.
    width = np.asarray(result.hi) - np.asarray(result.lo)
    scale = np.maximum(1.0, np.abs([float(t) for t in c]))
    assert np.all(width <= 1e-9 * scale), f"{name}: widths {width}"


@pytest.mark.parametrize("name", list(CASES) + list(MORE))
def test_coefficients_over_an_interval(name):
    f, exact, x0 = {**CASES, **MORE}[name]
    order = 8
    lo, hi = x0, x0 + 2.0**-10
    result = v.Function(f, 1).taylor(v.Interval(lo, hi), order)
    assert all(np.isfinite(result.lo)) and all(np.isfinite(result.hi))
    for s in (lo, (lo + hi) / 2, hi):
        assert_contains(result, coefficients(exact, s, order), f"{name} at {s}")


@pytest.mark.parametrize(
    "f, x",
    [
        (lambda x: abs(x), (-0.1, 0.1)),
        (lambda x: A.sqrt(x), (0.0, 0.1)),
        (lambda x: A.floor(x), (0.5, 1.5)),
        (lambda x: A.min(x, 1 - x), (0.4, 0.6)),
        (lambda x: A.sign(x) * x, (0.0, 0.0)),  # x |x|'s product rule would claim f'' = 0 at the kink
        (lambda x: A.floor(x) * (x - 1), (1.0, 1.0)),  # no derivative at 1; 0 * ENTIRE must not hide it
        (lambda x: A.tan(x), (1.5, 1.6)),
        (lambda x: A.log(x), (-1.0, 1.0)),
    ],
)
def test_not_smooth_gives_entire_and_trv(f, x):
    F = v.Function(f, 1)
    box = v.DecoratedInterval(*x)
    result = F.taylor(box, 4)
    assert isinstance(result, v.DecoratedIntervalArray)
    value = F(box)
    assert result[0].interval == value.interval and result[0].decoration == value.decoration
    for k in range(1, 5):
        assert result[k].interval.is_entire and result[k].decoration == "trv"
    bare = F.taylor(v.Interval(*x), 4)
    assert all(bare[k].is_entire for k in range(1, 5))


def test_decorations_where_smooth():
    F = v.Function(lambda x: A.exp(x) * A.sin(x), 1)
    result = F.taylor(v.DecoratedInterval(0, 1), 5)
    assert all(result[k].decoration == "com" for k in range(6))
    assert F.taylor(v.DecoratedInterval("[0, 1]_dac"), 5)[3].decoration == "dac"


def test_empty_where_undefined():
    result = v.Function(lambda x: A.sqrt(x), 1).taylor(v.Interval(-2, -1), 3)
    assert all(result[k].is_empty for k in range(4))


def test_shapes_and_batches():
    F = v.Function(lambda x: A.exp(x), 1)
    xs = v.IntervalArray([0.0, 0.5, 1.0], [0.0, 0.5, 1.0])
    batch = F.taylor(xs, 3)
    assert batch.shape == (3, 4)
    for i, x in enumerate([0.0, 0.5, 1.0]):
        one = F.taylor(x, 3)
        assert np.array_equal(batch.lo[i], one.lo) and np.array_equal(batch.hi[i], one.hi)
    vector = v.Function(lambda x: [A.exp(x), A.sin(x)], 1)
    assert vector.taylor(0.5, 3).shape == (2, 4)
    assert vector.taylor(xs, 3).shape == (3, 2, 4)
    assert F.taylor((0.0, 1.0), 2).shape == (3,)
    assert F.taylor(v.Interval("0.1"), 2)[0].contains(v.exp(v.Interval("0.1")).lo)


def test_a_constant_and_the_variable():
    assert np.array_equal(v.Function(lambda x: x, 1).taylor(2.0, 3).lo, [2, 1, 0, 0])
    assert np.array_equal(v.Function(lambda x: 0 * x + 3, 1).taylor(2.0, 3).hi, [3, 0, 0, 0])


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: v.Function(lambda x: x[0] * x[1], 2).taylor((0, 1), 3), ValueError),
        (lambda: v.Function(lambda x: x, 1).taylor(0.5, -1), ValueError),
        (lambda: v.Function(lambda x: x, 1).taylor(0.5, 2.0), ValueError),
        (lambda: v.Function(lambda x: x, 1).taylor(object(), 2), TypeError),
    ],
)
def test_errors(call, error):
    with pytest.raises(error):
        call()
