"""varnelo.roots: every root of a system f(x) = 0 in a box, each one proved unique."""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import Any

from varnelo._arrays import IntervalArray
from varnelo._core import Interval
from varnelo._function import Function, _intervals, _is_number, _search_box, _solve
from varnelo._search import check_limits, progress_line, record, stopped

_STATUS = ("unique", "unknown")
_REASONS = (None, "tolerance", "not differentiable", "max_boxes", "unbounded", "max_time")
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
    region where f overflows, set aside once coarse), or ``"max_boxes"`` or
    ``"max_time"`` (left over when that limit stopped the search). ``reason``
    is None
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
    False when a limit stopped it, ``stopped_by`` naming it (``"max_boxes"``
    or ``"max_time"``; None for a complete search).
    """

    def __init__(self, items: list[Root], boxes_processed: int, complete: bool,
                 stopped_by: str | None = None) -> None:
        super().__init__(items)
        self.boxes_processed = boxes_processed
        self.complete = complete
        self.stopped_by = stopped_by


def roots(f: Function | Callable[[Any], Any], box: Any, *, method: str = "krawczyk", tol: float = 1e-10,
          max_boxes: int = 10**6, max_time: float | None = None, progress: bool = False) -> Roots:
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
    search box), or, when ``max_boxes`` boxes have been processed or
    ``max_time`` seconds have passed, what was left to search (with a
    RuntimeWarning).

    A box costs about one evaluation of f's Jacobian and one n-by-n interval
    linear solve: microseconds for a few variables, about 50 ms for 100
    variables (so 10**3 boxes take about a minute there). The search is
    depth first: ``tol`` sets how deep it goes where it cannot decide, and
    ``max_boxes`` (or ``max_time``) bounds the whole. Ctrl-C stops it within
    a fraction of a second with KeyboardInterrupt; ``progress=True`` shows a
    live line on stderr (through tqdm where installed) with the boxes
    processed and left.
    """
    if method not in _METHODS:
        raise ValueError(f"method must be 'krawczyk' or 'newton', not {method!r}")
    if not (_is_number(tol) and math.isfinite(tol) and tol > 0):
        raise ValueError(f"tol must be a positive finite number, not {tol!r}")
    boxes_limit, time_limit = check_limits(max_boxes, max_time)
    if not isinstance(f, Function) and not callable(f):
        raise TypeError(f"roots() takes a Function or a callable, not {type(f).__name__}")
    lo, hi = _search_box(box, f.n if isinstance(f, Function) else None, "roots")
    if not isinstance(f, Function):
        f = record(f, lo.size)
    if f.m != f.n:
        raise ValueError(f"roots need as many equations as variables: f has {f.m} output{'s' if f.m > 1 else ''} "
                         f"and {f.n} variable{'s' if f.n > 1 else ''}")
    with progress_line("roots", progress) as report:
        r_lo, r_hi, status, reason, processed, complete, limit = _solve.roots(
            f._tape, lo, hi, method, float(tol), boxes_limit, time_limit, report)
        if report is not None:
            report.done(processed, complete)
    stopped_by = stopped("roots", processed, limit, "the boxes left are returned as 'unknown' with that reason")
    boxes = _intervals(r_lo, r_hi, None)
    found = [Root(boxes[k, 0] if f.n == 1 else boxes[k], _STATUS[s], _REASONS[r])
             for k, (s, r) in enumerate(zip(status.tolist(), reason.tolist()))]
    return Roots(found, int(processed), bool(complete), stopped_by)
