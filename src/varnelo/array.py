"""Elementwise interval functions over arrays.

Each function takes IntervalArray or DecoratedIntervalArray arguments (scalar
intervals, ints, floats and float arrays broadcast against them) and returns an
array of the same kind, decorated when any argument is decorated. Every element
is bit-identical to the scalar function of the same name.
"""

from __future__ import annotations

from typing import Any

import numpy as np

from varnelo._arrays import DecoratedIntervalArray, IntervalArray, _function, _pown

__all__ = [
    "IntervalArray", "DecoratedIntervalArray",
    "add", "sub", "mul", "div", "neg",
    "sqrt", "sqr", "abs", "recip", "fma", "pown", "pow",
    "floor", "ceil", "trunc", "round", "round_ties_to_away", "sign",
    "min", "max", "hull", "intersection", "cancel_minus", "cancel_plus", "mul_rev", "sqr_rev", "abs_rev",
    "exp", "exp2", "exp10", "expm1", "log", "log2", "log10", "log1p", "cbrt",
    "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
    "hypot", "erf", "erfc",
    "mid", "rad", "wid", "mag", "mig", "inf", "sup",
]


def add(x: Any, y: Any) -> Any:
    return _function("add", x, y)


def sub(x: Any, y: Any) -> Any:
    return _function("sub", x, y)


def mul(x: Any, y: Any) -> Any:
    return _function("mul", x, y)


def div(x: Any, y: Any) -> Any:
    return _function("div", x, y)


def neg(x: Any) -> Any:
    return _function("neg", x)


def fma(x: Any, y: Any, z: Any) -> Any:
    """Fused multiply-add: a tight enclosure of x*y + z, elementwise."""
    return _function("fma", x, y, z)


def pown(x: Any, n: int) -> Any:
    return _pown(x, n)


def cancel_minus(a: Any, b: Any) -> Any:
    return _function("cancel_minus", a, b)


def cancel_plus(a: Any, b: Any) -> Any:
    return _function("cancel_plus", a, b)


def atan2(y: Any, x: Any) -> Any:
    return _function("atan2", y, x)


def mul_rev(b: Any, c: Any, x: Any = None) -> Any:
    """{x : b*x meets c} as an interval hull, elementwise (within x if given)."""
    return _function("mul_rev", b, c) if x is None else _function("mul_rev_within", b, c, x)


def sqr_rev(c: Any, x: Any = None) -> Any:
    return _function("sqr_rev", c) if x is None else _function("sqr_rev_within", c, x)


def abs_rev(c: Any, x: Any = None) -> Any:
    return _function("abs_rev", c) if x is None else _function("abs_rev_within", c, x)


def _unary(name: str) -> Any:
    def function(x: Any) -> Any:
        return _function(name, x)

    function.__name__ = function.__qualname__ = name
    return function


def _binary(name: str) -> Any:
    def function(x: Any, y: Any) -> Any:
        return _function(name, x, y)

    function.__name__ = function.__qualname__ = name
    return function


sqrt = _unary("sqrt")
sqr = _unary("sqr")
abs = _unary("abs")
recip = _unary("recip")
floor = _unary("floor")
ceil = _unary("ceil")
trunc = _unary("trunc")
round = _unary("round")
round_ties_to_away = _unary("round_ties_to_away")
sign = _unary("sign")
exp = _unary("exp")
exp2 = _unary("exp2")
exp10 = _unary("exp10")
expm1 = _unary("expm1")
log = _unary("log")
log2 = _unary("log2")
log10 = _unary("log10")
log1p = _unary("log1p")
cbrt = _unary("cbrt")
sin = _unary("sin")
cos = _unary("cos")
tan = _unary("tan")
asin = _unary("asin")
acos = _unary("acos")
atan = _unary("atan")
sinh = _unary("sinh")
cosh = _unary("cosh")
tanh = _unary("tanh")
asinh = _unary("asinh")
acosh = _unary("acosh")
atanh = _unary("atanh")
erf = _unary("erf")
erfc = _unary("erfc")
min = _binary("min")
max = _binary("max")
hull = _binary("hull")
intersection = _binary("intersection")
hypot = _binary("hypot")
pow = _binary("pow")


def _as_array(x: Any) -> IntervalArray:
    if isinstance(x, IntervalArray):
        return x
    return IntervalArray(x)


def mid(x: Any) -> np.ndarray:
    return _as_array(x).mid


def rad(x: Any) -> np.ndarray:
    return _as_array(x).rad


def wid(x: Any) -> np.ndarray:
    return _as_array(x).wid


def mag(x: Any) -> np.ndarray:
    return _as_array(x).mag


def mig(x: Any) -> np.ndarray:
    return _as_array(x).mig


def inf(x: Any) -> np.ndarray:
    return _as_array(x).inf


def sup(x: Any) -> np.ndarray:
    return _as_array(x).sup
