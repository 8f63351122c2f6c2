"""Text forms of interval arrays.

repr gives an expression that evaluates back to an equal array (below NumPy's
print threshold; above it NumPy's summary with ``...``): the endpoint arrays in
Python's shortest round-trip float form, through the constructor where it
reproduces the array and through ``from_endpoints`` where an element is empty
or a decoration is not the one the constructor would give. str gives the
readable text of each element.
"""

from __future__ import annotations

from typing import Any

import numpy as np

_DECORATION_NAMES = np.array(["ill", "trv", "def", "dac", "com"])


def _float_text(v: float) -> str:
    x = float(v)
    if x == np.inf:
        return "float('inf')"
    if x == -np.inf:
        return "float('-inf')"
    return repr(x)


def _text(a: np.ndarray, prefix: str) -> str:
    return np.array2string(a, separator=", ", prefix=prefix, formatter={"float_kind": _float_text})


def _new_decorations(lo: np.ndarray, hi: np.ndarray) -> np.ndarray:
    bounded = (lo != -np.inf) & (hi != np.inf)
    return np.where(~(lo <= hi), 1, np.where(bounded, 4, 3))


def array_repr(a: Any) -> str:
    name = type(a).__name__
    if a.size == 0 and a.ndim != 1:  # an array of no elements is its shape
        return f"{name}([], []).reshape({a.shape!r})"
    lo, hi = a.lo, a.hi
    decoration = getattr(a, "decoration", None)
    constructed = not np.any(~(lo <= hi)) and (
        decoration is None or bool(np.all(decoration == _new_decorations(lo, hi))))
    head = f"{name}(" if constructed else f"{name}.from_endpoints("
    indent = " " * len(head)
    parts = [_text(lo, head), _text(hi, indent)]
    if not constructed and decoration is not None:
        parts.append(np.array2string(_DECORATION_NAMES[decoration], separator=", ", prefix=indent))
    one_line = not any("\n" in p for p in parts)
    return head + (", " if one_line else ",\n" + indent).join(parts) + ")"


def array_str(a: Any) -> str:
    flat = a.ravel()
    return np.array2string(np.arange(a.size).reshape(a.shape), formatter={"int": lambda i: str(flat[int(i)])})
