"""Recording a Python function into a tape: traced values and their operations.

A function is run once on traced values. Each operation on them (operators,
NumPy ufuncs, the ``varnelo.array`` functions) appends a node to a tape held in
C++ (``_solve.TapeBuilder``), which keeps every common subexpression once, and
returns the traced value of that node. Python ints become their exact
enclosures, floats their own binary64 value, ``Interval`` and
``DecoratedInterval`` values stay as they are. Anything else that would need a
value at recording time (a comparison, ``bool``, ``float``) raises TypeError,
naming what to write instead.
"""

from __future__ import annotations

import decimal
import math
import numbers
from collections.abc import Callable, Iterator
from typing import Any

import numpy as np

from varnelo import _solve
from varnelo._core import DecoratedInterval, Interval

_DECORATION_CODES = {"ill": 0, "trv": 1, "def": 2, "dac": 3, "com": 4}

# NumPy ufuncs with a recordable meaning, by the tape's name for them, and
# the varnelo.array functions a tape can hold: both from the compiled
# catalogue of operations that interval arrays use, so the two accept the same
# ufuncs and functions with the same meanings.
_UFUNCS: dict[str, str] = _solve.ufuncs()
_ARRAY_FUNCTIONS: frozenset[str] = frozenset(_solve.operations())

# Reals that Interval encloses exactly (a Fraction, long double or Decimal
# that is not a binary64 value lies strictly inside its enclosure); float32 and
# float64 are caught before, as their own values.
_EXACT_REALS = (numbers.Rational, decimal.Decimal, np.floating)

_COMPARISON = ("comparisons of traced values cannot be recorded: the branch taken would be fixed for every box. "
               "Write the function without branches (np.minimum, np.maximum, abs), or split it into several Functions")
_VALUE = ("a traced value has no {} at recording time: write NumPy functions (np.sin, not math.sin) and "
          "interval constants (Interval('0.1')) instead of converting a variable")


class _Recording:
    """The tape being recorded."""

    __slots__ = ("builder", "inputs")

    def __init__(self, builder: Any, inputs: int) -> None:
        self.builder = builder
        self.inputs = inputs

    def node(self, value: Any, what: str) -> int:
        """The node of a traced value of this recording, or of a constant."""
        if isinstance(value, Traced):
            if value._recording is not self:
                raise TypeError("a traced value of another Function cannot be used in this one")
            return value._node
        if isinstance(value, DecoratedInterval):
            lo, hi, code = value.__getstate__()
            return int(self.builder.constant(lo, hi, int(code)))
        if isinstance(value, Interval):
            return int(self.builder.constant(value.lo, value.hi, _new_decoration(value)))
        if isinstance(value, (bool, int, np.integer)):
            x = Interval(int(value))
            return int(self.builder.constant(x.lo, x.hi, _new_decoration(x)))
        if isinstance(value, (float, np.floating)) and np.dtype(type(value)).itemsize <= 8:
            v = float(value)
            if not math.isfinite(v):
                raise ValueError(f"{what}: a float constant must be finite, not {v!r}")
            return int(self.builder.constant(v + 0.0, v + 0.0, _DECORATION_CODES["com"]))
        if isinstance(value, _EXACT_REALS) or (hasattr(type(value), "__index__") and
                                               not isinstance(value, (str, bytes, np.ndarray))):
            # Enclosed as Interval encloses it: exactly where it is a binary64 value, else in the two
            # binary64 values around it.
            try:
                x = Interval(value)
            except ValueError:
                x = Interval.entire()  # NaN or an infinity
            if not (math.isfinite(x.lo) and math.isfinite(x.hi)):
                raise ValueError(f"{what}: a constant must be finite and within the binary64 range, not {value!r}")
            return int(self.builder.constant(x.lo, x.hi, _new_decoration(x)))
        raise TypeError(f"{what}: cannot record a constant of type {type(value).__name__}; constants are ints, "
                        "floats, Fractions, Decimals, NumPy numbers, Interval and DecoratedInterval values")

    def apply(self, op: str, *args: Any, exponent: int = 0) -> Traced:
        nodes = [self.node(a, op) for a in args] + [0] * (3 - len(args))
        return Traced(self, int(self.builder.apply(op, nodes[0], nodes[1], nodes[2], exponent)))


