"""NumPy functions on interval arrays (the array-function protocol).

Each function listed here is applied to the endpoint (and decoration) arrays
alike and the result rebuilt from them; reductions call the array methods.
Functions of several arrays take interval arrays, scalar intervals and
numbers (enclosed as the constructors enclose them), and give a decorated
result when any of them is decorated. Any other NumPy function is refused:
NumPy raises TypeError naming it.
"""

from __future__ import annotations

from collections.abc import Callable, Iterable, Sequence
from typing import Any

import numpy as np

from varnelo._array import DecoratedIntervalArray, IntervalArray, _wrap
from varnelo._core import DecoratedInterval

_IMPLEMENTATIONS: dict[Callable[..., Any], Callable[..., Any]] = {}


def array_function(func: Any, types: Iterable[type], args: tuple[Any, ...], kwargs: dict[str, Any]) -> Any:
    implementation = _IMPLEMENTATIONS.get(func)
    if not all(issubclass(t, (IntervalArray, np.ndarray)) for t in types):
        return NotImplemented
    if implementation is None:
        raise TypeError(f"numpy.{getattr(func, '__name__', func)} is not defined on interval arrays; those that "
                        f"are: {', '.join(sorted({f.__name__ for f in _IMPLEMENTATIONS}))}")
    return implementation(*args, **kwargs)


def _implements(*functions: Callable[..., Any]) -> Callable[[Callable[..., Any]], Callable[..., Any]]:
    def register(implementation: Callable[..., Any]) -> Callable[..., Any]:
        for f in functions:
            _IMPLEMENTATIONS[f] = implementation
        return implementation

    return register


def _interval_array(x: Any) -> IntervalArray:
    if isinstance(x, IntervalArray):
        return x
    if isinstance(x, DecoratedInterval):
        return DecoratedIntervalArray.from_literals(np.array([x], dtype=object)).reshape(())
    return IntervalArray(x)


def _common(items: Sequence[Any]) -> tuple[list[IntervalArray], bool]:
    """The items as interval arrays of one kind: decorated if any is."""
    arrays = [_interval_array(x) for x in items]
    decorated = any(isinstance(a, DecoratedIntervalArray) for a in arrays)
    if decorated:
        arrays = [a if isinstance(a, DecoratedIntervalArray) else DecoratedIntervalArray(a) for a in arrays]
    return arrays, decorated


def _rebuild(cls: type, f: Callable[[list[np.ndarray]], Any], arrays: Sequence[IntervalArray]) -> Any:
    """cls from f applied to the lo arrays, the hi arrays and the decoration arrays."""
    lo = np.asarray(f([a.lo for a in arrays]))
    hi = np.asarray(f([a.hi for a in arrays]))
    decoration = np.asarray(f([a.decoration for a in arrays])) if issubclass(cls, DecoratedIntervalArray) else None
    result = _wrap(cls, lo, hi, decoration)
    return result[()] if result.ndim == 0 else result


def _each_part(a: IntervalArray, f: Callable[[np.ndarray], Any]) -> Any:
    """The array's class, from f applied to each of its arrays."""
    return _rebuild(type(a), lambda parts: f(parts[0]), [a])


def _combined(f: Callable[[list[np.ndarray]], Any], items: Sequence[Any]) -> Any:
    arrays, decorated = _common(items)
    return _rebuild(DecoratedIntervalArray if decorated else IntervalArray, f, arrays)


@_implements(np.concatenate)
def _concatenate(arrays: Sequence[Any], axis: int | None = 0, out: None = None, **kwargs: Any) -> Any:
    _no_out(out, kwargs)
    return _combined(lambda parts: np.concatenate(parts, axis=axis), arrays)


@_implements(np.stack)
def _stack(arrays: Sequence[Any], axis: int = 0, out: None = None, **kwargs: Any) -> Any:
    _no_out(out, kwargs)
    return _combined(lambda parts: np.stack(parts, axis=axis), arrays)


@_implements(np.vstack)
def _vstack(tup: Sequence[Any], **kwargs: Any) -> Any:
    _no_out(None, kwargs)
    return _combined(np.vstack, tup)


@_implements(np.hstack)
def _hstack(tup: Sequence[Any], **kwargs: Any) -> Any:
    _no_out(None, kwargs)
    return _combined(np.hstack, tup)


