"""varnelo.roots against exact roots: every root lies in a reported box, and each
"unique" box holds exactly one root of the complete list (Fraction for rational
roots, mpmath at 60 digits for the others)."""

import itertools
import math
import random
import warnings
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import varnelo as vn
from varnelo import Interval, IntervalArray

mpmath.mp.dps = 60


def sides(root):
    """The box of a Root as a list of (lo, hi) float pairs."""
    box = root.box
    if isinstance(box, Interval):
        return [(box.lo, box.hi)]
    return list(zip(box.lo.tolist(), box.hi.tolist()))


def holds(root, point):
    """The box holds the exact point (Fractions or mpf values; float ends compare exactly)."""
    exact = Fraction if isinstance(point[0], (int, Fraction)) else mpmath.mpf
    return all(exact(lo) <= p <= exact(hi) for (lo, hi), p in zip(sides(root), point))


def check_contract(found, exact_roots, unknown_at_most=0):
    """Every exact root in a reported box; each unique box holds exactly one of them."""
    assert found.complete
    for r in exact_roots:
        assert any(holds(b, r) for b in found), f"root {r} in no box: {found}"
    for b in found:
        if b.status == "unique":
            assert b.reason is None
            held = [r for r in exact_roots if holds(b, r)]
            assert len(held) == 1, f"{b} holds {held}"
    unknown = [b for b in found if b.status == "unknown"]
    assert len(unknown) <= unknown_at_most, unknown
    lower = [[lo for lo, _ in sides(b)] for b in found]
    assert lower == sorted(lower)


# --- the benchmark problems that run fast, with their exact roots ------------

E = 1.995  # the binary64 value the function is recorded with


def smiley_chun_22(x):
    a, b = x
    return [a**2 + 4 * b**2 - 4, b * (a - E) * (b - a**2) * (b - a + 1)]


def smiley_chun_22_roots():
    e = mpmath.mpf(E)
    s = mpmath.sqrt((-1 + mpmath.sqrt(65)) / 8)
    y = mpmath.sqrt(4 - e**2) / 2
    return [(mpmath.mpf(2), mpmath.mpf(0)), (mpmath.mpf(-2), mpmath.mpf(0)), (e, y), (e, -y), (s, s**2),
            (-s, s**2), (mpmath.mpf(0), mpmath.mpf(-1)), (mpmath.mpf(8) / 5, mpmath.mpf(3) / 5)]


def smiley_chun_52_coefficients():
    """The planes of Smiley-Chun 5.2 with binary64 coefficients (computed in floats)."""
    c0, a0, b0 = 1.0, 0.5, 0.5
    planes = []
    for i in (1, 2, 3):
        t = i * math.pi / 3
        v = -(a0 * math.cos(t) + b0 * math.sin(t)) / c0
        a, b, c = b0 * v - c0 * math.sin(t), c0 * math.cos(t) - a0 * v, a0 * math.sin(t) - b0 * math.cos(t)
        planes.append((a, b, c, 0.2 * c / c0))
    return (a0, b0, c0), planes


def smiley_chun_52(x):
    (a0, b0, c0), planes = smiley_chun_52_coefficients()
    r2 = x[0] ** 2 + x[1] ** 2 + x[2] ** 2
    s = a0 * x[0] + b0 * x[1] + c0 * x[2]
    p = 1
    for a, b, c, d in planes:
        p = p * (a * x[0] + b * x[1] + c * x[2] - d)
    return [(r2 - 1) * (r2 - 4), (s - 0.2) * (s + 0.7), p]


