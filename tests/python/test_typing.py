"""The type stubs describe the real API: mypy --strict accepts typed use of it."""

import doctest
import pathlib
import re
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


def test_mypy_sees_what_a_function_gives(tmp_path):
    """What the boxes decide is typed (a batch by its nesting is an array, decorated boxes give decorated
    results); what f decides (one box of a scalar f gives a scalar) is left open."""
    pytest.importorskip("mypy")
    calls = {
        "F(IntervalArray.grid([(0, 1), (0, 1)], 2))": "varnelo._arrays.IntervalArray | Any",
        "F(DecoratedIntervalArray([0, 0], [1, 1]))": "varnelo._arrays.DecoratedIntervalArray | Any",
        "F([[(0, 1), (0, 1)], [(1, 2), (1, 2)]])": "varnelo._arrays.IntervalArray",
        "F([[Interval(0, 1), Interval(0, 1)]])": "varnelo._arrays.IntervalArray",
        "F([[DecoratedInterval(0, 1), DecoratedInterval(0, 1)]])": "varnelo._arrays.DecoratedIntervalArray",
        "F([(0, 1), (0, 1)])": "Any",
        "F.mean_value([[(0, 1), (0, 1)]])": "varnelo._arrays.IntervalArray",
        "F.jacobian([DecoratedInterval(0, 1), DecoratedInterval(0, 1)])": "varnelo._arrays.DecoratedIntervalArray",
        "F.gradient([(0, 1), (0, 1)])": "varnelo._arrays.IntervalArray",
        "F.taylor(DecoratedInterval(0, 1), 2)": "varnelo._arrays.DecoratedIntervalArray",
    }
    code = ["from varnelo import DecoratedInterval, DecoratedIntervalArray, Function, Interval, IntervalArray",
            "F = Function(lambda x: x[0] * x[1], 2)"] + [f"reveal_type({c})" for c in calls]
    # an array's methods are checked, and bare boxes do not give decorated results
    code += ["F(IntervalArray.grid([(0, 1), (0, 1)], 2)).no_such_method()",
             "d: DecoratedIntervalArray = F([[(0, 1), (0, 1)]])"]
    (tmp_path / "calls.py").write_text("\n".join(code) + "\n", encoding="utf-8")
    result = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir",
                             str(tmp_path / "cache"), "calls.py"], capture_output=True, text=True, cwd=tmp_path)
    revealed = re.findall(r'Revealed type is "(.*)"', result.stdout)
    assert revealed == list(calls.values()), result.stdout
    errors = re.findall(r"calls\.py:(\d+): error", result.stdout)
    assert errors == [str(len(code) - 1), str(len(code))], result.stdout


def test_typed_usage_runs():
    subprocess.run([sys.executable, str(HERE / "typed_usage.py")], check=True, capture_output=True)


def test_stubs_match_the_module(tmp_path):
    pytest.importorskip("mypy")
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "varnelo._core", "varnelo._arrays", "varnelo.array", "varnelo._function",
         "varnelo._pave", "varnelo._roots", "varnelo._minimize", "varnelo.linalg", "varnelo._integrate",
         "--allowlist", str(HERE / "stubtest_allowlist.txt")],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr


ROOT = HERE.parents[1]
# What mypy may still say about the documentation's code, each for a reason outside these stubs:
KNOWN = [
    # NumPy's own stubs type its array functions, and the out= of its ufuncs, for ndarrays (objects with
    # __array__) only; interval arrays reach them through __array_function__ and __array_ufunc__, which those
    # stubs do not consider. The methods (a.sum(), a.min()) and the operators are typed.
    r'No overload variant of "(where|stack|sum|concatenate|min|max|mean)" matches argument types .*'
    r'(IntervalArray|"ndarray\[)',
    r'Argument 1 to "(stack|concatenate)" has incompatible type "list\[IntervalArray\]"',
    r'No overload variant of "__call__" of "_UFunc_Nin2_Nout1" matches argument types "IntervalArray", .*'
    r'"IntervalArray"',  # np.add(c, 1, out=c)
    r'"ndarray\[.*\]" has no attribute "contains"',  # np.concatenate typed as an ndarray by NumPy's stubs
    # A box or a point is an Interval or a float for one variable and an array for several: the number of
    # variables is not in the types, and the documentation's code knows which it has.
    r'Argument \d to "zip" has incompatible type "float \| ndarray',
    r'"(float|None)" object is not iterable',
    # The pages define a function f more than once, as a session does.
    r'Name "f" already defined',
]


def test_mypy_strict_accepts_the_documentation_code(tmp_path):
    """The README's and the tutorials' sessions, checked as one module each (untyped defs allowed: the
    examples do not annotate their functions, but their bodies are checked)."""
    pytest.importorskip("mypy")
    from test_docs import sessions

    pages = [ROOT / "README.md", ROOT / "docs" / "getting-started.md"] + sorted((ROOT / "docs" / "tutorials").glob("*.md"))
    files = []
    for page in pages:
        text, _ = sessions(page.read_text(encoding="utf-8"))
        examples = doctest.DocTestParser().get_examples(text)
        code = "".join(e.source for e in examples if e.exc_msg is None)  # not the ones shown failing
        if code:
            files.append(tmp_path / f"{page.stem.replace('-', '_')}_session.py")
            files[-1].write_text(code, encoding="utf-8")
    assert len(files) >= 8
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--allow-untyped-defs", "--allow-untyped-calls",
         "--allow-redefinition", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), *map(str, files)],
        capture_output=True, text=True, cwd=tmp_path,
    )
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    unexpected = [e for e in errors if not any(re.search(k, e) for k in KNOWN)]
    assert not unexpected and result.returncode in (0, 1), result.stdout + result.stderr
