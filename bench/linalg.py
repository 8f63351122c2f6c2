"""Verified linear algebra beside NumPy's float routines and the peers, in one run.

    python bench/linalg.py [--repeat 5] [--sizes 3 100 1000] [--no-peers]

Rows, per call (best of --repeat runs; small sizes repeat each call enough
to take about 0.1 s):
  - interval A @ B against NumPy's float A @ B, n = 3, 100, 1000, on point
    data (IntervalArray of floats, both operands) and interval data (random
    midpoints, radii up to 1e-3 of them);
  - varnelo.linalg.solve against numpy.linalg.solve on a well-conditioned
    point system (standard normal entries plus sqrt(n) on the diagonal),
    n = 3, 100, 1000;
  - an interval system with n = 50 (the point system widened by 1e-4
    relative radii) against intvalpy's Gauss-Seidel and Hansen-Bliek-Rohn
    solvers (PyPI intvalpy), time and mean width;
  - a point system with n = 100 against python-flint's arb_mat.solve at 53
    bits, time and mean width.
The ratios are varnelo's time over the reference's (NumPy's or the peer's). Data are random, drawn
anew for every size. NumPy's BLAS and its thread count are printed first
(threadpoolctl): OPENBLAS_CORETYPE or OPENBLAS_L2_SIZE, where set on a
machine, change which kernel OpenBLAS runs; unset them in the benchmark's
own command (env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE python ...) to
measure the library as a user would have it.
"""

from __future__ import annotations

import argparse
import os
import time

import numpy as np

import varnelo as vn
from varnelo import IntervalArray, linalg


def per_call(f, repeat):
    """Best time per call in seconds over `repeat` runs of enough calls for ~0.1 s."""
    start = time.perf_counter()
    f()
    once = time.perf_counter() - start
    calls = max(1, int(0.1 / max(once, 1e-7)))
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(calls):
            f()
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def fmt(t):
    return f"{t * 1e6:10.1f} us" if t < 1e-3 else f"{t * 1e3:10.2f} ms"


def blas_info():
    try:
        from threadpoolctl import threadpool_info
    except ImportError:
        return "threadpoolctl not installed"
    rows = [f"{p.get('internal_api')} {p.get('version')} {p.get('architecture')} threads={p.get('num_threads')}"
            for p in threadpool_info() if p.get("user_api") == "blas"]
    return "; ".join(rows) or "no BLAS found"


def mean_width(lo, hi):
    return float(np.mean(np.asarray(hi) - np.asarray(lo)))


def products(sizes, repeat, rng):
    print(f"\n{'product':<24}{'n':>6}{'varnelo':>14}{'numpy float':>14}{'ratio':>8}")
    for n in sizes:
        a, b = rng.standard_normal((n, n)), rng.standard_normal((n, n))
        float_time = per_call(lambda: a @ b, repeat)
        pa, pb = IntervalArray(a), IntervalArray(b)
        ra, rb = 1e-3 * np.abs(a) * rng.uniform(0, 1, (n, n)), 1e-3 * np.abs(b) * rng.uniform(0, 1, (n, n))
        ia, ib = IntervalArray(a - ra, a + ra), IntervalArray(b - rb, b + rb)
        for name, x, y in [("point x point", pa, pb), ("interval x interval", ia, ib)]:
            t = per_call(lambda: x @ y, repeat)
            print(f"{name:<24}{n:>6}{fmt(t):>14}{fmt(float_time):>14}{t / float_time:>8.2f}")


def system(n, rng):
    return rng.standard_normal((n, n)) + np.sqrt(n) * np.eye(n), rng.standard_normal(n)