def _new_decoration(x: Interval) -> int:
    """trv for EMPTY, com for a bounded interval, dac otherwise (as a bare operand is decorated)."""
    if x.is_empty:
        return _DECORATION_CODES["trv"]
    return _DECORATION_CODES["com"] if math.isfinite(x.lo) and math.isfinite(x.hi) else _DECORATION_CODES["dac"]


def _integer_exponent(n: Any) -> int | None:
    """The exponent of x ** n as an int when it is one (checked as the scalar ** checks it), else None."""
    if isinstance(n, np.integer):
        n = int(n)
    if isinstance(n, np.floating):
        n = float(n)
    if isinstance(n, int) or (isinstance(n, float) and math.isfinite(n) and n == math.floor(n)):
        if not -2**63 <= n < 2**63:
            raise ValueError(f"the exponent of x ** {int(n)} is beyond the range of pown (64-bit ints)")
        Interval(1.0) ** n  # the same range check
        return int(n)
    return None


def _power(x: Any, exponent: Any) -> Any:
    """x ** exponent as on interval arrays: pown for an integer exponent, pow otherwise."""
    rec = x._recording if isinstance(x, Traced) else exponent._recording
    n = _integer_exponent(exponent)
    if n is not None and isinstance(x, Traced):
        return rec.apply("pown", x, exponent=n)
    if isinstance(exponent, (float, np.floating)) and not isinstance(exponent, Traced):
        exponent = Interval(float(exponent)) if math.isfinite(exponent) else Interval.empty()
    return rec.apply("pow", x, exponent)


def _ufunc_method(name: str, arity: int) -> Any:
    """The method NumPy's object loops call for a ufunc (np.sin on an array of traced values calls x.sin())."""
    def method(self: Traced, *others: Any) -> Any:
        if len(others) != arity - 1:
            raise TypeError(f"{name}() takes {arity} arguments")
        return self._ufunc(name, (self, *others))

    method.__name__ = method.__qualname__ = name
    return method


class Traced:
    """A value of a function being recorded: the result of its operations so far.

    Arithmetic, ``**``, ``abs``, NumPy ufuncs and the ``varnelo.array``
    functions record operations; anything that asks for the value itself
    (``if``, comparisons, ``float``) raises TypeError.
    """

    __slots__ = ("_recording", "_node")
    __hash__ = None  # type: ignore[assignment]

    def __init__(self, recording: _Recording, node: int) -> None:
        self._recording = recording
        self._node = node

    def __repr__(self) -> str:
        return f"<traced value, node {self._node}>"

    # -- arithmetic
    def __add__(self, other: Any) -> Any:
        return self._recording.apply("add", self, other)

    def __radd__(self, other: Any) -> Any:
        return self._recording.apply("add", other, self)

    def __sub__(self, other: Any) -> Any:
        return self._recording.apply("sub", self, other)

    def __rsub__(self, other: Any) -> Any:
        return self._recording.apply("sub", other, self)

    def __mul__(self, other: Any) -> Any:
        return self._recording.apply("mul", self, other)

    def __rmul__(self, other: Any) -> Any:
        return self._recording.apply("mul", other, self)

    def __truediv__(self, other: Any) -> Any:
        return self._recording.apply("div", self, other)

    def __rtruediv__(self, other: Any) -> Any:
        return self._recording.apply("div", other, self)

    def __neg__(self) -> Any:
        return self._recording.apply("neg", self)

    def __pos__(self) -> Any:
        return self

    def __abs__(self) -> Any:
        return self._recording.apply("abs", self)

    def __pow__(self, exponent: Any, modulo: None = None) -> Any:
        if modulo is not None:
            raise TypeError("pow() with a modulus cannot be recorded")
        return _power(self, exponent)

    def __rpow__(self, base: Any) -> Any:
        return _power(base, self)

    # -- what cannot be recorded
    def _no_floor_division(self, *_: Any) -> Any:
        raise TypeError("floor division and remainders of traced values cannot be recorded; "
                        "write np.floor(x / y) for the quotient")

    __floordiv__ = __rfloordiv__ = __mod__ = __rmod__ = __divmod__ = __rdivmod__ = _no_floor_division

    def _no_comparison(self, *_: Any) -> Any:
        raise TypeError(_COMPARISON)

    __lt__ = __le__ = __gt__ = __ge__ = __eq__ = __ne__ = _no_comparison  # type: ignore[assignment]

    def __bool__(self) -> bool:
        raise TypeError("a traced value has no truth value at recording time: `if` and `while` on it would fix one "
                        "branch for every box. " + _COMPARISON.split(": ", 1)[1])

    def __float__(self) -> float:
        raise TypeError(_VALUE.format("float value"))

    def __int__(self) -> int:
        raise TypeError(_VALUE.format("integer value"))

    def __index__(self) -> int:
        raise TypeError(_VALUE.format("integer value (it cannot index or count)"))

    def __complex__(self) -> complex:
        raise TypeError(_VALUE.format("complex value"))

    def __round__(self, ndigits: Any = None) -> Any:
        raise TypeError("round() of a traced value cannot be recorded; write np.rint(x) "
                        "(ties to even) or varnelo.array.round_ties_to_away(x)")

    def __trunc__(self) -> Any:
        raise TypeError("math.trunc of a traced value cannot be recorded; write np.trunc(x)")

    def __floor__(self) -> Any:
        raise TypeError("math.floor of a traced value cannot be recorded; write np.floor(x)")

    def __ceil__(self) -> Any:
        raise TypeError("math.ceil of a traced value cannot be recorded; write np.ceil(x)")

    def __matmul__(self, other: Any) -> Any:
        raise TypeError("@ multiplies arrays; a traced value is a scalar: write x * y (x @ y records on the array "
                        "of variables of a function of several variables)")

    __rmatmul__ = __matmul__

    # -- NumPy and varnelo.array
    def _ufunc(self, name: str, inputs: tuple[Any, ...]) -> Any:
        if name == "clip":  # clip(x, lo, hi) is min(max(x, lo), hi), as NumPy computes it
            x, lo, hi = inputs
            return self._recording.apply("min", self._recording.apply("max", x, lo), hi)
        op = _UFUNCS.get(name)
        if op is None:
            raise TypeError(f"np.{name} has no interval meaning and cannot be recorded")
        if op == "pos":
            return inputs[0]
        if op == "power":
            return _power(inputs[0], inputs[1])
        return self._recording.apply(op, *inputs)

    def __array_ufunc__(self, ufunc: np.ufunc, method: str, *inputs: Any, **kwargs: Any) -> Any:
        if any(isinstance(x, TracedArray) for x in inputs):
            return NotImplemented  # the array's own method applies it elementwise
        if method != "__call__":
            raise TypeError(f"np.{ufunc.__name__}.{method} cannot be recorded; call np.{ufunc.__name__} on the traced "
                            "values themselves")
        if kwargs:
            raise TypeError(f"np.{ufunc.__name__} with keyword arguments ({', '.join(sorted(kwargs))}) cannot be "
                            "recorded")
        if any(isinstance(x, np.ndarray) and x.ndim > 0 for x in inputs):
            return _elementwise(lambda traced, items: traced._ufunc(ufunc.__name__, items), inputs)
        return self._ufunc(ufunc.__name__, inputs)

    def __array_function__(self, func: Any, types: Any, args: tuple[Any, ...], kwargs: dict[str, Any]) -> Any:
        # A NumPy function on traced scalars runs as on a 0-d array of them, whose ufuncs record.
        return _on_arrays(func, args, kwargs)

    def __varnelo_function__(self, name: str, args: tuple[Any, ...]) -> Any:
        """Answers a varnelo module function (vn.sin) called on a traced value: it computes on intervals."""
        raise TypeError(_module_function_message(name))

    def __varnelo_array_function__(self, name: str, args: tuple[Any, ...]) -> Any:
        """Records a varnelo.array function called on traced values (the array module's hook)."""
        if name == "pown":
            x, n = args
            _integer_exponent(n)
            if not isinstance(n, (int, np.integer)):
                raise TypeError("pown() needs an int exponent")
            return self._recording.apply("pown", x, exponent=int(n))
        if name in {"mid", "rad", "wid", "mag", "mig", "inf", "sup"}:
            raise TypeError(f"varnelo.array.{name} reads a number off an interval, which a traced value does not "
                            "have at recording time; a recorded function is built from arithmetic, ** and NumPy's "
                            "ufuncs")
        if name not in _ARRAY_FUNCTIONS:
            raise TypeError(_SET_OPERATION.format(f"varnelo.array.{name}"))
        return self._recording.apply(name, *args)


_SET_OPERATION = ("{} is a set operation, not a function of points, and cannot be recorded; a recorded function "
                  "is built from arithmetic, ** and NumPy's ufuncs")


def _module_function_message(name: str) -> str:
    """What to write instead of varnelo.<name>(x) on a traced value."""
    if name == "pown":
        instead = "x ** n (an int n)"
    elif name == "pow":
        instead = "x ** y"
    elif name == "abs":
        instead = "abs(x) or np.abs(x)"
    else:
        ufunc = next((u for u, op in _UFUNCS.items() if op == name and u != "fabs"), None)
        if ufunc is not None:
            instead = f"np.{ufunc}(...) or varnelo.array.{name}(...)"
        elif name in _ARRAY_FUNCTIONS:
            instead = f"varnelo.array.{name}(...)"
        else:
            return _SET_OPERATION.format(f"varnelo.{name}")
    return (f"varnelo.{name} computes on Interval and DecoratedInterval values, not on the traced values of a "
            f"function being recorded: write {instead}, which records it")


def _on_arrays(func: Any, args: tuple[Any, ...], kwargs: dict[str, Any]) -> Any:
    """func with each traced argument as a 0-d TracedArray; a 0-d result as its element."""
    def wrapped(a: Any) -> Any:
        return _object_scalar(a).view(TracedArray) if isinstance(a, Traced) else a

    result = func(*map(wrapped, args), **{k: wrapped(v) for k, v in kwargs.items()})
    if isinstance(result, np.ndarray) and result.ndim == 0 and result.dtype == object:
        return result[()]
    return result


# The methods NumPy's object loops look up (np.sin on a plain object array of
# traced values calls each element's sin()).
for _name in _UFUNCS:
    if _name not in {"add", "subtract", "multiply", "divide", "true_divide", "negative", "positive", "absolute",
                     "power", "float_power"}:
        setattr(Traced, _name, _ufunc_method(_name, getattr(np, _name).nin))
del _name


def _elementwise(apply: Callable[[Traced, tuple[Any, ...]], Any], inputs: tuple[Any, ...]) -> TracedArray:
    """apply(traced, items) over arrays holding traced values or constants, element by element, broadcast as
    NumPy does; traced is a traced value among the items."""
    arrays = np.broadcast_arrays(*(np.asarray(x).view(np.ndarray) if isinstance(x, np.ndarray)
                                   else _object_scalar(x) for x in inputs))
    out = np.empty(arrays[0].shape, dtype=object)
    for index in np.ndindex(out.shape):
        items = tuple(a[index] for a in arrays)
        traced = next(x for x in items if isinstance(x, Traced))
        out[index] = apply(traced, items)
    return out.view(TracedArray)


def _object_scalar(x: Any) -> np.ndarray:
    a = np.empty((), dtype=object)
    a[()] = x
    return a


