// Taylor mode on a tape: interval enclosures of the Taylor coefficients of a
// tape's outputs, f^(k)(s) / k! for k = 0 .. order, for every point s of
// the operands' intervals, by one pass over the nodes that asks each
// record's taylor rule (solve/ops/series.hpp gives the recurrences).
//
// A pass takes one series per variable (n x (order + 1) intervals, with
// their decorations): [x, 1, 0, ...] for the variable of a one-variable
// function over x; [x_j, d_j, 0, ...] for f along the direction d from the
// box x; any series u_j(t) for the coefficients of f(u(t)) (the Taylor
// coefficients of y' = f(y) come from these, one order at a time). It gives
// one series per output (m x (order + 1)):
//
//   coefficient 0     the tape's natural enclosure and decorated value,
//                     bit for bit what evaluate_decorated gives on x
//   coefficients 1..  enclosures of the higher coefficients where every node
//                     is smooth on the box (its value decoration at least dac,
//                     its record's smooth column true): decoration that of the
//                     value (dac where a coefficient is unbounded). Elsewhere
//                     every higher coefficient of every output is ENTIRE with
//                     trv: the rules of the nodes after a kink could turn
//                     ENTIRE * 0 into a finite claim about a derivative that
//                     does not exist.
//
// Where a node's value is empty (the function is defined nowhere on the
// box) its coefficients are empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decorations/decoration.hpp"
#include "kernel/interval.hpp"
#include "solve/batch.hpp"
#include "solve/tape.hpp"

namespace varnelo::solve {

// The scratch memory of series passes, kept between calls (one per thread).
struct SeriesWorkspace {
    std::vector<Interval> terms;          // nodes x (order + 1), then 4 scratch series
    std::vector<Decoration> decoration;   // one per node
};

// One pass: inputs n x (order + 1) intervals with n decorations (null: each
// variable's new_decoration of its value), outputs m x (order + 1) intervals
// and m x (order + 1) decorations (null: none). Returns whether every node was
// smooth on the box.
bool series_pass(const Tape& tape, std::size_t order, const Interval* inputs, const Decoration* input_decoration,
                 Interval* outputs, Decoration* output_decoration, SeriesWorkspace& ws);

// The Taylor coefficients of a one-variable tape over count intervals
// [lo[i], hi[i]] (decorations d, or null): out_lo, out_hi (and out_d unless
// null) of shape count x m x (order + 1). smooth (unless null): one flag a box.
void taylor_coefficients(const Tape& tape, std::size_t order, const double* lo, const double* hi,
                         const std::uint8_t* d, std::size_t count, double* out_lo, double* out_hi,
                         std::uint8_t* out_d, std::uint8_t* smooth, Threads threads = Threads::one);

}  // namespace varnelo::solve
