"""varnelo.roots on the root finder's benchmark problems, beside GNU Octave's interval package and intvalpy.

    python bench/roots.py [--repeat 5] [--peer-timeout 600] [--no-peers]

For each problem: the best wall time of varnelo.roots (tol 1e-10, one
thread) over --repeat runs in this process, with the best CPU time of the
process beside it (on a machine shared with other work the wall time also
counts the time the process waited for a core), the roots found (unique /
unknown) and the boxes processed; for both methods (krawczyk, newton). Peers, on the same problems at the same tolerance, each run cut off
after --peer-timeout seconds:

- GNU Octave's interval package (Debian octave-interval): ``fzero`` with the
  derivative (its interval Newton method) for one variable, ``fsolve`` (set
  inversion of [0, 0]) for systems; timed inside Octave with tic/toc, so
  Octave's start-up is not counted. fsolve returns a paving, counted here as
  its boxes.
- intvalpy (PyPI): its ``Krawczyk`` iteration, which refines one box; it has
  no global search, so here it runs inside a plain bisection loop (a box
  whose function enclosure misses 0 is dropped, a box the iteration leaves
  wider than tol, or one whose midpoint Jacobian it cannot invert, is cut in
  two at the midpoint of its widest side, a box narrower than tol is
  reported; it proves no uniqueness), with hand-written interval Jacobians.
  intvalpy refuses to divide by an interval holding 0: such a box (near the
  pole of the cash-flow problem) is treated as one it cannot exclude.

The last problem, the present value of 100 yearly cash flows on [-2, 2],
has one root and a pole at -1 around which every enclosure overflows: the
undecided boxes there are counted as unknown.

A peer that is not installed is skipped. Prints a Markdown table.
"""

from __future__ import annotations

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from typing import Any, Callable

import numpy as np

import varnelo as vn

try:
    import intvalpy as ip
except ImportError:  # optional peer
    ip = None

TOL = 1e-10


# ------------------------------------------------------------------ problems

def sc22(x):
    a, b = x
    return [a**2 + 4 * b**2 - 4, b * (a - 1.995) * (b - a**2) * (b - a + 1)]


def sc52_planes():
    c0, a0, b0 = 1.0, 0.5, 0.5
    planes = []
    for i in (1, 2, 3):
        t = i * math.pi / 3
        v = -(a0 * math.cos(t) + b0 * math.sin(t)) / c0
        a, b, c = b0 * v - c0 * math.sin(t), c0 * math.cos(t) - a0 * v, a0 * math.sin(t) - b0 * math.cos(t)
        planes.append((a, b, c, 0.2 * c / c0))
    return planes


def sc52(x):
    r2 = x[0] ** 2 + x[1] ** 2 + x[2] ** 2
    s = 0.5 * x[0] + 0.5 * x[1] + x[2]
    p = 1
    for a, b, c, d in sc52_planes():
        p = p * (a * x[0] + b * x[1] + c * x[2] - d)
    return [(r2 - 1) * (r2 - 4), (s - 0.2) * (s + 0.7), p]


MU = (math.pi / 10, math.pi / 5)
ALPHA = 5.0
D = tuple(math.exp(-2 * m) for m in MU)
C = tuple((1 - d) / (2 * m) for d, m in zip(D, MU))


def sc55_g(x, sin, cos):
    s1, c1, s2, c2 = sin(x[0]), cos(x[0]), sin(x[1]), cos(x[1])
    u = x[2] - ALPHA * s1 * c2
    w = x[3] - ALPHA * c1 * s2
    return [C[0] * u + x[0], C[1] * w + x[1], D[0] * u, D[1] * w]


def sc55(x):
    y = sc55_g(sc55_g(x, np.sin, np.cos), np.sin, np.cos)
    return [y[k] - x[k] for k in range(4)]


def wilkinson(x):
    p = 1
    for k in range(1, 21):
        p = p * (x - k)
    return p


# The present value of an investment at the rate x: 1000 paid now, 70 a year
# for 99 years and 800 back in year 99. One root (the internal rate of
# return, about 0.0699) in [-2, 2]; within about 7.6e-4 of the pole at -1,
# (1 + x) ** 99 underflows and every enclosure is unbounded.
CASH_FLOWS = [-1000.0] + [70.0] * 98 + [870.0]


def present_value(x):
    total = CASH_FLOWS[0]
    for t, c in enumerate(CASH_FLOWS[1:], start=1):
        total = total + c / (1 + x) ** t
    return total


def present_value_derivative(x):
    total = 0
    for t, c in enumerate(CASH_FLOWS[1:], start=1):
        total = total - t * c / (1 + x) ** (t + 1)
    return total


