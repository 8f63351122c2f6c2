"""Cost of the Python API per call, beside python-flint's arb and mpmath's iv. Not a test.

    pip install '.[bench]' && python bench/python_api.py

Every row runs in this one process over the same 1,000 random operands (signs and magnitudes
vary, so no branch predictor learns them), as a lambda called in a loop; ns per call is the best
of 7 repeats. Prints a markdown table with the ratio to arb and writes a bar chart of those
ratios (bench/python_api.png, or the path given as the first argument).
"""

import math
import platform
import random
import sys
import timeit
from pathlib import Path

import flint
import matplotlib
import mpmath
from flint import arb

import varnelo as vn
from varnelo import DecoratedInterval, Interval

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

iv = mpmath.iv
N = 1000
REPEATS = 7
rng = random.Random(1788)


def random_bounds():
    lo = rng.uniform(-4, 4) * 10 ** rng.randint(-3, 2)
    return lo, lo + abs(rng.gauss(0, 1)) * 10 ** rng.randint(-6, 1)


BOUNDS = [random_bounds() for _ in range(N)]
POSITIVE = [(abs(lo) + 1e-3, abs(lo) + 1e-3 + (hi - lo)) for lo, hi in BOUNDS]


def as_arb(lo, hi):
    # the smallest arb ball holding [lo, hi]
    return arb(lo).union(arb(hi))


LIBRARIES = {
    "Interval": lambda lo, hi: Interval(lo, hi),
    "DecoratedInterval": lambda lo, hi: DecoratedInterval(lo, hi),
    "arb": as_arb,
    "iv": lambda lo, hi: iv.mpf([lo, hi]),
    "float": lambda lo, hi: (lo + hi) / 2,
}

# Each function of each library, by row name; None where the library has no such call.
sqrt_, exp_, sin_ = vn.sqrt, vn.exp, vn.sin
ROWS = {
    "a + b": {lib: (lambda a, b: a + b) for lib in LIBRARIES},
    "Interval(1.5, 2.5)": {
        "Interval": lambda lo, hi: Interval(lo, hi),
        "DecoratedInterval": lambda lo, hi: DecoratedInterval(lo, hi),
        "arb": lambda mid, rad: arb(mid, rad),
        "iv": lambda lo, hi: iv.mpf([lo, hi]),
        "float": lambda lo, hi: float(lo),
    },
    "a - b": {lib: (lambda a, b: a - b) for lib in LIBRARIES},
    "a * b": {lib: (lambda a, b: a * b) for lib in LIBRARIES},
    "a / b": {lib: (lambda a, b: a / b) for lib in LIBRARIES},
    "-a": {lib: (lambda a: -a) for lib in LIBRARIES},
    "a + 1": {lib: (lambda a: a + 1) for lib in LIBRARIES},
    "a * 0.5": {lib: (lambda a: a * 0.5) for lib in LIBRARIES},
    "sqrt(a)": {
        "Interval": lambda a: sqrt_(a),
        "DecoratedInterval": lambda a: sqrt_(a),
        "arb": lambda a: a.sqrt(),
        "iv": lambda a: iv.sqrt(a),
        "float": lambda a: math.sqrt(a),
    },
    "exp(a)": {
        "Interval": lambda a: exp_(a),
        "DecoratedInterval": lambda a: exp_(a),
        "arb": lambda a: a.exp(),
        "iv": lambda a: iv.exp(a),
        "float": lambda a: math.exp(a),
    },
    "sin(a)": {
        "Interval": lambda a: sin_(a),
        "DecoratedInterval": lambda a: sin_(a),
        "arb": lambda a: a.sin(),
        "iv": lambda a: iv.sin(a),
        "float": lambda a: math.sin(a),
    },
    "pown(a, 3)": {
        "Interval": lambda a: vn.pown(a, 3),
        "DecoratedInterval": lambda a: vn.pown(a, 3),
        "arb": lambda a: a**3,
        "iv": lambda a: a**3,
        "float": lambda a: a**3,
    },
    "a == b": {lib: (lambda a, b: a == b) for lib in LIBRARIES},
    "a in b": {
        "Interval": lambda a, b: a in b,
        "DecoratedInterval": None,
        "arb": lambda a, b: a in b,
        "iv": lambda a, b: a in b,
        "float": None,
    },
    "from two floats": {
        "Interval": lambda lo, hi: Interval(lo, hi),
        "DecoratedInterval": lambda lo, hi: DecoratedInterval(lo, hi),
        "arb": lambda lo, hi: arb((lo + hi) * 0.5, (hi - lo) * 0.5),
        "iv": lambda lo, hi: iv.mpf([lo, hi]),
        "float": lambda lo, hi: float(lo),
    },
    "from a literal": {
        "Interval": lambda s: Interval(s),
        "DecoratedInterval": lambda s: DecoratedInterval(s),
        "arb": lambda s: arb(s),
        "iv": lambda s: iv.mpf(s),
        "float": lambda s: float(s),
    },
}
POSITIVE_ROWS = {"sqrt(a)"}
LITERALS = {
    "Interval": lambda lo, hi: f"[{lo!r}, {hi!r}]",
    "DecoratedInterval": lambda lo, hi: f"[{lo!r}, {hi!r}]",
    "arb": lambda lo, hi: f"[{(lo + hi) / 2!r} +/- {(hi - lo) / 2!r}]",
    "iv": lambda lo, hi: f"[{lo!r}, {hi!r}]",
    "float": lambda lo, hi: repr(lo),
}


