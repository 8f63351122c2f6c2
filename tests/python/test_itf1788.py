"""Conformance against the ITF1788 interval test suites.

Every ``.itl`` file of the suite folder is one test: all of its cases run
through the Python API and the test fails on any case that neither passes nor
matches a documented deviation. The folder is ``$VARNELO_ITL_DIR`` or, by
default, ``shared/itl`` beside the repository checkout; without it the tests
skip.

How a case is checked:

- exact equality of endpoints and decoration where the library promises the
  tightest result (arithmetic, sqr, sqrt, fma, set operations, predicates,
  numeric functions, rounding and sign, cancellative operations, literals,
  decorations);
- the one-argument elementary and trigonometric functions, atan2 and hypot
  step each endpoint one ulp outward by design: the suite's interval must lie
  inside ours and each of our endpoints at most two ulps outside it;
- pow and pown compound several roundings per endpoint (a negative pown
  rounds the reciprocal of a rounded power, pow goes through exp and log):
  containment, and the decoration must match;
- cases that differ on purpose match an entry of DEVIATIONS below, which says
  what our result is instead and is checked as strictly as the case itself;
- operations the library does not offer are counted as skipped, with reason.

Numbers in the files that are not binary64 values (0.1, a 54-bit hexadecimal
mantissa) are rounded to nearest, in arguments and results alike, as the
source suites' native literals were: ``isSingleton [17.1, 17.1] = true`` and
``pown [13.1, 13.1] 1 = [13.1, 13.1]`` hold only under that reading.
"""

from __future__ import annotations

import collections
import math
import os
import re
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path
from typing import Any, Callable

import pytest

import exact
import itl
from itl import INF, Lit, Num, Text, Word

import varnelo as V
from varnelo import DecoratedInterval, Interval

REPO = Path(__file__).resolve().parents[2]
ITL_DIR = Path(os.environ.get("VARNELO_ITL_DIR") or REPO.parent / "shared" / "itl")
FAILURES_SHOWN = 30

HALF_PI = Interval(float.fromhex("0x1.921fb54442d18p+0"), float.fromhex("0x1.921fb54442d19p+0"))
PI = Interval(float.fromhex("0x1.921fb54442d18p+1"), float.fromhex("0x1.921fb54442d19p+1"))
THREE_HALF_PI = Interval(float.fromhex("0x1.2d97c7f3321d2p+2"), float.fromhex("0x1.2d97c7f3321d3p+2"))
TWO_PI = Interval(float.fromhex("0x1.921fb54442d18p+2"), float.fromhex("0x1.921fb54442d19p+2"))
# [-pi, pi] stepped outward: the answer of atan2 on a box meeting its branch cut.
ATAN2_CUT = (-float.fromhex("0x1.921fb54442d19p+1"), float.fromhex("0x1.921fb54442d19p+1"))
DEC_ORDER = {name: rank for rank, name in enumerate(itl.DECORATIONS)}

# ---------------------------------------------------------------------------
# Operations: ITL name -> how to call it, bare and decorated, and the check.

TIGHT, ULPS, ENCLOSE, VALUE, OVERLAP = "tight", "ulps", "enclose", "value", "overlap"


@dataclass(frozen=True)
class Op:
    bare: Callable[..., Any] | None
    dec: Callable[..., Any] | None
    check: str
    needs: str | None = None  # module-level name that must exist
    why_not: str = ""  # reason when a form is missing


def _fn(name: str, check: str) -> Op:
    """A module function with an Interval and a DecoratedInterval overload."""

    def call(*args):
        return getattr(V, name)(*args)

    return Op(call, call, check, needs=name)


def _bare_property(attr: str) -> Op:
    return Op(lambda x: getattr(x, attr), None, VALUE, why_not=f"DecoratedInterval has no {attr}")


def _bare_method(method: str) -> Op:
    return Op(lambda x, y: getattr(x, method)(y), None, VALUE, why_not=f"DecoratedInterval has no {method}()")


