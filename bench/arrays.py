"""Interval arrays: ns per element against crival and NumPy float64, in one process.

    python bench/arrays.py [--n 1000000] [--repeat 7]

Rows: add, mul, div, sqrt, exp, log, sin, pown (x**3), a decorated add and a
decorated exp, and the sweep bounding x*(x-1)*sin(x) + exp(-x) over n pieces of
[0, 10] (pieces, evaluation and hull). Floors: NumPy's float64 operation on one
endpoint array, and for exp, log and sin two CORE-MATH calls per element (a
small C loop compiled here and linked against the cr_* symbols that
varnelo._core exports). Operands are random, so no branch predictor learns them.
Needs a C compiler for the CORE-MATH floor and the bench extra (crival) for
the peer column; a missing one leaves its column empty.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np

import varnelo as vn
from varnelo import DecoratedIntervalArray, IntervalArray

try:
    import ival  # crival
except ImportError:  # pragma: no cover - optional peer
    ival = None

FLOOR_SOURCE = r"""
double cr_exp(double); double cr_log(double); double cr_sin(double);
#define TWO_CALLS(name, f) \
    void name(const double* lo, const double* hi, double* a, double* b, long n) { \
        for (long i = 0; i < n; ++i) { a[i] = f(lo[i]); b[i] = f(hi[i]); } }
