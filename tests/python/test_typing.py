"""The type stubs describe the real API: mypy --strict accepts typed use of it."""

import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).parent


def test_mypy_strict_accepts_typed_usage(tmp_path):
    pytest.importorskip("mypy")
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path),
         str(HERE / "typed_usage.py")],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr


def test_typed_usage_runs():
    subprocess.run([sys.executable, str(HERE / "typed_usage.py")], check=True, capture_output=True)


def test_stubs_match_the_module(tmp_path):
    pytest.importorskip("mypy")
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "varnelo._core", "varnelo._arrays", "varnelo.array", "varnelo._function",
         "varnelo._pave", "varnelo._roots", "varnelo._minimize", "varnelo._integrate", "--allowlist", str(HERE / "stubtest_allowlist.txt")],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr
