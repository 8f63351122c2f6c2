"""Long compiled calls a user can live with: Ctrl-C stops each within a fraction of a second and the process
goes on; daemon threads inside compiled calls never abort the interpreter's exit; a search's memory follows
its live boxes, not the boxes it processed. Each runs in a child process (not a timing test: the delays are
bounded loosely and printed)."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

# Each long call: the setup, then the call, which runs for many seconds if nothing stops it.
SETUP = """
import numpy as np
import varnelo as vn
from varnelo import IntervalArray
circle = lambda x: [x[0] ** 2 + x[1] ** 2 - 1, x[0] ** 2 + x[1] ** 2 - 1]
F = vn.Function(lambda x: sum(np.sin(x[0] * k + x[1]) * np.exp(x[1] / k) for k in range(1, 40)), 2)
rng = np.random.default_rng(1)
lo = rng.uniform(-1, 1, (4_000_000, 2))
boxes = IntervalArray.from_endpoints(lo, lo + 0.001)
a = IntervalArray.from_endpoints(np.full(20_000_000, 1.5), np.full(20_000_000, 2.5))
"""
LONG_CALLS = {
    "roots": "vn.roots(circle, [(-2, 2), (-2.1, 2)], tol=1e-12, max_boxes=10**12)",
    "minimize": "vn.minimize(lambda x: (x[0] ** 2 + x[1] ** 2 - 1) ** 2, [(-2, 2), (-2.1, 2)], tol=1e-300, "
                "max_boxes=10**12)",
    "pave": "vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-2, 2), (-2.1, 2)], (1, 2), 1e-9, max_boxes=10**12)",
    "F(boxes)": "F(boxes)",
    "jacobian": "F.jacobian(boxes)",
    "contract": "F.contract(boxes[:100_000], (0, 1), passes=2**31 - 1)",
    "array pow": "a ** a",
}
# What the process does after the interruption: a small call of each kind.
AFTER = """
assert vn.roots(lambda x: x * x - 2, (0, 2))[0].status == "unique"
assert F(boxes[:10]).shape == (10,)
assert (a[:10] ** 2).shape == (10,)
print("usable", flush=True)
"""

CHILD = """
import sys, time
{setup}
print("ready", flush=True)
try:
    {call}
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
{after}
"""


def run_child(code, **kwargs):
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            **kwargs)


@pytest.mark.parametrize("name", list(LONG_CALLS))
def test_ctrl_c_stops_a_long_call_at_once(name):
    child = run_child(CHILD.format(setup=SETUP, call=LONG_CALLS[name], after=AFTER))
    try:
        assert child.stdout.readline().strip() == "ready", child.stderr.read()
        time.sleep(0.6)  # well inside the call
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        child.communicate()  # closes the pipes, also after a timeout
    lines = out.split()
    assert lines[0] == "interrupted", (out, err)
    delay = float(lines[1]) - sent
    print(f"{name}: KeyboardInterrupt {delay * 1e3:.1f} ms after SIGINT")
    assert delay < 1.5  # 0.2 s is the aim; the slack is for a loaded machine
    assert lines[2] == "usable", (out, err)


EXIT_CHILD = """
import threading, time
{setup}
calls = {calls}
for call in calls:
    threading.Thread(target=lambda call=call: eval(call), daemon=True).start()
time.sleep(0.4)
"""


def test_daemon_threads_inside_compiled_calls_never_abort_the_exit():
    calls = [LONG_CALLS[k] for k in ("roots", "minimize", "pave", "F(boxes)")]
    code = EXIT_CHILD.format(setup=SETUP.replace("20_000_000", "1_000"), calls=calls)
    for _ in range(10):  # 20 runs, two at a time
        children = [run_child(code) for _ in range(2)]
        for child in children:
            out, err = child.communicate(timeout=60)
            assert child.returncode == 0 and "terminate" not in err, err


MEMORY_CHILD = """
import resource, warnings
import varnelo as vn
warnings.simplefilter("ignore", RuntimeWarning)
circle = lambda x: [x[0] ** 2 + x[1] ** 2 - 1, x[0] ** 2 + x[1] ** 2 - 1]
calls = {{
    "roots": lambda boxes: vn.roots(circle, [(-2, 2), (-2.1, 2)], tol=1e-300, max_boxes=boxes),
    "minimize": lambda boxes: vn.minimize(lambda x: (x[0] ** 2 + x[1] ** 2 - 1) ** 2, [(-2, 2), (-2.1, 2)],
                                          tol=1e-10, max_boxes=boxes),
    "pave": lambda boxes: vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-2, 2), (-2.1, 2)], (1, 2), 1e-300,
                                  max_boxes=boxes),
}}
call = calls["{name}"]
call(10**4)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
r = call(10**6)
growth = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
print(growth, r.boxes_processed, r.inner.shape[0] + r.boundary.shape[0] if "{name}" == "pave" else 0)
"""


@pytest.mark.parametrize("name", ["roots", "minimize", "pave"])
def test_search_memory_follows_the_live_boxes_and_the_result(name):
    out, err = run_child(MEMORY_CHILD.format(name=name)).communicate(timeout=120)
    assert out, err
    growth, processed, result_boxes = map(int, out.split())
    assert processed == 10**6
    print(f"{name}: peak resident memory grew {growth / 2**20:.1f} MiB over 10**6 boxes "
          f"({growth / processed:.1f} bytes a box; {result_boxes} boxes in the paving)")
    # Measured: roots 0 MiB (the build before: 46 MiB, its undecided boxes kept unmerged to the end), minimize
    # 26 MiB (80 MiB; what is left are its waiting boxes), pave 16 MiB, all of it its 278,000 result boxes
    # (32 bytes each, held by the search and then by the arrays returned).
    assert growth < 40 * 2**20 + 128 * result_boxes


def test_signal_handlers_run_during_a_call_and_may_call_compiled_code():
    # The handlers run every few milliseconds of a long call; one that evaluates a Function itself gets
    # scratch memory of its own, and neither result is disturbed.
    import numpy as np

    import varnelo as vn

    F = vn.Function(lambda x: sum(np.sin(x[0] * k + x[1]) for k in range(1, 30)), 2)
    lo = np.random.default_rng(2).uniform(-1, 1, (1_000_000, 2))
    boxes = vn.IntervalArray(lo, lo + 0.01)
    expected, small = F(boxes), boxes[:500]
    small_expected = F(small)
    seen = []

    def handler(signum, frame):
        seen.append(bool(np.array_equal(F(small).lo, small_expected.lo)))

    old = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.005, 0.005)
    try:
        got = F(boxes)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert seen and all(seen)
    assert np.array_equal(got.lo, expected.lo) and np.array_equal(got.hi, expected.hi)
