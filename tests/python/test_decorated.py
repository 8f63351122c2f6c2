"""The DecoratedInterval class: construction, decorations, operators, equality, text, pickling."""

import math
import pickle

import pytest

from varnelo import DecoratedInterval, Interval

INF = math.inf
NAN = math.nan
MAXD = 1.7976931348623157e308
BOUNDS_ERROR = "invalid interval bounds: require lo <= hi with lo < +inf and hi > -inf"
CAST_ERROR = "Unable to cast Python instance of type "
D = DecoratedInterval
NAI = DecoratedInterval.nai()


def parts(d: DecoratedInterval):
    return (d.lo, d.hi, d.decoration)


CONSTRUCTED = [
    ((1, 2), (1, 2, "com")),
    ((1, INF), (1, INF, "dac")),
    ((Interval.empty(),), (INF, -INF, "trv")),
    ((Interval(1, 2),), (1, 2, "com")),
    ((3,), (3, 3, "com")),
    ((2**53 + 1,), (2**53, 2**53 + 2, "com")),
    ((10**400,), (MAXD, INF, "dac")),
    (("[1, 2]",), (1, 2, "com")),
    (("[1, 2]", None), (1, 2, "com")),
    (("[1, +inf]",), (1, INF, "dac")),
    (("[empty]",), (INF, -INF, "trv")),
    (("[1, 2]_DEF",), (1, 2, "def")),
    (("[1, 2]_def",), (1, 2, "def")),
    (("[empty]_trv",), (INF, -INF, "trv")),
    (("1e400_com",), (MAXD, INF, "dac")),
    (("[empty]_def",), (INF, -INF, "ill")),
    (("[1, 2]_ill",), (INF, -INF, "ill")),
    (("[1, 2]_xyz",), (INF, -INF, "ill")),
    (("nai",), (INF, -INF, "ill")),
    (("[NAI]_com",), (INF, -INF, "ill")),
    (("[1, inf]_com",), (INF, -INF, "ill")),
]


@pytest.mark.parametrize("args, expected", CONSTRUCTED)
def test_construction(args, expected):
    assert parts(D(*args)) == expected


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((2, 1), ValueError, BOUNDS_ERROR),
        ((INF,), ValueError, BOUNDS_ERROR),
        (("[1, 2]_",), ValueError, "malformed decorated interval literal: '[1, 2]_'"),
        (("[1e-400, -1e-400]_trv",), ValueError, "malformed decorated interval literal: '[1e-400, -1e-400]_trv'"),
        (("[0.30000000000000000001, 0.3]",), ValueError, "malformed decorated interval literal: '[0.30000000000000000001, 0.3]'"),
        ((" [1, 2 ",), ValueError, "malformed decorated interval literal: ' [1, 2 '"),
        (("[1,\x00 2]_com",), ValueError, "malformed decorated interval literal: '[1,\x00 2]_com'"),
        (("[1, 2]", 3), RuntimeError, CAST_ERROR),
        ((D(1, 2),), RuntimeError, CAST_ERROR),
    ],
)
def test_construction_errors(args, error, message):
    with pytest.raises(error) as info:
        D(*args)
    assert str(info.value).startswith(message)
    if error is ValueError:
        assert str(info.value) == message


def test_empty_trv_is_not_nai():
    e = D(Interval.empty())
    assert not e.is_nai and e != NAI
    assert D("nai") == NAI and NAI == D.nai()


FROM_PARTS_ERRORS = [
    (Interval.empty(), "def", "decoration 'def' requires a nonempty interval"),
    (Interval.empty(), "com", "decoration 'com' requires a bounded, nonempty interval"),
    (Interval(1, INF), "com", "decoration 'com' requires a bounded, nonempty interval"),
    (Interval(1, 2), "COM", "unknown decoration 'COM' (expected com/dac/def/trv/ill)"),
    (Interval(1, 2), "", "unknown decoration '' (expected com/dac/def/trv/ill)"),
    (Interval(1, 2), "comm", "unknown decoration 'comm' (expected com/dac/def/trv/ill)"),
]


