"""Reader for ITL files, the portable interval test format of ITF1788.

A file holds blocks ``testcase NAME { ... }``; each block holds cases, one per
statement::

    OPERATION ARG ARG ... = RESULT [RESULT ...] [signal EXCEPTION];

Arguments and results are interval literals (``[1.0, 2.0]``, ``[empty]``,
``[entire]``, ``[nai]``, optionally followed by a decoration ``_com``), quoted
texts, numbers, vectors of numbers in braces and bare words (``true``,
``trv``, ``before``). Comments are C-style, ``/* ... */`` and ``// ...``.

Numbers are read exactly, as rationals, and kept with their binary64 value
rounded to nearest (what the source suites' native floating-point literals
gave the libraries they tested, and the reading of interval literals here)
and the two binary64 values just below and just above them. Nothing
here depends on the library under test.
"""

from __future__ import annotations

import bisect
import math
import re
from dataclasses import dataclass
from fractions import Fraction
from pathlib import Path
from typing import Iterator, Union

INF = math.inf
MAXD = float.fromhex("0x1.fffffffffffffp+1023")  # largest finite binary64


class ItlSyntaxError(ValueError):
    """An ITL file that does not follow the format."""


# ---------------------------------------------------------------------------
# Numbers


@dataclass(frozen=True)
class Num:
    """A number of the file: its text and the binary64 values around it.

    ``down`` is the largest binary64 value not above the number, ``up`` the
    smallest not below it (both NaN for NaN); they are equal exactly when the
    number is a binary64 value. An infinity is its own neighbour.
    """

    text: str
    down: float
    up: float
    nearest: float

    @property
    def exact(self) -> bool:
        return self.down == self.up or (math.isnan(self.down) and math.isnan(self.up))

    @property
    def value(self) -> float:
        """The binary64 value of an exact number."""
        if not self.exact:
            raise ValueError(f"{self.text} is not a binary64 value")
        return self.down


_HEX = re.compile(r"([+-]?)0[xX]([0-9a-fA-F]*)(?:\.([0-9a-fA-F]*))?[pP]([+-]?[0-9]+)\Z")
_DEC = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")
_RAT = re.compile(r"[+-]?[0-9]+/[0-9]+\Z")
_INFINITIES = {"infinity": INF, "+infinity": INF, "-infinity": -INF, "inf": INF, "+inf": INF, "-inf": -INF}


def exact_fraction(text: str) -> Fraction | None:
    """The exact rational value of a finite decimal, hexadecimal or p/q text, else None."""
    m = _HEX.match(text)
    if m:
        sign, whole, frac, exp = m.groups()
        frac = frac or ""
        if not whole and not frac:
            return None
        mant = int(whole + frac, 16) if whole + frac else 0
        val = Fraction(mant) * Fraction(2) ** (int(exp) - 4 * len(frac))
        return -val if sign == "-" else val
    if _DEC.match(text):
        sign = -1 if text.startswith("-") else 1
        body = text.lstrip("+-")
        mant, _, exp = body.lower().partition("e")
        whole, _, frac = mant.partition(".")
        digits = int((whole + frac) or "0")
        return sign * Fraction(digits) * Fraction(10) ** (int(exp or "0") - len(frac))
    if _RAT.match(text):
        return Fraction(text)
    return None


def round_down(x: Fraction) -> float:
    """The largest binary64 value not above x (-inf below -MAXD)."""
    if x > MAXD:
        return MAXD
    if x < -MAXD:
        return -INF
    f = float(x)  # correctly rounded to nearest
    if Fraction(f) > x:
        f = math.nextafter(f, -INF)
    return f


def round_up(x: Fraction) -> float:
    """The smallest binary64 value not below x (+inf above MAXD); a zero is +0."""
    return -round_down(-x) + 0.0


def nearest(x: Fraction) -> float:
    """The binary64 value nearest to x, ties to even (infinite beyond the overflow threshold)."""
    try:
        return float(x)
    except OverflowError:
        return INF if x > 0 else -INF


