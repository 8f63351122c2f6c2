"""Certified global minima: time, width of the value and boxes, beside intvalpy and GNU Octave, in one run.

    python bench/minimize.py [--repeat 5] [--tol 1e-9] [--intvalpy-iterations 20000]
                             [--octave-iterations 1000] [--no-octave]

Problems: the six-hump camel, Goldstein-Price, Rosenbrock (n = 2, 5, 10),
Griewank (n = 2, 5, 10), Rastrigin (n = 2, 5), and x + y on the unit disk.
varnelo.minimize runs on the plain Python function (recording included), with
tol; each peer runs where it applies (neither takes constraints) at the same
tolerance, as an absolute width tol * max(1, |f*|): intvalpy's globopt (PyPI
intvalpy; its own stopping test is the width of f over its best box) capped at
--intvalpy-iterations bisections, and the interval package's fminsearch of GNU
Octave (Debian octave-interval; TolFun) capped at --octave-iterations, in one
octave-cli process timed by its own tic/toc and cputime. A peer that is not
installed is skipped. A peer "finishes" where it reaches the tolerance before
its cap with f* in its enclosure.

Times: wall and process CPU in ms, best of --repeat runs for varnelo, one run
for the peers. Boxes: boxes evaluated (varnelo), function evaluations on
boxes (intvalpy), iterations, each cutting one box in two (Octave).
"""

from __future__ import annotations

import argparse
import math
import os
import re
import shutil
import subprocess
import tempfile
import time

import numpy as np

import varnelo as vn

try:
    import intvalpy as ip
except ImportError:  # pragma: no cover - optional peer
    ip = None


class Problem:
    def __init__(self, name, n, side, minimum, python, octave, constraint=None):
        self.name, self.n, self.side, self.minimum = name, n, side, minimum
        self.python = python          # f(x, m): m holds cos, sqrt and pi for the library at hand
        self.octave = octave          # the body of an Octave anonymous function of x
        self.constraint = constraint  # g(x) <= 0, for varnelo alone


def camel(x, m):
    a, b = x[0], x[1]
    return (4 - 2.1 * a**2 + a**4 / 3) * a**2 + a * b + (-4 + 4 * b**2) * b**2


def goldstein_price(x, m):
    a, b = x[0], x[1]
    return ((1 + (a + b + 1) ** 2 * (19 - 14 * a + 3 * a**2 - 14 * b + 6 * a * b + 3 * b**2))
            * (30 + (2 * a - 3 * b) ** 2 * (18 - 32 * a + 12 * a**2 + 48 * b - 36 * a * b + 27 * b**2)))


def rosenbrock(x, m):
    n = len(x)
    return sum(100 * (x[i + 1] - x[i] ** 2) ** 2 + (1 - x[i]) ** 2 for i in range(n - 1))


def griewank(x, m):
    n = len(x)
    p = 1
    for i in range(n):
        p = p * m.cos(x[i] / math.sqrt(i + 1))
    return 1 + sum(x[i] ** 2 for i in range(n)) / 4000 - p


def rastrigin(x, m):
    n = len(x)
    return 10 * n + sum(x[i] ** 2 - 10 * m.cos(2 * m.pi * x[i]) for i in range(n))


def octave_sum(n, term):
    return " + ".join(term(i) for i in range(1, n + 1))


PROBLEMS = [
    Problem("six-hump camel", 2, (-3, 3), -1.0316284534898774, camel,
            "(4 - 2.1 .* x(1).^2 + x(1).^4 ./ 3) .* x(1).^2 + x(1) .* x(2) + (-4 + 4 .* x(2).^2) .* x(2).^2"),
    Problem("Goldstein-Price", 2, (-2, 2), 3.0, goldstein_price,
            "(1 + (x(1) + x(2) + 1).^2 .* (19 - 14 .* x(1) + 3 .* x(1).^2 - 14 .* x(2) + 6 .* x(1) .* x(2)"
            " + 3 .* x(2).^2)) .* (30 + (2 .* x(1) - 3 .* x(2)).^2 .* (18 - 32 .* x(1) + 12 .* x(1).^2"
            " + 48 .* x(2) - 36 .* x(1) .* x(2) + 27 .* x(2).^2))"),
]
for _n in (2, 5, 10):
    PROBLEMS.append(Problem(f"Rosenbrock n={_n}", _n, (-5, 10), 0.0, rosenbrock, octave_sum(
        _n - 1, lambda i: f"100 .* (x({i + 1}) - x({i}).^2).^2 + (1 - x({i})).^2")))
for _n in (2, 5, 10):
    PROBLEMS.append(Problem(f"Griewank n={_n}", _n, (-600, 600), 0.0, griewank,
                            "1 + (" + octave_sum(_n, lambda i: f"x({i}).^2") + ") ./ 4000 - "
                            + " .* ".join(f"cos(x({i}) ./ sqrt({i}))" for i in range(1, _n + 1))))
for _n in (2, 5):
    PROBLEMS.append(Problem(f"Rastrigin n={_n}", _n, (-5.12, 5.12), 0.0, rastrigin, f"{10 * _n} + " + octave_sum(
        _n, lambda i: f"x({i}).^2 - 10 .* cos(2 .* pi .* x({i}))")))
PROBLEMS.append(Problem("x + y on the unit disk", 2, (-2, 2), -math.sqrt(2), lambda x, m: x[0] + x[1], None,
                        constraint=lambda x: x[0] ** 2 + x[1] ** 2 - 1))


class VarneloMath:
    cos = staticmethod(np.cos)
    pi = vn.pi()


class IntvalpyMath:
    cos = staticmethod(ip.cos) if ip else None
    pi = math.pi


