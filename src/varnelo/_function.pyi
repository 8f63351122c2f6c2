"""varnelo.Function: a function of several variables recorded once, evaluated over batches of boxes in C++."""

from collections.abc import Callable, Sequence
from typing import Any, TypeAlias

from varnelo._arrays import IntervalArray
from varnelo._core import DecoratedInterval, Interval

# Boxes: an array of shape (n,) or (N, n), or nested sequences of (lo, hi)
# pairs or of intervals (one Interval or pair for a function of one variable).
_BoxesLike: TypeAlias = IntervalArray | Interval | DecoratedInterval | Sequence[Any]
# One target: an interval, a (lo, hi) pair or a number; a sequence of them
# for several outputs.
_TargetLike: TypeAlias = Interval | DecoratedInterval | tuple[float, float] | float
_TargetsLike: TypeAlias = _TargetLike | Sequence[_TargetLike]

# The intervals of Function.taylor: one interval (an Interval, a
# DecoratedInterval, a number or a (lo, hi) pair) or N of them.
_PointsLike: TypeAlias = IntervalArray | Interval | DecoratedInterval | float | tuple[float, float] | Sequence[Any]

class Function:
    MAX_VARIABLES: int
    def __init__(self, f: Callable[[Any], Any], n: int) -> None: ...
    @property
    def n(self) -> int: ...
    @property
    def m(self) -> int: ...
    # An IntervalArray (decorated for decorated boxes) of shape (N, m), (m,)
    # for one box, without the m axis for a scalar f; a scalar interval for
    # one box of a scalar f.
    def __call__(self, boxes: _BoxesLike) -> Any: ...
    def jacobian(self, boxes: _BoxesLike) -> IntervalArray: ...
    def gradient(self, boxes: _BoxesLike) -> IntervalArray: ...
    def mean_value(self, boxes: _BoxesLike) -> Any: ...
    def contract(self, boxes: _BoxesLike, target: _TargetsLike, *, passes: int = 1) -> IntervalArray: ...
    # Shape (order + 1,) for one interval, (N, order + 1) for N, with an m
    # axis before the last for several outputs; decorated for decorated input.
    def taylor(self, x: _PointsLike, order: int) -> IntervalArray: ...