OPS: dict[str, Op] = {
    # arithmetic, tightest
    "pos": Op(lambda x: +x, lambda x: +x, TIGHT),
    "neg": Op(lambda x: -x, lambda x: -x, TIGHT),
    "add": Op(lambda x, y: x + y, lambda x, y: x + y, TIGHT),
    "sub": Op(lambda x, y: x - y, lambda x, y: x - y, TIGHT),
    "mul": Op(lambda x, y: x * y, lambda x, y: x * y, TIGHT),
    "div": Op(lambda x, y: x / y, lambda x, y: x / y, TIGHT),
    "recip": _fn("recip", TIGHT),
    "sqr": _fn("sqr", TIGHT),
    "sqrt": _fn("sqrt", TIGHT),
    "fma": _fn("fma", TIGHT),
    "abs": _fn("abs", TIGHT),
    "min": _fn("min", TIGHT),
    "max": _fn("max", TIGHT),
    # powers: several roundings per endpoint
    "pown": Op(lambda x, n: V.pown(x, int(n)), lambda x, n: V.pown(x, int(n)), ENCLOSE, needs="pown"),
    "pow": _fn("pow", ENCLOSE),
    # elementary functions, stepped one ulp outward
    **{name: _fn(name, ULPS) for name in (
        "exp", "exp2", "exp10", "expm1", "log", "log2", "log10", "cbrt", "sin", "cos", "tan",
        "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "erf", "erfc",
        "atan2", "hypot",
    )},
    "logp1": _fn("log1p", ULPS),
    # rounding and sign
    "floor": _fn("floor", TIGHT),
    "ceil": _fn("ceil", TIGHT),
    "trunc": _fn("trunc", TIGHT),
    "roundTiesToEven": _fn("round", TIGHT),
    "roundTiesToAway": _fn("round_ties_to_away", TIGHT),
    "sign": _fn("sign", TIGHT),
    # set operations, cancellative operations
    "intersection": _fn("intersection", TIGHT),
    "convexHull": _fn("hull", TIGHT),
    "cancelMinus": _fn("cancel_minus", TIGHT),
    "cancelPlus": _fn("cancel_plus", TIGHT),
    # numeric functions: properties of the bare class; lo and hi also decorated
    "inf": Op(lambda x: x.lo, lambda x: x.lo, VALUE),
    "sup": Op(lambda x: x.hi, lambda x: x.hi, VALUE),
    "mid": _bare_property("mid"),
    "rad": _bare_property("rad"),
    "wid": _bare_property("wid"),
    "mag": _bare_property("mag"),
    "mig": _bare_property("mig"),
    "midRad": Op(lambda x: (x.mid, x.rad), None, VALUE, why_not="DecoratedInterval has no mid, rad"),
    # predicates
    "equal": Op(lambda x, y: x == y, lambda x, y: x == y, VALUE),
    "subset": _bare_method("subset"),
    "interior": _bare_method("is_interior_to"),
    "disjoint": _bare_method("is_disjoint"),
    "less": _bare_method("less"),
    "strictLess": _bare_method("strict_less"),
    "precedes": _bare_method("precedes"),
    "strictPrecedes": _bare_method("strict_precedes"),
    "isEmpty": _bare_property("is_empty"),
    "isEntire": _bare_property("is_entire"),
    "isSingleton": _bare_property("is_singleton"),
    "isCommonInterval": Op(
        lambda x: x.is_common, None, VALUE,
        why_not="DecoratedInterval.is_common tests the decoration, not the interval"),
    "isNaI": Op(None, lambda x: x.is_nai, VALUE, why_not="a bare interval is never NaI"),
    "isMember": Op(lambda m, x: x.contains(m), None, VALUE, why_not="DecoratedInterval has no contains()"),
    "overlap": Op(lambda x, y: x.overlaps(y), None, OVERLAP, why_not="DecoratedInterval has no overlaps()"),
    # decorations
    "intervalPart": Op(None, lambda x: x.interval, TIGHT),
    "newDec": Op(lambda x: DecoratedInterval(x), None, TIGHT),
    "setDec": Op(lambda x, d: DecoratedInterval.from_parts(x, d), None, TIGHT),
    "decorationPart": Op(None, lambda x: x.decoration, VALUE),
    # constructors
    "b-textToInterval": Op(lambda s: Interval(s), None, TIGHT),
    "d-textToInterval": Op(None, lambda s: DecoratedInterval(s), TIGHT),
    "b-numsToInterval": Op(lambda a, b: Interval(a, b), None, TIGHT),
    "d-numsToInterval": Op(None, lambda a, b: DecoratedInterval(a, b), TIGHT),
}

# IEEE 1788 operations the library does not offer at all.
NOT_OFFERED = {
    "sec", "csc", "cot", "acot", "sech", "csch", "coth", "acoth", "rootn",
    "sum_nearest", "sum_abs_nearest", "sum_sqr_nearest", "dot_nearest",
}

# The 13 states (and 3 empty states) of the overlapping relation, and whether
# the two intervals share a point in each: the question our overlaps() answers.
OVERLAP_STATES = {
    "bothEmpty": False, "firstEmpty": False, "secondEmpty": False,
    "before": False, "after": False,
    "meets": True, "metBy": True, "overlaps": True, "overlappedBy": True,
    "starts": True, "startedBy": True, "containedBy": True, "contains": True,
    "finishes": True, "finishedBy": True, "equals": True,
}

# ---------------------------------------------------------------------------
# Values: from the file to our objects and back.


class Skip(Exception):
    """The case cannot run: the operation or its form is not offered."""


def is_decorated_case(case: itl.Case) -> bool:
    if case.op.startswith("d-"):
        return True
    if case.op.startswith("b-"):
        return False
    lits = [a for a in case.args if isinstance(a, Lit)]
    return any(a.decorated for a in lits)


def make_bare(lit: Lit) -> Interval:
    if lit.is_empty_set:
        return Interval.empty()
    lo, hi = lit.bounds
    return Interval(lo, hi)


