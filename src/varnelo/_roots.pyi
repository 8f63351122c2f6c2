from collections.abc import Callable, Sequence
from typing import Any, Literal, Union

from varnelo._arrays import IntervalArray
from varnelo._core import Interval
from varnelo._function import Function

_Side = Union[tuple[float, float], Interval]
_Box = Union[Sequence[_Side], IntervalArray, Interval, tuple[float, float]]

class Root:
    box: Interval | IntervalArray
    status: Literal["unique", "unknown"]
    reason: Literal["tolerance", "not differentiable", "max_boxes", "unbounded", "max_time"] | None
    def __init__(self, box: Interval | IntervalArray, status: str, reason: str | None = None) -> None: ...

class Roots(list[Root]):
    boxes_processed: int
    complete: bool
    stopped_by: Literal["max_boxes", "max_time"] | None
    def __init__(
        self, items: list[Root], boxes_processed: int, complete: bool, stopped_by: str | None = None
    ) -> None: ...

def roots(
    f: Function | Callable[[Any], Any],
    box: _Box,
    *,
    method: Literal["krawczyk", "newton"] = "krawczyk",
    tol: float = 1e-10,
    max_boxes: int = 1000000,
    max_time: float | None = None,
    progress: bool = False,
) -> Roots: ...
