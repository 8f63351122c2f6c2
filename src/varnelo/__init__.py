"""Rigorous interval arithmetic with correctly rounded double-precision endpoints."""

from varnelo import _core
from varnelo._core import KERNEL_ABI_VERSION, __version__, build_info

# Names that would shadow Python builtins stay reachable as varnelo.abs and so
# on, but `from varnelo import *` never replaces the builtins.
_SHADOWING = frozenset({"abs", "min", "max", "round", "pow"})


def _public_names() -> list[str]:
    return [name for name in vars(_core) if not name.startswith("_")]


for _name in _public_names():
    globals()[_name] = getattr(_core, _name)

__all__ = ["__version__"] + [name for name in _public_names() if name not in _SHADOWING]

del _name
