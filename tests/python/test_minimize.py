"""varnelo.minimize: the value encloses the exact minimum, the boxes hold every minimizer, the point is certified."""

import math
import random
import warnings
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import varnelo as vn
from varnelo import Function, Interval

mpmath.mp.dps = 60


def exact(v):
    """A binary64 number or an exact reference as an mpf (exact for both at 60 digits)."""
    if isinstance(v, Fraction):
        return mpmath.mpf(v.numerator) / v.denominator
    return mpmath.mpf(v)


def holds(box, point):
    """The box (an Interval or an IntervalArray of shape (n,)) holds the exact point."""
    if isinstance(box, Interval):
        return exact(box.lo) <= exact(point[0]) <= exact(box.hi)
    return all(exact(lo) <= exact(p) <= exact(hi) for lo, hi, p in zip(box.lo, box.hi, point))


def check_contract(r, f, minimum, minimizers, constraints=(), tol=1e-9):
    """The promises of a Minimum, with the exact minimum and minimizers."""
    assert r.complete and r.reason is None
    assert exact(r.value.lo) <= exact(minimum) <= exact(r.value.hi), (r.value, minimum)
    assert r.value.wid <= max(tol, tol * abs(float(minimum))) * (1 + 1e-12), r.value
    for x in minimizers:
        assert any(holds(b, x) for b in r.minimizers), (x, r.minimizers)
    assert r.point is not None
    point = np.atleast_1d(np.asarray(r.point, dtype=float))
    n = point.size
    fp = Function(f, n)(vn.IntervalArray(point, point))
    assert fp.hi == r.value.hi
    for g in constraints:
        gp = Function(g, n)(vn.IntervalArray(point, point))
        assert np.all(np.atleast_1d(gp.hi) <= 0)


def camel(x):
    a, b = x
    return (4 - 2.1 * a**2 + a**4 / 3) * a**2 + a * b + (-4 + 4 * b**2) * b**2


def camel_minimizers():
    """The two minimizers of the six-hump camel (with the binary64 value of 2.1 that the code uses) and its
    minimum, at 60 digits: Newton's method on the gradient."""
    c = mpmath.mpf(2.1)

    def gradient(a, b):
        return [8 * a - 4 * c * a**3 + 2 * a**5 + b, a - 8 * b + 16 * b**3]

    a, b = mpmath.findroot(gradient, (mpmath.mpf("0.0898"), mpmath.mpf("-0.7126")))
    value = (4 - c * a**2 + a**4 / 3) * a**2 + a * b + (-4 + 4 * b**2) * b**2
    return value, [(a, b), (-a, -b)]


def goldstein_price(x):
    a, b = x
    return ((1 + (a + b + 1) ** 2 * (19 - 14 * a + 3 * a**2 - 14 * b + 6 * a * b + 3 * b**2))
            * (30 + (2 * a - 3 * b) ** 2 * (18 - 32 * a + 12 * a**2 + 48 * b - 36 * a * b + 27 * b**2)))


def rosenbrock(x):
    return sum(100 * (x[i + 1] - x[i] ** 2) ** 2 + (1 - x[i]) ** 2 for i in range(len(x) - 1))


def griewank(x):
    p = 1
    for i in range(len(x)):
        p = p * np.cos(x[i] / np.sqrt(i + 1))
    return 1 + sum(x[i] ** 2 for i in range(len(x))) / 4000 - p


def rastrigin(x):
    return 10 * len(x) + sum(x[i] ** 2 - 10 * np.cos(2 * vn.pi() * x[i]) for i in range(len(x)))


KNOWN = [
    ("goldstein-price", goldstein_price, [(-2, 2)] * 2, 3, [(0, -1)]),
    ("rosenbrock 2", rosenbrock, [(-5, 10)] * 2, 0, [(1, 1)]),
    ("rosenbrock 5", rosenbrock, [(-5, 10)] * 5, 0, [(1,) * 5]),
    ("rosenbrock 10", rosenbrock, [(-5, 10)] * 10, 0, [(1,) * 10]),
    ("griewank 2", griewank, [(-600, 600)] * 2, 0, [(0, 0)]),
    ("griewank 10", griewank, [(-600, 600)] * 10, 0, [(0,) * 10]),
    ("rastrigin 5", rastrigin, [(-5.12, 5.12)] * 5, 0, [(0,) * 5]),
]


