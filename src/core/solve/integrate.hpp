// Rigorous integrals of a one-variable tape over [a, b].
//
// The interval of integration is cut into pieces; each piece [l, r] gets an
// enclosure of the integral over it:
//
//   Taylor bound   where every node is smooth on [l, r] (solve/taylor_series.hpp):
//                  with m a point of [l, r], c_k the coefficients at m (order - 1
//                  of them) and D the enclosure of f^(K)(s) / K! over s in [l, r]
//                  (K = order, even),
//                      f(t) = sum_(k<K) c_k (t - m)^k + D(t) (t - m)^K,  D(t) in D,
//                  so, as (t - m)^K >= 0,
//                      integral in sum_(k<K) c_k I_k + D I_K,
//                      I_k = ((r - m)^(k+1) - (l - m)^(k+1)) / (k + 1),
//                  intersected with the range bound;
//   range bound    (r - l) f([l, r]) elsewhere (kinks, jumps): valid wherever f
//                  is defined on [l, r] (decoration at least def) and bounded.
//
// A piece whose enclosure of f is unbounded or not defined throughout
// (decoration trv) has no bound: it is split until it can be split no more
// (no double strictly between its ends), and then the integral fails with
// that place. The pieces are refined in rounds: each round splits the widest
// pieces, as many as hold the width in excess of half the tolerance (tol,
// times |integral| where that exceeds 1), until the width of the sum is
// within the tolerance. A piece whose halves are together not much narrower
// than it (the width is rounding, not the expansion's error) is settled and
// never split again; when only settled pieces are left, the search stops
// (status settled). Past max_pieces evaluated pieces, or when keep_going()
// says stop (between batches), the pieces are kept as they stand. In every
// case the result encloses the integral; the status says why it may be
// wider than the tolerance.
//
// Uncertain ends (a and b intervals, as for a number with no binary64 form)
// add the integral from a to a.hi and from b.lo to b as (a.hi - a) f(a) with
// (a.hi - a) in [0, wid(a)], and the like at b.
#pragma once

#include <cstddef>
#include <functional>

#include "kernel/interval.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

struct IntegrateOptions {
    double tol = 1e-12;
    std::size_t max_pieces = 100000;
    std::size_t order = 12;  // K: even
};

struct Integral {
    enum Status { done, pieces_exhausted, stopped, unbounded, undefined, settled };
    Interval value;
    Status status = done;
    std::size_t pieces = 0;
    Interval where{};  // the piece that failed (unbounded, undefined)
};

// keep_going: called between batches (with no lock held); false stops the
// search. It may throw (a signal), which leaves the search.
Integral integrate(const Tape& tape, const Interval& a, const Interval& b, const IntegrateOptions& options,
                   const std::function<bool()>& keep_going);

}  // namespace varnelo::solve
