"""Rigorous interval arithmetic with correctly rounded double-precision endpoints.

Interval and DecoratedInterval are the scalar classes; the module's functions
(sqrt, exp, sin, pown, hull, mul_rev, ...) take either and return the class
they are given. IntervalArray, DecoratedIntervalArray and varnelo.array do the
same over arrays. abs, min, max, round and pow are functions of this module
too, left out of ``from varnelo import *`` (and so of the list below) because
they would replace Python's builtins.

The compiled functions carry no docstrings: the manual (docs/ in the source
tree) gives each one's domain, result outside it, tightness, decoration rule
and an example. ``python -m varnelo`` prints how this copy was built.
"""

from varnelo import _core
from varnelo._core import KERNEL_ABI_VERSION, __version__, build_info

# Names that would shadow Python builtins stay reachable as varnelo.abs and so
# on, but `from varnelo import *` never replaces the builtins.
_SHADOWING = frozenset({"abs", "min", "max", "round", "pow"})


def _public_names() -> list[str]:
    return [name for name in vars(_core) if not name.startswith("_")]


for _name in _public_names():
    globals()[_name] = getattr(_core, _name)



def coremath_variant() -> str:
    """Name the build of CORE-MATH that the interval functions call.

    "x86-64-v3" where the CPU supports x86-64-v3 (FMA and AVX2), chosen once
    when the module is loaded; "baseline" otherwise. Both give identical,
    correctly rounded results; the x86-64-v3 build is faster.
    """
    import ctypes  # here, so that the package's namespace holds only its own names

    variant = ctypes.CDLL(_core.__file__).varnelo_coremath_variant
    variant.restype = ctypes.c_char_p
    name: bytes = variant()
    return name.decode("ascii")


__all__ = ["__version__", "coremath_variant"] + [name for name in _public_names() if name not in _SHADOWING]

del _name

# Arrays of intervals, and their elementwise functions as varnelo.array.
from varnelo._arrays import DecoratedIntervalArray, IntervalArray
from varnelo import array, linalg

__all__ += ["array", "linalg", "IntervalArray", "DecoratedIntervalArray"]

# Functions of several variables: recorded tapes, derivatives, contractors, paving.
from varnelo._function import Function
from varnelo._pave import Paving, pave

__all__ += ["Function", "Paving", "pave"]

# Every root of a system in a box, each one proved unique.
from varnelo._roots import Root, roots

__all__ += ["Root", "roots"]

# The certified global minimum of a function over a box.
from varnelo._minimize import Minimum, minimize

__all__ += ["Minimum", "minimize"]

# Rigorous integrals of functions of one variable.
from varnelo._integrate import integrate

__all__ += ["integrate"]
