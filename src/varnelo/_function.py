"""varnelo.Function: a function of several variables recorded once, evaluated over batches of boxes in C++."""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import Any

import numpy as np

from varnelo import _solve
from varnelo._array import _wrap
from varnelo._arrays import DecoratedIntervalArray, IntervalArray
from varnelo._core import DecoratedInterval, Interval
from varnelo._tracing import output_nodes, variables

if _solve.runs_x86_64_v3():  # the same code built for AVX2 and FMA
    try:
        from varnelo import _solve_v3 as _solve  # type: ignore[no-redef]
    except ImportError:  # a build for another processor family
        pass


class _Boxes:
    """Boxes of a call as (N, n) endpoint arrays, and how the result is shaped."""

    __slots__ = ("lo", "hi", "decoration", "single")

    def __init__(self, boxes: Any, n: int) -> None:
        array = _box_array(boxes)
        shape = array.shape
        if shape == (n,) or (n == 1 and shape == ()):
            self.single = True
        elif len(shape) == 2 and shape[1] == n:
            self.single = False
        else:
            raise ValueError(f"boxes of a function of {n} variable{'s' if n > 1 else ''} have shape ({n},) or (N, {n}), "
                             f"not {shape}")
        # The array's own buffers (the compiled calls copy them only if they are not contiguous).
        self.lo = array.lo.reshape(-1, n)
        self.hi = array.hi.reshape(-1, n)
        self.decoration = array.decoration.reshape(-1, n) if isinstance(array, DecoratedIntervalArray) else None


_BOX_FORMS = ("boxes are an IntervalArray of shape (n,) or (N, n), or sequences of (lo, hi) pairs or of "
              "Interval values")


def _is_number(v: Any) -> bool:
    return isinstance(v, (int, float, np.integer, np.floating)) and not isinstance(v, (bool, np.bool_))


def _box_array(boxes: Any) -> IntervalArray:
    """An interval array from boxes as the user gives them."""
    if isinstance(boxes, IntervalArray):
        return boxes
    if isinstance(boxes, DecoratedInterval):
        return DecoratedIntervalArray.from_literals([boxes]).reshape(())
    if isinstance(boxes, Interval):
        return IntervalArray.from_literals([boxes]).reshape(())
    if isinstance(boxes, (str, bytes)) or not hasattr(boxes, "__len__"):
        raise TypeError(f"{_BOX_FORMS}, not {type(boxes).__name__}")
    try:
        items = np.asarray(boxes, dtype=object)
    except ValueError:  # ragged nesting
        raise TypeError(f"{_BOX_FORMS}; these sequences are not of one shape") from None
    flat = items.ravel()
    if flat.size and all(isinstance(x, (Interval, DecoratedInterval)) for x in flat):
        if any(isinstance(x, DecoratedInterval) for x in flat):
            return DecoratedIntervalArray.from_literals(items)
        return IntervalArray.from_literals(items)
    if items.ndim >= 1 and items.shape[-1] == 2 and all(_is_number(x) for x in flat):  # (lo, hi) pairs
        return IntervalArray(items[..., 0].tolist(), items[..., 1].tolist())
    raise TypeError(_BOX_FORMS)


def _search_box(box: Any, n: int | None, caller: str) -> tuple[np.ndarray, np.ndarray]:
    """The lower and upper ends, as float arrays, of the one bounded, nonempty box a search of ``caller`` runs
    over (of n sides, where n is given)."""
    ends = _number_pairs(box)
    if ends is None:  # anything but exact number pairs: the general parser
        if n is None:
            shape = _box_array(box).shape
            if len(shape) > 1:
                raise ValueError(f"{caller}() takes one box, not a batch of them")
            n = shape[0] if shape else 1
        b = _Boxes(box, n)
        if not b.single:
            raise ValueError(f"{caller}() takes one box, not a batch of them")
        ends = b.lo[0].tolist(), b.hi[0].tolist()
    lo, hi = ends
    if n is not None and len(lo) != n:
        raise ValueError(f"f takes {n} variable{'s' if n > 1 else ''}, the box has {len(lo)} "
                         f"side{'s' if len(lo) > 1 else ''}")
    for j, (a, b) in enumerate(zip(lo, hi)):
        if a <= b and math.isfinite(a) and math.isfinite(b):
            continue
        if a <= b:
            cause = "is unbounded"
        elif math.isnan(a) or math.isnan(b):
            cause = "has a NaN end"
        else:
            cause = "is empty (lo > hi)"
        raise ValueError(f"side {j} of the box, ({a!r}, {b!r}), {cause}: every side of the box must be nonempty and "
                         "bounded")
    return np.array(lo, dtype=np.float64), np.array(hi, dtype=np.float64)