@pytest.mark.parametrize("name, f, box, minimum, minimizers", KNOWN, ids=[k[0] for k in KNOWN])
def test_known_minima(name, f, box, minimum, minimizers):
    r = vn.minimize(f, box)
    check_contract(r, f, Fraction(minimum), minimizers)


def test_six_hump_camel_has_two_minimizers():
    value, minimizers = camel_minimizers()
    assert abs(value - mpmath.mpf("-1.0316284534898774")) < 1e-15
    r = vn.minimize(camel, [(-3, 3), (-2, 2)])
    check_contract(r, camel, value, minimizers)
    assert len(r.minimizers) == 2
    assert all(np.all(b.wid < 1e-6) for b in r.minimizers)


def third(x):
    return (3 * x - 1) ** 2 + 2


def sqrt_domain(x):
    return np.sqrt(x[0]) + (x[1] - 1) ** 2


def kinks(x):
    return abs(x[0] - 0.3) + np.maximum(abs(x[1] + 0.7), 0.5 * abs(x[1] + 0.7))


def unit_disk(x):
    return x[0] ** 2 + x[1] ** 2 - 1


ROOT_HALF = mpmath.sqrt(mpmath.mpf(1) / 2)

# (name, f, box, constraints, exact minimum, exact minimizers)
SMALL = [
    ("interior at 1/3", third, (-1, 1), (), Fraction(2), [(Fraction(1, 3),)]),
    ("on the box's lower face", lambda x: x * x, (0.5, 2), (), Fraction(1, 4), [(0.5,)]),
    ("on the upper face, gradient nonzero", lambda x: -x[0] + x[1] ** 2, [(-1, 2), (-1, 1)], (), Fraction(-2), [(2, 0)]),
    ("two minimizers", lambda x: (x * x - 2) ** 2, (-3, 3), (), Fraction(0),
     [(mpmath.sqrt(2),), (-mpmath.sqrt(2),)]),
    ("log", lambda x: x - np.log(x), (0.1, 3), (), Fraction(1), [(1,)]),
    ("at the edge of the domain", sqrt_domain, [(-1, 1), (-1, 1)], (), Fraction(0), [(0, 1)]),
    ("kinks, no derivative there", kinks, [(-1, 1), (-2, 1)], (), Fraction(0), [(0.3, -0.7)]),
    ("constraint inactive", lambda x: (x[0] - 0.5) ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)], [unit_disk],
     Fraction(0), [(0.5, 0)]),
    ("on the constraint's boundary", lambda x: x[0] + x[1], [(-2, 2), (-2, 2)], [unit_disk],
     -mpmath.sqrt(2), [(-ROOT_HALF, -ROOT_HALF)]),
    ("two constraints in one function", lambda x: (x[0] - 1) ** 2 + (x[1] - 1) ** 2, [(-2, 2), (-2, 2)],
     lambda x: [x[0] + x[1] - 1, x[0] - 3 * x[1]], Fraction(1, 2), [(Fraction(1, 2), Fraction(1, 2))]),
    ("at a vertex of two constraints", lambda x: -x[0] - x[1], [(-2, 2), (-2, 2)],
     [lambda x: x[0] + 2 * x[1] - 1, lambda x: 2 * x[0] + x[1] - 1], Fraction(-2, 3),
     [(Fraction(1, 3), Fraction(1, 3))]),
]


@pytest.mark.parametrize("name, f, box, constraints, minimum, minimizers", SMALL, ids=[s[0] for s in SMALL])
def test_small_problems_keep_the_contract(name, f, box, constraints, minimum, minimizers):
    r = vn.minimize(f, box, constraints=constraints)
    check_contract(r, f, minimum, minimizers, [constraints] if callable(constraints) else constraints)