def operands(row, lib):
    bounds = POSITIVE if row in POSITIVE_ROWS else BOUNDS
    if row == "Interval(1.5, 2.5)":
        return [(1.5, 0.5) if lib == "arb" else (1.5, 2.5)] * N  # arb(1.5, 0.5): midpoint and radius
    if row == "from two floats":
        return [(lo, hi) for lo, hi in bounds]
    if row == "from a literal":
        return [(LITERALS[lib](lo, hi),) for lo, hi in bounds]
    values = [LIBRARIES[lib](lo, hi) for lo, hi in bounds]
    if row in ("a == b", "a in b"):
        return list(zip(values, values[1:] + values[:1]))
    if "b" in row:
        return list(zip(values, reversed(values)))
    return [(v,) for v in values]


def per_call_ns(fn, args):
    if len(args[0]) == 1:
        data = [a for (a,) in args]
        loop = "for a in data: fn(a)"
    else:
        data = args
        loop = "for a, b in data: fn(a, b)"
    best = min(timeit.repeat(loop, globals={"fn": fn, "data": data}, number=1, repeat=REPEATS))
    return best / len(data) * 1e9


PIECES = 2000


def sweep(lib):
    """Range of x*(x-1)*sin(x)+exp(-x) over [0, 10] in 2,000 pieces."""
    if lib in ("Interval", "DecoratedInterval"):
        make = LIBRARIES[lib]
        pieces = [make(10 * i / PIECES, 10 * (i + 1) / PIECES) for i in range(PIECES)]

        def run():
            r = vn.empty() if lib == "Interval" else None
            for x in pieces:
                y = x * (x - 1) * sin_(x) + exp_(-x)
                r = y if r is None else vn.hull(r, y)
            return r

    elif lib == "arb":
        pieces = [as_arb(10 * i / PIECES, 10 * (i + 1) / PIECES) for i in range(PIECES)]

        def run():
            r = None
            for x in pieces:
                y = x * (x - 1) * x.sin() + (-x).exp()
                r = y if r is None else r.union(y)
            return r

    else:
        pieces = [iv.mpf([10 * i / PIECES, 10 * (i + 1) / PIECES]) for i in range(PIECES)]

        def run():
            lo, hi = math.inf, -math.inf
            for x in pieces:
                y = x * (x - 1) * iv.sin(x) + iv.exp(-x)
                lo, hi = min(lo, y.a), max(hi, y.b)
            return lo, hi

    return min(timeit.repeat(run, number=1, repeat=REPEATS)) * 1e3


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return (
        f"{cpu}; Python {platform.python_version()}; varnelo {vn.__version__}; "
        f"python-flint {flint.__version__}; mpmath {mpmath.__version__} ({mpmath.libmp.BACKEND} backend)"
    )


def fmt(x, unit=""):
    return "" if x is None else f"{x:.0f}{unit}" if x >= 10 else f"{x:.1f}{unit}"


def main():
    chart = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("python_api.png")
    results = {}
    for row, fns in ROWS.items():
        results[row] = {lib: None if fn is None else per_call_ns(fn, operands(row, lib)) for lib, fn in fns.items()}
    sweep_ms = {lib: sweep(lib) for lib in ("Interval", "DecoratedInterval", "arb", "iv")}

    print(f"Machine: {machine()}\n")
    print("ns per call (sweep: ms), best of 7; ratios: Interval / arb, DecoratedInterval / arb, decorated / bare\n")
    head = ["call", "Interval", "DecoratedInterval", "arb", "mpmath iv", "float", "I / arb", "D / arb", "D / I"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    ratios = {}
    for row, r in list(results.items()) + [("range of x*(x-1)*sin(x)+exp(-x), 2,000 pieces", sweep_ms)]:
        i, d, a = r["Interval"], r["DecoratedInterval"], r["arb"]
        ratio_i = i / a if a else None
        ratio_d = d / a if d is not None and a else None
        ratios[row] = (ratio_i, ratio_d)
        unit = " ms" if r is sweep_ms else ""
        cells = [row] + [fmt(r.get(lib), unit) for lib in ("Interval", "DecoratedInterval", "arb", "iv", "float")]
        cells += [f"{ratio_i:.2f}" if ratio_i else "", f"{ratio_d:.2f}" if ratio_d else ""]
        cells += [f"{d / i:.2f}" if d is not None else ""]
        print("| " + " | ".join(cells) + " |")
    print(f"\na + b against float +: {results['a + b']['Interval'] / results['a + b']['float']:.2f}x")
    construction = results["Interval(1.5, 2.5)"]
    print(
        f"Interval(1.5, 2.5): {construction['Interval']:.0f} ns, DecoratedInterval(1.5, 2.5): "
        f"{construction['DecoratedInterval']:.0f} ns, a + b: {results['a + b']['Interval']:.0f} ns, "
        f"arb(1.5, 0.5): {construction['arb']:.0f} ns"
    )

    names = list(ratios)
    fig, ax = plt.subplots(figsize=(10, 5.5))
    xs = range(len(names))
    ax.bar([x - 0.2 for x in xs], [ratios[n][0] or 0 for n in names], 0.4, label="Interval")
    ax.bar([x + 0.2 for x in xs], [ratios[n][1] or 0 for n in names], 0.4, label="DecoratedInterval")
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.set_xticks(list(xs), [n if len(n) < 20 else "sweep" for n in names], rotation=45, ha="right")
    ax.set_ylabel("time relative to python-flint arb (lower is faster)")
    ax.set_title("varnelo per call, relative to python-flint arb")
    ax.legend()
    fig.tight_layout()
    fig.savefig(chart, dpi=100)
    print(f"chart: {chart}")


if __name__ == "__main__":
    main()