def _number_pairs(box: Any) -> tuple[list[float], list[float]] | None:
    """The ends of a box given as (lo, hi) pairs of floats and of ints that are binary64 numbers (one pair alone for
    one variable), where it is so given: the sides the general parser would give, without its cost."""
    if not isinstance(box, (list, tuple)) or not box:
        return None
    sides = [box] if len(box) == 2 and not isinstance(box[0], (list, tuple)) else box
    lo, hi = [], []
    for side in sides:
        if not isinstance(side, (list, tuple)) or len(side) != 2:
            return None
        a, b = _exact_float(side[0]), _exact_float(side[1])
        if a is None or b is None:
            return None
        lo.append(a)
        hi.append(b)
    return lo, hi


def _exact_float(v: Any) -> float | None:
    """v as a float where that is v itself (never a longdouble, which float() rounds), else None."""
    if isinstance(v, (float, np.float64, np.float32, np.float16)):
        return float(v)
    if isinstance(v, (int, np.integer)) and not isinstance(v, bool) and abs(int(v)) <= 2**53:
        return float(v)
    return None


def _intervals(lo: np.ndarray, hi: np.ndarray, decoration: np.ndarray | None) -> IntervalArray:
    """The interval array of endpoint (and decoration) arrays made by the compiled tape code.

    They are valid intervals by construction, empty ones as (+inf, -inf), and
    new arrays shared with nothing else, so the array module takes them over
    as they are, without the checks of IntervalArray.from_endpoints.
    """
    if decoration is None:
        return _wrap(IntervalArray, lo, hi)  # type: ignore[no-any-return]
    return _wrap(DecoratedIntervalArray, lo, hi, decoration)  # type: ignore[no-any-return]


