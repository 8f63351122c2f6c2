from collections.abc import Callable
from fractions import Fraction
from typing import Any, TypeAlias

from varnelo._core import DecoratedInterval, Interval
from varnelo._function import Function

# An end of the interval of integration: a number of any kind Interval takes
# (enclosed exactly), or an interval enclosing it.
_End: TypeAlias = float | Fraction | str | Interval | DecoratedInterval

def integrate(
    f: Callable[[Any], Any] | Function,
    a: _End,
    b: _End,
    *,
    tol: float = 1e-12,
    max_pieces: int = 100000,
    max_time: float | None = None,
) -> Interval: ...
