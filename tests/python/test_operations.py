"""Every operation a recorded function can hold, through every rule of its record, against mpmath.

For each operation of the compiled catalogue: the interval value holds the exact value at points of the box,
the Jacobian holds the exact partial derivatives, a derivative decoration of dac or com is never given on a box
holding a point where the operation is not continuously differentiable, the binary64 point value and gradient
are close to the exact ones, and the contractor never removes a point whose value lies in the target. Then
isotonicity of random recorded expressions over every operation, decorations included, and x ** y with a
traced exponent in Function, roots and minimize.
"""

import math
import random
import sys
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import varnelo as vn
from varnelo import DecoratedIntervalArray, Function, Interval, IntervalArray
from varnelo._function import _solve

mpmath.mp.dps = 60
mpf = mpmath.mpf
DECORATIONS = ["ill", "trv", "def", "dac", "com"]


def _pow(x, y):
    """x ** y as a function of points: the binary64 pow's meaning over the reals."""
    if x > 0:
        return mpmath.power(x, y)
    if x == 0:
        return mpf(0) if y > 0 else (mpf(1) if y == 0 else None)
    return mpmath.power(x, int(y)) if y == mpmath.floor(y) else None


def _pow_partials(x, y):
    if x > 0:
        return [y * mpmath.power(x, y - 1), mpmath.power(x, y) * mpmath.log(x)]
    if x < 0 and y == mpmath.floor(y):
        return [y * mpmath.power(x, int(y) - 1), None]  # no derivative in y at a negative base
    return None


def _holds(lo, hi, v):
    return lo <= v <= hi


def _holds_integer(lo, hi):
    return math.floor(hi) >= lo


def _holds_half_integer(lo, hi):
    last = math.floor(Fraction(hi) - Fraction(1, 2)) + Fraction(1, 2)  # exactly: doubles this large are integers
    return last >= lo


def _holds_pole_of_tan(lo, hi):
    k = math.floor(lo / math.pi - 0.5) - 1
    return any(lo <= (j + 0.5) * math.pi <= hi for j in range(k, k + 4)) or hi - lo > math.pi


# Each operation's rules for the test: its exact value (None outside its domain), its exact partial derivatives
# (None where they do not exist), whether a box holds a point where it is not continuously differentiable, and
# (for one operand) the spread of the boxes drawn.
def _unary(f, d, singular=lambda b: False, spread=4.0):
    return f, d, singular, spread


def STEP(f, singular):
    """A step function: derivative 0 off its jumps."""
    return f, lambda a: [mpf(0)], singular, 4.0


