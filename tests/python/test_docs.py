"""The manual in docs/ and the README: every example session runs as shown, the
manual builds without a warning, and its reference covers every public name.

Each page is one doctest: the interactive sessions of its code fences, run in
order in one namespace, with line numbers kept so that a failure points at the
page's own line. A Python code fence must be a session (an example that does
not run cannot drift unnoticed).
"""

from __future__ import annotations

import doctest
import pathlib
import re
import subprocess
import sys
import zlib

import pytest

import varnelo

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs"
PAGES = sorted(DOCS.rglob("*.md")) + [ROOT / "README.md"]
PYTHON_FENCES = {"python", "py", "pycon", "python3"}

FENCE = re.compile(r"^(?P<indent> *)(?P<mark>`{3,}|~{3,})\s*(?P<info>[^`]*?)\s*$")


def sessions(text: str) -> tuple[str, list[str]]:
    """The text with all but its fenced interactive sessions blanked out, and
    the info strings of the Python fences that hold no session.

    Fences nest inside directive fences (an info string in braces, whose body
    is Markdown); a literal fence's body is text up to its closing fence.
    """
    lines = text.split("\n")
    out = [""] * len(lines)
    stack: list[tuple[str, str, str, int]] = []  # (mark, info, indent, first line)
    not_sessions = []
    for i, line in enumerate(lines):
        m = FENCE.match(line)
        top = stack[-1] if stack else None
        literal = top is not None and not top[1].startswith("{")
        if m and top and m["mark"][0] == top[0][0] and len(m["mark"]) >= len(top[0]) and not m["info"]:
            mark, info, indent, first = stack.pop()
            if not info.startswith("{"):
                body = [l[len(indent):] if l.startswith(indent) else l.lstrip() for l in lines[first:i]]
                if body and body[next((k for k, l in enumerate(body) if l.strip()), 0)].startswith(">>>"):
                    out[first:i] = body
                elif info.split(" ")[0] in PYTHON_FENCES:
                    not_sessions.append(f"line {first}: {info}")
            continue
        if m and not literal:
            stack.append((m["mark"], m["info"], m["indent"], i + 1))
    assert not stack, f"unclosed code fence opened on line {stack[-1][3]}"
    return "\n".join(out), not_sessions


def page_id(path: pathlib.Path) -> str:
    return str(path.relative_to(ROOT))


@pytest.mark.parametrize("page", PAGES, ids=page_id)
def test_examples_run_as_shown(page):
    text, not_sessions = sessions(page.read_text(encoding="utf-8"))
    assert not not_sessions, f"Python code that is not an example session: {not_sessions}"
    test = doctest.DocTestParser().get_doctest(text, {}, page_id(page), str(page), 0)
    if not test.examples:
        return  # a page of prose; the tutorials and the reference must have examples (below)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    result = runner.summarize(verbose=False)
    assert result.failed == 0, f"{result.failed} of {result.attempted} examples failed (see the output above)"


@pytest.fixture(scope="module")
def manual(tmp_path_factory):
    """The HTML manual, built with warnings (broken references included) as errors."""
    out = tmp_path_factory.mktemp("manual")
    result = subprocess.run(
        [sys.executable, "-m", "sphinx", "-W", "--keep-going", "-q", "-b", "html", "-d", str(out / "doctrees"),
         str(DOCS), str(out / "html")],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, f"the manual does not build cleanly (pip install -r docs/requirements.txt):\n{result.stderr}"
    return out / "html"


def documented_names(html: pathlib.Path) -> set[str]:
    """The Python names the manual documents, read from its object inventory."""
    data = (html / "objects.inv").read_bytes()
    body = zlib.decompress(data.split(b"\n", 4)[4]).decode()
    return {line.split(" ", 1)[0] for line in body.splitlines() if " py:" in line}


def public_names() -> set[str]:
    """varnelo's public functions and classes with their public members, and varnelo.array's and
    varnelo.linalg's functions."""
    names = {f"varnelo.{n}" for n in varnelo.__all__} | {f"varnelo.{n}" for n in ("abs", "min", "max", "round", "pow")}
    for name in varnelo.__all__:
        cls = getattr(varnelo, name)
        if isinstance(cls, type):
            names |= {f"varnelo.{name}.{m}" for m in dir(cls) if not m.startswith("_")}
    names |= {f"varnelo.array.{n}" for n in varnelo.array.__all__ if not isinstance(getattr(varnelo.array, n), type)}
    names |= {f"varnelo.linalg.{n}" for n in varnelo.linalg.__all__}
    return names - {"varnelo.array"}


def test_manual_builds_without_warnings(manual):
    assert (manual / "index.html").is_file()


def test_reference_covers_every_public_name(manual):
    documented = documented_names(manual)
    missing = []
    for name in sorted(public_names()):
        owner, _, member = name.rpartition(".")
        cls = getattr(varnelo, owner.split(".")[-1], None) if owner != "varnelo" else None
        # A member is covered by an entry on its class or on the base class it comes from.
        bases = [c for c in getattr(cls, "__mro__", ()) if c.__module__.startswith("varnelo")]
        if name not in documented and not any(f"varnelo.{c.__name__}.{member}" in documented for c in bases):
            missing.append(name)
    assert not missing, f"public names without a reference entry: {missing}"


def test_tutorials_and_reference_pages_have_examples():
    pages = [p for p in PAGES if p.parent.name in ("tutorials", "reference") and p.name != "index.md"]
    assert pages
    for page in pages:
        text, _ = sessions(page.read_text(encoding="utf-8"))
        assert ">>>" in text, f"{page_id(page)} shows no example"
