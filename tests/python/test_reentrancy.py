"""User code that runs inside a call: conversion callbacks that re-initialise, pickle or drop the objects operated on.

An object made by `__new__` alone reads as its class's default until it is constructed. A call
that reads it and then runs user code (a `__float__`, `__index__` or `__gt__` of another argument)
goes on with the value it read, whatever the callback does to the object; a construction of an
object whose construction is running is refused with RuntimeError. Nothing here may read freed
memory (the sanitizer stage of the test command runs this file under AddressSanitizer) or end
the interpreter.
"""

import pickle
import random
import subprocess
import sys
import threading

import pytest

import varnelo as vn
from varnelo import DecoratedInterval as D
from varnelo import Interval as I

BEING_CONSTRUCTED = "the object is already being constructed"


class SubI(I):
    pass


class SubD(D):
    pass


class Both(I, D):
    """An instance with a value slot for each class."""


class Callback:
    """A number whose __float__ and __index__ first run an action."""

    def __init__(self, value, action):
        self.value, self.action = value, action

    def __float__(self):
        self.action()
        return float(self.value)

    def __index__(self):
        self.action()
        return int(self.value)


class BigInt(int):
    """An int beyond 2**53, whose comparisons (taken by its exact enclosure) first run an action."""

    action = staticmethod(lambda: None)

    def __gt__(self, other):
        self.action()
        return int.__gt__(self, other)

    def __lt__(self, other):
        self.action()
        return int.__lt__(self, other)

    def __eq__(self, other):
        self.action()
        return int.__eq__(self, other)

    __hash__ = int.__hash__


def test_a_call_reads_the_value_it_started_with():
    # membership, an operator and a module function on an object made by __new__ alone: the
    # callback constructs the object, the call answers for the default value it read
    x = I.__new__(I)
    assert (Callback(5.5, lambda: x.__init__(5, 6)) in x) is False
    assert x == I(5, 6) and 5.5 in x

    d = D.__new__(D)

    def construct_d():
        d.__init__(3, 4)

    big = BigInt(2**80 + 1)
    big.action = construct_d
    assert (d + big).is_nai and d == D(3, 4)

    y = I.__new__(I)
    assert vn.pown(y, Callback(2, lambda: y.__setstate__((7.0, 8.0)))).is_empty and y == I(7, 8)


@pytest.mark.parametrize("cls", [I, D, SubI, SubD])
@pytest.mark.parametrize("method", ["__init__", "__setstate__"])
def test_construction_during_construction_is_refused(cls, method):
    x = cls.__new__(cls)
    seen = []

    def again():
        try:
            x.__init__(5, 6)
        except RuntimeError as error:
            seen.append(str(error))

    state = (1.0, 2.0) if issubclass(cls, I) else (1.0, 2.0, 4)
    if method == "__init__":
        x.__init__(1, Callback(2, again))
    else:
        x.__setstate__((Callback(1, again),) + state[1:])
    name = "Interval" if issubclass(cls, I) else "DecoratedInterval"
    assert seen == [f"{name}.__init__(): {BEING_CONSTRUCTED}"]
    assert x == cls(1, 2) and type(x) is cls
    x.__init__(7, 8)  # set once
    assert x == cls(1, 2)


def test_failed_construction_leaves_the_object_usable():
    # the callback's own construction is refused; its failure makes the float conversion fail
    code = """if True:
        import gc
        from varnelo import Interval as I
        x = I.__new__(I)
        class F:
            def __float__(self):
                x.__init__(5, 6)
                return 1.0
        try:
            x.__init__(F(), 3)
        except RuntimeError:
            pass
        assert x.is_empty
        x.__init__(1, 2)
        assert x == I(1, 2)
        del x, F
        gc.collect()
        print("done")
    """
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.returncode == 0 and result.stdout == "done\n", result.stderr


# ---------------------------------------------------------------- stress

CLASSES = [I, D, SubI, SubD, Both]


def fresh(rng):
    cls = rng.choice(CLASSES)
    x = cls.__new__(cls)
    if rng.random() < 0.5:
        x.__init__(rng.randint(-3, 0), rng.randint(0, 3))
    return x


def action(rng, pool):
    """Something a callback does to an object of the shared pool."""
    k = rng.randrange(len(pool))
    x = pool[k]
    kind = rng.randrange(5)
    if kind == 0:
        x.__init__(rng.randint(-5, 0), rng.random() * 5)
    elif kind == 1:
        x.__setstate__((0.0, 1.0) if isinstance(x, I) else (0.0, 1.0, rng.randrange(5)))
    elif kind == 2:
        pool[k] = pickle.loads(pickle.dumps(x, rng.randrange(pickle.HIGHEST_PROTOCOL + 1)))
    elif kind == 3:
        pool[k] = fresh(rng)  # drops the pool's reference
    else:
        repr(x), x.__getstate__()


def operand(rng, pool):
    def act():
        try:
            action(rng, pool)
        except RuntimeError:
            pass  # a construction of an object being constructed

    kind = rng.randrange(3)
    if kind == 0:
        return Callback(rng.randint(-4, 4), act)
    big = BigInt(rng.choice([2**60 + 1, -(2**70) - 3]))
    big.action = act
    return big if kind == 1 else Callback(big, act)


def operation(rng, pool):
    x = pool[rng.randrange(len(pool))]
    h = operand(rng, pool)
    kind = rng.randrange(9)
    if kind == 0:
        return h in x if isinstance(x, I) else x + h
    if kind == 1:
        return x * h
    if kind == 2:
        return type(x)(h, h if rng.random() < 0.5 else None) if rng.random() < 0.5 else x.__init__(h)
    if kind == 3:
        state = (h, 2.0) if isinstance(x, I) else (h, 2.0, h)
        return x.__setstate__(state)
    if kind == 4:
        return vn.pown(x, h)
    if kind == 5:
        return x == h
    if kind == 6:
        return x**h
    if kind == 7:
        array = vn.IntervalArray if isinstance(x, I) else vn.DecoratedIntervalArray
        return array.from_literals([x, h, x])
    return pickle.loads(pickle.dumps(x, rng.randrange(pickle.HIGHEST_PROTOCOL + 1)))


def run_stress(seed, pool, rounds, errors):
    rng = random.Random(seed)
    try:
        for _ in range(rounds):
            try:
                operation(rng, pool)
            except (RuntimeError, TypeError, ValueError, OverflowError):
                pass
    except BaseException as error:  # noqa: BLE001 - reported by the test
        errors.append(error)


def test_stress_shared_objects_across_threads():
    rng = random.Random(21)
    pool = [fresh(rng) for _ in range(8)]
    errors: list = []
    switch = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        threads = [threading.Thread(target=run_stress, args=(seed, pool, 3000, errors)) for seed in range(4)]
        for t in threads:
            t.start()
        run_stress(99, pool, 3000, errors)
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(switch)
    assert not errors, errors
    for x in pool:  # every object reads back as a value of its class
        assert repr(eval(repr(x), {"Interval": I, "DecoratedInterval": D})) == repr(x)
