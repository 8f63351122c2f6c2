"""varnelo.minimize: the certified global minimum of a function over a box, with inequality constraints."""

from __future__ import annotations

import math
import warnings
from collections.abc import Callable, Sequence
from typing import Any, Union

import numpy as np

from varnelo._arrays import IntervalArray
from varnelo._array import _wrap
from varnelo._core import Interval
from varnelo._function import Function, _search_box, _solve
from varnelo._search import check_limits, progress_line, record, stopped

_Recordable = Union[Function, Callable[[Any], Any]]
_REASONS = (None, "max_boxes", "unbounded", "max_time")


class Minimum:
    """The result of :func:`minimize`.

    - ``value``: an ``Interval`` containing the global minimum of f over the
      feasible part of the box; empty only with a proof that no feasible point
      exists.
    - ``minimizers``: boxes whose union contains every global minimizer
      (touching boxes, and pieces a width apart, merged into their hull); an
      ``Interval`` each for one variable, an ``IntervalArray`` of shape
      ``(n,)`` otherwise.
    - ``point``: a feasible point (certified: every constraint evaluated on it
      as an interval is <= 0) where the upper end of f's enclosure is
      ``value.hi``; a float for one variable, an array of n floats otherwise;
      None where no feasible point was certified.
    - ``boxes_processed``: boxes evaluated by the search.
    - ``complete``: False when a limit stopped the search or ``value`` has an
      infinite end; ``value`` still encloses the minimum then, only wider.
    - ``reason``: None for a complete search, otherwise why it is not:
      ``"max_boxes"``, ``"max_time"``, or ``"unbounded"`` (f's enclosure is
      unbounded below on some boxes: a pole, an overflow, the edge of f's
      domain; ``value`` has an infinite end, which may or may not be the true
      infimum).
    - ``stopped_by``: the limit that stopped the search (``"max_boxes"`` or
      ``"max_time"``), None where none did.
    """

    __slots__ = ("value", "minimizers", "point", "boxes_processed", "complete", "reason", "stopped_by")

    def __init__(self, value: Interval, minimizers: list[Any], point: Any, boxes_processed: int,
                 complete: bool, reason: str | None = None, stopped_by: str | None = None) -> None:
        self.value = value
        self.minimizers = minimizers
        self.point = point
        self.boxes_processed = boxes_processed
        self.complete = complete
        self.reason = reason
        self.stopped_by = stopped_by

    def __repr__(self) -> str:
        return (f"<Minimum {self.value}: {len(self.minimizers)} box{'es' if len(self.minimizers) != 1 else ''}, "
                f"{self.boxes_processed} processed{'' if self.complete else ', incomplete'}>")


def minimize(f: _Recordable, box: Any, *, constraints: _Recordable | Sequence[_Recordable] = (),
             tol: float = 1e-9, max_boxes: int = 10**6, max_time: float | None = None,
             progress: bool = False) -> Minimum:
    """Encloses the global minimum of a scalar function over a box, subject to ``g(x) <= 0``.

    ``f`` is a scalar :class:`Function` or a callable recorded as one (with as
    many variables as the box has sides). ``box`` is bounded: a sequence of
    ``(lo, hi)`` pairs or of ``Interval`` values, an ``IntervalArray`` of
    shape ``(n,)``, or an ``Interval`` or one ``(lo, hi)`` pair for one
    variable. ``constraints`` is a sequence of functions ``g`` meaning
    ``g(x) <= 0``, or one function with several outputs, each output a
    constraint. A point is feasible where it lies in the box, f and every g
    are defined and every g is <= 0.

    The search (a best-first branch and bound in compiled code) stops when
    ``value`` is at most ``max(tol, tol * |minimum|)`` wide, or after
    ``max_boxes`` boxes or ``max_time`` seconds with a RuntimeWarning. A
    tolerance finer than the binary64 boxes can resolve ends the search with
    boxes as narrow as binary64 allows and a wider ``value``. Where f's
    enclosure has no finite lower bound on some boxes (a pole, an overflow,
    the edge of f's domain), those boxes are kept once coarse, and the result
    is not ``complete`` (``reason`` ``"unbounded"``, with a RuntimeWarning):
    ``value`` then has an infinite end. Ctrl-C stops the search within a
    fraction of a second with KeyboardInterrupt; ``progress=True`` shows a
    live line on stderr (through tqdm where installed) with the boxes
    processed and left and the enclosure of the minimum so far.
    """
    if isinstance(tol, bool) or not isinstance(tol, (int, float, np.number)) or not (math.isfinite(tol) and tol > 0):
        raise ValueError("tol must be a positive finite number")
    boxes_limit, time_limit = check_limits(max_boxes, max_time)
    lo, hi = _search_box(box, f.n if isinstance(f, Function) else None, "minimize")
    n = lo.size
    objective = _recorded(f, n, "f")
    if objective.m != 1:
        raise ValueError(f"f must be scalar, not {objective.m} outputs")
    tapes = [objective._tape] + [_recorded(g, n, "a constraint")._tape for g in _constraint_list(constraints)]
    with progress_line("minimize", progress, minimum=True) as report:
        value_lo, value_hi, boxes_lo, boxes_hi, point, processed, complete, reason, limit = _solve.minimize(
            tapes, lo, hi, float(tol), boxes_limit, time_limit, report)
        if report is not None:
            report.done(processed, complete, value_lo, value_hi)
    stopped_by = stopped("minimize", processed, limit, "the value encloses the minimum, only wider")
    if _REASONS[reason] == "unbounded":
        warnings.warn("minimize found no finite lower bound of f on some boxes (a pole, an overflow or the edge of "
                      "f's domain); the value encloses the minimum with an infinite end", RuntimeWarning, stacklevel=2)
    value = Interval(value_lo, value_hi) if value_lo <= value_hi else Interval.empty()
    if n == 1:
        minimizers: list[Any] = [Interval(l, h) for l, h in zip(boxes_lo[:, 0].tolist(), boxes_hi[:, 0].tolist())]
        found = None if point is None else float(point[0])
    else:
        # Nonempty boxes, ordered ends, zeros +0: each row wrapped as it is.
        minimizers = [_wrap(IntervalArray, l, h) for l, h in zip(boxes_lo, boxes_hi)]
        found = point
    return Minimum(value, minimizers, found, int(processed), bool(complete), _REASONS[reason], stopped_by)


def _recorded(f: _Recordable, n: int, what: str) -> Function:
    if isinstance(f, Function):
        if f.n != n:
            raise ValueError(f"{what} takes {f.n} variable{'s' if f.n > 1 else ''}, the box has {n} sides")
        return f
    if not callable(f):
        raise TypeError(f"{what} must be a varnelo.Function or a callable, not {type(f).__name__}")
    return record(f, n)


def _constraint_list(constraints: Any) -> list[Any]:
    if isinstance(constraints, Function) or callable(constraints):
        return [constraints]
    return list(constraints)