@_implements(np.where)
def _where(condition: Any, *branches: Any) -> Any:
    if len(branches) != 2:
        raise TypeError("where() on interval arrays takes a condition and two branches")
    if isinstance(condition, IntervalArray):
        raise TypeError("where(): the condition is a bool array, not an interval array")
    mask = np.asarray(condition, dtype=bool)
    return _combined(lambda parts: np.where(mask, parts[0], parts[1]), branches)


@_implements(np.copy)
def _copy(a: IntervalArray, order: str = "K", subok: bool = False) -> Any:
    return a.copy()


@_implements(np.reshape)
def _reshape(a: IntervalArray, *args: Any, **kwargs: Any) -> Any:
    return _each_part(a, lambda p: np.reshape(p, *args, **kwargs))


@_implements(np.transpose)
def _transpose(a: IntervalArray, axes: Any = None) -> Any:
    return a.transpose(axes)


@_implements(np.ravel)
def _ravel(a: IntervalArray, order: str = "C") -> Any:
    return _each_part(a, lambda p: np.ravel(p, order=order))


@_implements(np.squeeze)
def _squeeze(a: IntervalArray, axis: Any = None) -> Any:
    return _each_part(a, lambda p: np.squeeze(p, axis=axis))


@_implements(np.expand_dims)
def _expand_dims(a: IntervalArray, axis: Any) -> Any:
    return _each_part(a, lambda p: np.expand_dims(p, axis))


@_implements(np.broadcast_to)
def _broadcast_to(array: IntervalArray, shape: Any, subok: bool = False) -> Any:
    return _each_part(array, lambda p: np.broadcast_to(p, shape))


@_implements(np.take)
def _take(a: IntervalArray, indices: Any, axis: int | None = None, out: None = None, mode: str = "raise") -> Any:
    _no_out(out, {})
    return _each_part(a, lambda p: np.take(p, indices, axis=axis, mode=mode))


def _own_dtype(dtype: Any) -> None:
    if dtype is not None and np.dtype(dtype) != np.float64:
        raise TypeError("interval arrays reduce to interval arrays: dtype can only be float64 (their own)")


def _no_out(out: Any, kwargs: dict[str, Any]) -> None:
    if out is not None:
        raise TypeError("out= is not supported by this function on interval arrays")
    if kwargs:
        raise TypeError(f"unsupported arguments for interval arrays: {', '.join(sorted(kwargs))}")


def _reduced(a: IntervalArray, method: str, axis: Any, keepdims: bool) -> Any:
    """A reduction as NumPy's functions give it to array libraries: where everything is reduced,
    a 0-d interval array rather than a scalar (as CuPy gives), so that Dask can build graphs of
    it; the methods give the scalar interval."""
    result = getattr(a, method)(axis=axis, keepdims=True)
    if keepdims:
        return result
    axes = range(a.ndim) if axis is None else axis if isinstance(axis, tuple) else (axis,)
    reduced = {int(k) % a.ndim for k in axes}
    return result.reshape(tuple(n for k, n in enumerate(a.shape) if k not in reduced))


def _reduction(method: str) -> Callable[..., Any]:
    def reduce(a: IntervalArray, axis: Any = None, dtype: Any = None, out: None = None, keepdims: bool = False,
               **kwargs: Any) -> Any:
        _own_dtype(dtype)
        _no_out(out, kwargs)
        return _reduced(a, method, axis, bool(keepdims))

    reduce.__name__ = method
    return reduce


def _extremum(method: str) -> Callable[..., Any]:
    def reduce(a: IntervalArray, axis: Any = None, out: None = None, keepdims: bool = False, **kwargs: Any) -> Any:
        _no_out(out, kwargs)
        return _reduced(a, method, axis, bool(keepdims))

    reduce.__name__ = method
    return reduce


_implements(np.sum)(_reduction("sum"))
_implements(np.mean)(_reduction("mean"))
_implements(np.min, np.amin)(_extremum("min"))
_implements(np.max, np.amax)(_extremum("max"))


# Functions that read only the shape (or the kind of number: intervals are real).
@_implements(np.ndim)
def _ndim(a: IntervalArray) -> int:
    return a.ndim


@_implements(np.shape)
def _shape(a: IntervalArray) -> tuple[int, ...]:
    return a.shape


@_implements(np.size)
def _size(a: IntervalArray, axis: int | None = None) -> int:
    return a.size if axis is None else a.shape[axis]


@_implements(np.isrealobj)
def _isrealobj(x: IntervalArray) -> bool:
    return True


@_implements(np.iscomplexobj)
def _iscomplexobj(x: IntervalArray) -> bool:
    return False