def make_decorated(lit: Lit) -> DecoratedInterval:
    if lit.kind == "nai":
        return DecoratedInterval.nai()
    return DecoratedInterval.from_parts(make_bare(lit), lit.dec or "com")


def convert_args(case: itl.Case, decorated: bool) -> list:
    out = []
    for a in case.args:
        if isinstance(a, Lit):
            if decorated and not a.decorated:
                raise Skip("mixes bare and decorated intervals")
            out.append(make_decorated(a) if decorated else make_bare(a))
        elif isinstance(a, Num):
            out.append(a.nearest)  # a scalar argument is a binary64 number
        elif isinstance(a, Text):
            out.append(a.value)
        elif isinstance(a, Word):
            out.append(a.value)
        else:
            raise Skip(f"argument {a!r} has no counterpart")
    return out


def parts(got) -> tuple[float, float, str | None]:
    """(lo, hi, decoration) of a result; the empty set as (+inf, -inf)."""
    if isinstance(got, DecoratedInterval):
        iv, dec = got.interval, got.decoration
    elif isinstance(got, Interval):
        iv, dec = got, None
    else:
        raise TypeError(f"not an interval: {got!r}")
    if not (iv.lo <= iv.hi):
        return (INF, -INF, dec)
    return (iv.lo, iv.hi, dec)


def expected_parts(lit: Lit) -> tuple[float, float, str | None]:
    if lit.kind == "nai":
        return (INF, -INF, "ill")
    lo, hi = lit.bounds
    return (lo, hi, lit.dec)


