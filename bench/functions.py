"""Functions of several variables: F(boxes), F.jacobian, F.contract and pave, beside their peers.

Run after `pip install '.[bench]'` (which brings Codac 2 from PyPI); GNU Octave's
interval package is used when `octave` with `pkg load interval` works
(Debian: apt-get install octave octave-interval). A peer that is missing is
skipped and said so.

    python bench/functions.py [--octave]     # prints the tables (Markdown)

Per-box figures: N = 10^5 random boxes (random centres and widths, so no
branch predictor learns them), one process, best of REPEATS rounds in which
every measured call runs once in turn (so that a load which comes and goes
weighs on all of them alike). "arrays" runs f itself on interval arrays (one
array per variable); "sum of ops" replays the tape node by node with the
varnelo.array function of each node on the same values and adds the best time
of each call. Small sizes give wall-clock microseconds per call. The table
comes twice: in wall-clock time, and in the CPU time of all the process's
threads, which a machine busy with other work does not stretch (there the
best of several wall-clock times favours short calls, such as the single
operations that are summed, over one long call).

Octave's fsolve takes minutes per set: it runs once, at eps 0.01 only, and
only with --octave.
"""

from __future__ import annotations

import math
import os
import platform
import shutil
import subprocess
import sys
import time

import numpy as np

import varnelo as vn
from varnelo import Function, Interval, IntervalArray

N = 100_000
REPEATS = 9


def best(fn, repeats=REPEATS):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


# ---------------------------------------------------------------- functions

def ellipse(x):
    return x[0] ** 2 + 4 * x[1] ** 2 - 4


MU1, MU2, ALPHA = vn.pi() / 10, vn.pi() / 5, 5
D1, D2 = vn.exp(-2 * MU1), vn.exp(-2 * MU2)
C1, C2 = (1 - D1) / (2 * MU1), (1 - D2) / (2 * MU2)


def smiley_chun_g(x):
    a = x[2] - ALPHA * np.sin(x[0]) * np.cos(x[1])
    b = x[3] - ALPHA * np.cos(x[0]) * np.sin(x[1])
    return [C1 * a + x[0], C2 * b + x[1], D1 * a, D2 * b]


def smiley_chun(x):
    g = smiley_chun_g(smiley_chun_g(x))
    return [g[i] - x[i] for i in range(4)]


def sin_sum(x):
    s = np.sin(x[0]) * x[0]
    for i in range(1, 10):
        s = s + np.sin(x[i]) * x[i]
    return s


CASES = [
    ("x^2 + 4y^2 - 4", ellipse, 2, [(-3, 3)] * 2),
    ("Smiley-Chun 5.5: g(g(x)) - x", smiley_chun, 4, [(-1.02 * math.pi, 1.02 * math.pi)] * 2 + [(-math.pi / 2, math.pi / 2)] * 2),
    ("sum sin(x_i) x_i, 10-D", sin_sum, 10, [(-5, 5)] * 10),
]


def random_boxes(domain, count, rng):
    lo, hi = [], []
    for a, b in domain:
        centre = rng.uniform(a, b, count)
        half = rng.uniform(0, (b - a) / 20, count)
        lo.append(np.maximum(a, centre - half))
        hi.append(np.minimum(b, centre + half))
    return np.array(lo).T.copy(), np.array(hi).T.copy()


def node_calls(F, lo, hi):
    """The varnelo.array call of every node of F's tape, each on its own values (the values of its operands)."""
    values, calls = [], []
    for name, args, exponent, c_lo, c_hi, _ in F._tape.nodes():
        if name == "input":
            values.append(IntervalArray(lo[:, exponent].copy(), hi[:, exponent].copy()))
            continue
        if name == "constant":
            values.append(Interval(c_lo, c_hi))
            continue
        fn = getattr(vn.array, name)
        operands = [values[a] for a in args]
        call = (lambda fn=fn, x=operands[0], e=exponent: fn(x, e)) if name == "pown" else \
            (lambda fn=fn, xs=operands: fn(*xs))
        calls.append(call)
        values.append(call())
    return calls


