"""varnelo.pave: set inversion by a paving of boxes, and its plot."""

from collections.abc import Callable
from typing import Any, Literal

from varnelo._arrays import IntervalArray
from varnelo._function import Function, _BoxesLike, _TargetsLike

class Paving:
    inner: IntervalArray
    boundary: IntervalArray
    boxes_processed: int
    complete: bool
    stopped_by: Literal["max_boxes", "max_time"] | None
    def __init__(
        self,
        inner: IntervalArray,
        boundary: IntervalArray,
        boxes_processed: int,
        complete: bool,
        stopped_by: str | None = None,
    ) -> None: ...
    def plot(self, ax: Any = None, *, inner: str = "#3b75af", boundary: str = "#ef8636", edges: bool = False) -> Any: ...

def pave(
    f: Function | Callable[[Any], Any],
    box: _BoxesLike,
    target: _TargetsLike,
    eps: float,
    *,
    max_boxes: int = 1000000,
    max_time: float | None = None,
    progress: bool = False,
) -> Paving: ...
