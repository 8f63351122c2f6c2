"""varnelo.pave: inner boxes lie in the set, inner and boundary boxes cover it."""

import random
import warnings
from fractions import Fraction

import numpy as np
import pytest

import varnelo as vn
from varnelo import Function, Interval


def exact_ring(x, y):
    r = Fraction(x) ** 2 + Fraction(y) ** 2
    return 1 <= r <= 2


def test_ring_inner_boxes_lie_in_the_set_and_the_paving_covers_it():
    p = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)], (1, 2), 0.02)
    assert p.complete and p.inner.shape[1] == 2 and p.boundary.shape[1] == 2
    # Every corner of an inner box is in the ring, and the ring is convex
    # enough for a box only where the corners and the nearest point to 0 are.
    for lo, hi in zip(p.inner.lo, p.inner.hi):
        for x in (lo[0], hi[0]):
            for y in (lo[1], hi[1]):
                assert exact_ring(x, y)
        nearest = [0 if a <= 0 <= b else min(abs(a), abs(b)) for a, b in zip(lo, hi)]
        assert exact_ring(*nearest)
    assert np.all(p.boundary.wid < 0.02)
    # Points of the ring lie in some box.
    rng = random.Random(3)
    boxes = np.concatenate([np.stack([p.inner.lo, p.inner.hi], axis=2), np.stack([p.boundary.lo, p.boundary.hi], axis=2)])
    tested = 0
    while tested < 2000:
        x, y = rng.uniform(-2, 2), rng.uniform(-2, 2)
        if not exact_ring(x, y):
            continue
        tested += 1
        inside = (boxes[:, 0, 0] <= x) & (x <= boxes[:, 0, 1]) & (boxes[:, 1, 0] <= y) & (y <= boxes[:, 1, 1])
        assert inside.any(), (x, y)


def test_outside_the_domain_nothing_is_inner():
    # sqrt(x) + y in [0, 10]: the left half has no point of the set.
    p = vn.pave(lambda x: np.sqrt(x[0]) + x[1], [(-1, 1), (0, 1)], (0, 10), 0.05)
    assert np.all(p.inner.lo[:, 0] >= 0)
    assert np.all(p.boundary.hi[:, 0] >= 0)
    assert p.inner.shape[0] > 0


def test_several_outputs_and_a_function():
    F = Function(lambda x: [x[0] + x[1], x[0] - x[1]], 2)
    p = vn.pave(F, vn.IntervalArray([-2, -2], [2, 2]), [(-1, 1), (-1, 1)], 0.05)
    for lo, hi in zip(p.inner.lo, p.inner.hi):
        assert abs(lo[0]) + abs(lo[1]) <= 1 and abs(hi[0]) + abs(hi[1]) <= 1
        assert abs(lo[0]) + abs(hi[1]) <= 1 and abs(hi[0]) + abs(lo[1]) <= 1
    # One variable, the box as a pair.
    q = vn.pave(lambda x: x * x, (-3, 3), Interval(1, 4), 1e-3)
    total = (q.inner.hi - q.inner.lo).sum()
    assert 1.99 < total <= 2


def test_max_boxes():
    with pytest.warns(RuntimeWarning, match="max_boxes"):
        p = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)], (1, 2), 1e-3, max_boxes=10)
    assert not p.complete and p.boundary.shape[0] > 0
    # Beyond any count that could be reached: no limit.
    assert vn.pave(lambda x: x * x, (-3, 3), (1, 4), 0.1, max_boxes=2**70).complete


