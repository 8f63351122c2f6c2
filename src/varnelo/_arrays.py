"""Interval arrays: N-dimensional arrays of bare or decorated intervals.

IntervalArray and DecoratedIntervalArray are native types of the compiled
module varnelo._array: an array holds its endpoints as two float64 NumPy
arrays ``lo`` and ``hi`` (and, when decorated, the decoration codes 0..4 of
the scalar class as a uint8 array), its operators are type slots and the
functions of varnelo.array fast calls, all running the compiled loops on the
kernel rows of the scalar classes, so every element is bit-identical to the
scalar result. This module gives the types their Python parts: text forms and
the NumPy functions of the array-function protocol.
"""

from varnelo import _array_functions, _array_text, linalg
from varnelo._array import DecoratedIntervalArray, IntervalArray, _restore, _set_hooks

_set_hooks(repr=_array_text.array_repr, str=_array_text.array_str, array_function=_array_functions.array_function,
           matmul=linalg._matmul_operator)

__all__ = ["IntervalArray", "DecoratedIntervalArray"]

# Pickles of earlier versions name varnelo._arrays._restore.
_restore = _restore
