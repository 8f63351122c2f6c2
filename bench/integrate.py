"""Rigorous integrals and Taylor coefficients: varnelo.integrate and Function.taylor beside their peers.

Run after `pip install python-flint scipy mpmath`:

    python bench/integrate.py        # prints the tables (Markdown)

Integrals: each integrand on its interval, best of REPEATS runs (each run in
turn, so that a load which comes and goes weighs on all alike), in one
process: varnelo.integrate (tol 1e-13 for the sech test and exp(cos x), 1e-12 for the rest), python-flint's acb.integral at 53 bits
(its default tolerance at that precision; it calls a Python function at each
evaluation), and SciPy's quad at epsabs = epsrel = 1e-13 with its actual error
against the exact value (mpmath, 50 digits) next to the error it claims.

Taylor coefficients: Function.taylor on a 50-node function over N intervals of
random centres and widths (no branch predictor learns them), orders 10 and
30, microseconds per interval; python-flint's arb_series (one point at a time,
53 bits) on the same function for scale.
"""

from __future__ import annotations

import math
import time
import warnings

import mpmath
import numpy as np

import varnelo as vn
from varnelo import array as A

REPEATS = 5
mpmath.mp.dps = 50

try:
    import flint
except ImportError:  # peer missing: its columns say so
    flint = None
try:
    from scipy.integrate import quad
except ImportError:
    quad = None


def best(f, repeats=REPEATS):
    """The least CPU time of the process over repeats calls (a machine busy with other work does not stretch it;
    for calls that run on several threads it is the sum over them), and the result."""
    times, result = [], None
    for _ in range(repeats):
        t = time.process_time()
        result = f()
        times.append(time.process_time() - t)
    return min(times), result


def sech_exact():
    def part(c, x0, powers, x):
        t = mpmath.tanh(c * (x - x0))
        return sum(w * t**p for p, w in powers) / c

    x0s = (mpmath.mpf("0.2"), mpmath.mpf("0.4"), mpmath.mpf("0.6"))
    forms = [(10, [(1, 1)]), (100, [(1, 1), (3, mpmath.mpf(-1) / 3)]),
             (1000, [(1, 1), (3, mpmath.mpf(-2) / 3), (5, mpmath.mpf(1) / 5)])]
    return sum(part(c, x0, p, 1) - part(c, x0, p, 0) for (c, p), x0 in zip(forms, x0s))


def sech(u):
    return 1 / A.cosh(u)


# name: (varnelo f, flint f(x, analytic), float f, a, b, exact); the tolerance is TOL[name]
INTEGRALS = {
    "sech test on [0, 1]": (
        lambda x: sech(10 * (x - 0.2)) ** 2 + sech(100 * (x - 0.4)) ** 4 + sech(1000 * (x - 0.6)) ** 6,
        lambda x, an: (1 / (10 * (x - 0.2)).cosh()) ** 2 + (1 / (100 * (x - 0.4)).cosh()) ** 4
        + (1 / (1000 * (x - 0.6)).cosh()) ** 6,
        lambda x: 1 / np.cosh(10 * (x - 0.2)) ** 2 + 1 / np.cosh(100 * (x - 0.4)) ** 4
        + 1 / np.cosh(1000 * (x - 0.6)) ** 6,
        0, 1, sech_exact()),
    "exp(-x^2) on [0, 10]": (lambda x: A.exp(-x * x), lambda x, an: (-x * x).exp(), lambda x: math.exp(-x * x),
                             0, 10, mpmath.sqrt(mpmath.pi) / 2 * mpmath.erf(10)),
    "sin x on [0, 100]": (lambda x: A.sin(x), lambda x, an: x.sin(), math.sin, 0, 100, 1 - mpmath.cos(100)),
    "sqrt x on [0, 1]": (lambda x: A.sqrt(x), lambda x, an: x.sqrt(analytic=an), math.sqrt, 0, 1,
                         mpmath.mpf(2) / 3),
    "exp(cos x) on [0, 2pi]": (lambda x: A.exp(A.cos(x)), lambda x, an: x.cos().exp(),
                               lambda x: math.exp(math.cos(x)), 0, vn.Interval(2) * vn.pi(),
                               2 * mpmath.pi * mpmath.besseli(0, 1)),
}


