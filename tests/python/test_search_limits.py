"""What roots, minimize and pave share: their limits (max_boxes exactly, max_time), the progress line, how they
report a recording error or a bad box side; and the limits of Function itself."""

import math
import sys
import time

import numpy as np
import pytest

import varnelo as vn
from varnelo import Function

CIRCLE = [(-2, 2), (-2.1, 2)]
# Each search on a problem that runs long (a curve of roots, of minimizers, of boundary boxes), with its limits.
SEARCHES = {
    "roots": lambda **k: vn.roots(lambda x: [x[0] ** 2 + x[1] ** 2 - 1] * 2, CIRCLE, tol=1e-12, **k),
    "minimize": lambda **k: vn.minimize(lambda x: (x[0] ** 2 + x[1] ** 2 - 1) ** 2, CIRCLE, tol=1e-300, **k),
    "pave": lambda **k: vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, CIRCLE, (1, 2), 1e-9, **k),
}
# Each search on a problem it finishes at once.
QUICK = {
    "roots": lambda **k: vn.roots(lambda x: x * x - 2, (0, 2), **k),
    "minimize": lambda **k: vn.minimize(lambda x: (x - 1) ** 2, (0, 2), **k),
    "pave": lambda **k: vn.pave(lambda x: x * x, (-3, 3), (1, 4), 0.1, **k),
}


@pytest.mark.parametrize("name", SEARCHES)
def test_max_boxes_stops_exactly(name):
    with pytest.warns(RuntimeWarning, match=r"stopped after 50 boxes \(max_boxes\)"):
        r = SEARCHES[name](max_boxes=50)
    assert (r.boxes_processed, r.complete, r.stopped_by) == (50, False, "max_boxes")


@pytest.mark.parametrize("name", SEARCHES)
def test_max_time_stops_the_search_as_max_boxes_does(name):
    start = time.monotonic()
    with pytest.warns(RuntimeWarning, match=r"\(max_time\)"):
        r = SEARCHES[name](max_boxes=10**12, max_time=0.2)
    elapsed = time.monotonic() - start
    assert (r.complete, r.stopped_by) == (False, "max_time")
    assert 0 < r.boxes_processed and elapsed < 3  # a loose bound: the machine may be loaded
    if name == "roots":
        assert "max_time" in {b.reason for b in r if b.status == "unknown"}
    if name == "minimize":
        assert r.value.lo <= 0 <= r.value.hi
    if name == "pave":
        assert r.boundary.shape[0] > 0


@pytest.mark.parametrize("name", QUICK)
def test_a_complete_search_reports_no_limit(name):
    r = QUICK[name](max_time=60)
    assert (r.complete, r.stopped_by) == (True, None)


@pytest.mark.parametrize("name", QUICK)
@pytest.mark.parametrize("limits, match", [
    ({"max_time": 0}, "max_time"), ({"max_time": -1.0}, "max_time"), ({"max_time": math.nan}, "max_time"),
    ({"max_time": "1"}, "max_time"), ({"max_boxes": 0}, "max_boxes"), ({"max_boxes": 2.0}, "max_boxes"),
])
def test_bad_limits(name, limits, match):
    with pytest.raises(ValueError, match=match):
        QUICK[name](**limits)


@pytest.mark.parametrize("name", SEARCHES)
def test_progress_shows_a_live_line_on_stderr(name, capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)  # the plain line
    with pytest.warns(RuntimeWarning):
        SEARCHES[name](max_time=0.35, progress=True)
    err = capsys.readouterr().err
    updates = err.split("\r")[1:]
    assert len(updates) >= 3 and err.endswith("\n")  # at least two live updates, then the final state
    assert updates[-1].startswith(f"{name}: ") and "boxes processed" in updates[-1] and " left" in updates[-1]
    assert ("minimum in [" in updates[-1]) == (name == "minimize")
    QUICK[name]()
    assert capsys.readouterr().err == ""  # off by default


def test_progress_through_tqdm(capsys):
    pytest.importorskip("tqdm")
    vn.minimize(lambda x: (x[0] - 1) ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)], progress=True)
    err = capsys.readouterr().err
    assert "minimize" in err and "boxes" in err and "minimum in [0, 0]" in err


class Boom(Exception):
    pass


def boom(x):
    raise Boom("no")


@pytest.mark.parametrize("name", QUICK)
@pytest.mark.parametrize("f, cause", [
    (lambda x: 1 // 0, "ZeroDivisionError"),
    (lambda x: x[3], "IndexError"),
    (boom, "Boom: no"),
])
def test_an_error_recording_f_is_one_type_error_naming_it(name, f, cause):
    box = [(0, 2), (0, 2)]
    search = {"roots": lambda: vn.roots(f, box), "minimize": lambda: vn.minimize(f, box),
              "pave": lambda: vn.pave(f, box, (0, 1), 0.1)}[name]
    with pytest.raises(TypeError, match=f"recording f on traced variables raised {cause}"):
        search()


@pytest.mark.parametrize("name", QUICK)
@pytest.mark.parametrize("box, message", [
    ([(0, 1), (2, 1)], r"side 1 of the box, \(2\.0, 1\.0\), is empty \(lo > hi\)"),
    ([(0, math.inf), (0, 1)], r"side 0 of the box, \(0\.0, inf\), is unbounded"),
    ([(0, 1), (math.nan, 1)], r"side 1 of the box, \(nan, 1\.0\), has a NaN end"),
    ([vn.Interval(0, 1), vn.Interval.empty()], r"side 1 of the box, \(inf, -inf\), is empty \(lo > hi\)"),
])
def test_a_bad_box_side_is_named_with_its_cause(name, box, message):
    f = vn.Function(lambda x: [x[0] - x[1], x[0] + x[1]] if name == "roots" else x[0] * x[1], 2)
    search = {"roots": lambda: vn.roots(f, box), "minimize": lambda: vn.minimize(f, box),
              "pave": lambda: vn.pave(f, box, (0, 1), 0.1)}[name]
    with pytest.raises(ValueError, match=message + ": every side of the box must be nonempty and bounded"):
        search()


def test_the_number_of_variables_is_checked_before_recording():
    start = time.monotonic()
    for n in (2**40, Function.MAX_VARIABLES + 1):
        with pytest.raises(ValueError, match=f"at most {Function.MAX_VARIABLES}"):
            Function(lambda x: x[0], n)
    assert time.monotonic() - start < 1  # no node was built
    with pytest.raises(ValueError, match="at most"):
        vn._function._solve.TapeBuilder(2**40)


def test_the_tape_of_a_function_is_never_a_null_pointer():
    f = Function(lambda x: (x - 1) ** 2, 1)
    with pytest.raises(AttributeError):
        f._tape = None
    f._compiled = None  # the slot behind it, reached all the same
    for call in (lambda: vn.minimize(f, (0, 2)), lambda: vn.roots(f, (0, 2)), lambda: f(np.array([[0.0, 1.0]]))):
        with pytest.raises((TypeError, ValueError, AttributeError)):
            call()
