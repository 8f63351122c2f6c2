"""What the searches roots, minimize and pave share: recording f, their limits, and the progress line."""

from __future__ import annotations

import contextlib
import math
import sys
from collections.abc import Callable, Iterator
from typing import Any

import numpy as np

from varnelo._function import Function, _is_number

# The limit that stopped a search, by the compiled code's number (0: none).
LIMITS = (None, "max_boxes", "max_time")


def record(f: Callable[[Any], Any], n: int) -> Function:
    """f recorded as a Function; an error of f on the traced variables becomes a TypeError naming it."""
    try:
        return Function(f, n)
    except (TypeError, ValueError):
        raise
    except Exception as e:
        raise TypeError(f"recording f on traced variables raised {type(e).__name__}: {e}") from e


def check_limits(max_boxes: Any, max_time: Any) -> tuple[int, float | None]:
    """max_boxes (a positive int) and max_time (None or positive seconds) as the compiled searches take them."""
    if not isinstance(max_boxes, (int, np.integer)) or isinstance(max_boxes, bool) or max_boxes < 1:
        raise ValueError(f"max_boxes must be a positive int, not {max_boxes!r}")
    if max_time is not None and not (_is_number(max_time) and not math.isnan(max_time) and max_time > 0):
        raise ValueError(f"max_time must be None or a positive number of seconds, not {max_time!r}")
    return int(min(max_boxes, 2**63)), None if max_time is None else float(max_time)


def stopped(name: str, processed: int, limit: int, rest: str) -> str | None:
    """The limit's name for the result, after warning that the search stopped (RuntimeWarning); None if none did."""
    reason = LIMITS[limit]
    if reason is not None:
        import warnings

        warnings.warn(f"{name} stopped after {processed} boxes ({reason}); {rest}", RuntimeWarning, stacklevel=3)
    return reason


class Progress:
    """The live line of progress=True on stderr: through tqdm where it is installed, a plain line otherwise.

    The compiled search calls it at most every 0.1 s with the boxes processed,
    the boxes waiting and, for minimize, the enclosure of the minimum so far.
    """

    def __init__(self, name: str, minimum: bool) -> None:
        self._name, self._minimum = name, minimum
        self._width = 0
        self._left = 0
        try:
            from tqdm import tqdm
        except ImportError:
            self._bar: Any = None
        else:
            self._bar = tqdm(desc=name, unit=" boxes", file=sys.stderr, dynamic_ncols=True, mininterval=0.1)

    def _state(self, left: int, lo: float, hi: float) -> str:
        text = f"{left:,} left"
        if self._minimum and lo <= hi:
            text += f", minimum in [{lo:.10g}, {hi:.10g}]"
        return text

    def __call__(self, processed: int, left: int, lo: float = -math.inf, hi: float = math.inf) -> None:
        self._left = left
        if self._bar is not None:
            self._bar.update(processed - self._bar.n)
            self._bar.set_postfix_str(self._state(left, lo, hi))
            return
        line = f"\r{self._name}: {processed:,} boxes processed, {self._state(left, lo, hi)}"
        sys.stderr.write(line.ljust(self._width))
        sys.stderr.flush()
        self._width = len(line)

    def done(self, processed: int, complete: bool, lo: float = -math.inf, hi: float = math.inf) -> None:
        """The final state: nothing left where the search completed, the last count left where a limit stopped
        it."""
        self(processed, 0 if complete else self._left, lo, hi)

    def close(self) -> None:
        """Ends the line (after the final state, or where the search raised)."""
        if self._bar is not None:
            self._bar.close()
        else:
            sys.stderr.write("\n")
            sys.stderr.flush()


@contextlib.contextmanager
def progress_line(name: str, on: bool, minimum: bool = False) -> Iterator[Progress | None]:
    """The Progress of a search where progress=True (None otherwise), its line ended however the search ends."""
    report = Progress(name, minimum) if on else None
    try:
        yield report
    finally:
        if report is not None:
            report.close()