def same_float(a: float, b: float) -> bool:
    """Equal as binary64 values, including the sign of zero; NaN equals NaN."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def steps(x: float, n: int, toward: float) -> float:
    for _ in range(n):
        x = math.nextafter(x, toward)
    return x


def show(got) -> str:
    if isinstance(got, BaseException):
        return f"{type(got).__name__}: {got}"
    return repr(got)


def show_expected(lit_or_value) -> str:
    if isinstance(lit_or_value, Lit):
        lo, hi, dec = expected_parts(lit_or_value)
        text = "[empty]" if lo > hi else f"[{lo.hex()}, {hi.hex()}]"
        return text + (f"_{dec}" if dec else "")
    if isinstance(lit_or_value, Num):
        return lit_or_value.text
    if isinstance(lit_or_value, (Word, Text)):
        return lit_or_value.value
    return str(lit_or_value)


# ---------------------------------------------------------------------------
# Checks. Each takes the case and the result (or the exception raised), and
# returns None when the case passes or a text saying what is wrong.


def check_interval(case, got, how: str) -> str | None:
    exp = case.results[0]
    if not isinstance(exp, Lit):
        return "expected result is not an interval"
    if isinstance(got, BaseException):
        return "raised"
    if exp.decorated != isinstance(got, DecoratedInterval):
        return "wrong class"
    glo, ghi, gdec = parts(got)
    elo, ehi, edec = expected_parts(exp)
    if gdec != edec:
        return f"decoration {gdec} instead of {edec}"
    if elo > ehi:
        return None if glo > ghi else "not empty"
    if glo > ghi:
        return "empty"
    if how == TIGHT:
        return None if (glo, ghi) == (elo, ehi) else "not the tightest interval"
    if not (glo <= elo and ehi <= ghi):
        return "does not contain the expected interval"
    if how == ULPS and not (steps(elo, 2, -INF) <= glo and ghi <= steps(ehi, 2, INF)):
        return "more than two ulps wider than the expected interval"
    return None


def check_value(case, got) -> str | None:
    if isinstance(got, BaseException):
        return "raised"
    expected = case.results
    got = got if isinstance(got, tuple) else (got,)
    if len(got) != len(expected):
        return "wrong number of results"
    for g, e in zip(got, expected):
        if isinstance(e, Word) and e.value in ("true", "false"):
            if g is not (e.value == "true"):
                return "wrong truth value"
        elif isinstance(e, Word) and e.value in itl.DECORATIONS:
            if g != e.value:
                return "wrong decoration"
        elif isinstance(e, Num):
            if not isinstance(g, float) or not same_float(g, e.nearest):
                return "wrong number"
        else:
            return f"cannot compare with {e!r}"
    return None


def check_overlap(case, got) -> str | None:
    # The suite names one of 16 states; ours answers only whether the two
    # intervals share a point, so the primary check never passes: see DEVIATIONS.
    return "the suite asks for the overlapping state"


def primary_check(case, op: Op, got) -> str | None:
    # Where the standard signals UndefinedOperation (a malformed literal, bounds
    # that make no interval), our constructors raise ValueError instead of
    # returning Empty or NaI. PossiblyUndefinedOperation only warns: the value counts.
    if case.signal == "UndefinedOperation":
        return None if isinstance(got, ValueError) else "no ValueError for an invalid input"
    if case.signal not in (None, "PossiblyUndefinedOperation"):
        return None if isinstance(got, Exception) else f"no exception for signal {case.signal}"
    if op.check == VALUE:
        return check_value(case, got)
    if op.check == OVERLAP:
        return check_overlap(case, got)
    return check_interval(case, got, op.check)


# ---------------------------------------------------------------------------
# Expected deviations. Each entry names the cases it covers (a selector over
# the case) and what our result is instead (an alternative check, as strict as
# a primary one). A case that fails its primary check passes as a deviation
# only when a selected entry's alternative check holds.


def _args_lits(case):
    return [a for a in case.args if isinstance(a, Lit)]


def _min_dec(*decs):
    return min(decs, key=DEC_ORDER.__getitem__)


def _input_decs(case):
    return [("ill" if a.kind == "nai" else a.dec) for a in _args_lits(case)]


def _multiple_test(x: Interval, s: Interval, p: Interval) -> bool:
    """Whether x may contain s + k p for an integer k, decided as the kernel does.

    q = (x - s) / p in outward-rounded interval arithmetic; the test succeeds
    when q is unbounded or holds an integer.
    """
    q = (x - s) / p
    if q.is_empty:
        return False
    return q.lo == -INF or q.hi == INF or math.floor(q.hi) >= math.ceil(q.lo)


def _bare_arg(case, i) -> Interval:
    return make_bare(_args_lits(case)[i])


def _alt_trig_extremum(case, got) -> str | None:
    """sin, cos: an endpoint moved to +-1 where the conservative test of the
    argument reports a possible extremum; the rest as for any stepped result."""
    if isinstance(got, BaseException):
        return "raised"
    x = _bare_arg(case, 0)
    maxima, minima = {"sin": (HALF_PI, THREE_HALF_PI), "cos": (Interval(0), PI)}[case.op]
    glo, ghi, gdec = parts(got)
    elo, ehi, edec = expected_parts(case.results[0])
    if gdec != edec or elo > ehi:
        return "no extremum case"
    lo_ok = steps(elo, 2, -INF) <= glo <= elo or (glo == -1.0 and _multiple_test(x, minima, TWO_PI))
    hi_ok = ehi <= ghi <= steps(ehi, 2, INF) or (ghi == 1.0 and _multiple_test(x, maxima, TWO_PI))
    return None if lo_ok and hi_ok else "not an extremum widening"


def _alt_tan_pole(case, got) -> str | None:
    """tan: a possible pole reported by the conservative test gives the whole
    line with trv; a point argument keeps its value but gets trv."""
    if isinstance(got, BaseException):
        return "raised"
    x = _bare_arg(case, 0)
    if x.is_empty or not _multiple_test(x, HALF_PI, PI):
        return "no possible pole"
    glo, ghi, gdec = parts(got)
    want_dec = None if gdec is None else _min_dec("trv", *_input_decs(case))
    if gdec != want_dec:
        return "decoration is not trv"
    if x.lo == x.hi:  # a point keeps its stepped value
        elo, ehi, _ = expected_parts(case.results[0])
        ok = steps(elo, 2, -INF) <= glo <= elo and ehi <= ghi <= steps(ehi, 2, INF)
        return None if ok else "point value off"
    return None if (glo, ghi) == (-INF, INF) else "not the whole line"


def _alt_atan2_cut(case, got) -> str | None:
    """atan2(y, x) on a box meeting the negative x axis or the origin: the
    outward enclosure of [-pi, pi], decorated def on the cut, trv at the origin."""
    if isinstance(got, BaseException):
        return "raised"
    y, x = _bare_arg(case, 0), _bare_arg(case, 1)
    if y.is_empty or x.is_empty or not (y.lo <= 0 <= y.hi and x.lo <= 0):
        return "box clear of the branch cut"
    glo, ghi, gdec = parts(got)
    if (glo, ghi) != ATAN2_CUT:
        return "not [-pi, pi]"
    if gdec is not None:
        local = "trv" if x.hi >= 0 else "def"
        if gdec != _min_dec(local, *_input_decs(case)):
            return "wrong decoration"
    return None


def _alt_rounding_dec(case, got) -> str | None:
    """Rounding and sign: ours decorates a constant result dac, never com."""
    if isinstance(got, BaseException) or not isinstance(got, DecoratedInterval):
        return "not decorated"
    glo, ghi, gdec = parts(got)
    elo, ehi, edec = expected_parts(case.results[0])
    if (glo, ghi) != (elo, ehi) or edec != "com" or glo != ghi:
        return "not a constant result"
    return None if gdec == "dac" else "decoration is not dac"


def _alt_hull_nai(case, got) -> str | None:
    """Decorated hull with NaI: ours keeps the other operand's interval, decorated ill."""
    if not isinstance(got, DecoratedInterval):
        return "not decorated"
    a, b = (make_bare(lit) for lit in _args_lits(case))
    want = a.hull(b)
    glo, ghi, gdec = parts(got)
    return None if gdec == "ill" and parts(want)[:2] == (glo, ghi) else "not the hull decorated ill"