def interleaved(calls, rounds, clock=None):
    """The best time of each call over rounds in which every call runs once, in turn: a load that comes and
    goes (other processes' builds) then weighs on all of them alike. clock: time.perf_counter (wall-clock,
    the default) or time.process_time (CPU time of all the process's threads, which a busy machine does not
    stretch by descheduling them)."""
    clock = clock or time.perf_counter
    times = [math.inf] * len(calls)
    for _ in range(rounds):
        for k, call in enumerate(calls):
            t = clock()
            call()
            times[k] = min(times[k], clock() - t)
    return times


def function_rows(clock=time.perf_counter):
    rng = np.random.default_rng(1)
    rows = []
    for title, f, n, domain in CASES:
        F = Function(f, n)
        lo, hi = random_boxes(domain, N, rng)
        boxes = IntervalArray(lo, hi)
        columns = IntervalArray(lo.T.copy(), hi.T.copy())
        target = [0] * F.m
        ops = node_calls(F, lo, hi)
        times = interleaved([lambda: F(boxes), lambda: F.jacobian(boxes), lambda: F.contract(boxes, target),
                             lambda: f(columns)] + ops, REPEATS, clock)
        t_eval, t_jac, t_contract, t_arrays = times[:4]
        t_ops = sum(times[4:])
        small = []
        for count in (1, 3, 100):
            b = IntervalArray(lo[:count], hi[:count])
            small.append(best(lambda: F(b), 200) * 1e6)
        rows.append((title, n, F.m, len(F._tape), t_eval, t_jac, t_contract, t_arrays, t_ops, small))
    return rows


# ---------------------------------------------------------------- paving

PAVINGS = [
    ("ring 1 <= x^2 + y^2 <= 2", "sqr(x[0]) + sqr(x[1])", "x(1).^2 + x(2).^2", lambda x: x[0] ** 2 + x[1] ** 2, (1, 2), 0.01),
    ("ring 1 <= x^2 + y^2 <= 2", "sqr(x[0]) + sqr(x[1])", "x(1).^2 + x(2).^2", lambda x: x[0] ** 2 + x[1] ** 2, (1, 2), 0.001),
    ("x^2 + y^2 + xy in [2, 3]", "sqr(x[0]) + sqr(x[1]) + x[0] * x[1]", "x(1).^2 + x(2).^2 + x(1).*x(2)",
     lambda x: x[0] ** 2 + x[1] ** 2 + x[0] * x[1], (2, 3), 0.01),
    ("x^2 + y^2 + xy in [2, 3]", "sqr(x[0]) + sqr(x[1]) + x[0] * x[1]", "x(1).^2 + x(2).^2 + x(1).*x(2)",
     lambda x: x[0] ** 2 + x[1] ** 2 + x[0] * x[1], (2, 3), 0.001),
]


def varnelo_pave(f, target, eps):
    F = Function(f, 2)
    result = []
    t = best(lambda: result.append(vn.pave(F, [(-2, 2), (-2, 2)], target, eps)), 3)
    p = result[-1]
    return t, p.inner.shape[0], p.boundary.shape[0]


def codac_pave(expression, target, eps):
    try:
        import codac
    except ImportError:
        return None
    x = codac.VectorVar(2)
    f = codac.AnalyticFunction([x], eval(expression, {"sqr": codac.sqr, "x": x}))
    sep = codac.SepInverse(f, codac.Interval(*target))
    box = codac.IntervalVector([[-2, 2], [-2, 2]])
    result = []
    t = best(lambda: result.append(codac.pave(box, sep, eps)), 3)
    p = result[-1]
    return t, len(p.boxes(codac.PavingInOut.inner)), len(p.boxes(codac.PavingInOut.bound))


def octave_available():
    if shutil.which("octave") is None:
        return False
    r = subprocess.run(["octave", "--no-gui", "--quiet", "--eval", "pkg load interval; disp(1)"], capture_output=True,
                       text=True)
    return r.returncode == 0