UNARY = {
    "neg": _unary(lambda a: -a, lambda a: [mpf(-1)]),
    "recip": _unary(lambda a: 1 / a if a != 0 else None, lambda a: [-1 / a ** 2], lambda b: _holds(*b[0], 0)),
    "abs": _unary(abs, lambda a: [mpmath.sign(a)] if a != 0 else None, lambda b: _holds(*b[0], 0)),
    "sqr": _unary(lambda a: a * a, lambda a: [2 * a]),
    "sqrt": _unary(lambda a: mpmath.sqrt(a) if a >= 0 else None,
                   lambda a: [1 / (2 * mpmath.sqrt(a))] if a > 0 else None,
                   lambda b: b[0][0] <= 0),
    "exp": _unary(mpmath.exp, lambda a: [mpmath.exp(a)]),
    "exp2": _unary(lambda a: mpmath.power(2, a), lambda a: [mpmath.power(2, a) * mpmath.log(2)]),
    "exp10": _unary(lambda a: mpmath.power(10, a), lambda a: [mpmath.power(10, a) * mpmath.log(10)]),
    "expm1": _unary(mpmath.expm1, lambda a: [mpmath.exp(a)]),
    "log": _unary(lambda a: mpmath.log(a) if a > 0 else None, lambda a: [1 / a], lambda b: b[0][0] <= 0),
    "log2": _unary(lambda a: mpmath.log(a, 2) if a > 0 else None, lambda a: [1 / (a * mpmath.log(2))],
                   lambda b: b[0][0] <= 0),
    "log10": _unary(lambda a: mpmath.log10(a) if a > 0 else None, lambda a: [1 / (a * mpmath.log(10))],
                    lambda b: b[0][0] <= 0),
    "log1p": _unary(lambda a: mpmath.log1p(a) if a > -1 else None, lambda a: [1 / (1 + a)], lambda b: b[0][0] <= -1),
    "cbrt": _unary(lambda a: mpmath.sign(a) * mpmath.cbrt(abs(a)),
                   lambda a: [1 / (3 * mpmath.cbrt(abs(a)) ** 2)] if a != 0 else None,
                   lambda b: _holds(*b[0], 0)),
    "sin": _unary(mpmath.sin, lambda a: [mpmath.cos(a)]),
    "cos": _unary(mpmath.cos, lambda a: [-mpmath.sin(a)]),
    "tan": _unary(mpmath.tan, lambda a: [1 / mpmath.cos(a) ** 2], lambda b: _holds_pole_of_tan(*b[0])),
    "asin": _unary(lambda a: mpmath.asin(a) if abs(a) <= 1 else None,
                   lambda a: [1 / mpmath.sqrt(1 - a * a)] if abs(a) < 1 else None,
                   lambda b: max(abs(b[0][0]), abs(b[0][1])) >= 1, 1.5),
    "acos": _unary(lambda a: mpmath.acos(a) if abs(a) <= 1 else None,
                   lambda a: [-1 / mpmath.sqrt(1 - a * a)] if abs(a) < 1 else None,
                   lambda b: max(abs(b[0][0]), abs(b[0][1])) >= 1, 1.5),
    "atan": _unary(mpmath.atan, lambda a: [1 / (1 + a * a)]),
    "sinh": _unary(mpmath.sinh, lambda a: [mpmath.cosh(a)]),
    "cosh": _unary(mpmath.cosh, lambda a: [mpmath.sinh(a)]),
    "tanh": _unary(mpmath.tanh, lambda a: [1 - mpmath.tanh(a) ** 2]),
    "asinh": _unary(mpmath.asinh, lambda a: [1 / mpmath.sqrt(1 + a * a)]),
    "acosh": _unary(lambda a: mpmath.acosh(a) if a >= 1 else None,
                    lambda a: [1 / mpmath.sqrt(a * a - 1)] if a > 1 else None, lambda b: b[0][0] <= 1),
    "atanh": _unary(lambda a: mpmath.atanh(a) if abs(a) < 1 else None, lambda a: [1 / (1 - a * a)],
                    lambda b: max(abs(b[0][0]), abs(b[0][1])) >= 1, 1.5),
    "erf": _unary(mpmath.erf, lambda a: [2 / mpmath.sqrt(mpmath.pi) * mpmath.exp(-a * a)]),
    "erfc": _unary(mpmath.erfc, lambda a: [-2 / mpmath.sqrt(mpmath.pi) * mpmath.exp(-a * a)]),
    "floor": STEP(mpmath.floor, lambda b: _holds_integer(*b[0])),
    "ceil": STEP(mpmath.ceil, lambda b: _holds_integer(*b[0])),
    "trunc": STEP(lambda a: mpmath.floor(a) if a >= 0 else mpmath.ceil(a), lambda b: _holds_integer(*b[0])),
    "round": STEP(lambda a: mpmath.nint(a), lambda b: _holds_half_integer(*b[0])),
    "round_ties_to_away": STEP(lambda a: mpmath.sign(a) * mpmath.floor(abs(a) + mpf(1) / 2),
                               lambda b: _holds_half_integer(*b[0])),
    "sign": STEP(mpmath.sign, lambda b: _holds(*b[0], 0)),
}
BINARY = {
    "add": (lambda a, b: a + b, lambda a, b: [mpf(1), mpf(1)], lambda bx: False),
    "sub": (lambda a, b: a - b, lambda a, b: [mpf(1), mpf(-1)], lambda bx: False),
    "mul": (lambda a, b: a * b, lambda a, b: [b, a], lambda bx: False),
    "div": (lambda a, b: a / b if b != 0 else None, lambda a, b: [1 / b, -a / b ** 2], lambda bx: _holds(*bx[1], 0)),
    "min": (min, lambda a, b: [mpf(a < b), mpf(b < a)] if a != b else None,
            lambda bx: not (bx[0][1] < bx[1][0] or bx[1][1] < bx[0][0])),
    "max": (max, lambda a, b: [mpf(a > b), mpf(b > a)] if a != b else None,
            lambda bx: not (bx[0][1] < bx[1][0] or bx[1][1] < bx[0][0])),
    "atan2": (lambda y, x: mpmath.atan2(y, x) if (x, y) != (0, 0) else None,
              lambda y, x: [x / (x * x + y * y), -y / (x * x + y * y)] if (x, y) != (0, 0) else None,
              lambda bx: bx[1][0] <= 0 and _holds(*bx[0], 0)),
    "hypot": (mpmath.hypot, lambda a, b: [a / mpmath.hypot(a, b), b / mpmath.hypot(a, b)] if (a, b) != (0, 0) else None,
              lambda bx: _holds(*bx[0], 0) and _holds(*bx[1], 0)),
    "pow": (_pow, _pow_partials, lambda bx: bx[0][0] <= 0),
}
# Operations whose node carries more than its operands: pown's exponent, and fma of three operands.
POWN = {n: (lambda a, n=n: a ** n if (a != 0 or n >= 0) else None,
            lambda a, n=n: [n * a ** (n - 1)] if (a != 0 or n >= 1) else None,
            lambda bx, n=n: n < 0 and _holds(*bx[0], 0))
        for n in (0, 1, 2, 3, -1, -2, 7)}
