from collections.abc import Callable, Sequence
from typing import Any, Literal, Union

import numpy as np
import numpy.typing as npt

from varnelo._arrays import IntervalArray
from varnelo._core import Interval
from varnelo._function import Function

_Side = Union[tuple[float, float], Interval]
_Box = Union[Sequence[_Side], IntervalArray, Interval, tuple[float, float]]
_Recordable = Union[Function, Callable[[Any], Any]]

class Minimum:
    value: Interval
    minimizers: list[Interval] | list[IntervalArray]
    point: float | npt.NDArray[np.float64] | None
    boxes_processed: int
    complete: bool
    reason: Literal["max_boxes", "max_time", "unbounded"] | None
    stopped_by: Literal["max_boxes", "max_time"] | None
    def __init__(
        self,
        value: Interval,
        minimizers: list[Any],
        point: Any,
        boxes_processed: int,
        complete: bool,
        reason: str | None = None,
        stopped_by: str | None = None,
    ) -> None: ...

def minimize(
    f: _Recordable,
    box: _Box,
    *,
    constraints: _Recordable | Sequence[_Recordable] = (),
    tol: float = 1e-9,
    max_boxes: int = 1000000,
    max_time: float | None = None,
    progress: bool = False,
) -> Minimum: ...
