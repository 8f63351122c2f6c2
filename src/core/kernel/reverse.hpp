// Reverse operations: the interval hull of the points z of x (ENTIRE when x
// is not given) that the forward operation can map into c. The solution set
// is described by at most two pieces p0 and p1; the result is
// hull(p0 & x, p1 & x).
#pragma once

#include <algorithm>

#include "kernel/arith.hpp"
#include "kernel/cancel.hpp"
#include "kernel/directed.hpp"
#include "kernel/mul_div.hpp"
#include "kernel/set_ops.hpp"
#include "kernel/value.hpp"

namespace varnelo {

namespace detail {

inline Interval hull_within(const Interval& p0, const Interval& p1, const Interval& x) noexcept {
    return hull(intersection(p0, x), intersection(p1, x));
}

}  // namespace detail

// Hull of {z in x : b' z in c for some b' in b}.
inline Interval mul_rev(const Interval& b, const Interval& c, const Interval& x) noexcept {
    if (is_empty(b) || is_empty(c)) return EMPTY;
    const bool c_has_zero = detail::holds_zero(c);
    Interval p0 = EMPTY, p1 = EMPTY;
    if (b.lo == 0 && b.hi == 0) {
        p0 = c_has_zero ? ENTIRE : EMPTY;  // 0 z = 0 for every z
    } else if (b.hi < 0 || b.lo > 0) {
        p0 = div(c, b);
    } else if (c_has_zero) {
        p0 = ENTIRE;  // z = 0 solves with any b'
    } else {
        // 0 in b, 0 not in c: z = c'/b' runs off to infinity as b' nears 0,
        // from the end of c nearest to 0. A left piece ends at a quotient
        // rounded up, a right piece starts at one rounded down. For c > 0,
        // b' < 0 gives a left piece and b' > 0 a right one; for c < 0 the reverse.
        const bool c_positive = c.lo > 0;
        const double near_zero = c_positive ? c.lo : c.hi;
        if (b.lo < 0)
            p0 = c_positive ? make_interval(-INF, div_up(near_zero, b.lo))
                            : make_interval(div_down(near_zero, b.lo), INF);
        if (b.hi > 0)
            p1 = c_positive ? make_interval(div_down(near_zero, b.hi), INF)
                            : make_interval(-INF, div_up(near_zero, b.hi));
    }
    return detail::hull_within(p0, p1, x);
}

// Hull of {z : b' z in c for some b' in b}.
inline Interval mul_rev(const Interval& b, const Interval& c) noexcept { return mul_rev(b, c, ENTIRE); }

// Hull of {z in x : z^2 in c}: the roots of c of both signs.
inline Interval sqr_rev(const Interval& c, const Interval& x) noexcept {
    if (is_empty(c) || c.hi < 0) return EMPTY;
    const Interval roots = sqrt(c);
    return detail::hull_within(neg(roots), roots, x);
}

inline Interval sqr_rev(const Interval& c) noexcept { return sqr_rev(c, ENTIRE); }

// Hull of {z in x : |z| in c}.
inline Interval abs_rev(const Interval& c, const Interval& x) noexcept {
    const Interval magnitudes = is_empty(c) ? EMPTY : make_interval(std::max(0.0, c.lo), c.hi);
    if (is_empty(magnitudes)) return EMPTY;
    return detail::hull_within(neg(magnitudes), magnitudes, x);
}

inline Interval abs_rev(const Interval& c) noexcept { return abs_rev(c, ENTIRE); }

}  // namespace varnelo