def smiley_chun_52_roots():
    """A sphere, a plane of the second equation, a plane of the third: two points each."""
    n0, planes = smiley_chun_52_coefficients()
    m = [mpmath.mpf(v) for v in n0]
    dot = lambda u, v: sum(a * b for a, b in zip(u, v))
    roots = []
    for d0 in (0.2, -0.7):
        for a, b, c, d in planes:
            n = [mpmath.mpf(a), mpmath.mpf(b), mpmath.mpf(c)]
            v = [m[1] * n[2] - m[2] * n[1], m[2] * n[0] - m[0] * n[2], m[0] * n[1] - m[1] * n[0]]
            # The point of both planes nearest the origin, s m + t n.
            g11, g12, g22 = dot(m, m), dot(m, n), dot(n, n)
            det = g11 * g22 - g12**2
            e0, e1 = mpmath.mpf(d0), mpmath.mpf(d)
            s_, t_ = (e0 * g22 - e1 * g12) / det, (e1 * g11 - e0 * g12) / det
            p = [s_ * m[k] + t_ * n[k] for k in range(3)]
            for r in (1, 2):
                t = mpmath.sqrt((r**2 - dot(p, p)) / dot(v, v))  # p is orthogonal to v
                roots += [tuple(p[k] + sign * t * v[k] for k in range(3)) for sign in (1, -1)]
    return roots


def wilkinson(x):
    p = 1
    for k in range(1, 21):
        p = p * (x - k)
    return p


@pytest.mark.parametrize("method", ["krawczyk", "newton"])
def test_smiley_chun_22_and_52_all_roots_unique(method):
    found = vn.roots(smiley_chun_22, [(-3, 3), (-3, 3)], method=method)
    assert len(found) == 8
    check_contract(found, smiley_chun_22_roots())
    found = vn.roots(smiley_chun_52, [(-3, 3)] * 3, method=method)
    exact = smiley_chun_52_roots()
    assert len(exact) == 24 and len(found) == 24
    check_contract(found, exact)
    for b in found:
        assert max(hi - lo for lo, hi in sides(b)) <= 1e-10


def test_one_variable_benchmarks():
    found = vn.roots(lambda x: x**2 - 2, (-10, 10))
    check_contract(found, [(-mpmath.sqrt(2),), (mpmath.sqrt(2),)])
    found = vn.roots(wilkinson, (0, 21))
    check_contract(found, [(k,) for k in range(1, 21)])
    assert len(found) == 20
    # sin(x) = x / 10: seven roots, each refined from its box at 60 digits.
    found = vn.roots(lambda x: np.sin(x) - x / 10, (-100, 100))
    assert len(found) == 7
    exact = [(mpmath.findroot(lambda t: mpmath.sin(t) - t / 10, mpmath.mpf(b.box.mid)),) for b in found]
    check_contract(found, exact)


# --- one variable: multiple roots, edges, poles, partial domains --------------

ONE_VARIABLE = [
    # name, f, box, exact roots (a complete list), unknown boxes at most
    ("double root and a simple one", lambda x: (x - 1) ** 2 * (x + 2), (-3, 3), [1, -2], 1),
    ("triple root", lambda x: (x - 0.25) ** 3, (-1, 1), [Fraction(1, 4)], 1),
    ("roots at both ends", lambda x: x**2 - 4, (-2, 2), [-2, 2], 0),
    ("root at an end, inexact", lambda x: x**2 - 2, (0, math.sqrt(2)), [mpmath.sqrt(2)], 1),
    ("root on the midpoint", lambda x: x * (x - 3), (-1, 1), [0], 0),
    ("dyadic roots", lambda x: (x - 0.5) * (x - 0.25) * (x + 0.75), (-1, 1), [Fraction(1, 2), Fraction(1, 4), Fraction(-3, 4)], 0),
    ("pole beside a root", lambda x: 1 / x - 1, (-1, 2), [1], 0),
    ("poles of tan", lambda x: np.tan(x), (-4, 4), [0, mpmath.pi, -mpmath.pi], 0),
    ("pole at a root's side", lambda x: (x - 1) / (x - 1.5), (0, 2), [1], 0),
    ("sqrt undefined below 0", lambda x: np.sqrt(x) - 0.5, (-1, 1), [Fraction(1, 4)], 0),
    ("log undefined below 0", lambda x: np.log(x), (-1, 3), [1], 0),
    ("kink at the root", lambda x: abs(x - 0.5), (-1, 2), [Fraction(1, 2)], 1),
    ("kink beside a root", lambda x: abs(x) - 0.5, (-1, 2), [Fraction(-1, 2), Fraction(1, 2)], 0),
    ("sqrt at its domain's edge", lambda x: np.sqrt(x) * (x - 2), (-1, 3), [0, 2], 1),
    ("no root", lambda x: x**2 + 1, (-5, 5), [], 0),
    ("exp(x) = 3x", lambda x: np.exp(x) - 3 * x, (-2, 3),
     [-mpmath.lambertw(-mpmath.mpf(1) / 3).real, -mpmath.lambertw(-mpmath.mpf(1) / 3, -1).real], 0),
    ("pole between roots", lambda x: 1 / x + x - 2.5, (-1, 3), [Fraction(1, 2), 2], 0),
    ("tan(x) = x: a triple root and poles", lambda x: np.tan(x) - x, (-5, 5),
     [0, mpmath.findroot(lambda t: mpmath.tan(t) - t, 4.49), -mpmath.findroot(lambda t: mpmath.tan(t) - t, 4.49)], 1),
]


