"""Interval arrays against crival and NumPy float64, in one process. Not a test.

    python bench/arrays.py [--repeat 7] [--large 1000000] [--markdown]

Two tables. Per call, in microseconds, at 1, 3, 10, 100 and 10^4 elements: every
call runs over 16 sets of random operands in turn (signs, magnitudes and widths
vary, so no branch predictor learns them); the process's CPU time (every
thread's), best of the repeats, so that waiting for a processor shared with
other jobs is not counted. Per element, in nanoseconds, at 10^6 elements
(--large): wall time, best of the repeats, where the loops may split across
threads. Rows: add, mul,
div, exp, sin, a decorated add, hull(), sum(), construction from two float64
arrays, and the sweep bounding x*(x-1)*sin(x) + exp(-x) over n pieces of
[0, 10] (pieces, evaluation, hull); at 10^6 also sqrt, log, pown (x**3) and a
decorated exp. crival (module ival, the bench extra) offers add, mul, div, exp,
sin, construction and the sweep; NumPy's column is the float64 operation on one
endpoint array (for hull its min and max, for construction two copies). At 10^6
"2 cr_*" is a C loop making two CORE-MATH calls per element on one thread (a
small C file compiled here against the cr_* symbols varnelo._core exports).
"""

from __future__ import annotations

import argparse
import ctypes
import os
import platform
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

SIZES = (1, 3, 10, 100, 10_000)
SETS = 16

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


def ends(rng, n, lo, hi, width):
    a = rng.uniform(lo, hi, n)
    return a, a + rng.uniform(0, width, n)


KINDS = {"general": (-10, 10, 1.0), "divisor": (0.5, 10, 1.0), "positive": (0.1, 100, 1.0),
         "exponent": (-20, 20, 0.01), "angle": (-100, 100, 0.01)}


class Operands:
    """One set of random operands of n elements, for each library."""

    def __init__(self, rng, n):
        self.n = n
        self.pairs = {k: ends(rng, n, *v) for k, v in KINDS.items()}
        self.ours = {k: IntervalArray(*p) for k, p in self.pairs.items()}
        self.decorated = {k: DecoratedIntervalArray(a) for k, a in self.ours.items()}
        self.theirs = {k: ival.Interval(*p) for k, p in self.pairs.items()} if ival else {}


def sweep_ours(n):
    x = IntervalArray.subdivide(0, 10, n)
    return (x * (x - 1) * np.sin(x) + np.exp(-x)).hull()


def sweep_theirs(n):
    cuts = np.linspace(0.0, 10.0, n + 1)
    x = ival.Interval(cuts[:-1], cuts[1:])
    f = x * (x - 1) * ival.sin(x) + ival.exp(-x)
    return np.min(f.lo), np.max(f.hi)


def sweep_numpy(n):
    t = np.linspace(0.0, 10.0, n + 1)
    return np.max(t * (t - 1) * np.sin(t) + np.exp(-t))


# name -> (varnelo, crival or None, NumPy float64), each a function of one Operands.
ROWS = {
    "add": (lambda o: o.ours["general"] + o.ours["divisor"], lambda o: o.theirs["general"] + o.theirs["divisor"],
            lambda o: o.pairs["general"][0] + o.pairs["divisor"][0]),
    "mul": (lambda o: o.ours["general"] * o.ours["divisor"], lambda o: o.theirs["general"] * o.theirs["divisor"],
            lambda o: o.pairs["general"][0] * o.pairs["divisor"][0]),
    "div": (lambda o: o.ours["general"] / o.ours["divisor"], lambda o: o.theirs["general"] / o.theirs["divisor"],
            lambda o: o.pairs["general"][0] / o.pairs["divisor"][0]),
    "sqrt": (lambda o: np.sqrt(o.ours["positive"]), lambda o: ival.sqrt(o.theirs["positive"]),
             lambda o: np.sqrt(o.pairs["positive"][0])),
    "exp": (lambda o: np.exp(o.ours["exponent"]), lambda o: ival.exp(o.theirs["exponent"]),
            lambda o: np.exp(o.pairs["exponent"][0])),
    "log": (lambda o: np.log(o.ours["positive"]), lambda o: ival.log(o.theirs["positive"]),
            lambda o: np.log(o.pairs["positive"][0])),
    "sin": (lambda o: np.sin(o.ours["angle"]), lambda o: ival.sin(o.theirs["angle"]),
            lambda o: np.sin(o.pairs["angle"][0])),
    "pown x^3": (lambda o: o.ours["general"] ** 3, lambda o: ival.pown(o.theirs["general"], 3),
                 lambda o: np.power(o.pairs["general"][0], 3)),
    "decorated add": (lambda o: o.decorated["general"] + o.decorated["divisor"], None,
                      lambda o: o.pairs["general"][0] + o.pairs["divisor"][0]),
    "decorated exp": (lambda o: np.exp(o.decorated["exponent"]), None, lambda o: np.exp(o.pairs["exponent"][0])),
    "hull()": (lambda o: o.ours["general"].hull(), None,
               lambda o: (o.pairs["general"][0].min(), o.pairs["general"][1].max())),
    "sum()": (lambda o: o.ours["general"].sum(), None, lambda o: o.pairs["general"][0].sum()),
    "from two arrays": (lambda o: IntervalArray(*o.pairs["general"]), lambda o: ival.Interval(*o.pairs["general"]),
                        lambda o: (o.pairs["general"][0].copy(), o.pairs["general"][1].copy())),
    "sweep": (lambda o: sweep_ours(o.n), lambda o: sweep_theirs(o.n), lambda o: sweep_numpy(o.n)),
}
PER_CALL_ROWS = ["add", "mul", "div", "exp", "sin", "decorated add", "hull()", "sum()", "from two arrays", "sweep"]
LARGE_ROWS = list(ROWS)