@dataclass
class Problem:
    name: str
    f: Callable[[Any], Any]
    box: list
    roots: int
    octave: str = ""           # an Octave expression of f, on x (a column vector) or x (a scalar)
    octave_derivative: str = ""
    intvalpy: tuple | None = None   # (f, J) on intvalpy intervals
    extra: dict = field(default_factory=dict)


PI = math.pi
PROBLEMS = [
    Problem("Smiley-Chun 2.2 (2-D)", sc22, [(-3, 3)] * 2, 8,
            octave="[x(1).^2 + 4*x(2).^2 - 4; x(2).*(x(1) - 1.995).*(x(2) - x(1).^2).*(x(2) - x(1) + 1)]"),
    Problem("Smiley-Chun 5.2 (3-D)", sc52, [(-3, 3)] * 3, 24),
    Problem("Smiley-Chun 5.5 (4-D)", sc55, [(-1.02 * PI, 1.02 * PI)] * 2 + [(-PI / 2, PI / 2)] * 2, 41),
    Problem("sin(x) - x/10 on [-100, 100]", lambda x: np.sin(x) - x / 10, [(-100, 100)], 7,
            octave="sin(x) - x/10", octave_derivative="cos(x) - 1/10"),
    Problem("prod (x - k), k = 1..20, on [0, 21]", wilkinson, [(0, 21)], 20,
            octave="prod_shifted(x)", octave_derivative="prod_shifted_derivative(x)"),
    Problem("x^2 - 2 on [-10, 10]", lambda x: x**2 - 2, [(-10, 10)], 2,
            octave="x.^2 - 2", octave_derivative="2*x"),
    Problem("present value of 100 cash flows on [-2, 2]", present_value, [(-2, 2)], 1,
            octave="present_value(x)", octave_derivative="present_value_derivative(x)"),
]


def octave_expressions():
    """Octave forms of 5.2 and 5.5 (written from the same float coefficients)."""
    planes = sc52_planes()
    prod = " .* ".join(f"({a!r}*x(1) + {b!r}*x(2) + {c!r}*x(3) - {d!r})" for a, b, c, d in planes)
    PROBLEMS[1].octave = ("[(x(1).^2 + x(2).^2 + x(3).^2 - 1) .* (x(1).^2 + x(2).^2 + x(3).^2 - 4); "
                          "(0.5*x(1) + 0.5*x(2) + x(3) - 0.2) .* (0.5*x(1) + 0.5*x(2) + x(3) + 0.7); " + prod + "]")
    PROBLEMS[2].octave = "sc55(x)"


OCTAVE_HELPERS = f"""
function y = prod_shifted(x)
  y = x - 1;
  for k = 2:20
    y = y .* (x - k);
  end
end
function d = prod_shifted_derivative(x)
  d = 0;
  for j = 1:20
    t = 1;
    for k = 1:20
      if k != j
        t = t .* (x - k);
      end
    end
    d = d + t;
  end
end
function y = present_value(x)
  c = [{", ".join(repr(c) for c in CASH_FLOWS)}];
  y = c(1);
  for t = 1:99
    y = y + c(t + 1) ./ (1 + x).^t;
  end
end
function d = present_value_derivative(x)
  c = [{", ".join(repr(c) for c in CASH_FLOWS)}];
  d = 0;
  for t = 1:99
    d = d - t * c(t + 1) ./ (1 + x).^(t + 1);
  end
end
function y = g55(x)
  u = x(3) - {ALPHA!r} * sin(x(1)) .* cos(x(2));
  w = x(4) - {ALPHA!r} * cos(x(1)) .* sin(x(2));
  y = [{C[0]!r} * u + x(1); {C[1]!r} * w + x(2); {D[0]!r} * u; {D[1]!r} * w];
end
function y = sc55(x)
  y = g55(g55(x)) - x;
end
"""


# ------------------------------------------------------------------ varnelo

def run_varnelo(problem, method, repeat):
    f = vn.Function(problem.f, len(problem.box))
    box = problem.box[0] if len(problem.box) == 1 else problem.box
    times, cpu = [], []
    for _ in range(repeat):
        t, c = time.perf_counter(), time.process_time()
        found = vn.roots(f, box, method=method, tol=TOL)
        times.append(time.perf_counter() - t)
        cpu.append(time.process_time() - c)
    unique = sum(r.status == "unique" for r in found)
    return min(times), min(cpu), unique, len(found) - unique, found.boxes_processed


# ------------------------------------------------------------------ Octave