def _alt_equal_dec(case, got) -> str | None:
    """Decorated equality: ours also compares the decorations, and NaI equals NaI."""
    if isinstance(got, BaseException):
        return "raised"
    a, b = _args_lits(case)
    same_dec = ("ill" if a.kind == "nai" else a.dec) == ("ill" if b.kind == "nai" else b.dec)
    same_iv = make_bare(a) == make_bare(b)
    return None if got is (same_dec and same_iv) else "wrong truth value"


def _alt_lo_hi_nai(case, got) -> str | None:
    """lo and hi of NaI read the stored empty interval: +inf and -inf."""
    want = INF if case.op == "inf" else -INF
    return None if isinstance(got, float) and got == want else "not the stored endpoint"


def _alt_zero_sign(case, got) -> str | None:
    """Numeric results: a zero may come with either sign (zero endpoints are
    stored as +0, so lo of [0, x] is +0 where the standard's inf gives -0; the
    midpoint of a tiny interval around 0 may round to -0)."""
    if isinstance(got, BaseException):
        return "raised"
    got = got if isinstance(got, tuple) else (got,)
    if len(got) != len(case.results):
        return "wrong number of results"
    zeros = 0
    for g, e in zip(got, case.results):
        if not (isinstance(e, Num) and isinstance(g, float)):
            return "not numbers"
        if e.nearest == 0 and g == 0:
            zeros += math.copysign(1, g) != math.copysign(1, e.nearest)
        elif not same_float(g, e.nearest):
            return "differs beyond the sign of a zero"
    return None if zeros else "no zero of the other sign"


def _alt_overlap(case, got) -> str | None:
    """overlap: ours answers only whether the two intervals share a point."""
    state = case.results[0]
    if not isinstance(state, Word) or state.value not in OVERLAP_STATES:
        return "unknown state"
    return None if got is OVERLAP_STATES[state.value] else "wrong answer"


def _alt_raises(case, got) -> str | None:
    return None if isinstance(got, ValueError) else "no ValueError"


def _alt_set_ill(case, got) -> str | None:
    """from_parts(x, 'ill') keeps x and marks it ill (is_nai is true)."""
    if not isinstance(got, DecoratedInterval):
        return "not decorated"
    x = make_bare(_args_lits(case)[0])
    return None if got.is_nai and got.interval == x else "not x decorated ill"


def _alt_interval_part_nai(case, got) -> str | None:
    """The interval of NaI reads as the empty interval; nothing is raised."""
    return None if isinstance(got, Interval) and got.is_empty else "not the empty interval"


def _alt_literal_nai(case, got) -> str | None:
    """A decorated literal with a well-formed body and an invalid decoration is NaI."""
    return None if isinstance(got, DecoratedInterval) and got == DecoratedInterval.nai() else "not NaI"


def _inverted_exactly(text: str) -> bool:
    """A bracketed literal "[a, b]" (optionally decorated) with exact a > b."""
    body = re.sub(r"_[A-Za-z]+\s*$", "", text.strip()).strip()
    if not (body.startswith("[") and body.endswith("]")) or body.count(",") != 1:
        return False
    a, b = (exact.number_value(side.strip()) for side in body[1:-1].split(","))
    return a is not None and b is not None and a > b


def _alt_literal_inverted(case, got) -> str | None:
    """A literal whose exact bounds are inverted is malformed, like '[2, 1]'."""
    return None if isinstance(got, ValueError) and "malformed" in str(got) else "not rejected as malformed"


def _alt_pow_integer(case, got) -> str | None:
    """pow with an integer point exponent k is pown(x, k), defined for negative
    bases too; its decoration follows pown (trv only for k <= 0 with 0 in x)."""
    if isinstance(got, BaseException):
        return "raised"
    x, y = _args_lits(case)
    xb, yb = make_bare(x), make_bare(y)
    if xb.is_empty or yb.is_empty or yb.lo != yb.hi or yb.lo != math.floor(yb.lo) or abs(yb.lo) > 1e9:
        return "exponent is not an integer point"
    k = int(yb.lo)
    glo, ghi, gdec = parts(got)
    elo, ehi, _ = expected_parts(case.results[0])
    if elo <= ehi and not (glo <= elo and ehi <= ghi):
        return "does not contain the expected interval"
    if k != 0:
        image = _pown_image(xb, k)
        if image is not None and not (glo <= image[0] and image[1] <= ghi):
            return "does not contain x**k"
    if gdec is not None:
        if (k <= 0 and xb.lo <= 0 <= xb.hi) or glo > ghi:
            local = "trv"
        elif INF in (abs(xb.lo), abs(xb.hi), abs(glo), abs(ghi)):
            local = "dac"
        else:
            local = "com"
        if gdec != _min_dec(local, *_input_decs(case)):
            return "decoration differs from pown's"
    return None


