"""Another build of varnelo beside this one: the rows of functions.py, roots.py and minimize.py, before and after.

    python bench/compare_builds.py BEFORE [--rounds 5]

BEFORE is a directory holding another build's `varnelo` package (for instance
`git archive` of its src/varnelo with the compiled modules of its build
directory copied in). Each round runs the same measuring process once on each
build, in turns whose order alternates from round to round, so that a load
which comes and goes weighs on both alike; a figure is the best over the
rounds. The times are CPU times of the process (the machine's other work does
not stretch them): F(boxes), F.jacobian and F.contract at N = 10^5 boxes,
F at 1, 3 and 100 boxes (wall-clock, microseconds), pave, and roots and
minimize on their benchmark problems; beside them the boxes each search
processed and what it found, which must be the same in both builds where the
rewrite keeps the results.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

MEASURE = r'''
import json, sys, time
sys.path.insert(0, sys.argv[1])
import functions as fb, minimize as mb, roots as rb
import varnelo as vn
out = {}
fb.REPEATS = 7
for title, n, m, nodes, t_eval, t_jac, t_contract, t_arrays, t_ops, small in fb.function_rows(time.process_time):
    out[title] = {"F (ms)": t_eval * 1e3, "jacobian (ms)": t_jac * 1e3, "contract (ms)": t_contract * 1e3,
                  "F at N=1 (us)": small[0], "F at N=3 (us)": small[1], "F at N=100 (us)": small[2]}
for title, _, _, f, target, eps in fb.PAVINGS:
    F = vn.Function(f, 2)
    times = []
    for _ in range(5):
        c = time.process_time()
        vn.pave(F, [(-2, 2), (-2, 2)], target, eps)
        times.append(time.process_time() - c)
    out[f"pave {title}, eps {eps}"] = {"pave (ms)": min(times) * 1e3}
for p in rb.PROBLEMS:
    for method in ("krawczyk", "newton"):
        _, cpu, unique, unknown, boxes = rb.run_varnelo(p, method, 2)
        out[f"roots {p.name}, {method}"] = {"cpu (ms)": cpu * 1e3, "boxes": boxes, "unique/unknown": f"{unique}/{unknown}"}
for p in mb.PROBLEMS:
    r = mb.run_varnelo(p, 1e-9, 2)
    out[f"minimize {p.name}"] = {"cpu (ms)": r["cpu"], "boxes": r["boxes"], "width": r["width"]}
print(json.dumps(out))
'''


def measure(extra_path: str | None) -> dict:
    env = dict(os.environ)
    if extra_path is not None:
        env["PYTHONPATH"] = extra_path + os.pathsep + env.get("PYTHONPATH", "")
    result = subprocess.run([sys.executable, "-c", MEASURE, str(HERE)], capture_output=True, text=True, env=env,
                            cwd=os.path.expanduser("~"), check=True)
    return json.loads(result.stdout.strip().splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("before", help="a directory holding the other build's varnelo package")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = [("before", str(Path(args.before).resolve())), ("after", None)]
    best: dict[tuple[str, str], dict[str, object]] = {}
    for r in range(args.rounds):
        for name, path in builds if r % 2 == 0 else builds[::-1]:
            for row, columns in measure(path).items():
                for column, value in columns.items():
                    cell = best.setdefault((row, column), {})
                    timed = column.endswith("s)")
                    cell[name] = min(cell.get(name, value), value) if timed else value
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)
    print("| row | measure | before | after | after / before |")
    print("|---|---|---|---|---|")
    for (row, column), cell in best.items():
        before, after = cell["before"], cell["after"]
        if column.endswith("s)"):
            print(f"| {row} | {column} | {before:.4g} | {after:.4g} | {after / before:.3f} |")
        else:
            print(f"| {row} | {column} | {before} | {after} | {'same' if before == after else 'DIFFERS'} |")


if __name__ == "__main__":
    main()
