from typing import Any, TypeAlias, overload

import numpy as np
import numpy.typing as npt

from varnelo._arrays import DecoratedIntervalArray, IntervalArray
from varnelo._core import DecoratedInterval, Interval

__all__ = ["matmul", "solve", "inv", "det", "eigvalsh"]

# A matrix or vector operand: interval arrays, float or integer arrays and nested sequences of numbers.
_Numbers: TypeAlias = npt.NDArray[np.integer[Any] | np.floating[Any] | np.bool_]
_Bare: TypeAlias = IntervalArray | _Numbers | list[Any] | tuple[Any, ...]
_Decorated: TypeAlias = DecoratedIntervalArray

# A 1-D by 1-D product is a scalar interval, any other an array: the result type follows the shapes.
def matmul(a: _Bare | Interval | DecoratedInterval, b: _Bare | Interval | DecoratedInterval) -> Any: ...
@overload
def solve(a: _Decorated, b: _Bare | _Decorated) -> DecoratedIntervalArray: ...
@overload
def solve(a: _Bare, b: _Decorated) -> DecoratedIntervalArray: ...
@overload
def solve(a: _Bare, b: _Bare) -> IntervalArray: ...
@overload
def inv(a: _Decorated) -> DecoratedIntervalArray: ...
@overload
def inv(a: _Bare) -> IntervalArray: ...
@overload
def det(a: _Decorated) -> DecoratedInterval: ...  # type: ignore[overload-overlap]
@overload
def det(a: _Bare) -> Interval: ...
@overload
def eigvalsh(a: _Decorated) -> DecoratedIntervalArray: ...
@overload
def eigvalsh(a: _Bare) -> IntervalArray: ...