def _pown_image(x: Interval, k: int) -> tuple[float, float] | None:
    """The tightest binary64 enclosure of {t**k : t in x, t != 0 if k < 0}, exactly;
    None when that set is empty. t**k is monotone on each sign piece of x, so
    the piece ends (limits at 0 and at infinity included) bound it."""

    def f(t: float, side: int):
        if math.isinf(t):
            if k < 0:
                return Fraction(0)
            return INF if (t > 0 or k % 2 == 0) else -INF
        if t == 0:
            if k > 0:
                return Fraction(0)
            return INF if (side > 0 or k % 2 == 0) else -INF
        return Fraction(t) ** k

    values = []
    if x.lo < 0:
        values += [f(x.lo, -1), f(min(x.hi, 0.0), -1)]
    if x.hi > 0:
        values += [f(max(x.lo, 0.0), 1), f(x.hi, 1)]
    if not values:  # x = [0, 0]
        return (0.0, 0.0) if k > 0 else None
    lo, hi = min(values), max(values)
    return (
        lo if isinstance(lo, float) else itl.round_down(lo),
        hi if isinstance(hi, float) else itl.round_up(hi),
    )


def _alt_pow_zero_base(case, got) -> str | None:
    """pow with a non-integer exponent is decorated trv as soon as x reaches 0
    (even where 0**y is defined); the interval is checked as usual."""
    if not isinstance(got, DecoratedInterval):
        return "not decorated"
    x, y = (make_bare(lit) for lit in _args_lits(case))
    if x.is_empty or y.is_empty or x.lo > 0 or (y.lo == y.hi and y.lo == math.floor(y.lo)):
        return "not a base reaching 0 with a non-integer exponent"
    glo, ghi, gdec = parts(got)
    elo, ehi, _ = expected_parts(case.results[0])
    if (elo <= ehi) != (glo <= ghi) or (elo <= ehi and not (glo <= elo and ehi <= ghi)):
        return "interval does not enclose the expected one"
    return None if gdec == _min_dec("trv", *_input_decs(case)) else "decoration is not trv"


@dataclass(frozen=True)
class Deviation:
    name: str
    reason: str
    selects: Callable[[itl.Case], bool]
    holds: Callable[[itl.Case, Any], str | None]


DEVIATIONS = [
    Deviation(
        "overlap-boolean",
        "overlaps() is a plain common-point test, not the 13-state overlapping relation: "
        "each state maps to whether the intervals share a point",
        lambda c: c.op == "overlap",
        _alt_overlap,
    ),
    Deviation(
        "trig-extremum",
        "sin and cos decide interior extrema by an outward-rounded quotient of the argument "
        "by the period; near an extremum (or for huge arguments) the test may report one "
        "that is not there and the endpoint becomes +-1",
        lambda c: c.op in ("sin", "cos"),
        _alt_trig_extremum,
    ),
    Deviation(
        "tan-pole",
        "tan decides poles by the same conservative test: a possible pole gives the whole "
        "line decorated trv (a point argument keeps its value, decorated trv)",
        lambda c: c.op == "tan",
        _alt_tan_pole,
    ),
    Deviation(
        "atan2-cut",
        "atan2 on a box meeting the branch cut (y spans 0, x <= 0 somewhere) returns the "
        "enclosure of [-pi, pi], decorated def, or trv where the box holds the origin",
        lambda c: c.op == "atan2",
        _alt_atan2_cut,
    ),
    Deviation(
        "rounding-dac",
        "rounding and sign functions decorate a constant result dac, never com",
        lambda c: c.op in ("floor", "ceil", "trunc", "roundTiesToEven", "roundTiesToAway", "sign"),
        _alt_rounding_dec,
    ),
    Deviation(
        "hull-nai",
        "the decorated hull with a NaI operand keeps the other operand's interval, "
        "decorated ill, instead of returning NaI",
        lambda c: c.op == "convexHull" and any(a.kind == "nai" for a in _args_lits(c)),
        _alt_hull_nai,
    ),
    Deviation(
        "equal-decorations",
        "decorated equality also compares the decorations, and NaI equals NaI",
        lambda c: c.op == "equal" and is_decorated_case(c),
        _alt_equal_dec,
    ),
    Deviation(
        "lo-hi-of-nai",
        "lo and hi of a decorated interval read its stored interval, also for NaI "
        "(+inf and -inf, not NaN)",
        lambda c: c.op in ("inf", "sup") and any(a.kind == "nai" for a in _args_lits(c)),
        _alt_lo_hi_nai,
    ),
    Deviation(
        "zero-sign",
        "numeric results do not carry the sign of a zero: lo of [0, x] is the stored +0 "
        "(IEEE 1788 asks -0), and a midpoint may round to -0",
        lambda c: c.op in ("inf", "sup", "mid", "rad", "wid", "mag", "mig", "midRad"),
        _alt_zero_sign,
    ),
    Deviation(
        "set-dec-strict",
        "from_parts validates instead of adjusting: an empty interval with def/dac/com "
        "and an unbounded one with com raise ValueError",
        lambda c: c.op == "setDec"
        and isinstance(c.args[1], Word)
        and (
            (c.args[0].is_empty_set and c.args[1].value in ("def", "dac", "com"))
            or (c.args[0].kind == "entire" or INF in map(abs, c.args[0].bounds))
            and c.args[1].value == "com"
        ),
        _alt_raises,
    ),
    Deviation(
        "set-dec-ill",
        "from_parts(x, 'ill') keeps x, decorated ill (is_nai is true), and raises nothing",
        lambda c: c.op == "setDec" and isinstance(c.args[1], Word) and c.args[1].value == "ill",
        _alt_set_ill,
    ),
    Deviation(
        "interval-of-nai",
        "the interval of NaI is the stored empty interval; no exception is raised",
        lambda c: c.op == "intervalPart" and c.signal == "IntvlPartOfNaI",
        _alt_interval_part_nai,
    ),
    Deviation(
        "literal-bad-decoration",
        "a decorated literal whose body parses (or is nai) but whose decoration is invalid "
        "gives NaI instead of raising",
        lambda c: c.op == "d-textToInterval"
        and c.signal == "UndefinedOperation"
        and re.search(r"(_[A-Za-z]+\s*$)|nai", c.args[0].value, re.I) is not None,
        _alt_literal_nai,
    ),
    Deviation(
        "literal-inverted-exact",
        "a literal whose exact lower bound exceeds its exact upper bound is malformed even "
        "when both round to ordered binary64 values",
        lambda c: c.op in ("b-textToInterval", "d-textToInterval")
        and isinstance(c.args[0].value, str)
        and _inverted_exactly(c.args[0].value),
        _alt_literal_inverted,
    ),
    Deviation(
        "pow-zero-base",
        "pow with a non-integer exponent is decorated trv whenever the base reaches 0, "
        "also where 0**y is defined (y > 0)",
        lambda c: c.op == "pow" and is_decorated_case(c),
        _alt_pow_zero_base,
    ),
    Deviation(
        "pow-integer-exponent",
        "pow with an integer point exponent k is pown(x, k): defined for negative bases, "
        "decorated as pown",
        lambda c: c.op == "pow",
        _alt_pow_integer,
    ),
]