class Function:
    """A function of n variables recorded once into a tape, evaluated over boxes in compiled code.

    ``f`` takes one argument ``x``, the n variables (``x[0]``, ``x[1]``, ...,
    unpackable as ``a, b = x``; with one variable ``x`` itself may be used),
    and returns one value or a sequence of values. It is run once, on traced
    values: arithmetic, ``**``, ``abs``, NumPy ufuncs and the
    ``varnelo.array`` functions are recorded; ints are enclosed exactly, floats
    stand for their binary64 value, and ``Interval`` values (such as
    ``Interval("0.1")`` or ``varnelo.pi()``) are kept as given. Branches on the
    variables, comparisons and float conversions raise TypeError.

    Calling the function on boxes (an ``IntervalArray`` of shape ``(n,)`` or
    ``(N, n)``, or sequences of ``(lo, hi)`` pairs or ``Interval`` values)
    encloses every output on every box, bit for bit as running ``f`` on
    interval arrays would; decorated boxes give decorated results.

    ``n`` is at most ``Function.MAX_VARIABLES`` (2**20). Every compiled call
    (evaluation, derivatives, contraction) stops at Ctrl-C with
    KeyboardInterrupt within a fraction of a second.
    """

    __slots__ = ("_compiled", "_n", "_m", "_scalar", "_name")

    #: Variables of a Function at most.
    MAX_VARIABLES = 2**20

    def __init__(self, f: Callable[[Any], Any], n: int) -> None:
        if not callable(f):
            raise TypeError(f"Function() records a callable, not {type(f).__name__}")
        if not isinstance(n, (int, np.integer)) or isinstance(n, bool) or not 1 <= n <= Function.MAX_VARIABLES:
            raise ValueError(f"the number of variables must be a positive int, at most {Function.MAX_VARIABLES} "
                             f"(Function.MAX_VARIABLES), not {n!r}")
        n = int(n)
        builder = _solve.TapeBuilder(n)
        x = variables(builder, n)
        nodes, scalar = output_nodes(builder, x, f(x))
        self._compiled = builder.finish(nodes)
        self._n, self._m, self._scalar = n, len(nodes), scalar
        self._name = getattr(f, "__name__", type(f).__name__)

    @property
    def _tape(self) -> Any:
        """The compiled tape (read-only: the compiled calls never see anything else)."""
        return self._compiled

    @property
    def n(self) -> int:
        """The number of variables."""
        return self._n

    @property
    def m(self) -> int:
        """The number of outputs."""
        return self._m

    def __repr__(self) -> str:
        shape = "scalar" if self._scalar else f"{self._m} outputs"
        return f"<Function {self._name} of {self._n} variable{'s' if self._n > 1 else ''}, {shape}, {len(self._tape)} nodes>"

    def _shaped(self, boxes: _Boxes, lo: np.ndarray, hi: np.ndarray, decoration: np.ndarray | None,
                per_output: tuple[int, ...] = ()) -> Any:
        """Results of shape (N, m, *per_output) as the call's shape asks: no N for one box, no m for a scalar f."""
        if self._scalar:
            lo, hi = lo[:, 0], hi[:, 0]
            decoration = None if decoration is None else decoration[:, 0]
        result = _intervals(lo, hi, decoration)
        return result[0] if boxes.single else result

    def _enclosure(self, form: Any, boxes: Any) -> Any:
        """The outputs' enclosures by a compiled form (evaluate or mean_value), shaped as the call asks."""
        b = _Boxes(boxes, self._n)
        if b.decoration is None:
            lo, hi = form(self._tape, b.lo, b.hi)
            return self._shaped(b, lo, hi, None)
        lo, hi, d = form(self._tape, b.lo, b.hi, b.decoration)
        return self._shaped(b, lo, hi, d)

    def __call__(self, boxes: Any) -> Any:
        """Enclosures of the outputs over each box: shape (N, m), (m,) for one box, no m axis for a scalar f."""
        return self._enclosure(_solve.evaluate, boxes)

    def jacobian(self, boxes: Any) -> Any:
        """Enclosures of the partial derivatives over each box, shape (N, m, n) ((m, n) for one box).

        Decorated boxes give decorated entries: ``com`` or ``dac`` certify that
        every derivative on the way exists and is continuous on the whole box;
        where the function may not be differentiable somewhere in the box (abs
        or sqrt at 0, min or max at a tie, a rounding function at a jump) the
        entries are ``trv``.
        """
        b = _Boxes(boxes, self._n)
        if b.decoration is None:
            jlo, jhi = _solve.jacobian_bare(self._tape, b.lo, b.hi)
            result = _intervals(jlo, jhi, None)
        else:
            _, _, _, jlo, jhi, jd = _solve.jacobian(self._tape, b.lo, b.hi, b.decoration)
            result = _intervals(jlo, jhi, jd)
        return result[0] if b.single else result

    def gradient(self, boxes: Any) -> Any:
        """The Jacobian of a scalar function as a gradient: shape (N, n), (n,) for one box."""
        if not self._scalar:
            raise ValueError("gradient() needs a scalar function; use jacobian()")
        result = self.jacobian(boxes)
        return result[0] if result.ndim == 2 else result[:, 0]

    def mean_value(self, boxes: Any) -> Any:
        """The centred form f(c) + J(X)(X - c) at each box's midpoint c, intersected with f(boxes).

        Used only where the derivatives are certified continuous on the box
        (the natural enclosure elsewhere); decorations are those of f(boxes).
        """
        return self._enclosure(_solve.mean_value, boxes)

    def taylor(self, x: Any, order: int) -> Any:
        """Enclosures of the Taylor coefficients f^(k)(s) / k!, k = 0 .. order, for every s in x.

        ``x``: one interval of the one variable (an ``Interval``, a
        ``DecoratedInterval``, a number or a ``(lo, hi)`` pair), or N of them
        (an ``IntervalArray`` of shape (N,) or a sequence). For a point x these
        are the Taylor coefficients at x. The result is an ``IntervalArray``
        of shape (order + 1,) for one interval, (N, order + 1) for N, with an
        m axis before the last for a function of m outputs; decorated input
        gives decorated output. Coefficient 0 is ``f(x)``. Where some
        operation is not smooth on x (abs or sqrt at 0, min or max at a tie, a
        jump of a rounding function, the edge of a domain) every higher
        coefficient is the entire line, decorated ``trv``.
        """
        if self._n != 1:
            raise ValueError("taylor() needs a function of one variable")
        if not isinstance(order, (int, np.integer)) or isinstance(order, bool) or not 0 <= order <= 1000:
            raise ValueError("order must be an int from 0 to 1000")
        array = _taylor_points(x)
        single = array.ndim == 0
        flat = array.reshape(-1)
        if isinstance(flat, DecoratedIntervalArray):
            lo, hi, d = _solve.taylor(self._tape, flat.lo, flat.hi, int(order), flat.decoration)
        else:
            lo, hi = _solve.taylor(self._tape, flat.lo, flat.hi, int(order))
            d = None
        if self._scalar:
            lo, hi = lo[:, 0], hi[:, 0]
            d = None if d is None else d[:, 0]
        result = _intervals(lo, hi, d)
        return result[0] if single else result

    def contract(self, boxes: Any, target: Any, *, passes: int = 1) -> Any:
        """Narrows each box to a sub-box keeping every point x with f(x) in target (forward-backward, HC4).

        ``target`` is one interval per output (an ``Interval``, a ``(lo, hi)``
        pair or a number; a sequence of them for several outputs). A box with
        no such point may become empty (EMPTY in every variable). Decorations
        of the boxes are dropped: the result is bare.
        """
        if not isinstance(passes, (int, np.integer)) or isinstance(passes, bool) or not 1 <= passes < 2**31:
            raise ValueError("passes must be a positive int (below 2**31)")
        b = _Boxes(boxes, self._n)
        t_lo, t_hi = self._targets(target)
        lo, hi = _solve.contract(self._tape, b.lo, b.hi, t_lo, t_hi, int(passes))
        result = _intervals(lo, hi, None)
        return result[0] if b.single else result

    def _targets(self, target: Any) -> tuple[np.ndarray, np.ndarray]:
        """The targets' endpoints, one interval per output."""
        one = _one_target(target)
        if one is not None and self._m == 1:
            items = [one]
        elif isinstance(target, (str, bytes)) or not hasattr(target, "__len__"):
            raise TypeError(f"{_TARGET_FORMS}, not {type(target).__name__}")
        else:
            items = [_one_target(t) for t in target]
            if any(t is None for t in items):
                raise TypeError(_TARGET_FORMS)
        if len(items) != self._m:
            raise ValueError(f"a target per output is needed ({self._m}), not {len(items)}")
        return np.array([t.lo for t in items]), np.array([t.hi for t in items])  # type: ignore[union-attr]


