// varnelo's interval kernel: free functions on plain value records.
//
// The enclosure contract. Every operation returns an interval that contains
// the exact image of the operation over its operands (over the part of them
// inside the operation's domain). Endpoints are binary64; the rounding mode is
// never changed: the kernel rounds to nearest and corrects outward with exact
// error terms.
//  - Tightest (each endpoint the exact bound rounded outward once): add, sub,
//    mul, div, recip, sqr, sqrt, fma, cancel_minus, cancel_plus, the reverse
//    operations mul_rev, sqr_rev and abs_rev (hulls of tightest pieces), and
//    the exact operations (neg, abs, min, max, set operations, rounding and
//    sign functions). The numeric functions mid, rad, wid, mag, mig return
//    one binary64 each (rad and wid rounded up).
//  - One ulp wider by design: functions built on CORE-MATH's correctly rounded
//    scalar functions take the nearest value and step one ulp outward
//    unconditionally, even where the value is exact.
//  - Valid but not always tightest: pown (outward-rounded binary powering,
//    and a second rounding for negative exponents) and pow (corners through
//    exp and log).
//  - The reverse operations of the contractors (reverse_arith.hpp,
//    reverse_power.hpp, reverse_elementary.hpp, reverse_trig.hpp) return a
//    subset of x holding every point that the forward operation can map into
//    c; they are built from the forward operations above, so their ends are
//    outward enclosures, not always the tightest.
// No operation throws, allocates or keeps state; empty operands give EMPTY
// unless an operation documents otherwise, and results pass through
// make_interval. Each operation has a bare form on Interval and a decorated
// form on DecoratedInterval that computes the bare result first.
#pragma once

#include "decorations/decoration.hpp"
#include "kernel/value.hpp"
#include "kernel/next.hpp"
#include "kernel/directed.hpp"
#include "kernel/arith.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/predicates.hpp"
#include "kernel/numeric.hpp"
#include "kernel/integer_rounding.hpp"
#include "kernel/cancel.hpp"
#include "kernel/reverse.hpp"
#include "kernel/fma.hpp"
#include "kernel/elementary.hpp"
#include "kernel/trig.hpp"
#include "kernel/power.hpp"
#include "kernel/reverse_arith.hpp"
#include "kernel/reverse_power.hpp"
#include "kernel/reverse_elementary.hpp"
#include "kernel/reverse_trig.hpp"
#include "kernel/decorated.hpp"
