"""Interval arrays: N-dimensional arrays of bare or decorated intervals.

An array holds its endpoints as two float64 arrays ``lo`` and ``hi`` (and, when
decorated, the decoration codes 0..4 of the scalar class as a uint8 array).
Every elementwise operation runs in the compiled loops of ``varnelo._array`` on
the same kernel rows as the scalar classes, so each element is bit-identical to
the scalar result.
"""

from __future__ import annotations

import numbers
from collections.abc import Callable, Iterable, Iterator
from typing import Any

import numpy as np

from varnelo import _core
from varnelo._core import DecoratedInterval, Interval

from varnelo import _array

if _array.runs_x86_64_v3():  # the same loops built for AVX2 and FMA
    try:
        from varnelo import _array_v3 as _array  # type: ignore[no-redef]
    except ImportError:  # a build for another processor family
        pass

_Array = np.ndarray

_DECORATION_NAMES = ("ill", "trv", "def", "dac", "com")
_TRV, _DAC, _COM = 1, 3, 4
_EXACT_INT_MAX = 2**53


def _index_text(shape: tuple[int, ...], flat: int) -> str:
    index = np.unravel_index(flat, shape)
    return str(int(index[0])) if len(index) == 1 else str(tuple(int(i) for i in index))


def _raise_at(error: Exception, shape: tuple[int, ...], flat: int) -> None:
    raise type(error)(f"{error} (element {_index_text(shape, flat)})") from None


def _frozen(a: _Array) -> _Array:
    a.setflags(write=False)
    return a


def _read_only(a: _Array) -> _Array:
    """A view that no one can make writable: its buffer is a read-only memoryview."""
    return np.asarray(memoryview(a).toreadonly())


def _each(shape: tuple[int, ...], objects: Iterable[Any], make: Callable[..., Any]) -> list[Any]:
    """make(*item) for each item, re-raising an error with the element index."""
    return [_at(shape, flat, make, *item) for flat, item in enumerate(objects)]


def _at(shape: tuple[int, ...], flat: int, make: Callable[..., Any], *args: Any) -> Any:
    """make(*args) for the element at the flat index, re-raising an error with that index."""
    try:
        return make(*args)
    except (ValueError, TypeError, RuntimeError) as error:
        _raise_at(error, shape, flat)


def _numeric_kind(a: _Array) -> str:
    """'f' for binary64-exact floats, 'i' for integers, '' for anything else."""
    if a.dtype.kind == "f" and a.dtype.itemsize <= 8:
        return "f"
    if a.dtype.kind in "biu":
        return "i"
    return ""


def _int_bounds(a: _Array) -> tuple[_Array, _Array]:
    """Tightest enclosures of integers: both endpoints as float64 arrays."""
    lo = a.astype(np.float64)
    hi = lo.copy()
    big = np.flatnonzero(np.abs(lo.ravel()) >= _EXACT_INT_MAX)
    for flat in big:
        x = Interval(int(a.ravel()[flat]))
        lo.ravel()[flat], hi.ravel()[flat] = x.lo, x.hi
    return lo, hi


def _scalar_interval(lo: float, hi: float) -> Interval:
    x = Interval.__new__(Interval)
    x.__setstate__((lo, hi))
    return x


def _scalar_decorated(lo: float, hi: float, decoration: int) -> DecoratedInterval:
    x = DecoratedInterval.__new__(DecoratedInterval)
    x.__setstate__((lo, hi, decoration))
    return x


