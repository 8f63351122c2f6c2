"""Exact reference arithmetic for the tests: rationals rounded to binary64."""

import math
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