def is_number(text: str) -> bool:
    t = text.lower()
    return t in _INFINITIES or t == "nan" or exact_fraction(text) is not None


def parse_number(text: str) -> Num:
    t = text.lower()
    if t in _INFINITIES:
        v = _INFINITIES[t]
        return Num(text, v, v, v)
    if t == "nan":
        return Num(text, math.nan, math.nan, math.nan)
    x = exact_fraction(text)
    if x is None:
        raise ItlSyntaxError(f"not a number: {text!r}")
    if x == 0:  # keep the sign as written: -0.0 is a result of its own
        z = -0.0 if text.startswith("-") else 0.0
        return Num(text, z, z, z)
    return Num(text, round_down(x), round_up(x), nearest(x))


# ---------------------------------------------------------------------------
# Values of the file


DECORATIONS = ("ill", "trv", "def", "dac", "com")


@dataclass(frozen=True)
class Lit:
    """An interval literal of the file.

    ``kind`` is 'empty', 'entire', 'nai' or 'bounds'. For 'bounds', ``lower``
    and ``upper`` are the numbers as written. ``dec`` is the decoration suffix
    or None (a bare interval; ``[nai]`` has none either).
    """

    text: str
    kind: str
    lower: Num | None
    upper: Num | None
    dec: str | None

    @property
    def decorated(self) -> bool:
        return self.dec is not None or self.kind == "nai"

    @property
    def exact(self) -> bool:
        return self.kind != "bounds" or (self.lower.exact and self.upper.exact)

    @property
    def bounds(self) -> tuple[float, float]:
        """The binary64 interval (lo, hi) the literal names, each number rounded
        to nearest as the source suites' native floating-point literals were;
        (+inf, -inf) for empty and NaI. Zeros are returned as +0."""
        if self.kind in ("empty", "nai"):
            return (INF, -INF)
        if self.kind == "entire":
            return (-INF, INF)
        return (self.lower.nearest + 0.0, self.upper.nearest + 0.0)

    @property
    def is_empty_set(self) -> bool:
        return self.kind in ("empty", "nai")


@dataclass(frozen=True)
class Text:
    value: str


@dataclass(frozen=True)
class Word:
    value: str


@dataclass(frozen=True)
class Vector:
    items: tuple[Num, ...]


Value = Union[Lit, Text, Word, Num, Vector]


_LIT = re.compile(r"\[\s*(.*?)\s*\](?:_([A-Za-z]+))?\Z", re.S)


def parse_interval(text: str) -> Lit:
    m = _LIT.match(text)
    if not m:
        raise ItlSyntaxError(f"not an interval literal: {text!r}")
    inner, dec = m.group(1), m.group(2)
    word = inner.lower()
    if word in ("empty", "entire", "nai"):
        if word == "nai" and dec is not None:
            raise ItlSyntaxError(f"decorated NaI: {text!r}")
        return Lit(text, word, None, None, dec)
    parts = [p.strip() for p in inner.split(",")]
    if len(parts) == 1:
        parts = parts * 2
    if len(parts) != 2:
        raise ItlSyntaxError(f"not an interval literal: {text!r}")
    lower, upper = parse_number(parts[0]), parse_number(parts[1])
    if dec is not None and dec not in DECORATIONS:
        raise ItlSyntaxError(f"unknown decoration in {text!r}")
    if not (lower.nearest <= upper.nearest) or lower.nearest == INF or upper.nearest == -INF:
        raise ItlSyntaxError(f"invalid interval: {text!r}")
    return Lit(text, "bounds", lower, upper, dec)


# ---------------------------------------------------------------------------
# Cases


@dataclass(frozen=True)
class Case:
    file: str
    line: int
    testcase: str
    text: str
    op: str
    args: tuple[Value, ...]
    results: tuple[Value, ...]
    signal: str | None

    @property
    def where(self) -> str:
        return f"{self.file}:{self.line}"