def run_varnelo(p, tol, repeat):
    def call():
        g = [lambda x: p.constraint(x)] if p.constraint else ()
        return vn.minimize(lambda x: p.python(x, VarneloMath), [p.side] * p.n, constraints=g, tol=tol)

    wall, cpu = math.inf, math.inf
    for _ in range(repeat):
        w, c = time.perf_counter(), time.process_time()
        r = call()
        wall, cpu = min(wall, time.perf_counter() - w), min(cpu, time.process_time() - c)
    return {"wall": wall * 1e3, "cpu": cpu * 1e3, "width": r.value.wid, "boxes": r.boxes_processed,
            "finished": r.complete and r.value.wid <= max(tol, tol * abs(p.minimum)),
            "contains": r.value.lo <= p.minimum <= r.value.hi}


def run_intvalpy(p, tol, iterations):
    calls = [0]

    def f(x):
        calls[0] += 1
        return p.python(x, IntvalpyMath)

    x0 = ip.Interval([list(p.side)] * p.n)
    w, c = time.perf_counter(), time.process_time()
    _, fval = ip.globopt(f, x0, tol=tol, maxiter=iterations)
    wall, cpu = time.perf_counter() - w, time.process_time() - c
    lo, hi = float(fval.a), float(fval.b)
    return {"wall": wall * 1e3, "cpu": cpu * 1e3, "width": hi - lo, "boxes": calls[0],
            "finished": hi - lo < tol and lo <= p.minimum <= hi, "contains": lo <= p.minimum <= hi}


def run_octave(problems, tols, iterations):
    """Octave's fminsearch on each problem in one octave-cli process; None where Octave is absent."""
    octave = shutil.which("octave-cli")
    if octave is None:
        return None
    lines = ["pkg load interval"]
    for k, (p, tol) in enumerate(zip(problems, tols)):
        lines += [
            f"f = @(x) {p.octave};",
            f"X0 = infsup({p.side[0]} .* ones({p.n}, 1), {p.side[1]} .* ones({p.n}, 1));",
            "t0 = cputime; tic;",
            f"[X, FVAL, iter] = fminsearch(f, X0, optimset('TolFun', {tol!r}, 'MaxIter', {iterations}));",
            "w = toc; c = cputime - t0;",
            f'printf("result {k} %.17g %.17g %d %.17g %.17g\\n", w, c, iter, inf(FVAL), sup(FVAL));',
        ]
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "bench_minimize.m")
        with open(script, "w") as out:
            out.write("\n".join(lines) + "\n")
        run = subprocess.run([octave, "-q", "--no-gui", script], capture_output=True, text=True)
    results = {}
    for m in re.finditer(r"^result (\d+) (\S+) (\S+) (\d+) (\S+) (\S+)$", run.stdout, re.M):
        k = int(m[1])
        p, tol = problems[k], tols[k]
        lo, hi, it = float(m[5]), float(m[6]), int(m[4])
        results[k] = {"wall": float(m[2]) * 1e3, "cpu": float(m[3]) * 1e3, "width": hi - lo, "boxes": it,
                      "finished": it < iterations and hi - lo < tol and lo <= p.minimum <= hi,
                      "contains": lo <= p.minimum <= hi}
    if not results:
        print("octave-cli ran without results (is octave-interval installed?):", run.stderr[-500:])
        return None
    return results


def cell(r):
    if r is None:
        return "n/a"
    mark = "" if r["finished"] else " (cap)"
    return f"{r['wall']:.1f} / {r['cpu']:.1f} ms, {r['width']:.1e}, {r['boxes']}{mark}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--tol", type=float, default=1e-9)
    parser.add_argument("--intvalpy-iterations", type=int, default=20000)
    parser.add_argument("--octave-iterations", type=int, default=1000)
    parser.add_argument("--no-octave", action="store_true")
    args = parser.parse_args()
    print(f"varnelo {vn.__version__}; intvalpy {'absent' if ip is None else getattr(ip, '__version__', '?')}; "
          f"octave-cli {'skipped' if args.no_octave else shutil.which('octave-cli') or 'absent'}; "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}")
    ours, theirs = [], []
    for p in PROBLEMS:
        ours.append(run_varnelo(p, args.tol, args.repeat))
        peer_tol = args.tol * max(1.0, abs(p.minimum))
        theirs.append(run_intvalpy(p, peer_tol, args.intvalpy_iterations) if ip and not p.constraint else None)
    shared = [p for p in PROBLEMS if p.octave]
    octave = None if args.no_octave else run_octave(shared, [args.tol * max(1.0, abs(p.minimum)) for p in shared],
                                                    args.octave_iterations)
    print(f"load after the run {os.getloadavg()[0]:.1f}\n")
    print("| problem | varnelo wall / CPU ms | width | boxes | intvalpy globopt: wall / CPU, width, boxes "
          "| Octave fminsearch: wall / CPU, width, iterations | intvalpy / varnelo | Octave / varnelo |")
    print("|---|---|---|---|---|---|---|---|")
    for k, p in enumerate(PROBLEMS):
        r = ours[k]
        o = octave.get(shared.index(p)) if octave and p in shared else None
        ratio = lambda peer: f"{peer['wall'] / r['wall']:.0f}" if peer and peer["finished"] else ""
        status = "" if r["finished"] and r["contains"] else " (NOT FINISHED)"
        print(f"| {p.name} | {r['wall']:.2f} / {r['cpu']:.2f}{status} | {r['width']:.1e} | {r['boxes']} "
              f"| {cell(theirs[k])} | {cell(o)} | {ratio(theirs[k])} | {ratio(o)} |")


if __name__ == "__main__":
    main()