# ---------------------------------------------------------------------------
# Running the cases


@dataclass
class Tally:
    run: int = 0
    passed: int = 0
    deviations: int = 0
    skipped: int = 0
    failed: int = 0
    skip_reasons: collections.Counter = field(default_factory=collections.Counter)
    deviation_names: collections.Counter = field(default_factory=collections.Counter)
    failures: list = field(default_factory=list)


def evaluate(case, op: Op, decorated: bool):
    fn = op.dec if decorated else op.bare
    args = convert_args(case, decorated)
    try:
        return fn(*args)
    except (ValueError, TypeError, RuntimeError, OverflowError) as exc:
        return exc


def judge(case, op, decorated):
    """('passed' | 'deviation' | 'failed', detail, got)."""
    got = evaluate(case, op, decorated)
    problem = primary_check(case, op, got)
    if problem is None:
        return "passed", None, got
    for dev in DEVIATIONS:
        if dev.selects(case) and dev.holds(case, got) is None:
            return "deviation", dev.name, got
    return "failed", problem, got


def run_case(case: itl.Case, tally: Tally) -> None:
    if case.op in NOT_OFFERED:
        tally.skipped += 1
        tally.skip_reasons[f"{case.op}: not offered"] += 1
        return
    op = OPS.get(case.op)
    if op is None:
        tally.skipped += 1
        tally.skip_reasons[f"{case.op}: unknown operation"] += 1
        return
    decorated = is_decorated_case(case)
    fn = op.dec if decorated else op.bare
    if fn is None:
        tally.skipped += 1
        form = "decorated" if decorated else "bare"
        tally.skip_reasons[f"{case.op} ({form}): {op.why_not or 'no such form'}"] += 1
        return
    if op.needs and not hasattr(V, op.needs):
        tally.skipped += 1
        tally.skip_reasons[f"{case.op}: varnelo.{op.needs} not available yet"] += 1
        return
    try:
        verdict, detail, got = judge(case, op, decorated)
    except Skip as why:
        tally.skipped += 1
        tally.skip_reasons[f"{case.op}: {why}"] += 1
        return
    tally.run += 1
    if verdict == "passed":
        tally.passed += 1
    elif verdict == "deviation":
        tally.deviations += 1
        tally.deviation_names[detail] += 1
    else:
        tally.failed += 1
        expected = " ".join(show_expected(r) for r in case.results)
        tally.failures.append(
            f"{case.where}: {case.text}\n    {detail}; got {show(got)}; expected {expected}"
        )


# ---------------------------------------------------------------------------
# Tests