@pytest.mark.parametrize("name, f, box, exact, unknown", ONE_VARIABLE, ids=[c[0] for c in ONE_VARIABLE])
def test_one_variable_contract(name, f, box, exact, unknown):
    found = vn.roots(f, box)
    exact = [(r if isinstance(r, (int, Fraction)) else mpmath.mpf(r),) for r in exact]
    check_contract(found, exact, unknown_at_most=unknown)
    for b in found:
        assert isinstance(b.box, Interval)
        if b.status == "unknown":
            assert b.reason in ("tolerance", "not differentiable", "unbounded")


def test_undecided_boxes_are_merged_not_thousands():
    # Roots of multiplicity 3 and 2 give one box each, a kink beside simple
    # roots one more.
    found = vn.roots(lambda x: (x - 1) ** 3 * (x + 1) ** 2, (-3, 3), tol=1e-12)
    assert [b.status for b in found] == ["unknown", "unknown"]
    assert all(b.reason == "tolerance" for b in found)
    found = vn.roots(lambda x: np.sin(x) * abs(x - 1), (-1, 4))
    check_contract(found, [(0,), (1,), (mpmath.pi,)], unknown_at_most=1)


# --- unbounded enclosures: poles, overflow, the whole binary64 range --------------

# The present value of an investment: 1000 paid now, 70 a year for 99 years
# and 800 back in year 99, discounted at the rate x. With y = 1 / (1 + x) it
# is -1000 + 70 (y + ... + y^99) + 800 y^99: for y > 0 one sign change, so
# one root (the internal rate of return); for y <= -1 (x in [-2, -1)) the
# sum is negative (odd powers dominate), so no root. Within about 7.6e-4 of
# the pole at -1, (1 + x) ** 99 underflows and the enclosure of every term
# is unbounded.
CASH_FLOWS = [-1000.0] + [70.0] * 98 + [870.0]


def present_value(x):
    total = CASH_FLOWS[0]
    for t, c in enumerate(CASH_FLOWS[1:], start=1):
        total = total + c / (1 + x) ** t
    return total


def test_present_value_of_a_century_of_cash_flows():
    found = vn.roots(present_value, (-2, 2))
    rate = mpmath.findroot(lambda x: sum(c / (1 + x) ** t for t, c in enumerate(CASH_FLOWS)), 0.07)
    check_contract(found, [(rate,)], unknown_at_most=10)
    unique = [b for b in found if b.status == "unique"]
    assert len(unique) == 1 and holds(unique[0], (rate,))
    unknown = [b for b in found if b.status == "unknown"]
    assert unknown and all(b.reason == "unbounded" and -1.01 < b.box.lo <= -1 <= b.box.hi < -0.99 for b in unknown)


