"""Module-level functions: the catalogue, overload resolution, keyword names and errors."""

import math
import re

import pytest

import varnelo
from varnelo import _core
from varnelo._core import DecoratedInterval, Interval

INF = math.inf
I, D = "Interval", "DecoratedInterval"

# (name, overload class, argument names), in registration order.
CATALOGUE = [("empty", I, ()), ("entire", I, ())]
for _name in "sqrt sqr abs recip".split():
    CATALOGUE += [(_name, I, ("x",)), (_name, D, ("x",))]
CATALOGUE += [("fma", I, ("x", "y", "z")), ("fma", D, ("x", "y", "z")), ("pown", I, ("x", "n")), ("pown", D, ("x", "n"))]
for _name in "floor ceil trunc round round_ties_to_away sign".split():
    CATALOGUE += [(_name, I, ("x",)), (_name, D, ("x",))]
CATALOGUE += [("min", I, ("x", "y")), ("min", D, ("x", "y")), ("max", I, ("x", "y")), ("max", D, ("x", "y"))]
for _cls in (I, D):
    CATALOGUE += [
        ("hull", _cls, ("x", "y")),
        ("intersection", _cls, ("x", "y")),
        ("cancel_minus", _cls, ("a", "b")),
        ("cancel_plus", _cls, ("a", "b")),
        ("mul_rev", _cls, ("b", "c")),
        ("mul_rev", _cls, ("b", "c", "x")),
        ("sqr_rev", _cls, ("c",)),
        ("sqr_rev", _cls, ("c", "x")),
        ("abs_rev", _cls, ("c",)),
        ("abs_rev", _cls, ("c", "x")),
    ]
for _name in (
    "exp exp2 exp10 expm1 log log2 log10 log1p cbrt sin cos tan asin acos atan atan2 sinh cosh tanh "
    "asinh acosh atanh hypot pow erf erfc"
).split():
    _args = {"atan2": ("y", "x"), "hypot": ("x", "y"), "pow": ("x", "y")}.get(_name, ("x",))
    CATALOGUE += [(_name, I, _args), (_name, D, _args)]
CATALOGUE += [("pi", I, ()), ("e", I, ())]

DOCSTRINGS = {
    ("fma", I): "Fused multiply-add: a tight enclosure of x*y + z.",
    ("mul_rev", I, 2): "{x : b*x meets c} as an interval hull.",
    ("pi", I): "A tight interval enclosing the mathematical constant pi.",
    ("e", I): "A tight interval enclosing Euler's number e.",
}

SIGNATURE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.*)$")


def overloads(fn):
    """(argument names, argument classes, result class) of each overload, in order."""
    result = []
    for line in fn.__doc__.splitlines():
        match = SIGNATURE.match(line)
        if not match:
            continue
        params = [p.strip() for p in match.group(2).split(",") if p.strip()]
        names = tuple(p.split(":")[0] for p in params)
        classes = tuple(p.split(":")[1].strip().rsplit(".", 1)[-1] for p in params)
        result.append((names, classes, match.group(3).rsplit(".", 1)[-1]))
    return result


def test_catalogue_has_104_rows():
    assert len(CATALOGUE) == 104


def test_every_overload_in_registration_order():
    seen: dict[str, list] = {}
    for name, cls, args in CATALOGUE:
        seen.setdefault(name, []).append((args, cls))
    for name, expected in seen.items():
        got = overloads(getattr(_core, name))
        assert len(got) == len(expected), name
        for (args, cls), (names, classes, result) in zip(expected, got):
            assert names == args, name
            assert result == cls, name
            if name != "pown":
                assert all(c == cls for c in classes), name
            else:
                assert classes[0] == cls and classes[1] in ("int", "SupportsIndex"), name


def test_module_namespace_order():
    order = [n for n in vars(_core) if not n.startswith("_")]
    names = list(dict.fromkeys(name for name, _, _ in CATALOGUE))
    assert order == ["KERNEL_ABI_VERSION", "build_info", "Interval"] + names + ["DecoratedInterval"]


def test_docstrings():
    for (name, _cls, *_), doc in DOCSTRINGS.items():
        assert getattr(_core, name).__doc__.count(doc) == 1, name
    # every other overload carries no docstring: its __doc__ holds only signatures
    for name in ("empty", "entire", "sqrt", "pown", "hull", "cancel_minus", "exp", "atan2", "pow"):
        for line in getattr(_core, name).__doc__.splitlines():
            assert (
                not line.strip()
                or line in ("Overloaded function.", f"{name}(*args, **kwargs)")
                or SIGNATURE.match(line)
            ), (name, line)