def _bounds(lo: Any, hi: Any) -> tuple[_Array, _Array]:
    """Endpoint arrays from constructor arguments, converted as Interval(lo, hi) converts."""
    if hi is None:
        if isinstance(lo, (IntervalArray, DecoratedIntervalArray)):
            return lo._lo, lo._hi
        a = np.asarray(lo)
        kind = _numeric_kind(a)
        if kind == "f":
            l = h = a.astype(np.float64) + 0.0
            bad = ~np.isfinite(l)
        elif kind == "i":
            l, h = _int_bounds(a)
            bad = np.zeros(a.shape, dtype=bool)
        else:
            objects = np.asarray(lo, dtype=object)
            xs = _each(objects.shape, ((x,) for x in objects.ravel()), Interval)
            return (np.array([x.lo for x in xs], dtype=np.float64).reshape(objects.shape),
                    np.array([x.hi for x in xs], dtype=np.float64).reshape(objects.shape))
        if bad.any():
            flat = int(np.flatnonzero(bad.ravel())[0])
            _at(a.shape, flat, Interval, a.ravel()[flat].item())
        return l, h
    a, b = np.asarray(lo), np.asarray(hi)
    shape = np.broadcast_shapes(a.shape, b.shape)
    if _numeric_kind(a) and _numeric_kind(b):
        l = _int_bounds(a)[0] if _numeric_kind(a) == "i" else a.astype(np.float64)
        h = _int_bounds(b)[1] if _numeric_kind(b) == "i" else b.astype(np.float64)
        l, h = np.broadcast_to(l, shape) + 0.0, np.broadcast_to(h, shape) + 0.0
        bad = ~((h >= l) & (l != np.inf) & (h != -np.inf))
        if bad.any():
            flat = int(np.flatnonzero(bad.ravel())[0])
            pair = (np.broadcast_to(a, shape).ravel()[flat].item(), np.broadcast_to(b, shape).ravel()[flat].item())
            _at(shape, flat, Interval, *pair)
        return l, h
    objects_a = np.broadcast_to(np.asarray(lo, dtype=object), shape)
    objects_b = np.broadcast_to(np.asarray(hi, dtype=object), shape)
    xs = _each(shape, zip(objects_a.ravel(), objects_b.ravel()), Interval)
    return (np.array([x.lo for x in xs], dtype=np.float64).reshape(shape),
            np.array([x.hi for x in xs], dtype=np.float64).reshape(shape))


def _new_decoration(lo: _Array, hi: _Array) -> _Array:
    """trv for empty, com for bounded, dac for unbounded elements."""
    d = np.where((lo != -np.inf) & (hi != np.inf), np.uint8(_COM), np.uint8(_DAC))
    return np.where(~(lo <= hi), np.uint8(_TRV), d).astype(np.uint8)


# ------------------------------------------------------------------ operands

class _Operand:
    """An operand of an elementwise call: endpoint arrays and, if decorated, decorations."""

    __slots__ = ("lo", "hi", "decoration")

    def __init__(self, lo: _Array, hi: _Array, decoration: _Array | None) -> None:
        self.lo, self.hi, self.decoration = lo, hi, decoration

    def decorated(self) -> _Array:
        return self.decoration if self.decoration is not None else _new_decoration(self.lo, self.hi)


def _operand(x: Any) -> _Operand | None:
    """The operand rule of the scalar operators, extended to arrays; None if foreign."""
    if isinstance(x, DecoratedIntervalArray):
        return _Operand(x._lo, x._hi, x._dec)
    if isinstance(x, IntervalArray):
        return _Operand(x._lo, x._hi, None)
    if isinstance(x, Interval):
        return _Operand(np.array(x.lo), np.array(x.hi), None)
    if isinstance(x, DecoratedInterval):
        state = x.__getstate__()
        return _Operand(np.array(state[0]), np.array(state[1]), np.array(state[2], dtype=np.uint8))
    if isinstance(x, int):
        enclosure = Interval(x)
        return _Operand(np.array(enclosure.lo), np.array(enclosure.hi), None)
    if isinstance(x, (float, np.integer, np.floating, np.bool_)) or (
        isinstance(x, np.ndarray) and _numeric_kind(x)
    ):
        a = np.asarray(x)
        if _numeric_kind(a) == "i":
            lo, hi = _int_bounds(a)
            return _Operand(lo, hi, None)
        if _numeric_kind(a) != "f":
            return None
        v = a.astype(np.float64) + 0.0
        bad = ~np.isfinite(v)
        if bad.any():
            flat = int(np.flatnonzero(bad.ravel())[0])
            try:
                Interval(0.0) + float(v.ravel()[flat])
            except ValueError as error:
                if v.ndim == 0:
                    raise
                _raise_at(error, v.shape, flat)
        return _Operand(v, v, None)
    return None