class TracedArray(np.ndarray):
    """The variables of a function being recorded (an array of traced values).

    Indexing gives the traced variables; NumPy ufuncs apply elementwise with
    the meanings they have on interval arrays (np.square is sqr, np.minimum
    the interval minimum); reductions and other NumPy functions work as on any
    array of objects, through the values' operators.
    """

    def __array_ufunc__(self, ufunc: np.ufunc, method: str, *inputs: Any, **kwargs: Any) -> Any:
        plain = tuple(x.view(np.ndarray) if isinstance(x, TracedArray) else x for x in inputs)
        if ufunc is np.matmul and method == "__call__" and not kwargs:
            # Sums of products of the elements, as np.dot records them.
            product = np.matmul(*(np.asarray(x, dtype=object) if not isinstance(x, np.ndarray) else x for x in plain))
            return product.view(TracedArray) if isinstance(product, np.ndarray) else product
        if method == "__call__" and not kwargs:
            return _elementwise(lambda traced, items: traced._ufunc(ufunc.__name__, items), inputs)
        return getattr(ufunc, method)(*plain, **kwargs)

    def __varnelo_function__(self, name: str, args: tuple[Any, ...]) -> Any:
        raise TypeError(_module_function_message(name))

    def __varnelo_array_function__(self, name: str, args: tuple[Any, ...]) -> Any:
        """A varnelo.array function on the variables: element by element, broadcast as NumPy does."""
        return _elementwise(lambda traced, items: traced.__varnelo_array_function__(name, items), args)

    def __array_function__(self, func: Any, types: Any, args: tuple[Any, ...], kwargs: dict[str, Any]) -> Any:
        try:
            return super().__array_function__(func, types, args, kwargs)
        except TypeError as error:
            if str(error) != _COMPARISON:
                raise
            name = getattr(func, "__name__", "this function")
            raise TypeError(f"np.{name} compares values (to sort, select or test them), which cannot be recorded: "
                            "the outcome would be fixed for every box. Write the function without it (np.minimum, "
                            "np.maximum, abs, np.clip record), or split it into several Functions") from None


class TracedVariable(Traced):
    """The single variable of a one-variable function: usable as x, x[0] or `(a,) = x`."""

    __slots__ = ()

    def __len__(self) -> int:
        return 1

    def __iter__(self) -> Iterator[Traced]:
        yield self

    def __getitem__(self, index: Any) -> Traced:
        if isinstance(index, (int, np.integer)) and int(index) in (0, -1):
            return self
        raise IndexError("a function of one variable has only x[0]")

    def __array__(self, dtype: Any = None, copy: Any = None) -> np.ndarray:
        # A scalar to NumPy (np.array([x, x ** 2])), not a sequence of length 1 holding itself.
        if dtype is not None and np.dtype(dtype) != object:
            raise TypeError(_VALUE.format(f"{np.dtype(dtype)} value"))
        return _object_scalar(self)


def variables(builder: Any, n: int) -> Any:
    """The argument of a function of n variables being recorded: one traced value, or an array of n."""
    recording = _Recording(builder, n)
    if n == 1:
        return TracedVariable(recording, 0)
    x = np.empty(n, dtype=object)
    for j in range(n):
        x[j] = Traced(recording, j)
    return x.view(TracedArray)


def output_nodes(builder: Any, x: Any, result: Any) -> tuple[list[int], bool]:
    """The nodes of a recorded function's result, and whether it is one value (not a sequence)."""
    recording = x._recording if isinstance(x, Traced) else x.flat[0]._recording
    if isinstance(result, (Traced, Interval, DecoratedInterval, int, float, np.number)) or (
        isinstance(result, np.ndarray) and result.ndim == 0
    ):
        value = result.item() if isinstance(result, np.ndarray) else result
        return [recording.node(value, "the result")], True
    try:
        items = list(result)
    except TypeError:
        raise TypeError(f"a function must return its value or a sequence of values, not {type(result).__name__}") \
            from None
    if not items:
        raise ValueError("a function must have at least one output")
    nodes = []
    for item in items:
        if isinstance(item, np.ndarray) and item.ndim == 0:
            item = item.item()
        if isinstance(item, (list, tuple, np.ndarray)):
            raise TypeError("a function's outputs must be a flat sequence of values")
        nodes.append(recording.node(item, "an output"))
    return nodes, False
