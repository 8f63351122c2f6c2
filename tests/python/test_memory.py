"""Resident memory stays flat over a million objects made, used, pickled and dropped (not a timing)."""

import os
import pickle

import varnelo as vn
from varnelo import DecoratedInterval, Interval

PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


ROUNDS = 100_000
OBJECTS_PER_ROUND = 16  # results, copies and restored objects made in one round


def workload(rounds: int) -> None:
    a, b = Interval(1, 2), Interval(-3, 0.5)
    da = DecoratedInterval(1, 2)
    for i in range(rounds):
        x = a + b
        x = (x * 0.5 - 1) / b
        x = -abs(x) ** 2
        x = vn.exp(a) | vn.pown(x, 3)
        d = vn.sqrt(da) + 1
        d = vn.mul_rev(d, da, d)
        y = pickle.loads(pickle.dumps(x, i % (pickle.HIGHEST_PROTOCOL + 1)))
        e = pickle.loads(pickle.dumps(d))
        z = Interval.__new__(Interval)
        repr(z)
        z.__setstate__(y.__getstate__())
        if i % 100 == 0:
            # rejected calls and forwarded conversions
            for bad in (lambda: vn.sqrt(4), lambda: a + float("nan"), lambda: a ** (2**70), lambda: e + "x"):
                try:
                    bad()
                except (TypeError, ValueError, RuntimeError):
                    pass
            assert Interval("[0.1, 0.2]") in Interval(0, 1) and x == x and hash(y) == hash(z)


def test_resident_memory_stays_flat():
    workload(20_000)  # caches and free lists settle
    before = resident_bytes()
    workload(ROUNDS)
    growth = resident_bytes() - before
    print(f"resident memory growth over {ROUNDS * OBJECTS_PER_ROUND:,} objects: {growth / 2**20:.2f} MiB")
    # one leaked 16-byte value per object would be over 20 MiB
    assert growth < 2 * 2**20


ARRAY_ROUNDS = 40_000


def array_workload(rounds: int) -> None:
    """The interval arrays' compiled paths, including their refusals, on small arrays."""
    import numpy as np

    from varnelo import DecoratedIntervalArray, IntervalArray

    a = IntervalArray([1.0, 2.0, 3.0], [2.0, 3.0, 4.0])
    d = DecoratedIntervalArray(a)
    floats, ints = np.array([0.5, -1.0, 2.0]), np.array([2**60 + 1, 3, -4])
    out = a.copy()
    for i in range(rounds):
        x = (a + 1) * floats - a / Interval(2, 3) + ints
        y = np.exp(d) + a ** 2 - 2**70
        np.add(x, a, out=out)
        z = x[1], y[2], x[1:], d[d.is_common], a.hull(), d.sum(axis=0), np.sum(a, keepdims=True)
        w = a.subset(x), x == a, d == 1.0, 2.5 in a, vn.array.mul_rev(a, x, Interval.entire()), np.minimum.reduce(d)
        if i % 25 == 0:
            parts = (IntervalArray([1, 2**70], [2**71, 3.5 * 2**70]), IntervalArray.from_literals(["[1, 2]", "0.1"]),
                     DecoratedIntervalArray.from_parts(a, ["com", "def", "trv"]), IntervalArray.subdivide(0, 1, 7),
                     IntervalArray.from_endpoints([1.0, np.inf], [2.0, -np.inf]), list(a), a.tolist(),
                     a.astype(object), np.concatenate([a, d]), np.where(a.contains(2.5), a, 0), repr(d), str(a),
                     pickle.loads(pickle.dumps(d)), a.T, a.reshape(3, 1).mean(axis=1))
            for bad in (lambda: IntervalArray([1, 2], [0, 3]), lambda: a + "x", lambda: a * np.array([np.nan, 1, 2]),
                        lambda: np.add(a, a, out=d), lambda: a[5], lambda: np.unique(a), lambda: a.min(axis=3),
                        lambda: DecoratedIntervalArray.from_parts(a, ["com", "xyz", "trv"]), lambda: a ** (2**70)):
                try:
                    bad()
                except (TypeError, ValueError, IndexError, RuntimeError):
                    pass
        del x, y, z, w


def test_resident_memory_stays_flat_over_array_calls():
    array_workload(4_000)
    before = resident_bytes()
    array_workload(ARRAY_ROUNDS)
    growth = resident_bytes() - before
    print(f"resident memory growth over {ARRAY_ROUNDS:,} rounds of array calls: {growth / 2**20:.2f} MiB")
    # one leaked array of three elements per round would be over 4 MiB
    assert growth < 2 * 2**20
