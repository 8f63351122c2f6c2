"""Typed use of the public API, checked with mypy --strict by test_typing.py."""

import varnelo
from varnelo import DecoratedInterval, Interval


def enclose_sum(texts: list[str]) -> Interval:
    total = Interval(0)
    for text in texts:
        total = total + Interval(text)
    return total


def width_of_square(x: Interval) -> float:
    return varnelo.sqr(x).wid


def certified_root(d: DecoratedInterval) -> bool:
    r: DecoratedInterval = varnelo.sqrt(d) / 2 + 1
    return r.is_defined_and_continuous


x = Interval(1, 2)
y: Interval = 2 * x - 0.5
z: Interval = x**2 + x**0.5 + x ** Interval(2)
inside: bool = 1.5 in x and x.subset(Interval.entire())
point: tuple[float, float] = (x & y).endpoints
d = DecoratedInterval("[1, 2]_def")
e: DecoratedInterval = varnelo.exp(d) + Interval(1, 2)
s: Interval = varnelo.mul_rev(Interval(2, 4), Interval(8, 12), Interval(0, 10))
p: Interval = varnelo.pown(x, -3) | varnelo.pi()
print(enclose_sum(["0.1", "0.2"]), width_of_square(x), certified_root(d), y, z, inside, point, e, s, p)
variant: str = varnelo.coremath_variant()

# Arrays
import numpy as np  # noqa: E402

from varnelo import DecoratedIntervalArray, IntervalArray  # noqa: E402

pieces = IntervalArray.subdivide(0, 1, 100)
image: IntervalArray = pieces * (pieces - 1) + 0.5
bound = varnelo.array.exp(image).hull()
widths: np.ndarray = varnelo.array.wid(pieces)
dec: DecoratedIntervalArray = varnelo.array.sqrt(DecoratedIntervalArray(pieces)) + 1
certified: bool = bool(dec.is_defined_and_continuous.all())
whole: Interval = pieces.hull()
total: Interval = pieces.sum()
rows: IntervalArray = pieces.reshape(10, 10).sum(axis=1, keepdims=True)
either: Interval | IntervalArray = pieces.reshape(10, 10).min(axis=0)
first: Interval | IntervalArray = pieces[0]
middle: IntervalArray = pieces[2:5]
chosen: IntervalArray = pieces[pieces.contains(0.5)]
dec_hull: DecoratedInterval = dec.hull()
dec_first: DecoratedInterval | DecoratedIntervalArray = dec[0]
joined: IntervalArray = varnelo.array.hull(pieces, 0.5)
mixed: DecoratedIntervalArray = varnelo.array.add(pieces, dec)
objects: np.ndarray = pieces.astype(object)
same_kind: IntervalArray = pieces.astype(np.float64, copy=False)
into: IntervalArray = pieces.sum(axis=0, out=IntervalArray(0.0))
exp_pieces: IntervalArray = np.exp(pieces)  # NumPy's ufuncs take interval arrays (an Any result)
element: Interval = pieces[0]
row: IntervalArray = pieces.reshape(10, 10)[0]
grid: IntervalArray = IntervalArray.grid([(0, 1), (0, 2)], (3, 4))
dec_grid: DecoratedIntervalArray = DecoratedIntervalArray.grid([Interval(0, 1)], 5)
print(exp_pieces.shape, element, row.shape, grid.shape, dec_grid.shape)
print(whole, total, rows.shape, either, first, middle.size, chosen.size, dec_hull, dec_first, joined.shape,
      mixed.shape, objects.shape, same_kind.shape, into)


import varnelo as vn  # noqa: E402


def functions() -> None:
    F = vn.Function(lambda x: x[0] * x[1] + 1, 2)
    assert F.n == 2 and F.m == 1
    box = vn.IntervalArray([0, 1], [1, 2])
    print(F(box), F.jacobian(box), F.contract(box, (0, 2)))
    narrowed: vn.IntervalArray = F.contract(vn.IntervalArray([[0, 1]] * 3, [[1, 2]] * 3), vn.Interval(0, 2), passes=2)
    gradient: vn.IntervalArray = F.gradient([vn.Interval(0, 1), vn.Interval(1, 2)])
    print(narrowed.shape, gradient.shape, F.mean_value(box))
    grid_values: vn.IntervalArray = F(vn.IntervalArray.grid([(0, 1), (1, 2)], 3))
    nested: vn.IntervalArray = F([[(0, 1), (1, 2)], [(1, 2), (0, 1)]])
    decorated: vn.DecoratedIntervalArray = F([[vn.DecoratedInterval(0, 1), vn.DecoratedInterval(1, 2)]])
    one_box: vn.Interval = F([(0, 1), (1, 2)])
    slopes: vn.DecoratedIntervalArray = F.jacobian(vn.DecoratedIntervalArray(box))
    print(grid_values.hull(), nested.shape, decorated.decoration, one_box.lo, slopes.shape)
    G = vn.Function(lambda x: [x[0] + x[1], x[0] - x[1]], 2)
    print(G.contract([(0, 1), (0, 1)], [(0, 1), 0.5]))
    paving: vn.Paving = vn.pave(F, [(0, 1), (1, 2)], (1, 2), 0.25)
    inner: vn.IntervalArray = paving.inner
    print(inner.shape, paving.boundary.shape, paving.complete, paving.boxes_processed)
    found = vn.roots(lambda x: [x[0] ** 2 - 2, x[0] - x[1]], [(0, 2), (0, 2)], method="newton", tol=1e-12)
    first: vn.Root = found[0]
    root_box = first.box
    assert isinstance(root_box, vn.IntervalArray)
    print(first.status, first.reason, root_box.lo, found.boxes_processed, found.complete)
    one = vn.roots(lambda x: x * x - 2, (0.0, 2.0))
    print(len(one), one[0].box)


functions()


def global_minimum() -> None:
    result: vn.Minimum = vn.minimize(lambda x: (x[0] - 1) ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)],
                                     constraints=[lambda x: x[0] + x[1] - 1], tol=1e-6)
    value: vn.Interval = result.value
    print(value.lo, result.point, len(result.minimizers), result.boxes_processed, result.complete)


global_minimum()


def integrals_and_taylor() -> None:
    from fractions import Fraction

    area: vn.Interval = vn.integrate(lambda x: x * x, 0, Fraction(1, 3), tol=1e-14, max_time=10.0)
    f = vn.Function(lambda x: x * x, 1)
    coefficients: vn.IntervalArray = f.taylor(vn.Interval(0, 1), 4)
    batch: vn.IntervalArray = f.taylor(vn.IntervalArray([0.0, 1.0], [0.0, 1.0]), 2)
    print(area.lo, coefficients.shape, batch.shape, vn.integrate(f, "0.1", 1.0).hi)


integrals_and_taylor()


def linear_algebra() -> None:
    a = vn.IntervalArray([[4.0, 1.0], [1.0, 3.0]], [[4.5, 1.0], [1.0, 3.5]])
    b = np.array([1.0, 2.0])
    x: vn.IntervalArray = vn.linalg.solve(a, b)
    inverse: vn.IntervalArray = vn.linalg.inv(a)
    determinant: vn.Interval = vn.linalg.det(a)
    eigenvalues: vn.IntervalArray = vn.linalg.eigvalsh(a)
    decorated: vn.DecoratedIntervalArray = vn.linalg.solve(vn.DecoratedIntervalArray(a), b)
    print(x.shape, inverse.shape, determinant.lo, eigenvalues.hi, decorated.decoration, a @ b, vn.linalg.matmul(b, a))


linear_algebra()