FMA = (lambda a, b, c: a * b + c, lambda a, b, c: [b, a, mpf(1)], lambda bx: False)

CASES = ([(name, 1, (lambda x, name=name: getattr(vn.array, name)(x)), UNARY[name][:3], UNARY[name][3])
          for name in UNARY]
         + [(name, 2, (lambda x, name=name: getattr(vn.array, name)(x[0], x[1])), BINARY[name], 4.0) for name in BINARY]
         + [(f"pown{n}", 1, (lambda x, n=n: vn.array.pown(x, n)), POWN[n], 4.0) for n in POWN]
         + [("fma", 3, lambda x: vn.array.fma(x[0], x[1], x[2]), FMA, 4.0)])


def test_the_table_covers_every_recordable_operation():
    names = {"pown" if name.startswith("pown") else name for name, *_ in CASES}
    assert names == set(_solve.operations())


def _sample(rng, n, spread, name):
    """A box and a point of it, drawn near the edges that matter (0, +-1, integers, half-integers)."""
    box, point = [], []
    for j in range(n):
        centre = rng.choice([0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, rng.uniform(-spread, spread), rng.uniform(-spread, spread),
                             5e-324, -1e-300, 709.5, -745.0, 1e300])
        width = rng.choice([0.0, 1e-9, 0.25, 1.0, spread])
        a, b = centre - width * rng.random(), centre + width * rng.random()
        if name == "pow" and j == 1 and rng.random() < 0.5:  # integer exponents, alone or among others
            a, b = math.floor(a), math.floor(a) + rng.choice([0, 0, 1, 2])
        p = rng.choice([a, b, rng.uniform(a, b)]) if a < b else a
        if name == "pow" and j == 1 and rng.random() < 0.5 and math.floor(b) >= a:
            p = float(rng.randint(math.ceil(a), math.floor(b)))
        box.append((a, b))
        point.append(p)
    return box, point