def _flat(a: _Array, shape: tuple[int, ...]) -> _Array:
    if a.size == 1:
        return np.ascontiguousarray(a).reshape(1)
    if a.shape == shape:
        return np.ascontiguousarray(a).reshape(-1)
    return np.ascontiguousarray(np.broadcast_to(a, shape)).reshape(-1)


def _call(name: str, operands: list[_Operand], decorated: bool, *extra: int) -> IntervalArray:
    shape = np.broadcast_shapes(*(op.lo.shape for op in operands))
    size = int(np.prod(shape))
    args: list[_Array] = []
    for op in operands:
        args += [_flat(op.lo, shape), _flat(op.hi, shape)]
        if decorated:
            args.append(_flat(op.decorated(), shape))
    if size == 0:
        empty = np.empty(shape)
        if decorated:
            return DecoratedIntervalArray._wrap(empty, empty.copy(), np.empty(shape, dtype=np.uint8))
        return IntervalArray._wrap(empty, empty.copy())
    if decorated:
        lo, hi, d = getattr(_array.decorated, name)(*extra, *args)
        return DecoratedIntervalArray._wrap(lo.reshape(shape), hi.reshape(shape), d.reshape(shape))
    lo, hi = getattr(_array.bare, name)(*extra, *args)
    return IntervalArray._wrap(lo.reshape(shape), hi.reshape(shape))


def _apply(name: str, *xs: Any) -> Any:
    """Elementwise `name` over the operands, decorated if any operand is; NotImplemented if one is foreign."""
    operands = [_operand(x) for x in xs]
    if any(op is None for op in operands):
        return NotImplemented
    ops = [op for op in operands if op is not None]
    return _call(name, ops, any(op.decoration is not None for op in ops))


def _foreign_call(name: str, xs: tuple[Any, ...]) -> Any:
    """The call handed to an operand that takes varnelo.array functions itself (a traced value of
    varnelo.Function), or NotImplemented."""
    for x in xs:
        hook = getattr(type(x), "__varnelo_array_function__", None)
        if hook is not None:
            return hook(x, name, xs)
    return NotImplemented


def _function(name: str, *xs: Any) -> Any:
    result = _apply(name, *xs)
    if result is NotImplemented:
        result = _foreign_call(name, xs)
    if result is NotImplemented:
        kinds = ", ".join(type(x).__name__ for x in xs)
        raise TypeError(f"{name}() does not accept ({kinds}) as interval arguments")
    return result


def _checked_exponent(n: Any) -> int | None:
    """The integer exponent of `x ** n` (None for a real power), checked as the scalar `**` checks it."""
    if isinstance(n, np.integer):
        n = int(n)
    if isinstance(n, np.floating):
        n = float(n)
    if isinstance(n, int):
        Interval(1.0) ** n
        return int(n)
    if isinstance(n, float) and np.isfinite(n) and n == np.floor(n):
        Interval(1.0) ** n
        return int(n)
    return None


def _pown(x: Any, n: Any) -> Any:
    """Integer power with the scalar function's argument checks."""
    if isinstance(n, np.integer):
        n = int(n)
    _core.pown(Interval(1.0), n)
    op = _operand(x)
    if op is None:
        result = _foreign_call("pown", (x, n))
        if result is not NotImplemented:
            return result
        raise TypeError(f"pown() does not accept {type(x).__name__} as an interval argument")
    return _call("pown", [op], op.decoration is not None, int(n))


def _power(x: Any, exponent: Any) -> Any:
    n = _checked_exponent(exponent)
    if n is not None:
        return _pown(x, n)
    if isinstance(exponent, float):
        finite = bool(np.isfinite(exponent))
        if isinstance(x, DecoratedIntervalArray):
            exponent = DecoratedInterval(exponent) if finite else DecoratedInterval(Interval.empty())
        else:
            exponent = Interval(exponent) if finite else Interval.empty()
    if isinstance(exponent, (int, float, np.ndarray)):
        return NotImplemented
    return _apply("pow", x, exponent)


# ------------------------------------------------------------------- classes