def test_bare_and_decorated_overloads():
    assert isinstance(varnelo.sqrt(Interval(4)), Interval)
    assert isinstance(varnelo.sqrt(DecoratedInterval(4)), DecoratedInterval)
    assert varnelo.sqrt(Interval(4)) == Interval(2)
    assert varnelo.empty() is not varnelo.empty() and varnelo.empty().is_empty
    assert varnelo.entire().is_entire
    assert varnelo.pi() == Interval(float.fromhex("0x1.921fb54442d18p+1"), float.fromhex("0x1.921fb54442d19p+1"))
    assert varnelo.e() == Interval(float.fromhex("0x1.5bf0a8b145768p+1"), float.fromhex("0x1.5bf0a8b14576ap+1"))


@pytest.mark.parametrize(
    "call",
    [
        lambda: varnelo.sqrt(4),
        lambda: varnelo.sqrt("4"),
        lambda: varnelo.sqrt(None),
        lambda: varnelo.min(Interval(1), DecoratedInterval(2)),
        lambda: varnelo.hull(Interval(1), 2),
        lambda: varnelo.mul_rev(Interval(1)),
        lambda: varnelo.mul_rev(Interval(1), Interval(2), Interval(3), Interval(4)),
        lambda: varnelo.pown(Interval(2), 3.0),
        lambda: varnelo.pown(Interval(2), 2**63),
        lambda: varnelo.pi(Interval(1)),
        lambda: varnelo.exp(x=Interval(1), y=Interval(2)),
        lambda: varnelo.sqrt(y=Interval(1)),
    ],
)
def test_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_keyword_calls_and_argument_counts():
    b, c = Interval(2, 4), Interval(8, 12)
    assert varnelo.mul_rev(b=b, c=c) == Interval(2, 6)
    assert varnelo.mul_rev(b=Interval(-1, 1), c=Interval(1, 2), x=Interval(0, 5)) == Interval(1, 5)
    db, dc = DecoratedInterval(2, 4), DecoratedInterval(8, 12)
    r = varnelo.mul_rev(b=db, c=dc)
    assert r.interval == Interval(2, 6) and r.decoration == "trv"
    assert varnelo.sqr_rev(c=Interval(4, 9), x=Interval(0, 10)) == Interval(2, 3)
    assert varnelo.abs_rev(Interval(1, 2)) == Interval(-2, 2)
    assert varnelo.atan2(y=Interval(0), x=Interval(1, 2)) == Interval(-5e-324, 5e-324)
    assert varnelo.fma(x=Interval(1, 2), y=Interval(3, 4), z=Interval(5, 6)) == Interval(8, 14)
    assert varnelo.pown(x=Interval(2), n=3) == Interval(8)
    assert varnelo.cancel_minus(a=Interval(1, 5), b=Interval(0, 2)) == Interval(1, 3)


class Index:
    def __index__(self):
        return 3


def test_pown_exponent():
    assert varnelo.pown(Interval(2), Index()) == Interval(8)
    assert varnelo.pown(Interval(2), True) == Interval(2)
    for n in (10**9 + 1, -(10**9) - 1):
        with pytest.raises(ValueError, match="integer exponent out of supported range"):
            varnelo.pown(Interval(2), n)
        with pytest.raises(ValueError, match="integer exponent out of supported range"):
            varnelo.pown(DecoratedInterval(2), n)
    assert varnelo.pown(Interval(10), 10**9) == Interval(1.7976931348623157e308, INF)


def test_shadowing_names_stay_reachable():
    assert varnelo.abs(Interval(-3, 2)) == Interval(0, 3)
    assert varnelo.min(Interval(1, 4), Interval(2, 3)) == Interval(1, 3)
    assert varnelo.max(Interval(1, 4), Interval(2, 3)) == Interval(2, 4)
    assert varnelo.round(Interval(0.5, 2.5)) == Interval(0, 2)
    assert varnelo.pow(Interval(-2, -1), Interval(2)) == Interval(1, 4)
    for name in ("abs", "min", "max", "round", "pow"):
        assert name not in varnelo.__all__
    for name in ("Interval", "DecoratedInterval", "sqrt", "mul_rev", "pi", "e", "round_ties_to_away"):
        assert name in varnelo.__all__ and getattr(varnelo, name) is getattr(_core, name)
