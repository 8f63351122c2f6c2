"""The cost of the checks for Ctrl-C (and the searches' limits) on the rows of bench/functions.py and
bench/roots.py: this build against the build before them, in one run.

    python bench/interrupt_cost.py --before DIR [--rounds 7]

DIR holds the build before (``pip install --target DIR`` of that source tree). Each round runs one child
process per build, in turn, so that a load that comes and goes weighs on both alike; a child times every row
(the best of 5) and prints it. Times are CPU times of the process (all its threads): what the checks cost,
which a machine shared with other work does not stretch by descheduling the threads (wall times there measure
the load more than the checks). Reported: the best time of each row over all rounds for each
build, and their ratio. Rows: F(boxes), F.jacobian(boxes) and F.contract(boxes, 0) on 10^5 boxes for the
functions of bench/functions.py; roots on the fast problems of bench/roots.py (Krawczyk, tol 1e-10); an array
``**`` on 10^6 elements. Prints a Markdown table.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = r"""
import json, sys, time
sys.path.insert(0, {here!r})
import numpy as np
import varnelo as vn
from varnelo import Function, IntervalArray
import functions as fb
import roots as rb

def best(fn, repeats=5):
    t_best = float("inf")
    for _ in range(repeats):
        t = time.process_time()
        fn()
        t_best = min(t_best, time.process_time() - t)
    return t_best

rows = {{}}
rng = np.random.default_rng(1)
for title, f, n, domain in fb.CASES:
    F = Function(f, n)
    lo, hi = fb.random_boxes(domain, fb.N, rng)
    boxes = IntervalArray(lo, hi)
    rows[f"F(boxes): {{title}}"] = best(lambda: F(boxes))
    rows[f"F.jacobian: {{title}}"] = best(lambda: F.jacobian(boxes))
    rows[f"F.contract: {{title}}"] = best(lambda: F.contract(boxes, [0] * F.m))
for p in rb.PROBLEMS:
    if "5.5" in p.name:
        continue  # seconds a run: the other rows tell the same
    f = Function(p.f, len(p.box))
    box = p.box[0] if len(p.box) == 1 else p.box
    rows[f"roots: {{p.name}}"] = best(lambda: vn.roots(f, box, tol=rb.TOL))
a = IntervalArray(np.linspace(1, 2, 10**6), np.linspace(1, 2, 10**6) + 0.5)
rows["array a ** a, 10^6 elements"] = best(lambda: a ** a)
print(json.dumps(rows))
"""


def run(path: str | None) -> dict[str, float]:
    env = dict(os.environ)
    if path is not None:
        env["PYTHONPATH"] = path + os.pathsep + env.get("PYTHONPATH", "")
    out = subprocess.run([sys.executable, "-c", CHILD.format(here=HERE)], env=env, capture_output=True, text=True,
                         check=True, cwd=HERE).stdout
    return json.loads(out.splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", required=True, help="a directory holding the build before the checks")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    before: dict[str, float] = {}
    after: dict[str, float] = {}
    for _ in range(args.rounds):
        for path, best in ((args.before, before), (None, after)):
            for row, t in run(path).items():
                best[row] = min(best.get(row, math.inf), t)
    print("| row | before, CPU ms | after, CPU ms | after / before |")
    print("|---|---|---|---|")
    for row in after:
        print(f"| {row} | {before[row] * 1e3:.3f} | {after[row] * 1e3:.3f} | {after[row] / before[row]:.3f} |")


if __name__ == "__main__":
    main()
