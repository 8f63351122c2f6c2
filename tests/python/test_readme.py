"""The README's example script runs as shown (its example sessions run in test_docs)."""

import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_example_script():
    out = subprocess.run([sys.executable, str(ROOT / "examples" / "first_steps.py")], capture_output=True, text=True,
                         check=True)
    assert "[0.29999999999999993, 0.30000000000000004]" in out.stdout