def solves(sizes, repeat, rng):
    print(f"\n{'solve (point)':<24}{'n':>6}{'varnelo':>14}{'numpy float':>14}{'ratio':>8}{'mean width':>12}")
    for n in sizes:
        a, b = system(n, rng)
        t_np = per_call(lambda: np.linalg.solve(a, b), repeat)
        t = per_call(lambda: linalg.solve(a, b), repeat)
        x = linalg.solve(a, b)
        print(f"{'':<24}{n:>6}{fmt(t):>14}{fmt(t_np):>14}{t / t_np:>8.2f}{mean_width(x.lo, x.hi):>12.2e}")


def versus_intvalpy(repeat, rng):
    try:
        import intvalpy as ip
    except ImportError:
        print("\nintvalpy not installed: skipped")
        return
    n = 50
    a, b = system(n, rng)
    ra, rb = 1e-4 * np.abs(a), 1e-4 * np.abs(b)
    ours = (IntervalArray(a - ra, a + ra), IntervalArray(b - rb, b + rb))
    theirs = (ip.Interval(a - ra, a + ra), ip.Interval(b - rb, b + rb))
    print(f"\n{'interval system n=50':<34}{'time':>14}{'ratio':>8}{'mean width':>12}")
    t = per_call(lambda: linalg.solve(*ours), repeat)
    x = linalg.solve(*ours)
    print(f"{'varnelo solve':<34}{fmt(t):>14}{1.0:>8.2f}{mean_width(x.lo, x.hi):>12.4e}")
    for name in ("Gauss_Seidel", "HBR"):
        f = getattr(ip.linear, name, None)
        if f is None:
            continue
        try:
            tp = per_call(lambda: f(*theirs), 1)
            y = f(*theirs)
        except Exception as e:  # noqa: BLE001 - a peer's failure is a row of the table
            print(f"{'intvalpy ' + name:<34}{'failed: ' + type(e).__name__:>14}")
            continue
        print(f"{'intvalpy ' + name:<34}{fmt(tp):>14}{t / tp:>8.3g}{mean_width(y.a, y.b):>12.4e}")


def versus_flint(repeat, rng):
    try:
        import flint
    except ImportError:
        print("\npython-flint not installed: skipped")
        return
    n = 100
    a, b = system(n, rng)
    flint.ctx.prec = 53
    fa = flint.arb_mat(n, n, [float(v) for v in a.ravel()])
    fb = flint.arb_mat(n, 1, [float(v) for v in b])
    print(f"\n{'point system n=100':<34}{'time':>14}{'ratio':>8}{'mean width':>12}")
    t = per_call(lambda: linalg.solve(a, b), repeat)
    x = linalg.solve(a, b)
    print(f"{'varnelo solve':<34}{fmt(t):>14}{1.0:>8.2f}{mean_width(x.lo, x.hi):>12.3e}")
    tf = per_call(lambda: fa.solve(fb), repeat)
    y = fa.solve(fb)
    widths = [2 * float(y[i, 0].rad()) for i in range(n)]
    print(f"{'python-flint arb_mat.solve (53)':<34}{fmt(tf):>14}{t / tf:>8.3g}{float(np.mean(widths)):>12.3e}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="+", default=[3, 100, 1000])
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--threads", type=int, default=None,
                        help="BLAS threads for every row (threadpoolctl); default: NumPy's own setting")
    args = parser.parse_args()
    if args.threads is not None:
        from threadpoolctl import threadpool_limits
        threadpool_limits(args.threads, user_api="blas")
    rng = np.random.default_rng(1)
    print(f"varnelo {vn.__version__}, NumPy {np.__version__}; BLAS: {blas_info()}")
    print("OPENBLAS_CORETYPE=" + os.environ.get("OPENBLAS_CORETYPE", "(unset)")
          + " OPENBLAS_L2_SIZE=" + os.environ.get("OPENBLAS_L2_SIZE", "(unset)"))
    products(args.sizes, args.repeat, rng)
    solves(args.sizes, args.repeat, rng)
    if not args.no_peers:
        versus_intvalpy(args.repeat, rng)
        versus_flint(args.repeat, rng)


if __name__ == "__main__":
    main()
