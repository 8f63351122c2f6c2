"""The README's example session and the example script run as shown."""

import doctest
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_readme_session():
    result = doctest.testfile(str(ROOT / "README.md"), module_relative=False, optionflags=doctest.ELLIPSIS)
    assert result.attempted > 0 and result.failed == 0


def test_example_script():
    out = subprocess.run([sys.executable, str(ROOT / "examples" / "first_steps.py")], capture_output=True, text=True,
                         check=True)
    assert "[0.29999999999999993, 0.30000000000000004]" in out.stdout
