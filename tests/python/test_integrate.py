"""varnelo.integrate: enclosures of integrals against exact values and 50-digit references."""

import math
import os
import signal
import threading
import warnings
from fractions import Fraction

import mpmath
import pytest

import varnelo as v
from varnelo import array as A

mpmath.mp.dps = 50


def sech(u):
    return 1 / A.cosh(u)


def sech_exact():
    # Antiderivatives of sech^2, sech^4 and sech^6 in t = tanh(u).
    def part(c, x0, powers, x):
        t = mpmath.tanh(c * (x - x0))
        return sum(w * t**p for p, w in powers) / c

    x0s = (mpmath.mpf("0.2"), mpmath.mpf("0.4"), mpmath.mpf("0.6"))
    forms = [(10, [(1, 1)]), (100, [(1, 1), (3, mpmath.mpf(-1) / 3)]),
             (1000, [(1, 1), (3, mpmath.mpf(-2) / 3), (5, mpmath.mpf(1) / 5)])]
    return sum(part(c, x0, p, 1) - part(c, x0, p, 0) for (c, p), x0 in zip(forms, x0s))


def oscillating_exact(omega, T):
    return (mpmath.exp(-T) * (omega * mpmath.sin(omega * T) - mpmath.cos(omega * T)) + 1) / (1 + omega**2)


CASES = {
    "sech": (lambda x: sech(10 * (x - 0.2)) ** 2 + sech(100 * (x - 0.4)) ** 4 + sech(1000 * (x - 0.6)) ** 6,
             0, 1, sech_exact()),
    "gauss": (lambda x: A.exp(-x * x), 0, 10, mpmath.sqrt(mpmath.pi) / 2 * mpmath.erf(10)),
    "sin": (lambda x: A.sin(x), 0, 100, 1 - mpmath.cos(100)),
    "sqrt": (lambda x: A.sqrt(x), 0, 1, mpmath.mpf(2) / 3),
    "exp cos": (lambda x: A.exp(A.cos(x)), 0, v.Interval(2) * v.pi(), 2 * mpmath.pi * mpmath.besseli(0, 1)),
    "kink": (lambda x: abs(x - v.Interval(1) / 3), -1, 1, mpmath.mpf(10) / 9),
    "floor": (lambda x: A.floor(x), 0, 3.5, mpmath.mpf(9) / 2),
    "recip": (lambda x: 1 / x, 1, 2, mpmath.log(2)),
    "oscillating": (lambda x: A.cos(20 * x) * A.exp(-x), 0, 10, oscillating_exact(20, 10)),
    "uncertain ends": (lambda x: x, Fraction(1, 3), "0.9", (mpmath.mpf("0.81") - mpmath.mpf(1) / 9) / 2),
}


def contains(r, exact):
    return mpmath.mpf(r.lo) <= exact <= mpmath.mpf(r.hi)


@pytest.mark.parametrize("name", list(CASES))
def test_integral_contains_the_exact_value(name):
    f, a, b, exact = CASES[name]
    r = v.integrate(f, a, b)
    assert isinstance(r, v.Interval)
    assert contains(r, exact), f"{name}: {exact} not in {r}"
    assert r.wid <= 1e-12 * max(1.0, abs(float(exact))), f"{name}: width {r.wid}"


def test_tighter_tolerance_and_a_function():
    f, a, b, exact = CASES["sech"]
    r = v.integrate(v.Function(f, 1), a, b, tol=1e-14)
    assert contains(r, exact) and r.wid <= 1e-14


@pytest.mark.parametrize(
    "f, a, b, match",
    [
        (lambda x: 1 / x, -1, 1, "not bounded near"),
        (lambda x: A.tan(x), 1, 2, r"not bounded near x = 1\.57"),
        (lambda x: A.sqrt(x), -1, 1, "not defined"),
        (lambda x: A.log(x), -1, 1, "not"),
    ],
)
def test_poles_and_undefined_points_raise(f, a, b, match):
    with pytest.raises(ValueError, match=match):
        v.integrate(f, a, b)


def test_limits_warn_and_still_enclose():
    f, a, b, exact = CASES["sech"]
    with pytest.warns(RuntimeWarning, match="max_pieces"):
        r = v.integrate(f, a, b, max_pieces=20)
    assert contains(r, exact) and r.wid > 1e-12
    with pytest.warns(RuntimeWarning, match="max_time"):
        r = v.integrate(f, a, b, max_time=0)
    assert contains(r, exact)


def test_rounding_floor_warns():
    with pytest.warns(RuntimeWarning, match="rounding"):
        r = v.integrate(lambda x: A.sin(x), 0, 100, tol=1e-18)
    assert contains(r, 1 - mpmath.cos(100)) and r.wid < 1e-11


def test_jumps_are_slower_but_exact():
    r = v.integrate(lambda x: A.sign(x - 0.5), 0, 2, tol=1e-10)
    assert contains(r, mpmath.mpf(1)) and r.wid <= 1e-10


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: v.integrate(lambda x: x, 1, 0), ValueError),
        (lambda: v.integrate(lambda x: x, 1, 1), ValueError),
        (lambda: v.integrate(lambda x: x, 0, math.inf), ValueError),
        (lambda: v.integrate(lambda x: x, 0, 1, tol=0), ValueError),
        (lambda: v.integrate(lambda x: x, 0, 1, max_pieces=0), ValueError),
        (lambda: v.integrate(lambda x: x, 0, 1, max_time=-1), ValueError),
        (lambda: v.integrate(lambda x: x, object(), 1), TypeError),
        (lambda: v.integrate(v.Function(lambda x: x[0] * x[1], 2), 0, 1), ValueError),
        (lambda: v.integrate(lambda x: [x, x], 0, 1), ValueError),
    ],
)
def test_argument_errors(call, error):
    with warnings.catch_warnings(), pytest.raises(error):
        call()


def test_ctrl_c_stops_a_long_search():
    # A fast oscillation over a long interval: seconds of work, stopped by SIGINT between batches.
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            v.integrate(lambda x: A.sin(x * x), 0, 3000, max_pieces=1_000_000)
    finally:
        timer.cancel()
