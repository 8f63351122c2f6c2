"""varnelo.roots: every root of a system f(x) = 0 in a box, each one proved unique."""

from __future__ import annotations

import math
import warnings
from collections.abc import Callable
from typing import Any

import numpy as np

from varnelo._arrays import IntervalArray
from varnelo._core import Interval
from varnelo._function import Function, _intervals, _is_number, _search_box, _solve

_STATUS = ("unique", "unknown")
_REASONS = (None, "tolerance", "not differentiable", "max_boxes", "unbounded")
_METHODS = ("krawczyk", "newton")


class Root:
    """A box from :func:`roots`: ``box``, ``status`` and, for an undecided box, ``reason``.

    ``status`` is ``"unique"`` where the box holds exactly one root of f
    (proved), ``"unknown"`` where the search could not decide; ``reason``
    then says why: ``"tolerance"`` (no side wider than tol: a multiple root,
    a root on the search box's face, roots closer than tol),
    ``"not differentiable"`` (the same where f is not certified continuously
    differentiable on the box: a kink, the edge of f's domain),
    ``"unbounded"`` (f's enclosure over the box is unbounded: a pole, or a
    region where f overflows, set aside once coarse), or ``"max_boxes"``
    (left over when the search stopped). ``reason`` is None
    for a unique root. ``box`` is an ``Interval`` for one variable, an
    ``IntervalArray`` of shape (n,) otherwise.
    """

    __slots__ = ("box", "status", "reason")

    def __init__(self, box: Interval | IntervalArray, status: str, reason: str | None = None) -> None:
        self.box = box
        self.status = status
        self.reason = reason

    def __repr__(self) -> str:
        box = str(self.box) if isinstance(self.box, Interval) else repr(self.box)
        tail = "" if self.reason is None else f", {self.reason!r}"
        return f"Root({box}, {self.status!r}{tail})"


class Roots(list[Root]):
    """The list of :class:`Root` boxes that :func:`roots` returns, sorted by their lower corners.

    ``boxes_processed`` counts the boxes the search took up; ``complete`` is
    False when ``max_boxes`` stopped it.
    """

    def __init__(self, items: list[Root], boxes_processed: int, complete: bool) -> None:
        super().__init__(items)
        self.boxes_processed = boxes_processed
        self.complete = complete


def roots(f: Function | Callable[[Any], Any], box: Any, *, method: str = "krawczyk", tol: float = 1e-10,
          max_boxes: int = 10**6) -> Roots:
    """Every root of f(x) = 0 in the box, each proved unique, and the rest of the box proved free of roots.

    ``f`` is a :class:`Function` with as many outputs as variables, or a
    callable recorded as one; ``box`` is one bounded box: a sequence of
    ``(lo, hi)`` pairs or of ``Interval`` values, an ``IntervalArray`` of
    shape (n,), or for one variable an ``Interval`` or a ``(lo, hi)`` pair.

    Every root of f in the box lies in one of the returned boxes. A box with
    status ``"unique"`` holds exactly one root: the Krawczyk operator
    (``method="krawczyk"``) or the Hansen-Sengupta interval Newton step
    (``method="newton"``) mapped a box around it strictly into itself, where
    f and its Jacobian were certified continuous (decorated ``dac`` or
    better); it is refined until no wider than ``tol`` or until it stops
    shrinking. Boxes with status ``"unknown"`` are no wider than ``tol``
    where the search could not decide (nearby ones merged into their hull),
    coarse boxes around points where f overflows (a small fraction of the
    search box), or, when ``max_boxes`` boxes have been processed, what was
    left to search (with a RuntimeWarning).
    """
    if method not in _METHODS:
        raise ValueError(f"method must be 'krawczyk' or 'newton', not {method!r}")
    if not (_is_number(tol) and math.isfinite(tol) and tol > 0):
        raise ValueError(f"tol must be a positive finite number, not {tol!r}")
    if not isinstance(max_boxes, (int, np.integer)) or isinstance(max_boxes, bool) or max_boxes < 1:
        raise ValueError(f"max_boxes must be a positive int, not {max_boxes!r}")
    if not isinstance(f, Function) and not callable(f):
        raise TypeError(f"roots() takes a Function or a callable, not {type(f).__name__}")
    lo, hi = _search_box(box, f.n if isinstance(f, Function) else None, "roots")
    if not isinstance(f, Function):
        f = _record(f, lo.size)
    if f.m != f.n:
        raise ValueError(f"roots need as many equations as variables: f has {f.m} output{'s' if f.m > 1 else ''} "
                         f"and {f.n} variable{'s' if f.n > 1 else ''}")
    r_lo, r_hi, status, reason, processed, complete = _solve.roots(f._tape, lo, hi, method, float(tol),
                                                                   int(min(max_boxes, 2**63)))
    if not complete:
        warnings.warn(f"roots stopped after {processed} boxes (max_boxes); the boxes left are returned as "
                      "'unknown' with reason 'max_boxes'", RuntimeWarning, stacklevel=2)
    boxes = _intervals(r_lo, r_hi, None)
    found = [Root(boxes[k, 0] if f.n == 1 else boxes[k], _STATUS[s], _REASONS[r])
             for k, (s, r) in enumerate(zip(status.tolist(), reason.tolist()))]
    return Roots(found, int(processed), bool(complete))


def _record(f: Callable[[Any], Any], n: int) -> Function:
    """f recorded as a Function; an error of f on the traced variables becomes a TypeError naming it."""
    try:
        return Function(f, n)
    except (TypeError, ValueError):
        raise
    except Exception as e:
        raise TypeError(f"recording f on traced variables raised {type(e).__name__}: {e}") from e