_TARGET_FORMS = ("a target is an Interval, a (lo, hi) pair or a number, one per output (a sequence of them for "
                 "several outputs)")


def _taylor_points(x: Any) -> IntervalArray:
    """The intervals of a taylor() call as an array of shape () or (N,)."""
    if _is_number(x) or isinstance(x, (str, bytes)) or (not hasattr(x, "__len__") and not isinstance(
            x, (Interval, DecoratedInterval, IntervalArray))):
        try:
            x = Interval(x)
        except (TypeError, ValueError, RuntimeError):  # RuntimeError: no conversion to the C++ class
            raise TypeError(f"taylor() takes an interval, a number or N intervals, not {type(x).__name__}") from None
    if isinstance(x, tuple) and len(x) == 2 and all(_is_number(v) for v in x):
        x = Interval(*x)
    array = _box_array(x)
    if array.ndim == 2 and array.shape[1] == 1:
        array = array.reshape(-1)
    if array.ndim > 1:
        raise ValueError(f"taylor() takes one interval or an array of shape (N,), not shape {array.shape}")
    return array


def _one_target(t: Any) -> Interval | None:
    """One target as an interval, or None if t is not one."""
    if isinstance(t, DecoratedInterval):
        return t.interval
    if isinstance(t, Interval):
        return t
    if _is_number(t):
        return Interval(t)
    if isinstance(t, (tuple, list, np.ndarray)) and len(t) == 2 and all(_is_number(v) for v in t):
        return Interval(t[0], t[1])
    return None