POLES = [
    # name, f, box, exact roots (a complete list), unknown boxes at most
    ("1/(x - 1)", lambda x: 1 / (x - 1), (-3, 3), [], 1),
    ("1/(x - 1) = 1e6, a root 1e-6 from the pole", lambda x: 1 / (x - 1) - 1e6, (-3, 3), [1 + Fraction(1, 10**6)], 1),
    ("1/(x - 1)^3 = 1e12", lambda x: 1 / (x - 1) ** 3 - 1e12, (-3, 3), [1 + Fraction(1, 10**4)], 1),
    # 1/u^2 overflows at the root (u = x - 1 to the 99th, about 1e-300) while
    # the derivative, about -1e305, does not: it must stay finite to prove the root.
    ("1/(x - 1)^99 = 1e300", lambda x: 1 / (x - 1) ** 99 - 1e300, (-3, 3),
     [1 + mpmath.mpf(1e300) ** (-mpmath.mpf(1) / 99)], 1),
    ("x/(x - 1)^99 = 1e300", lambda x: x / (x - 1) ** 99 - 1e300, (-3, 3),
     [mpmath.findroot(lambda t: t - mpmath.mpf(1e300) * (t - 1) ** 99, (mpmath.mpf("1.00093"), mpmath.mpf("1.000935")),
                      solver="anderson")], 1),
    ("tan over six periods", lambda x: np.tan(x), (-10, 10), [k * mpmath.pi for k in range(-3, 4)], 6),
    ("tan(x) = 1e10 beside each pole", lambda x: np.tan(x) - 1e10, (-10, 10),
     [mpmath.atan(10**10) + k * mpmath.pi for k in range(-3, 3)], 6),
    ("exp(x)/(x - 3)", lambda x: np.exp(x) / (x - 3), (-800, 800), [], 1),
    ("exp(x)/(x - 3) = 1e6", lambda x: np.exp(x) / (x - 3) - 1e6, (-800, 800),
     [mpmath.findroot(lambda t: mpmath.exp(t) - 10**6 * (t - 3), x0) for x0 in (3.00002, 16.4)], 1),
    ("exp(x)/(x - 3) = x", lambda x: np.exp(x) / (x - 3) - x, (-800, 800),
     [mpmath.findroot(lambda t: mpmath.exp(t) - t * (t - 3), -0.24)], 1),
]


@pytest.mark.parametrize("name, f, box, exact, unknown", POLES, ids=[c[0] for c in POLES])
def test_poles_every_root_found_and_simple_ones_unique(name, f, box, exact, unknown):
    found = vn.roots(f, box)
    exact = [(r if isinstance(r, (int, Fraction)) else mpmath.mpf(r),) for r in exact]
    check_contract(found, exact, unknown_at_most=unknown)
    assert sum(b.status == "unique" for b in found) == len(exact)
    assert all(b.reason in ("unbounded", "not differentiable") for b in found if b.status == "unknown")


@pytest.mark.parametrize("seed", range(6))
def test_random_rational_functions_with_poles(seed):
    # q - q / 2 with q = prod (x - r_i) / prod (x - p_j)^k_j: simple rational
    # roots, poles an eighth or more away (of order 99, the enclosure
    # overflows within 7.6e-4); written with q twice, so that near a pole the
    # enclosure is inf - inf and the contractor cannot remove the pole.
    rng = random.Random(seed)
    points = rng.sample(range(-24, 25), 6)
    roots_, poles = [Fraction(v, 8) for v in points[:3]], [(Fraction(v, 8), rng.choice([1, 2, 3, 99])) for v in points[3:]]

    def f(x):
        value = 1
        for r in roots_:
            value = value * (x - float(r))
        for p, k in poles:
            value = value / (x - float(p)) ** k
        return value - value / 2

    found = vn.roots(f, (-3.1, 3.1))
    # A few undecided boxes at each pole (those beside it at tol, where f is
    # bounded but huge, say "tolerance"), and none anywhere else.
    check_contract(found, [(r,) for r in roots_], unknown_at_most=3 * len(poles))
    assert sum(b.status == "unique" for b in found) == len(roots_)
    for b in found:
        if b.status == "unknown":
            assert any(b.box.lo - 1e-3 <= p <= b.box.hi + 1e-3 for p, _ in poles), (b, poles)