def _close(got, want, tolerance="1e-10"):
    return abs(mpf(got) - want) <= mpf(tolerance) * (1 + abs(want))


@pytest.mark.parametrize("name, n, record, rules, spread", CASES, ids=[c[0] for c in CASES])
def test_every_rule_of_the_operation(name, n, record, rules, spread):
    exact, partials, singular = rules
    F = Function(record, n)
    rng = random.Random(name)
    checked = certified = narrowed = 0
    for _ in range(300):
        box, p = _sample(rng, n, spread, name)
        args = [mpf(v) for v in p]
        v = exact(*args)
        lo, hi = np.array([[a for a, _ in box]]), np.array([[b for _, b in box]])
        value = F(DecoratedIntervalArray(IntervalArray(lo, hi)))[0]
        jac = F.jacobian(DecoratedIntervalArray(IntervalArray(lo, hi)))[0]
        jac = jac if jac.ndim == 1 else jac[0]
        # Smoothness: dac or com only where the operation is continuously differentiable on the whole box.
        if any(DECORATIONS.index(d.decoration) >= 3 for d in jac):
            certified += 1
            assert not singular(box), (box, value, jac)
        if v is None or not mpmath.isfinite(v):
            continue
        checked += 1
        where = (name, box, p)
        # The interval value holds the exact value, and the point value is close to it.
        assert value.lo <= v <= value.hi, (where, value, v)
        point_value = _solve.evaluate_point(F._tape, np.array(p, dtype=float))[0]
        if math.isfinite(point_value) or abs(v) < 1e300:
            assert _close(point_value, v), (where, point_value, v)
        # The Jacobian holds the exact partials where they exist; so does the point gradient, closely.
        d = partials(*args)
        if d is not None and all(dj is None or mpmath.isfinite(dj) for dj in d):
            _, point_jac = _solve.gradient_point(F._tape, np.array(p, dtype=float))
            for j, dj in enumerate(d):
                if dj is None:
                    continue
                assert jac[j].lo <= dj <= jac[j].hi, (where, j, jac[j], dj)
                if abs(dj) < 1e300:
                    # binary64 formulas lose digits near a singular point (1 - x^2 at x = 1)
                    assert _close(point_jac[0, j], dj, "1e-5"), (where, j, point_jac, dj)
        # The reverse rules keep p whenever the target holds its value (a value beyond the largest double is in
        # no target).
        if not abs(v) <= sys.float_info.max:
            continue
        width = rng.choice([0.0, 1e-12, 0.5]) * (1 + abs(float(v)))
        t_lo, t_hi = math.nextafter(float(v), -math.inf) - width, math.nextafter(float(v), math.inf) + width
        t = Interval(max(t_lo, -sys.float_info.max), min(t_hi, sys.float_info.max))
        kept = F.contract([Interval(a, b) for a, b in box], t)
        kept = [kept] if n == 1 else kept
        for j in range(n):
            assert kept[j].lo <= p[j] <= kept[j].hi, (where, t, kept)
            narrowed += kept[j].lo > box[j][0] or kept[j].hi < box[j][1]
    assert checked > 50
    if name not in ("neg", "add", "sub"):
        assert certified > 0 or name in ("floor", "ceil", "trunc", "round", "round_ties_to_away", "sign", "pown0")


# ------------------------------------------------------------------ isotonicity

def _random_expression(rng, depth):
    """A random expression of x[0], x[1] over every operation, as a function of the traced variables."""
    if depth == 0 or rng.random() < 0.2:
        j = rng.randrange(2)
        if rng.random() < 0.7:
            return lambda x: x[j]
        c = rng.choice([2, -1, 0.5, Interval("0.1"), 3])
        return lambda x: x[j] + c
    name, n, *_ = rng.choice(CASES)
    args = [_random_expression(rng, depth - 1) for _ in range(n)]
    if name.startswith("pown"):
        k = int(name[4:])
        return lambda x: vn.array.pown(args[0](x), k)
    f = getattr(vn.array, name)
    return lambda x: f(*(a(x) for a in args))


