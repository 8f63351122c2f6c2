"""Elementwise interval functions over arrays.

Each function takes IntervalArray or DecoratedIntervalArray arguments (scalar
intervals, ints, floats and float arrays broadcast against them) and returns
an array of the same kind, decorated when any argument is decorated. Every
element is bit-identical to the scalar function of the same name. The
functions are compiled fast calls of varnelo._array.

``from varnelo.array import *`` leaves out abs, min, max, round and pow, which
would shadow builtins (use ``varnelo.array.abs`` and so on).
"""

from varnelo._array import (
    abs, acos, acosh, add, asin, asinh, atan, atan2, atanh, cancel_minus, cancel_plus, cbrt, ceil, cos, cosh, div,
    erf, erfc, exp, exp2, exp10, expm1, floor, fma, hull, hypot, inf, intersection, log, log1p, log2, log10, mag,
    max, mid, mig, min, mul, mul_rev, neg, pow, pown, rad, recip, round, round_ties_to_away, sign, sin, sinh, sqr,
    sqr_rev, abs_rev, sqrt, sub, sup, tan, tanh, trunc, wid,
)
from varnelo._arrays import DecoratedIntervalArray, IntervalArray

__all__ = [
    "IntervalArray", "DecoratedIntervalArray",
    "add", "sub", "mul", "div", "neg",
    "sqrt", "sqr", "recip", "fma", "pown",
    "floor", "ceil", "trunc", "round_ties_to_away", "sign",
    "hull", "intersection", "cancel_minus", "cancel_plus", "mul_rev", "sqr_rev", "abs_rev",
    "exp", "exp2", "exp10", "expm1", "log", "log2", "log10", "log1p", "cbrt",
    "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
    "hypot", "erf", "erfc",
    "mid", "rad", "wid", "mag", "mig", "inf", "sup",
]
