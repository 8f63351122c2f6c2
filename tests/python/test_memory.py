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