@pytest.mark.parametrize("interval, text, message", FROM_PARTS_ERRORS)
def test_from_parts_errors(interval, text, message):
    with pytest.raises(ValueError) as info:
        D.from_parts(interval, text)
    assert str(info.value) == message


def test_from_parts_and_queries():
    ill = D.from_parts(Interval(1, 2), "ill")
    assert (ill.lo, ill.is_nai, ill.decoration) == (1, True, "ill")
    assert parts(ill + D(3, 4)) == (4, 6, "ill")
    assert parts(D.from_parts(interval=Interval(1, INF), decoration="dac")) == (1, INF, "dac")
    trv = D.from_parts(Interval.empty(), "trv")
    assert not trv.is_nai and trv.interval.is_empty
    assert (NAI.lo, NAI.hi, NAI.is_nai, NAI.is_defined, NAI.is_common) == (INF, -INF, True, False, False)
    assert NAI.interval.is_empty
    d = D(1, 2)
    assert (d.is_common, d.is_defined_and_continuous, d.is_defined) == (True, True, True)
    dac = D.from_parts(Interval(1, 2), "dac")
    assert (dac.is_common, dac.is_defined_and_continuous) == (False, True)
    assert D.from_parts.__doc__.rstrip().endswith("Build a decorated interval from a bare interval and an explicit decoration.")
    assert D.nai.__doc__.rstrip().endswith("The Not-an-Interval (ill) value.")


OPERATIONS = [
    (lambda: D(1, 2) + 1, (2, 3, "com")),
    (lambda: 1 + D(1, 2), (2, 3, "com")),
    (lambda: D(1, 2) + Interval(1, INF), (2, INF, "dac")),
    (lambda: D(1, 2) + Interval.empty(), (INF, -INF, "trv")),
    (lambda: 10 - D(1, 2), (8, 9, "com")),
    (lambda: 1 / D(-1, 1), (-INF, INF, "trv")),
    (lambda: D(1, 2) / D(-1, 1), (-INF, INF, "trv")),
    (lambda: D.from_parts(Interval(1, 2), "dac") + D(1), (2, 3, "dac")),
    (lambda: D.from_parts(Interval(1, 2), "def") * D(3, 4), (3, 8, "def")),
    (lambda: NAI + D(1, 2), (INF, -INF, "ill")),
    (lambda: D(1, 2) + D(MAXD), (MAXD, INF, "dac")),
    (lambda: -D(0, 1), (-1, 0, "com")),
    (lambda: +D.from_parts(Interval(1, 2), "def"), (1, 2, "def")),
    (lambda: abs(D(-3, 2)), (0, 3, "com")),
    (lambda: D(2) ** 2, (4, 4, "com")),
    (lambda: D(2) ** 2.0, (4, 4, "com")),
    (lambda: D(2) ** True, (2, 2, "com")),
    (lambda: D(4) ** 0.5, (1.9999999999999996, 2.0000000000000004, "com")),
    (lambda: D(0, 2) ** 0.5, (0, 1.4142135623730954, "trv")),
    (lambda: D(2) ** float("inf"), (INF, -INF, "trv")),
    (lambda: NAI ** float("inf"), (INF, -INF, "ill")),
    (lambda: D(1, 2) ** D(0.5), (1, 1.4142135623730954, "com")),
]


@pytest.mark.parametrize("compute, expected", OPERATIONS)
def test_operators(compute, expected):
    result = compute()
    assert isinstance(result, DecoratedInterval)
    if expected[1] == 1.4142135623730954:  # sqrt(2) stepped outward: only check the enclosure
        assert result.lo == expected[0] and result.hi >= math.sqrt(2) and result.decoration == expected[2]
    else:
        assert parts(result) == expected


def test_operator_errors_and_fallbacks():
    d = D(1, 2)
    with pytest.raises(ValueError, match="cannot use a non-finite scalar as an interval operand"):
        d + NAN
    with pytest.raises(TypeError):
        d + "x"
    assert d.__add__("x") is NotImplemented
    with pytest.raises(ValueError, match="integer exponent out of supported range"):
        d**2000000000
    with pytest.raises(TypeError):
        pow(d, 2, 5)
    with pytest.raises(TypeError):
        d ** Interval(2, 2)
    with pytest.raises(TypeError):
        2**d
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        d ** 2**70


