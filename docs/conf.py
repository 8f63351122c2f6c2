"""Sphinx configuration of the varnelo manual.

Build it from the repository root (docs/requirements.txt lists what it needs):

    pip install -r docs/requirements.txt
    python -m sphinx -W -b html docs build/docs

The HTML build needs no compiled module; the examples on the pages run under
pytest (tests/python/test_docs.py), which also makes this build.
"""

import pathlib
import tomllib

ROOT = pathlib.Path(__file__).resolve().parents[1]
with open(ROOT / "pyproject.toml", "rb") as f:
    _metadata = tomllib.load(f)["project"]

project = "varnelo"
author = "the varnelo developers"
copyright = "2026, the varnelo developers"
release = version = _metadata["version"]

extensions = ["myst_parser"]
myst_enable_extensions = ["colon_fence", "deflist", "fieldlist"]
myst_heading_anchors = 3
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build"]

# Every cross-reference must resolve; Python's own types are not documented here.
nitpicky = True
nitpick_ignore = [("py:class", name) for name in (
    "int", "float", "bool", "str", "tuple", "dict", "object", "None", "numpy.ndarray",
)]
default_role = "code"
highlight_language = "pycon"
pygments_style = "sphinx"

html_theme = "furo"
html_title = f"varnelo {release}"
html_show_sourcelink = False
