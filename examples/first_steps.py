"""First steps with varnelo: certified enclosures next to plain floats."""

import varnelo as vn
from varnelo import DecoratedInterval, Interval

# Decimal literals are enclosed exactly: "0.1" is not the float 0.1 but the
# tightest interval around one tenth.
total = Interval("0.1") + Interval("0.2")
print("float 0.1 + 0.2             =", 0.1 + 0.2)
print("Interval('0.1') + ('0.2')   =", total)
print("  contains 3/10?            ", total.superset(Interval("0.3")))
print("  exact form                 ", repr(total))

# A float computation that loses everything to cancellation, and its enclosure.
x = 1e16
print("float (x + 1) - x           =", (x + 1.0) - x)
print("interval (x + 1) - x        =", (Interval(x) + 1) - x)

# Elementary functions are built on correctly rounded CORE-MATH values.
print("exp([0, 1])                 =", vn.exp(Interval(0, 1)))
print("sin([1e300, 1e300])         =", vn.sin(Interval(1e300)))
print("pi()                        =", vn.pi())

# Decorations certify what is known about the whole evaluation.
d = DecoratedInterval("[1, 2]")
print("sqrt([1, 2]_com) / [-1, 1]  =", vn.sqrt(d) / DecoratedInterval(-1, 1))

# Functions of several variables: every root in a box, each proved unique in
# its own box, and a global minimum enclosed with a certified point.
found = vn.roots(lambda x: [x[0] ** 2 + x[1] ** 2 - 1, x[0] - x[1]], [(-2, 2), (-2, 2)])
print("x^2 + y^2 = 1, x = y        :", len(found), "roots,", ", ".join(r.status for r in found))
print("  x, y of one of them in     ", *found[1].box)
camel = vn.minimize(lambda x: (4 - 2.1 * x[0] ** 2 + x[0] ** 4 / 3) * x[0] ** 2 + x[0] * x[1]
                    + (-4 + 4 * x[1] ** 2) * x[1] ** 2, [(-3, 3), (-2, 2)])
print("min of the six-hump camel   =", camel.value)

print(f"varnelo {vn.__version__}, built with {vn.build_info()['compiler']}")
