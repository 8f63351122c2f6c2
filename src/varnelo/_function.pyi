"""varnelo.Function: a function of several variables recorded once, evaluated over batches of boxes in C++."""

from collections.abc import Callable, Sequence
from typing import Any, TypeAlias, overload

from varnelo._arrays import DecoratedIntervalArray, IntervalArray
from varnelo._core import DecoratedInterval, Interval

# Boxes: an array of shape (n,) or (N, n), or nested sequences of (lo, hi)
# pairs or of intervals (one Interval or pair for a function of one variable).
_BoxesLike: TypeAlias = IntervalArray | Interval | DecoratedInterval | Sequence[Any]
# A side of a bare box, and boxes whose nesting says that they are a batch
# (shape (N, n)); decorated ones, all of them decorated, give decorated results.
_Side: TypeAlias = tuple[float, float] | Interval
_Batch: TypeAlias = Sequence[Sequence[_Side]]
_DecoratedBatch: TypeAlias = Sequence[Sequence[DecoratedInterval]]
# Anything given decorated: an array, an interval, a box or a batch of them.
_DecoratedBoxes: TypeAlias = (
    DecoratedIntervalArray | DecoratedInterval | Sequence[DecoratedInterval] | _DecoratedBatch
)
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
    # one box of a scalar f. Whether f is scalar is not in the types, and for
    # an array of boxes neither is whether it holds one box (shape (n,)) or a
    # batch, so: a batch by its nesting gives an array; an array gives an
    # array or, for one box of a scalar f, a scalar interval, typed
    # `IntervalArray | Any` (the array's methods are checked, and an
    # assignment to an Interval needs a cast); one box given as a sequence or
    # an interval gives either, by f, typed Any (as `a[0]` is).
    @overload
    def __call__(self, boxes: DecoratedIntervalArray) -> DecoratedIntervalArray | Any: ...
    @overload
    def __call__(self, boxes: IntervalArray) -> IntervalArray | Any: ...
    @overload
    def __call__(self, boxes: _DecoratedBatch) -> DecoratedIntervalArray: ...
    @overload
    def __call__(self, boxes: _Batch) -> IntervalArray: ...
    @overload
    def __call__(self, boxes: _BoxesLike) -> Any: ...
    # The centred form: shaped as the call.
    @overload
    def mean_value(self, boxes: DecoratedIntervalArray) -> DecoratedIntervalArray | Any: ...
    @overload
    def mean_value(self, boxes: IntervalArray) -> IntervalArray | Any: ...
    @overload
    def mean_value(self, boxes: _DecoratedBatch) -> DecoratedIntervalArray: ...
    @overload
    def mean_value(self, boxes: _Batch) -> IntervalArray: ...
    @overload
    def mean_value(self, boxes: _BoxesLike) -> Any: ...
    # Always arrays: (N, m, n), (m, n) for one box; the gradient (N, n), (n,).
    @overload
    def jacobian(self, boxes: _DecoratedBoxes) -> DecoratedIntervalArray: ...
    @overload
    def jacobian(self, boxes: _BoxesLike) -> IntervalArray: ...
    @overload
    def gradient(self, boxes: _DecoratedBoxes) -> DecoratedIntervalArray: ...
    @overload
    def gradient(self, boxes: _BoxesLike) -> IntervalArray: ...
    # Bare, whatever the boxes' decorations.
    def contract(self, boxes: _BoxesLike, target: _TargetsLike, *, passes: int = 1) -> IntervalArray: ...
    # Shape (order + 1,) for one interval, (N, order + 1) for N, with an m
    # axis before the last for several outputs; decorated for decorated input.
    @overload
    def taylor(self, x: DecoratedIntervalArray | DecoratedInterval | Sequence[DecoratedInterval],
               order: int) -> DecoratedIntervalArray: ...
    @overload
    def taylor(self, x: _PointsLike, order: int) -> IntervalArray: ...