_TOKEN = re.compile(
    r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<text>"[^"\n]*")
  | (?P<interval>\[[^\[\]\n]*\](?:_[A-Za-z]+)?)
  | (?P<punct>[{}=;,])
  | (?P<word>[^\s\[\]{}";=,]+)
    """,
    re.X | re.S,
)


def _tokenize(source: str, name: str, line_of) -> Iterator[tuple[str, str, int]]:
    pos = 0
    while pos < len(source):
        m = _TOKEN.match(source, pos)
        if not m:
            raise ItlSyntaxError(f"{name}:{line_of(pos)}: cannot read {source[pos:pos + 20]!r}")
        kind = m.lastgroup
        if kind not in ("ws", "comment"):
            yield kind, m.group(), pos
        pos = m.end()


def _value(kind: str, token: str) -> Value:
    if kind == "interval":
        return parse_interval(token)
    if kind == "text":
        return Text(token[1:-1])
    if is_number(token):
        return parse_number(token)
    return Word(token)


def read_source(source: str, name: str) -> list[Case]:
    """All cases of one ITL text, in file order."""
    starts = [0] + [i + 1 for i, c in enumerate(source) if c == "\n"]

    def line_of(pos: int) -> int:
        return bisect.bisect_right(starts, pos)

    def fail(pos: int, message: str):
        raise ItlSyntaxError(f"{name}:{line_of(pos)}: {message}")

    tokens = list(_tokenize(source, name, line_of))
    cases: list[Case] = []
    i = 0
    while i < len(tokens):
        kind, tok, pos = tokens[i]
        if (kind, tok) != ("word", "testcase"):
            fail(pos, f"expected 'testcase', found {tok!r}")
        if i + 2 >= len(tokens) or tokens[i + 1][0] != "word" or tokens[i + 2][1] != "{":
            fail(pos, "expected 'testcase NAME {'")
        block = tokens[i + 1][1]
        i += 3
        while True:
            if i >= len(tokens):
                fail(len(source) - 1, f"testcase {block} is not closed")
            kind, tok, pos = tokens[i]
            if tok == "}":
                i += 1
                break
            # one statement, up to ';'
            start = pos
            sides: list[list[Value]] = [[]]
            signal = None
            op = None
            while True:
                if i >= len(tokens):
                    fail(start, "statement without ';'")
                kind, tok, pos = tokens[i]
                if tok == ";":
                    end = pos
                    i += 1
                    break
                if tok == "=":
                    if len(sides) == 2:
                        fail(pos, "second '='")
                    sides.append([])
                    i += 1
                elif tok == "{":
                    items = []
                    i += 1
                    while i < len(tokens) and tokens[i][1] != "}":
                        k, t, p = tokens[i]
                        if t != ",":
                            if k != "word" or not is_number(t):
                                fail(p, f"not a number in a vector: {t!r}")
                            items.append(parse_number(t))
                        i += 1
                    if i >= len(tokens):
                        fail(pos, "vector without '}'")
                    sides[-1].append(Vector(tuple(items)))
                    i += 1
                elif (kind, tok) == ("word", "signal") and len(sides) == 2:
                    if i + 1 >= len(tokens) or tokens[i + 1][0] != "word":
                        fail(pos, "signal without a name")
                    signal = tokens[i + 1][1]
                    i += 2
                elif tok in ("{", "}", ","):
                    fail(pos, f"unexpected {tok!r}")
                elif op is None:
                    if kind != "word":
                        fail(pos, f"expected an operation name, found {tok!r}")
                    op = tok
                    i += 1
                else:
                    try:
                        sides[-1].append(_value(kind, tok))
                    except ItlSyntaxError as exc:
                        fail(pos, str(exc))
                    i += 1
            if op is None or len(sides) != 2 or not sides[1]:
                fail(start, "expected 'OPERATION ARGS = RESULTS;'")
            text = " ".join(source[start:end].split())
            cases.append(
                Case(name, line_of(start), block, text, op, tuple(sides[0]), tuple(sides[1]), signal)
            )
    return cases


def read_file(path: Path) -> list[Case]:
    return read_source(path.read_text(encoding="utf-8"), path.name)