class IntervalArray:
    """An N-dimensional array of intervals with binary64 endpoints."""

    __slots__ = ("_lo", "_hi")
    __hash__ = None  # type: ignore[assignment]
    _lo: _Array
    _hi: _Array

    def __init__(self, lo: Any, hi: Any = None) -> None:
        l, h = _bounds(lo, hi)
        self._lo, self._hi = _frozen(np.array(l, dtype=np.float64)), _frozen(np.array(h, dtype=np.float64))

    @classmethod
    def _wrap(cls, lo: _Array, hi: _Array) -> Any:
        obj = object.__new__(cls)
        obj._lo, obj._hi = _frozen(lo), _frozen(hi)
        return obj

    @classmethod
    def from_literals(cls, items: Iterable[Any]) -> IntervalArray:
        """An array from interval literals (or Interval objects), one per element."""
        objects = np.asarray(list(items) if not isinstance(items, np.ndarray) else items, dtype=object)
        xs = _each(objects.shape, ((x,) for x in objects.ravel()), Interval)
        return cls._wrap(np.array([x.lo for x in xs], dtype=np.float64).reshape(objects.shape),
                         np.array([x.hi for x in xs], dtype=np.float64).reshape(objects.shape))

    @classmethod
    def subdivide(cls, a: float, b: float, n: int) -> IntervalArray:
        """n adjacent pieces whose union is exactly [a, b]."""
        if not isinstance(n, (int, np.integer)) or isinstance(n, bool) or n < 1:
            raise ValueError("the number of pieces must be a positive int")
        whole = Interval(a, b)
        lo, hi = whole.lo, whole.hi
        if not (np.isfinite(lo) and np.isfinite(hi)):
            raise ValueError("subdivide requires finite bounds")
        cuts = np.linspace(lo, hi, int(n) + 1)
        # linspace stays within [lo, hi] but rounds; make the cuts monotone
        # and pin both ends so the pieces tile [lo, hi] exactly.
        cuts = np.maximum.accumulate(np.clip(cuts, lo, hi))
        cuts[0], cuts[-1] = lo, hi
        return cls._wrap(cuts[:-1] + 0.0, cuts[1:] + 0.0)

    # -- data
    @property
    def lo(self) -> _Array:
        return _read_only(self._lo)

    @property
    def hi(self) -> _Array:
        return _read_only(self._hi)

    @property
    def shape(self) -> tuple[int, ...]:
        return self._lo.shape

    @property
    def ndim(self) -> int:
        return self._lo.ndim

    @property
    def size(self) -> int:
        return self._lo.size

    def __len__(self) -> int:
        if self._lo.ndim == 0:
            raise TypeError("len() of unsized object")
        return len(self._lo)

    def __iter__(self) -> Iterator[Any]:
        for i in range(len(self)):
            yield self[i]

    def __getitem__(self, key: Any) -> Any:
        if isinstance(key, (IntervalArray, DecoratedIntervalArray)):
            raise IndexError("interval arrays are not indices")
        lo, hi = self._lo[key], self._hi[key]
        if np.ndim(lo) == 0:
            return _scalar_interval(float(lo), float(hi))
        return self._wrap(lo, hi)

    def reshape(self, *shape: Any) -> IntervalArray:
        return self._wrap(self._lo.reshape(*shape), self._hi.reshape(*shape))

    def _flat_indices(self) -> _Array:
        """The flat index of each element, in the array's shape: repr formats only the ones it shows."""
        return np.arange(self.size).reshape(self.shape)

    def __repr__(self) -> str:
        name = type(self).__name__
        flat = self.ravel()
        body = np.array2string(self._flat_indices(), separator=", ", prefix=name + "(",
                               formatter={"int": lambda i: str(flat[int(i)])})
        return f"{name}({body})"

    def __str__(self) -> str:
        flat = self.ravel()
        return np.array2string(self._flat_indices(), formatter={"int": lambda i: str(flat[int(i)])})

    def ravel(self) -> IntervalArray:
        return self.reshape(-1)

    # -- pickling: the endpoint buffers only
    def __reduce__(self) -> tuple[Any, ...]:
        return (_restore, (type(self), self._lo, self._hi))

    # -- arithmetic
    def __add__(self, other: Any) -> Any:
        return _apply("add", self, other)

    def __radd__(self, other: Any) -> Any:
        return _apply("add", other, self)

    def __sub__(self, other: Any) -> Any:
        return _apply("sub", self, other)

    def __rsub__(self, other: Any) -> Any:
        return _apply("sub", other, self)

    def __mul__(self, other: Any) -> Any:
        return _apply("mul", self, other)

    def __rmul__(self, other: Any) -> Any:
        return _apply("mul", other, self)

    def __truediv__(self, other: Any) -> Any:
        return _apply("div", self, other)

    def __rtruediv__(self, other: Any) -> Any:
        return _apply("div", other, self)

    def __neg__(self) -> Any:
        return _apply("neg", self)

    def __pos__(self) -> Any:
        return self

    def __abs__(self) -> Any:
        return _apply("abs", self)

    def __pow__(self, exponent: Any, modulo: None = None) -> Any:
        if modulo is not None:
            return NotImplemented
        return _power(self, exponent)

    def __and__(self, other: Any) -> Any:
        return _apply("intersection", self, other)

    def __or__(self, other: Any) -> Any:
        return _apply("hull", self, other)

    # -- comparisons and predicates (bool arrays)
    def _predicate(self, name: str, other: Any) -> Any:
        a, b = _operand(self), _operand(other)
        if a is None or b is None:
            return NotImplemented
        shape = np.broadcast_shapes(a.lo.shape, b.lo.shape)
        if int(np.prod(shape)) == 0:
            return np.zeros(shape, dtype=bool)
        flat = getattr(_array.predicates, name)(_flat(a.lo, shape), _flat(a.hi, shape), _flat(b.lo, shape),
                                               _flat(b.hi, shape))
        return flat.reshape(shape)

    def _checked_predicate(self, name: str, other: Any) -> _Array:
        result = self._predicate(name, other)
        if result is NotImplemented:
            raise TypeError(f"{name}() needs an interval operand, not {type(other).__name__}")
        return result  # type: ignore[no-any-return]

    def __eq__(self, other: Any) -> Any:  # type: ignore[override]
        if isinstance(other, (DecoratedIntervalArray, DecoratedInterval)):
            return NotImplemented
        return self._predicate("equal", other)

    def __ne__(self, other: Any) -> Any:  # type: ignore[override]
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else ~equal

    def subset(self, other: Any) -> _Array:
        return self._checked_predicate("subset", other)

    def superset(self, other: Any) -> _Array:
        return self._checked_predicate("superset", other)

    def is_interior_to(self, other: Any) -> _Array:
        return self._checked_predicate("is_interior_to", other)

    def is_disjoint(self, other: Any) -> _Array:
        return self._checked_predicate("is_disjoint", other)

    def overlaps(self, other: Any) -> _Array:
        return self._checked_predicate("overlaps", other)

    def precedes(self, other: Any) -> _Array:
        return self._checked_predicate("precedes", other)

    def strict_precedes(self, other: Any) -> _Array:
        return self._checked_predicate("strict_precedes", other)

    def less(self, other: Any) -> _Array:
        return self._checked_predicate("less", other)

    def strict_less(self, other: Any) -> _Array:
        return self._checked_predicate("strict_less", other)

    def contains(self, value: Any) -> _Array:
        """True where value (numbers or intervals) lies in the element."""
        if isinstance(value, (float, np.floating)) or (isinstance(value, np.ndarray) and _numeric_kind(value) == "f"):
            v = np.asarray(value, dtype=np.float64)
            finite = np.isfinite(v)
            point = np.where(finite, v, 0.0)
            return self._checked_predicate("superset", IntervalArray._wrap(point, point)) & finite
        return self._checked_predicate("superset", value)

    def _unary_flags(self, name: str) -> _Array:
        if self.size == 0:
            return np.zeros(self.shape, dtype=bool)
        return getattr(_array.predicates, name)(self._lo.reshape(-1), self._hi.reshape(-1)).reshape(self.shape)

    @property
    def is_empty(self) -> _Array:
        return self._unary_flags("is_empty")

    @property
    def is_entire(self) -> _Array:
        return self._unary_flags("is_entire")

    @property
    def is_singleton(self) -> _Array:
        return self._unary_flags("is_singleton")

    @property
    def is_common(self) -> _Array:
        return self._unary_flags("is_common")

    # -- numeric functions (float arrays)
    def _numeric(self, name: str) -> _Array:
        if self.size == 0:
            return np.empty(self.shape)
        lo, hi = np.ascontiguousarray(self._lo).reshape(-1), np.ascontiguousarray(self._hi).reshape(-1)
        return getattr(_array.numeric, name)(lo, hi).reshape(self.shape)  # type: ignore[no-any-return]

    @property
    def mid(self) -> _Array:
        return self._numeric("mid")

    @property
    def rad(self) -> _Array:
        return self._numeric("rad")

    @property
    def wid(self) -> _Array:
        return self._numeric("wid")

    @property
    def mag(self) -> _Array:
        return self._numeric("mag")

    @property
    def mig(self) -> _Array:
        return self._numeric("mig")

    @property
    def inf(self) -> _Array:
        return self._lo.copy()

    @property
    def sup(self) -> _Array:
        return self._hi.copy()

    # -- reductions
    def hull(self, axis: int | None = None) -> Any:
        """The interval hull of the elements, over all of them or along an axis."""
        lo = np.min(self._lo, axis=axis, initial=np.inf)
        hi = np.max(self._hi, axis=axis, initial=-np.inf)
        return self._reduced(lo, hi, self._hull_decoration(axis))

    def sum(self, axis: int | None = None) -> Any:
        """An enclosure of the exact sum of the elements, over all of them or along an axis."""
        lo2, hi2, out_shape = self._rows(axis)
        if lo2.shape[1] == 0:
            lo, hi = np.zeros(lo2.shape[0]), np.zeros(lo2.shape[0])
        else:
            lo, hi = _array.reduce.sum(lo2, hi2)
        empty = np.any(~(lo2 <= hi2), axis=1)
        lo, hi = np.where(empty, np.inf, lo + 0.0), np.where(empty, -np.inf, hi + 0.0)
        return self._reduced(lo.reshape(out_shape), hi.reshape(out_shape), self._sum_decoration(axis, lo, hi, empty))

    def _rows(self, axis: int | None) -> tuple[_Array, _Array, tuple[int, ...]]:
        """The endpoints as 2-D C-contiguous buffers whose rows are reduced."""
        if axis is None:
            return (np.ascontiguousarray(self._lo).reshape(1, -1), np.ascontiguousarray(self._hi).reshape(1, -1), ())
        lo, hi = np.moveaxis(self._lo, axis, -1), np.moveaxis(self._hi, axis, -1)
        out_shape = lo.shape[:-1]
        n = lo.shape[-1]
        return (np.ascontiguousarray(lo).reshape(-1, n), np.ascontiguousarray(hi).reshape(-1, n), out_shape)

    def _hull_decoration(self, axis: int | None) -> Any:
        return None

    def _sum_decoration(self, axis: int | None, lo: _Array, hi: _Array, empty: _Array) -> Any:
        return None

    def _reduced(self, lo: Any, hi: Any, decoration: Any) -> Any:
        lo, hi = np.asarray(lo, dtype=np.float64), np.asarray(hi, dtype=np.float64)
        if lo.ndim == 0:
            return _scalar_interval(float(lo), float(hi))
        return IntervalArray._wrap(lo, hi)

    # -- NumPy
    def __array_ufunc__(self, ufunc: np.ufunc, method: str, *inputs: Any, **kwargs: Any) -> Any:
        if method != "__call__" or kwargs:
            return NotImplemented
        name = _UFUNCS.get(ufunc.__name__)
        if name is None:
            return NotImplemented
        if name == "power":
            return _power(inputs[0], inputs[1])
        if name == "equal":
            return inputs[0] == inputs[1] if isinstance(inputs[0], IntervalArray) else inputs[1] == inputs[0]
        if name == "pos":
            return inputs[0] if isinstance(inputs[0], IntervalArray) else NotImplemented
        return _apply(name, *inputs)


