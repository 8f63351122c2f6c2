"""`python -m varnelo` reports the version, the build and the CORE-MATH build in use."""

import subprocess
import sys

import varnelo


def test_reports_version_build_and_the_coremath_build_in_use():
    out = subprocess.run([sys.executable, "-m", "varnelo"], capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    assert lines[0] == f"varnelo {varnelo.__version__}"
    rows = dict(line.strip().split("  ", 1) for line in lines[1:])
    rows = {name: value.strip() for name, value in rows.items()}
    info = varnelo.build_info()
    assert rows["compiler"] == f"{info['compiler']}, C++ standard {info['cxx_standard']}"
    assert rows["IEEE 754 doubles"] == "True"
    assert rows["CORE-MATH in use"].split(":")[0] == varnelo.coremath_variant()
    assert rows["compiled for"].startswith("-march=") and rows["CORE-MATH"].startswith("core-math-sys ")
