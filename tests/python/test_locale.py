"""Text output and literal parsing do not depend on the process locale."""

import locale

import pytest

from varnelo import DecoratedInterval, Interval

COMMA_LOCALES = ("de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8")


@pytest.fixture
def comma_locale():
    """Switches LC_ALL to a locale whose decimal separator is ','; restores it afterwards."""
    saved = locale.setlocale(locale.LC_ALL)
    for name in COMMA_LOCALES:
        try:
            locale.setlocale(locale.LC_ALL, name)
        except locale.Error:
            continue
        try:
            if locale.localeconv()["decimal_point"] == ",":
                yield name
                return
        finally:
            locale.setlocale(locale.LC_ALL, saved)
    pytest.skip("no locale with a decimal comma is installed (tried " + ", ".join(COMMA_LOCALES) + ")")


def test_texts_and_parsing_ignore_the_locale(comma_locale):
    x = Interval(1.5, 2.25)
    assert repr(x) == "Interval('[0x1.8p+0, 0x1.2p+1]')"
    assert str(x) == "[1.5, 2.25]"
    assert str(Interval(-0.1, 1e-5)) == "[-0.10000000000000001, 1.0000000000000001e-05]"
    assert eval(repr(x)) == x
    assert Interval(str(x)) == x
    assert Interval("[0.1, 0x1.8p1]") == Interval(0.1, 3) | Interval("0.1")
    d = DecoratedInterval("[1.5, 2.25]_def")
    assert repr(d) == "DecoratedInterval.from_parts(Interval('[0x1.8p+0, 0x1.2p+1]'), 'def')"
    assert str(d) == "[1.5, 2.25]_def"
    assert eval(repr(d)) == d
