"""varnelo.pave: set inversion by a paving of boxes, and its plot."""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import Any

import numpy as np

from varnelo._arrays import IntervalArray
from varnelo._function import Function, _intervals, _is_number, _search_box, _solve
from varnelo._search import check_limits, progress_line, record, stopped


class Paving:
    """The result of :func:`pave`: boxes inside the set and boxes on its boundary.

    ``inner`` (shape (K, n)) holds boxes certified to lie in the set;
    ``boundary`` (shape (L, n)) holds undecided boxes narrower than eps,
    coarse boxes around points where f overflows, or boxes left over when a
    limit stopped the search (``complete`` then being False and
    ``stopped_by`` naming the limit, ``"max_boxes"`` or ``"max_time"``). The
    set lies within the union of both.
    """

    __slots__ = ("inner", "boundary", "boxes_processed", "complete", "stopped_by")

    def __init__(self, inner: IntervalArray, boundary: IntervalArray, boxes_processed: int, complete: bool,
                 stopped_by: str | None = None) -> None:
        self.inner = inner
        self.boundary = boundary
        self.boxes_processed = boxes_processed
        self.complete = complete
        self.stopped_by = stopped_by

    def __repr__(self) -> str:
        return (f"<Paving: {self.inner.shape[0]} inner, {self.boundary.shape[0]} boundary boxes, "
                f"{self.boxes_processed} processed{'' if self.complete else ', incomplete'}>")

    def plot(self, ax: Any = None, *, inner: str = "#3b75af", boundary: str = "#ef8636", edges: bool = False) -> Any:
        """Draws a 2-D paving with matplotlib (``pip install 'varnelo[plot]'``) and returns the axes."""
        if self.inner.shape[1:] != (2,):
            raise ValueError("plot() draws pavings of two variables")
        try:
            import matplotlib.pyplot as plt
            from matplotlib.collections import PolyCollection
        except ImportError:
            raise ImportError("Paving.plot needs matplotlib: pip install 'varnelo[plot]'") from None
        if ax is None:
            _, ax = plt.subplots()
        for boxes, color in ((self.inner, inner), (self.boundary, boundary)):
            lo, hi = boxes.lo, boxes.hi
            corners = np.stack([np.stack([lo[:, 0], lo[:, 1]], axis=1), np.stack([hi[:, 0], lo[:, 1]], axis=1),
                                np.stack([hi[:, 0], hi[:, 1]], axis=1), np.stack([lo[:, 0], hi[:, 1]], axis=1)], axis=1)
            ax.add_collection(PolyCollection(corners, facecolors=color, edgecolors="k" if edges else color,
                                             linewidths=0.2 if edges else 0.0))
        ax.autoscale_view()
        ax.set_aspect("equal")
        return ax


def pave(f: Function | Callable[[Any], Any], box: Any, target: Any, eps: float, *,
         max_boxes: int = 10**6, max_time: float | None = None, progress: bool = False) -> Paving:
    """Encloses {x in box : f(x) in target} between inner and boundary boxes.

    ``f`` is a :class:`Function` or a callable recorded as one (with as many
    variables as the box has sides); ``box`` is one bounded box (an
    ``IntervalArray`` of shape (n,), a sequence of ``(lo, hi)`` pairs or of
    ``Interval`` values); ``target`` one interval per output, as for
    :meth:`Function.contract`. Boxes are contracted (HC4) against the target
    and against its complement, tested with a decorated evaluation, and
    bisected until their widest side is below ``eps``; where f overflows at a
    box's centre, only until the box is a small fraction of the search box
    (no box around that point can be decided). After ``max_boxes`` boxes or
    ``max_time`` seconds the rest is returned as boundary with a
    RuntimeWarning. Ctrl-C stops it within a fraction of a second with
    KeyboardInterrupt; ``progress=True`` shows a live line on stderr (through
    tqdm where installed) with the boxes processed and left.
    """
    if not (_is_number(eps) and math.isfinite(eps) and eps > 0):
        raise ValueError("eps must be a positive finite number")
    boxes_limit, time_limit = check_limits(max_boxes, max_time)
    if not isinstance(f, Function) and not callable(f):
        raise TypeError(f"pave() takes a Function or a callable, not {type(f).__name__}")
    lo, hi = _search_box(box, f.n if isinstance(f, Function) else None, "pave")
    if not isinstance(f, Function):
        f = record(f, lo.size)
    t_lo, t_hi = f._targets(target)
    with progress_line("pave", progress) as report:
        inner_lo, inner_hi, boundary_lo, boundary_hi, processed, complete, limit = _solve.pave(
            f._tape, lo, hi, t_lo, t_hi, float(eps), boxes_limit, time_limit, report)
        if report is not None:
            report.done(processed, complete)
    stopped_by = stopped("pave", processed, limit, "the rest is returned as boundary boxes")
    return Paving(_intervals(inner_lo, inner_hi, None), _intervals(boundary_lo, boundary_hi, None),
                  int(processed), bool(complete), stopped_by)