def run_octave(problem, timeout):
    if not problem.octave or shutil.which("octave") is None:
        return None
    n = len(problem.box)
    lo = "; ".join(repr(float(a)) for a, _ in problem.box)
    hi = "; ".join(repr(float(b)) for _, b in problem.box)
    if n == 1:
        call = (f"f = @(x) {problem.octave}; df = @(x) {problem.octave_derivative};\n"
                f"tic; r = fzero(f, infsup({lo}, {hi}), df, struct('TolX', {TOL!r})); t = toc;\n"
                "printf('RESULT %.6f %d %d\\n', t, rows(r), -1);\n")
    else:
        call = (f"f = @(x) {problem.octave};\n"
                f"tic; [x, p] = fsolve(f, infsup([{lo}], [{hi}]), infsup(zeros({n}, 1)), "
                f"struct('Vectorize', false, 'TolX', {TOL!r})); t = toc;\n"
                "printf('RESULT %.6f %d %d\\n', t, columns(p), -1);\n")
    script = "1;\npkg load interval\n" + OCTAVE_HELPERS + call
    with tempfile.NamedTemporaryFile("w", suffix=".m", delete=False) as s:
        s.write(script)
    try:
        out = subprocess.run(["octave", "--no-gui", "--quiet", s.name], capture_output=True, text=True,
                             timeout=timeout)
    except subprocess.TimeoutExpired:
        return ("timeout", timeout)
    finally:
        os.unlink(s.name)
    for line in out.stdout.splitlines():
        if line.startswith("RESULT"):
            _, t, k, boxes = line.split()
            return float(t), int(k), int(boxes)
    return ("error", (out.stderr or out.stdout).strip().splitlines()[-1:] or ["?"])


# ------------------------------------------------------------------ intvalpy

def intvalpy_problem(problem):
    """(f, J, n) on intvalpy intervals, or None where no form is written."""
    if ip is None:
        return None
    name = problem.name
    if name.startswith("x^2"):
        return (lambda x: x**2 - 2), (lambda x: 2 * x), 1
    if name.startswith("present value"):
        return present_value, present_value_derivative, 1
    if name.startswith("sin"):
        return (lambda x: ip.sin(x) - x / 10), (lambda x: ip.cos(x) - 0.1), 1
    if name.startswith("prod"):
        def w(x):
            p = x - 1
            for k in range(2, 21):
                p = p * (x - k)
            return p

        def dw(x):
            total = 0
            for j in range(1, 21):
                t = 1
                for k in range(1, 21):
                    if k != j:
                        t = t * (x - k)
                total = total + t
            return total
        return w, dw, 1
    if name.startswith("Smiley-Chun 2.2"):
        def f(x):
            a, b = x[0], x[1]
            return ip.asinterval([a**2 + 4 * b**2 - 4, b * (a - 1.995) * (b - a**2) * (b - a + 1)])

        def j(x):
            a, b = x[0], x[1]
            p, q, r = a - 1.995, b - a**2, b - a + 1
            return ip.asinterval([[2 * a, 8 * b],
                                  [b * (q * r + p * (-2 * a) * r - p * q), p * q * r + b * (p * r + p * q)]])
        return f, j, 2
    if name.startswith("Smiley-Chun 5.2"):
        planes = sc52_planes()

        def f(x):
            r2 = x[0] ** 2 + x[1] ** 2 + x[2] ** 2
            s = 0.5 * x[0] + 0.5 * x[1] + x[2]
            lin = [a * x[0] + b * x[1] + c * x[2] - d for a, b, c, d in planes]
            return ip.asinterval([(r2 - 1) * (r2 - 4), (s - 0.2) * (s + 0.7), lin[0] * lin[1] * lin[2]])

        def j(x):
            r2 = x[0] ** 2 + x[1] ** 2 + x[2] ** 2
            s = 0.5 * x[0] + 0.5 * x[1] + x[2]
            lin = [a * x[0] + b * x[1] + c * x[2] - d for a, b, c, d in planes]
            ds = 2 * s - 0.5
            rows = [[2 * x[k] * (2 * r2 - 5) for k in range(3)], [0.5 * ds, 0.5 * ds, ds]]
            prod = [lin[1] * lin[2], lin[0] * lin[2], lin[0] * lin[1]]
            rows.append([sum(planes[i][k] * prod[i] for i in range(3)) for k in range(3)])
            return ip.asinterval(rows)
        return f, j, 3
    if name.startswith("Smiley-Chun 5.5"):
        def g(x):
            return sc55_g(x, ip.sin, ip.cos)

        def jg(x):
            s1, c1, s2, c2 = ip.sin(x[0]), ip.cos(x[0]), ip.sin(x[1]), ip.cos(x[1])
            return [[1 - C[0] * ALPHA * c1 * c2, C[0] * ALPHA * s1 * s2, C[0], 0],
                    [C[1] * ALPHA * s1 * s2, 1 - C[1] * ALPHA * c1 * c2, 0, C[1]],
                    [-D[0] * ALPHA * c1 * c2, D[0] * ALPHA * s1 * s2, D[0], 0],
                    [D[1] * ALPHA * s1 * s2, -D[1] * ALPHA * c1 * c2, 0, D[1]]]

        def f(x):
            y = g(g(x))
            return ip.asinterval([y[k] - x[k] for k in range(4)])

        def j(x):
            a, b = jg(g(x)), jg(x)
            return ip.asinterval([[sum(a[i][k] * b[k][l] for k in range(4)) - (1 if i == l else 0) for l in range(4)]
                                  for i in range(4)])
        return f, j, 4
    return None