def test_roots_where_f_overflows_stay_in_unknown_boxes():
    # exp(x) sin(x) overflows beyond x = 709.78..., where its roots k pi
    # cannot be proved; each stays in an undecided box, none is excluded.
    found = vn.roots(lambda x: np.exp(x) * np.sin(x), (0, 1000))
    exact = [(k * mpmath.pi,) for k in range(0, 319)]
    check_contract(found, exact, unknown_at_most=len(exact))
    for b in found:
        if b.status == "unique":
            assert b.box.hi < 709.79
        elif b.box.lo > 1:
            assert b.reason == "unbounded" and b.box.hi > 709.78
    assert sum(b.status == "unique" for b in found) == 225


MAXD = np.finfo(float).max


@pytest.mark.parametrize("method", ["krawczyk", "newton"])
def test_the_whole_binary64_range_gives_the_answers_of_1e300(method):
    for f, exact in [(lambda x: x * x - 2, [-mpmath.sqrt(2), mpmath.sqrt(2)]),
                     (lambda x: (x - 3) * (x + 1e200), [mpmath.mpf(3), mpmath.mpf(-1e200)])]:
        whole = vn.roots(f, (-MAXD, MAXD), method=method, max_boxes=10**5)
        part = vn.roots(f, (-1e300, 1e300), method=method, max_boxes=10**5)
        for found in (whole, part):
            check_contract(found, [(r,) for r in exact])
            assert [b.status for b in found] == ["unique", "unique"]


# --- roots on cuts ------------------------------------------------------------

@pytest.mark.parametrize("method", ["krawczyk", "newton"])
def test_roots_on_simple_points_found_once(method):
    # (0, 1) is the midpoint of [-3, 3] x [-1, 3] and a corner of many
    # dyadic cuts; (0, -1) and (2, -1) lie on the box's face.
    f = lambda x: [x[0] * (x[0] - 2), (x[1] - 1) * (x[1] + 1) + x[0] * (x[1] + 1) / 2]
    found = vn.roots(f, [(-3, 3), (-1, 3)], method=method)
    check_contract(found, [(0, 1), (0, -1), (2, -1), (2, 0)], unknown_at_most=0)
    assert len(found) == 4


# --- random polynomial systems with known roots --------------------------------

def random_system(rng, n, degree):
    """f = A g(x) with g_i = prod_k (q x_i - p_ik) and A an integer matrix with det != 0: the roots of g."""
    while True:
        a = [[rng.randint(-3, 3) for _ in range(n)] for _ in range(n)]
        if _det([[Fraction(v) for v in row] for row in a]) != 0:
            break
    q = rng.choice([3, 5, 7, 8])
    values = [sorted(rng.sample(range(-2 * q, 2 * q + 1), degree)) for _ in range(n)]

    def f(x):
        xs = [x] if n == 1 else [x[i] for i in range(n)]
        g = []
        for i in range(n):
            p = 1
            for v in values[i]:
                p = p * (q * xs[i] - v)
            g.append(p)
        out = [sum(a[i][k] * g[k] for k in range(n)) for i in range(n)]
        return out[0] if n == 1 else out

    exact = list(itertools.product(*[[Fraction(v, q) for v in vs] for vs in values]))
    return f, exact


def _det(m):
    m = [row[:] for row in m]
    n, d = len(m), Fraction(1)
    for c in range(n):
        p = next((r for r in range(c, n) if m[r][c] != 0), None)
        if p is None:
            return Fraction(0)
        if p != c:
            m[c], m[p] = m[p], m[c]
            d = -d
        d *= m[c][c]
        for r in range(c + 1, n):
            factor = m[r][c] / m[c][c]
            m[r] = [x - factor * y for x, y in zip(m[r], m[c])]
    return d