def test_equality_and_hash():
    assert D(1, 2) == D(1, 2)
    assert D(1, 2) != D.from_parts(Interval(1, 2), "dac")
    assert not (D(1, 2) == Interval(1, 2))
    assert D(1, 2).__eq__(Interval(1, 2)) is NotImplemented
    assert NAI == NAI
    with pytest.raises(TypeError):
        hash(D(1, 2))
    assert D.__hash__ is None


def test_text():
    d = D(1, 2)
    assert repr(d) == "DecoratedInterval.from_parts(Interval('[0x1p+0, 0x1p+1]'), 'com')"
    assert str(d) == "[1, 2]_com"
    assert repr(NAI) == "DecoratedInterval.from_parts(Interval('[empty]'), 'ill')"
    assert str(NAI) == "[empty]_ill"
    for value in (d, NAI, D.from_parts(Interval(1, 2), "ill"), D(-INF, 0), D(Interval.empty())):
        assert eval(repr(value)) == value


SAMPLES = [D(1, 2), NAI, D.from_parts(Interval(1, 2), "ill"), D(Interval.empty()), D(-INF, INF), D(0.1)]


@pytest.mark.parametrize("d", SAMPLES)
def test_pickle(d):
    state = d.__getstate__()
    assert type(state[2]) is int and state[:2] == (d.lo, d.hi)
    assert pickle.loads(pickle.dumps(d)) == d


def test_restored_state_is_stored_canonical():
    d = D.__new__(D)
    d.__setstate__((2.0, 1.0, 4))
    assert d.interval.is_empty and d.interval.endpoints == (INF, -INF) and d.decoration == "com"
    assert (d + D(1)).interval.is_empty
    # a decoration code outside 0..4 is ill everywhere, and stays ill
    for code in (9, -1, 2**31 - 1):
        odd = D.__new__(D)
        odd.__setstate__((1.0, 2.0, code))
        assert odd.decoration == "ill" and odd.is_nai and odd.__getstate__() == (1.0, 2.0, 0)
        assert odd == D.from_parts(Interval(1, 2), "ill")
        assert (odd + D(1)).decoration == "ill" and (D(1) * odd).decoration == "ill"
    zero = D.__new__(D)
    zero.__setstate__((-0.0, -0.0, 4))
    assert zero.interval.endpoints[0].hex() == "0x0.0p+0" and zero.interval.endpoints[1].hex() == "0x0.0p+0"


def test_state_errors():
    with pytest.raises(RuntimeError, match="invalid decorated-interval pickle"):
        D.__new__(D).__setstate__((1.0, 2.0))
    for bad in ((1.0, 2.0, 4.0), (1.0, 2.0, 2**31)):
        with pytest.raises((RuntimeError, TypeError)):
            D.__new__(D).__setstate__(bad)


DECORATED_MEMBERS = (
    "__init__ from_parts nai interval decoration lo hi is_common is_defined_and_continuous is_defined is_nai "
    "__add__ __radd__ __sub__ __rsub__ __mul__ __rmul__ __truediv__ __rtruediv__ __neg__ __pos__ __abs__ "
    "__pow__ __repr__ __str__ __eq__ __getstate__ __setstate__"
).split()


def test_member_order_and_docstring():
    # the members in registration order, the binding library's __hash__ = None after
    # __eq__, and __reduce__ for pickling at every protocol
    names = [n for n in vars(D) if n not in ("__module__", "__doc__", "_pybind11_conduit_v1_")]
    assert names == DECORATED_MEMBERS[:-2] + ["__hash__"] + DECORATED_MEMBERS[-2:] + ["__reduce__"]
    assert "__ne__" not in vars(D)
    assert D.__doc__.startswith("\nAn interval paired with an IEEE 1788 decoration certifying, from the\n")
    assert D.__doc__.endswith("continuous on its input box.\n")
    assert D.interval.__doc__ == "The bare interval."
    assert D.decoration.__doc__ == "The decoration as one of 'com'/'dac'/'def'/'trv'/'ill'."
