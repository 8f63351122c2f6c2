"""Interval sums: ns per element of IntervalArray.sum beside NumPy's float64 sums, in one process.

    python bench/sum.py [--repeat 11] [--baseline DIR]

Rows sum random intervals whose ends spread over sixty binades with mixed signs, so that
neither a branch predictor nor the accumulator's digit pattern can learn them: the whole
array for 1, 3, 100 and 10^6 elements, and along an axis for shapes (333333, 3) and
(1000, 1000). Columns, in ns per summed element:

- "sum()": the whole call `a.sum(axis)`, Python wrapper included;
- "reduce": its compiled reduction alone, on the prepared row buffers;
- "NumPy": `np.sum` of the lower and of the upper ends along the same axis, a floor that
  neither rounds outward nor sums exactly;
- "baseline" (with --baseline DIR): the compiled reduction of another build, the
  `varnelo._array` (or `_array_v3`, as ours) found in DIR (the varnelo directory of a
  wheel or an install), loaded into this process beside ours and run on the same buffers;
  "baseline sum()" adds what a wrapper around it needs that does not find empty rows in
  compiled code (the row buffers, and a NumPy pass for the empty rows).
"""

from __future__ import annotations

import argparse
import glob
import importlib.util
import os
import time

import numpy as np

from varnelo import IntervalArray
from varnelo._arrays import _array


def best(f, repeat, calls):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        for _ in range(calls):
            f()
        times.append((time.perf_counter() - t) / calls)
    return min(times)


def random_intervals(rng, shape):
    n = int(np.prod(shape))
    lo = rng.choice([-1.0, 1.0], n) * rng.uniform(0.5, 1.0, n) * np.exp2(rng.integers(-30, 30, n))
    hi = lo + np.abs(lo) * rng.uniform(0, 1e-3, n)
    return IntervalArray(lo.reshape(shape), hi.reshape(shape))


def load_baseline(directory):
    """The other build's compiled array module of the variant ours runs, under a name of its own."""
    name = _array.__name__.rsplit(".", 1)[1]  # _array, or _array_v3 on an x86-64-v3 processor
    paths = sorted(glob.glob(os.path.join(directory, name + ".*.so")))
    if not paths:
        raise SystemExit(f"no {name} module in {directory}")
    spec = importlib.util.spec_from_file_location("varnelo_baseline." + name, paths[0])
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


CASES = [("whole, 1", (1,), None), ("whole, 3", (3,), None), ("whole, 100", (100,), None),
         ("whole, 10^6", (1_000_000,), None), ("axis 1 of (500000, 2)", (500_000, 2), 1),
         ("axis 1 of (333333, 3)", (333_333, 3), 1), ("axis 1 of (100000, 10)", (100_000, 10), 1),
         ("axis 1 of (1000, 1000)", (1000, 1000), 1), ("axis 0 of (1000, 1000)", (1000, 1000), 0)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=11)
    parser.add_argument("--baseline", help="directory holding another build's _array module")
    args = parser.parse_args()
    baseline = load_baseline(args.baseline) if args.baseline else None
    rng = np.random.default_rng(1788)

    head = ["sum", "sum()", "reduce", "NumPy", "sum() / NumPy"]
    if baseline:
        head += ["baseline", "reduce / baseline", "baseline sum()", "sum() / baseline sum()"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, shape, axis in CASES:
        a = random_intervals(rng, shape)
        n = a.size
        calls = max(1, 200_000 // n)
        lo2, hi2, _ = a._rows(axis)
        ns = 1e9 / n
        whole = best(lambda: a.sum(axis), args.repeat, calls) * ns
        reduce = best(lambda: _array.reduce.sum(lo2, hi2), args.repeat, calls) * ns
        floor = best(lambda: (np.sum(a._lo, axis=axis), np.sum(a._hi, axis=axis)), args.repeat, calls) * ns
        row = [name, f"{whole:.2f}", f"{reduce:.2f}", f"{floor:.2f}", f"{whole / floor:.1f}"]
        if baseline:
            before = best(lambda: baseline.reduce.sum(lo2, hi2), args.repeat, calls) * ns

            def baseline_sum():
                l2, h2, shape = a._rows(axis)
                lo, hi = baseline.reduce.sum(l2, h2)
                empty = np.any(~(l2 <= h2), axis=1)
                return np.where(empty, np.inf, lo + 0.0).reshape(shape), np.where(empty, -np.inf, hi + 0.0)

            whole_before = best(baseline_sum, args.repeat, calls) * ns
            row += [f"{before:.2f}", f"{reduce / before:.2f}", f"{whole_before:.2f}", f"{whole / whole_before:.2f}"]
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