def test_where_the_constraint_overflows_boxes_stay_coarse_and_boundary():
    # y + exp(x) / exp(x) in [1, 2]: the set is 0 <= y <= 1; beyond x =
    # 709.78... both exponentials overflow and the quotient's enclosure is
    # [0, +inf] everywhere, so nothing there can be decided.
    p = vn.pave(lambda v: v[1] + np.exp(v[0]) / np.exp(v[0]), [(0, 1000), (-2, 2)], (1, 2), 0.05)
    assert p.complete
    assert np.all((p.inner.lo[:, 1] >= 0) & (p.inner.hi[:, 1] <= 1) & (p.inner.hi[:, 0] <= 709.79))
    far = p.boundary.hi[:, 0] > 709.79
    assert far.sum() < 2**12
    # Points of the set beyond the overflow lie in boundary boxes.
    rng = random.Random(5)
    for _ in range(300):
        x, y = rng.uniform(709.79, 1000), rng.uniform(0, 1)
        assert np.any((p.boundary.lo[:, 0] <= x) & (x <= p.boundary.hi[:, 0]) & (p.boundary.lo[:, 1] <= y)
                      & (y <= p.boundary.hi[:, 1])), (x, y)


def test_the_whole_binary64_range_paves_as_1e300():
    maxd = np.finfo(float).max
    whole = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-maxd, maxd)] * 2, (1, 2), 0.05)
    part = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-1e300, 1e300)] * 2, (1, 2), 0.05)
    assert whole.complete and part.complete
    assert whole.inner.shape == part.inner.shape and np.array_equal(whole.inner.lo, part.inner.lo)


RING = Function(lambda x: x[0] ** 2 + x[1] ** 2, 2)


@pytest.mark.parametrize("f, box, target, eps, more, error, message", [
    (RING, [(0, 1), (0, 1)], (1, 2), 0, {}, ValueError, "eps"),
    (RING, [(0, 1), (0, 1)], (1, 2), -1, {}, ValueError, "eps"),
    (RING, [(0, 1), (0, 1)], (1, 2), float("nan"), {}, ValueError, "eps"),
    (RING, [(0, 1), (0, 1)], (1, 2), float("inf"), {}, ValueError, "eps"),
    (RING, [(0, 1), (0, 1)], (1, 2), "0.1", {}, ValueError, "eps"),
    (RING, [(0, 1), (0, 1)], (1, 2), 0.1, {"max_boxes": 0}, ValueError, "max_boxes"),
    (RING, [(0, 1), (0, 1)], (1, 2), 0.1, {"max_boxes": 1.5}, ValueError, "max_boxes"),
    (RING, [(0, float("inf")), (0, 1)], (1, 2), 0.1, {}, ValueError, "bounded"),
    (RING, vn.IntervalArray.from_literals(["[empty]", "[0, 1]"]), (1, 2), 0.1, {}, ValueError, "nonempty"),
    (RING, [(0, 1), (0, 1), (0, 1)], (1, 2), 0.1, {}, ValueError, "the box has 3 sides"),
    (RING, vn.IntervalArray([[0, 0]] * 2, [[1, 1]] * 2), (1, 2), 0.1, {}, ValueError, "one box"),
    (lambda x: x[0], vn.IntervalArray([[0, 0]] * 2, [[1, 1]] * 2), (1, 2), 0.1, {}, ValueError, "one box"),
    (RING, [(0, 1), (0, 1)], [(1, 2), (1, 2)], 0.1, {}, ValueError, "target per output"),
    (RING, [(0, 1), (0, 1)], None, 0.1, {}, TypeError, "a target is"),
    (lambda x: x[0], None, (1, 2), 0.1, {}, TypeError, "boxes are"),
    (3, [(0, 1)], (1, 2), 0.1, {}, TypeError, "callable"),
])
def test_bad_input(f, box, target, eps, more, error, message):
    with pytest.raises(error, match=message):
        vn.pave(f, box, target, eps, **more)


def test_plot():
    pytest.importorskip("matplotlib")
    import matplotlib

    matplotlib.use("Agg")
    p = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)], (1, 2), 0.1)
    ax = p.plot()
    assert len(ax.collections) == 2
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(ValueError, match="two variables"):
            vn.pave(lambda x: x * x, (-3, 3), (1, 4), 0.1).plot()
