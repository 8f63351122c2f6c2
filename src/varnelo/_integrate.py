"""varnelo.integrate: an enclosure of the integral of a function of one variable over [a, b]."""

from __future__ import annotations

import math
import warnings
from collections.abc import Callable
from typing import Any

from varnelo._core import DecoratedInterval, Interval
from varnelo._function import Function, _solve

# Coefficients of the Taylor expansion on each piece (even): the degree of its
# polynomial plus one.
_ORDER = 12


def _end(v: Any, name: str) -> Interval:
    """The exact enclosure of an end of the interval of integration."""
    if isinstance(v, DecoratedInterval):
        v = v.interval
    if isinstance(v, float) and not math.isfinite(v):
        raise ValueError(f"{name} must be a finite number")
    if not isinstance(v, Interval):
        try:
            v = Interval(v)
        except (TypeError, ValueError, RuntimeError):  # RuntimeError: no conversion to the C++ class
            raise TypeError(f"{name} must be a number, not {type(v).__name__}") from None
    if v.is_empty or not (math.isfinite(v.lo) and math.isfinite(v.hi)):
        raise ValueError(f"{name} must be a finite number")
    return v


def integrate(f: Callable[[Any], Any] | Function, a: Any, b: Any, *, tol: float = 1e-12, max_pieces: int = 100000,
              max_time: float | None = None) -> Interval:
    """An ``Interval`` containing the integral of f from a to b.

    ``f`` is a function of one variable (a callable, recorded as a
    ``Function``, or a ``Function`` of one variable and one value); ``a < b``
    are finite numbers of any kind ``Interval`` takes, enclosed exactly. f must
    be bounded on [a, b]; kinks and jumps are fine (they cost more pieces).

    [a, b] is cut into pieces, each bounded by a Taylor expansion at its
    centre with a rigorous remainder where f is smooth on it, and by
    (length) x (range of f) elsewhere; the piece whose bound is too wide is
    split, until the width of the result is within ``tol`` (times the
    magnitude of the integral where that exceeds 1). Past ``max_pieces``
    pieces or ``max_time`` seconds the enclosure reached so far is returned
    with a RuntimeWarning. ValueError where f is unbounded (a pole) or not
    defined somewhere on [a, b], naming the place.
    """
    g = f if isinstance(f, Function) else Function(f, 1)
    if g.n != 1 or g.m != 1:
        raise ValueError("integrate() needs a function of one variable with one value")
    lo, hi = _end(a, "a"), _end(b, "b")
    if not lo.hi < hi.lo:
        raise ValueError("integrate() needs a < b")
    if isinstance(tol, bool) or not isinstance(tol, (int, float)) or not tol > 0 or not math.isfinite(tol):
        raise ValueError("tol must be a positive number")
    if isinstance(max_pieces, bool) or not isinstance(max_pieces, int) or max_pieces < 1:
        raise ValueError("max_pieces must be a positive int")
    if max_time is not None and (isinstance(max_time, bool) or not isinstance(max_time, (int, float))
                                 or not max_time >= 0):
        raise ValueError("max_time must be None or a number of seconds >= 0")
    r_lo, r_hi, status, pieces, w_lo, w_hi = _solve.integrate(
        g._tape, lo.lo, lo.hi, hi.lo, hi.hi, float(tol), max_pieces,
        -1.0 if max_time is None else float(max_time), _ORDER)
    if status == "unbounded":
        raise ValueError(f"the integrand is not bounded near x = {0.5 * w_lo + 0.5 * w_hi!r} "
                         f"(on [{w_lo!r}, {w_hi!r}])")
    if status == "undefined":
        raise ValueError(f"the integrand is not defined everywhere on [{w_lo!r}, {w_hi!r}]")
    if status == "pieces":
        warnings.warn(f"integrate() did not reach tol = {tol!r} within max_pieces = {max_pieces}; the enclosure "
                      "is wider", RuntimeWarning, stacklevel=2)
    elif status == "settled":
        warnings.warn(f"integrate() did not reach tol = {tol!r}: the enclosure's width is rounding that smaller "
                      "pieces do not reduce", RuntimeWarning, stacklevel=2)
    elif status == "time":
        warnings.warn(f"integrate() stopped at max_time = {max_time!r} s before reaching tol = {tol!r}; the "
                      "enclosure is wider", RuntimeWarning, stacklevel=2)
    return Interval(r_lo, r_hi)