# The sech test at 1e-13 (its target); the others at 1e-12 absolute (1e-13 for exp(cos x), whose integral
# near 8 makes 1e-12 relative).
TOL = {"sech test on [0, 1]": 1e-13, "exp(cos x) on [0, 2pi]": 1e-13}


def integral_table():
    print("| integral | varnelo time | varnelo width | contains | flint time | flint width | ratio flint/varnelo "
          "| quad time | quad actual error | quad claimed error |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, (f, fl, ff, a, b, exact) in INTEGRALS.items():
        F = vn.Function(f, 1)
        t_v, r = best(lambda: vn.integrate(F, a, b, tol=TOL.get(name, 1e-12)))
        inside = mpmath.mpf(r.lo) <= exact <= mpmath.mpf(r.hi)
        b_float = b if not isinstance(b, vn.Interval) else float(b.mid)
        if flint is not None:
            flint.ctx.prec = 53
            b_flint = flint.acb(b_float) if not isinstance(b, vn.Interval) else 2 * flint.arb.pi()
            t_f, rf = best(lambda: flint.acb.integral(fl, flint.acb(a), b_flint))
            flint_cells = f"{t_f * 1e3:.2f} ms | {2 * float(rf.real.rad()):.1e} | {t_f / t_v:.1f}"
        else:
            flint_cells = "missing | | "
        if quad is not None:
            with warnings.catch_warnings(), np.errstate(over="ignore"):
                warnings.simplefilter("ignore")
                t_q, (q, err) = best(lambda: quad(ff, a, b_float, epsabs=1e-13, epsrel=1e-13))
            quad_cells = f"{t_q * 1e3:.2f} ms | {float(abs(q - exact)):.1e} | {err:.1e}"
        else:
            quad_cells = "missing | |"
        print(f"| {name} | {t_v * 1e3:.2f} ms | {r.wid:.1e} | {inside} | {flint_cells} | {quad_cells} |")


def fifty_nodes(x):
    """A function of one variable recorded as 50 nodes: products, quotients and elementary functions."""
    y = x
    for k in range(3):
        y = A.sin(y) * A.exp(-0.25 * y) + A.sqrt(1 + y * y) / (2 + A.cos(x + k)) - A.atan(y) * x
    return y + A.tan(x)


def fifty_nodes_flint(x):
    y = x
    for k in range(3):
        y = y.sin() * (-0.25 * y).exp() + (1 + y * y).sqrt() / (2 + (x + k).cos()) - y.atan() * x
    return y + x.tan()


def taylor_table():
    F = vn.Function(fifty_nodes, 1)
    rng = np.random.default_rng(1)
    print(f"\nTaylor coefficients of a {len(F._tape)}-node function, microseconds per interval "
          "(CPU time, best of 5; all hardware threads for large N)\n")
    print("| order | N = 1 | N = 3 | N = 100 | N = 10^4 | flint arb_series (one point) |")
    print("|---|---|---|---|---|---|")
    for order in (10, 30):
        cells = []
        for n in (1, 3, 100, 10_000):
            c = rng.uniform(-1, 1, n)
            w = rng.uniform(0, 1e-3, n)
            xs = vn.IntervalArray(c - w, c + w)
            t, _ = best(lambda: F.taylor(xs, order))
            cells.append(f"{t / n * 1e6:.1f}")
        if flint is not None:
            flint.ctx.prec = 53
            flint.ctx.cap = order + 1
            x = flint.arb_series([0.3, 1], prec=order + 1)
            t, _ = best(lambda: fifty_nodes_flint(x))
            cells.append(f"{t * 1e6:.1f}")
        else:
            cells.append("missing")
        print(f"| {order} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    integral_table()
    taylor_table()
