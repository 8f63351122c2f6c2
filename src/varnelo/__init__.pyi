from varnelo._core import *
from varnelo._core import KERNEL_ABI_VERSION as KERNEL_ABI_VERSION
from varnelo._core import __version__ as __version__
from varnelo._core import build_info as build_info
from varnelo import array as array
from varnelo import linalg as linalg
from varnelo._arrays import DecoratedIntervalArray as DecoratedIntervalArray
from varnelo._arrays import IntervalArray as IntervalArray

def coremath_variant() -> str: ...
from varnelo._function import Function as Function
from varnelo._pave import Paving as Paving
from varnelo._pave import pave as pave
from varnelo._roots import Root as Root
from varnelo._roots import roots as roots
from varnelo._minimize import Minimum as Minimum
from varnelo._minimize import minimize as minimize
from varnelo._integrate import integrate as integrate
