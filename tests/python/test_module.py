"""The module shell: metadata, build information, package re-exports."""

import importlib
import os
import pathlib
import platform
import shutil
import subprocess
import sys

import pytest

import varnelo
from varnelo import _core

MODULE_DOC = (
    "Compiled core of varnelo: rigorous IEEE 1788-2015 set-based interval arithmetic "
    "with correctly rounded double-precision endpoints."
)


def test_metadata():
    assert _core.__doc__ == MODULE_DOC
    assert _core.__version__ == "0.3.0" and type(_core.__version__) is str
    assert _core.KERNEL_ABI_VERSION == 1 and type(_core.KERNEL_ABI_VERSION) is int
    assert varnelo.__version__ == "0.3.0"


def test_build_info():
    info = _core.build_info()
    assert list(info) == ["ieee754_doubles", "cxx_standard", "compiler"]
    assert info["ieee754_doubles"] is True
    assert type(info["cxx_standard"]) is int and info["cxx_standard"] >= 201703
    assert type(info["compiler"]) is str and info["compiler"]
    info["compiler"] = "changed"
    again = _core.build_info()
    assert again is not info and again["compiler"] != "changed"
    assert _core.build_info.__doc__.startswith("build_info() -> dict")
    assert "Return information about how the extension module was compiled." in _core.build_info.__doc__


def test_first_members_in_registration_order():
    names = list(vars(_core))
    head = [n for n in names if n in ("__doc__", "__version__", "KERNEL_ABI_VERSION", "build_info")]
    assert head == ["__doc__", "__version__", "KERNEL_ABI_VERSION", "build_info"]


def test_second_import_gives_the_same_module():
    again = importlib.import_module("varnelo._core")
    assert again is _core
    # A fresh interpreter that drops the module from sys.modules and imports it
    # again gets the module created the first time, registered once.
    code = (
        "import sys, varnelo._core as a; del sys.modules['varnelo._core']; "
        "import varnelo._core as b; print(a is b)"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "True"


def test_star_import_never_shadows_builtins():
    namespace: dict = {}
    exec("from varnelo import *", namespace)
    for name in ("abs", "min", "max", "round", "pow"):
        assert name not in namespace
    assert "__version__" in varnelo.__all__


def test_namespace_holds_only_the_package_names():
    # No module the package imports for itself (ctypes) shows in dir(varnelo).
    public = {name for name in dir(varnelo) if not name.startswith("_")}
    assert public == {n for n in varnelo.__all__ if not n.startswith("_")} | {"abs", "min", "max", "round", "pow"}


def test_docs_requirements_are_the_docs_extra():
    # The manual builds from docs/requirements.txt alone; it lists what the "docs" extra lists.
    tomllib = pytest.importorskip("tomllib")
    root = pathlib.Path(__file__).resolve().parents[2]
    extra = tomllib.loads((root / "pyproject.toml").read_text())["project"]["optional-dependencies"]["docs"]
    lines = (root / "docs" / "requirements.txt").read_text().splitlines()
    assert [line for line in lines if line and not line.startswith("#")] == extra


CR_FUNCTIONS = (
    "exp exp2 exp10 expm1 log log2 log10 log1p cbrt sin cos tan asin acos atan sinh cosh tanh "
    "asinh acosh atanh erf erfc"
).split()


def test_module_exports_core_math_functions():
    import ctypes
    import math

    lib = ctypes.CDLL(_core.__file__)
    for name in CR_FUNCTIONS:
        fn = getattr(lib, "cr_" + name)
        fn.restype, fn.argtypes = ctypes.c_double, [ctypes.c_double]
    for name in ("atan2", "hypot", "pow"):
        fn = getattr(lib, "cr_" + name)
        fn.restype, fn.argtypes = ctypes.c_double, [ctypes.c_double, ctypes.c_double]
    assert lib.cr_exp(1.0) == math.e
    assert lib.cr_log(2.0) == math.log(2.0)
    assert lib.cr_pow(2.0, 0.5) == math.sqrt(2.0)
    assert lib.cr_hypot(3.0, 4.0) == 5.0


def cpu_flags() -> set[str]:
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def test_coremath_variant_follows_the_cpu():
    # x86-64-v3 beyond x86-64-v2: AVX, AVX2, BMI1, BMI2, F16C, FMA, LZCNT, MOVBE.
    v3 = {"avx", "avx2", "bmi1", "bmi2", "f16c", "fma", "abm", "movbe", "xsave"}
    if platform.machine() != "x86_64" or not os.path.exists("/proc/cpuinfo"):
        pytest.skip("the x86-64-v3 variant exists on x86-64 Linux only")
    expected = "x86-64-v3" if v3 <= cpu_flags() else "baseline"
    assert varnelo.coremath_variant() == expected
    assert "coremath_variant" in varnelo.__all__


def test_module_links_libm_and_no_rust_runtime():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) is not installed")
    out = subprocess.run([nm, "-D", _core.__file__], capture_output=True, text=True, check=True).stdout
    symbols = {line.split()[-1].split("@")[0]: line.split()[-2] for line in out.splitlines() if line.strip()}
    # fma, floor and their kin come from libm (undefined here, or inlined by a
    # build for a CPU with FMA), never from a bundled runtime.
    for name in ("fma", "floor", "ceil", "trunc", "round", "sqrt", "fmax"):
        assert symbols.get(name, "U") == "U", name
    assert not [s for s in symbols if "rust" in s.lower()]
    # Only the selected variant is visible: the per-variant names stay hidden.
    assert not [s for s in symbols if s.endswith(("_v3", "_baseline"))]