class DecoratedIntervalArray(IntervalArray):
    """An N-dimensional array of decorated intervals."""

    __slots__ = ("_dec",)
    _dec: _Array

    def __init__(self, lo: Any, hi: Any = None) -> None:
        if hi is None and isinstance(lo, DecoratedIntervalArray):
            self._lo, self._hi, self._dec = lo._lo, lo._hi, lo._dec
            return
        super().__init__(lo, hi)
        self._dec = _frozen(_new_decoration(self._lo, self._hi))

    @classmethod
    def _wrap(cls, lo: _Array, hi: _Array, decoration: _Array | None = None) -> Any:
        obj = object.__new__(DecoratedIntervalArray)
        obj._lo, obj._hi = _frozen(lo), _frozen(hi)
        obj._dec = _frozen(decoration if decoration is not None else _new_decoration(lo, hi))
        return obj

    @classmethod
    def from_literals(cls, items: Iterable[Any]) -> DecoratedIntervalArray:
        """An array from decorated interval literals (or DecoratedInterval objects), one per element."""
        objects = np.asarray(list(items) if not isinstance(items, np.ndarray) else items, dtype=object)

        def make(x: Any) -> DecoratedInterval:
            return x if isinstance(x, DecoratedInterval) else DecoratedInterval(x)

        states = [x.__getstate__() for x in _each(objects.shape, ((x,) for x in objects.ravel()), make)]
        shape = objects.shape
        return cls._wrap(np.array([s[0] for s in states], dtype=np.float64).reshape(shape),
                         np.array([s[1] for s in states], dtype=np.float64).reshape(shape),
                         np.array([s[2] for s in states], dtype=np.uint8).reshape(shape))

    @classmethod
    def from_parts(cls, intervals: IntervalArray, decorations: Any) -> DecoratedIntervalArray:
        """Pair a bare array with decorations (names or codes 0..4), validated as the scalar from_parts."""
        if not isinstance(intervals, IntervalArray) or isinstance(intervals, DecoratedIntervalArray):
            raise TypeError("from_parts() needs an IntervalArray")
        d = np.asarray(decorations)
        if d.dtype.kind in "US" or d.dtype == object:
            names = np.broadcast_to(d.astype(str), intervals.shape)
            codes = np.full(intervals.shape, 255, dtype=np.uint8)
            for code, name in enumerate(_DECORATION_NAMES):
                codes[names == name] = code
        elif d.dtype.kind in "iu":
            d = np.broadcast_to(d, intervals.shape)
            codes = np.where((d >= 0) & (d <= 4), d, 255).astype(np.uint8)
            names = np.array([_DECORATION_NAMES[c] if c < 5 else str(v) for c, v in zip(codes.ravel(), d.ravel())],
                             dtype=object).reshape(intervals.shape) if codes.size else codes.astype(str)
        else:
            raise TypeError("decorations must be names or integer codes")
        lo, hi = intervals._lo, intervals._hi
        nonempty = lo <= hi
        common = nonempty & (lo != -np.inf) & (hi != np.inf)
        ok = (codes <= 1) | ((codes <= 3) & nonempty) | ((codes == 4) & common)
        if not ok.all():
            flat = int(np.flatnonzero(~ok.ravel())[0])
            _at(intervals.shape, flat, DecoratedInterval.from_parts, intervals.ravel()[flat], str(names.ravel()[flat]))
        return cls._wrap(lo, hi, np.array(codes))

    @property
    def decoration(self) -> _Array:
        return _read_only(self._dec)

    @property
    def interval(self) -> IntervalArray:
        return IntervalArray._wrap(self._lo, self._hi)

    @property
    def is_common(self) -> _Array:
        return self._dec == _COM

    @property
    def is_defined_and_continuous(self) -> _Array:
        return self._dec >= _DAC

    @property
    def is_defined(self) -> _Array:
        return self._dec >= 2

    @property
    def is_nai(self) -> _Array:
        return self._dec == 0

    def __getitem__(self, key: Any) -> Any:
        if isinstance(key, (IntervalArray, DecoratedIntervalArray)):
            raise IndexError("interval arrays are not indices")
        lo, hi = self._lo[key], self._hi[key]
        if np.ndim(lo) == 0:
            return _scalar_decorated(float(lo), float(hi), int(self._dec[key]))
        return self._wrap(lo, hi, self._dec[key])

    def reshape(self, *shape: Any) -> DecoratedIntervalArray:
        return self._wrap(self._lo.reshape(*shape), self._hi.reshape(*shape), self._dec.reshape(*shape))

    def __reduce__(self) -> tuple[Any, ...]:
        return (_restore, (type(self), self._lo, self._hi, self._dec))

    def __eq__(self, other: Any) -> Any:  # type: ignore[override]
        if not isinstance(other, (DecoratedIntervalArray, DecoratedInterval)):
            return NotImplemented
        same = self._predicate("equal", other)
        b = _operand(other)
        assert b is not None
        return same & (self._dec == b.decoration)

    def _hull_decoration(self, axis: int | None) -> Any:
        return np.minimum(np.min(self._dec, axis=axis, initial=_TRV), _TRV)

    def _sum_decoration(self, axis: int | None, lo: _Array, hi: _Array, empty: _Array) -> Any:
        dec2 = self._dec if axis is None else np.moveaxis(self._dec, axis, -1)
        dec2 = np.ascontiguousarray(dec2).reshape(lo.shape[0], -1)
        lo2, hi2, _ = self._rows(axis)
        unbounded_input = np.any((lo2 == -np.inf) | (hi2 == np.inf) | ~(lo2 <= hi2), axis=1)
        local = np.where(empty, _TRV,
                         np.where(unbounded_input | (lo == -np.inf) | (hi == np.inf), _DAC, _COM))
        return np.minimum(local, np.min(dec2, axis=1, initial=_COM)).astype(np.uint8)

    def _reduced(self, lo: Any, hi: Any, decoration: Any) -> Any:
        lo, hi = np.asarray(lo, dtype=np.float64), np.asarray(hi, dtype=np.float64)
        d = np.asarray(decoration, dtype=np.uint8).reshape(lo.shape)
        if lo.ndim == 0:
            return _scalar_decorated(float(lo), float(hi), int(d))
        return DecoratedIntervalArray._wrap(lo, hi, d)