def _nested(rng, box):
    """A box inside box: a sub-box or a point of it."""
    inner = []
    for a, b in box:
        u, w = sorted([rng.uniform(a, b), rng.uniform(a, b)])
        if rng.random() < 0.3:
            w = u
        if rng.random() < 0.2:
            u = a
        inner.append((u, w))
    return inner


def test_recorded_expressions_are_isotone_decorations_included():
    rng = random.Random(25)
    compared = 0
    for _ in range(150):
        F = Function(_random_expression(rng, 4), 2)
        outer = [tuple(sorted([rng.uniform(-3, 3), rng.uniform(-3, 3)])) for _ in range(2)]
        inner = [_nested(rng, outer) for _ in range(6)]
        boxes = [outer] + inner
        lo = np.array([[a for a, _ in bx] for bx in boxes])
        hi = np.array([[b for _, b in bx] for bx in boxes])
        r = F(DecoratedIntervalArray(IntervalArray(lo, hi)))
        big = r[0]
        for k in range(1, len(boxes)):
            small = r[k]
            where = (outer, boxes[k], big, small)
            if small.interval.is_empty:
                continue
            assert big.interval.lo <= small.interval.lo and small.interval.hi <= big.interval.hi, where
            assert DECORATIONS.index(small.decoration) >= DECORATIONS.index(big.decoration), where
            compared += 1
    assert compared > 300


# ------------------------------------------------------------------ x ** y with a traced exponent

def test_power_encloses_negative_bases_at_integer_exponents():
    F = Function(lambda x: x[0] ** x[1], 2)
    def at(*box):
        return F(DecoratedIntervalArray(IntervalArray([b[0] for b in box], [b[1] for b in box])))

    assert at((-2, -1), (2, 2)) == vn.DecoratedInterval(1, 4)
    wide = at((-2, -1), (2, 3))  # (-2)^3 = -8, (-2)^2 = 4
    assert wide.interval == Interval(-8, 4) and wide.decoration == "trv"
    assert at((-2, 2), (0, 0)).interval == Interval(1, 1)  # x^0 = 1, 0^0 included
    assert at((0, 0), (0, 1)).interval == Interval(0, 1)
    assert at((-2, -1), (0.25, 0.75)).interval.is_empty  # no integer exponent: no value
    # The value at every point of the box is inside, and the point function agrees with pown.
    for x, y in [(-2.0, 2.0), (-1.5, 3.0), (-1.0, 2.0), (-2.0, 3.0)]:
        v = _solve.evaluate_point(F._tape, np.array([x, y]))[0]
        assert v == x ** int(y) and wide.interval.lo <= v <= wide.interval.hi
    # The gradient: d/dx holds y x^(y-1) at the integers (2x in [-4, -2], 3x^2 in [3, 12]); nothing is certified.
    g = F.gradient(DecoratedIntervalArray(IntervalArray([-2, 2], [-1, 3])))
    assert g[0].interval.lo <= -4 and g[0].interval.hi >= 12
    assert all(e.decoration == "trv" for e in g)
    # The contractor keeps (-2, 2) and (-2, 3) for targets holding 4 and -8.
    for target, point in [(4, (-2, 2)), (-8, (-2, 3))]:
        kept = F.contract([(-3, -1), (1, 3)], target)
        assert all(k.lo <= p <= k.hi for k, p in zip(kept, point)), (target, kept)


def test_roots_and_minimize_see_negative_bases_at_integer_exponents():
    found = vn.roots(lambda x: [x[0] ** x[1] - 4, x[1] - 2], [(-3, -1), (1, 3)])
    assert any(r.box[0].lo <= -2 <= r.box[0].hi and r.box[1].lo <= 2 <= r.box[1].hi for r in found)
    m = vn.minimize(lambda x: x[0] ** x[1], [(-2, -1), (2, 3)])
    assert m.value.lo <= -8 <= m.value.hi
