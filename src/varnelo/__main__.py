"""``python -m varnelo``: the version, how this copy was built, and which
build of CORE-MATH its interval functions call on this machine."""

from __future__ import annotations

import os
import platform

import numpy

import varnelo
from varnelo import _build


def report() -> str:
    info = varnelo.build_info()
    variant = varnelo.coremath_variant()
    if variant == "x86-64-v3":
        why = "this processor runs x86-64-v3 (FMA, AVX2)"
    elif _build.COREMATH_X86_64_V3:
        why = "this processor lacks x86-64-v3"
    else:
        why = "the only build on this platform"
    builds = f"-march={_build.TARGET_CPU}" + (" and x86-64-v3" if _build.COREMATH_X86_64_V3 else "")
    rows = [
        ("Python", f"{platform.python_implementation()} {platform.python_version()}"),
        ("NumPy", numpy.__version__),
        ("compiler", f"{info['compiler']}, C++ standard {info['cxx_standard']}"),
        ("compiled for", f"-march={_build.TARGET_CPU}"),
        ("IEEE 754 doubles", str(info["ieee754_doubles"])),
        ("CORE-MATH", f"{_build.COREMATH_CRATE}, built for {builds}"),
        ("CORE-MATH in use", f"{variant}: {why}"),
        ("kernel ABI", str(varnelo.KERNEL_ABI_VERSION)),
        ("installed in", os.path.dirname(varnelo.__file__)),
    ]
    width = max(len(name) for name, _ in rows)
    return "\n".join([f"varnelo {varnelo.__version__}"] + [f"  {name:<{width}}  {value}" for name, value in rows])


if __name__ == "__main__":
    print(report())