TWO_CALLS(two_exp, cr_exp)
TWO_CALLS(two_log, cr_log)
TWO_CALLS(two_sin, cr_sin)
"""


def coremath_floors():
    """Two cr_* calls per element, from C, or None without a compiler."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        return None
    ctypes.CDLL(vn._core.__file__, mode=ctypes.RTLD_GLOBAL)
    tmp = tempfile.mkdtemp()
    src, lib = os.path.join(tmp, "floor.c"), os.path.join(tmp, "floor.so")
    with open(src, "w") as f:
        f.write(FLOOR_SOURCE)
    subprocess.run([cc, "-O2", "-shared", "-fPIC", src, "-o", lib], check=True)
    return ctypes.CDLL(lib)


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def operands(rng, n, lo, hi, width):
    a = rng.uniform(lo, hi, n)
    return a, a + rng.uniform(0, width, n)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    n, repeat = args.n, args.repeat
    rng = np.random.default_rng(1788)

    general = operands(rng, n, -10, 10, 1.0)
    divisor = operands(rng, n, 0.5, 10, 1.0)
    positive = operands(rng, n, 0.1, 100, 1.0)
    exponent = operands(rng, n, -20, 20, 0.01)
    angle = operands(rng, n, -100, 100, 0.01)

    def ours(pair):
        return IntervalArray(*pair)

    def theirs(pair):
        return ival.Interval(*pair) if ival else None

    floors_c = coremath_floors()

    def c_floor(name, pair):
        if floors_c is None:
            return None
        lo, hi = pair
        a, b = np.empty(n), np.empty(n)
        ptr = ctypes.POINTER(ctypes.c_double)
        args_c = [x.ctypes.data_as(ptr) for x in (lo, hi, a, b)] + [ctypes.c_long(n)]
        fn = getattr(floors_c, "two_" + name)
        return lambda: fn(*args_c)

    x, y = ours(general), ours(divisor)
    p, e, s = ours(positive), ours(exponent), ours(angle)
    dx, dy, de = DecoratedIntervalArray(x), DecoratedIntervalArray(y), DecoratedIntervalArray(e)
    cx, cy, cp, ce, cs = (theirs(v) for v in (general, divisor, positive, exponent, angle))
    g0, d0, p0, e0, s0 = general[0], divisor[0], positive[0], exponent[0], angle[0]

    rows = [
        ("add", lambda: x + y, (lambda: cx + cy) if ival else None, lambda: np.add(g0, d0), None),
        ("mul", lambda: x * y, (lambda: cx * cy) if ival else None, lambda: np.multiply(g0, d0), None),
        ("div", lambda: x / y, (lambda: cx / cy) if ival else None, lambda: np.divide(g0, d0), None),
        ("sqrt", lambda: vn.array.sqrt(p), (lambda: ival.sqrt(cp)) if ival else None, lambda: np.sqrt(p0), None),
        ("exp", lambda: vn.array.exp(e), (lambda: ival.exp(ce)) if ival else None, lambda: np.exp(e0),
         c_floor("exp", exponent)),
        ("log", lambda: vn.array.log(p), (lambda: ival.log(cp)) if ival else None, lambda: np.log(p0),
         c_floor("log", positive)),
        ("sin", lambda: vn.array.sin(s), (lambda: ival.sin(cs)) if ival else None, lambda: np.sin(s0),
         c_floor("sin", angle)),
        ("pown x^3", lambda: x**3, (lambda: ival.pown(cx, 3)) if ival else None, lambda: np.power(g0, 3), None),
        ("decorated add", lambda: dx + dy, None, lambda: np.add(g0, d0), None),
        ("decorated exp", lambda: vn.array.exp(de), None, lambda: np.exp(e0), None),
    ]

    def sweep_ours():
        pieces = IntervalArray.subdivide(0, 10, n)
        return (pieces * (pieces - 1) * vn.array.sin(pieces) + vn.array.exp(-pieces)).hull()

    def sweep_theirs():
        cuts = np.linspace(0.0, 10.0, n + 1)
        pieces = ival.Interval(cuts[:-1], cuts[1:])
        f = pieces * (pieces - 1) * ival.sin(pieces) + ival.exp(-pieces)
        return np.min(f.lo), np.max(f.hi)

    def sweep_numpy():
        t = np.linspace(0.0, 10.0, n + 1)
        return np.max(t * (t - 1) * np.sin(t) + np.exp(-t))

    head = f"{'operation':<15}{'varnelo':>9}{'crival':>9}{'ratio':>8}{'NumPy':>8}{'x NumPy':>9}{'2 cr_*':>8}{'x 2 cr_*':>10}"
    print(f"n = {n}, best of {repeat}, ns per element; ratio = varnelo / crival")
    print(head)
    ours_ns = {}
    for name, f_ours, f_theirs, f_numpy, f_cr in rows:
        t_ours = best(f_ours, repeat) / n * 1e9
        ours_ns[name] = t_ours
        t_theirs = best(f_theirs, repeat) / n * 1e9 if f_theirs else None
        t_numpy = best(f_numpy, repeat) / n * 1e9
        t_cr = best(f_cr, repeat) / n * 1e9 if f_cr else None
        print(f"{name:<15}{t_ours:>9.2f}" + (f"{t_theirs:>9.2f}{t_ours / t_theirs:>8.2f}" if t_theirs else " " * 17)
              + f"{t_numpy:>8.2f}{t_ours / t_numpy:>9.2f}"
              + (f"{t_cr:>8.2f}{t_ours / t_cr:>10.2f}" if t_cr else ""))
    t_ours = best(sweep_ours, max(3, repeat // 2)) * 1e3
    t_theirs = best(sweep_theirs, max(3, repeat // 2)) * 1e3 if ival else None
    t_numpy = best(sweep_numpy, max(3, repeat // 2)) * 1e3
    print(f"{'sweep (ms)':<15}{t_ours:>9.1f}" + (f"{t_theirs:>9.1f}{t_ours / t_theirs:>8.2f}" if t_theirs else " " * 17)
          + f"{t_numpy:>8.1f}{t_ours / t_numpy:>9.2f}")
    print(f"decorated / bare: add {ours_ns['decorated add'] / ours_ns['add']:.2f}, "
          f"exp {ours_ns['decorated exp'] / ours_ns['exp']:.2f}")
    print(f"threads available: {os.cpu_count()}")


if __name__ == "__main__":
    main()