def test_random_separable_quadratics():
    # sum c_i (x_i - a_i)^2 + d over a box: the minimizer clamps a into the
    # box; centres outside the box put it on a face. Exact with Fractions.
    rng = random.Random(19)
    for trial in range(40):
        n = 1 + trial % 4
        a = [rng.uniform(-3, 3) for _ in range(n)]
        c = [rng.choice([0.5, 1, 3, 100]) for _ in range(n)]
        d = rng.uniform(-5, 5)
        box = [(rng.uniform(-2, 0), rng.uniform(0, 2)) for _ in range(n)]

        def f(x, a=a, c=c, d=d):
            return sum(c[i] * (x[i] - a[i]) ** 2 for i in range(n)) + d

        at = [min(max(Fraction(a[i]), Fraction(box[i][0])), Fraction(box[i][1])) for i in range(n)]
        minimum = sum(Fraction(c[i]) * (at[i] - Fraction(a[i])) ** 2 for i in range(n)) + Fraction(d)
        r = vn.minimize(f, box)
        check_contract(r, f, minimum, [at])


def test_infeasible_problem_gives_an_empty_value():
    r = vn.minimize(lambda x: x[0] + x[1], [(-2, 2), (-2, 2)], constraints=[lambda x: x[0] ** 2 + x[1] ** 2 + 1])
    assert r.value.is_empty and r.minimizers == [] and r.point is None and r.complete
    # Feasible sets that miss the box, and that meet only where f is undefined.
    r = vn.minimize(lambda x: x, (0, 1), constraints=lambda x: 2 - x)
    assert r.value.is_empty
    r = vn.minimize(lambda x: np.log(x), (-2, 1), constraints=lambda x: x + 0.5)
    assert r.value.is_empty


def test_one_variable_conventions_and_functions():
    r = vn.minimize(third, Interval(-1, 1))
    assert isinstance(r.point, float) and all(isinstance(b, Interval) for b in r.minimizers)
    r = vn.minimize(Function(lambda x: (x[0] - 0.25) ** 2, 1), [(-1, 1)])
    assert isinstance(r.point, float) and all(isinstance(b, Interval) for b in r.minimizers)
    r = vn.minimize(Function(rosenbrock, 3), vn.IntervalArray([-2] * 3, [2] * 3))
    assert r.value.lo <= 0 <= r.value.hi and r.point.shape == (3,)
    assert "Minimum" in repr(r)


@pytest.mark.skipif(np.finfo(np.longdouble).nmant <= 52, reason="longdouble is binary64 here")
@pytest.mark.parametrize("search", [
    lambda box: vn.minimize(lambda x: x, box).value,
    lambda box: vn.pave(lambda x: x, box, (0, 3), 1.0).inner[0, 0],
], ids=["minimize", "pave"])
def test_search_box_ends_that_are_not_doubles_are_enclosed(search):
    # 1 - 2^-60 rounds to 1.0 as a float: the box must keep its lower end below that.
    end = np.longdouble(1) - np.longdouble(2) ** -60
    found = search((end, 2))
    assert Fraction(float(found.lo)) <= Fraction(end.as_integer_ratio()[0], end.as_integer_ratio()[1])


def test_max_boxes_gives_a_wider_enclosure_and_a_warning():
    value, minimizers = camel_minimizers()
    with pytest.warns(RuntimeWarning, match="max_boxes"):
        r = vn.minimize(camel, [(-3, 3), (-2, 2)], max_boxes=5)
    assert not r.complete and r.boxes_processed == 5 and r.reason == "max_boxes"
    assert exact(r.value.lo) <= value <= exact(r.value.hi)
    for x in minimizers:
        assert any(holds(b, x) for b in r.minimizers)


def test_coarse_tolerance_stops_sooner():
    fine = vn.minimize(camel, [(-3, 3), (-2, 2)], tol=1e-12)
    coarse = vn.minimize(camel, [(-3, 3), (-2, 2)], tol=1e-3)
    assert coarse.value.wid <= 1.1e-3 and coarse.value.lo <= fine.value.hi and fine.value.lo <= coarse.value.hi


