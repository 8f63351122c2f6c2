"""Shared pytest hooks: the per-file table of the ITF1788 conformance run, and Python's own SIGINT handler."""

import signal

import pytest

# The tests of Ctrl-C send SIGINT to this process and to children it starts. A run started with SIGINT
# ignored (a background job of a shell script) would keep it ignored here and pass that on to every child,
# and Python installs no KeyboardInterrupt handler where SIGINT is ignored at its start: put Python's handler
# in place, which a child's exec turns back into the default, so that each child installs its own.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

_ITL_SUMMARY = pytest.StashKey[dict]()


@pytest.fixture(scope="session")
def itl_summary(request):
    """File name -> tally of the ITF1788 cases, filled by test_itf1788."""
    return request.config.stash.setdefault(_ITL_SUMMARY, {})


def pytest_terminal_summary(terminalreporter, exitstatus, config):
    summary = config.stash.get(_ITL_SUMMARY, None)
    if not summary:
        return
    tr = terminalreporter
    tr.section("ITF1788 conformance")
    head = f"{'suite file':<28}{'run':>7}{'passed':>8}{'deviations':>12}{'skipped':>9}{'failed':>8}"
    tr.write_line(head)
    totals = [0, 0, 0, 0, 0]
    for name in sorted(summary):
        t = summary[name]
        row = [t.run, t.passed, t.deviations, t.skipped, t.failed]
        totals = [a + b for a, b in zip(totals, row)]
        tr.write_line(f"{name:<28}{row[0]:>7}{row[1]:>8}{row[2]:>12}{row[3]:>9}{row[4]:>8}")
    tr.write_line(f"{'total':<28}{totals[0]:>7}{totals[1]:>8}{totals[2]:>12}{totals[3]:>9}{totals[4]:>8}")
    deviations, skips = {}, {}
    for t in summary.values():
        for k, v in t.deviation_names.items():
            deviations[k] = deviations.get(k, 0) + v
        for k, v in t.skip_reasons.items():
            skips[k] = skips.get(k, 0) + v
    if deviations:
        tr.write_line("expected deviations: " + ", ".join(f"{k} {v}" for k, v in sorted(deviations.items())))
    if skips:
        tr.write_line("skipped:")
        for k, v in sorted(skips.items(), key=lambda kv: (-kv[1], kv[0])):
            tr.write_line(f"  {v:5d}  {k}")