def best_per_call(f, sets, repeat, budget=0.005, clock=time.process_time):
    """Best seconds per call of f over the operand sets in turn, by `clock`."""
    loops = 1
    while True:  # enough passes over the sets for about `budget` seconds a repeat
        t = clock()
        for _ in range(loops):
            for o in sets:
                f(o)
        elapsed = clock() - t
        if elapsed > budget / 4 or loops > 1 << 20:
            break
        loops *= 4
    best = elapsed
    for _ in range(repeat - 1):
        t = clock()
        for _ in range(loops):
            for o in sets:
                f(o)
        best = min(best, clock() - t)
    return best / (loops * len(sets))


def table(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(lines)


def number(v, digits=2):
    return "" if v is None else f"{v:.{digits}f}"


def per_call_table(repeat):
    rng = np.random.default_rng(1788)
    sets = {n: [Operands(rng, n) for _ in range(SETS if n <= 100 else 4)] for n in SIZES}
    head = ["operation"] + [f"{n} {kind}" for n in SIZES for kind in ("varnelo", "crival", "ratio", "NumPy")]
    rows, worst = [], {}
    for name in PER_CALL_ROWS:
        ours, theirs, floats = ROWS[name]
        row = [name]
        for n in SIZES:
            t_ours = best_per_call(ours, sets[n], repeat) * 1e6
            t_theirs = best_per_call(theirs, sets[n], repeat) * 1e6 if theirs and ival else None
            t_numpy = best_per_call(floats, sets[n], repeat) * 1e6
            ratio = t_ours / t_theirs if t_theirs else None
            if ratio:
                worst[name] = max(worst.get(name, 0), ratio)
            row += [number(t_ours), number(t_theirs), number(ratio), number(t_numpy)]
        rows.append(row)
    return head, rows, worst


def large_table(n, repeat):
    rng = np.random.default_rng(1789)
    o = [Operands(rng, n)]
    floors_c = coremath_floors()
    head = ["operation", "varnelo", "crival", "ratio", "NumPy", "x NumPy", "2 cr_*", "x 2 cr_*"]
    rows = []
    for name in LARGE_ROWS:
        ours, theirs, floats = ROWS[name]
        scale = 1e3 if name == "sweep" else 1e9 / n  # ms for the sweep, ns per element otherwise
        wall = {"budget": 0, "clock": time.perf_counter}
        t_ours = best_per_call(ours, o, repeat, **wall) * scale
        t_theirs = best_per_call(theirs, o, repeat, **wall) * scale if theirs and ival else None
        t_numpy = best_per_call(floats, o, repeat, **wall) * scale
        t_cr = None
        cr = {"exp": "exponent", "log": "positive", "sin": "angle"}.get(name)
        if cr and floors_c is not None:
            lo, hi = o[0].pairs[cr]
            a, b = np.empty(n), np.empty(n)
            ptr = ctypes.POINTER(ctypes.c_double)
            args = [x.ctypes.data_as(ptr) for x in (lo, hi, a, b)] + [ctypes.c_long(n)]
            fn = getattr(floors_c, "two_" + name)
            t_cr = best_per_call(lambda _: fn(*args), o, repeat, **wall) * scale
        rows.append([name + (" (ms)" if name == "sweep" else ""), number(t_ours), number(t_theirs),
                     number(t_ours / t_theirs if t_theirs else None), number(t_numpy), number(t_ours / t_numpy),
                     number(t_cr), number(t_ours / t_cr if t_cr else None)])
    return head, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=25)
    parser.add_argument("--large", type=int, default=1_000_000)
    args = parser.parse_args()
    print(f"{platform.processor() or platform.machine()}; Python {platform.python_version()}; NumPy {np.__version__}; "
          f"varnelo {vn.__version__}, loops {vn._array.loops_variant()}, CORE-MATH {vn.coremath_variant()}; "
          f"crival {'absent' if ival is None else getattr(ival, 'version', '?')}; load {os.getloadavg()[0]:.1f}")
    print(f"\nPer call, microseconds of process CPU time (best of {args.repeat}, over {SETS} operand sets):\n")
    head, rows, worst = per_call_table(args.repeat)
    print(table(head, rows))
    print("\nlargest ratio to crival from 1 to 10^4 elements: "
          + ", ".join(f"{k} {v:.2f}" for k, v in worst.items()))
    print(f"\nAt {args.large} elements, ns per element of wall time (the sweep in ms), best of {args.repeat}:\n")
    head, rows = large_table(args.large, args.repeat)
    print(table(head, rows))
    print(f"\nthreads available: {os.cpu_count()}")


if __name__ == "__main__":
    main()