@pytest.mark.parametrize("n, degree", [(1, 4), (2, 2), (2, 3), (3, 2)])
@pytest.mark.parametrize("seed", range(3))
def test_random_polynomial_systems(n, degree, seed):
    rng = random.Random(1000 * n + 10 * degree + seed)
    f, exact = random_system(rng, n, degree)
    found = vn.roots(f, [(-3, 3)] * n if n > 1 else (-3, 3), method=rng.choice(["krawczyk", "newton"]))
    check_contract(found, exact)
    assert sum(b.status == "unique" for b in found) == len(exact)


# --- the API -----------------------------------------------------------------

def test_result_types_and_function_input():
    f = vn.Function(lambda x: [x[0] ** 2 + x[1] ** 2 - 1, x[0] - x[1]], 2)
    found = vn.roots(f, IntervalArray([-2, -2], [2, 2]))
    assert isinstance(found, list)
    assert found.complete and found.boxes_processed > 0
    assert [b.status for b in found] == ["unique", "unique"]
    assert all(isinstance(b.box, IntervalArray) and b.box.shape == (2,) for b in found)
    assert found[0].box.hi[0] < 0 < found[1].box.lo[0]
    assert repr(found[0]).startswith("Root(IntervalArray([-0.7071")
    one = vn.roots(lambda x: x**2 - 2, Interval(0, 2))
    assert len(one) == 1 and isinstance(one[0].box, Interval) and holds(one[0], (mpmath.sqrt(2),))
    assert repr(one[0]) == f"Root({one[0].box}, 'unique')"
    # Boxes as Interval values, and the same result twice.
    again = vn.roots(f, [Interval(-2, 2), Interval(-2, 2)])
    assert [sides(b) for b in again] == [sides(b) for b in found]


def test_max_boxes_returns_the_rest_with_a_warning():
    with pytest.warns(RuntimeWarning, match="max_boxes"):
        found = vn.roots(lambda x: np.sin(x), (-100, 100), max_boxes=10)
    assert not found.complete and found.boxes_processed == 10
    assert any(b.reason == "max_boxes" for b in found)
    for k in range(-31, 32):
        assert any(holds(b, (k * mpmath.pi,)) for b in found), k


class Boom(Exception):
    pass


def _raises(x):
    raise Boom("no")


@pytest.mark.parametrize("call, error, match", [
    (lambda: vn.roots(lambda x: x, (1, math.inf)), ValueError, "bounded"),
    (lambda: vn.roots(lambda x: x, [(0, 1), (-math.inf, 0)]), ValueError, "bounded"),
    (lambda: vn.roots(lambda x: x, Interval("[empty]")), ValueError, "nonempty"),
    (lambda: vn.roots(lambda x: x if x > 0 else -x, (0, 1)), TypeError, "comparisons"),
    (lambda: vn.roots(_raises, (0, 1)), TypeError, "Boom"),
    (lambda: vn.roots(lambda x: [x[0], x[1]], [(0, 1)] * 3), ValueError, "as many equations as variables"),
    (lambda: vn.roots(lambda x: x[0] + x[1], [(0, 1)] * 2), ValueError, "as many equations as variables"),
    (lambda: vn.roots(vn.Function(lambda x: [x[0], x[1]], 2), (0, 1)), ValueError, "the box has 1 side"),
    (lambda: vn.roots(lambda x: x, (0, 1), tol=0), ValueError, "tol"),
    (lambda: vn.roots(lambda x: x, (0, 1), tol=-1e-3), ValueError, "tol"),
    (lambda: vn.roots(lambda x: x, (0, 1), tol=math.nan), ValueError, "tol"),
    (lambda: vn.roots(lambda x: x, (0, 1), max_boxes=0), ValueError, "max_boxes"),
    (lambda: vn.roots(lambda x: x, (0, 1), method="bisection"), ValueError, "method"),
    (lambda: vn.roots(lambda x: x, [[(0, 1)], [(1, 2)]]), ValueError, "one box"),
    (lambda: vn.roots("x - 1", (0, 1)), TypeError, "callable"),
    (lambda: vn.roots(lambda x: x, "0 1"), TypeError, "boxes are"),
])
def test_bad_input(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_no_warning_on_a_complete_search():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        vn.roots(lambda x: x**3 - x, (-2, 2))