def _restore(cls: type, lo: _Array, hi: _Array, decoration: _Array | None = None) -> IntervalArray:
    """Unpickling: the buffers are stored as they come, like the scalar classes' states."""
    lo, hi = np.array(lo, dtype=np.float64), np.array(hi, dtype=np.float64)
    if lo.shape != hi.shape:
        raise ValueError("invalid interval-array pickle")
    if cls is DecoratedIntervalArray:
        d = np.array(decoration, dtype=np.uint8)
        if d.shape != lo.shape:
            raise ValueError("invalid interval-array pickle")
        return DecoratedIntervalArray._wrap(lo, hi, d)  # type: ignore[no-any-return]
    return IntervalArray._wrap(lo, hi)  # type: ignore[no-any-return]


# NumPy ufuncs with an interval meaning, by the name of the compiled loop.
_UFUNCS = {
    "add": "add", "subtract": "sub", "multiply": "mul", "divide": "div", "true_divide": "div",
    "negative": "neg", "positive": "pos", "absolute": "abs", "reciprocal": "recip",
    "sqrt": "sqrt", "square": "sqr", "cbrt": "cbrt", "power": "power",
    "exp": "exp", "exp2": "exp2", "expm1": "expm1", "log": "log", "log2": "log2", "log10": "log10",
    "log1p": "log1p", "sin": "sin", "cos": "cos", "tan": "tan", "arcsin": "asin", "arccos": "acos",
    "arctan": "atan", "arctan2": "atan2", "sinh": "sinh", "cosh": "cosh", "tanh": "tanh",
    "arcsinh": "asinh", "arccosh": "acosh", "arctanh": "atanh", "hypot": "hypot",
    "floor": "floor", "ceil": "ceil", "trunc": "trunc", "rint": "round", "sign": "sign",
    "minimum": "min", "maximum": "max", "equal": "equal",
}