@pytest.mark.parametrize("call, error, match", [
    (lambda: vn.minimize(lambda x: [x[0], x[1]], [(0, 1), (0, 1)]), ValueError, "scalar"),
    (lambda: vn.minimize(lambda x: x[0], [(0, math.inf), (0, 1)]), ValueError, "bound"),
    (lambda: vn.minimize(lambda x: x[0], [(1, 0), (0, 1)]), ValueError, "bound"),
    (lambda: vn.minimize(lambda x: x[0], [(math.nan, 1), (0, 1)]), ValueError, "bound"),
    (lambda: vn.minimize(Function(lambda x: x[0], 2), [(0, 1)] * 3), ValueError, "variable"),
    (lambda: vn.minimize(lambda x: x[0], [(0, 1)] * 2, constraints=[Function(lambda x: x[0], 3)]), ValueError,
     "variable"),
    (lambda: vn.minimize(lambda x: x[0], [(0, 1)] * 2, constraints=[3]), TypeError, "callable"),
    (lambda: vn.minimize(lambda x: x, (0, 1), tol=0), ValueError, "tol"),
    (lambda: vn.minimize(lambda x: x, (0, 1), tol=math.nan), ValueError, "tol"),
    (lambda: vn.minimize(lambda x: x, (0, 1), max_boxes=0), ValueError, "max_boxes"),
    (lambda: vn.minimize(lambda x: x if x > 0 else -x, (0, 1)), TypeError, "comparison"),
    (lambda: vn.minimize(lambda x: 1 / 0 + x, (0, 1)), TypeError, "ZeroDivisionError"),
])
def test_bad_input(call, error, match):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(error, match=match):
            call()


# --- unbounded enclosures: the edge of f's domain, poles, overflow ------------

MAXD = np.finfo(float).max


def test_an_enclosure_unbounded_at_the_domain_edge_is_not_complete():
    # x log x: the minimum is -1/e, but near 0 the product's enclosure is
    # unbounded below while f is bounded there: the search says so.
    with pytest.warns(RuntimeWarning, match="no finite lower bound"):
        r = vn.minimize(lambda x: x * np.log(x), (0, 1))
    assert not r.complete and r.reason == "unbounded"
    minimum = -1 / mpmath.e
    assert exact(r.value.lo) <= minimum <= exact(r.value.hi) and r.value.hi - float(minimum) < 1e-9
    assert any(holds(b, (1 / mpmath.e,)) for b in r.minimizers)


UNBOUNDED = [
    # name, f, box, exact infimum (-inf where f is unbounded below)
    ("x log x", lambda x: x * np.log(x), (0, 1), -1 / mpmath.e),
    ("pole to -inf", lambda x: 1 / (x - 1), (0, 2), -mpmath.inf),
    ("overflow below", lambda x: -np.exp(x), (0, 1000), -mpmath.exp(1000)),
    ("overflow cancelling", lambda x: np.exp(x) - np.exp(x) + x**2, (-1000, 1000), mpmath.mpf(0)),
    ("faces of the domain", lambda x: x[0] * np.log(x[0]) + x[1] * np.log(x[1]), [(0, 1), (0, 1)], -2 / mpmath.e),
    ("whole range", lambda x: x**4 - x**2, (-MAXD, MAXD), mpmath.mpf(-1) / 4),
]


@pytest.mark.parametrize("name, f, box, infimum", UNBOUNDED, ids=[u[0] for u in UNBOUNDED])
def test_complete_is_never_claimed_with_an_infinite_end(name, f, box, infimum):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        r = vn.minimize(f, box, max_boxes=10**5)
    assert exact(r.value.lo) <= infimum <= exact(r.value.hi)
    assert r.complete == (math.isfinite(r.value.lo) and math.isfinite(r.value.hi))
    assert r.reason == (None if r.complete else "max_boxes" if r.boxes_processed == 10**5 else "unbounded")


def test_the_whole_binary64_range_keeps_the_minimizers_of_1e300():
    part = vn.minimize(lambda x: x**4 - x**2, (-1e300, 1e300))
    with pytest.warns(RuntimeWarning, match="no finite lower bound"):
        whole = vn.minimize(lambda x: x**4 - x**2, (-MAXD, MAXD))
    assert part.complete and part.reason is None
    # Beyond MAXD / 2, x^4 and x^2 both overflow, and so do 4 x^3 and 2 x:
    # no enclosure there bounds f, so that part is returned undecided.
    assert whole.value.lo == -math.inf and whole.value.hi == part.value.hi
    assert all(b.wid < 1e-4 or abs(b.lo) > MAXD / 2.1 or abs(b.hi) > MAXD / 2.1 for b in whole.minimizers)
    for m in (-1 / mpmath.sqrt(2), 1 / mpmath.sqrt(2)):
        assert any(holds(b, (m,)) and b.wid < 1e-4 for b in whole.minimizers)