def run_intvalpy(problem, timeout):
    form = intvalpy_problem(problem)
    if form is None:
        return None
    f, j, n = form
    start = time.perf_counter()
    stack = [[list(side) for side in problem.box]]
    found = boxes = 0
    while stack:
        if time.perf_counter() - start > timeout:
            return ("timeout", timeout)
        box = stack.pop()
        boxes += 1
        x = ip.Interval([a for a, _ in box], [b for _, b in box]) if n > 1 else ip.Interval(box[0][0], box[0][1])
        try:
            fx = f(x)
        except ValueError:  # intvalpy refuses to divide by an interval holding 0: the box is not excluded
            fx = None
        if fx is not None and not (np.all(np.atleast_1d(fx.a) <= 0) and np.all(np.atleast_1d(fx.b) >= 0)):
            continue  # 0 not in f(box)
        try:
            r = ip.nonlinear.Krawczyk(f, j, x, maxiter=20, tol=TOL)
        except Exception:  # a singular midpoint Jacobian: no step, cut the box
            r = x
        a, b = np.atleast_1d(r.a).astype(float), np.atleast_1d(r.b).astype(float)
        if np.isnan(a).any() or np.isnan(b).any() or (a > b).any():
            continue
        widths = b - a
        if widths.max() <= TOL:
            found += 1
            continue
        k = int(np.argmax(widths))
        c = (a[k] + b[k]) / 2
        left = [[a[i], b[i]] for i in range(n)]
        right = [[a[i], b[i]] for i in range(n)]
        left[k][1] = c
        right[k][0] = c
        stack += [left, right]
    return time.perf_counter() - start, found, boxes


# ------------------------------------------------------------------ table

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--peer-timeout", type=float, default=600)
    parser.add_argument("--no-peers", action="store_true")
    args = parser.parse_args()
    octave_expressions()
    print(f"Python {sys.version.split()[0]}; varnelo {vn.__version__}; CORE-MATH build {vn.coremath_variant()}; "
          f"tol {TOL}; one thread; load average {os.getloadavg()[0]:.1f}")
    if not args.no_peers:
        print(f"intvalpy: {getattr(ip, '__version__', 'absent') if ip else 'absent'}; "
              f"octave: {'present' if shutil.which('octave') else 'absent'}")
    print()
    print("| problem | roots | varnelo krawczyk: ms (cpu ms) | unique / unknown | boxes | newton: ms (cpu ms) "
          "| unique / unknown | boxes "
          "| Octave interval: ms | Octave boxes found | intvalpy Krawczyk: ms | intvalpy boxes found / processed "
          "| Octave / varnelo | intvalpy / varnelo |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for p in PROBLEMS:
        tk, ck, uk, nk, bk = run_varnelo(p, "krawczyk", args.repeat)
        tn, cn, un, nn, bn = run_varnelo(p, "newton", args.repeat)
        fast = min(tk, tn)
        octave = intvalpy = None
        if not args.no_peers:
            octave = run_octave(p, args.peer_timeout)
            intvalpy = run_intvalpy(p, args.peer_timeout)

        def peer_cells(result):
            if result is None:
                return ["", "", ""]
            if result[0] == "timeout":
                return [f"> {result[1] * 1e3:.0f}", "", f"> {result[1] / fast:.0f}"]
            if result[0] == "error":
                return ["error", "", ""]
            t, found, boxes = result
            return [f"{t * 1e3:.1f}", f"{found}" + (f" / {boxes}" if boxes >= 0 else ""), f"{t / fast:.0f}"]

        oc, ic = peer_cells(octave), peer_cells(intvalpy)
        print(f"| {p.name} | {p.roots} | {tk * 1e3:.2f} ({ck * 1e3:.2f}) | {uk} / {nk} | {bk} "
              f"| {tn * 1e3:.2f} ({cn * 1e3:.2f}) | {un} / {nn} | {bn} "
              f"| {oc[0]} | {oc[1]} | {ic[0]} | {ic[1]} | {oc[2]} | {ic[2]} |", flush=True)


if __name__ == "__main__":
    main()
