"""Pickling round-trips both classes and their subclasses at every protocol."""

import copy
import math
import pickle
import random
import subprocess
import sys

import pytest

from exact import MAXD
from varnelo import DecoratedInterval, Interval

INF = math.inf
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


class SubInterval(Interval):
    pass


class SubDecorated(DecoratedInterval):
    pass


def random_endpoint(rng):
    return rng.choice(
        [
            lambda: rng.uniform(-10, 10),
            lambda: math.ldexp(rng.uniform(-1, 1), rng.randrange(-1074, 1024)),
            lambda: 0.0,
            lambda: INF,
            lambda: rng.choice([MAXD, 5e-324, 0.1]),
        ]
    )()


def random_values(rng, count):
    values = [Interval.empty(), Interval.entire(), DecoratedInterval.nai(), SubDecorated(Interval.empty())]
    for _ in range(count):
        lo, hi = sorted((random_endpoint(rng), -random_endpoint(rng)))
        if lo == INF or hi == -INF:
            continue
        cls = rng.choice([Interval, SubInterval, DecoratedInterval, SubDecorated])
        x = cls.__new__(cls)
        x.__setstate__((lo, hi) if issubclass(cls, Interval) else (lo, hi, rng.randrange(5)))
        values.append(x)
    return values


def state_bits(x):
    return tuple(v.hex() if isinstance(v, float) else v for v in x.__getstate__())


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_round_trip_at_every_protocol(protocol):
    rng = random.Random(protocol)
    values = random_values(rng, 200)
    assert len(values) > 100
    for x in values:
        y = pickle.loads(pickle.dumps(x, protocol))
        assert type(y) is type(x) and y is not x
        assert state_bits(y) == state_bits(x), (protocol, x)
        z = copy.copy(x), copy.deepcopy(x)
        assert all(state_bits(c) == state_bits(x) for c in z)


def test_old_protocols_do_not_end_the_interpreter():
    code = (
        "import pickle\n"
        "from varnelo import Interval, DecoratedInterval\n"
        "for p in (0, 1):\n"
        "    for x in (Interval(1, 2), DecoratedInterval(1, 2)):\n"
        "        assert pickle.loads(pickle.dumps(x, p)) == x\n"
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr


def test_newer_protocols_write_a_newobj_of_the_class():
    # protocol 2 and above store cls.__new__(cls) plus the state, as before
    for x in (Interval(1, 2), DecoratedInterval(1, 2)):
        data = pickle.dumps(x, 2)
        assert b"\x81" in data and type(x).__name__.encode() in data and b"copyreg" not in data
