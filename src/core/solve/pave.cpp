/*
 * Paves the set by depth-first search over a stack of boxes stored as two flat arrays of lower and
 * upper ends, n values per box. pave pops up to BATCH boxes from the top, narrows and evaluates
 * them together, then sends each box to the inner list, the boundary list or back onto the stack
 * as two halves. The helpers only append boxes to such flat arrays. The search ends when the stack
 * is empty or a limit is reached.
 */
#include "solve/pave.hpp"

#include <algorithm>

#include "solve/bisect.hpp"
#include "solve/contract.hpp"
#include "solve/evaluate.hpp"

namespace varnelo::solve {

namespace {

// Boxes taken from the stack at once.
constexpr std::size_t BATCH = 256;

// n counts doubles, not boxes, so a caller can copy many boxes at once by passing a multiple of
// the box width.
void append(std::vector<double>& lo, std::vector<double>& hi, const double* box_lo, const double* box_hi, std::size_t n) {
    lo.insert(lo.end(), box_lo, box_lo + n);
    hi.insert(hi.end(), box_hi, box_hi + n);
}

// The pieces of x outside c (c within x, both n wide): for each side in turn,
// the slab of x before and after c, with the sides already cut to c.
void append_difference(std::vector<double>& lo, std::vector<double>& hi, const double* x_lo, const double* x_hi,
                       const double* c_lo, const double* c_hi, std::size_t n) {
    // y starts as x and has each side cut to c once its two slabs are emitted, so the pieces do
    // not overlap. With x = [0,10]^2 and c = [3,5]^2 this emits [0,3]x[0,10] and [5,10]x[0,10],
    // then [3,5]x[0,3] and [3,5]x[5,10]; each piece shares a face with c.
    std::vector<double> y_lo(x_lo, x_lo + n), y_hi(x_hi, x_hi + n);
    for (std::size_t j = 0; j < n; ++j) {
        if (c_lo[j] > y_lo[j]) {
            const double keep = y_hi[j];
            y_hi[j] = c_lo[j];
            append(lo, hi, y_lo.data(), y_hi.data(), n);
            y_hi[j] = keep;
        }
        if (c_hi[j] < y_hi[j]) {
            const double keep = y_lo[j];
            y_lo[j] = c_hi[j];
            append(lo, hi, y_lo.data(), y_hi.data(), n);
            y_lo[j] = keep;
        }
        y_lo[j] = c_lo[j];
        y_hi[j] = c_hi[j];
    }
}

}  // namespace

Paving pave(const Tape& tape, const Interval* box, const Interval* targets, double eps, const Limits& limits,
            Workspace& ws) {
    const std::size_t n = tape.inputs(), m = tape.outputs();
    Paving result;
    std::vector<double> stack_lo, stack_hi;
    for (std::size_t j = 0; j < n; ++j) {
        stack_lo.push_back(box[j].lo);
        stack_hi.push_back(box[j].hi);
    }
    // The original box is kept for the coarse-width test and the relative-widest cut.
    const std::vector<double> region_lo = stack_lo, region_hi = stack_hi;
    // The complementary half-lines of each target, as target vectors.
    std::vector<std::vector<Interval>> outside;
    for (std::size_t o = 0; o < m; ++o) {
        const Interval t = targets[o];
        if (is_empty(t)) continue;
        for (const Interval side : {make_interval(-INF, t.lo), make_interval(t.hi, INF)}) {
            // A side is skipped when the target is unbounded at that end. A target of [0, INF]
            // yields only the half-line (-INF, 0].
            if ((side.lo == -INF && t.lo == -INF) || (side.hi == INF && t.hi == INF)) continue;
            // The other outputs are ENTIRE, so this contractor constrains output o alone.
            std::vector<Interval> v(m, ENTIRE);
            v[o] = side;
            outside.push_back(std::move(v));
        }
    }
    std::vector<double> x_lo, x_hi, c_lo, c_hi, r_lo, r_hi, f_lo, f_hi, centres, at_lo, at_hi;
    std::vector<std::uint8_t> f_dec;
    std::vector<std::size_t> coarse;
    std::vector<bool> overflows, unbounded;
    Budget budget(limits);
    while (!stack_lo.empty()) {
        const Limit limit = budget.reached(result.boxes, stack_lo.size() / n);
        if (limit != Limit::none) {
            result.complete = false;
            result.limit = limit;
            // Passing the full array size moves every remaining stack box into the boundary.
            append(result.boundary_lo, result.boundary_hi, stack_lo.data(), stack_hi.data(), stack_lo.size());
            break;
        }
        // The batch is capped by the budget's remaining room, so result.boxes never passes
        // max_boxes. The boxes are taken from the top of the stack.
        const std::size_t count = std::min({BATCH, stack_lo.size() / n, budget.room(result.boxes)});
        result.boxes += count;
        const std::size_t from = stack_lo.size() - count * n;
        x_lo.assign(stack_lo.begin() + static_cast<std::ptrdiff_t>(from), stack_lo.end());
        x_hi.assign(stack_hi.begin() + static_cast<std::ptrdiff_t>(from), stack_hi.end());
        stack_lo.resize(from);
        stack_hi.resize(from);
        // Outer contraction, in place, then the decorated test.
        contract(tape, targets, {x_lo.data(), x_hi.data(), nullptr, count}, {x_lo.data(), x_hi.data(), nullptr}, ws,
                 Threads::one, 1, true);
        // Outputs are row-major, m per box, so output o of box i sits at i * m + o.
        f_lo.resize(count * m);
        f_hi.resize(count * m);
        f_dec.resize(count * m);
        evaluate_decorated(tape, {x_lo.data(), x_hi.data(), nullptr, count}, {f_lo.data(), f_hi.data(), f_dec.data()}, ws);
        // Boxes whose enclosure of f is unbounded and which are coarse
        // already (solve/bisect.hpp): where f also overflows at the centre,
        // no piece around it can be decided, and the box is boundary.
        coarse.clear();
        centres.clear();
        overflows.assign(count, false);
        unbounded.assign(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            const double* xl = x_lo.data() + i * n;
            const double* xh = x_hi.data() + i * n;
            for (std::size_t o = i * m; o < (i + 1) * m; ++o)
                if (f_lo[o] == -INF || f_hi[o] == INF) unbounded[i] = true;
            // Boxes emptied by the contractor fail xl[0] <= xh[0] and are skipped here.
            if (!unbounded[i] || !(xl[0] <= xh[0]) ||
                !within_coarse_width(xl, xh, region_lo.data(), region_hi.data(), n, eps))
                continue;
            coarse.push_back(i);
            // Centres are stored only for coarse boxes, and coarse[k] maps row k back to its batch
            // index.
            for (std::size_t j = 0; j < n; ++j) centres.push_back(mid({xl[j], xh[j]}));
        }
        if (!coarse.empty()) {
            at_lo.resize(coarse.size() * m);
            at_hi.resize(coarse.size() * m);
            // Passing the centres as both ends evaluates f at points.
            evaluate(tape, {centres.data(), centres.data(), nullptr, coarse.size()}, {at_lo.data(), at_hi.data(), nullptr},
                     ws);
            for (std::size_t k = 0; k < coarse.size(); ++k)
                for (std::size_t o = k * m; o < (k + 1) * m; ++o)
                    if (at_lo[o] == -INF || at_hi[o] == INF) overflows[coarse[k]] = true;
        }
        // Inner contraction: the hull of what the complementary contractors keep.
        r_lo.assign(count * n, INF);
        // The hull starts inverted, so an entry that no side keeps stays with lo > hi.
        r_hi.assign(count * n, -INF);
        for (const std::vector<Interval>& side : outside) {
            // Each side contracts a fresh copy of the batch, because contract works in place.
            c_lo = x_lo;
            c_hi = x_hi;
            contract(tape, side.data(), {c_lo.data(), c_hi.data(), nullptr, count}, {c_lo.data(), c_hi.data(), nullptr},
                     ws, Threads::one, 1, true);
            for (std::size_t e = 0; e < count * n; ++e) {
                // Entries emptied by this side do not widen the hull.
                if (!(c_lo[e] <= c_hi[e])) continue;
                r_lo[e] = std::min(r_lo[e], c_lo[e]);
                r_hi[e] = std::max(r_hi[e], c_hi[e]);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double* xl = x_lo.data() + i * n;
            const double* xh = x_hi.data() + i * n;
            if (!(xl[0] <= xh[0])) continue;  // contracted away (EMPTY in every variable)
            bool defined = true, within = true;
            for (std::size_t o = 0; o < m; ++o) {
                // Every output must be decorated def or better for the box to count as defined.
                defined &= f_dec[i * m + o] >= static_cast<std::uint8_t>(Decoration::def);
                within &= subset({f_lo[i * m + o], f_hi[i * m + o]}, targets[o]);
            }
            if (defined && within) {
                append(result.inner_lo, result.inner_hi, xl, xh, n);
                continue;
            }
            const double* rest_lo = xl;
            const double* rest_hi = xh;
            if (defined) {
                // A variable of the inner hull left EMPTY: no complementary
                // point at all (the hull is empty in every variable or none).
                const double* cl = r_lo.data() + i * n;
                const double* ch = r_hi.data() + i * n;
                // Checking the first variable is enough, because the hull is empty in all
                // variables or in none.
                if (!(cl[0] <= ch[0])) {
                    append(result.inner_lo, result.inner_hi, xl, xh, n);
                    continue;
                }
                append_difference(result.inner_lo, result.inner_hi, xl, xh, cl, ch, n);
                // From here on, only the hull is tested and bisected, because the difference
                // pieces are already inner.
                rest_lo = cl;
                rest_hi = ch;
            }
            std::size_t widest = 0;
            // Starting at -1 makes the loop pick some variable even when every side has zero
            // width.
            double width = -1;
            for (std::size_t j = 0; j < n; ++j) {
                const double w = wid({rest_lo[j], rest_hi[j]});
                if (w > width) {
                    width = w;
                    widest = j;
                }
            }
            // When f overflows at the centre of a coarse box, the box is boundary at any width.
            if (width < eps || overflows[i]) {
                append(result.boundary_lo, result.boundary_hi, rest_lo, rest_hi, n);
                continue;
            }
            // Where f's enclosure is unbounded, across the side widest relative
            // to the search box's (solve/bisect.hpp).
            if (unbounded[i]) {
                const std::size_t j = widest_relative_variable(rest_lo, rest_hi, region_lo.data(), region_hi.data(), n, 0);
                // A result of n means no variable qualified, and the plain widest variable is
                // kept.
                if (j < n) widest = j;
            }
            const double cut = mid({rest_lo[widest], rest_hi[widest]});
            append(stack_lo, stack_hi, rest_lo, rest_hi, n);
            // Two copies are pushed, and the first has its upper end set to cut. For [0,4] this
            // gives [0,2].
            stack_hi[stack_hi.size() - n + widest] = cut;
            append(stack_lo, stack_hi, rest_lo, rest_hi, n);
            // The second copy becomes [2,4] and sits on top, so it is searched first.
            stack_lo[stack_lo.size() - n + widest] = cut;
        }
    }
    return result;
}

}  // namespace varnelo::solve