def octave_pave(expression, target, eps):
    script = (
        "pkg load interval; "
        f"f = @(x) {expression}; "
        "x0 = infsup([-2; -2], [2; 2]); "
        f"y = infsup({target[0]}, {target[1]}); "
        f"opt = optimset('TolX', {eps}); "
        "best = inf; "
        "tic; [x, paving, inner] = fsolve(f, x0, y, opt); best = toc; "
        "printf('%.6f %d %d\\n', best, sum(inner), sum(!inner));"
    )
    r = subprocess.run(["octave", "--no-gui", "--quiet", "--eval", script], capture_output=True, text=True)
    if r.returncode != 0 or len(r.stdout.split()) < 3:
        return None
    t, inner, boundary = r.stdout.split()[-3:]
    return float(t), int(inner), int(boundary)


def pave_rows():
    rows = []
    octave = "--octave" in sys.argv and octave_available()
    for title, codac_expr, octave_expr, f, target, eps in PAVINGS:
        ours = varnelo_pave(f, target, eps)
        codac_result = codac_pave(codac_expr, target, eps)
        # Octave takes over a minute per run at eps 0.01 here: one run, and none at 0.001.
        octave_result = octave_pave(octave_expr, target, eps) if octave and eps >= 0.01 else None
        rows.append((title, eps, ours, codac_result, octave_result))
    return rows, octave


def main():
    import varnelo._function as function_module

    print(f"Machine: {platform.processor() or platform.machine()}, {os.cpu_count()} cores; Python "
          f"{platform.python_version()}; varnelo {vn.__version__}; module {function_module._solve.__name__}")
    print()
    for clock, what in ((time.perf_counter, "wall-clock"), (time.process_time, "CPU time of all threads")):
        print(f"F(boxes), F.jacobian, F.contract at N = {N}, ns per box, {what} (best of {REPEATS} interleaved "
              "rounds):")
        print()
        print("| function | n | m | nodes | F(boxes) | jacobian | contract | f on arrays | sum of ops | F / sum of ops "
              "| jacobian / F | F at N=1, 3, 100 (us per call) |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|")
        for title, n, m, nodes, t_eval, t_jac, t_contract, t_arrays, t_ops, small in function_rows(clock):
            per = lambda t: t / N * 1e9
            print(f"| {title} | {n} | {m} | {nodes} | {per(t_eval):.1f} | {per(t_jac):.1f} | {per(t_contract):.1f} | "
                  f"{per(t_arrays):.1f} | {per(t_ops):.1f} | {t_eval / t_ops:.2f} | {t_jac / t_eval:.2f} (target {n + 2}) "
                  "| " + ", ".join(f"{s:.1f}" for s in small) + " |")
        print()
    rows, octave = pave_rows()
    try:
        from importlib.metadata import version
        codac_version = version("codac")
    except Exception:
        codac_version = "not installed (skipped)"
    print(f"pave on [-2, 2]^2: ms (inner, boundary boxes); Codac {codac_version}; "
          f"Octave interval: {'yes' if octave else 'not run (--octave) or not installed'}")
    print()
    print("| set | eps | varnelo | Codac pave(SepInverse) | Octave fsolve | Codac / varnelo | Octave / varnelo |")
    print("|---|---|---|---|---|---|---|")
    fmt = lambda r: "skipped" if r is None else f"{r[0] * 1e3:.1f} ({r[1]}, {r[2]})"
    ratio = lambda r, ours: "" if r is None else f"{r[0] / ours[0]:.1f}"
    for title, eps, ours, codac_result, octave_result in rows:
        print(f"| {title} | {eps} | {fmt(ours)} | {fmt(codac_result)} | {fmt(octave_result)} | "
              f"{ratio(codac_result, ours)} | {ratio(octave_result, ours)} |")


if __name__ == "__main__":
    sys.exit(main())
