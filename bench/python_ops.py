"""Cost of the Python API per call, next to an empty method call. Not a test.

Run with the package installed:  python bench/python_ops.py
"""

import timeit

import varnelo as vn
from varnelo import DecoratedInterval, Interval

a, b = Interval(1, 2), Interval(3, 4)
da, db = DecoratedInterval(1, 2), DecoratedInterval(3, 4)
CASES = [
    ("a.is_empty (property, no new object)", "a.is_empty"),
    ("-a (method returning a new Interval)", "-a"),
    ("a + b", "a + b"),
    ("a * b", "a * b"),
    ("a / b", "a / b"),
    ("a + 1", "a + 1"),
    ("a + 0.5", "a + 0.5"),
    ("a ** 2", "a ** 2"),
    ("a == b", "a == b"),
    ("1.5 in a", "1.5 in a"),
    ("vn.exp(a)", "vn.exp(a)"),
    ("vn.sin(a)", "vn.sin(a)"),
    ("da + db", "da + db"),
    ("vn.exp(da)", "vn.exp(da)"),
    ("Interval('[0.1, 0.2]')", "Interval('[0.1, 0.2]')"),
]

if __name__ == "__main__":
    n = 200_000
    for label, stmt in CASES:
        best = min(timeit.repeat(stmt, globals=globals(), number=n, repeat=5))
        print(f"{label:40s} {best / n * 1e9:8.1f} ns")
