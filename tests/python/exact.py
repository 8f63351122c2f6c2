"""Exact reference arithmetic for the tests: rationals rounded to binary64."""

import math
import re
from fractions import Fraction

MAXD = 1.7976931348623157e308
INF = math.inf


def round_down(q: Fraction) -> float:
    """The largest binary64 value not above q (-inf below -MAXD)."""
    try:
        f = q.numerator / q.denominator  # correctly rounded to nearest
    except OverflowError:
        return MAXD if q > 0 else -INF
    if math.isinf(f):
        return MAXD if q > 0 else -INF
    if Fraction(f) > q:
        f = math.nextafter(f, -INF)
    return f


def round_up(q: Fraction) -> float:
    """The smallest binary64 value not below q (+inf above MAXD)."""
    return -round_down(-q)


def tightest(lo: Fraction, hi: Fraction) -> tuple[float, float]:
    """The tightest binary64 pair enclosing [lo, hi], zeros as +0."""
    return round_down(lo) + 0.0, round_up(hi) + 0.0


_DECIMAL = re.compile(r"([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?")
_HEX = re.compile(r"([+-]?)0[xX]([0-9a-fA-F]*)(?:\.([0-9a-fA-F]*))?(?:[pP]([+-]?\d+))?")
_RATIONAL = re.compile(r"([+-]?)(\d+)/(\d+)")


def number_value(text: str) -> Fraction | None:
    """The exact value of a finite number text (decimal, 0x hexadecimal or p/q), or None."""
    if m := _RATIONAL.fullmatch(text):
        if int(m[3]) == 0:
            return None
        q = Fraction(int(m[2]), int(m[3]))
    elif (m := _HEX.fullmatch(text)) and (m[2] or m[3]):
        digits, fraction = m[2] + (m[3] or ""), len(m[3] or "")
        q = Fraction(int(digits, 16)) * Fraction(2) ** (int(m[4] or 0) - 4 * fraction)
    elif (m := _DECIMAL.fullmatch(text)) and (m[2] or m[3]):
        digits, fraction = m[2] + (m[3] or ""), len(m[3] or "")
        q = Fraction(int(digits)) * Fraction(10) ** (int(m[4] or 0) - fraction)
    else:
        return None
    return -q if m[1] == "-" else q

