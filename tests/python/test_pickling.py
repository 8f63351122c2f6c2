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


# The classes' own pickles, as written before subclass attributes were pickled.
EXACT_PICKLES = {
    (Interval, 0): b"ccopy_reg\n__newobj__\np0\n(cvarnelo._core\nInterval\np1\ntp2\nRp3\n(F1.0\nF2.0\ntp4\nb.",
    (DecoratedInterval, 0): (
        b"ccopy_reg\n__newobj__\np0\n(cvarnelo._core\nDecoratedInterval\np1\ntp2\nRp3\n(F1.0\nF2.0\nI4\ntp4\nb."
    ),
    (Interval, 5): (
        b"\x80\x05\x956\x00\x00\x00\x00\x00\x00\x00\x8c\rvarnelo._core\x94\x8c\x08Interval\x94\x93\x94)\x81\x94"
        b"G?\xf0\x00\x00\x00\x00\x00\x00G@\x00\x00\x00\x00\x00\x00\x00\x86\x94b."
    ),
    (DecoratedInterval, 5): (
        b"\x80\x05\x95A\x00\x00\x00\x00\x00\x00\x00\x8c\rvarnelo._core\x94\x8c\x11DecoratedInterval\x94\x93\x94)"
        b"\x81\x94G?\xf0\x00\x00\x00\x00\x00\x00G@\x00\x00\x00\x00\x00\x00\x00K\x04\x87\x94b."
    ),
}


@pytest.mark.parametrize("cls, protocol", EXACT_PICKLES)
def test_the_classes_write_the_same_bytes(cls, protocol):
    assert pickle.dumps(cls(1, 2), protocol) == EXACT_PICKLES[cls, protocol]


def tagged(cls):
    """A subclass instance with attributes, one of them referring back to the object."""
    x = cls.__new__(cls)
    x.__setstate__((0.5, 3.0) if issubclass(cls, Interval) else (0.5, 3.0, 2))
    x.tag, x.me = [5, "five"], x
    return x


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("cls", [SubInterval, SubDecorated])
def test_subclass_attributes_round_trip(cls, protocol):
    x = tagged(cls)
    y = pickle.loads(pickle.dumps(x, protocol))
    assert type(y) is cls and state_bits(y) == state_bits(x)
    assert y.tag == [5, "five"] and y.me is y and set(vars(y)) == {"tag", "me"}


def test_subclass_attributes_in_copies_and_plain_subclass_states():
    d = tagged(SubDecorated)
    for c in (copy.copy(d), copy.deepcopy(d)):
        assert type(c) is SubDecorated and state_bits(c) == state_bits(d) and c.tag == [5, "five"]
    deep = copy.deepcopy(d)
    assert deep.me is deep and deep.tag is not d.tag
    # without attributes, or with a __getstate__ of its own, the state is __getstate__()'s
    for x in (SubInterval(1, 2), SubDecorated(1, 2)):
        assert x.__reduce__()[2] == x.__getstate__()

    class OwnState(SubInterval):
        def __getstate__(self):
            return (self.lo, self.hi)

    x = OwnState(1, 2)
    x.tag = 1
    assert x.__reduce__()[2] == (1.0, 2.0)
    # the exact classes have no instance dict to restore
    with pytest.raises(RuntimeError, match="invalid interval pickle"):
        Interval.__new__(Interval).__setstate__((1.0, 2.0, {"tag": 1}))