def _suite_files():
    if not ITL_DIR.is_dir():
        return [pytest.param(None, marks=pytest.mark.skip(reason=f"no ITL suite folder at {ITL_DIR} "
                                                           "(set VARNELO_ITL_DIR)"), id="no-suite")]
    files = sorted(ITL_DIR.glob("*.itl"))
    if not files:
        return [pytest.param(None, id="no-files")]
    return [pytest.param(p, id=p.stem) for p in files]


@pytest.mark.parametrize("path", _suite_files())
def test_suite_file(path, itl_summary):
    assert path is not None, f"no .itl files in {ITL_DIR}"
    cases = itl.read_file(path)
    assert cases, f"{path.name} yielded no cases"
    tally = Tally()
    for case in cases:
        run_case(case, tally)
    itl_summary[path.name] = tally
    assert tally.run + tally.skipped == len(cases)
    if tally.failed:
        shown = "\n".join(tally.failures[:FAILURES_SHOWN])
        more = tally.failed - min(tally.failed, FAILURES_SHOWN)
        pytest.fail(
            f"{tally.failed} of {tally.run} cases of {path.name} failed"
            + (f" ({more} more not shown)" if more else "")
            + f":\n{shown}",
            pytrace=False,
        )
    if tally.run == 0:
        pytest.skip(f"none of the {len(cases)} cases of {path.name} uses an operation we offer: "
                    + ", ".join(sorted(tally.skip_reasons)))


# ---------------------------------------------------------------------------
# The reader itself, on small texts


def test_reader_reads_cases_values_and_signals():
    src = """
    /* header */
    testcase t1 {
        add [1.0, 2.0] [0x1p-1, infinity] = [1.5, infinity]; // comment
        pown [-2.0,3.0]_com 2 = [0.0,9.0]_com;
        b-textToInterval "[1,2]_x" = [empty] signal UndefinedOperation;
    }
    testcase t2 {
        overlap [empty] [nai] = bothEmpty;
        dot_nearest {1.0, 2.0} {3.0, NaN} = NaN;
    }
    """
    cases = itl.read_source(src, "mem.itl")
    assert [c.op for c in cases] == ["add", "pown", "b-textToInterval", "overlap", "dot_nearest"]
    assert [c.line for c in cases] == [4, 5, 6, 9, 10]
    add, pown, text, overlap, dot = cases
    assert add.args[1].bounds == (0.5, INF) and add.results[0].bounds == (1.5, INF)
    assert pown.args[0].dec == "com" and pown.args[1].value == 2.0 and is_decorated_case(pown)
    assert text.args[0] == Text("[1,2]_x") and text.signal == "UndefinedOperation"
    assert overlap.args[1].kind == "nai" and overlap.results[0] == Word("bothEmpty")
    assert len(dot.args[1].items) == 2 and math.isnan(dot.results[0].nearest)
    assert add.text == "add [1.0, 2.0] [0x1p-1, infinity] = [1.5, infinity]"


@pytest.mark.parametrize(
    "text, down, up",
    [
        ("0x1.fffffffffffffp+1023", itl.MAXD, itl.MAXD),
        ("0X3.8F5C28F5C28F4P+0", 3.56 - 2 ** -51, 3.56 - 2 ** -51),
        ("-0x0.0000000000001p-1022", -5e-324, -5e-324),
        ("0.1", 0.09999999999999999, 0.1),
        ("-0.1", -0.1, -0.09999999999999999),
        ("2/3", 0.6666666666666666, 0.6666666666666667),
        ("1.0E+400", itl.MAXD, INF),
        ("1e-400", 0.0, 5e-324),
        ("0x3923456789abcdp-52", float.fromhex("0x1.c91a2b3c4d5e6p+1"), float.fromhex("0x1.c91a2b3c4d5e7p+1")),
        ("-infinity", -INF, -INF),
    ],
)
def test_reader_numbers_exact_and_rounded_both_ways(text, down, up):
    n = itl.parse_number(text)
    assert (n.down, n.up) == (down, up)
    assert n.exact == (down == up)


@pytest.mark.parametrize(
    "src",
    [
        "add [1.0, 2.0] = [1.0, 2.0];",  # outside a testcase
        "testcase t { add [1.0, 2.0] [3.0,4.0] [5.0, 6.0]; }",  # no '='
        "testcase t { add [2.0, 1.0] [1.0, 1.0] = [empty]; }",  # inverted literal
        "testcase t { add [1.0, 2.0] = [1.0, 2.0] }",  # no ';'
        "testcase t { add [x, 2.0] = [1.0, 2.0]; }",  # not a number
    ],
)
def test_reader_rejects_malformed_files(src):
    with pytest.raises(itl.ItlSyntaxError):
        itl.read_source(src, "bad.itl")


def test_deviation_table_is_well_formed():
    names = [d.name for d in DEVIATIONS]
    assert names and len(set(names)) == len(names)
    assert all(d.reason for d in DEVIATIONS)
    assert set(OVERLAP_STATES) >= {"before", "meets", "equals", "bothEmpty"}
